// The object highlights through the 2-D UI manager: where a registered highlight stands, the menu
// it builds (expanded) or the hint (not expanded), the pointer and clicks on its hot spots, one
// menu at a time, and the settings kept in the pilot's store.
#include "Label/LabelHelperTagManager1.h"
#include "Label/LabelManager1.h"
#include "Label/LabelObjectHighlights1.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobInteractable.h"
#include "Layout/LayoutManager.h"
#include "Twodui/TwoduiManager.h"
#include "UiWin32/PiUiManager.h"
#include "ZamtaCore/RunMode.h"

#include "AvatarTrackerRecords.h"
#include "DomainRun.h"
#include "FakeClientPreferences.h"
#include "Gui/SolidPng.h"
#include "LabelPointerRig.h"
#include "MapAvCustStore.h"
#include "MemFs/MemFileSystem.h"
#include "NarrowText.h"
#include "ProjectFonts.h"
#include "RecordingAvatarDirectory.h"
#include "RecordingUiSounds.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"
#include "ZoneDouble.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>

namespace {

const ::testing::Environment* const sFonts = ::testing::AddGlobalTestEnvironment(new ProjectFontsEnvironment);

constexpr int W = 1024;
constexpr int H = 768;

struct Pilot final : PiWobAvatar
{
    u64 doid() override { return 42; }
};

// An object at a screen point offering named interactions; a name starting with '-' is not shown.
struct Thing final : PiWobInteractable
{
    Thing(int px, int py, std::vector<std::u16string> n) : x(px), y(py), names(std::move(n)) {}

    int numInteractions(PiWobAvatar*) override { return static_cast<int>(names.size()); }
    StringId interaction(int index, PiWobAvatar*, bool* shown) override
    {
        const std::u16string& n = names[static_cast<size_t>(index)];
        *shown = n[0] != u'-';
        return GetStringId(*shown ? n.c_str() : n.c_str() + 1);
    }
    bool executeNthInteraction(int index, PiWobAvatar* user) override
    {
        runs.push_back(std::to_string(index) + (user != nullptr ? " by pilot" : ""));
        if (ran)
            ran();
        return true;
    }
    StringId highlightTitle(int index, PiWobAvatar*) override
    {
        return index < static_cast<int>(titles.size()) && !titles[static_cast<size_t>(index)].empty()
                   ? GetStringId(titles[static_cast<size_t>(index)].c_str())
                   : StringId();
    }
    int firstEnabledInteraction(PiWobAvatar*) override
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i][0] != u'-')
                return static_cast<int>(i);
        return -1;
    }
    bool highlightScreenAnchor(int anchor, int* px, int* py) override
    {
        *px = x;
        *py = y;
        return anchor == 0 && onScreen;
    }

    int x, y;
    bool onScreen = true;
    std::vector<std::u16string> names;
    std::vector<std::u16string> titles{u"Chair", u"Furniture"};
    std::vector<std::string> runs;
    // Called after each run.
    std::function<void()> ran;
};

std::vector<std::string> Texts(const LabelObjectHighlights1::View& v)
{
    std::vector<std::string> out;
    for (const auto& e : v.entries)
        out.push_back(e.text.isNull() ? "" : NarrowText(e.text.chars()));
    return out;
}

class LabelObjectHighlightsTest : public ::testing::Test
{
protected:
    LabelObjectHighlightsTest()
    {
        FidEnableFidsInThread();
        env->setVariable(StringId(u"avCustManager"), static_cast<PixAvCustManager*>(&store), true);
        SetSoundManager3(env, &soundManager);
        highlights = std::make_unique<LabelObjectHighlights1>();
        highlights->setEnvironment(env);
        highlights->start();
    }
    ~LabelObjectHighlightsTest() override
    {
        highlights.reset();
        henv->deleteMe();
    }

    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            highlights->step();
    }
    void pointAt(int x, int y) { rig.pointAt(x, y); }
    // Expanded, with the pilot known: the thing registered and its menu opened by the pointer.
    void openMenuOf(Thing& t)
    {
        highlights->setPilot(&pilot, 42);
        highlights->onMenuNotify(true);
        highlights->addHighlight(&t, false, false);
        steps(1);
        pointAt(t.x, t.y);
    }
    void click(int x, int y) { rig.click(x, y, x, y); }
    LabelObjectHighlights1::View view(Thing& t) const { return highlights->view(&t); }

    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    LabelPointerRig rig{W, H, env};
    PixTwoduiManager* twodui = rig.twodui;
    MapAvCustStore store;
    UiSoundManager soundManager;
    Pilot pilot;
    std::unique_ptr<LabelObjectHighlights1> highlights;
};

