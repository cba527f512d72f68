// The installed pages that stand in for the emotions bar, communicator, message bar, shortcut bar,
// fun finder, ChangeMe, volume sliders and compass movies, played through the movie host inside Qt
// WebEngine under Xvfb: the first three fetch their versioned XML documents from the client's local
// services, the others follow variables the host sets while they run; each shows what it has
// (golden pictures) and a click sends the movie's command.
// Each case runs in a child process with its own Xvfb (one Qt application object per process).
#include "UiQtWeb/UiQtWebFlashRuntime.h"

#include "UiWin32/FancyStream.h"
#include "UiWin32/Win32UiFlashMovie.h"

#include "GoldenImage.h"
#include "NarrowText.h"
#include "QtWebTestSupport.h"
#include "RecordingFlashMovieUser.h"
#include "RecordingNativeDesktop.h"
#include "RunInChild.h"
#include "VirtualQueue.h"
#include "XvfbServer.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kPort = 4711;

using RecordingUser = RecordingFlashMovieUser;

// Answers every service request with the document it holds, as the versioned XML service does.
class DocumentServer final : public PiFancyRequester
{
public:
    std::vector<std::string> asked;
    std::string answer;
    bool startRequest(const FancyMonikerUrl& url, FancyStream* stream) override
    {
        asked.push_back(Narrow(url.service) + "/" + Narrow(url.command));
        QTimer::singleShot(0, [this, stream] { stream->onServiceAnswer(answer); });
        return true;
    }
    void cancelRequest(FancyStream*) override {}
    bool askedFor(const std::string& what) const
    {
        return std::find(asked.begin(), asked.end(), what) != asked.end();
    }
};

struct Rig
{
    VirtualQueue queue;
    RecordingDesktop desktop;
    RecordingUser user;
    Win32UiFlashMovie host;
    int width;
    int height;
    Rig(DocumentServer* server, int w, int h)
        : host((Start(server, queue.queue()), NewFlashRuntime(ZamtaBuildTreeDir("../resources/ruffle"))), &desktop,
               queue.queue(), nullptr),
          width(w), height(h)
    {
        host.setUiFlashMovieUser(&user);
        host.setPosition(0, 0);
        host.setWidth(w);
        host.setHeight(h);
        FlashInitialSource source;
        source.homeAvMan = u"http://127.0.0.1:4711/";
        host.setInitialSource(source);
    }
    static void Start(DocumentServer* server, PiEventQueue* streams)
    {
        UiQtWebFlashSettings settings;
        settings.localPort = kPort;
        settings.renderer = "canvas";
        settings.pagesFolder = ZamtaTestDataDir("resources/flash");
        settings.requester = server;
        settings.queue = streams;
        UiQtWebSetFlashSettings(settings);
        StartQtWeb(QtWebScratchFolder("zamta-pages"));
    }
    // The page of the movie's base name stands in for the missing movie.
    bool play(const std::string& base)
    {
        host.loadMovie(Wide(QtWebScratchFolder("zamta-pages") + "/" + base + ".swf"));
        return host.activated() && PumpQtUntil([this] { return host.readyState() == 4; }, 60);
    }
    // A movie named by a bare name or an address: the page of its base name plays instead.
    bool playNamed(const std::u16string& url)
    {
        host.loadMovie(url);
        return host.activated() && PumpQtUntil([this] { return host.readyState() == 4; }, 60);
    }
    void click(int x, int y) { ClickMovie(host, x, y); }
    // Clicks along the row y from left to right (step pixels apart, up to x = end), waiting a
    // little after each and at the end; gives the messages the clicks brought, once each, in the
    // order they came.
    std::vector<std::string> clickAlong(int y, int step, int end)
    {
        const size_t first = user.messages.size();
        for (int x = step / 2; x < end; x += step) {
            const size_t seen = user.messages.size();
            click(x, y);
            PumpQtUntil([&] { return user.messages.size() > seen; }, 0.08);
        }
        PumpQtUntil([] { return false; }, 0.5);
        std::vector<std::string> brought;
        for (size_t i = first; i < user.messages.size(); ++i)
            if (std::find(brought.begin(), brought.end(), user.messages[i]) == brought.end())
                brought.push_back(user.messages[i]);
        return brought;
    }
    // The page drawn, RGBA rows top-down.
    std::vector<u8> picture()
    {
        std::vector<u8> pixels(static_cast<size_t>(width * height * 4), 0);
        GrasterDesc raster;
        raster.width = width;
        raster.height = height;
        raster.setFormat(GraFormatRgba);
        raster.stride = width * 4;
        raster.data = pixels.data();
        host.repaint(raster, {0, 0, width, height});
        return pixels;
    }
};


