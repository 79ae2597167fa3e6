// Flight from the application's idle processing: while a flight key is held the
// camera steps whenever the event queue is empty, and nothing runs once the key
// is up.

#include "RunningApp.h"
#include "app/OrmelApp.h"
#include "app/OrmelFrame.h"
#include "platform/WinCodes.h"
#include "view/OrmelView.h"

#include <QCoreApplication>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

struct IdleFlightFixture : ::testing::Test, RunningApp
{
    void SetUp() override { ASSERT_TRUE(Start("ormel-idle-")); }
    void TearDown() override { Stop(); }

    // Runs the event loop until `done` holds or a bounded number of passes ran.
    template <typename Done> void PumpUntil(Done done)
    {
        for (int i = 0; i < 200 && !done(); ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(IdleFlightFixture, HeldKeyFliesFromIdleWithoutTheViewTimer)
{
    COrmelView* view = app->Frame()->View();
    ASSERT_NE(view, nullptr);
    int steps = 0;
    int64_t now = 0;
    view->SetFlightClock([&] {
        ++steps;
        now += 1000; // 1 ms between steps, far below the 55 ms tick
        return now;
    });
    // Only the idle processing may fly the camera in this test.
    view->KillTimer(kViewTimer);

    QCoreApplication::processEvents();
    EXPECT_FALSE(app->IdleRunning()) << "no idle work without a held key";
    EXPECT_EQ(steps, 0);

    view->OnKeyDown(platform::VK_UP, false, false);
    EXPECT_EQ(steps, 1) << "the key's own first step";
    EXPECT_TRUE(app->IdleRunning());

    PumpUntil([&] { return steps >= 5; });
    EXPECT_GE(steps, 5);
    EXPECT_TRUE(app->IdleRunning());

    view->OnKeyUp(platform::VK_UP);
    PumpUntil([&] { return !app->IdleRunning(); });
    EXPECT_FALSE(app->IdleRunning()) << "the idle timer stops once no key is held";
    const int after = steps;
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(steps, after);
}

TEST_F(IdleFlightFixture, OnIdleAsksForMoreOnlyWhileAKeyIsHeld)
{
    COrmelView* view = app->Frame()->View();
    ASSERT_NE(view, nullptr);
    view->KillTimer(kViewTimer);
    int64_t now = 0;
    view->SetFlightClock([&] { return now += 55000; });
    EXPECT_FALSE(app->OnIdle());
    view->OnKeyDown(platform::VK_LEFT, false, false);
    const int yaw = view->Yaw();
    EXPECT_TRUE(app->OnIdle());
    EXPECT_TRUE(app->OnIdle());
    EXPECT_NE(view->Yaw(), yaw) << "idle steps turn the camera";
    view->OnKeyUp(platform::VK_LEFT);
    EXPECT_FALSE(app->OnIdle());
}

} // namespace
