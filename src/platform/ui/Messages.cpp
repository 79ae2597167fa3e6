/*
 * Carries numbered messages with two integer parameters between QObjects, on top of Qt's event
 * queue. PostMsg wraps a message in a MessageEvent and queues it; the receiver's event() passes it
 * to DispatchMessageEvent, which unwraps it and calls OnMessage. SendMsg skips the event and calls
 * OnMessage itself, on the receiver's thread. The set of reserved types is shared by all threads,
 * under a mutex.
 */
#include "platform/ui/Messages.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QThread>
#include <mutex>
#include <set>

namespace platform {

namespace {

std::mutex g_typesMutex;
std::set<unsigned> g_registered;

// Reserves the message's event type with Qt once, so no other registrant gets it.
void Reserve(unsigned msg)
{
    std::lock_guard lock(g_typesMutex);
    // A number goes into the set even if Qt then refuses its type, so the warning appears at most
    // once per message.
    if (!g_registered.insert(msg).second)
        return;
    const int wanted = MessageEventType(msg);
    const int got = QEvent::registerEventType(wanted);
    if (got != wanted)
        qWarning("Event type %d for message %u was already taken", wanted, msg);
}

} // namespace

MessageEvent::MessageEvent(unsigned msg, std::intptr_t wParam, std::intptr_t lParam)
    : QEvent(MessageEventType(msg)), msg(msg), wParam(wParam), lParam(lParam)
{
}

QEvent::Type MessageEventType(unsigned msg)
{
    if (msg >= WM_USER)
        return static_cast<QEvent::Type>(QEvent::User + static_cast<int>(msg - WM_USER));
    return static_cast<QEvent::Type>(QEvent::MaxUser - static_cast<int>(msg));
}

void RegisterMessageTypes()
{
    for (unsigned msg :
         {static_cast<unsigned>(WM_VIEW_SETTING), static_cast<unsigned>(WM_VIEW_NOTIFY),
          static_cast<unsigned>(WM_VIEW_LAKE_REPORT), static_cast<unsigned>(WM_PROGRESS), WM_TIMER, WM_CHAR})
        Reserve(msg);
}

bool PostMsg(QObject* receiver, unsigned msg, std::intptr_t wParam, std::intptr_t lParam)
{
    if (!receiver)
        return false;
    // Covers messages that RegisterMessageTypes does not list; for the others this is just a
    // lookup.
    Reserve(msg);
    // postEvent takes the event and keeps it in the receiver's queue in posting order.
    QCoreApplication::postEvent(receiver, new MessageEvent(msg, wParam, lParam));
    return true;
}

std::intptr_t SendMsg(QObject* receiver, unsigned msg, std::intptr_t wParam, std::intptr_t lParam)
{
    auto* target = dynamic_cast<MessageTarget*>(receiver);
    if (!target)
        return 0;
    // A blocking queued call to the current thread would deadlock, so this case must be a direct
    // call.
    if (receiver->thread() == QThread::currentThread())
        return target->OnMessage(msg, wParam, lParam);
    std::intptr_t result = 0;
    // The lambda can use the locals by reference because this call returns only after it has run.
    QMetaObject::invokeMethod(
        receiver, [&] { result = target->OnMessage(msg, wParam, lParam); }, Qt::BlockingQueuedConnection);
    return result;
}

bool DispatchMessageEvent(QEvent* event, MessageTarget& target)
{
    if (!event || event->type() < QEvent::User || event->type() > QEvent::MaxUser)
        return false;
    // Other code may use event types in the user range too, so the class decides, not the number.
    auto* message = dynamic_cast<MessageEvent*>(event);
    if (!message)
        return false;
    target.OnMessage(message->msg, message->wParam, message->lParam);
    return true;
}

} // namespace platform