// The picture with a band of rows painted over: it must not pass for the golden.
std::vector<u8> Spoiled(std::vector<u8> rgba, int width, int top, int rows)
{
    for (int y = top; y < top + rows; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                rgba[(static_cast<size_t>(y) * width + x) * 4 + c] = c == 3 ? 255 : 0;
    return rgba;
}

bool UpdatingGoldens()
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    return update != nullptr && std::string(update) == "1";
}

const char* const kEmotions =
    "<Answer>\n<Result>1</Result>\n<version>3</version>\n<EmotionsBarData>"
    "<Bank><Selected>1</Selected><Title>Happy</Title>"
    "<Emotion><Text>action=emotions&amp;name=smile</Text><Enabled>1</Enabled></Emotion>"
    "<Emotion><Text>:D</Text><Enabled>0</Enabled></Emotion></Bank>"
    "<Bank><Selected>0</Selected><Title>&lt;b&gt;Sad&lt;/b&gt;</Title>"
    "<Emotion><Text>:(</Text><Enabled>1</Enabled></Emotion></Bank>"
    "</EmotionsBarData></Answer>\n";

std::string EmotionsBarPage()
{
    DocumentServer server;
    server.answer = kEmotions;
    Rig rig(&server, 240, 22);
    CHECK(rig.play("EmotionsBar"));
    CHECK(PumpQtUntil([&] { return server.askedFor("VersionedXmlSvc/emotionBarData"); }, 20));
    // The page asks again with the version it got, and shows the emotions.
    CHECK(PumpQtUntil([&] { return server.asked.size() >= 2; }, 20));
    PumpQtUntil([] { return false; }, 1.0);
    const std::vector<u8> shown = rig.picture();
    const std::string golden = CompareWithGolden(shown, 240, 22, "emotions_bar_page");
    CHECK(golden.empty());
    if (!UpdatingGoldens())
        CHECK(!CompareWithGolden(Spoiled(shown, 240, 4, 14), 240, 22, "emotions_bar_page").empty());
    // The first emotion's button, after the title "Happy": a GUI command from the page.
    for (int x = 40; x < 120 && !rig.user.saw("guiCommand action=emotions&name=smile"); x += 4) {
        rig.click(x, 11);
        PumpQtUntil([&] { return rig.user.saw("guiCommand action=emotions&name=smile"); }, 0.3);
    }
    CHECK(rig.user.saw("guiCommand action=emotions&name=smile"));
    return "";
}

const char* const kCommunicator =
    "<Answer>\n<Result>1</Result>\n<version>2</version>\n<CommunicatorData>"
    "<Folder><Name>Nearby</Name><Avatar><Doid>20</Doid><Name>Ann</Name><Avail>Away</Avail><Group>None</Group>"
    "<ClientType>3d</ClientType></Avatar></Folder>"
    "<Folder><Name>My Buddies - Online</Name><Avatar><Doid>30</Doid><Name>Bob &lt;i&gt;</Name>"
    "<Avail>Available</Avail><Group>Buddy</Group><ClientType>3d</ClientType></Avatar></Folder>"
    "</CommunicatorData></Answer>\n";