TEST_F(LabelObjectHighlightsTest, TheFaceIsPublished)
{
    EXPECT_EQ(env->variable(StringId(LabelObjectHighlightsEnvName)),
              static_cast<PixLabelObjectHighlights*>(highlights.get()));
    highlights.reset();
    EXPECT_EQ(env->variable(StringId(LabelObjectHighlightsEnvName)), nullptr);
}

// The face's pointer sink: a position change puts the pointer at the event's two coordinates, a
// delta moves it by them; other events leave it.
TEST_F(LabelObjectHighlightsTest, ThePointerSinkSetsAndMovesThePointer)
{
    PiUiEventSink* sink = static_cast<PixLabelObjectHighlights*>(highlights.get())->pointerSink();
    ASSERT_NE(sink, nullptr);
    struct Case
    {
        s32 type;
        s32 v0, v1;
        int x, y;
    };
    const Case cases[] = {{UiEventTypeMousePositionChange, 120, 80, 120, 80},
                          {UiEventTypeMouseDelta, 5, -3, 125, 77},
                          {UiEventTypeLeftMouseButton, 400, 400, 125, 77},
                          {UiEventTypeMousePositionChange, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        UiEvent event;
        event.type = c.type;
        event.value0 = c.v0;
        event.value1 = c.v1;
        sink->onUiEvent(event);
        EXPECT_EQ(highlights->pointerX(), c.x) << c.type;
        EXPECT_EQ(highlights->pointerY(), c.y) << c.type;
    }
}

TEST_F(LabelObjectHighlightsTest, AScreenAnchorIsLaidOutAtItsPixel)
{
    Thing chair(512, 600, {u"Sit"});
    highlights->setPilot(&pilot, 42);
    highlights->addHighlight(&chair, false, false);
    steps(1);
    const auto v = view(chair);
    EXPECT_TRUE(v.visible);
    EXPECT_FLOAT_EQ(v.x, 0.5f);
    EXPECT_FLOAT_EQ(v.y, 0.5859375f);
    EXPECT_EQ(v.pixelX, 512);
    EXPECT_EQ(v.pixelY, 600);
    // Its ring is a hot spot there; off the screen it is hidden and the hot spot goes.
    EXPECT_NE(twodui->nearestUiPresence(512, 600, nullptr), nullptr);
    // 800 / 1024 lies below the fixed bound of 0.75.
    chair.y = 800;
    steps(1);
    EXPECT_FALSE(view(chair).visible);
    EXPECT_EQ(twodui->nearestUiPresence(512, 600, nullptr), nullptr);
}

// Expanded menus: the title, the heading, then the enabled interactions upper-cased, at most 14.
TEST_F(LabelObjectHighlightsTest, ExpandedMenusListTheEnabledInteractionsUpperCased)
{
    highlights->setPilot(&pilot, 42);
    highlights->setOneMenu(false);
    highlights->onMenuNotify(true);
    Thing chair(300, 300, {u"-Wave", u"Sit", u"Rock it"});
    highlights->addHighlight(&chair, false, false);
    const auto v = view(chair);
    EXPECT_TRUE(v.active);
    EXPECT_EQ(Texts(v), (std::vector<std::string>{"Chair:", "Furniture", "SIT", "ROCK IT"}));
    ASSERT_EQ(v.entries.size(), 4u);
    EXPECT_EQ(v.entries[2].interaction, 1);
    EXPECT_EQ(v.entries[3].interaction, 2);
    // Alternating shading by the enabled count: the second enabled one is shaded.
    EXPECT_FALSE(v.entries[2].shaded);
    EXPECT_TRUE(v.entries[3].shaded);
    EXPECT_EQ(v.defaultEntry, 2);
    highlights->removeHighlight(&chair);

    // No enabled interaction: the title and heading only, and no default entry.
    Thing bare(300, 300, {u"-Wave"});
    highlights->addHighlight(&bare, false, false);
    EXPECT_EQ(Texts(view(bare)), (std::vector<std::string>{"Chair:", "Furniture"}));
    EXPECT_EQ(view(bare).defaultEntry, -1);
    highlights->removeHighlight(&bare);

    struct Case
    {
        int enabled;
        size_t shown;
        size_t logged;
    };
    for (const Case c : {Case{13, 13, 0}, Case{14, 14, 1}, Case{15, 14, 1}}) {
        std::vector<std::u16string> names;
        for (int i = 0; i < c.enabled; ++i)
            names.push_back(u"Act" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
        Thing many(300, 300, names);
        TestLogCapture log(u"Label");
        highlights->addHighlight(&many, false, false);
        EXPECT_EQ(view(many).entries.size(), 2 + c.shown) << c.enabled;
        EXPECT_EQ(Texts(view(many)).back(), "ACT" + std::string(1, static_cast<char>('A' + c.shown - 1)));
        ASSERT_EQ(log.lines.size(), c.logged) << c.enabled;
        if (c.logged != 0) {
            EXPECT_EQ(log.lines[0].message, u"tag=fff9e2d5 ObjectHighlights has reached max interactions for object "
                                            u"\"Chair\" (cropping list).");
        }
        highlights->removeHighlight(&many);
    }
}

// Not expanded, with hints on: "Hold Ctrl to ..." in lower case, "and more!" for two or more.
TEST_F(LabelObjectHighlightsTest, HintsNameTheFirstInteractionInLowerCase)
{
    highlights->setPilot(&pilot, 42);
    struct Case
    {
        std::vector<std::u16string> names;
        s32 helper;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        // The titles 3 and 4 follow the hint, empty here.
        {{u"Open Door"}, 1, {"Chair:", "Hold Ctrl to open door.", "", ""}},
        {{u"-Kick", u"Open Door", u"Lock"}, 1, {"Chair:", "Hold Ctrl to open door and more!", "", ""}},
        {{u"Open Door"}, 0, {"Chair:"}},
        {{u"-Kick"}, 1, {"Chair:"}},
    };
    for (const Case& c : cases) {
        highlights->setHelperHighlight(c.helper);
        Thing door(300, 300, c.names);
        highlights->addHighlight(&door, false, false);
        steps(8); // the menu is rebuilt once every 8 steps
        EXPECT_EQ(Texts(view(door)), c.texts) << NarrowText(c.names.back().c_str()) << " " << c.helper;
        // Rebuilt again, the hint keeps its lines.
        steps(8);
        EXPECT_EQ(Texts(view(door)), c.texts) << NarrowText(c.names.back().c_str()) << " " << c.helper;
        EXPECT_EQ(view(door).showsHint, c.texts.size() > 1);
        highlights->removeHighlight(&door);
    }
}

TEST_F(LabelObjectHighlightsTest, TheWordingAndFurtherHintLinesComeFromTheTitles)
{
    highlights->setPilot(&pilot, 42);
    highlights->setHelperHighlight(1);
    Thing door(300, 300, {u"Open"});
    door.titles = {u"Door", u"", u"Knock ON", u"twice", u""};
    highlights->addHighlight(&door, false, false);
    steps(8);
    EXPECT_EQ(Texts(view(door)), (std::vector<std::string>{"Door:", "Hold Ctrl to knock on.", "twice", ""}));
    // A second object under the same title shows no second hint.
    Thing other(600, 300, {u"Open"});
    other.titles = door.titles;
    highlights->addHighlight(&other, false, false);
    steps(8);
    EXPECT_EQ(Texts(view(other)), std::vector<std::string>{"Door:"});
}

TEST_F(LabelObjectHighlightsTest, ThePointerOpensTheMenuAndAClickRunsTheEntry)
{
    highlights->setPilot(&pilot, 42);
    highlights->onMenuNotify(true);
    Thing chair(400, 300, {u"-Wave", u"Sit", u"Rock"});
    highlights->addHighlight(&chair, false, false);
    steps(1);
    EXPECT_FALSE(view(chair).active);
    pointAt(400, 300);
    auto v = view(chair);
    ASSERT_TRUE(v.active);
    EXPECT_TRUE(v.marked);
    EXPECT_EQ(v.selected, v.defaultEntry);
    ASSERT_EQ(Texts(v), (std::vector<std::string>{"Chair:", "Furniture", "SIT", "ROCK"}));
    highlights->setChoiceOpen(&chair, true);
    EXPECT_TRUE(view(chair).choiceOpen);
    const auto& rock = v.entries[3];
    ASSERT_GT(rock.height, 0);
    const int rockX = v.left + v.width / 2, rockY = rock.top + rock.height / 2;
    pointAt(rockX, rockY);
    EXPECT_EQ(view(chair).selected, 3);
    // Entering an entry closes the choice; it is stored only while the default entry is selected.
    EXPECT_FALSE(view(chair).choiceOpen);
    highlights->setChoiceOpen(&chair, true);
    EXPECT_FALSE(view(chair).choiceOpen);
    click(rockX, rockY);
    EXPECT_EQ(chair.runs, std::vector<std::string>{"2 by pilot"});
    EXPECT_FALSE(view(chair).choiceOpen);
    // A line that is no interaction runs nothing.
    const auto& title = v.entries[0];
    click(rockX, title.top + title.height / 2);
    EXPECT_EQ(chair.runs.size(), 1u);
    // Leaving marks it off at the next step and, with one menu, closes it.
    pointAt(900, 700);
    steps(1);
    EXPECT_FALSE(view(chair).marked);
    EXPECT_FALSE(view(chair).active);
    EXPECT_EQ(twodui->nearestUiPresence(rockX, rockY, nullptr), nullptr);
}

// An entry whose interaction was disabled after the menu was built runs nothing when clicked:
// the desktop beeps instead, and the choice closes as after a run.
TEST_F(LabelObjectHighlightsTest, AClickOnAnEntryDisabledSinceTheMenuWasBuiltBeeps)
{
    struct Player final : PiUiSoundPlayer
    {
        void playSoundFile(const char* fileName) override { played.emplace_back(fileName); }
        std::vector<std::string> played;
    } player;
    Win32SetUiSoundPlayer(&player);
    Thing chair(400, 300, {u"Sit", u"Rock"});
    openMenuOf(chair);
    const auto v = view(chair);
    ASSERT_EQ(Texts(v), (std::vector<std::string>{"Chair:", "Furniture", "SIT", "ROCK"}));
    const auto& rock = v.entries[3];
    const int rockX = v.left + v.width / 2, rockY = rock.top + rock.height / 2;
    pointAt(rockX, rockY);
    chair.names[1] = u"-Rock";
    click(rockX, rockY);
    EXPECT_TRUE(chair.runs.empty());
    EXPECT_EQ(player.played, std::vector<std::string>{"ding.wav"});
    EXPECT_FALSE(view(chair).choiceOpen);
    // Enabled again, the same click runs it without a beep.
    chair.names[1] = u"Rock";
    click(rockX, rockY);
    EXPECT_EQ(chair.runs, std::vector<std::string>{"1 by pilot"});
    EXPECT_EQ(player.played.size(), 1u);
    Win32SetUiSoundPlayer(nullptr);
}

TEST_F(LabelObjectHighlightsTest, OpeningSelectingAndRunningPlayTheirInterfaceSounds)
{
    Thing chair(400, 300, {u"Sit", u"Rock"});
    openMenuOf(chair);
    EXPECT_EQ(soundManager.sounds.played, std::vector<std::string>{"1 once"});
    const auto v = view(chair);
    ASSERT_EQ(v.entries.size(), 4u);
    const int x = v.left + v.width / 2, rockY = v.entries[3].top + v.entries[3].height / 2;
    pointAt(x, rockY);
    EXPECT_EQ(soundManager.sounds.played, (std::vector<std::string>{"1 once", "3 once"}));
    click(x, rockY);
    EXPECT_EQ(soundManager.sounds.played, (std::vector<std::string>{"1 once", "3 once", "5 once"}));
    EXPECT_EQ(soundManager.sounds.volumes, (std::vector<double>{1.0, 1.0, 1.0}));

    // Without one-menu every menu opens silently while expanded; entering the open one selects.
    pointAt(900, 700);
    steps(1);
    soundManager.sounds.played.clear();
    highlights->setOneMenu(false);
    EXPECT_TRUE(view(chair).active);
    EXPECT_TRUE(soundManager.sounds.played.empty());
    pointAt(400, 300);
    EXPECT_EQ(soundManager.sounds.played, std::vector<std::string>{"3 once"});
}

// An interaction that takes its object's highlight away (an object put away) ends the click.
TEST_F(LabelObjectHighlightsTest, AnInteractionRemovingItsOwnHighlightEndsTheClick)
{
    highlights->setPilot(&pilot, 42);
    highlights->onMenuNotify(true);
    Thing cup(400, 300, {u"Put away"});
    cup.ran = [&] { highlights->removeHighlight(&cup); };
    highlights->addHighlight(&cup, false, false);
    steps(1);
    pointAt(400, 300);
    const auto v = view(cup);
    ASSERT_EQ(Texts(v), (std::vector<std::string>{"Chair:", "Furniture", "PUT AWAY"}));
    const int x = v.left + v.width / 2, y = v.entries[2].top + v.entries[2].height / 2;
    pointAt(x, y);
    click(x, y);
    EXPECT_EQ(cup.runs, std::vector<std::string>{"0 by pilot"});
    EXPECT_FALSE(view(cup).visible);
    EXPECT_EQ(twodui->nearestUiPresence(x, y, nullptr), nullptr);
    steps(1);
}

TEST_F(LabelObjectHighlightsTest, OneMenuClosesTheFirstWhenASecondIsHovered)
{
    highlights->setPilot(&pilot, 42);
    highlights->onMenuNotify(true);
    Thing a(200, 300, {u"Sit"}), b(800, 300, {u"Sit"});
    highlights->addHighlight(&a, false, false);
    highlights->addHighlight(&b, false, false);
    steps(1);
    highlights->setHovered(&a);
    EXPECT_TRUE(view(a).active);
    highlights->setHovered(&b);
    EXPECT_FALSE(view(a).active);
    EXPECT_TRUE(view(b).active);
    // With one menu off every menu opens while expanded, and closes when not.
    highlights->setOneMenu(false);
    EXPECT_TRUE(view(a).active);
    EXPECT_TRUE(view(b).active);
    highlights->onMenuNotify(false);
    EXPECT_FALSE(view(a).active);
    EXPECT_FALSE(view(b).active);
}

TEST_F(LabelObjectHighlightsTest, SettingsAreKeptInThePilotsStoreOnceLoaded)
{
    highlights->setPilot(&pilot, 42);
    EXPECT_EQ(store.name, "ObjectHighlightManager.conf");
    highlights->setMenusWithoutCtrl(true);
    EXPECT_TRUE(store.values.empty());
    EXPECT_EQ(store.saves, 0);
    store.ready();
    highlights->setMenusWithoutCtrl(true);
    EXPECT_EQ(store.values["CtrlOnly"], "0");
    highlights->setOneMenu(false);
    highlights->setHelperHighlight(3);
    EXPECT_EQ(store.saves, 3);
    // The same value again writes nothing.
    highlights->setHelperHighlight(3);
    EXPECT_EQ(store.saves, 3);

    store.failSaves = true;
    TestLogCapture log(u"Label");
    highlights->setHelperHighlight(4);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, u"LabelObjectHighlights: avCustResource(ObjectHighlightManager.conf) save failure\n");
    store.failSaves = false;

    LabelObjectHighlights1 again;
    again.setEnvironment(env);
    again.setPilot(&pilot, 42);
    store.ready();
    EXPECT_FALSE(again.ctrlOnly());
    EXPECT_FALSE(again.oneMenu());
    EXPECT_EQ(again.helperHighlight(), 4);
}

TEST_F(LabelObjectHighlightsTest, ASecondCentreOfAttentionWins)
{
    highlights->setPilot(&pilot, 42);
    Thing a(200, 300, {u"Sit"}), b(800, 300, {u"Sit"});
    TestLogCapture log(u"Label");
    highlights->addHighlight(&a, false, true);
    steps(1);
    EXPECT_TRUE(view(a).active);
    highlights->addHighlight(&b, false, true);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, u"Objects fighting to be the center of attention");
    steps(1);
    EXPECT_TRUE(view(b).active);
    // Another marked node puts the centre back.
    highlights->setHovered(&a);
    steps(1);
    EXPECT_FALSE(view(b).active);
}

