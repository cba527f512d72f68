// The window manager: stacking by depth rank, names, the minimised list and the windows menu,
// the widgit key and event routing, existence listeners, the end of a window's domain, drawing
// and the minimise zoom.
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/InertGuiMenu.h"
#include "Gui/RecordingGuiWindow.h"
#include "Gui/UiEventBuilder.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Null gives an empty string. Each 16-bit unit is cut to one char, so ASCII titles come through
// unchanged and can be compared with plain literals in the log.
std::string Narrow16(const WChar* t)
{
    std::string s;
    for (; t != nullptr && *t; ++t)
        s.push_back(static_cast<char>(*t));
    return s;
}

// A menu that records what the manager does to it.
struct RecordingMenu final : InertGuiMenu
{
    explicit RecordingMenu(Log& l) : log(l) {}
    void addGuiMenuUser(PixGuiMenuUser* u) override { user = u; }
    // Answers 1 and keeps the present user when asked to remove a different one, and 0 once the
    // right one is gone, so `user` shows whether the manager is still attached.
    int removeGuiMenuUser(PixGuiMenuUser* u) override
    {
        if (user != u)
            return 1;
        user = nullptr;
        return 0;
    }
    void setEmptyText(const StringId&) override { log.push_back("menu empty text"); }
    void setMaxClientSize(int, int) override {}
    // Ids count up from 1 and are not used again after a removal. That keeps 0 free as the answer
    // of nthWidget() for an index out of range.
    u32 addChoice(const WChar* text, int, int) override
    {
        entries[++lastId] = Narrow16(text);
        order.push_back(lastId);
        return lastId;
    }
    PixGuiMenu* addSubmenu(const WChar*, u32&, bool, int, int, int) override { return nullptr; }
    void setWidgetText(u32, const WChar*) override {}
    void setWidgetAppData(u32 id, void* d) override { data[id] = d; }
    // The count is checked first because operator[] would insert an empty entry for an unknown id.
    void* widgetAppData(u32 id) override { return data.count(id) != 0 ? data[id] : nullptr; }
    void setTextGrayedOut(u32 id, bool g) override { log.push_back("grey " + std::to_string(id) + " " + std::to_string(g)); }
    int numWidgets() override { return static_cast<int>(order.size()); }
    u32 nthWidget(int i) override { return i >= 0 && i < numWidgets() ? order[static_cast<size_t>(i)] : 0; }
    // An id must leave `order` and `entries` together: texts() looks up each id in `order` with
    // at(), which throws if the text is missing.
    void removeWidget(u32 id) override
    {
        entries.erase(id);
        data.erase(id);
        order.erase(std::remove(order.begin(), order.end(), id), order.end());
    }
    void reorderWidgetRelative(u32, u32) override {}

    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (u32 id : order)
            out.push_back(entries.at(id));
        return out;
    }

    // Shared with the fixture and its windows, so that menu, window and listener lines stand in
    // one list in the order they happened.
    Log& log;
    PixGuiMenuUser* user = nullptr;
    std::map<u32, std::string> entries;
    std::map<u32, void*> data;
    std::vector<u32> order;
    u32 lastId = 0;
};

// One recorder for two roles. A test registers it as an existence listener, which yields "added"
// and "removed" lines, or as a manager user, which yields "user minimized" lines.
struct Listener final : PixGuiWindowExistenceListener, PixGuiWindowManagerUser
{
    explicit Listener(Log& l) : log(l) {}
    void onGuiWindowAdded(PiGuiWindow* w) override
    {
        // The title is read now, while the window surely exists, and kept under its address for
        // the later "removed" line.
        names[w] = Narrow16(Title(w));
        log.push_back("added " + names[w]);
    }
    // A removed window may be gone with its domain: only its address is used.
    void onGuiWindowRemoved(PiGuiWindow* w) override { log.push_back("removed " + names[w]); }
    // Unlike the removal call, this one reads the title from the window itself, so the window must
    // still be alive when it arrives.
    void onGuiWindowMinimized(PiGuiWindow* w, bool m) override
    {
        log.push_back("user minimized " + Narrow16(Title(w)) + " " + std::to_string(m));
    }
    static const WChar* Title(PiGuiWindow* w) { return w->guiWindowBasicAttributes()->windowText(); }
    Log& log;
    std::map<PiGuiWindow*, std::string> names;
};

