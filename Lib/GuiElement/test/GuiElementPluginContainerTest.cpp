// The plug-in container over a recording movie host: the movie made once the settings allow, the
// texture made only while operating with a size, each frame's changed region uploaded (a failed
// frame keeps it, a failed upload is logged), nothing to draw before the first upload, the
// movie's messages turned into commands, "setWidthHeight" resizing only with two integers, and
// the movie's close sending its return value first.
#include "GuiElement/GuiElementPluginContainer.h"

#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Gui/FakeFocusDistributor.h"
#include "GuiElement/GuiElementTitleBar1.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "NarrowText.h"
#include "RecordingFlashMovies.h"
#include "RecordingTextureFactory.h"
#include "StubTexAssetManager.h"
#include "TestLogCapture.h"
#include "TestTextures.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The plug-in window as its container sees it: every call one line.
struct RecordingWindow final : PixGuiElementPluginUser, PixGuiWindowTitleBarUser
{
    // The window is its own title bar user, so moves, sizes and closes land in the same list as
    // commands, and a test can check their order against each other.
    PixGuiWindowTitleBarUser* pluginTitleBarUser() override { return this; }
    // The query is turned into text during the call, so nothing here keeps the pointer afterwards.
    void onPluginCommand(const StringId& command, PoxHttpQuery* query) override
    {
        calls.push_back("command " + NarrowText(command.chars()) + " " + NarrowText(query->queryString()));
    }
    void onPluginRegionChanged(int x, int y, int w, int h) override
    {
        calls.push_back("region " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
                        std::to_string(h));
    }
    void bringPluginToFront() override { calls.push_back("front"); }
    // Always reports an open window, and setMinimized changes nothing, so minimizing plays no part
    // in these tests.
    bool minimized() override { return false; }
    void setMinimized(bool) override {}
    void requestClose() override { calls.push_back("requestClose"); }
    void moveBy(int dx, int dy) override { calls.push_back("moveBy " + std::to_string(dx) + "," + std::to_string(dy)); }
    void setSize(int w, int h) override { calls.push_back("setSize " + std::to_string(w) + "x" + std::to_string(h)); }

    std::vector<std::string> calls;
};

struct ContainerFixture : ::testing::Test
{
    ContainerFixture()
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        // The container finds its texture manager through this environment variable. A test can
        // put another manager in its place, as the failed upload test does before making its
        // container.
        env()->setVariable(StringId(u"interfaceTexAssetManager"), textures.manager(), true);
    }
    ~ContainerFixture() override
    {
        // The container was given the environment, so it goes before the store. Tests that delete
        // it themselves set the pointer to null to keep it from being deleted twice.
        if (container != nullptr)
            container->deleteMe();
        store->deleteMe();
    }

    PixEnvironment* env() { return store->environment(); }
    // A configured container of the given size, operating.
    PoxGuiElementPluginContainer* make(int width, int height, bool operate = true)
    {
        // Replaces the pointer without deleting an earlier container, so a test that calls make
        // twice must delete the first one itself.
        container = NewGuiElementPluginContainer();
        container->setEnvironment(env());
        container->setHostUiWindow(&viewport);
        container->setUiFocusDistributor(&focus);
        container->setPluginUser(&window);
        // The name comes last of the settings the movie waits for, so a movie exists once make
        // returns and host() can be used. The position and size set next reach it as later
        // changes.
        container->setPluginName(StringId(u"MessageBar"));
        basic()->setPosition(30, 40);
        basic()->setWidth(width);
        basic()->setHeight(height);
        // Operating starts only after the size is known. Passing false leaves this step to the
        // test, which can then look at the state before it.
        if (operate)
            container->setRunMode(RunModeOperating);
        return container;
    }
    PiGuiElementBasicAttributes* basic() { return container->guiElement()->guiElementBasicAttributes(); }
    PixGuiElementPluginMovie* movie() { return container->pluginMovie(); }
    // The first movie made, even after a second container exists, because released movies stay in
    // the list. With no movie at all, at() throws.
    RecordingMovie& host() { return *viewport.movies.made.at(0); }
    // The texture uploads of the movie's frames since the last call (a new texture's first upload
    // is its cleared raster).
    std::vector<std::string> uploads()
    {
        std::vector<std::string> out;
        // Each kept line is cut to start at "upload ", which drops whatever the factory wrote
        // before it. Lines whose first pixel is 00000000 are the cleared raster and are left out.
        for (const std::string& c : factory.calls)
            if (c.find(" upload ") != std::string::npos && c.find("first 00000000") == std::string::npos)
                out.push_back(c.substr(c.find("upload ")));
        // All recorded calls are dropped, not just uploads, so calling uploads() and ignoring the
        // result gives a clean start for the next check.
        factory.calls.clear();
        return out;
    }

    // Declared before textures, which takes its address, so the factory is built first and
    // destroyed last.
    RecordingTextureFactory factory;
    TestTextures textures{&factory};
    PoxHashingEnvironment* store = nullptr;
    MovieViewport viewport;
    FakeFocusDistributor focus;
    RecordingWindow window;
    PoxGuiElementPluginContainer* container = nullptr;
};