// Smoothing toward the target by a fifth per step; the marked highlight keeps its position.
TEST_F(LabelObjectHighlightsTest, HighlightsDriftByAFifthUnlessMarked)
{
    highlights->setPilot(&pilot, 42);
    Thing a(300, 300, {u"Sit"});
    highlights->addHighlight(&a, false, false);
    steps(1);
    EXPECT_NEAR(view(a).x, 300.0 / 1024, 1e-6);
    a.x = 400;
    steps(1);
    EXPECT_NEAR(view(a).x, 0.2 * 400 / 1024 + 0.8 * 300 / 1024, 1e-6);
    EXPECT_NEAR(view(a).y, 300.0 / 1024, 1e-6);
    highlights->setHovered(&a);
    const float held = view(a).x;
    a.x = 700;
    steps(3);
    EXPECT_EQ(view(a).x, held);
    EXPECT_NEAR(view(a).targetX, 700.0 / 1024, 1e-6);
}

// A bar of 200 pixels on 1024 x 768 leaves rows 0-10: a target in row 13 takes the first free
// cell of its search, (c, 10), and is pulled up against the covered row below it.
TEST_F(LabelObjectHighlightsTest, RowsUnderTheMainMenuBarStayFree)
{
    highlights->setPilot(&pilot, 42);
    highlights->onMenuLayout(200);
    Thing a(300, 660, {u"Sit"});
    highlights->addHighlight(&a, false, false);
    steps(1);
    auto v = view(a);
    EXPECT_EQ(v.row, 10);
    EXPECT_EQ(v.column, 5); // (300 / 1024 - 0.0025) * 20.100502 = 5.84
    const double cy = 0.05 + 10.5 * 0.044, h = 25.0 / 2048;
    EXPECT_NEAR(v.targetY, cy + 0.022 - h, 1e-6);
    EXPECT_NEAR(v.y, 0.2 * (cy + 0.022 - h) + 0.8 * 660.0 / 1024, 1e-6);
    EXPECT_NEAR(v.x, 300.0 / 1024, 1e-6);

    // A bar over the whole screen leaves no cell: the highlight keeps its position.
    highlights->onMenuLayout(768);
    const float x = view(a).x, y = view(a).y;
    a.x = 600;
    steps(2);
    v = view(a);
    EXPECT_EQ(v.row, -1);
    EXPECT_EQ(v.column, -1);
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
}