struct Recorder2d final : PiGuiWindow2dRenderer
{
    void setColor(u32 c) override { rgb = c; }
    u32 color() override { return rgb; }
    void setAlpha(u8 a) override { alphaValue = a; }
    u8 alpha() override { return alphaValue; }
    void setDrawingMode(int m) override { mode = m; }
    int drawingMode() override { return mode; }
    // Each line is kept with the colour and mode in force when it was drawn, as six floats. A
    // 24-bit colour such as 0xFFFFFF fits a float exactly, so it can be compared without loss.
    void drawLine(float x1, float y1, float x2, float y2) override
    {
        lines.push_back({x1, y1, x2, y2, static_cast<float>(rgb), static_cast<float>(mode)});
    }
    void drawTexturedQuad(PixTexAsset*, const float*, float, float, float, bool) override {}
    void drawTexturedQuadRange(PixTexAsset*, const float*, float, float, float, float, float) override {}
    void drawOverlayQuad(PixTexAsset*, const float*, float, float, float) override {}
    // The starting colour and mode differ from those the zoom draws with, so a test can tell that
    // they were put back afterwards.
    u32 rgb = 0x123456;
    u8 alphaValue = 255;
    int mode = 7;
    std::vector<std::vector<float>> lines;
};

// Gives the same place for any widget id. The zoom test works out its expected line ends from
// these numbers: the entry runs from x 200 to 280 at y 580.
struct MenuPlace final : PiGuiWindowMenuPlace
{
    explicit MenuPlace(Log& l) : log(l) {}
    bool widgetPlace(u32, int& x, int& y, int& width) override
    {
        x = 200;
        y = 580;
        width = 80;
        return true;
    }
    void setWidgetFlashing(u32 id, int a, int b) override
    {
        log.push_back("flash " + std::to_string(id) + " " + std::to_string(a) + " " + std::to_string(b));
    }
    Log& log;
};

class GuiWindowManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fids are enabled for the thread before the manager is made, and run mode 3 comes last,
        // when the focus distributor is already in place.
        FidEnableFidsInThread();
        setup = NewGuiWindowManager1();
        manager = setup->guiWindowManager();
        setup->setUiFocusDistributor(&focus);
        setup->setRunMode(3);
    }
    // Runs before the fixture's members are destroyed, so the windows, the focus distributor and
    // the log all outlive the manager. Windows that are locals of a test are gone by now and must
    // have been taken out of the manager earlier.
    void TearDown() override { setup->deleteMe(); }

    // The rank is set before registering because the window takes its place in the stack by it; a
    // later change waits for the next raise. The returned reference stays good when `windows`
    // grows, since the vector holds pointers and not the windows themselves.
    RecordingGuiWindow& add(const std::string& name, int x = 0, int y = 0, int w = 100, int h = 100, int rank = 1)
    {
        windows.push_back(std::make_unique<RecordingGuiWindow>(name, log, x, y, w, h));
        windows.back()->setRenderedWindowDepthRank(rank);
        setup->registerGuiWindow(windows.back().get());
        return *windows.back();
    }

    std::vector<std::string> renderOrder()
    {
        // Earlier log lines are dropped here, so a test must check them before it asks for the
        // render order.
        log.clear();
        manager->render();
        std::vector<std::string> out;
        for (const std::string& l : log)
            if (l.rfind("render ", 0) == 0)
                out.push_back(l.substr(7));
        return out;
    }

    // The types of the events passed on as unclaimed, since the last clear.
    std::vector<int> passedOn()
    {
        std::vector<int> out;
        // The prefix "passOn(" is seven characters long; stoi reads the number after it and stops
        // at the first character that is not a digit.
        for (const std::string& c : focus.calls)
            if (c.rfind("passOn(", 0) == 0)
                out.push_back(std::stoi(c.substr(7)));
        return out;
    }

    // Declared before `windows` and so destroyed after them, which keeps the reference each window
    // was given valid for its whole life.
    Log log;
    FakeFocusDistributor focus;
    PoxGuiWindowManager* setup = nullptr;
    PiGuiWindowManager* manager = nullptr;
    // Indexed by the order of adding, whatever the stacking order in the manager becomes.
    std::vector<std::unique_ptr<RecordingGuiWindow>> windows;
};

