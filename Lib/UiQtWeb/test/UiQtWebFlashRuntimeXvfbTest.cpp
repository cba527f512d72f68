// Flash movies written by the tests (TestSupport/SwfWriter.h) played by Ruffle inside Qt WebEngine
// under Xvfb, through the movie host: commands and variables, calls in the XML form, requests
// through the request monikers and others blocked, drawing composed over black and white, hit
// tests, the pages that stand in for missing movies, and the runtime without the player's files.
// Each case runs in a child process with its own Xvfb (one Qt application object per process).
#include "UiQtWeb/UiQtWebFlashRuntime.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "UiQtWeb/FancyAvManRequester.h"

#include "UiWin32/FancyStream.h"
#include "UiWin32/Win32UiFlashMovie.h"

#include "GoldenImage.h"
#include "NarrowText.h"
#include "RecordingNativeDesktop.h"
#include "QtWebTestSupport.h"
#include "RecordingFlashMovieUser.h"
#include "RunInChild.h"
#include "SwfWriter.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kPort = 4711;

using RecordingUser = RecordingFlashMovieUser;

// Answers service requests and serves resources itself, later, as the local services would.
class ServingRequester final : public PiFancyRequester
{
public:
    std::vector<std::string> asked;
    std::string answer = "&v=served&";
    std::string resource;  // the bytes of every resource
    bool startRequest(const FancyMonikerUrl& url, FancyStream* stream) override
    {
        if (url.kind == FancyMonikerUrl::Kind::Resource) {
            asked.push_back(Narrow(url.path));
            QTimer::singleShot(0, [this, stream] { stream->onResourceAnswer(resource); });
        } else {
            asked.push_back(Narrow(url.service) + "/" + Narrow(url.command));
            QTimer::singleShot(0, [this, stream] { stream->onServiceAnswer(answer); });
        }
        return true;
    }
    void cancelRequest(FancyStream*) override {}
};

