// The plug-in window made by the window manager over a recording movie host: its quad (none before
// the first frame, cut at the left and top edges), the movie's command table, the close deferred
// 0.1 s with commands ignored meanwhile, a refused close, child windows (at most 16), the
// keep-in-viewport rule, the logout close, the viewport's resize and the position record.
#include "GuiWindow/GuiWindowPlugin.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/RecordingGuiWindowScreen.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "GuiWindow/GuiWindowPlacement.h"
#include "GuiWindowPageFakes.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "NarrowText.h"
#include "RecordingClientLoginManager.h"
#include "RecordingFlashMovies.h"
#include "RecordingTextureFactory.h"
#include "RunningTestManager.h"
#include "TestLogCapture.h"
#include "TestTextures.h"
#include "VirtualQueue.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace {

struct RecordingPluginUser final : PiGuiWindowPluginUser
{
    void onGuiWindowPluginCommand(PixGuiWindowPlugin* w, const StringId& command, PoxHttpQuery* query) override
    {
        windows.push_back(w);
        calls.push_back(NarrowText(command.chars()) + " " + NarrowText(query->queryString()));
    }
    bool onGuiWindowPluginClose(PixGuiWindowPlugin* w, const StringId& value) override
    {
        windows.push_back(w);
        calls.push_back("close " + (value.isNull() ? std::string("(null)") : NarrowText(value.chars())));
        return mayClose;
    }
    std::vector<std::string> calls;
    std::vector<PixGuiWindowPlugin*> windows;
    bool mayClose = true;
};

// The windows the manager lists.
struct Listed final : PixGuiWindowExistenceListener
{
    void onGuiWindowAdded(PiGuiWindow* w) override { windows.push_back(w); }
    void onGuiWindowRemoved(PiGuiWindow* w) override { std::erase(windows, w); }
    std::vector<PiGuiWindow*> windows;
};

struct PluginFixture : ::testing::Test
{
    PluginFixture()
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        env()->setVariable(StringId(u"interfaceTexAssetManager"), textures.manager(), true);
        env()->setVariable(EventQueueEnvName, vq.queue(), true);
        SetViewportWindow(env(), &viewport);
        SetClientLoginManager(env(), &logins);
        // The screen knows the viewport's size.
        screen.viewportWidth = viewport.width;
        screen.viewportHeight = viewport.height;
        setup = NewRunningTestManager(&focus, textures.manager(), &renderer, &screen, vq.queue(), env());
        manager()->addWindowExistenceListener(&listed);
    }
    ~PluginFixture() override
    {
        // Every window still listed closes; closed ones go with the queue's next events.
        static const StringId setupName(InterfaceStringIdFromTypeInfo(typeid(PoxGuiWindowPlugin)));
        for (PiGuiWindow* window : std::vector<PiGuiWindow*>(listed.windows))
            if (auto* own = static_cast<PoxGuiWindowPlugin*>(window->getInterface(setupName, 0)))
                own->guiWindowPlugin()->close();
        vq.advance(1.0);
        EXPECT_TRUE(listed.windows.empty());
        setup->deleteMe();
        store->deleteMe();
    }

    PixEnvironment* env() { return store->environment(); }
    PiGuiWindowManager* manager() { return setup->guiWindowManager(); }
    // A shown window of the given place and size playing the named movie.
    PixGuiWindowPlugin* open(int x, int y, int w, int h, const WChar* movieName = u"MessageBar")
    {
        PixGuiWindowPlugin* made = manager()->createNewGuiWindowPlugin();
        made->setGuiWindowPluginUser(&user);
        made->setWidth(w);
        made->setHeight(h);
        made->setPosition(x, y);
        made->setPluginName(StringId(movieName));
        return made;
    }
    RecordingMovie& movie(size_t index = 0) { return *viewport.movies.made.at(index); }
    static std::vector<int> Place(PixGuiWindowPlugin* w)
    {
        int x = 0, y = 0;
        PiGuiWindowBasicAttributes* b = w->myGuiWindow()->guiWindowBasicAttributes();
        b->windowPositionWrtParent(x, y);
        return {x, y, b->width(), b->height()};
    }
    // The movie's command, as the host hands it to the container.
    static void Command(RecordingMovie& m, const char16_t* command, const char16_t* args)
    {
        m.user->onFlashMessage(command, args);
    }

    RecordingTextureFactory factory;
    TestTextures textures{&factory};
    // Room for the closes of a window and all its children.
    VirtualQueue vq{1000.0, 256};
    PoxHashingEnvironment* store = nullptr;
    MovieViewport viewport;
    RecordingClientLoginManager logins;
    FakeFocusDistributor focus;
    RecordingGui2dRenderer renderer;
    RecordingGuiWindowScreen screen;
    PoxGuiWindowManager* setup = nullptr;
    RecordingPluginUser user;
    Listed listed;
};