TEST_F(GuiWindowManagerTest, WindowsAreDrawnFrontFirstByDecreasingDepthRank)
{
    // The ranks 0, 3, 1, 1 are added out of order, so the expected result can't come from
    // registration order alone, neither forwards nor backwards.
    add("low", 0, 0, 100, 100, 0);
    add("high", 0, 0, 100, 100, 3);
    add("a", 0, 0, 100, 100, 1);
    add("b", 0, 0, 100, 100, 1);
    // Among equal ranks the newest registered is in front.
    EXPECT_EQ((std::vector<std::string>{"high", "b", "a", "low"}), renderOrder());
    // Raising the older of two equal-rank windows puts it before the newer one.
    manager->setTopMostWindow(windows[2].get());
    // The raise moves "a" past "b", which has the same rank 1, but not past "high" with rank 3.
    EXPECT_EQ((std::vector<std::string>{"high", "a", "b", "low"}), renderOrder());
    // A new rank re-sorts on the next raise; invisible windows are not drawn.
    windows[0]->setRenderedWindowDepthRank(5);
    // With rank 5 in place of 0, "low" now passes "high" and goes from last to first.
    manager->setTopMostWindow(windows[0].get());
    windows[1]->setGuiWindowVisible(false);
    EXPECT_EQ((std::vector<std::string>{"low", "a", "b"}), renderOrder());
    // The current page does not follow the stacking: it is still "b", the window registered last,
    // although "low" is in front.
    EXPECT_EQ(windows[3].get(), manager->currentPage());
}

TEST_F(GuiWindowManagerTest, NamesShadowAndAreRemovedWithTheirLogLines)
{
    RecordingGuiWindow& first = add("first");
    RecordingGuiWindow& second = add("second");
    TestLogCapture captured(u"Gui");
    EXPECT_EQ(nullptr, manager->guiWindowName(u"chat"));
    EXPECT_TRUE(captured.has(u"GuiWindowManager1::Could not find GuiWindowName 'chat'.\n", 4));

    manager->addGuiWindowName(u"chat", &first);
    // The second entry hides the first without replacing it, so one removal below brings `first`
    // back.
    manager->addGuiWindowName(u"chat", &second);
    EXPECT_TRUE(captured.has(u"GuiWindowManager1::added GuiWindowName 'chat'.\n", 4));
    EXPECT_EQ(&second, manager->guiWindowName(u"chat"));
    EXPECT_EQ(nullptr, manager->guiWindowName(u"Chat"));  // names are case-sensitive
    manager->removeGuiWindowName(u"chat");
    EXPECT_TRUE(captured.has(u"GuiWindowManager1::removed GuiWindowName 'chat'.\n", 4));
    EXPECT_EQ(&first, manager->guiWindowName(u"chat"));
    manager->removeGuiWindowName(u"chat");
    // Both entries are gone by now, so this third removal finds nothing and leaves a log line
    // instead.
    manager->removeGuiWindowName(u"chat");
    EXPECT_TRUE(captured.has(u"GuiWindowManager1::Could not find GuiWindowName 'chat' to remove.\n", 4));

    // A name keeps at most 191 units.
    const std::u16string longName(200, u'n');
    manager->addGuiWindowName(longName.c_str(), &first);
    // The 200 units were cut to 191 when the name was added, so the first 191 find the window.
    EXPECT_EQ(&first, manager->guiWindowName(longName.substr(0, 191).c_str()));
    // The name asked for is not cut in the same way: 200 units do not match the stored 191.
    EXPECT_EQ(nullptr, manager->guiWindowName(longName.c_str()));
}