std::string CommunicatorPage()
{
    DocumentServer server;
    server.answer = kCommunicator;
    Rig rig(&server, 200, 120);
    CHECK(rig.playNamed(u"http://127.0.0.1:4711/Resources/ui/Communicator.swf?v=2"));
    CHECK(PumpQtUntil([&] { return server.askedFor("VersionedXmlSvc/communicatorData"); }, 20));
    CHECK(PumpQtUntil([&] { return server.asked.size() >= 2; }, 20));
    PumpQtUntil([] { return false; }, 1.0);
    const std::vector<u8> shown = rig.picture();
    const std::string golden = CompareWithGolden(shown, 200, 120, "communicator_page");
    CHECK(golden.empty());
    if (!UpdatingGoldens())
        CHECK(!CompareWithGolden(Spoiled(shown, 200, 40, 20), 200, 120, "communicator_page").empty());
    // The buddy's row (below "Nearby", Ann, and the buddies' heading) opens an IM with him.
    for (int y = 40; y < 100 && !rig.user.saw("guiCommand action=im&av=30"); y += 3) {
        rig.click(40, y);
        PumpQtUntil([&] { return rig.user.saw("guiCommand action=im&av=30"); }, 0.3);
    }
    CHECK(rig.user.saw("guiCommand action=im&av=30"));
    return "";
}

// The bar's variables as the menu support hands them over when the configuration changed.
const char16_t* const kShortcutBarConfiguration[][2] = {
    {u"Zamta_ConfigurationChanged", u"1"}, {u"Zamta_ThisPlaceEnabled", u"0"},  {u"Zamta_InStandardView", u"1"},
    {u"Zamta_InBodyView", u"0"},           {u"Zamta_AerialViewAllowed", u"1"}, {u"Zamta_EmotionsFlashing", u"1"},
    {u"Zamta_LastWindowAvailable", u"1"},  {u"Zamta_LastWindowTitle", u"Map <b>"},
};

std::string ShortcutBarPage()
{
    DocumentServer server;
    Rig rig(&server, 480, 24);
    CHECK(rig.play("ShortcutBar"));
    PumpQtUntil([] { return false; }, 1.0);
    const std::vector<u8> unconfigured = rig.picture();
    // Before the client said anything, the shortcuts that need its word do nothing: no aerial
    // view, no place, no last window (the close box at the right end is left alone).
    const std::vector<std::string> first = rig.clickAlong(12, 6, 440);
    CHECK(first == (std::vector<std::string>{"guiCommand action=setView&viewId=standard",
                                             "guiCommand action=setView&viewId=body", "guiCommand action=emotions"}));
    // Variables set once the page runs reach it through its SetVariable callback.
    for (const auto& [key, value] : kShortcutBarConfiguration)
        rig.host.setFlashVariable(key, value);
    PumpQtUntil([] { return false; }, 1.0);
    const std::vector<u8> shown = rig.picture();
    CHECK(shown != unconfigured);
    const std::string golden = CompareWithGolden(shown, 480, 24, "shortcut_bar_page");
    CHECK(golden.empty());
    if (!UpdatingGoldens())
        CHECK(!CompareWithGolden(Spoiled(shown, 480, 8, 8), 480, 24, "shortcut_bar_page").empty());
    // Now the aerial view and the last window answer; the place stays off; the close box asks
    // the client to close the strip (the host's user hears of the command as well).
    const std::vector<std::string> second = rig.clickAlong(12, 6, 480);
    CHECK(second == (std::vector<std::string>{"guiCommand action=setView&viewId=standard",
                                              "guiCommand action=setView&viewId=body",
                                              "guiCommand action=setView&viewId=aerialLow", "guiCommand action=emotions",
                                              "guiCommand action=restoreLastWindow", "close ",
                                              "closeWindow "}));
    return "";
}

