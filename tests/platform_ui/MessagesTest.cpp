/*
 * Checks that messages posted or sent from a worker thread are handled on the thread of the
 * receiving QObject. A message travels as a Qt event whose type follows from its number;
 * Receiver::event offers it to DispatchMessageEvent, which leads to OnMessage. In the threaded
 * tests the UI thread pumps events through ServeUntil while the worker runs, then joins it before
 * checking the results.
 */
#include "platform/ui/Messages.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <tuple>
#include <vector>

using namespace platform;

namespace {

class Receiver : public QObject, public MessageTarget
{
public:
    std::intptr_t OnMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) override
    {
        got.emplace_back(msg, wParam, lParam);
        // One call on a wrong thread makes this false for good.
        onOwnThread = onOwnThread && QThread::currentThread() == thread();
        return wParam + lParam;
    }

    // Events that are not messages go on to QObject::event, so ordinary Qt events keep working.
    bool event(QEvent* e) override { return DispatchMessageEvent(e, *this) || QObject::event(e); }

    std::vector<std::tuple<unsigned, std::intptr_t, std::intptr_t>> got;
    bool onOwnThread = true;
};

// Lets the UI thread serve the worker until it says it is done; bounded so a lost message fails
// instead of hanging.
bool ServeUntil(const std::atomic<bool>& done)
{
    for (int i = 0; i < 20'000'000 && !done.load(); ++i)
        QCoreApplication::processEvents();
    return done.load();
}

} // namespace

TEST(Messages, EventTypesFollowTheMessageNumbers)
{
    EXPECT_EQ(MessageEventType(WM_VIEW_SETTING), QEvent::User + 1);
    EXPECT_EQ(MessageEventType(WM_PROGRESS), QEvent::User + 257);
    // WM_TIMER, 0x113 on Windows, counts down from QEvent::MaxUser, while the two messages above
    // count up from QEvent::User.
    EXPECT_EQ(MessageEventType(WM_TIMER), QEvent::MaxUser - 0x113);
    EXPECT_NE(MessageEventType(WM_TIMER), MessageEventType(WM_CHAR));
}

TEST(Messages, PostedFromAWorkerArriveInOrderOnTheReceiversThread)
{
    Receiver receiver;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i)
            PostMsg(&receiver, i % 2 ? WM_PROGRESS : WM_VIEW_SETTING, i, -i);
        PostMsg(&receiver, WM_TIMER, 7, 0);
        done = true;
    });
    EXPECT_TRUE(ServeUntil(done));
    worker.join();
    // done is set after the last post, so pumping may stop with messages still queued; this
    // delivers the rest before they are counted.
    QCoreApplication::sendPostedEvents();

    ASSERT_EQ(receiver.got.size(), 201u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(receiver.got[i], std::make_tuple(i % 2 ? unsigned(WM_PROGRESS) : unsigned(WM_VIEW_SETTING),
                                                   std::intptr_t(i), std::intptr_t(-i)));
    EXPECT_EQ(std::get<0>(receiver.got.back()), WM_TIMER);
    EXPECT_TRUE(receiver.onOwnThread);
    EXPECT_FALSE(PostMsg(nullptr, WM_VIEW_SETTING, 0, 0));
}

TEST(Messages, SentFromAWorkerBlocksUntilHandled)
{
    Receiver receiver;
    std::atomic<bool> done{false};
    std::intptr_t result = 0;
    size_t handledWhenReturned = 0;
    std::thread worker([&] {
        result = SendMsg(&receiver, WM_VIEW_NOTIFY, 35, 7);
        handledWhenReturned = receiver.got.size(); // the UI thread is done with it by now
        done = true;
    });
    // The worker is blocked in SendMsg until this thread handles the message, so joining before
    // pumping would deadlock.
    EXPECT_TRUE(ServeUntil(done));
    worker.join();

    EXPECT_EQ(result, 42);
    EXPECT_EQ(handledWhenReturned, 1u);
    EXPECT_TRUE(receiver.onOwnThread);

    // On the receiver's own thread the call is direct.
    EXPECT_EQ(SendMsg(&receiver, WM_VIEW_NOTIFY, 1, 2), 3);
    EXPECT_EQ(receiver.got.size(), 2u);
}
