// The standard window: defaults and insets, names, size bounds, pages applied and loaded (with
// retries and failures), opening from a position record, the frame, the page texture and icon,
// the minimise animation, resizing, viewport changes, dirty rectangles, rotation and the quad it
// queues on the 2-D overlay.
#include "Fid/Fid.h"
#include "Gui/CpuCompositor.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/GridFontModule.h"
#include "Gui/RecordingGuiWindowScreen.h"
#include "Gui/UiEventBuilder.h"
#include "../../GuiElement/test/GuiElementTestAssets.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "GuiWindow/GuiWindowStandard1.h"
#include "GuiWindowPageFakes.h"
#include "RecordingAvManClientFactory.h"
#include "RecordingTextureFactory.h"
#include "Session/PixSessionClient.h"
#include "Tex/TexAssetManager.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "VirtualQueue.h"
#include "Wig/GraContainerWidgit.h"
#include "ZamtaRequestApi/Request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Exercises the standard window through the interfaces its manager and its page use, on a virtual
// clock and with recorded textures and quads. make() wires and registers a window, gives it an 800
// x 600 viewport and starts it; most tests then open it, change an attribute and read back the
// geometry, the page raster or the queued quads. Time moves only through vq.advance and animation
// only through manager->render, so delays and frame counts can be pinned exactly. Page loads are
// answered by the test, which calls the user stored with each recorded request. Windows left in
// the list are released at teardown, before the manager and the textures.
class StandardWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        // The texture manager is given its queue and factory and set running first, because each
        // window made later receives its manager interface.
        textures = NewTexAssetManager();
        textures->setEventQueue(vq.queue());
        textures->setTextureFactory(&factory);
        textures->setRunMode(RunModeOperating);
        managerSetup = NewGuiWindowManager1();
        manager = managerSetup->guiWindowManager();
        managerSetup->setUiFocusDistributor(&focus);
        managerSetup->setRunMode(3);
    }
    void TearDown() override
    {
        // A test that releases a window itself must also take it off this list, or it would be
        // released a second time here.
        for (PoxGuiWindowStandard* w : windows)
            w->releaseGuiWindow();
        managerSetup->deleteMe();
        // The windows and their manager are gone by now, so the purge comes after their last use
        // of a texture.
        textures->checkPurge();
        textures->deleteMe();
    }

    // A window configured as the manager configures it, registered, running, viewport 800 x 600.
    PoxGuiWindowStandard* make(bool open = false)
    {
        PoxGuiWindowStandard* w = NewGuiWindowStandard1();
        w->setGuiWindowManager(manager);
        w->setEventQueue(vq.queue());
        w->setSessionClient(&session);
        w->setTexAssetManager(textures->manager());
        w->set2dRenderer(&renderer);
        w->setWindowScreen(&screen);
        w->setAvManClientFactory(&services);
        w->setPositionAdviceManager(&advice);
        w->setAvatarDoid(42);
        w->guiWindowStandard()->myGuiWindow()->setUiFocusDistributor(&focus);
        // Registration is what lets manager->render reach the window and the manager find it by
        // name.
        managerSetup->registerGuiWindow(w->guiWindowStandard()->myGuiWindow());
        // The viewport size is given before the start, since the icon's place and the quad's units
        // are worked out from it.
        w->viewportResized(800, 600);
        w->setRunMode(3);
        // A test that must set the border, title bar, size or animator before the opening leaves
        // open false and opens the window itself.
        if (open)
            w->guiWindowStandard()->setGuiWindowStandardRunMode(3);
        windows.push_back(w);
        return w;
    }
    static PiGuiWindowBasicAttributes* basic(PoxGuiWindowStandard* w)
    {
        return w->guiWindowStandard()->guiWindowBasicAttributes();
    }
    static PiGuiWindowAdvancedAttributes* advanced(PoxGuiWindowStandard* w)
    {
        return w->guiWindowStandard()->guiWindowAdvancedAttributes();
    }
    static std::vector<int> position(PoxGuiWindowStandard* w)
    {
        int x = 0, y = 0;
        basic(w)->windowPositionWrtParent(x, y);
        return {x, y};
    }

    GridFontModule grid;
    VirtualQueue vq;
    RecordingTextureFactory factory;
    PoxTexAssetManager* textures = nullptr;
    FakeFocusDistributor focus;
    RecordingGuiWindowScreen screen;
    RecordingGui2dRenderer renderer;
    // The session keeps each page request in order, with its user, so a test can answer or fail it
    // when it likes.
    FakeSessionClient session;
    RecordingAvManClientFactory<XmlClient> services;
    // The advice holds the one position record that a window reads when it opens and writes its
    // rectangle to.
    Advice advice;
    PoxGuiWindowManager* managerSetup = nullptr;
    PiGuiWindowManager* manager = nullptr;
    std::vector<PoxGuiWindowStandard*> windows;
};

TEST_F(StandardWindow, DefaultsInsetsAndTheWindowRectangle)
{
    PoxGuiWindowStandard* w = make();
    EXPECT_EQ((std::vector<int>{15, 35}), position(w));
    EXPECT_EQ(260, basic(w)->width());
    EXPECT_EQ(410, basic(w)->height());
    EXPECT_EQ(260, basic(w)->insetWidth());
    EXPECT_EQ(410, basic(w)->insetHeight());
    // The border takes 3 from each side and the title bar 18 from the height: 260 - 6 = 254 and
    // 410 - 6 - 18 = 386. The outer size stays as it was.
    basic(w)->setBorder(true);
    basic(w)->setTitleBar(true);
    EXPECT_EQ(254, basic(w)->insetWidth());
    EXPECT_EQ(386, basic(w)->insetHeight());
    basic(w)->setTitleBar(false);
    w->guiWindowStandard()->setGuiWindowStandardRunMode(3);
    int x, y, ww, hh;
    // With the border alone, 10 - 3 = 7 for both coordinates and 100 + 6 = 106 for both lengths.
    advanced(w)->getWindowRectFromClientRect(10, 10, 100, 100, x, y, ww, hh);
    EXPECT_EQ((std::vector<int>{7, 7, 106, 106}), (std::vector<int>{x, y, ww, hh}));
    EXPECT_EQ(106, basic(w)->windowWidthForInsetWidth(100));
    // The smallest size a user may drag to is 50: 51 is taken, 50 refused.
    PixGuiElementResizeTarget* resize = w->resizeTarget();
    // resizeBy takes a change and not a size, so the step from 260 to 51 is written as a
    // difference.
    resize->resizeBy(51 - 260, 0);
    EXPECT_EQ(51, basic(w)->width());
    // A step to 50 is dropped whole and leaves the width at 51.
    resize->resizeBy(-1, 0);
    EXPECT_EQ(51, basic(w)->width());
}