// A folder of the test's own (movies, pages and the engine's data).
std::string Scratch()
{
    return QtWebScratchFolder("zamta-flash");
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    QFile out(QString::fromStdString(path));
    out.open(QIODevice::WriteOnly);
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::string ReadFile(const std::string& path)
{
    QFile in(QString::fromStdString(path));
    in.open(QIODevice::ReadOnly);
    return in.readAll().toStdString();
}

const std::string& PlayerFolder()
{
    static const std::string folder = ZamtaBuildTreeDir("../resources/ruffle");
    return folder;
}

// The application object, the engine's environment and the runtime's settings.
void StartQt(UiQtWebFlashSettings settings = {})
{
    settings.localPort = kPort;
    settings.renderer = "canvas";
    if (settings.pagesFolder.empty())
        settings.pagesFolder = ZamtaTestDataDir("resources/flash");
    UiQtWebSetFlashSettings(settings);
    StartQtWeb(Scratch());
}

// A movie host over the player at (x, y), width x height.
struct Rig
{
    VirtualQueue queue;
    RecordingDesktop desktop;
    RecordingUser user;
    Win32UiFlashMovie host;
    explicit Rig(int width = 60, int height = 40, int x = 0, int y = 0)
        : host(NewFlashRuntime(PlayerFolder()), &desktop, queue.queue(), nullptr)
    {
        host.setUiFlashMovieUser(&user);
        host.setPosition(x, y);
        host.setWidth(width);
        host.setHeight(height);
    }
    bool play(const std::string& movieFile)
    {
        host.loadMovie(Wide(movieFile));
        return host.activated() && PumpQtUntil([this] { return host.readyState() == 4; }, 60);
    }
};


// ExternalInterface.call(name, argument) with the answer dropped.
void CallOut(SwfActions& a, const std::string& name, const std::string& argument)
{
    a.pushString(argument).pushString(name).callOn("flash.external.ExternalInterface", "call", 2).pop();
}

std::string CommandsAndVariables()
{
    StartQt();
    TestLogCapture log(u"UiWin32");
    Rig rig;
    FlashInitialSource source;
    source.homeAvMan = u"avman.example:1234";
    rig.host.setInitialSource(source);
    SwfWriter swf(60, 40, 30);
    SwfActions a;
    a.pushString("msg=hello%0Aforged%20line&level=3").fscommandOfTop("Log");
    a.pushString("Zamta_HomeAvMan").getVariable().fscommandOfTop("Echo");
    CallOut(a, "closeWindow", "by call");
    a.stop();
    swf.doAction(a);
    swf.showFrame();
    const std::string movie = Scratch() + "/commands.swf";
    WriteFile(movie, swf.finish());
    CHECK(rig.play(movie));
    // An initial variable reached _root and came back by FSCommand; a command the movie called
    // through ExternalInterface reached the dispatch like an FSCommand.
    CHECK(PumpQtUntil([&] { return rig.user.saw("Echo avman.example:1234") && rig.user.saw("close by call"); }, 20));
    // The Log command reached the dispatch: its priority, its line break escaped.
    CHECK(log.has(u"hello\\nforged line", 3));
    // Without a SetVariable callback a variable set after loading is lost, said once.
    rig.host.setFlashVariable(u"late", u"1");
    rig.host.setFlashVariable(u"later", u"2");
    CHECK(PumpQtUntil([&] { return log.contains(u"has no SetVariable callback"); }, 10));
    PumpQtUntil([] { return false; }, 0.5);
    CHECK(log.count(u"has no SetVariable callback") == 1);
    return "";
}

std::string CallbacksAnswerCalls()
{
    StartQt();
    Rig rig;
    SwfWriter swf(60, 40, 30);
    SwfActions echo;
    echo.pushString("a").getVariable().returnValue();
    SwfActions setter;
    setter.pushString("k").getVariable().pushString("v").getVariable().setVariable();
    setter.pushString("k").getVariable().pushString("=").stringAdd();
    setter.pushString("k").getVariable().getVariable().stringAdd().fscommandOfTop("Set");
    SwfActions a;
    a.defineFunction({"a"}, echo).pushNull().pushString("echo").callOn("flash.external.ExternalInterface",
                                                                      "addCallback", 3).pop();
    a.defineFunction({"k", "v"}, setter).pushNull().pushString("SetVariable")
        .callOn("flash.external.ExternalInterface", "addCallback", 3).pop();
    a.pushString("").fscommandOfTop("Ready");
    a.stop();
    swf.doAction(a);
    swf.showFrame();
    const std::string movie = Scratch() + "/callbacks.swf";
    WriteFile(movie, swf.finish());
    CHECK(rig.play(movie));
    CHECK(PumpQtUntil([&] { return rig.user.saw("Ready "); }, 20));
    // The host's call reaches the movie's callback; the answer comes in the XML return form.
    rig.host.callFunction(u"<invoke name=\"echo\" returntype=\"xml\"><arguments><string>a &amp; &lt;b&gt;</string>"
                          u"</arguments></invoke>");
    CHECK(PumpQtUntil([&] { return rig.user.saw("callResult <string>a &amp; &lt;b&gt;</string>"); }, 10));
    // A variable set after loading goes through the movie's SetVariable callback.
    rig.host.setFlashVariable(u"colour", u"teal");
    CHECK(PumpQtUntil([&] { return rig.user.saw("Set colour=teal"); }, 10));
    return "";
}

// An AS3 movie: its script registers an "echo" callback that gives back its argument.
std::string CallbacksOfAnAs3MovieAnswerCalls()
{
    StartQt();
    Rig rig;
    SwfWriter swf(60, 40, 30, 10, true);
    SwfAbc abc;
    SwfAbc::Code echoBody;
    echoBody.getLocal(1).returnValue();
    const uint32_t echo = abc.method(1, echoBody, 1, 2);
    SwfAbc::Code init;
    init.getLocal(0).pushScope().getLex(abc.qname("flash.external", "ExternalInterface"));
    init.pushString(abc.string("echo")).newFunction(echo).callPropVoid(abc.qname("", "addCallback"), 2);
    init.returnVoid();
    abc.script(abc.method(0, init, 3, 1));
    swf.doAbc(abc.finish());
    swf.showFrame();
    const std::string movie = Scratch() + "/callbacks3.swf";
    WriteFile(movie, swf.finish());
    CHECK(rig.play(movie));
    // Called until the movie has registered its callback; the answer comes in the XML return form.
    const char16_t* call = u"<invoke name=\"echo\" returntype=\"xml\"><arguments><string>x &amp; &lt;y&gt;</string>"
                           u"</arguments></invoke>";
    const std::string answer = "callResult <string>x &amp; &lt;y&gt;</string>";
    bool answered = false;
    for (int attempt = 0; attempt < 40 && !answered; ++attempt) {
        rig.host.callFunction(call);
        answered = PumpQtUntil([&] { return rig.user.saw(answer); }, 0.5);
    }
    CHECK(answered);
    return "";
}

std::string RequestsThroughMonikers()
{
    ServingRequester requester;
    VirtualQueue streams;
    UiQtWebFlashSettings settings;
    settings.requester = &requester;
    settings.queue = streams.queue();
    StartQt(settings);
    TestLogCapture log(u"UiWin32");
    Rig rig;
    const std::string local = "http://127.0.0.1:" + std::to_string(kPort) + "/svc/cmd";
    const std::string elsewhere = "http://127.0.0.1:" + std::to_string(kPort + 1) + "/svc/other";
    SwfWriter swf(60, 40, 30);
    SwfActions first;
    first.pushString(elsewhere).pushString("_root").getUrl2(0xc0);
    first.pushString(local).pushString("_root").getUrl2(0xc0);
    swf.doAction(first);
    swf.showFrame();
    SwfActions report;
    report.pushString("v").getVariable().fscommandOfTop("Got");
    swf.doAction(report);
    swf.showFrame();
    SwfActions loop;
    loop.gotoFrame(1).play();
    swf.doAction(loop);
    swf.showFrame();
    // The movie itself is a resource of the client's, served through a request moniker.
    requester.resource = swf.finish();
    CHECK(rig.play("http://127.0.0.1:" + std::to_string(kPort) + "/Resources/ui/requests.swf"));
    // The local URL was bound through a request moniker and its answer's variables loaded.
    CHECK(PumpQtUntil([&] { return rig.user.saw("Got served"); }, 20));
    CHECK(requester.asked == (std::vector<std::string>{"/Resources/ui/requests.swf", "svc/cmd"}));
    // The other port's URL never left the page.
    CHECK(PumpQtUntil([&] { return log.contains(Wide("request for " + elsewhere + " blocked")); }, 10));
    return "";
}

std::string DrawingAndHits()
{
    StartQt();
    // The stage at (5, 7) of its parent; a red square of alpha 128 at (10, 10) of the stage.
    Rig rig(60, 40, 5, 7);
    SwfWriter swf(60, 40, 30);
    swf.rectangle(10, 10, 20, 20, 255, 0, 0, 128);
    SwfActions a;
    a.pushString("").fscommandOfTop("Drawn");
    a.stop();
    swf.doAction(a);
    swf.showFrame();
    const std::string movie = Scratch() + "/square.swf";
    WriteFile(movie, swf.finish());
    CHECK(rig.play(movie));
    CHECK(PumpQtUntil([&] { return rig.user.saw("Drawn "); }, 20));
    CHECK(PumpQtUntil([&] { return rig.user.invalidations > 0 && rig.host.hitTest(5 + 20, 7 + 20); }, 10));
    PumpQtUntil([] { return false; }, 0.5);
    std::vector<u8> pixels(60 * 40 * 4, 0x5a);
    GrasterDesc raster;
    raster.width = 60;
    raster.height = 40;
    raster.setFormat(GraFormatRgba);
    raster.stride = 60 * 4;
    raster.data = pixels.data();
    CHECK(!rig.host.repaint(raster, {0, 0, 60, 40}));
    const auto at = [&](int x, int y) { return &pixels[(static_cast<size_t>(y) * 60 + x) * 4]; };
    // Premultiplied (128, 0, 0, 128) is (128, 0, 0) over black and (255, 127, 127) over white: alpha
    // 255 - 127 = 128 and the average colour (191, 63, 63).
    const u8* inside = at(20, 20);
    const auto near = [](int got, int want) { return std::abs(got - want) <= 2; };
    CHECK(near(inside[0], 191) && near(inside[1], 63) && near(inside[2], 63) && near(inside[3], 128));
    const u8* outside = at(45, 30);
    CHECK(outside[3] == 0);
    // A transparent pixel is not hit; a drawn one is (parent-window pixels).
    CHECK(rig.host.hitTest(5 + 20, 7 + 20));
    CHECK(!rig.host.hitTest(5 + 45, 7 + 30));
    CHECK(!rig.host.hitTest(5 + 9, 7 + 9));
    const std::string golden = CompareWithGolden(pixels, 60, 40, "half_red_square");
    CHECK(golden.empty());
    // The square drawn opaque (alpha 255: colour 255, 0, 0) does not match.
    if (std::getenv("ZAMTA_UPDATE_GOLDENS") == nullptr) {
        std::vector<u8> opaque = pixels;
        for (int y = 10; y < 30; ++y) {
            for (int x = 10; x < 30; ++x) {
                u8* p = &opaque[(static_cast<size_t>(y) * 60 + x) * 4];
                p[0] = 255;
                p[1] = p[2] = 0;
                p[3] = 255;
            }
        }
        CHECK(!CompareWithGolden(opaque, 60, 40, "half_red_square").empty());
    }
    return "";
}

std::string FallbackPage()
{
    // A pages folder of the test's: the host's scripts and a page for the missing movie.
    const std::string pages = Scratch() + "/flash";
    QDir().mkpath(QString::fromStdString(pages + "/pages"));
    const std::string shipped = ZamtaTestDataDir("resources/flash");
    WriteFile(pages + "/host.js", ReadFile(shipped + "/host.js"));
    WriteFile(pages + "/pages/hud.html",
              "<!DOCTYPE html><html><head><script src=\"../qwebchannel.js\"></script>"
              "<script src=\"../host.js\"></script><style>body{margin:0;background:transparent}"
              "#box{position:absolute;left:4px;top:4px;width:10px;height:10px;background:#0000ff}</style></head>"
              "<body><div id=\"box\"></div><script>window.onZamtaStart = function (p) {"
              " zamta.fsCommand('PageUp', p.Zamta_HomeAvMan); };</script></body></html>");
    UiQtWebFlashSettings settings;
    settings.pagesFolder = pages;
    StartQt(settings);
    Rig rig(30, 20);
    FlashInitialSource source;
    source.homeAvMan = u"home";
    rig.host.setInitialSource(source);
    CHECK(rig.play(Scratch() + "/hud.swf"));
    CHECK(PumpQtUntil([&] { return rig.user.saw("PageUp home"); }, 20));
    CHECK(PumpQtUntil([&] { return rig.host.hitTest(8, 8); }, 10));
    CHECK(!rig.host.hitTest(20, 15));
    // A missing movie without a page is not played.
    Rig other(30, 20);
    other.host.loadMovie(Wide(Scratch() + "/nothing.swf"));
    CHECK(!other.host.activated());
    return "";
}

TEST(UiQtWebFlashRuntimeXvfbTest, CommandsAndVariables)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(CommandsAndVariables);
}

