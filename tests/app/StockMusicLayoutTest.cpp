// The stock music picker's size, placement and layout arithmetic.

#include "app/StockMusicLayout.h"

#include <gtest/gtest.h>

namespace {

StockMusicTemplate Built()
{
    StockMusicTemplate t;
    t.window = {300, 200};
    t.client = {290, 170};
    t.list = {7, 7, 220, 160};
    t.ok = {230, 7, 280, 30};
    t.cancel = {230, 35, 280, 58};
    return t;
}

TEST(StockMusicLayout, OpenSizeGrowsOrTakesASavedSizeAtLeastTheTemplate)
{
    struct Case
    {
        LayoutSize saved;
        LayoutSize expected;
    };
    const std::vector<Case> cases = {
        {{0, 0}, {445, 370}},     // nothing saved: + half the client width, + the client height
        {{300, 200}, {300, 200}}, // exactly the template
        {{640, 480}, {640, 480}}, {{299, 500}, {445, 370}}, // too narrow
        {{500, 199}, {445, 370}},                           // too low
        {{-1, -1}, {445, 370}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StockMusicOpenSize(Built(), c.saved), c.expected) << c.saved.width << "x" << c.saved.height;
    }
}

TEST(StockMusicLayout, FitKeepsTheCentreAndStaysInTheWorkArea)
{
    const LayoutRect area{0, 0, 1000, 700};
    struct Case
    {
        LayoutRect window;
        LayoutSize wanted;
        LayoutRect expected;
    };
    const std::vector<Case> cases = {
        // centre (400, 300) kept
        {{250, 200, 550, 400}, {400, 300}, {200, 150, 600, 450}},
        // pushed back from the left and top
        {{0, 0, 100, 100}, {400, 300}, {0, 0, 400, 300}},
        // pushed back from the right and bottom
        {{900, 600, 1000, 700}, {400, 300}, {600, 400, 1000, 700}},
        // larger than the work area: limited to it
        {{100, 100, 400, 300}, {1500, 900}, {0, 0, 1000, 700}},
        // one direction too large
        {{400, 300, 600, 400}, {1200, 100}, {0, 300, 1000, 400}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitWindowToWorkArea(c.window, c.wanted, area), c.expected) << c.window.left;

    // A work area that does not start at the origin (a second monitor, a panel on the left).
    const LayoutRect second{1920, 30, 3840, 1080};
    EXPECT_EQ(FitWindowToWorkArea({1900, 0, 2000, 100}, {500, 400}, second),
              (LayoutRect{1920, 30, 2420, 430}));
}

TEST(StockMusicLayout, WithoutAWorkAreaOnlyTheSizeChanges)
{
    EXPECT_EQ(FitWindowToWorkArea({-50, 20, 250, 220}, {445, 370}, std::nullopt),
              (LayoutRect{-50, 20, 395, 390}));
}

TEST(StockMusicLayout, ListGrowsAndButtonsMoveRight)
{
    struct Case
    {
        LayoutSize client;
        int dx, dy;
    };
    const std::vector<Case> cases = {
        {{290, 170}, 0, 0},                        // the template
        {{390, 250}, 100, 80}, {{200, 100}, 0, 0}, // smaller: never shrinks below the template
        {{400, 120}, 110, 0},  {{250, 400}, 0, 230},
    };
    const StockMusicTemplate t = Built();
    for (const Case& c : cases) {
        const StockMusicControls placed = LayOutStockMusic(t, c.client);
        EXPECT_EQ(placed.list, (LayoutRect{7, 7, 220 + c.dx, 160 + c.dy})) << c.client.width;
        EXPECT_EQ(placed.ok, (LayoutRect{230 + c.dx, 7, 280 + c.dx, 30})) << c.client.width;
        EXPECT_EQ(placed.cancel, (LayoutRect{230 + c.dx, 35, 280 + c.dx, 58})) << c.client.width;
    }
}

TEST(StockMusicLayout, DescriptionColumnWidths)
{
    EXPECT_EQ(StockMusicFirstDescriptionWidth(300), 238);
    EXPECT_EQ(StockMusicFirstDescriptionWidth(62), 0);
    EXPECT_EQ(StockMusicFirstDescriptionWidth(10), 0);

    const std::vector<std::pair<int, std::optional<int>>> cases = {
        {300, 238}, {103, 41}, {102, std::nullopt}, {50, std::nullopt}, {0, std::nullopt}};
    for (const auto& [client, width] : cases)
        EXPECT_EQ(StockMusicDescriptionWidth(client, 60), width) << client;
    EXPECT_EQ(StockMusicDescriptionWidth(300, 100), 198);
}

} // namespace