TEST_F(StandardWindow, AUniqueNameKeepsThirtyOneUnitsAndLeavesWithTheWindow)
{
    PoxGuiWindowStandard* w = make();
    const std::u16string name = u"0123456789012345678901234567890123456789";
    advanced(w)->setUniqueName(name.c_str());
    PiGuiWindow* window = w->guiWindowStandard()->myGuiWindow();
    // The 40 units were cut when the name was set. A lookup does not cut its argument, so the full
    // name finds nothing.
    EXPECT_EQ(window, manager->guiWindowName(name.substr(0, 31).c_str()));
    EXPECT_EQ(nullptr, manager->guiWindowName(name.c_str()));
    // Stopping the window is enough to remove its name; the object itself lives until teardown.
    w->setRunMode(1);
    EXPECT_EQ(nullptr, manager->guiWindowName(name.substr(0, 31).c_str()));
}

TEST_F(StandardWindow, SizesOutsideOneTo8192AreIgnoredWithALogLine)
{
    PoxGuiWindowStandard* w = make();
    TestLogCapture log(u"Gui");
    // Each row is the value tried and the width expected after it. The rows build on each other:
    // three refusals leave the default 260, then both ends of the range are taken.
    const int cases[][2] = {{0, 260}, {-5, 260}, {8193, 260}, {1, 1}, {8192, 8192}};
    for (const auto& c : cases) {
        basic(w)->setWidth(c[0]);
        EXPECT_EQ(c[1], basic(w)->width()) << c[0];
        basic(w)->setHeight(c[0]);
        // Where the width keeps its default of 260, the height keeps its own default of 410.
        EXPECT_EQ(c[1] == 260 ? 410 : c[1], basic(w)->height()) << c[0];
    }
    // Three refused values, each tried as a width and as a height, give six log lines.
    EXPECT_EQ(6, log.count(u"ignored (1 to 8192)"));
}

// Builds the page a session would have parsed, one child for each pair and, on request, a text
// element with the id hello. The caller owns the returned root and deletes it.
PoXmlElement* Page(const std::vector<std::pair<const WChar*, const WChar*>>& children, bool content = false)
{
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"Page");
    for (const auto& [tag, value] : children)
        NewXmlElement(root, tag, u"%s", value);
    if (content) {
        PoXmlElement* c = NewXmlElement(root, u"Content", u"");
        NewXmlElement(c, u"Type", u"%s", u"Text");
        NewXmlElement(c, u"Id", u"%s", u"hello");
        NewXmlElement(c, u"Width", u"%s", u"40");
        NewXmlElement(c, u"Height", u"%s", u"12");
        NewXmlElement(c, u"Value", u"%s", u"Hi");
    }
    return root;
}

TEST_F(StandardWindow, APageSetsSizePositionTitleAndContent)
{
    PoxGuiWindowStandard* w = make(true);
    LoadUser load;
    advanced(w)->setGuiWindowLoadUser(&load);
    advanced(w)->setUrl(u"pages/a.xml");
    // The window is already open, so setting the address fetches the page at once, without the
    // clock moving.
    ASSERT_EQ(1u, session.requests.size());
    EXPECT_TRUE(session.requests[0]->started);
    PoXmlElement* page = Page({{u"Width", u"300"}, {u"Height", u"200"}, {u"X", u"40"}, {u"Y", u"50"},
                               {u"Title", u"Welcome"}, {u"Unknown", u"x"}},
                              true);
    // The test takes the session's part and hands over a parsed page. The Unknown element among
    // its children has no effect on the values checked below.
    session.requests[0]->user->onParseComplete(nullptr, page);
    EXPECT_EQ(300, basic(w)->width());
    EXPECT_EQ(200, basic(w)->height());
    EXPECT_EQ((std::vector<int>{40, 50}), position(w));
    EXPECT_EQ(std::u16string(u"Welcome"), basic(w)->titleBarText());
    EXPECT_NE(nullptr, w->guiWindowStandard()->myGuiWindow()->guiElementContainer()->getTextElement(u"hello"));
    EXPECT_EQ((std::vector<std::string>{"complete pages/a.xml"}), load.calls);
    // A size rebuilt the page texture: nothing is left dirty.
    EXPECT_EQ(0, w->dirtyRect().width);
    // The page still belongs to the test after the window has applied it, so it is deleted here.
    page->deleteMe();

    // Without a size only a redraw of the whole window follows.
    PoXmlElement* plain = Page({{u"Title", u"Again"}});
    // applyPage is called directly, so no request is involved and the load user hears nothing
    // more.
    w->applyPage(plain);
    const WidgitRect dirty = w->dirtyRect();
    // The dirty area is the full 300 x 200 that the first page set, which shows that a page
    // without a size keeps the old one.
    EXPECT_EQ((std::vector<int>{0, 0, 300, 200}), (std::vector<int>{dirty.x, dirty.y, dirty.width, dirty.height}));
    EXPECT_EQ(300, basic(w)->width());
    plain->deleteMe();
}