TEST(UiQtWebFlashRuntimeXvfbTest, CallbacksAnswerCalls)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(CallbacksAnswerCalls);
}

TEST(UiQtWebFlashRuntimeXvfbTest, CallbacksOfAnAs3MovieAnswerCalls)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(CallbacksOfAnAs3MovieAnswerCalls);
}

TEST(UiQtWebFlashRuntimeXvfbTest, RequestsThroughMonikers)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(RequestsThroughMonikers);
}

TEST(UiQtWebFlashRuntimeXvfbTest, DrawingAndHits)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(DrawingAndHits);
}

TEST(UiQtWebFlashRuntimeXvfbTest, FallbackPage)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(FallbackPage);
}

TEST(UiQtWebFlashRuntimeTest, WithoutThePlayersFilesNothingPlays)
{
    TestLogCapture log(u"UiWin32");
    PiFlashRuntime* runtime = NewFlashRuntime("/nonexistent/ruffle");
    EXPECT_FALSE(runtime->load(u"/tmp/movie.swf", {}, nullptr));
    EXPECT_TRUE(log.has(u"Flash movies cannot play: the Flash player's files are missing from /nonexistent/ruffle\n", 2));
    runtime->releaseRuntime();
}

// The client sets its environment at start-up; what the settings leave unset comes from it.
TEST(UiQtWebFlashRuntimeTest, SettingsLeftUnsetComeFromTheClientsFlashEnvironment)
{
    UiQtWebSetFlashSettings({});
    EXPECT_EQ(UiQtWebFlashSettingsNow().localPort, -1);
    EXPECT_EQ(UiQtWebFlashSettingsNow().requester, nullptr);

    PoxHashingEnvironment* hashing = NewHashingEnvironment();
    PixEnvironment* env = hashing->environment();
    VirtualQueue queue;
    PoxAvManClientFactory* factory = NewAvManClientFactory();
    env->setVariable(EventQueueEnvName, queue.queue());
    SetAvManClientFactory(env, factory);
    Win32SetFlashEnvironment(env);
    // No port yet: every URL is remote.
    EXPECT_EQ(UiQtWebFlashSettingsNow().localPort, -1);
    env->setIntegerVariable(StringId(u"clientAppPort"), 4321);
    UiQtWebFlashSettings now = UiQtWebFlashSettingsNow();
    EXPECT_EQ(now.localPort, 4321);
    EXPECT_EQ(now.queue, queue.queue());
    auto* requester = dynamic_cast<FancyAvManRequester*>(now.requester);
    ASSERT_NE(requester, nullptr);
    EXPECT_EQ(requester->factory(), factory);

    // What the settings give stays.
    VirtualQueue own;
    UiQtWebFlashSettings set;
    set.localPort = 9999;
    set.queue = own.queue();
    UiQtWebSetFlashSettings(set);
    now = UiQtWebFlashSettingsNow();
    EXPECT_EQ(now.localPort, 9999);
    EXPECT_EQ(now.queue, own.queue());
    EXPECT_EQ(now.requester, requester);

    Win32SetFlashEnvironment(nullptr);
    UiQtWebSetFlashSettings({});
    EXPECT_EQ(UiQtWebFlashSettingsNow().requester, nullptr);
    SetAvManClientFactory(env, nullptr);
    requester->setFactory(nullptr);
    factory->deleteMe();
    hashing->deleteMe();
}

}  // namespace