TEST_F(ContainerFixture, TheMovieIsMadeOnceTheFocusAndTheNameAreSetAndGetsThePlaceAndSize)
{
    // Built by hand rather than with make, because the order of the settings is what is tested.
    // The size and position are already there while the name and focus distributor are missing.
    container = NewGuiElementPluginContainer();
    container->setEnvironment(env());
    container->setHostUiWindow(&viewport);
    container->setPluginUser(&window);
    basic()->setPosition(30, 40);
    basic()->setWidth(120);
    basic()->setHeight(90);
    EXPECT_TRUE(viewport.movies.made.empty());
    container->setPluginName(StringId(u"MessageBar"));
    EXPECT_TRUE(viewport.movies.made.empty()) << "no focus distributor yet";
    // Supplying the last missing setting makes the movie at once, with the position and size that
    // were set before it existed.
    container->setUiFocusDistributor(&focus);
    ASSERT_EQ(viewport.movies.made.size(), 1u);
    EXPECT_EQ(host().url, "MessageBar");
    EXPECT_EQ(host().env, env());
    EXPECT_EQ(host().user != nullptr, true);
    EXPECT_EQ((std::vector<int>{host().x, host().y, host().width, host().height}), (std::vector<int>{30, 40, 120, 90}));
    // Later settings make no second movie; the movie follows the element.
    container->setPluginName(StringId(u"Other"));
    basic()->setPosition(5, 6);
    basic()->setWidth(60);
    EXPECT_EQ(viewport.movies.made.size(), 1u);
    // Still one load although the name became "Other": the name counts only up to the moment the
    // movie is made.
    EXPECT_EQ(host().loads, 1);
    EXPECT_EQ((std::vector<int>{host().x, host().y, host().width}), (std::vector<int>{5, 6, 60}));
    container->setRunMode(RunModeFrozen);
    container->deleteMe();
    container = nullptr;
    // The movie's record is held by the viewport, so it can still be read after the container is
    // gone.
    EXPECT_TRUE(viewport.movies.made[0]->released);
}

TEST_F(ContainerFixture, AHostWithoutAnElementFactoryMakesNoMovie)
{
    // A window with nothing beyond the plain window interface, so the container finds no factory
    // to make a movie with.
    struct Bare final : PiUiWindow
    {
        PiUiWindow* parentUiWindow() override { return nullptr; }
        int windowX() override { return 0; }
        int windowY() override { return 0; }
    } bare;
    container = NewGuiElementPluginContainer();
    container->setHostUiWindow(&bare);
    container->setUiFocusDistributor(&focus);
    container->setPluginName(StringId(u"MessageBar"));
    container->setRunMode(RunModeOperating);
    basic()->setWidth(10);
    basic()->setHeight(10);
    // The container is operating and has a size, so only the movie is missing. movie() still
    // returns an object, and its calls have to do nothing rather than fail.
    movie()->updateTexture();
    EXPECT_EQ(movie()->frameTexture(), nullptr);
    EXPECT_EQ(container->guiElement()->nearestUiPresence(1, 1), nullptr);
}