TEST_F(PluginFixture, TheManagersWindowPlaysItsMovieAndDrawsItsQuadOnlyAfterTheFirstFrame)
{
    PixGuiWindowPlugin* w = open(80, 60, 200, 100);
    ASSERT_EQ(viewport.movies.made.size(), 1u);
    EXPECT_EQ(movie().url, "MessageBar");
    EXPECT_EQ((std::vector<int>{movie().x, movie().y, movie().width, movie().height}),
              (std::vector<int>{80, 60, 200, 100}));
    EXPECT_EQ(w->myGuiWindow()->actualUiFocusDistributor(), &focus);
    EXPECT_EQ(w->myGuiWindow()->guiWindowBasicAttributes()->renderedWindowDepthRank(), 1);

    // A frame the movie cannot draw leaves nothing to show: no quad over an unfilled texture.
    movie().fails = true;
    manager()->render();
    EXPECT_TRUE(renderer.quads.empty());
    movie().fails = false;
    manager()->render();
    ASSERT_EQ(renderer.quads.size(), 1u);
    const RecordingGui2dRenderer::Quad& q = renderer.quads[0];
    // Units of the viewport width (800): top left, bottom left, bottom right, top right.
    const std::vector<float> corners(q.corners, q.corners + 8);
    EXPECT_EQ(corners, (std::vector<float>{80 / 800.f, 60 / 800.f, 80 / 800.f, 160 / 800.f, 280 / 800.f, 160 / 800.f,
                                           280 / 800.f, 60 / 800.f}));
    EXPECT_EQ((std::vector<float>{q.u0, q.v0, q.uExtent, q.vExtent}),
              (std::vector<float>{0, 0, 200.f / 256, 100.f / 128}));
    EXPECT_FLOAT_EQ(q.priority, static_cast<float>(GuiWindowScaleForLevel(1)));
    EXPECT_TRUE(q.blended);
    EXPECT_NE(q.texture, nullptr);

    // A hidden window draws nothing.
    renderer.quads.clear();
    w->myGuiWindow()->guiWindowBasicAttributes()->setGuiWindowVisible(false);
    manager()->render();
    EXPECT_TRUE(renderer.quads.empty());
}

TEST_F(PluginFixture, AWindowBeyondTheLeftOrTopEdgeShowsOnlyItsPartInside)
{
    open(-100, -25, 200, 100);
    manager()->render();
    ASSERT_EQ(renderer.quads.size(), 1u);
    const RecordingGui2dRenderer::Quad& q = renderer.quads[0];
    EXPECT_EQ(std::vector<float>(q.corners, q.corners + 8),
              (std::vector<float>{0, 0, 0, 75 / 800.f, 100 / 800.f, 75 / 800.f, 100 / 800.f, 0}));
    // Half the width and a quarter of the height are cut.
    EXPECT_FLOAT_EQ(q.u0, 200.f / 256 * 0.5f);
    EXPECT_FLOAT_EQ(q.v0, 100.f / 128 * 0.25f);
    EXPECT_FLOAT_EQ(q.uExtent, 200.f / 256);
}