// Highlights aiming at one cell (9, 6) take, one each, the 81 cells within four rings of it and
// then the cell five rows above; the next one gets no cell.
TEST_F(LabelObjectHighlightsTest, OnceEveryCellAroundTheTargetIsTakenAHighlightGetsNone)
{
    highlights->setPilot(&pilot, 42);
    std::vector<std::unique_ptr<Thing>> things;
    for (int i = 0; i < 83; ++i) {
        things.push_back(std::make_unique<Thing>(500, 350, std::vector<std::u16string>{u"Sit"}));
        highlights->addHighlight(things.back().get(), false, false);
    }
    steps(1);
    std::set<std::pair<int, int>> cells;
    for (int i = 0; i < 82; ++i) {
        const auto v = view(*things[static_cast<size_t>(i)]);
        const bool inRings = std::abs(v.column - 9) <= 4 && std::abs(v.row - 6) <= 4;
        EXPECT_TRUE(inRings || (v.column == 9 && v.row == 1)) << i << ": " << v.column << ", " << v.row;
        cells.insert({v.column, v.row});
    }
    EXPECT_EQ(cells.size(), 82u);
    EXPECT_EQ(view(*things[0]).column, 9);
    EXPECT_EQ(view(*things[0]).row, 6);
    EXPECT_TRUE(cells.count({9, 1}));
    const auto last = view(*things[82]);
    EXPECT_EQ(last.column, -1);
    EXPECT_EQ(last.row, -1);
    for (auto& t : things)
        highlights->removeHighlight(t.get());
}