std::string FunFinderPage()
{
    DocumentServer server;
    Rig rig(&server, 640, 34);
    CHECK(rig.play("FunFinder"));
    PumpQtUntil([] { return false; }, 1.0);
    const std::vector<u8> shown = rig.picture();
    const std::string golden = CompareWithGolden(shown, 640, 34, "fun_finder_page");
    CHECK(golden.empty());
    if (!UpdatingGoldens())
        CHECK(!CompareWithGolden(Spoiled(shown, 640, 10, 12), 640, 34, "fun_finder_page").empty());
    // Each finder is a GUI command; the close box asks the client to close the strip.
    const std::vector<std::string> brought = rig.clickAlong(17, 6, 640);
    CHECK(brought == (std::vector<std::string>{"guiCommand action=zamtaCentral", "guiCommand action=happeningNow",
                                               "guiCommand action=activities", "guiCommand action=places",
                                               "guiCommand action=clubs", "guiCommand action=map",
                                               "guiCommand action=shop", "close ", "closeWindow "}));
    return "";
}

// Every message the clicks over the rows from y = top down to the page's bottom brought, once each.
std::vector<std::string> ClickRows(Rig& rig, int top)
{
    std::vector<std::string> brought;
    for (int y = top; y < rig.height; y += 12)
        for (const std::string& m : rig.clickAlong(y, 12, rig.width))
            if (std::find(brought.begin(), brought.end(), m) == brought.end())
                brought.push_back(m);
    return brought;
}

std::string ChangeMePage()
{
    DocumentServer server;
    Rig rig(&server, 320, 170);
    CHECK(rig.play("ChangeMe"));
    PumpQtUntil([] { return false; }, 1.0);
    // Outside a spa only the wardrobe answers (the title row with the close box is left alone).
    const std::vector<std::string> wardrobe = ClickRows(rig, 26);
    CHECK(wardrobe == (std::vector<std::string>{"guiCommand action=organizer&folder=wardrobe",
                                                "guiCommand action=shop"}));
    // In a spa the treatments show, told once the page runs.
    rig.host.setFlashVariable(u"Zamta_TreatmentsEnabled", u"1");
    PumpQtUntil([] { return false; }, 1.0);
    const std::vector<u8> shown = rig.picture();
    const std::string golden = CompareWithGolden(shown, 320, 170, "change_me_page");
    CHECK(golden.empty());
    if (!UpdatingGoldens())
        CHECK(!CompareWithGolden(Spoiled(shown, 320, 100, 20), 320, 170, "change_me_page").empty());
    const std::vector<std::string> treatments = ClickRows(rig, 26);
    CHECK(treatments == (std::vector<std::string>{"guiCommand action=organizer&folder=wardrobe",
                                                  "guiCommand action=shop", "requestCameraCut focus=1",
                                                  "requestCameraCut focus=2", "requestCameraCut focus=3",
                                                  "requestCameraCut focus=4", "requestChangeMeLeave "}));
    // The client asking to leave: the page answers with its leave command.
    rig.user.messages.clear();
    rig.host.setFlashVariable(u"Zamta_UserRequestsLeave", u"1");
    CHECK(PumpQtUntil([&] { return rig.user.saw("requestChangeMeLeave "); }, 10));
    // The close box at the title's right end (the host's user hears of the command as well).
    CHECK(rig.clickAlong(11, 4, 320) == (std::vector<std::string>{"close ", "closeWindow "}));
    return "";
}

// The first message the clicks along the row brought that begins with prefix ("" without one).
std::string FirstWith(const std::vector<std::string>& brought, const std::string& prefix)
{
    for (const std::string& m : brought)
        if (m.rfind(prefix, 0) == 0)
            return m;
    return "";
}