TEST_F(PluginFixture, TheCommandTableSetsTheReturnValueAndTheLogoutFlagAndPassesTheRest)
{
    PixGuiWindowPlugin* w = open(10, 10, 100, 50);
    Command(movie(), u"setReturnValue", u"returnValue=yes");
    Command(movie(), u"flyTo", u"place=Plaza&x=1");
    EXPECT_EQ(user.calls, (std::vector<std::string>{"flyTo place=Plaza&x=1"}));
    EXPECT_EQ(user.windows, (std::vector<PixGuiWindowPlugin*>{w}));
    // The movie's own close with a value: the value is set first, then the user is asked (and
    // refuses here).
    user.mayClose = false;
    movie().user->closeWindow(u"chosen");
    EXPECT_EQ(user.calls.back(), "close chosen");
    // A logout closes only a window whose movie asked for it.
    PixGuiWindowPlugin* other = open(10, 10, 100, 50, u"Veil");
    Command(movie(1), u"requestCloseOnLogout", u"");
    static_cast<void>(other);
    logins.tell(0, u"", 0);
    vq.advance(0.2);
    EXPECT_FALSE(viewport.movies.made[0]->released);
    EXPECT_TRUE(viewport.movies.made[1]->released);
    // A new login closes nothing.
    logins.tell(7, u"ann", 0);
    vq.advance(0.2);
    EXPECT_FALSE(viewport.movies.made[0]->released);
}

TEST_F(PluginFixture, ACloseIsDeferredAndIgnoresCommandsMeanwhileAndARefusedCloseKeepsTheWindow)
{
    PixGuiWindowPlugin* w = open(10, 10, 100, 50);
    // Refused: the window stays shown and keeps taking commands.
    user.mayClose = false;
    movie().user->closeWindow(u"");
    EXPECT_EQ(user.calls, (std::vector<std::string>{"close (null)"}));
    vq.advance(0.5);
    EXPECT_TRUE(w->myGuiWindow()->guiWindowBasicAttributes()->guiWindowVisible());
    EXPECT_FALSE(movie().released);

    user.mayClose = true;
    user.calls.clear();
    movie().user->closeWindow(u"");
    EXPECT_EQ(user.calls, (std::vector<std::string>{"close (null)"}));
    // Hidden at once, still there for 0.1 s, commands ignored.
    EXPECT_FALSE(w->myGuiWindow()->guiWindowBasicAttributes()->guiWindowVisible());
    Command(movie(), u"flyTo", u"x=1");
    Command(movie(), u"setReturnValue", u"returnValue=late");
    EXPECT_EQ(user.calls.size(), 1u);
    vq.advance(0.05);
    EXPECT_FALSE(movie().released);
    vq.advance(0.06);
    EXPECT_TRUE(movie().released);
}