// Two highlights aiming at one cell: the second takes the cell above, (c, r - 1).
TEST_F(LabelObjectHighlightsTest, ATakenCellSendsTheNextHighlightAroundIt)
{
    highlights->setPilot(&pilot, 42);
    Thing a(300, 300, {u"Sit"}), b(302, 302, {u"Sit"});
    highlights->addHighlight(&a, false, false);
    highlights->addHighlight(&b, false, false);
    steps(1);
    EXPECT_EQ(view(a).column, 5);
    EXPECT_EQ(view(a).row, 5); // (300 / 1024 - 0.05) * 22.727274 = 5.52
    EXPECT_EQ(view(b).column, 5);
    EXPECT_EQ(view(b).row, 4);
}

// A help tip goes up as the centre of attention at its place on the screen: the tip's text is the
// heading, its enabled choices follow; its own icon widens the ring once loaded, and closing it
// through its menu takes it down.
TEST_F(LabelObjectHighlightsTest, AHelpTipIsShownAtItsPlaceWithItsChoicesAndIcon)
{
    VirtualQueue vq;
    MemFileSystem fs;
    fs.putFile(u"/resources/Tips/Wave.png", SolidPng(30, 30, 255, 0, 0));
    PoGraAssetManager* images = NewGraAssetManager();
    images->setEventQueue(vq.queue());
    images->setFileSystem(&fs);
    images->setName(u"LabelTest");
    images->setRunMode(RunModeOperating);
    SetGraAssetManager(env, images->manager());
    env->setVariable(StringId(EventQueueEnvName), vq.queue(), true);
    FakeClientPreferences preferences;
    preferences.values["ShowTips"] = "1";
    SetClientPreferencesManager(env, &preferences);
    SetViewportWindow(env, &rig.window);
    MapAvCustStore tipStore;
    env->setVariable(StringId(u"avCustManager"), static_cast<PixAvCustManager*>(&tipStore), true);
    {
        LabelHelperTagManager1 tips;
        tips.setEnvironment(env);
        tips.start();
        tips.setPilotDoid(42);
        tipStore.ready();
        highlights->setPilot(&pilot, 42);
        highlights->onMenuNotify(true);
        const int key = tips.showHelperTag(GetStringId(u"Walk with the arrow keys."), -1.0);
        tips.step();
        ASSERT_EQ(tips.currentKey(), key);
        steps(1);
        PiWobInteractable* tip = &tips;
        auto v = highlights->view(tip);
        ASSERT_TRUE(v.visible);
        EXPECT_TRUE(v.active);
        EXPECT_EQ(v.pixelX, 115);
        EXPECT_EQ(v.pixelY, 768 - 300);
        auto upper = [](const StringId& word) {
            std::string text = NarrowText(word.chars());
            for (char& c : text)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return text;
        };
        // No title line; "Don't Show Again" only for tips shown more than once.
        bool shown = false;
        ASSERT_EQ(Texts(v), (std::vector<std::string>{"", "Walk with the arrow keys.",
                                                      upper(GuiConstantsCommonWordCloseThisTip.stringId()),
                                                      upper(tips.interaction(2, nullptr, &shown))}));
        EXPECT_EQ(v.iconSlot, LabelAtlasNoSlot);

        tips.setHelperTagIcon(key, GetStringId(u"Tips/Wave.png"));
        for (int i = 0; i < 20 && highlights->view(tip).iconSlot == LabelAtlasNoSlot; ++i) {
            vq.advance(0.05);
            steps(1);
        }
        v = highlights->view(tip);
        EXPECT_NE(v.iconSlot, LabelAtlasNoSlot);
        EXPECT_EQ(v.width, 133);

        const auto& close = v.entries[2];
        ASSERT_GT(close.height, 0);
        const int closeX = v.left + v.width / 2, closeY = close.top + close.height / 2;
        pointAt(closeX, closeY);
        click(closeX, closeY);
        tips.step();
        EXPECT_EQ(tips.currentKey(), -1);
        EXPECT_EQ(tips.showings(GetStringId(u"Walk with the arrow keys.")), 1);
        EXPECT_FALSE(highlights->view(tip).visible);
        tips.stop();
    }
    env->setVariable(StringId(u"avCustManager"), static_cast<PixAvCustManager*>(&store), true);
    env->setVariable(StringId(EventQueueEnvName), nullptr, true);
    SetClientPreferencesManager(env, nullptr);
    SetViewportWindow(env, nullptr);
    SetGraAssetManager(env, nullptr);
    images->deleteMe();
}

