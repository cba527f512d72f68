// The base of the GUI windows in platform windows of their own, over the recording desktop:
// defaults, the choice of the restored rectangle, the background colour's byte swap, values kept
// until the window is shown, and a makeTopMost that waits for the showing.
#include "GuiWindow/GuiWindowNativeCommon.h"

#include "Fid/Fid.h"
#include "Gra/Graster.h"
#include "RecordingNativeDesktop.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "Wig/GraContainerWidgit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Record final : PixGuiWindowPositionRecord
{
    // The stored rectangle is handed out even when the answer is false, so a caller must go by the
    // result and not by `out`.
    bool readPosition(OutZamtaPositionAdvice& out) override
    {
        out = stored;
        return readable;
    }
    void writePosition(const OutZamtaPositionAdvice& r) override { written.push_back(r); }
    // Counts instead of deleting, because the record is a member of Advice and not an object of
    // its own on the heap.
    void release() override { ++released; }
    OutZamtaPositionAdvice stored;
    bool readable = false;
    std::vector<OutZamtaPositionAdvice> written;
    int released = 0;
};

struct Advice final : PixGuiWindowPositionAdvice
{
    // Notes each name asked for, with null written as "(null)" so that an unset name can be told
    // from an empty one. The record returned belongs to this object and lives no longer than it
    // does.
    PixGuiWindowPositionRecord* positionRecord(const WChar* name) override
    {
        names.push_back(name != nullptr ? std::u16string(name) : u"(null)");
        return hasRecord ? &record : nullptr;
    }
    bool defaultPlacement(const WChar*, OutZamtaPositionAdvice& out) override
    {
        out = placement;
        return hasPlacement;
    }
    Record record;
    bool hasRecord = true;
    std::vector<std::u16string> names;
    OutZamtaPositionAdvice placement;
    bool hasPlacement = false;
};

class Owner final : public GuiWindowNativeCommon
{
public:
    // The two sizes come back as the maximum width and height in the defaults test.
    Owner() : GuiWindowNativeCommon(1024, 768) {}
    // As the owners do: the page laid out again and the platform window sized to it.
    void recalculateLayout() override
    {
        ++layouts;
        if (shown())
            applyGeometry();
    }
    void redrawGuiWindow() override {}
    // Counts repaints of the whole page, which come with a null region; partial ones are ignored.
    void invalidatePage(const WidgitRect* region) override { pageRepaints += region == nullptr ? 1 : 0; }
    PoGraContainerWidgit* pageBodyWidgit() override { return body; }
    // Null unless a test supplies a widgit, so most tests run without a page body.
    PoGraContainerWidgit* body = nullptr;
    int layouts = 0;
    int pageRepaints = 0;
};

bool Same(const OutZamtaPositionAdvice& a, const OutZamtaPositionAdvice& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
           a.clientDimensions == b.clientDimensions;
}

class NativeCommon : public ::testing::Test
{
protected:
    // The order of these members matters: the manager is given the desktop's address, and the
    // owner, declared last, is destroyed first while the others still exist.
    RecordingDesktop desktop;
    MyWin32UiManager manager{&desktop};
    Advice advice;
    Owner owner;

    void SetUp() override { manager.setRunMode(RunModeOperating); }