TEST_F(StandardWindow, FailedSessionPagesRetryEveryFiveSecondsWithoutALoadUser)
{
    PoxGuiWindowStandard* w = make(true);
    TestLogCapture log(u"Gui");
    advanced(w)->setUrl(u"pages/b.xml");
    session.requests.back()->user->onParseError(u"bad tag", 3);
    EXPECT_TRUE(log.has(u"GuiWindowStandard1::onParseError: bad tag.\n"));
    // Stopping at 4.9 and then adding 0.1 pins the delay from both sides: nothing before five
    // seconds, one new request at five.
    vq.advance(4.9);
    EXPECT_EQ(1u, session.requests.size());
    vq.advance(0.1);
    ASSERT_EQ(2u, session.requests.size());
    EXPECT_EQ(u"pages/b.xml", session.requests[1]->url);
    // A document that cannot be read is the other kind of failure, and it leads to the same retry.
    session.requests.back()->user->onXmlDocumentReadError(u"gone");
    vq.advance(5.0);
    EXPECT_EQ(3u, session.requests.size());

    // With a load user the failure is told and nothing is fetched again.
    LoadUser load;
    // The third request is already under way when the load user is set, so what counts is whether
    // one is there when the failure arrives.
    advanced(w)->setGuiWindowLoadUser(&load);
    session.requests.back()->user->onParseError(u"bad", 1);
    // Thirty seconds would hold six retries at the interval seen above.
    vq.advance(30.0);
    EXPECT_EQ(3u, session.requests.size());
    EXPECT_EQ((std::vector<std::string>{"fail bad"}), load.calls);
}

TEST_F(StandardWindow, AServicePageGoesUnderTheAvatarAndAFailureIsToldOnce)
{
    PoxGuiWindowStandard* w = make(true);
    // A service number of zero and an empty command each start nothing, as the empty client list
    // shows.
    advanced(w)->setUrl(0, u"ignored");
    advanced(w)->setUrl(5, u"");
    EXPECT_TRUE(services.clients.empty());
    LoadUser load;
    advanced(w)->setGuiWindowLoadUser(&load);
    advanced(w)->setUrl(5, u"/page?x=1");
    ASSERT_EQ(1u, services.clients.size());
    XmlClient& client = *services.clients[0];
    EXPECT_EQ(u"/page?x=1", client.command);
    // 42 is the avatar number that make() gives the window.
    EXPECT_EQ(42u, client.authDoid);
    EXPECT_TRUE(client.started);
    client.user->onAvManClientXmlUserError(&client, u"no service");
    // A whole minute without a second client shows that a failed service page is not fetched
    // again. The session, which serves plain addresses, was not asked either.
    vq.advance(60.0);
    EXPECT_EQ(1u, services.clients.size());
    EXPECT_TRUE(session.requests.empty());
    EXPECT_EQ((std::vector<std::string>{"fail no service"}), load.calls);
}

TEST_F(StandardWindow, OpeningTakesTheRecordOrTheAdviceAsAFrameOrClientRectangle)
{
    struct Case
    {
        bool border, title, client, force, readable;
        OutZamtaPositionAdvice rect;
        std::vector<int> expected;  // x, y, width, height
    };
    // In the first row 100, 100, 200, 150 grows to x 100 - 3, y 100 - 3 - 18, width 200 + 6 and
    // height 150 + 6 + 18. In the third it shrinks to x 100 + 3, y 100 + 3 + 18, width 200 - 6 and
    // height 150 - 6 - 18. The second and fourth rows already fit the window's frame and stay as
    // given.
    const Case cases[] = {
        // Client dimensions grow by the frame the window has.
        {true, true, true, false, true, {100, 100, 200, 150, true}, {97, 79, 206, 174}},
        {false, false, true, false, true, {100, 100, 200, 150, true}, {100, 100, 200, 150}},
        // A frame rectangle shrinks by the frame the window lacks.
        {false, false, false, false, true, {100, 100, 200, 150, false}, {103, 121, 194, 126}},
        {true, true, false, false, true, {100, 100, 200, 150, false}, {100, 100, 200, 150}},
        // An unreadable record falls back on the default advice.
        {true, true, true, false, false, {100, 100, 200, 150, true}, {97, 79, 206, 174}},
    };
    for (const Case& c : cases) {
        // The record is shared by the cases, so it starts afresh each time and what was written or
        // released before cannot satisfy the checks.
        advice.record = Record{};
        advice.record.readable = c.readable;
        if (c.readable)
            advice.record.stored = c.rect;
        PoxGuiWindowStandard* w = make();
        basic(w)->setBorder(c.border);
        basic(w)->setTitleBar(c.title);
        if (!c.readable)
            w->guiWindowStandard()->guiWindowOutZamtaAttributes()->setOutZamtaDefaultPositionAdvice(&c.rect);
        // Opening is the step that reads the rectangle, so the frame and the default advice have
        // to be set before it.
        w->guiWindowStandard()->setGuiWindowStandardRunMode(3);
        std::vector<int> got = position(w);
        got.push_back(basic(w)->width());
        got.push_back(basic(w)->height());
        EXPECT_EQ(c.expected, got);
        EXPECT_EQ(!c.readable, w->guiWindowStandard()->guiWindowOutZamtaAttributes()->usedDefaultOutZamtaPositionAdvice());
        // What is saved is always the rectangle with the frame.
        ASSERT_FALSE(advice.record.written.empty());
        const OutZamtaPositionAdvice& saved = advice.record.written.back();
        const int frameW = c.border ? 0 : 6;
        // Adds the frame parts the window lacks. In the third case 103, 121, 194, 126 is saved as
        // x 103 - 3, y 121 - 24 + 3, width 194 + 6 and height 126 + 24, which is the stored 100,
        // 100, 200, 150 again.
        const int frameH = (c.border ? 0 : 6) + (c.title ? 0 : 18);
        EXPECT_EQ((std::vector<int>{c.expected[0] - (c.border ? 0 : 3), c.expected[1] - frameH + (c.border ? 0 : 3),
                                    c.expected[2] + frameW, c.expected[3] + frameH, 0}),
                  (std::vector<int>{saved.x, saved.y, saved.width, saved.height, saved.clientDimensions}));
        w->releaseGuiWindow();
        // The window has just been released, so it leaves the list before teardown walks it.
        windows.pop_back();
        EXPECT_TRUE(advice.record.released);
    }
}