TEST_F(PluginFixture, SetWidthHeightResizesTheWindowAndAGrowthPlacesItAgain)
{
    PixGuiWindowPlugin* w = open(700, 500, 100, 20);
    w->setKeepInViewport(true);
    EXPECT_EQ(Place(w), (std::vector<int>{700, 500, 100, 20}));
    Command(movie(), u"setWidthHeight", u"width=120&height=90");
    // 90 pixels tall and growing: placed again, 24 pixels above the bottom of 600.
    EXPECT_EQ(Place(w), (std::vector<int>{700, 486, 120, 90}));
    EXPECT_EQ((std::vector<int>{movie().width, movie().height, movie().y}), (std::vector<int>{120, 90, 486}));
    TestLogCapture log(u"Gui");
    Command(movie(), u"setWidthHeight", u"width=120&height=tall");
    EXPECT_EQ(Place(w), (std::vector<int>{700, 486, 120, 90}));
    bool logged = false;
    for (const auto& line : log.lines)
        logged = logged || line.message.find(u"tag=e9e14122") != std::u16string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(PluginFixture, AWindowKeptInTheViewportKeepsSixtyFivePixelsAcrossAndItsTopInside)
{
    struct Case
    {
        int width, height, x, y;
        int wantX, wantY;
    };
    const Case cases[] = {
        {300, 100, -1000, 50, 65 - 300, 50},     // dragged left: 65 pixels remain
        {300, 100, 1000, 50, 800 - 65, 50},      // dragged right
        {40, 100, -1000, 50, 0, 50},             // narrower than 65: stays fully inside
        {40, 100, 1000, 50, 760, 50},
        {300, 100, 10, -30, 10, 0},              // the top stays inside
        {300, 100, 10, 590, 10, 600 - 24 - 100}, // the bottom 24 pixels above the viewport's
    };
    for (const Case& c : cases) {
        PixGuiWindowPlugin* w = open(0, 0, c.width, c.height);
        w->setKeepInViewport(true);
        w->setPosition(c.x, c.y);
        EXPECT_EQ(Place(w), (std::vector<int>{c.wantX, c.wantY, c.width, c.height})) << c.width << " " << c.x;
        // Dragged through the movie the same way.
        w->setPosition(100, 100);
        movie(viewport.movies.made.size() - 1).user->moveWindowBy(c.x - 100, c.y - 100);
        EXPECT_EQ(Place(w), (std::vector<int>{c.wantX, c.wantY, c.width, c.height})) << c.width << " " << c.x;
        w->close();
    }
    // Not kept: anywhere.
    PixGuiWindowPlugin* free = open(-1000, 900, 300, 100);
    EXPECT_EQ(Place(free), (std::vector<int>{-1000, 900, 300, 100}));
}

TEST_F(PluginFixture, ChildWindowsTalkToTheirParentAndReturnTheirValue)
{
    PixGuiWindowPlugin* parent = open(10, 10, 100, 50);
    parent->setKeepInViewport(true);
    Command(movie(0), u"newChildPluginWindow", u"i=pick&url=Picker&title=Choose");
    ASSERT_EQ(viewport.movies.made.size(), 2u);
    RecordingMovie& child = movie(1);
    EXPECT_EQ(child.url, "Picker");
    // The whole query as the child's variables.
    EXPECT_EQ(child.variables, (std::vector<std::pair<std::string, std::string>>{
                                   {"i", "pick"}, {"url", "Picker"}, {"title", "Choose"}}));
    // The child's "setParentVariables" sets the parent's variables; its other commands reach the
    // parent's user as the parent's.
    Command(child, u"setParentVariables", u"a=1&b=2");
    EXPECT_EQ(movie(0).variables, (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"b", "2"}}));
    Command(child, u"flyTo", u"x=3");
    EXPECT_EQ(user.calls, (std::vector<std::string>{"flyTo x=3"}));
    EXPECT_EQ(user.windows, (std::vector<PixGuiWindowPlugin*>{parent}));
    // The child's close with a value: the parent's variable named by the child's id.
    child.user->closeWindow(u"blue");
    EXPECT_EQ(movie(0).variables.back(), (std::pair<std::string, std::string>{"pick", "blue"}));
    vq.advance(0.2);
    EXPECT_TRUE(child.released);
    EXPECT_FALSE(movie(0).released);

    // "closeChildPluginWindow" closes the child of that id; the parent's close closes the rest.
    Command(movie(0), u"newChildPluginWindow", u"i=one&url=A");
    Command(movie(0), u"newChildPluginWindow", u"i=two&url=B");
    Command(movie(0), u"closeChildPluginWindow", u"i=one");
    vq.advance(0.2);
    EXPECT_TRUE(movie(2).released);
    EXPECT_FALSE(movie(3).released);
    parent->close();
    vq.advance(0.2);
    EXPECT_TRUE(movie(3).released);
    EXPECT_TRUE(movie(0).released);
}

