/*
 * Checks timers identified by small integers, both posted ones that run once and repeating ones
 * with an interval. No test runs a full event loop: posted timers are delivered by calling
 * sendPostedEvents() by hand, and intervals are only inspected, so nothing here waits for real
 * time. Two helpers record fired ids in a vector owned by the test, one being its own owner and
 * the other belonging to a separate object.
 */
#include "platform/ui/TimerSet.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace platform;

namespace {

// QObject is listed first so that it is already constructed when this is passed to TimerSet as the
// owner.
class Ticker : public QObject, public TimerSet
{
public:
    explicit Ticker(std::vector<int>& fired) : TimerSet(this), fired(fired) {}
    void OnTimer(int id) override { fired.push_back(id); }
    std::vector<int>& fired;
};

} // namespace

TEST(TimerSet, PostedTimerRunsOnceFromTheEventLoop)
{
    std::vector<int> fired;
    Ticker ticker(fired);
    ticker.PostTimer(1);
    ticker.PostTimer(2);
    EXPECT_TRUE(fired.empty()); // not before the loop runs
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(fired.size(), 2u);
}

// A set that is a member of a window, not the window itself.
class Poller : public TimerSet
{
public:
    Poller(QObject* owner, std::vector<int>& fired) : TimerSet(owner), fired(fired) {}
    void OnTimer(int id) override { fired.push_back(id); }
    std::vector<int>& fired;
};

TEST(TimerSet, PostedTimerOfADeletedSetIsDropped)
{
    std::vector<int> fired;
    auto ticker = std::make_unique<Ticker>(fired);
    ticker->PostTimer(1);
    ticker.reset();
    QObject window;
    // Here the owner outlives the set, so destroying the owner cannot do the cleanup: the set
    // itself must withdraw its posted timer and delete the QTimer it created under the window.
    auto poller = std::make_unique<Poller>(&window, fired);
    poller->SetTimer(4, 1000);
    poller->PostTimer(2);
    poller.reset(); // the window lives on
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(window.findChildren<QTimer*>().isEmpty());
}

TEST(TimerSet, SettingARunningIdRestartsItWithTheNewInterval)
{
    std::vector<int> fired;
    Ticker ticker(fired);
    EXPECT_FALSE(ticker.IsTimerRunning(2));
    ticker.SetTimer(2, 60000);
    ticker.SetTimer(3, 16);
    EXPECT_EQ(ticker.TimerInterval(2), 60000);
    ticker.SetTimer(2, 30000);
    EXPECT_TRUE(ticker.IsTimerRunning(2));
    EXPECT_EQ(ticker.TimerInterval(2), 30000);
    // Ids 2 and 3 account for both children; setting id 2 again replaced its interval without
    // leaving a second QTimer behind.
    EXPECT_EQ(ticker.findChildren<QTimer*>().size(), 2); // one timer per id
    ticker.KillTimer(2);
    EXPECT_FALSE(ticker.IsTimerRunning(2));
    EXPECT_EQ(ticker.TimerInterval(2), 0);
    EXPECT_TRUE(ticker.IsTimerRunning(3));
    ticker.KillTimer(3);
    ticker.KillTimer(99); // never set: nothing happens
    EXPECT_TRUE(fired.empty());
}