TEST_F(GuiWindowManagerTest, MinimisedWindowsFillTheWindowsMenuAndGreyItsItem)
{
    RecordingGuiWindow& a = add("Alpha", 80, 400, 240, 100);
    RecordingGuiWindow& b = add("Beta");
    Listener users(log);
    manager->addWindowManagerUser(&users);
    RecordingMenu item(log);
    RecordingMenu menu(log);
    manager->setWindowsMenu(&item, 9);
    EXPECT_EQ("grey 9 1", log.back());  // nothing minimised yet
    // Filling a menu also makes the manager its user, which is how a choice in the menu reaches it
    // later.
    manager->populateMenu(&menu, nullptr, 0);
    ASSERT_NE(nullptr, menu.user);

    log.clear();
    // The exact log fixes the order: the window is hidden, minimised and shown again, then the
    // menu item is no longer greyed, and the users hear of it last.
    manager->addMinimizedWindow(&a, true);
    EXPECT_EQ((Log{"visible Alpha 0", "minimized Alpha 1", "visible Alpha 1", "grey 9 0", "user minimized Alpha 1"}),
              log);
    manager->addMinimizedWindow(&a, true);  // once only
    manager->addMinimizedWindow(&b, false);  // not minimised: nothing
    manager->addMinimizedWindow(&b, true);
    EXPECT_EQ((std::vector<std::string>{"Alpha", "Beta"}), menu.texts());
    EXPECT_EQ(&b, manager->lastMinimizedWindow());
    // One delete user after two calls for the same window: the repeated call did not register a
    // second time.
    ASSERT_EQ(1u, a.deleteUsers.size());

    // Choosing the entry restores that window.
    log.clear();
    // Index 0 is Alpha, the first one minimised. The choice tells just the window to restore
    // itself; the users hear of it when addMinimizedWindow(&a, false) follows.
    menu.user->activateChoice(&menu, menu.order[0]);
    EXPECT_EQ((Log{"minimized Alpha 0"}), log);

    // The restored window leaves the list; a deleted minimised window leaves the menu.
    log.clear();
    manager->addMinimizedWindow(&a, false);
    EXPECT_TRUE(a.deleteUsers.empty());
    EXPECT_EQ((std::vector<std::string>{"Beta"}), menu.texts());
    TestLogCapture captured(u"Gui");
    // The window object still exists here and only announces its end to its delete users, so the
    // listener can read its title.
    b.tellDeleted();
    EXPECT_TRUE(menu.texts().empty());
    // Alpha's leaving logs no "grey" line because Beta was still listed. The item is greyed again
    // when the list becomes empty, after the users have been told.
    EXPECT_EQ((Log{"user minimized Alpha 0", "user minimized Beta 0", "grey 9 1"}), log);
    EXPECT_EQ(nullptr, manager->lastMinimizedWindow());
    EXPECT_FALSE(manager->activateLastMinimizedWindow());
    // Beta has already left the list, so a second notice finds no node for it and ends in a log
    // line.
    b.tellDeleted();
    EXPECT_TRUE(captured.contains(u"did not find minimized window node to match window", 3));

    // A rebuilt menu lists what is minimised again.
    manager->addMinimizedWindow(&a, true);
    RecordingMenu other(log);
    // Filling another menu detaches the manager from the earlier one, so choices in the old menu
    // no longer reach it.
    manager->populateMenu(&other, nullptr, 0);
    EXPECT_EQ(nullptr, menu.user);
    EXPECT_EQ((std::vector<std::string>{"Alpha"}), other.texts());
    EXPECT_TRUE(manager->activateLastMinimizedWindow());
    EXPECT_FALSE(a.minimized());
    // A menu going away tells its users: the manager forgets it.
    other.user->onMenuDestroyed(&other);
    EXPECT_EQ(nullptr, other.user);
}

TEST_F(GuiWindowManagerTest, MouseEventsGoToTheFrontWindowUnderThePointer)
{
    // "back" covers 0 to 200 and "front" 100 to 300 on both axes. So (150, 150) lies in both, (50,
    // 50) in "back" alone and (350, 350) in neither.
    RecordingGuiWindow& back = add("back", 0, 0, 200, 200);
    RecordingGuiWindow& front = add("front", 100, 100, 200, 200);
    log.clear();
    struct Case
    {
        UiEvent event;
        std::vector<std::string> log;
        std::vector<int> unclaimed;
    };
    // The cases share one manager and depend on their order. The press at (50, 50) raises "back",
    // so the last move to (150, 150) goes there, although the same move went to "front" in the
    // first case. The key press reaches no window and is passed on.
    const std::vector<Case> cases = {
        {UiEventBuilder::move(150, 150), {"event front:4"}, {}},
        {UiEventBuilder::move(50, 50), {"event back:4"}, {}},
        {UiEventBuilder::move(350, 350), {}, {UiEventTypeMousePositionChange}},
        {UiEventBuilder::key(65, true), {}, {UiEventTypeKeyDown}},
        // A press raises the window it hits first.
        {UiEventBuilder::press(150, 150), {"event front:7"}, {}},
        {UiEventBuilder::press(50, 50), {"event back:7"}, {}},
        {UiEventBuilder::move(150, 150), {"event back:4"}, {}},
    };
    for (const Case& c : cases) {
        log.clear();
        focus.calls.clear();
        // The table is const, so the sink gets a copy that it is free to change.
        UiEvent e = c.event;
        manager->myUiEventSink()->onUiEvent(e);
        EXPECT_EQ(c.log, log);
        EXPECT_EQ(c.unclaimed, passedOn());
    }
    EXPECT_EQ((std::vector<std::string>{"back", "front"}), renderOrder());
    // An invisible window takes nothing.
    back.setGuiWindowVisible(false);
    log.clear();
    UiEvent e = UiEventBuilder::move(50, 50);
    manager->myUiEventSink()->onUiEvent(e);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(std::vector<int>{UiEventTypeMousePositionChange}, passedOn());
    // Over both, the one in front takes it.
    front.setRenderedWindowDepthRank(1);
    UiEvent over = UiEventBuilder::move(150, 150);
    // Both windows have rank 1 and "back" was raised last. Hiding and showing it again does not
    // cost it that place, so it takes the event in the overlap.
    back.setGuiWindowVisible(true);
    log.clear();
    manager->myUiEventSink()->onUiEvent(over);
    EXPECT_EQ(Log{"event back:4"}, log);
}