TEST_F(StandardWindow, ThePageSitsBelowTheTitleBar)
{
    PoxGuiWindowStandard* w = make();
    basic(w)->setTitleBar(true);
    w->guiWindowStandard()->setGuiWindowStandardRunMode(3);
    PiWidgit* frame = w->guiWindowUiRenderController()->graContainerWidgit()->widgit();
    int x = -1, y = -1;
    // The frame's first child is the page. Its y is the height of the title bar, 18, and falls
    // back to 0 when the bar is switched off on the open window.
    frame->childPosition(0, &x, &y);
    EXPECT_EQ((std::vector<int>{0, 18}), (std::vector<int>{x, y}));
    basic(w)->setTitleBar(false);
    frame->childPosition(0, &x, &y);
    EXPECT_EQ((std::vector<int>{0, 0}), (std::vector<int>{x, y}));
}

TEST_F(StandardWindow, AWindow600WideHalvesFourTimesIntoItsIcon)
{
    PoxGuiWindowStandard* w = make(true);
    basic(w)->setWidth(600);
    GuiWindowDrawState s = w->drawState();
    // 600 goes to 300, 150, 75 and then 37, the half pixel being dropped.
    EXPECT_EQ(4, s.halvings);
    EXPECT_EQ(37, s.iconDrawWidth);
    EXPECT_EQ(37, s.iconWindowWidth);
    EXPECT_EQ(800 - 44, s.iconX);
}

TEST_F(StandardWindow, MinimisingTakesExactlyTenFramesAndClicksMeanwhileGoUnclaimed)
{
    PoxGuiWindowStandard* w = make(true);
    basic(w)->setWidth(600);
    basic(w)->setHeight(400);
    manager->render();
    basic(w)->setMinimized(true);
    EXPECT_TRUE(basic(w)->minimized());
    for (int frame = 1; frame <= 10; ++frame) {
        // The state is checked before each of the ten frames, so an animation that ended early
        // would be noticed at the frame where it did.
        ASSERT_EQ(3, w->drawState().minimizeState) << frame;
        if (frame == 5) {
            focus.calls.clear();
            UiEvent press = UiEventBuilder::press(20, 40);
            w->guiWindowUiRenderController()->myUiEventSink()->onUiEvent(press);
            // A press in the middle of the animation is handed on by the window instead of being
            // kept, although it lies within the window's place.
            EXPECT_EQ((std::vector<std::string>{"passOn(7)"}), focus.calls);
        }
        manager->render();
    }
    const GuiWindowDrawState s = w->drawState();
    EXPECT_EQ(4, s.minimizeState);
    EXPECT_EQ(37, s.drawWidth);
    // The height takes the same four halvings as the width: 400 / 16 = 25.
    EXPECT_EQ(25, s.drawHeight);
    // While minimised the window reports the icon's width as its own. The 600 is kept aside and
    // comes back on restoring.
    EXPECT_EQ(37, basic(w)->width());
    EXPECT_EQ(800 - 44, s.drawX);
    // A release on the icon restores it, again in ten frames.
    UiEvent release = UiEventBuilder::release(s.iconX + 2, s.iconY + 2);
    // The point lies 2 pixels inside the icon. A release alone is enough, no press is sent first.
    w->guiWindowUiRenderController()->myUiEventSink()->onUiEvent(release);
    EXPECT_EQ(1, w->drawState().minimizeState);
    for (int frame = 0; frame < 10; ++frame)
        manager->render();
    EXPECT_EQ(2, w->drawState().minimizeState);
    EXPECT_EQ(600, basic(w)->width());
    // The window returns to the place it had before minimising, not to the icon's.
    EXPECT_EQ((std::vector<int>{15, 35}), position(w));
}

TEST_F(StandardWindow, AViewportShrinkMovesAndBoundsTheWindow)
{
    PoxGuiWindowStandard* w = make(true);
    basic(w)->setWindowPositionWrtParent(400, 300);
    w->viewportResized(640, 480);
    // 400, 300 is the middle of the old viewport and 320, 240 the middle of the new one: the place
    // keeps its proportion to the viewport.
    EXPECT_EQ((std::vector<int>{320, 240}), position(w));
    // The maximum is now at most 480 x 360: 470 is taken, 480 refused.
    basic(w)->setWidth(100);
    basic(w)->setHeight(100);
    // From 100 x 100 these steps lead to 470 x 359, just inside the bounds.
    w->resizeTarget()->resizeBy(370, 259);
    EXPECT_EQ(470, basic(w)->width());
    EXPECT_EQ(359, basic(w)->height());
    // This would give 480 x 360. Both bounds are themselves refused, and the size stays as it was
    // instead of being clamped.
    w->resizeTarget()->resizeBy(10, 1);
    EXPECT_EQ(470, basic(w)->width());
    EXPECT_EQ(359, basic(w)->height());
}

TEST_F(StandardWindow, DirtyRectanglesUniteAndSuppressionDropsOnlyPageInvalidations)
{
    PoxGuiWindowStandard* w = make(true);
    // A frame drawn first clears what the opening left dirty, so the rectangle below comes from
    // the two invalidations.
    manager->render();
    EXPECT_EQ(0, w->dirtyRect().width);
    PiWidgitContainer* host = w->guiWindowUiRenderController()->graContainerWidgit()->widgit()->container();
    PiWidgit* frame = w->guiWindowUiRenderController()->graContainerWidgit()->widgit();
    WidgitRect a{10, 10, 20, 20};
    WidgitRect b{50, 5, 10, 10};
    host->invalidateRect(frame, &a);
    host->invalidateRect(frame, &b);
    WidgitRect d = w->dirtyRect();
    // The union runs from x 10 to 60 and from y 5 to 30, which is 50 wide and 25 high, including
    // the gap between the two.
    EXPECT_EQ((std::vector<int>{10, 5, 50, 25}), (std::vector<int>{d.x, d.y, d.width, d.height}));
    manager->render();
    EXPECT_EQ(0, w->dirtyRect().width);
    basic(w)->setRedrawSuppressed(true);
    host->invalidateRect(frame, &a);
    EXPECT_EQ(0, w->dirtyRect().width);
    // An explicit redraw gets through while suppression is on, and marks the whole window at its
    // default 260 x 410.
    basic(w)->redrawGuiWindow();
    d = w->dirtyRect();
    EXPECT_EQ((std::vector<int>{0, 0, 260, 410}), (std::vector<int>{d.x, d.y, d.width, d.height}));
}