TEST_F(PluginFixture, AChildWithoutAUrlIsLoggedAndAWindowTakesAtMostSixteenChildren)
{
    open(10, 10, 100, 50);
    {
        TestLogCapture log(u"Gui");
        Command(movie(0), u"newChildPluginWindow", u"i=x");
        bool logged = false;
        for (const auto& line : log.lines)
            logged = logged || line.message == u"tag=6a45fe2b Plugin MessageBar issued command newChildPluginWindow "
                                               u"with invalid args (missing url)";
        EXPECT_TRUE(logged);
        // Made without a movie.
        EXPECT_EQ(viewport.movies.made.size(), 1u);
    }
    for (int i = 1; i < GuiWindowPluginMaxChildren; ++i)
        Command(movie(0), u"newChildPluginWindow", u"url=Child");
    EXPECT_EQ(viewport.movies.made.size(), 16u);
    TestLogCapture log(u"Gui");
    Command(movie(0), u"newChildPluginWindow", u"url=Child");
    EXPECT_EQ(viewport.movies.made.size(), 16u);
    bool logged = false;
    for (const auto& line : log.lines)
        logged = logged || line.message.find(u"refused command newChildPluginWindow") != std::u16string::npos;
    EXPECT_TRUE(logged);
    // A child that closes leaves room for another.
    movie(1).user->closeWindow(u"");
    Command(movie(0), u"newChildPluginWindow", u"url=Child");
    EXPECT_EQ(viewport.movies.made.size(), 17u);
}

TEST_F(PluginFixture, MessagesFromAnUnknownWindowAreDroppedWithTheirLogLines)
{
    PixGuiWindowPlugin* a = open(10, 10, 100, 50);
    PixGuiWindowPlugin* b = open(10, 10, 100, 50, u"Other");
    // b asks a as if it were a's child: a knows it not.
    auto* asUser = dynamic_cast<PiGuiWindowPluginUser*>(a->myGuiWindow());
    ASSERT_NE(asUser, nullptr);
    TestLogCapture log(u"Gui");
    PoxHttpQuery query;
    query.setQueryString(u"k=v");
    asUser->onGuiWindowPluginCommand(b, StringId(u"flyTo"), &query);
    EXPECT_TRUE(asUser->onGuiWindowPluginClose(b, StringId(u"x")));
    std::vector<std::u16string> messages;
    for (const auto& line : log.lines)
        messages.push_back(line.message);
    EXPECT_EQ(messages, (std::vector<std::u16string>{
                            u"GuiWindowPlugin::onPluginMessage - Dropping onPlugginMessage because I can't match "
                            u"\"which\" to me or any children I know.\n",
                            u"GuiWindowPlugin::onPluginMessage - Dropped message is k=v.\n",
                            u"GuiWindowPlugin::requestPluginWindowClose - We tried to close a window but I could not "
                            u"find it among my children\n"}));
    EXPECT_TRUE(user.calls.empty());
    EXPECT_FALSE(movie(1).released);
}

TEST_F(PluginFixture, AViewportResizeMovesTheWindowInProportion)
{
    PixGuiWindowPlugin* w = open(100, 150, 50, 50);
    screen.tellViewportSize(1600, 900);
    EXPECT_EQ(Place(w), (std::vector<int>{200, 225, 50, 50}));
    EXPECT_EQ((std::vector<int>{movie().x, movie().y}), (std::vector<int>{200, 225}));
    screen.tellViewportSize(1000, 1000);
    EXPECT_EQ(Place(w), (std::vector<int>{125, 250, 50, 50}));
}

