#pragma once

// Private window messages between the editor's windows. A posted message is a
// Qt event, queued per receiver in posting order and safe to post from any
// thread; a sent message is a direct call on the UI thread and a blocking
// queued call from a worker.
//
// Event types: a message from WM_USER up is QEvent::User + (msg - WM_USER)
// (WM_VIEW_SETTING = User + 1, WM_PROGRESS = User + 257); a system message
// below WM_USER (WM_TIMER, WM_CHAR) is QEvent::MaxUser - msg. The two ranges
// meet only above WM_APP's range, which the editor does not use.

#include "platform/WinCodes.h"

#include <QEvent>
#include <QObject>
#include <cstdint>

namespace platform {

// A window that receives messages: it overrides OnMessage and lets its
// event() call DispatchMessageEvent first.
class MessageTarget
{
public:
    virtual ~MessageTarget() = default;
    virtual std::intptr_t OnMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) = 0;
};

// A posted message as it travels through the event queue.
class MessageEvent : public QEvent
{
public:
    MessageEvent(unsigned msg, std::intptr_t wParam, std::intptr_t lParam);
    unsigned msg;
    std::intptr_t wParam;
    std::intptr_t lParam;
};

// The event type a message travels as (see above).
QEvent::Type MessageEventType(unsigned msg);

// Reserves the event types of every message in Msg (and WM_TIMER, WM_CHAR); call once before
// the first message is posted. Safe to call again.
void RegisterMessageTypes();

// Queues the message for the receiver; the receiver must be a QObject that is
// also a MessageTarget. False when the receiver is null.
bool PostMsg(QObject* receiver, unsigned msg, std::intptr_t wParam, std::intptr_t lParam);
// Delivers at once on the receiver's thread and returns its result; from
// another thread it blocks until the receiver's thread has handled it.
std::intptr_t SendMsg(QObject* receiver, unsigned msg, std::intptr_t wParam, std::intptr_t lParam);

// For a receiver's event(): true when the event was one of ours and was
// handed to target.OnMessage.
bool DispatchMessageEvent(QEvent* event, MessageTarget& target);

} // namespace platform