// A window without a container widgit has no key and is never hit.
TEST_F(GuiWindowManagerTest, AWindowWithoutAWidgitKeyIsNeverHit)
{
    struct Keyless final : RecordingGuiWindow
    {
        using RecordingGuiWindow::RecordingGuiWindow;
        PoGraContainerWidgit* graContainerWidgit() override { return nullptr; }
    };
    // The point (10, 10) used below lies well inside this rectangle, so it is the missing key and
    // not the position that leaves the event unclaimed.
    Keyless keyless("keyless", log, 0, 0, 500, 500);
    setup->registerGuiWindow(&keyless);
    UiEvent e = UiEventBuilder::move(10, 10);
    manager->myUiEventSink()->onUiEvent(e);
    EXPECT_EQ(std::vector<int>{UiEventTypeMousePositionChange}, passedOn());
    // The window is a local and ends with this scope, while the manager lives until TearDown(), so
    // it has to be unregistered here.
    manager->deleteGuiWindow(&keyless);
}

TEST_F(GuiWindowManagerTest, WindowsAreFoundByTheirContainerWidgit)
{
    // Keeps repaint calls in a list of its own, apart from the shared log, so the test can tell
    // which of the windows was repainted and with what region.
    struct Painted final : RecordingGuiWindow
    {
        using RecordingGuiWindow::RecordingGuiWindow;
        void repaint() override { painted.push_back("all"); }
        void repaintRect(const WidgitRect& r) override
        {
            painted.push_back(std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                              std::to_string(r.height));
        }
        std::vector<std::string> painted;
    };
    Painted a("a", log, 10, 20, 100, 50);
    Painted b("b", log, 200, 300, 60, 40);
    setup->registerGuiWindow(&a);
    setup->registerGuiWindow(&b);
    PixGuiWindowByWidgit* byWidgit = setup->guiWindowByWidgit();
    PiWidgit* key = a.graContainerWidgit()->widgit();
    EXPECT_EQ(100, byWidgit->windowWidth(key));
    EXPECT_EQ(50, byWidgit->windowHeight(key));
    EXPECT_EQ(40, byWidgit->windowHeight(b.graContainerWidgit()->widgit()));
    int x = -1, y = -1;
    // The answer is relative to the window at (10, 20): 15 - 10 = 5 and 27 - 20 = 7.
    EXPECT_TRUE(byWidgit->pointInWindow(key, 15, 27, &x, &y));
    EXPECT_EQ((std::vector<int>{5, 7}), (std::vector<int>{x, y}));
    byWidgit->updateWindowRegion(key, WidgitRect{1, 2, 3, 4});
    byWidgit->updateWindow(key);
    EXPECT_EQ((std::vector<std::string>{"1,2 3x4", "all"}), a.painted);
    EXPECT_TRUE(b.painted.empty());

    // Keys of no listed window: nothing is repainted and every answer is 0.
    Painted stranger("stranger", log);
    // Only the registration ends; `a` and its widgit still exist, so `key` can be used below as
    // the key of a window no longer listed.
    manager->deleteGuiWindow(&a);
    // Three kinds of unknown key: null, the widgit of a window never registered, and that of one
    // already removed.
    for (PiWidgit* unknown : {static_cast<PiWidgit*>(nullptr), stranger.graContainerWidgit()->widgit(), key}) {
        byWidgit->updateWindow(unknown);
        byWidgit->updateWindowRegion(unknown, WidgitRect{0, 0, 1, 1});
        EXPECT_EQ(0, byWidgit->windowWidth(unknown));
        EXPECT_EQ(0, byWidgit->windowHeight(unknown));
        EXPECT_FALSE(byWidgit->pointInWindow(unknown, 1, 1, &x, &y));
    }
    // Still the two repaints from before the removal, so the calls with the old key did not reach
    // the window.
    EXPECT_EQ(2u, a.painted.size());
    EXPECT_TRUE(stranger.painted.empty());
    manager->deleteGuiWindow(&b);
}