// The label manager makes and steps its own highlight manager when none is published: an
// avatar's tag is a label highlight under the tag, and the pointer over the tag opens its menu.
TEST_F(LabelObjectHighlightsTest, TheLabelManagerOwnsTheHighlightsOfItsTags)
{
    highlights.reset();
    ASSERT_EQ(env->variable(StringId(LabelObjectHighlightsEnvName)), nullptr);
    AvatarTrackerRecords tracker;
    RecordingAvatarDirectory directory;
    ZoneManDouble zones;
    struct Menu final : PiWobInteractable
    {
        int numInteractions(PiWobAvatar*) override { return 1; }
        StringId interaction(int, PiWobAvatar*, bool* shown) override
        {
            *shown = true;
            return GetStringId(u"Chat");
        }
    } menu;
    tracker.interactions[7] = &menu;
    {
        LabelManager1 labels{&tracker, &directory, &zones};
        labels.setEnvironment(env);
        auto* own = static_cast<LabelObjectHighlights1*>(
            static_cast<PixLabelObjectHighlights*>(env->variable(StringId(LabelObjectHighlightsEnvName))));
        ASSERT_NE(own, nullptr);
        labels.start();
        tracker.place(7, 10.0, 0.5f, 0.3f);
        tracker.comes(7);
        directory.answer(u"Ann", 7);
        labels.setPilotPresence(&pilot, 42, nullptr);
        for (int i = 0; i < 10; ++i)
            labels.step();
        LabelTagInteractable* tag = labels.tagInteractable(7);
        ASSERT_NE(tag, nullptr);
        int x = 0, y = 0;
        ASSERT_TRUE(tag->screenAnchor(0, &x, &y));
        auto v = own->view(tag);
        EXPECT_TRUE(v.visible);
        EXPECT_EQ(v.pixelX, x);
        EXPECT_EQ(v.pixelY, y);
        const LabelTag* t = labels.layout().tag(7);
        pointAt(static_cast<int>(W * (t->left + t->contentWidth * 0.5f)), static_cast<int>(W * (t->y + t->contentHeight * 0.5f)));
        v = own->view(tag);
        EXPECT_TRUE(v.active);
        EXPECT_TRUE(v.marked);
        EXPECT_EQ(Texts(v), std::vector<std::string>{"Ann:"});
        labels.stop();
    }
    EXPECT_EQ(env->variable(StringId(LabelObjectHighlightsEnvName)), nullptr);
}