std::string VolumeSlidersPage()
{
    DocumentServer server;
    Rig rig(&server, 200, 200);
    CHECK(rig.play("volumesliders"));
    // The four stored values, as the sliders send them when their window opens.
    rig.host.setFlashVariable(u"Zamta_EnvironmentVolume", u"0.25");
    rig.host.setFlashVariable(u"Zamta_VoiceVolume", u"0.5");
    rig.host.setFlashVariable(u"Zamta_MusicVolume", u"0.75");
    rig.host.setFlashVariable(u"Zamta_MuteAllSound", u"0");
    PumpQtUntil([] { return false; }, 1.0);
    const std::vector<u8> shown = rig.picture();
    const std::string golden = CompareWithGolden(shown, 200, 200, "volume_sliders_page");
    CHECK(golden.empty());
    if (!UpdatingGoldens()) {
        CHECK(!CompareWithGolden(Spoiled(shown, 200, 24, 12), 200, 200, "volume_sliders_page").empty());
        // Other values do not pass for the golden either.
        rig.host.setFlashVariable(u"Zamta_MusicVolume", u"0.3");
        PumpQtUntil([] { return false; }, 1.0);
        CHECK(!CompareWithGolden(rig.picture(), 200, 200, "volume_sliders_page").empty());
    }

    // The mute switch below the sliders sets the preference; once muted, it clears it.
    const std::vector<std::string> mute = rig.clickAlong(163, 20, 200);
    CHECK(mute == (std::vector<std::string>{"guiCommand action=setpreference&pref=MuteAllSound&value=1"}));
    rig.host.setFlashVariable(u"Zamta_MuteAllSound", u"1");
    PumpQtUntil([] { return false; }, 0.5);
    const std::vector<std::string> unmute = rig.clickAlong(163, 20, 200);
    CHECK(unmute == (std::vector<std::string>{"guiCommand action=setpreference&pref=MuteAllSound&value=0"}));

    // The right end of the voice slider sets the voice volume near the top of its range.
    rig.user.messages.clear();
    const std::string prefix = "guiCommand action=setpreference&pref=VoiceVolume&value=";
    for (int x = 191; x > 170 && FirstWith(rig.user.messages, prefix).empty(); x -= 3) {
        rig.click(x, 129);
        PumpQtUntil([&] { return !FirstWith(rig.user.messages, prefix).empty(); }, 0.3);
    }
    const std::string voice = FirstWith(rig.user.messages, prefix);
    CHECK(!voice.empty());
    CHECK(std::atof(voice.c_str() + prefix.size()) >= 0.9);

    // Music not allowed: its slider takes no clicks.
    rig.host.setFlashVariable(u"Zamta_MusicEnabled", u"0");
    PumpQtUntil([] { return false; }, 0.5);
    rig.user.messages.clear();
    for (int x = 20; x < 190; x += 30)
        rig.click(x, 89);
    PumpQtUntil([] { return false; }, 0.5);
    CHECK(FirstWith(rig.user.messages, "guiCommand").empty());

    // The close box at the title's right end.
    CHECK(rig.clickAlong(12, 4, 200) == (std::vector<std::string>{"close ", "closeWindow "}));
    return "";
}

std::string CompassPage()
{
    DocumentServer server;
    Rig rig(&server, 200, 200);
    CHECK(rig.play("compass"));
    // Heading east: the client sends -90 and north turns to the left.
    rig.host.setFlashVariable(u"Zamta_AvHeading", u"-90");
    PumpQtUntil([] { return false; }, 1.0);
    const std::vector<u8> east = rig.picture();
    const std::string golden = CompareWithGolden(east, 200, 200, "compass_page");
    CHECK(golden.empty());
    if (!UpdatingGoldens()) {
        rig.host.setFlashVariable(u"Zamta_AvHeading", u"0");
        PumpQtUntil([] { return false; }, 1.0);
        CHECK(!CompareWithGolden(rig.picture(), 200, 200, "compass_page").empty());
    }
    // The close box in the top right corner.
    CHECK(rig.clickAlong(13, 4, 200) == (std::vector<std::string>{"close ", "closeWindow "}));
    return "";
}

TEST(UiQtWebPagesXvfbTest, VolumeSlidersPage)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(VolumeSlidersPage);
}

TEST(UiQtWebPagesXvfbTest, CompassPage)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(CompassPage);
}

TEST(UiQtWebPagesXvfbTest, ChangeMePage)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(ChangeMePage);
}

TEST(UiQtWebPagesXvfbTest, ShortcutBarPage)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(ShortcutBarPage);
}

TEST(UiQtWebPagesXvfbTest, FunFinderPage)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(FunFinderPage);
}