// The viewport's size is the screen's, told when the window starts and at each change, whatever
// the viewport window's own client area says: without a size from the screen no quad is drawn (its
// corners are in units of the viewport's width), and the first size told moves nothing.
TEST_F(PluginFixture, TheViewportSizeComesFromTheScreenNotFromTheViewportWindow)
{
    screen.viewportWidth = 0;
    screen.viewportHeight = 0;
    PixGuiWindowPlugin* w = open(100, 50, 200, 100);
    manager()->render();
    EXPECT_TRUE(renderer.quads.empty());
    screen.tellViewportSize(400, 300);
    EXPECT_EQ(Place(w), (std::vector<int>{100, 50, 200, 100}));
    manager()->render();
    ASSERT_EQ(renderer.quads.size(), 1u);
    EXPECT_EQ(std::vector<float>(renderer.quads[0].corners, renderer.quads[0].corners + 8),
              (std::vector<float>{0.25f, 0.125f, 0.25f, 0.375f, 0.75f, 0.375f, 0.75f, 0.125f}));

    // A window made while the screen knows the size takes it at its start: 1,000 wide here, not
    // the viewport window's 800.
    screen.tellViewportSize(1000, 500);
    renderer.quads.clear();
    open(100, 50, 200, 100, u"Veil");
    w->myGuiWindow()->guiWindowBasicAttributes()->setGuiWindowVisible(false);
    manager()->render();
    ASSERT_EQ(renderer.quads.size(), 1u);
    EXPECT_FLOAT_EQ(renderer.quads[0].corners[0], 0.1f);
    EXPECT_FLOAT_EQ(renderer.quads[0].corners[4], 0.3f);
    // A window kept in the viewport is kept inside the screen's size.
    PixGuiWindowPlugin* kept = open(990, 490, 200, 100, u"Kept");
    kept->setKeepInViewport(true);
    EXPECT_EQ(Place(kept), (std::vector<int>{1000 - 65, 500 - 24 - 100, 200, 100}));
}

// A manager that stops forgets its windows: a plug-in window's movie is released at once (its host
// may go next), and the window, still held, shows nothing until it is closed and freed.
TEST_F(PluginFixture, AStoppingManagerReleasesTheMoviesOfItsPluginWindowsAtOnce)
{
    PixGuiWindowPlugin* held = open(10, 10, 100, 50);
    PixGuiWindowPlugin* closing = open(10, 10, 100, 50, u"Veil");
    closing->close();
    EXPECT_FALSE(movie(0).released);
    EXPECT_FALSE(movie(1).released);
    setup->setRunMode(1);
    EXPECT_TRUE(movie(0).released);
    EXPECT_TRUE(movie(1).released);
    EXPECT_EQ(held->myGuiWindow()->guiWindowUiRenderController()->nearestUiPresence(20, 20), nullptr);
    held->setFlashVariable(StringId(u"a"), StringId(u"b"));
    EXPECT_TRUE(movie(0).variables.empty());
    held->close();
    vq.advance(0.2);
}

TEST_F(PluginFixture, ThePositionRecordGivesThePlaceNotTheSizeAndIsWrittenOnEachMove)
{
    Advice advice;
    advice.record.stored = {300, 200, 999, 999, false};
    advice.record.readable = true;
    setup->setPositionAdviceManager(&advice);
    PixGuiWindowPlugin* w = open(10, 10, 100, 50);
    w->setPositionRecordName(StringId(u"bar"));
    EXPECT_EQ(Place(w), (std::vector<int>{300, 200, 100, 50}));
    w->setPosition(40, 30);
    const OutZamtaPositionAdvice last = advice.record.written.back();
    EXPECT_EQ((std::vector<int>{last.x, last.y, last.width, last.height, last.clientDimensions}),
              (std::vector<int>{40, 30, 100, 50, 0}));
    // Forced with an advice of width 0: not forced, the record wins; with a width the advice wins.
    w->setForceDefaultPositionAdvice(true);
    w->setDefaultPositionAdvice({5, 6, 0, 0, false});
    w->setPositionRecordName(StringId(u"bar"));
    EXPECT_EQ(Place(w), (std::vector<int>{300, 200, 100, 50}));
    w->setDefaultPositionAdvice({5, 6, 70, 70, false});
    w->setPositionRecordName(StringId(u"bar"));
    EXPECT_EQ(Place(w), (std::vector<int>{5, 6, 100, 50}));
    // The record goes with the window.
    w->close();
    vq.advance(0.2);
    EXPECT_TRUE(advice.record.released);
}

}  // namespace