// Avatars call the highlights from inside their domains: a highlight registered, hovered and its
// menu built there outlives the domain, and the highlights end without touching its heap.
TEST_F(LabelObjectHighlightsTest, AHighlightRegisteredFromInsideADomainOutlivesIt)
{
    Thing chair(300, 200, {u"Sit", u"Look"});
    DomainRun avatar;
    highlights->onMenuNotify(true);
    avatar([&] {
        highlights->setPilot(&pilot, 42);
        highlights->addHighlight(&chair, false, true);
        highlights->setOneMenu(true);
        highlights->setHovered(&chair);
    });
    avatar.end();
    steps(2);
    const auto v = view(chair);
    EXPECT_TRUE(v.visible);
    EXPECT_TRUE(v.active);
    EXPECT_EQ(Texts(v), (std::vector<std::string>{"Chair:", "Furniture", "SIT", "LOOK"}));
    highlights->removeHighlight(&chair);
    EXPECT_FALSE(view(chair).visible);
    highlights->addHighlight(&chair, false, false);
    highlights.reset();
}

// A highlight removed while its object lives is not told when the object's domain ends later (an
// avatar's copy ending at quit): its watch ends with it.
TEST_F(LabelObjectHighlightsTest, AHighlightRemovedBeforeItsObjectsDomainEndsIsNotToldOfTheEnd)
{
    DomainRun copy;
    Thing* chair = nullptr;
    copy([&] { chair = new Thing(300, 200, {u"Sit"}); });
    highlights->addHighlight(chair, false, true);
    steps(2);
    EXPECT_TRUE(view(*chair).visible);
    highlights->removeHighlight(chair);
    EXPECT_FALSE(view(*chair).visible);
    copy.end();
    steps(2);
}

