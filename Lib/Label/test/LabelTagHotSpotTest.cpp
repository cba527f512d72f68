// The tags' hot spots in the 2-D UI manager: the pointer over a shown tag's rectangle or its
// arrow's triangle enters the tag; hidden and removed tags leave no hot spot behind.
#include "Label/LabelManager1.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Layout/LayoutManager.h"
#include "Twodui/TwoduiManager.h"
#include "ZamtaCore/RunMode.h"

#include "HostApi/PiWobAvatar.h"
#include "Label/PixLabelObjectHighlights.h"

#include "AvatarTrackerRecords.h"
#include "RecordingLabelHighlights.h"
#include "TestLogCapture.h"
#include "ProjectFonts.h"
#include "RecordingAvatarDirectory.h"
#include "ZoneDouble.h"
#include "LabelPointerRig.h"

#include <gtest/gtest.h>

namespace {

const ::testing::Environment* const sFonts = ::testing::AddGlobalTestEnvironment(new ProjectFontsEnvironment);

constexpr int W = 640;
constexpr int H = 480;

struct Pilot final : PiWobAvatar
{
    u64 doid() override { return 42; }
};

// An avatar's interactions: "Wave" hidden, "Chat" and "Trade" shown; runs are recorded.
struct AvatarMenu final : PiWobInteractable
{
    int numInteractions(PiWobAvatar*) override { return 3; }
    StringId interaction(int index, PiWobAvatar*, bool* shown) override
    {
        static const char16_t* names[] = {u"Wave", u"Chat", u"Trade"};
        *shown = index != 0;
        return GetStringId(names[index]);
    }
    bool executeNthInteraction(int index, PiWobAvatar* user) override
    {
        runs.push_back(std::to_string(index) + (user != nullptr ? " by pilot" : ""));
        return true;
    }
    std::vector<std::string> runs;
};

class LabelTagHotSpotTest : public ::testing::Test
{
protected:
    LabelTagHotSpotTest()
    {
        FidEnableFidsInThread();
        env->setVariable(StringId(LabelObjectHighlightsEnvName), static_cast<PixLabelObjectHighlights*>(&highlights),
                         true);
        labels.setEnvironment(env);
        labels.start();
    }
    ~LabelTagHotSpotTest() override
    {
        labels.stop();
        henv->deleteMe();
    }