// The platform's window captions are 19 pixels high.
TEST_F(GuiWindowManagerTest, TheStandardSizeDifferenceIsTheCaptionLess18)
{
    // 19 - 18 = 1 with the caption height given above; another height would change the expected
    // value.
    EXPECT_EQ(1, manager->windowSizeStandardDifference());
}

TEST_F(GuiWindowManagerTest, ExistenceListenersHearAdditionsAndRemovals)
{
    Listener listener(log);
    const int handle = manager->addWindowExistenceListener(&listener);
    EXPECT_NE(0, handle);
    RecordingGuiWindow& a = add("A");
    add("B");
    manager->deleteGuiWindow(&a);
    manager->deleteGuiWindow(&a);  // not listed any more: nothing
    // After this the handle is spent, which is why "C" does not appear in the log.
    manager->removeWindowExistenceListener(handle);
    add("C");
    EXPECT_EQ((Log{"added A", "added B", "removed A"}), log);
    EXPECT_EQ(windows[2].get(), manager->currentPage());
    manager->deleteGuiWindow(windows[2].get());
    // Removing the current page leaves none: the manager does not fall back to "B", although that
    // is still registered and drawn.
    EXPECT_EQ(nullptr, manager->currentPage());
    EXPECT_EQ((std::vector<std::string>{"B"}), renderOrder());
}

TEST_F(GuiWindowManagerTest, AWindowWhoseDomainEndsIsUnregistered)
{
    Listener listener(log);
    const int handle = manager->addWindowExistenceListener(&listener);
    StdFidImpl* fids = FidProcessManager();
    unsigned id = 0;
    void* memory = nullptr;
    {
        FidSystemScope system;
        id = fids->newFid(0x1000);
        // The window's own memory comes from the domain, so ending the domain takes the window
        // with it and nothing deletes it here.
        memory = fids->allocateIn(id, sizeof(RecordingGuiWindow));
    }
    RecordingGuiWindow* doomed = nullptr;
    {
        void* token = FidPushEntry(id);
        // Placement new builds the window in that memory while the domain is entered; the entry is
        // popped again right after.
        doomed = new (memory) RecordingGuiWindow("doomed", log);
        FidPopEntry(token);
    }
    setup->registerGuiWindow(doomed);
    add("kept");
    // The widgit is not held in the domain's memory: it goes by hand once the domain has ended.
    PoGraContainerWidgit* widgit = doomed->graContainerWidgit();
    // No deleteGuiWindow() comes before this. The manager learns of the domain's end by itself,
    // drops the window and still tells the listener.
    fids->terminateFid(id);
    widgit->deleteMe();
    EXPECT_EQ((Log{"added doomed", "added kept", "removed doomed"}), log);
    EXPECT_EQ((std::vector<std::string>{"kept"}), renderOrder());
    manager->removeWindowExistenceListener(handle);
}