TEST_F(ContainerFixture, TheTextureIsMadeOnlyWhileOperatingWithASizeAndShowsOnlyAfterTheFirstFrame)
{
    // Not operating: no texture whatever the size.
    make(100, 50, false);
    // The size is already 100 by 50 here, so the run mode alone is what holds the texture back.
    movie()->updateTexture();
    EXPECT_EQ(movie()->textureWidth(), 0);
    EXPECT_TRUE(uploads().empty());
    container->setRunMode(RunModeOperating);
    // A failing first frame: the texture exists but holds nothing, so there is nothing to draw.
    host().fails = true;
    movie()->updateTexture();
    // Each side is rounded up to a power of two: 100 becomes 128 and 50 becomes 64.
    EXPECT_EQ(movie()->textureWidth(), 128);
    EXPECT_EQ(movie()->textureHeight(), 64);
    EXPECT_EQ(movie()->frameTexture(), nullptr);
    EXPECT_TRUE(uploads().empty());
    int x = -1, y = -1;
    float u = 0, v = 0;
    // Starting from -1 shows that x and y are really written. The far corner is the movie's share
    // of the larger texture, 100 / 128 across and 50 / 64 down, so drawing stops at the movie's
    // edge.
    movie()->textureCoordinates(&x, &y, &u, &v);
    EXPECT_EQ((std::vector<float>{float(x), float(y), u, v}), (std::vector<float>{0, 0, 100.0f / 128, 50.0f / 64}));
    // The region stays for the next frame, which draws it all.
    host().fails = false;
    movie()->updateTexture();
    EXPECT_NE(movie()->frameTexture(), nullptr);
    EXPECT_EQ(uploads(), (std::vector<std::string>{"upload 0,0 100x50 to 0,0 format 5 first FFE08020"}));
    // A single entry: the failed frame before it reported no region to the window, and the
    // successful one reported the whole area.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"region 0,0 100x50"}));
    // Nothing changed: nothing uploaded.
    movie()->updateTexture();
    EXPECT_TRUE(uploads().empty());

    // A size of 0 makes no texture.
    PoxGuiElementPluginContainer* first = container;
    container = nullptr;
    first->deleteMe();
    // Only the width is 0, and that is enough to prevent a texture.
    make(0, 50);
    movie()->updateTexture();
    EXPECT_EQ(movie()->textureWidth(), 0);
}

TEST_F(ContainerFixture, TheSameSizeKeepsTheTextureAndANewSizeRemakesIt)
{
    make(100, 50);
    movie()->updateTexture();
    PixTexAsset* before = movie()->frameTexture();
    ASSERT_NE(before, nullptr);
    // Discards the upload of the first frame, so the next check sees only what the repeated width
    // causes.
    uploads();
    // Setting the width it already has must not mark anything as changed: the texture pointer
    // stays the same and no upload follows.
    basic()->setWidth(100);
    movie()->updateTexture();
    EXPECT_EQ(movie()->frameTexture(), before);
    EXPECT_TRUE(uploads().empty());
    // 300 rounds up to 512. Nothing is invalidated by hand, yet all of 300 by 50 is uploaded,
    // since the new texture holds none of the movie yet.
    basic()->setWidth(300);
    movie()->updateTexture();
    EXPECT_EQ(movie()->textureWidth(), 512);
    EXPECT_EQ(uploads(), (std::vector<std::string>{"upload 0,0 300x50 to 0,0 format 5 first FFE08020"}));
}

TEST_F(ContainerFixture, ChangedRegionsAreMergedClippedAndUploadedOnce)
{
    make(100, 50);
    movie()->updateTexture();
    uploads();
    window.calls.clear();
    // The three rectangles together span 10 to 130 across and 10 to 85 down. Clipped to the 100 by
    // 50 movie that leaves 90 by 40 at (10, 10), sent in one upload that includes the unchanged
    // pixels between them.
    host().user->invalidate({10, 10, 5, 5});
    host().user->invalidate({30, 20, 10, 10});
    host().user->invalidate({90, 45, 40, 40});
    movie()->updateTexture();
    EXPECT_EQ(uploads(), (std::vector<std::string>{"upload 10,10 90x40 to 10,10 format 5 first FFE08020"}));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"region 10,10 90x40"}));
}

TEST_F(ContainerFixture, AFailedUploadIsLoggedAndItsRegionStillReportedAndCleared)
{
    // A texture manager that provides no texture: the raster is there, the upload cannot be.
    struct NoTextures final : StubTexAssetManager
    {
        PixTexAsset* getOrMakeTexAsset(const WChar*, const TexSettings*) override { return nullptr; }
    } none;
    // Has to come before make, which hands this environment to the container.
    env()->setVariable(StringId(u"interfaceTexAssetManager"), &none, true);
    // The capture must be in place before updateTexture, whose log line is looked for further
    // down.
    TestLogCapture log(u"Gui");
    make(20, 10);
    movie()->updateTexture();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"region 0,0 20x10"}));
    EXPECT_EQ(movie()->frameTexture(), nullptr);
    bool logged = false;
    for (const auto& line : log.lines)
        logged = logged || line.message.find(u"tag=8c78ec7c Unable to upload flash texture") != std::u16string::npos;
    EXPECT_TRUE(logged);
    window.calls.clear();
    movie()->updateTexture();
    // The region was cleared although the upload failed, so the second call has nothing to report.
    // A failed frame differs: its region is kept for the next try.
    EXPECT_TRUE(window.calls.empty());
}