    void avatar(u64 doid, double distance, float x, float y, const char16_t* name)
    {
        tracker.place(doid, distance, x, y);
        tracker.comes(doid);
        directory.answer(name, doid);
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            labels.step();
    }
    // The pointer moved to (x, y) as the host delivers it: to the presence the pick finds.
    void pointAt(int x, int y) { rig.pointAt(x, y); }
    void click(int x, int y) { rig.click(x, y, x, y); }
    int pixels(float normalised) const { return static_cast<int>(normalised * W); }

    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    LabelPointerRig rig{W, H, env};
    PixTwoduiManager* twodui = rig.twodui;
    RecordingLabelHighlights highlights;
    AvatarTrackerRecords tracker;
    RecordingAvatarDirectory directory;
    ZoneManDouble zones;
    LabelManager1 labels{&tracker, &directory, &zones};
};

TEST_F(LabelTagHotSpotTest, PointerOverTheTagEntersAndLeavesIt)
{
    avatar(7, 10.0, 0.5f, 0.3f, u"Ann");
    steps(10);
    const LabelTag* t = labels.layout().tag(7);
    ASSERT_FALSE(t->hidden);
    const int midX = pixels(t->left + t->contentWidth * 0.5f), midY = pixels(t->y + t->contentHeight * 0.5f);
    pointAt(midX, midY);
    EXPECT_TRUE(labels.drawing().hovered(7));
    // Just right of the tag's content is outside it.
    pointAt(pixels(t->left + t->contentWidth) + 3, midY);
    EXPECT_FALSE(labels.drawing().hovered(7));
    pointAt(midX, midY);
    EXPECT_TRUE(labels.drawing().hovered(7));
    pointAt(midX, H - 5);
    EXPECT_FALSE(labels.drawing().hovered(7));
}

TEST_F(LabelTagHotSpotTest, ArrowOfAnAvatarAboveTheScreenIsAHotSpot)
{
    avatar(8, 10.0, 0.2f, -0.1f, u"Bob");
    steps(20);
    const LabelTag* t = labels.layout().tag(8);
    ASSERT_TRUE(t->arrowShown);
    // Above the tag's rectangle, on the arrow's axis, half way up the arrow.
    const int axis = pixels((t->arrowX0 + t->arrowX1) * 0.5f);
    const int inArrow = pixels((t->arrowBase + t->arrowTip) * 0.5f);
    ASSERT_LT(inArrow, pixels(t->y));
    pointAt(axis, inArrow);
    EXPECT_TRUE(labels.drawing().hovered(8));
    // Beside the arrow's tip is outside the triangle.
    pointAt(pixels(t->arrowX0) + 1, pixels(t->arrowTip) + 1);
    EXPECT_FALSE(labels.drawing().hovered(8));
}

TEST_F(LabelTagHotSpotTest, HiddenOrRemovedTagsLeaveNoHotSpot)
{
    avatar(7, 10.0, 0.5f, 0.3f, u"Ann");
    steps(10);
    const LabelTag* t = labels.layout().tag(7);
    const int midX = pixels(t->left + t->contentWidth * 0.5f), midY = pixels(t->y + t->contentHeight * 0.5f);
    // 60 m is beyond the 50 m of "Show 10 nearest": hidden, and its hot spot goes.
    tracker.place(7, 60.0, 0.5f, 0.3f);
    steps(1);
    ASSERT_TRUE(labels.layout().tag(7)->hidden);
    pointAt(midX, midY);
    EXPECT_FALSE(labels.drawing().hovered(7));
    EXPECT_EQ(twodui->nearestUiPresence(midX, midY, nullptr), nullptr);
    // "Show none" draws nothing but keeps the hot spots of shown tags.
    tracker.place(7, 10.0, 0.5f, 0.3f);
    labels.setNameTagMode(3);
    steps(1);
    pointAt(midX, midY);
    EXPECT_TRUE(labels.drawing().hovered(7));
    // The avatar going away takes its hot spot along.
    tracker.goes(7);
    EXPECT_EQ(twodui->nearestUiPresence(midX, midY, nullptr), nullptr);
}

TEST_F(LabelTagHotSpotTest, AnAvatarsTagIsALabelHighlightOfItsInteractions)
{
    AvatarMenu menu;
    tracker.interactions[7] = &menu;
    avatar(7, 10.0, 0.5f, 0.3f, u"Ann");
    EXPECT_EQ(highlights.calls, std::vector<std::string>{"add label"});
    LabelTagInteractable* tag = labels.tagInteractable(7);
    ASSERT_NE(tag, nullptr);
    ASSERT_EQ(highlights.shown, std::vector<PiWobInteractable*>{tag});
    Pilot pilot;
    // Hidden until placed: no interactions.
    EXPECT_EQ(tag->numInteractions(&pilot), 0);
    steps(10);
    EXPECT_EQ(tag->numInteractions(&pilot), 3);
    EXPECT_EQ(tag->firstEnabledInteraction(&pilot), 1);
    EXPECT_EQ(tag->title(0), GetStringId(u"Ann"));
    char name[128];
    EXPECT_STREQ(tag->interactableName(name, sizeof name), "Nametag");
    const LabelTag* t = labels.layout().tag(7);
    int x = 0, y = 0;
    EXPECT_TRUE(tag->screenAnchor(0, &x, &y));
    EXPECT_EQ(x, static_cast<int>(W * (t->left + t->contentWidth * 0.5f)));
    EXPECT_EQ(y, static_cast<int>(W * (t->y + t->contentHeight)));
    EXPECT_FALSE(tag->screenAnchor(1, &x, &y));
    TestLogCapture log(u"Label");
    EXPECT_FALSE(tag->executeNamedInteraction(GetStringId(u"Chat"), &pilot));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, u"LabelManager1LabelInfo::executeNamedInteraction does not take interaction Chat\n");

    tracker.goes(7);
    EXPECT_EQ(highlights.calls, (std::vector<std::string>{"add label", "remove"}));
    EXPECT_TRUE(highlights.shown.empty());
}

TEST_F(LabelTagHotSpotTest, ThePointerHoversAndAClickRunsTheFirstShownInteraction)
{
    AvatarMenu menu;
    tracker.interactions[7] = &menu;
    avatar(7, 10.0, 0.5f, 0.3f, u"Ann");
    steps(10);
    const LabelTag* t = labels.layout().tag(7);
    const int midX = pixels(t->left + t->contentWidth * 0.5f), midY = pixels(t->y + t->contentHeight * 0.5f);
    highlights.calls.clear();
    // Without a known pilot the tag is not hovered, but leaving still clears.
    pointAt(midX, midY);
    pointAt(midX, H - 5);
    EXPECT_EQ(highlights.calls, std::vector<std::string>{"unhovered"});
    Pilot pilot;
    labels.setPilotPresence(&pilot, 42, nullptr);
    highlights.calls.clear();
    pointAt(midX, midY);
    EXPECT_EQ(highlights.calls, std::vector<std::string>{"hovered"});
    click(midX, midY);
    EXPECT_EQ(menu.runs, std::vector<std::string>{"1 by pilot"});
    EXPECT_EQ(highlights.calls, (std::vector<std::string>{"hovered", "open", "closed"}));
    // A release away from the tag runs nothing.
    highlights.calls.clear();
    rig.click(midX, midY, midX, H - 5);
    EXPECT_EQ(menu.runs.size(), 1u);
    EXPECT_EQ(highlights.calls.front(), "open");
}

} // namespace