// The label manager is told of avatars, their names and their tags' sizes while an avatar's code
// runs: its tags, their highlights and the scale modifications outlive that avatar's domain.
TEST_F(LabelObjectHighlightsTest, TagsMadeFromInsideADomainOutliveIt)
{
    highlights.reset();
    AvatarTrackerRecords tracker;
    RecordingAvatarDirectory directory;
    ZoneManDouble zones;
    struct Menu final : PiWobInteractable
    {
        int numInteractions(PiWobAvatar*) override { return 1; }
        StringId interaction(int, PiWobAvatar*, bool* shown) override
        {
            *shown = true;
            return GetStringId(u"Chat");
        }
    } menu;
    tracker.interactions[7] = &menu;
    auto labels = std::make_unique<LabelManager1>(&tracker, &directory, &zones);
    labels->setEnvironment(env);
    labels->start();
    tracker.place(7, 10.0, 0.5f, 0.3f);
    tracker.place(8, 12.0, 0.2f, 0.3f);
    u32 handle = 0;
    DomainRun avatar;
    avatar([&] {
        labels->setPilotPresence(&pilot, 42, nullptr);
        tracker.comes(7);
        directory.answer(u"Ann", 7);
        tracker.comes(8);
        handle = labels->addLabelModification(7, 0, 1.5);
        labels->addLabelModification(8, 0, 1.2);
        labels->setVoiceFlag(7, true);
        labels->setGlow(7, true, 0x00FF00);
        labels->setNameTagMode(1);
    });
    avatar.end();
    for (int i = 0; i < 10; ++i)
        labels->step();
    const LabelTag* t = labels->layout().tag(7);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, u"Ann");
    EXPECT_TRUE(t->voice);
    EXPECT_TRUE(t->glow);
    EXPECT_DOUBLE_EQ(t->scale, 1.5);
    EXPECT_EQ(labels->nameTagMode(), 1);
    ASSERT_NE(labels->tagInteractable(7), nullptr);
    labels->removeLabelModification(handle);
    EXPECT_DOUBLE_EQ(labels->layout().tag(7)->scale, 1.0);
    tracker.goes(8);
    EXPECT_EQ(labels->layout().tag(8), nullptr);
    labels->stop();
    labels.reset();
}

} // namespace