TEST_F(StandardWindow, TheQuadIsInViewportWidthUnitsAtTheDepthScaleAndRotates)
{
    PoxGuiWindowStandard* w = make(true);
    basic(w)->setWindowPositionWrtParent(200, 100);
    basic(w)->setWidth(400);
    basic(w)->setHeight(200);
    renderer.quads.clear();
    manager->render();
    ASSERT_EQ(1u, renderer.quads.size());
    const RecordingGui2dRenderer::Quad& q = renderer.quads[0];
    // Both axes are divided by the width of 800: left 200 / 800, top 100 / 800, right 600 / 800,
    // bottom 300 / 800. The corners run top left, bottom left, bottom right, top right.
    const float expected[8] = {0.25f, 0.125f, 0.25f, 0.375f, 0.75f, 0.375f, 0.75f, 0.125f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(expected[i], q.corners[i]) << i;
    // This is the depth formula at rank 1, one sixth of 0.04 above the base of 0.91.
    EXPECT_FLOAT_EQ(0.91f + 0.04f / 6.0f, q.priority);
    EXPECT_FALSE(q.blended);
    EXPECT_EQ(0xFFFFFFu, q.color);
    EXPECT_EQ(w->pageTexture(), q.texture);
    // The 400 x 200 page is the top-left part of a 512 x 256 texture.
    EXPECT_FLOAT_EQ(400.0f / 512.0f, q.uExtent);
    EXPECT_FLOAT_EQ(200.0f / 256.0f, q.vExtent);
    // Pages are drawn texel for pixel: their textures have no smaller levels to keep up.
    EXPECT_GE(factory.count("createTexture 512x256 format 5 wrap 0 mip 0"), 1);
    for (const std::string& call : factory.calls)
        EXPECT_EQ(std::string::npos, call.find(" mip 1")) << call;

    // Rank 4: 0.91 + 4 x 0.04 / 6. Translucent windows blend at their translucency.
    basic(w)->setRenderedWindowDepthRank(4);
    // The style goes along with the translucency: the first quad, drawn before it was set, did not
    // blend.
    basic(w)->setGuiWindowStyle(1);
    basic(w)->setGuiWindowTranslucency(192);
    // 90 degrees about the centre (0.5, 0.25): (0.25, 0.125) goes to (0.625, 0).
    basic(w)->setRotateAngle(90.0);
    renderer.quads.clear();
    manager->render();
    ASSERT_EQ(1u, renderer.quads.size());
    const RecordingGui2dRenderer::Quad& r = renderer.quads[0];
    EXPECT_FLOAT_EQ(0.91f + 4 * 0.04f / 6.0f, r.priority);
    EXPECT_TRUE(r.blended);
    EXPECT_EQ(192, r.alpha);
    // The renderer's own alpha is back at full strength after the window is drawn, so the 192 does
    // not carry over to what is drawn next.
    EXPECT_EQ(255, renderer.alpha());
    // An offset (dx, dy) from the centre turns into (-dy, dx). The second corner (0.25, 0.375) has
    // the offset (-0.25, 0.125), so it lands on (0.5 - 0.125, 0.25 - 0.25) = (0.375, 0).
    const float turned[8] = {0.625f, 0.0f, 0.375f, 0.0f, 0.375f, 0.5f, 0.625f, 0.5f};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(turned[i], r.corners[i], 1e-6) << i;
}

// A background file is the window's picture from its opening; a name outside the resources shows
// none, and stopping lets the picture go.
TEST_F(StandardWindow, ABackgroundFileIsDrawnAndBadNamesAreRefused)
{
    GuiElementTestAssets assets;
    // The picture has the same size as the window, so it covers the whole page and a pixel in the
    // middle must show it.
    assets.fs.putFile(u"/resources/Backs/blue.png", SolidPng(40, 30, 0, 0, 0xFF));
    PoxGuiWindowStandard* w = make();
    w->setGraAssetManager(assets.assets());
    basic(w)->setWidth(40);
    basic(w)->setHeight(30);
    basic(w)->setGuiWindowBackgroundFileName(u"Backs/blue.png");
    w->guiWindowStandard()->setGuiWindowStandardRunMode(3);
    manager->render();
    ASSERT_NE(nullptr, w->pageRaster());
    // The raster is asked for on each call, so a page rebuilt between two checks is read and not
    // an old one.
    auto rgba = [&](int x, int y) {
        const u8* p = w->pageRaster()->pixel(x, y);
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ((std::vector<int>{0, 0, 255, 255}), rgba(20, 20));
    const StringId file = GetStringId(u"Backs/blue.png");
    EXPECT_NE(nullptr, assets.assets()->findAsset(file, GraFormatRgba, 0));

    TestLogCapture log(u"Gui");
    basic(w)->setGuiWindowBackgroundFileName(u"../secret.png");
    EXPECT_TRUE(log.contains(u"background file '../secret.png' refused"));
    manager->render();
    // A refused name also drops the picture shown before: the page is white again, and the old
    // asset is no longer held.
    EXPECT_EQ((std::vector<int>{255, 255, 255, 255}), rgba(20, 20));
    EXPECT_EQ(nullptr, assets.assets()->findAsset(file, GraFormatRgba, 0));

    basic(w)->setGuiWindowBackgroundFileName(u"Backs/blue.png");
    // On an open window the setter takes the picture up at once; no frame is drawn before this
    // check.
    EXPECT_NE(nullptr, assets.assets()->findAsset(file, GraFormatRgba, 0));
    // The window is stopped by hand while assets still exists, because teardown releases it only
    // after this local object is gone.
    w->guiWindowStandard()->setGuiWindowStandardRunMode(1);
    w->setRunMode(1);
    EXPECT_EQ(nullptr, assets.assets()->findAsset(file, GraFormatRgba, 0));
}

// The title bars of two windows show the same icons, held in one domain: closing the first leaves
// the second drawing them, and the icons go with the last window.
TEST_F(StandardWindow, ClosingOneOfTwoTitledWindowsLeavesTheOtherItsIcons)
{
    GuiElementTestAssets assets;
    assets.fs.putFile(u"/resources/GuiElement/CloseIcon.png", SolidPng(15, 15, 0xFF, 0, 0));
    assets.fs.putFile(u"/resources/GuiElement/MinimizeIcon.png", SolidPng(15, 15, 0, 0xFF, 0));
    PoxGuiWindowStandard* pair[2];
    // The loop variable is a reference to the pointer, so each new window is stored in the array.
    for (PoxGuiWindowStandard*& w : pair) {
        w = make();
        w->setGraAssetManager(assets.assets());
        // Without a border the title bar begins at the very top of the page, which the sample
        // points below count on.
        basic(w)->setBorder(false);
        basic(w)->setTitleBar(true);
        basic(w)->setCloseButton(true);
        basic(w)->setMinimizeButton(true);
        basic(w)->setWidth(100);
        basic(w)->setHeight(60);
        w->guiWindowStandard()->setGuiWindowStandardRunMode(3);
    }
    // Close at x 100 - 7 - 15 = 78, minimise 16 further left, both at y 2 and 15 pixels wide.
    auto rgba = [](PoxGuiWindowStandard* w, int x, int y) {
        const u8* p = w->pageRaster()->pixel(x, y);
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    manager->render();
    for (PoxGuiWindowStandard* w : pair) {
        ASSERT_NE(nullptr, w->pageRaster());
        // x 85 lies 7 pixels inside the close icon, which starts at 78. x 69 lies 7 pixels inside
        // the minimise icon, which starts at 62.
        EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), rgba(w, 85, 9));
        EXPECT_EQ((std::vector<int>{0, 255, 0, 255}), rgba(w, 69, 9));
    }

    pair[0]->releaseGuiWindow();
    // Released by the test, the window must also leave the fixture's list.
    windows.erase(std::find(windows.begin(), windows.end(), pair[0]));
    const StringId close = GetStringId(u"GuiElement/CloseIcon.png");
    const StringId minimize = GetStringId(u"GuiElement/MinimizeIcon.png");
    // The remaining window still holds both icons, so they can be found although one of their two
    // users is gone.
    EXPECT_NE(nullptr, assets.assets()->findAsset(close, GraFormatRgba, 0));
    EXPECT_NE(nullptr, assets.assets()->findAsset(minimize, GraFormatRgba, 0));
    // A fresh page: the icons are drawn again from the assets.
    basic(pair[1])->setWidth(101);
    basic(pair[1])->setWidth(100);
    // The width is back at 100, so the icons stand where they did and the same sample points hold.
    manager->render();
    ASSERT_NE(nullptr, pair[1]->pageRaster());
    EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), rgba(pair[1], 85, 9));
    EXPECT_EQ((std::vector<int>{0, 255, 0, 255}), rgba(pair[1], 69, 9));

    pair[1]->releaseGuiWindow();
    windows.erase(std::find(windows.begin(), windows.end(), pair[1]));
    // No window uses the icons any more, and the domain has let both go.
    EXPECT_EQ(nullptr, assets.assets()->findAsset(close, GraFormatRgba, 0));
    EXPECT_EQ(nullptr, assets.assets()->findAsset(minimize, GraFormatRgba, 0));
}

