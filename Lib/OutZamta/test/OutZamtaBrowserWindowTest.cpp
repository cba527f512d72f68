/*
 * Checks the pure layout and decision functions behind the browser windows, with plain numbers and
 * strings in and results out, so no window or display is needed. The cases cover how the
 * navigation bar divides its width, how a requested placement grows to fit scroll bar and bar,
 * where a page-opened window lands, and when a page title is shown. The expected pixels are
 * written out here, so a changed layout constant must be changed here too.
 */
#include "OutZamta/OutZamtaBrowserWindow.h"

#include "NarrowText.h"

#include <gtest/gtest.h>

namespace {

// The width of a vertical scroll bar on this platform.
constexpr int kScrollBar = 16;

TEST(OutZamtaNavigationBar, TheAddressBoxTakesTheRestOfTheBarButAtLeast100)
{
    const struct
    {
        int width;
        // The box gets the width less 198: its start at 194 and 4 pixels to its right. 300 gives
        // 102; 250 would give 52 and is raised to 100, so in a narrow bar the box runs past the
        // panel's edge.
        int editWidth;
    } cases[] = {{300, 102}, {250, 100}, {198, 100}, {1000, 802}};
    for (const auto& c : cases) {
        const OutZamtaNavigationBarLayout bar = OutZamtaLayOutNavigationBar(c.width, true);
        EXPECT_EQ(bar.editBox.width, c.editWidth) << c.width;
        EXPECT_EQ(bar.editBox.x, 194) << c.width;
        EXPECT_EQ(bar.picture.x, 146) << c.width;
        EXPECT_EQ(bar.picture.width, 48) << c.width;
        EXPECT_EQ(bar.panel.width, c.width);
        EXPECT_EQ(bar.panel.height, 26);
    }
    // Without an address box its width is 0; the minimum of 100 does not apply.
    const OutZamtaNavigationBarLayout bar = OutZamtaLayOutNavigationBar(300, false);
    // Each button starts where the one before ends, and the last ends at 122 + 24 = 146, where the
    // picture begins.
    const int xs[5] = {0, 50, 74, 98, 122};
    const int widths[5] = {50, 24, 24, 24, 24};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(bar.buttons[i].x, xs[i]) << i;
        EXPECT_EQ(bar.buttons[i].width, widths[i]) << i;
        EXPECT_EQ(bar.buttons[i].height, 22) << i;
    }
    EXPECT_EQ(bar.editBox.width, 0);
}

TEST(OutZamtaBrowserWindowAdvice, AClientAreaGrowsByTheScrollBarAndTheBar)
{
    // 400 x 300 of client area with a navigation bar: the scroll bar's width more, half of it to
    // the left, and the bar's 26 pixels more height.
    const OutZamtaPositionAdvice a = OutZamtaAdjustedAdvice({100, 50, 400, 300, true}, true);
    EXPECT_EQ(a.width, 400 + kScrollBar);
    EXPECT_EQ(a.height, 326);
    EXPECT_EQ(a.x, 100 - kScrollBar / 2);
    EXPECT_EQ(a.y, 50);
    // An outer rectangle keeps its width and place; the bar still adds its height.
    const OutZamtaPositionAdvice b = OutZamtaAdjustedAdvice({100, 50, 400, 300, false}, true);
    EXPECT_EQ(b.width, 400);
    EXPECT_EQ(b.x, 100);
    EXPECT_EQ(b.height, 326);
    const OutZamtaPositionAdvice c = OutZamtaAdjustedAdvice({100, 50, 400, 300, false}, false);
    EXPECT_EQ(c.height, 300);
}

TEST(OutZamtaBrowserWindowAdvice, APageWindowWithASizeButNoPlaceIsCentred)
{
    OutZamtaPositionAdvice fallback;
    OutZamtaDefaultWindowPlacement(nullptr, 1024, 768, &fallback);
    OutZamtaRequestedFeatures sized;
    sized.width = 500;
    sized.hasWidth = true;
    sized.height = 400;
    sized.hasHeight = true;
    const OutZamtaPositionAdvice a = OutZamtaPageWindowAdvice(fallback, sized, 1024, 768, false);
    // Centring uses the requested 500, not the widened 516, and the half scroll bar shift to the
    // left is not applied: x is 262, y is 184 + 20 = 204.
    EXPECT_EQ(a.x, (1024 - 500) / 2);
    EXPECT_EQ(a.y, (768 - 400) / 2 + 20);
    EXPECT_EQ(a.width, 500 + kScrollBar);
    EXPECT_EQ(a.height, 400);
    // A given position stays.
    OutZamtaRequestedFeatures placed = sized;
    placed.left = 7;
    placed.hasLeft = true;
    placed.top = 9;
    placed.hasTop = true;
    const OutZamtaPositionAdvice b = OutZamtaPageWindowAdvice(fallback, placed, 1024, 768, true);
    // A given place does take the shift, and may leave the screen: 7 - 8 = -1.
    EXPECT_EQ(b.x, 7 - kScrollBar / 2);
    EXPECT_EQ(b.y, 9);
    EXPECT_EQ(b.height, 426);
    // Nothing asked: the name's placement, made fit.
    const OutZamtaPositionAdvice c = OutZamtaPageWindowAdvice(fallback, {}, 1024, 768, false);
    EXPECT_EQ(c.x, 142 - kScrollBar / 2);
    EXPECT_EQ(c.y, 40);
}

TEST(OutZamtaBrowserWindowTitle, ATitleThatOnlyRepeatsTheLocationIsNotShown)
{
    // The comparison ignores case and needs the whole string to match, so a title one character
    // longer or shorter than the location is still shown. A null location hides nothing, while a
    // null title is never shown.
    const struct
    {
        const WChar* title;
        const WChar* location;
        bool shown;
    } cases[] = {
        {u"Shop", u"http://h/shop", true},
        {u"http://h/shop", u"http://h/shop", false},
        {u"HTTP://H/Shop", u"http://h/shop", false},
        {u"http://h/shop2", u"http://h/shop", true},
        {u"http://h/sho", u"http://h/shop", true},
        {u"", u"", false},
        {u"Shop", nullptr, true},
        {nullptr, u"http://h/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutZamtaTitleShown(c.title, c.location), c.shown)
            << (c.title != nullptr ? NarrowText(c.title) : "null");
}

} // namespace