TEST_F(ContainerFixture, SetWidthHeightResizesOnlyWithTwoIntegersInBounds)
{
    make(100, 50);
    struct Case
    {
        const char16_t* args;
        const char* call;  // null: rejected with the log line
    };
    // The arguments may come in either order, but both are needed and both must be integers. 0 is
    // too small, 8192 is still accepted and 9000 is too large.
    const Case cases[] = {
        {u"width=60&height=50", "setSize 60x50"},
        {u"height=7&width=8192", "setSize 8192x7"},
        {u"width=60&height=x", nullptr},
        {u"width=60", nullptr},
        {u"height=60", nullptr},
        {u"width=0&height=5", nullptr},
        {u"width=9000&height=5", nullptr},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so a rejection logged earlier cannot count for this one.
        TestLogCapture log(u"Gui");
        window.calls.clear();
        // The message enters through the user object the container gave the movie, the way a
        // running movie would send it.
        host().user->onFlashMessage(u"setWidthHeight", c.args);
        bool logged = false;
        for (const auto& line : log.lines)
            logged = logged || line.message.find(u"tag=e9e14122 Plugin MessageBar issued command setWidthHeight with "
                                                 u"invalid args " + std::u16string(c.args)) != std::u16string::npos;
        // An accepted size gives exactly one setSize and no log line. A rejected one leaves the
        // window untouched, without even a plain command, and the log line carries the plug-in
        // name and the arguments as sent.
        if (c.call != nullptr) {
            EXPECT_EQ(window.calls, (std::vector<std::string>{c.call})) << NarrowText(c.args);
            EXPECT_FALSE(logged) << NarrowText(c.args);
        } else {
            EXPECT_TRUE(window.calls.empty()) << NarrowText(c.args);
            EXPECT_TRUE(logged) << NarrowText(c.args);
        }
    }
}

TEST_F(ContainerFixture, OtherMessagesBecomeCommandsAndTheMoviesCloseSendsItsValueFirst)
{
    make(100, 50);
    // A message name without special handling goes on as a command of the same name, with its
    // arguments unchanged as the query.
    host().user->onFlashMessage(u"newChildPluginWindow", u"i=a&url=Child");
    host().user->moveWindowBy(-3, 4);
    host().user->activate();
    // One close makes two calls: the value goes out as a setReturnValue command, then the close is
    // requested, so the window hears the value before it is asked to close. The second close below
    // adds just the request.
    host().user->closeWindow(u"done");
    host().user->closeWindow(u"");
    EXPECT_EQ(window.calls, (std::vector<std::string>{"command newChildPluginWindow i=a&url=Child", "moveBy -3,4",
                                                      "front", "command setReturnValue returnValue=done",
                                                      "requestClose", "requestClose"}));
}

TEST_F(ContainerFixture, VariablesEventsAndFocusReachTheMovie)
{
    make(100, 50);
    PoxHttpQuery query;
    // Case sensitivity is switched on before the string is set, so it already applies when the
    // variables are read in.
    query.setCaseSensitive(true);
    query.setQueryString(u"a=1&b=two");
    // Each name and value of the query becomes one variable of the movie, in the query's order.
    // The single variable set next is added after them.
    movie()->setFlashVariables(&query);
    movie()->setFlashVariable(StringId(u"c"), StringId(u"3"));
    EXPECT_EQ(host().variables, (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"b", "two"}, {"c", "3"}}));

    // The movie's hit test decides the presence; its event sink passes events to the movie.
    EXPECT_EQ(container->guiElement()->nearestUiPresence(40, 50), nullptr);
    // The point (40, 50) lies inside the element, which starts at (30, 40), so the null above came
    // from the movie's answer and not from the bounds. Only that answer changes here.
    host().hits = true;
    PiUiPresence* presence = container->guiElement()->nearestUiPresence(40, 50);
    ASSERT_NE(presence, nullptr);
    // The interface name is derived from the type itself, so it matches the type in the
    // static_cast below.
    static const StringId sinkName(InterfaceStringIdFromTypeInfo(typeid(PiUiEventSink)));
    auto* sink = static_cast<PiUiEventSink*>(presence->getInterface(sinkName, 0));
    ASSERT_NE(sink, nullptr);
    UiEvent event{};
    event.nativeMessage = 0x201;
    sink->onUiEvent(event);
    // The native message number arrives at the movie unchanged, and exactly once.
    EXPECT_EQ(host().events, (std::vector<u32>{0x201}));

    // Keyboard focus: the movie's, held in the distributor until another takes it.
    basic()->setUiFocus(true);
    EXPECT_NE(focus.keyboardFocus(), nullptr);
    // Taking the focus away in the distributor has to reach the movie as well: it records true
    // when the element gains focus and false here.
    focus.setKeyboardFocus(nullptr);
    EXPECT_EQ(host().focus, (std::vector<bool>{true, false}));
}

}  // namespace