// An overlay picture lies multiplied over the page, on a white texture of the window's size; the
// window turns translucent at full strength and loses its border.
TEST_F(StandardWindow, AnOverlayPictureIsMultipliedOverThePage)
{
    GuiElementTestAssets assets;
    // The picture is half as wide as the window, so one frame shows both the covered part and the
    // part left white.
    assets.fs.putFile(u"/resources/Over/red.png", SolidPng(20, 30, 0xFF, 0, 0));
    PoxGuiWindowStandard* w = make();
    w->setGraAssetManager(assets.assets());
    basic(w)->setWidth(40);
    basic(w)->setHeight(30);
    basic(w)->setBorder(true);
    w->guiWindowStandard()->setOverlayFileName(u"Over/red.png");
    w->guiWindowStandard()->setGuiWindowStandardRunMode(3);
    // The border was switched on above, yet the inset equals the full width: opening with an
    // overlay has removed it.
    EXPECT_EQ(40, basic(w)->insetWidth());
    renderer.quads.clear();
    manager->render();
    ASSERT_EQ(2u, renderer.quads.size());
    const RecordingGui2dRenderer::Quad& over = renderer.quads[0];
    const RecordingGui2dRenderer::Quad& page = renderer.quads[1];
    EXPECT_TRUE(over.overlay);
    EXPECT_FALSE(page.overlay);
    EXPECT_EQ(w->pageTexture(), page.texture);
    EXPECT_NE(page.texture, over.texture);
    EXPECT_EQ(over.priority, page.priority);
    // The 40 x 30 overlay fills the top left of a 64 x 32 texture, so the quad reads just that
    // share of it.
    EXPECT_FLOAT_EQ(40.0f / 64.0f, over.uExtent);
    EXPECT_FLOAT_EQ(30.0f / 32.0f, over.vExtent);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(page.corners[i], over.corners[i]) << i;
    EXPECT_TRUE(page.blended);
    EXPECT_EQ(255, page.alpha);
    // One texture is uploaded white, then with the picture in its left half: red (RGBA bytes
    // FF 00 00 FF) first.
    const std::string redUpload = "upload 0,0 40x30 to 0,0 format 5 first FF0000FF";
    // The overlay's texture is found by its red upload. A recorded call begins with one mark and
    // the texture's number, so the number is read from the second character on.
    int overlayId = 0;
    for (const std::string& c : factory.calls)
        if (c.size() > redUpload.size() && c.compare(c.size() - redUpload.size(), redUpload.size(), redUpload) == 0)
            overlayId = std::stoi(c.substr(1));
    // Zero means that no call ended with the red upload, and the list below would then belong to
    // no texture.
    ASSERT_NE(0, overlayId);
    std::vector<std::string> uploads;
    for (const std::string& c : factory.of(overlayId))
        if (c.rfind("upload 0,0 40x30", 0) == 0)
            uploads.push_back(c);
    // The order matters: the white ground has to be laid before the picture, or the half beside
    // the picture would not stay white.
    EXPECT_EQ((std::vector<std::string>{"upload 0,0 40x30 to 0,0 format 5 first FFFFFFFF", redUpload}), uploads);

    // The composition: the white page shows the picture on the left and stays white on the right.
    CpuCompositor picture(800, 600, 0x000000);
    picture.addTexture(page.texture, w->pageRaster());
    // The overlay's texels: the 20-wide red picture on white.
    std::vector<u8> texels;
    for (int i = 0; i < 40 * 30; ++i) {
        // i % 40 is the column, so the first 20 pixels of each row are red and the rest white.
        const u8 gb = i % 40 < 20 ? 0 : 0xFF;
        texels.insert(texels.end(), {0xFF, gb, gb, 0xFF});
    }
    GrasterDesc overlayTexels;
    overlayTexels.width = 40;
    overlayTexels.height = 30;
    overlayTexels.setFormat(GraFormatRgba);
    overlayTexels.stride = 40 * 4;
    overlayTexels.data = texels.data();
    picture.addTexture(over.texture, &overlayTexels);
    picture.compose(renderer.quads);
    int x = 0, y = 0;
    basic(w)->windowPositionWrtParent(x, y);
    // Multiplying by white leaves the other factor: red over the white page gives red at 5, and
    // white over white stays white at 30.
    EXPECT_EQ(0xFF0000u, picture.at(x + 5, y + 10));
    EXPECT_EQ(0xFFFFFFu, picture.at(x + 30, y + 10));

    // A name outside the resources gives no overlay.
    TestLogCapture log(u"Gui");
    w->guiWindowStandard()->setOverlayFileName(u"../x.png");
    EXPECT_TRUE(log.contains(u"overlay file '../x.png' refused"));
    renderer.quads.clear();
    manager->render();
    // The refused name removes the old overlay too, leaving the page's quad alone.
    ASSERT_EQ(1u, renderer.quads.size());
    EXPECT_FALSE(renderer.quads[0].overlay);
}