TEST_F(GuiWindowManagerTest, MinimisingDrawsSixZoomFramesThenFlashesTheMenuEntry)
{
    Recorder2d renderer;
    MenuPlace place(log);
    // Renderer and menu place are both set before the window is minimised, since the zoom needs
    // something to draw on and an end point.
    setup->set2dRenderer(&renderer);
    setup->setWindowsMenuPlace(&place);
    RecordingMenu item(log);
    manager->setWindowsMenu(&item, 4);
    RecordingGuiWindow& w = add("w", 80, 400, 240, 100);
    manager->addMinimizedWindow(&w, true);
    log.clear();
    for (int frame = 0; frame < 6; ++frame)
        manager->render();
    // Two lines in each of six frames. The check stops the test if the count is wrong, because the
    // loop below indexes all twelve.
    ASSERT_EQ(12u, renderer.lines.size());
    // From the window's top corners (x 0.00125) to the entry's left and right ends at (600 - y) / 800.
    const std::vector<float> left = {0.1f, 0.5f, 0.25f, 0.025f, 0xFFFFFF, 136};
    const std::vector<float> right = {0.4f, 0.5f, 0.35f, 0.025f, 0xFFFFFF, 136};
    // Each frame draws the same pair of lines, the left one at an even index and the right one
    // after it.
    for (int i = 0; i < 6; ++i)
        for (size_t k = 0; k < 6; ++k) {
            EXPECT_FLOAT_EQ(left[k], renderer.lines[static_cast<size_t>(2 * i)][k]);
            EXPECT_FLOAT_EQ(right[k], renderer.lines[static_cast<size_t>(2 * i + 1)][k]);
        }
    // Colour and mode are back at the recorder's starting values, so the zoom leaves no trace in
    // later drawing.
    EXPECT_EQ(0x123456u, renderer.rgb);
    EXPECT_EQ(7, renderer.mode);
    // The flash begins in the sixth frame, after the windows are drawn, and names item 4 as given
    // to setWindowsMenu().
    EXPECT_EQ((Log{"render w", "render w", "render w", "render w", "render w", "render w", "flash 4 10 0"}), log);
    log.clear();
    // The flash count of 31 starts in the last zoom frame, which already counts one down.
    for (int frame = 0; frame < 29; ++frame)
        manager->render();
    // The count went from 31 to 30 in the last zoom frame, and 29 more frames leave 1, so the
    // flash is still on.
    EXPECT_EQ(0, std::count(log.begin(), log.end(), "flash 4 0 0"));
    manager->render();
    manager->render();
    EXPECT_EQ(12u, renderer.lines.size());
    // The end of the flash falls within the two extra frames and is reported once, not again in
    // each later frame.
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "flash 4 0 0"));
}

TEST_F(GuiWindowManagerTest, ThePullDownManagerIsHandedOutOnlyWhileIdle)
{
    // Just runMode() matters here; the other methods are empty to satisfy the interface.
    struct PullDown final : PixPullDownMenuManager
    {
        void setPullDownMenuPosition(int, int, PiUiWindow*) override {}
        void setPullDownMenuUser(PixPullDownMenuSelectUser*) override {}
        void addPullDownMenuOption(const WChar*, int, bool) override {}
        void setPullDownMenuFlag(int) override {}
        void setNormalBackgroundColor(u32) override {}
        void setHighlightedBackgroundColor(u32) override {}
        void setHighlightedTextColor(u32) override {}
        void setNormalTextColor(u32) override {}
        void setPullDownMenuTag(int) override {}
        int pullDownMenuTag() override { return 0; }
        void setPullDownMenuRunMode(int) override {}
        int runMode() override { return mode; }
        int mode = 1;
    } pullDown;
    EXPECT_EQ(nullptr, manager->pullDownMenuManager());
    setup->setPullDownMenuManager(&pullDown);
    EXPECT_EQ(&pullDown, manager->pullDownMenuManager());
    // The run mode is asked for at each call, so the same manager that was handed out a moment ago
    // is now held back.
    pullDown.mode = 3;
    EXPECT_EQ(nullptr, manager->pullDownMenuManager());
}

TEST_F(GuiWindowManagerTest, StoppingUnregistersEveryWindowAndForgetsTheConfiguration)
{
    Listener listener(log);
    manager->addWindowExistenceListener(&listener);
    add("A");
    manager->addGuiWindowName(u"n", windows[0].get());
    // Any value other than 0 would do, so that the 0 read after the stop shows it was cleared.
    setup->setAvatarDoid(77);
    // Leaving run mode 3 removes the windows while the listener is still registered, so it hears
    // "removed A" without any deleteGuiWindow().
    setup->setRunMode(1);
    EXPECT_EQ((Log{"added A", "removed A"}), log);
    EXPECT_EQ(0u, manager->avatarDoid());
    EXPECT_EQ(nullptr, manager->uiFocusDistributor());
    EXPECT_EQ(nullptr, manager->guiWindowName(u"n"));
    EXPECT_EQ(1, setup->runMode());
    // A stopped manager can be started again.
    setup->setRunMode(3);
    EXPECT_EQ(3, setup->runMode());
}

}  // namespace