// The messages as the message manager writes them: a summons waiting for an answer, a note to
// the user with no answers, and a marketing note whose Ok nobody waits for; the texts escaped.
const char* const kMessages =
    "<Answer>\n<Result>1</Result>\n<version>3</version>\n<MessageBarData>"
    "<Msg><Type>Info</Type><Priority>2</Priority><Text>Welcome back &lt;b&gt;Ann&lt;/b&gt;</Text><Id>8</Id>"
    "<Sound>1</Sound></Msg>"
    "<Msg><Type>Summon</Type><Priority>0</Priority><Text>Bob summons you to the Plaza</Text><Id>7</Id>"
    "<Sound>1</Sound><Response><Button0>Go</Button0><Button1>Stay</Button1></Response></Msg>"
    "<Msg><Type>MktgInfo</Type><Priority>1</Priority><Text>A new island opens today</Text><Id>9</Id>"
    "<Sound>0</Sound><Response><RespNullId>1</RespNullId><Button0>Ok</Button0></Response></Msg>"
    "</MessageBarData></Answer>\n";

// What was added since: the marketing note cancelled, summons accepted without asking, an IM
// request with half a second to answer, and a gift note nobody waits for.
const char* const kMoreMessages =
    "<Answer>\n<Result>1</Result>\n<version>4</version>\n<MessageBarData>"
    "<CancelMsg><Id>9</Id></CancelMsg>"
    "<AutoAcceptedMsg><Type>Summon</Type></AutoAcceptedMsg>"
    "<Msg><Type>Summon</Type><Priority>0</Priority><Text>Cy summons you</Text><Id>10</Id><Sound>1</Sound>"
    "<Response><Button0>Go</Button0><Button1>Stay</Button1></Response></Msg>"
    "<Msg><Type>Im</Type><Priority>0</Priority><Text>Dee wants to talk</Text><Id>11</Id><Sound>1</Sound>"
    "<Response><Button0>Open</Button0><Timeout>0.500000</Timeout></Response></Msg>"
    "<Msg><Type>Receive</Type><Priority>0</Priority><Text>Eve sends you a rose</Text><Id>12</Id><Sound>1</Sound>"
    "<Response><RespNullId>1</RespNullId><Button0>Ok</Button0></Response></Msg>"
    "</MessageBarData></Answer>\n";

const char* const kSilentMessage =
    "<Answer>\n<Result>1</Result>\n<version>5</version>\n<MessageBarData>"
    "<Msg><Type>Info</Type><Priority>1</Priority><Text>Quietly noted</Text><Id>13</Id><Sound>0</Sound></Msg>"
    "</MessageBarData></Answer>\n";
const char* const kDenied =
    "<Answer>\n<Result>1</Result>\n<version>6</version>\n<MessageBarData>"
    "<Msg><Type>PermDeny</Type><Priority>1</Priority><Text>You may not build here</Text><Id>14</Id>"
    "<Sound>1</Sound><Response><RespNullId>1</RespNullId><Button0>Ok</Button0></Response></Msg>"
    "<Msg><Type>Info</Type><Priority>1</Priority><Text>And a note</Text><Id>15</Id><Sound>1</Sound></Msg>"
    "</MessageBarData></Answer>\n";

// How often the page sent exactly this message.
int Count(const RecordingUser& user, const std::string& message)
{
    return static_cast<int>(std::count(user.messages.begin(), user.messages.end(), message));
}

// The height of the last stage size the page reported (-1 before any).
int LastStageHeight(const RecordingUser& user)
{
    const std::string prefix = "setStageWidthHeight ";
    for (auto it = user.messages.rbegin(); it != user.messages.rend(); ++it) {
        const size_t at = it->find("&height=");
        if (it->rfind(prefix, 0) == 0 && at != std::string::npos)
            return std::atoi(it->c_str() + at + 8);
    }
    return -1;
}

// Answers that name the message, in any form.
bool Answered(const RecordingUser& user, const std::string& id)
{
    return std::any_of(user.messages.begin(), user.messages.end(), [&](const std::string& m) {
        return m.rfind("messageBarResponse i=" + id + "&", 0) == 0;
    });
}