// An entrance animator gets the icon size, the viewport and the position when the window opens;
// 1.5 s after the first frame of the entrance its quads are drawn until it is done, then the window
// is drawn where it stands.
TEST_F(StandardWindow, AnEntranceWaitsThenDrawsTheAnimatorsQuads)
{
    // Plays two prepared frames and then reports that it is done. It also records the geometry,
    // the run mode and the number of starts, so the test can see what the window passed to it.
    struct Animator final : PixGuiWindowEntranceAnimator
    {
        void setGeometry(int iw, int ih, int vw, int vh, int x, int y) override { geometry = {iw, ih, vw, vh, x, y}; }
        void setRunMode(int mode) override { runMode = mode; }
        void start() override { ++starts; }
        bool nextCorners(float* corners) override
        {
            // Returning false ends the entrance; the window takes over drawing in that same frame.
            if (frames.empty())
                return false;
            std::copy(frames.front().begin(), frames.front().end(), corners);
            frames.erase(frames.begin());
            return true;
        }
        std::vector<int> geometry;
        int runMode = 0, starts = 0;
        std::vector<std::vector<float>> frames{{0.1f, 0.1f, 0.1f, 0.2f, 0.2f, 0.2f, 0.2f, 0.1f},
                                               {0.2f, 0.2f, 0.2f, 0.3f, 0.3f, 0.3f, 0.3f, 0.2f}};
    } animator;
    PoxGuiWindowStandard* w = make();
    w->guiWindowStandard()->setWindowPositionWrtParent(400, 300);
    basic(w)->setWidth(128);
    basic(w)->setHeight(64);
    w->guiWindowStandard()->setEntranceAnimator(&animator);
    // Geometry goes to the animator during this call, so the position, the size and the animator
    // itself are set before it.
    w->guiWindowStandard()->setGuiWindowStandardRunMode(3);
    // 128 x 64 halves once into a 64 x 32 icon.
    EXPECT_EQ((std::vector<int>{64, 32, 800, 600, 400, 300}), animator.geometry);
    EXPECT_EQ(3, animator.runMode);
    EXPECT_EQ(1, animator.starts);
    EXPECT_EQ(0, w->drawState().minimizeState);

    // Draws one frame and returns the first quad's corners, or an empty list when the window
    // queued nothing.
    auto frame = [&] {
        renderer.quads.clear();
        manager->render();
        if (renderer.quads.empty())
            return std::vector<float>{};
        return std::vector<float>(renderer.quads[0].corners, renderer.quads[0].corners + 8);
    };
    EXPECT_TRUE(frame().empty());  // the entrance starts
    // The wait is pinned from both sides: at 1.4 seconds still nothing is drawn, and 0.1 later the
    // first prepared frame appears.
    vq.advance(1.4);
    EXPECT_TRUE(frame().empty());
    vq.advance(0.1);
    EXPECT_EQ((std::vector<float>{0.1f, 0.1f, 0.1f, 0.2f, 0.2f, 0.2f, 0.2f, 0.1f}), frame());
    EXPECT_EQ((std::vector<float>{0.2f, 0.2f, 0.2f, 0.3f, 0.3f, 0.3f, 0.3f, 0.2f}), frame());
    // Done: the 128 x 64 window stands at (400, 300), in units of the 800-pixel width.
    const std::vector<float> standing = frame();
    // Left 400 / 800 = 0.5, top 300 / 800 = 0.375, bottom 364 / 800 = 0.455 and right 528 / 800 =
    // 0.66.
    const float expected[8] = {0.5f, 0.375f, 0.5f, 0.455f, 0.66f, 0.455f, 0.66f, 0.375f};
    ASSERT_EQ(8u, standing.size());
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(expected[i], standing[i], 1e-6) << i;
    EXPECT_EQ(2, w->drawState().minimizeState);
}