    // What the owner does when it starts operating; the window is shown separately.
    Win32UiWindow* operate(Owner& o, Advice& a)
    {
        // The window is already operating when the owner receives it, and the owner has its mode
        // and its advice manager by then too. Nothing is shown or restored until
        // showPlatformWindow().
        Win32UiWindow* window = manager.newUiWindow();
        window->setUiWindowType(UiWindowTypeTopLevelWindow);
        window->setRunMode(RunModeOperating);
        o.setOperatingMode(RunModeOperating);
        o.setPositionAdviceManager(&a);
        o.setPlatformWindow(window);
        return window;
    }
    Win32UiWindow* operate() { return operate(owner, advice); }
    bool recorded(const std::string& call)
    {
        // take() hands over the calls gathered so far, so a later question sees only newer ones.
        // To look for two calls from one step, take the list once and search it twice.
        const std::vector<std::string> calls = desktop.take();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

TEST_F(NativeCommon, AWindowWithoutRecordAdviceOrPlacementKeepsItsDefaults)
{
    // Without a record, and with advice and placement unset, none of the sources of a rectangle
    // has anything to give.
    advice.hasRecord = false;
    EXPECT_EQ(owner.width(), 260);
    EXPECT_EQ(owner.height(), 410);
    EXPECT_EQ(owner.unminimizedWidth(), 260);
    EXPECT_EQ(owner.renderedWindowDepthRank(), 5);
    EXPECT_EQ(owner.backgroundColor(), 0x00FFFFFFu);
    EXPECT_EQ(owner.minimumWidth(), 50);
    EXPECT_EQ(owner.maximumWidth(), 1024);
    EXPECT_EQ(owner.maximumHeight(), 768);
    EXPECT_FALSE(owner.guiWindowVisible());  // no platform window yet
    Win32UiWindow* window = operate();
    owner.showPlatformWindow();
    int x = 0, y = 0;
    owner.windowPositionWrtParent(x, y);
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 35);
    EXPECT_EQ(owner.width(), 260);
    EXPECT_EQ(owner.height(), 410);
    EXPECT_FALSE(owner.usedDefaultPositionAdvice());
    owner.setRenderedWindowDepthRank(2);
    // The new rank 2 is ignored: these windows keep 5.
    EXPECT_EQ(owner.renderedWindowDepthRank(), 5);
    EXPECT_TRUE(window->visible());
}

TEST_F(NativeCommon, TheRestoredRectangleIsChosenInTheFixedOrder)
{
    const OutZamtaPositionAdvice recordRect{100, 110, 300, 310, false};
    const OutZamtaPositionAdvice adviceRect{200, 210, 400, 410, false};
    const OutZamtaPositionAdvice placementRect{50, 60, 500, 510, false};
    const OutZamtaPositionAdvice noAdvice{0, 0, 0, 0, false};  // a width of 0 is no advice
    struct Case
    {
        const char* name;
        bool force;
        OutZamtaPositionAdvice given;
        bool readable;
        bool placement;
        OutZamtaPositionAdvice want;
        bool usedDefault;
    };
    // Each case takes away or overrides the source that would have won before, which shows the
    // order: forced advice, record, plain advice, default placement, with the first that has
    // something winning.
    const Case cases[] = {
        {"forced advice wins over the record", true, adviceRect, true, true, adviceRect, true},
        {"forced but no advice: the record", true, noAdvice, true, true, recordRect, false},
        {"the record before the advice", false, adviceRect, true, true, recordRect, false},
        {"no record: the advice", false, adviceRect, false, true, adviceRect, true},
        {"neither: the default placement", false, noAdvice, false, true, placementRect, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new owner and advice for each case, so no rectangle, name or count carries over from
        // the one before.
        Owner o;
        Advice a;
        a.record.stored = recordRect;
        a.record.readable = c.readable;
        a.placement = placementRect;
        a.hasPlacement = c.placement;
        Win32UiWindow* window = operate(o, a);
        // Name, force flag and advice have to be set before the window is shown, because that is
        // when the rectangle is chosen.
        o.setPositionRecordName(u"Messenger");
        o.setForceDefaultPositionAdvice(c.force);
        o.setDefaultPositionAdvice(c.given);
        o.showPlatformWindow();
        int x = 0, y = 0;
        o.windowPositionWrtParent(x, y);
        EXPECT_TRUE(Same({x, y, o.width(), o.height(), false}, c.want));
        // True just where the given advice was used; a default placement does not count as advice.
        EXPECT_EQ(o.usedDefaultPositionAdvice(), c.usedDefault);
        EXPECT_EQ(window->windowX(), c.want.x);
        EXPECT_EQ(window->windowWidth(), c.want.width);
        ASSERT_FALSE(a.names.empty());
        EXPECT_EQ(a.names.back(), u"Messenger");
        // Saved once restored, as the window now stands.
        ASSERT_FALSE(a.record.written.empty());
        EXPECT_TRUE(Same(a.record.written.back(), c.want));
        // `a` is declared after `o` and so destroyed first; the owner has to let go of the record
        // while it still exists.
        o.releaseNativeCommon();
        EXPECT_EQ(a.record.released, 1);
    }
}

TEST_F(NativeCommon, AdviceInClientDimensionsIsWidenedByTheFrame)
{
    Win32UiWindow* window = operate();
    int fx = 0, fy = 0, fw = 0, fh = 0;
    // The expected rectangle is asked of the window itself, so the test does not depend on how
    // thick the frame is.
    window->getWindowRectFromClientRect(40, 50, 200, 100, &fx, &fy, &fw, &fh);
    ASSERT_GT(fw, 200);  // a top-level window has a frame
    owner.setDefaultPositionAdvice({40, 50, 200, 100, true});
    owner.showPlatformWindow();
    int x = 0, y = 0;
    owner.windowPositionWrtParent(x, y);
    EXPECT_EQ(x, fx);
    EXPECT_EQ(y, fy);
    EXPECT_EQ(owner.width(), fw);
    EXPECT_EQ(owner.height(), fh);
}

TEST_F(NativeCommon, ARecordNameChangedWhileShownRestoresAgain)
{
    operate();
    owner.showPlatformWindow();
    // No name was set, so the first showing asked for the record with a null name.
    EXPECT_EQ(advice.names, (std::vector<std::u16string>{u"(null)"}));
    advice.record.stored = {70, 80, 90, 100, false};
    advice.record.readable = true;
    // The window is already shown, so the new name takes effect at once: the old record is
    // released, the one for "Chat" is read and its width of 90 applied.
    owner.setPositionRecordName(u"Chat");
    EXPECT_EQ(advice.names.back(), u"Chat");
    EXPECT_EQ(advice.record.released, 1);  // the earlier record let go first
    EXPECT_EQ(owner.width(), 90);
}

TEST_F(NativeCommon, TheBackgroundColourHasItsOuterBytesSwappedAndTheTopByteCleared)
{
    const struct
    {
        // In 0x11223344 the top byte 11 is dropped and the outer two of the other three, 22 and
        // 44, change places around 33, which gives 0x00443322.
        u32 given, stored;
    } cases[] = {{0x11223344u, 0x00443322u}, {0x000000FFu, 0x00FF0000u}, {0xFFFF0000u, 0x000000FFu}};
    // The body widgit paints the stored value as it stands.
    FidEnableFidsInThread();
    PoGraContainerWidgit* body = NewGraContainerWidgit();
    // A single pixel is enough to read back the colour painted.
    body->setWidth(1);
    body->setHeight(1);
    body->setNumStates(1);
    body->setRunMode(RunModeOperating);
    owner.body = body;
    PoGraster* raster = NewGraster(1, 1, GraFormatRgba, StringIdNull);
    for (const auto& c : cases) {
        owner.setGuiWindowBackgroundColor(c.given);
        EXPECT_EQ(owner.backgroundColor(), c.stored) << std::hex << c.given;
        WidgitRect clip{0, 0, 1, 1};
        body->widgit()->render(&raster->desc(), &clip, 0);
        u32 painted = 0;
        // Copied byte by byte into a u32, so the pixel's type and alignment do not matter.
        std::memcpy(&painted, raster->desc().pixel(0, 0), sizeof painted);
        EXPECT_EQ(painted, c.stored) << std::hex << c.given;
    }
    raster->deleteMe();
    // Cleared before the widgit is deleted, so that pageBodyWidgit() does not hand out a dead
    // pointer.
    owner.body = nullptr;
    body->deleteMe();
}

TEST_F(NativeCommon, ValuesSetBeforeShowingAreKeptAndAppliedWhenShown)
{
    owner.setTooltipText(u"tip");
    owner.setTooltipText(u"");       // ignored
    owner.setTooltipText(nullptr);  // ignored
    EXPECT_EQ(owner.tooltipText(), u"tip");
    owner.setMinimized(true);
    EXPECT_TRUE(owner.minimized());
    owner.setGuiWindowVisible(false);
    owner.setAllowUserResize(true);
    owner.setUserResizableLimits(120, 90, 600, 500);
    owner.setPosition(30, 40);
    EXPECT_EQ(owner.layouts, 0);  // not operating yet
    advice.hasRecord = false;
    Win32UiWindow* window = operate();
    // Permission to resize reaches the platform window as soon as the owner gets it, while
    // visibility, checked next, is still answered from the stored flag.
    EXPECT_TRUE(window->allowUserResize());
    EXPECT_FALSE(owner.guiWindowVisible());  // the stored flag until shown
    owner.showPlatformWindow();
    // Showing the platform window does not override the stored flag: a window set invisible
    // beforehand stays hidden.
    EXPECT_FALSE(window->visible());
    EXPECT_FALSE(owner.guiWindowVisible());
    // The position set early replaces the default of (15, 35).
    EXPECT_EQ(window->windowX(), 30);
    EXPECT_EQ(window->windowY(), 40);
    EXPECT_TRUE(window->minimized());
    EXPECT_TRUE(owner.minimized());
    desktop.take();
    owner.setGuiWindowVisible(true);
    EXPECT_TRUE(window->visible());
    // Becoming visible asks for one repaint of the whole page.
    EXPECT_EQ(owner.pageRepaints, 1);
}

TEST_F(NativeCommon, SettingTheWidthOfAMinimisedShownWindowRestoresItFirst)
{
    Win32UiWindow* window = operate();
    owner.showPlatformWindow();
    owner.setMinimized(true);
    ASSERT_TRUE(window->minimized());
    // Showing and minimising may have laid the page out already, so the check below counts from
    // here.
    const int layouts = owner.layouts;
    owner.setWidth(333);
    EXPECT_FALSE(window->minimized());
    EXPECT_EQ(owner.width(), 333);
    // The width kept for the unminimised state follows the new value as well.
    EXPECT_EQ(owner.unminimizedWidth(), 333);
    EXPECT_EQ(owner.layouts, layouts + 1);
}

TEST_F(NativeCommon, MakeTopMostBeforeShowingTakesEffectWhenShown)
{
    operate();
    // Drops the calls made while the window was set up, so a "raise 1" found below can't come from
    // there.
    desktop.take();
    owner.makeTopMost();
    EXPECT_FALSE(recorded("raise 1"));
    owner.showPlatformWindow();
    // Taken once and searched twice, since recorded() would empty the list at its first question.
    const std::vector<std::string> calls = desktop.take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "raise 1"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "setFocus 1"), calls.end());
    owner.makeTopMost();  // shown: at once, and only once asked
    EXPECT_TRUE(recorded("raise 1"));
}

TEST_F(NativeCommon, TheHitTestAnswersNullWhileTheWindowIsMissingOrHidden)
{
    // Asked before operate(), so there is no platform window yet; the second check has one, but
    // hidden. Both must answer null.
    EXPECT_EQ(owner.uiPresenceAt(5, 5), nullptr);
    operate();
    owner.showPlatformWindow();
    owner.setGuiWindowVisible(false);
    EXPECT_EQ(owner.uiPresenceAt(5, 5), nullptr);
}

} // namespace