std::string MessageBarPage()
{
    DocumentServer server;
    server.answer = kMessages;
    Rig rig(&server, 320, 54);
    // The message bar's movie goes by its name alone.
    CHECK(rig.playNamed(u"MessageBar"));
    CHECK(PumpQtUntil([&] { return server.askedFor("VersionedXmlSvc/messageBarData"); }, 20));
    CHECK(PumpQtUntil([&] { return server.asked.size() >= 2; }, 20));
    // The page asks for its window; the messages that asked for a sound chime once together.
    CHECK(rig.user.saw("setWidthHeight width=640&height=54"));
    // Three rows of 18 pixels: the summons first, then the marketing note, then the note.
    CHECK(PumpQtUntil([&] { return LastStageHeight(rig.user) == 54; }, 10));
    CHECK(Count(rig.user, "PlayUISound uisoundselector=4108") == 1);
    CHECK(rig.user.saw("setStageWidthHeight width=320&height=54"));
    PumpQtUntil([] { return false; }, 1.0);
    const std::vector<u8> shown = rig.picture();
    const std::string golden = CompareWithGolden(shown, 320, 54, "message_bar_page");
    CHECK(golden.empty());
    if (!UpdatingGoldens())
        CHECK(!CompareWithGolden(Spoiled(shown, 320, 20, 14), 320, 54, "message_bar_page").empty());

    // "Stay", the summons' last button at the right end of the first row, answers it with button 1.
    const std::string stay = "messageBarResponse i=7&button=1";
    for (int x = 317; x > 200 && !rig.user.saw(stay); x -= 3) {
        rig.click(x, 9);
        PumpQtUntil([&] { return rig.user.saw(stay); }, 0.3);
    }
    CHECK(rig.user.saw(stay));
    CHECK(!rig.user.saw("messageBarResponse i=7&button=0"));
    CHECK(PumpQtUntil([&] { return LastStageHeight(rig.user) == 36; }, 5));

    server.answer = kMoreMessages;
    CHECK(PumpQtUntil([&] { return rig.user.saw("messageBarResponse i=10&button=0"); }, 10));
    CHECK(PumpQtUntil([&] { return rig.user.saw("messageBarResponse i=11&timeout=true"); }, 10));
    // Nobody waits for the cancelled note or the gift: the page does not answer them.
    PumpQtUntil([] { return false; }, 0.5);
    CHECK(!Answered(rig.user, "9"));
    CHECK(!Answered(rig.user, "12"));
    CHECK(Count(rig.user, "PlayUISound uisoundselector=4108") == 2);
    // Silent messages play nothing; a refusal has its own sound.
    server.answer = kSilentMessage;
    const size_t asked = server.asked.size();
    CHECK(PumpQtUntil([&] { return server.asked.size() >= asked + 2; }, 10));
    PumpQtUntil([] { return false; }, 1.0);
    CHECK(Count(rig.user, "PlayUISound uisoundselector=4108") == 2);
    server.answer = kDenied;
    CHECK(PumpQtUntil([&] { return rig.user.saw("PlayUISound uisoundselector=4101"); }, 10));
    CHECK(Count(rig.user, "PlayUISound uisoundselector=4108") == 2);

    // A closed bar shows nothing and says so; opened again it shows the gift note.
    rig.host.setFlashVariable(u"Zamta_MsgBarOpened", u"0");
    CHECK(PumpQtUntil([&] { return LastStageHeight(rig.user) == 0; }, 5));
    rig.host.setFlashVariable(u"Zamta_MsgBarOpened", u"1");
    CHECK(PumpQtUntil([&] { return LastStageHeight(rig.user) > 0; }, 5));
    return "";
}

TEST(UiQtWebPagesXvfbTest, EmotionsBarPage)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(EmotionsBarPage);
}

TEST(UiQtWebPagesXvfbTest, CommunicatorPage)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(CommunicatorPage);
}

TEST(UiQtWebPagesXvfbTest, MessageBarPage)
{
    XvfbDisplay xvfb("1280x1024x24");
    ZAMTA_RUN_IN_CHILD(MessageBarPage);
}

} // namespace