TEST_F(StandardWindow, OpaqueWindowsForceAlphaAndTranslucentOnesKeepIt)
{
    PoxGuiWindowStandard* w = make(true);
    basic(w)->setWidth(20);
    basic(w)->setHeight(10);
    basic(w)->setGuiWindowTransparentBackground(true);
    manager->render();
    ASSERT_NE(nullptr, w->pageRaster());
    // The background is transparent, but a window that does not blend gets full alpha on its page
    // all the same.
    EXPECT_EQ(255, w->pageRaster()->pixel(5, 5)[3]);
    basic(w)->setGuiWindowStyle(1);
    manager->render();
    // With the translucent style the same background keeps its zero alpha, once a new frame has
    // redrawn the page.
    EXPECT_EQ(0, w->pageRaster()->pixel(5, 5)[3]);
    basic(w)->setGuiWindowTransparentBackground(false);
    basic(w)->setGuiWindowBackgroundColor(0x112233);
    manager->render();
    // The pixel is read after the last frame. The colour 0x112233 comes out as the bytes 11, 22,
    // 33, with full alpha because the background is no longer transparent.
    const u8* p = w->pageRaster()->pixel(5, 5);
    EXPECT_EQ((std::vector<int>{0x11, 0x22, 0x33, 255}), (std::vector<int>{p[0], p[1], p[2], p[3]}));
}

TEST_F(StandardWindow, TheManagerMakesConfiguresAndRegistersStandardWindows)
{
    // make() hands these to its windows directly. Here the manager creates the windows, so it
    // needs them itself to pass on.
    managerSetup->setTexAssetManager(textures->manager());
    managerSetup->set2dRenderer(&renderer);
    managerSetup->setWindowScreen(&screen);
    std::vector<PiGuiWindowStandard*> made;
    for (int i = 0; i < 17; ++i)
        made.push_back(manager->createNewGuiWindowStandard());
    ASSERT_NE(nullptr, made[0]);
    // The current page is the window made last.
    EXPECT_EQ(made[16]->myGuiWindow(), manager->currentPage());
    // Each new window has a border and runs: the screen was asked to show it.
    EXPECT_EQ(254, made[0]->guiWindowBasicAttributes()->insetWidth());
    EXPECT_EQ(17, std::count(screen.calls.begin(), screen.calls.end(), "show 260x410"));
    // These windows were not made through make(), so they are not on the fixture's list and are
    // released here. With the last one gone there is no current page.
    for (PiGuiWindowStandard* w : made)
        w->releaseGuiWindowStandard();
    EXPECT_EQ(nullptr, manager->currentPage());
}

}  // namespace

namespace {

TEST_F(StandardWindow, DraggingByTheTitleBarOrAnywhereWhenDraggable)
{
    PoxGuiWindowStandard* w = make();
    basic(w)->setTitleBar(true);
    basic(w)->setTitleBarText(u"Drag me");
    w->guiWindowStandard()->setGuiWindowStandardRunMode(3);
    EXPECT_EQ(std::u16string(u"Drag me"), basic(w)->windowText());
    // The manager routes a press on the title bar to it: the window follows the pointer.
    PiUiEventSink* sink = manager->myUiEventSink();
    // The window stands at 15, 35 with an 18-pixel title bar, so a press at 40, 40 falls on the
    // bar, 5 pixels down.
    UiEvent press = UiEventBuilder::press(40, 40);
    UiEvent move = UiEventBuilder::move(70, 90);
    UiEvent release = UiEventBuilder::release(70, 90);
    sink->onUiEvent(press);
    // Once the press has taken the mouse focus, further events go to whoever holds it, as a focus
    // distributor would send them.
    focus.mouseFocus()->uiEventSink()->onUiEvent(move);
    focus.mouseFocus()->uiEventSink()->onUiEvent(release);
    // The pointer went 30 right and 50 down, and so did the window: 15 + 30 and 35 + 50.
    EXPECT_EQ((std::vector<int>{45, 85}), position(w));
    EXPECT_EQ(nullptr, focus.mouseFocus());

    // A draggable window moves by a press anywhere on it, keeping the offset.
    w->guiWindowStandard()->setDraggable(true);
    TestLogCapture log(u"Gui");
    // The window now covers y 85 to 495, with its title bar ending at 103, so a press at y 200 is
    // on the page and would not move a window that is not draggable.
    UiEvent pagePress = UiEventBuilder::press(100, 200);
    w->guiWindowUiRenderController()->myUiEventSink()->onUiEvent(pagePress);
    EXPECT_TRUE(log.contains(u"GuiWindowStandard1::onUiEvent (2) - setting mouse focus with ("));
    UiEvent pageMove = UiEventBuilder::move(110, 230);
    w->guiWindowUiRenderController()->myUiEventSink()->onUiEvent(pageMove);
    // The pointer moves by 10 and 30, taking the window from 45, 85 to 55, 115.
    EXPECT_EQ((std::vector<int>{55, 115}), position(w));
    UiEvent pageRelease = UiEventBuilder::release(110, 230);
    w->guiWindowUiRenderController()->myUiEventSink()->onUiEvent(pageRelease);
    // The release gives the mouse focus back, so later moves no longer drag the window.
    EXPECT_EQ(nullptr, focus.mouseFocus());
}

}  // namespace
