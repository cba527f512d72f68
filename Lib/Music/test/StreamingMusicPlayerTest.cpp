/*
 * Steps a streaming music player by hand and checks which of the positioned streams it plays, how
 * loud, and what its users, the HUD and the log are told. Decoders, HUD and sounds are doubles:
 * the player makes the first two through hooks, and they write into logs that the fixture
 * publishes through file-wide pointers. A test places streams around a pilot who is already logged
 * in, calls step(), and plays the decoder's part by sending events to its listener. Many changes
 * take effect only in step(), so the number of steps before a check matters; a log-off acts at
 * once.
 */
#include "Music/StreamingMusicPlayer.h"
#include "AppApi/PixGuiVolumeControl.h"
#include "DirectDoidDiraMap.h"
#include "DomainRun.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HostApi/PiWobPresence.h"
#include "Music/MusicGuiVolumeSource.h"
#include "MusicTestSupport.h"
#include "StreamingMusicDoubles.h"
#include "TestLogCapture.h"
#include "ZamtaCore/PixClientLoginManager.h"

#include <gtest/gtest.h>

#include <map>

namespace {
// --- Doubles -----------------------------------------------------------------------------------

// Decoders that record their set-up; the test sends their events.
struct DecoderLog;
DecoderLog* sDecoders = nullptr;

// Its own request, deleted in cancelRequest(). Starting it reports nothing to the listener; a test
// that wants a started, metadata or error event sends it itself.
class RecordingDecoder final : public PoxStreamingMusicDecoder, public PixRequest
{
public:
    void setInetStack(PiInetStack*) override {}
    void setDnsResolver(PiDnsResolver*) override {}
    void setEnvironment(PixEnvironment*) override {}
    void setStreamingSoundPlayer(PiStreamingSoundPlayer* p) override { player = p; }
    void setHttpClientFactory(PixHttpClientFactory*) override {}
    void setUrl(const WChar* u) override { url = Narrow(u); }
    void setSysMesgSender(PixSysMesgSender*) override {}
    void setStreamingMusicListener(PixStreamingMusicListener* l) override { listener = l; }
    PixRequest* streamingRequest() override { return this; }
    void startRequest() override;
    void cancelRequest() override;

    std::string url;
    PiStreamingSoundPlayer* player = nullptr;
    PixStreamingMusicListener* listener = nullptr;
};

struct DecoderLog
{
    std::vector<std::string> started;  // URLs, in order
    std::vector<RecordingDecoder*> live;
    int cancelled = 0;
    RecordingDecoder* current() { return live.empty() ? nullptr : live.back(); }
};

void RecordingDecoder::startRequest()
{
    sDecoders->started.push_back(url);
    sDecoders->live.push_back(this);
}
void RecordingDecoder::cancelRequest()
{
    // The decoder is out of live before the listener hears of the stop, so a reply that starts
    // another decoder finds the log up to date. The listener is read before the delete, as the
    // member does not outlive it.
    ++sDecoders->cancelled;
    std::erase(sDecoders->live, this);
    PixStreamingMusicListener* l = listener;
    delete this;
    if (l != nullptr)
        l->onStreamingMusicStopped(this);
}
PoxStreamingMusicDecoder* MakeRecordingDecoder()
{
    return new RecordingDecoder();
}

// The HUD as cells: layout, title, texts, visibility.
struct HudLog;
HudLog* sHud = nullptr;
struct HudLog
{
    std::vector<int> rows;
    std::vector<int> columns;
    std::string title;
    int x = 0;
    int y = 0;
    std::map<int, std::pair<int, int>> places;  // handle -> row, column
    std::map<std::pair<int, int>, std::string> texts;
    std::map<std::pair<int, int>, std::string> fonts;
    int translucency = 0;
    u32 color = 0;
    bool visible = false;
    int made = 0;
    // Reading a cell that was never set gives an empty string and creates it, as operator[] does.
    std::string at(int row, int column) { return texts[{row, column}]; }
};

class RecordingHud final : public PixMusicHud
{
public:
    void setLayout(int rows, const int* heights, int columns, const int* widths) override
    {
        sHud->rows.assign(heights, heights + rows);
        sHud->columns.assign(widths, widths + columns);
    }
    int addTextCell(int row, int column, const WChar* text) override
    {
        // Handles count from 1. The HUD does not remove places, so no handle is given twice within
        // one log, even if a second HUD is made.
        const int handle = static_cast<int>(sHud->places.size()) + 1;
        sHud->places[handle] = {row, column};
        sHud->texts[{row, column}] = Narrow(text);
        return handle;
    }
    void setPosition(int x, int y, const WChar* name) override
    {
        sHud->x = x;
        sHud->y = y;
        sHud->title = Narrow(name);
    }
    void setVisible(bool visible) override { sHud->visible = visible; }
    void setText(int handle, const WChar* text) override { sHud->texts[sHud->places[handle]] = Narrow(text); }
    void setCellFont(int handle, const WChar* font, int color, int alignment, int attributes) override
    {
        sHud->fonts[sHud->places[handle]] = Narrow(font) + " " + std::to_string(color) + " " +
                                            std::to_string(alignment) + " " + std::to_string(attributes);
    }
    void setLook(int translucency, u32 color) override
    {
        sHud->translucency = translucency;
        sHud->color = color;
    }
    void deleteMe() override { delete this; }
};
PixMusicHud* MakeRecordingHud(PixEnvironment*)
{
    ++sHud->made;
    return new RecordingHud();
}

// The client's volume control at a set level.
class FixedVolumeControl final : public PixGuiVolumeControl
{
public:
    PixGuiVolumeLevelControl* newLevelControl() override { return nullptr; }
    double volume() override { return level; }
    void step() override {}
    double level = 1.0;
};

class RecordingStreamUser final : public PixMusicStreamUser
{
public:
    void onStreamingMusicError(PixMusicStream*, const WChar* text) override
    {
        events.push_back("error " + Narrow(text));
    }
    void onStreamingMusicStarted(PixMusicStream*, const WChar* station, const WChar*, const WChar*, int kbps) override
    {
        events.push_back("started " + Narrow(station) + " " + std::to_string(kbps));
    }
    void onStreamingMusicStopped(PixMusicStream*, int reason) override
    {
        events.push_back("stopped " + std::to_string(reason));
    }
    void onStreamingMusicMetadata(PixMusicStream*, const WChar* song, const WChar*) override
    {
        events.push_back("metadata " + Narrow(song));
    }
    std::vector<std::string> events;
};

// --- Fixture -----------------------------------------------------------------------------------

class StreamingMusicPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sDecoders = &decoders;
        sHud = &hud;
        env = NewHashingEnvironment();
        // The HUD is switched on, and the viewport width of 800 is what the column widths in the
        // HUD test are computed from.
        env->environment()->setIntegerVariable(StringId(u"musicHud"), 1);
        env->environment()->setIntegerVariable(StringId(u"viewportWidth"), 800);
        map.avatar = &avatar;
        player = NewStreamingMusicPlayer();
        player->setDecoderMaker(&MakeRecordingDecoder);
        player->setHudMaker(&MakeRecordingHud);
        player->setSoundAssetManager(&sounds);
        player->registerLoginDoidListener(&login);
        player->setDoidDiraMapper(&map);
        player->setSysMesgSender(&sender);
        player->setEnvironment(env->environment());
        // Registering must have left the player's listener with the login double; through it each
        // test begins with a pilot logged in under 77.
        ASSERT_NE(login.notify, nullptr);
        login.notify->onLoginDoidChange(77, u"pilot", 0);
    }
    void TearDown() override
    {
        // The player goes first: a decoder cancelled on its way out would still write through
        // sDecoders, and the player was given the environment that is deleted next.
        player->deleteMe();
        env->deleteMe();
        sDecoders = nullptr;
        sHud = nullptr;
    }

    // A playing stream at (x, 0, z) with a playlist station named url.
    PixMusicStream* stream(RecordingStreamUser* user, double x, double z, int level = 5,
                           const std::u16string& url = u"http://radio.example/a.pls")
    {
        PixMusicStream* s = player->asStreamingMusicPlayer()->addStream(user);
        // setPlaying() comes last because it is refused while the station or the position is not
        // set.
        s->setStation(url.c_str(), StringId(u"audio/scpls"));
        s->setPosition(Triple(x, 0, z), Triple(0, 0, 0));
        s->setLevel(level);
        s->setPlaying(true);
        return s;
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            player->step();
    }
    std::string playing() { return decoders.current() ? decoders.current()->url : ""; }

    DecoderLog decoders;
    HudLog hud;
    PoxHashingEnvironment* env = nullptr;
    FakeAvatar avatar;
    AvatarMap map;
    FakeLoginManager login;
    FakeSounds sounds;
    RecordingSysMesgSender sender;
    PoxStreamingMusicPlayer* player = nullptr;
};

TEST_F(StreamingMusicPlayerTest, TheLoudnessTableAndItsBounds)
{
    EXPECT_EQ(MusicLevelGain(0), 0.0);
    EXPECT_EQ(MusicLevelGain(1), 0.1);
    EXPECT_EQ(MusicLevelGain(2), 0.2);
    EXPECT_EQ(MusicLevelGain(3), 0.35);
    EXPECT_EQ(MusicLevelGain(4), 0.6);
    EXPECT_EQ(MusicLevelGain(5), 1.0);
    EXPECT_EQ(MusicLevelGain(9), 1.0);
}

TEST_F(StreamingMusicPlayerTest, WhichStreamsAreAudible)
{
    struct Case
    {
        int level;
        double distance;
        bool audible;
    };
    // A stream is audible while gain divided by distance is at least 0.005, that is up to 200
    // times its gain: 20 for level 1, 70 for level 3, 200 for level 5. At level 3, 0.35 / 69 is
    // 0.0051 and passes, 0.35 / 71 is 0.0049 and does not.
    const Case cases[] = {
        {1, 30, false},  // 0.0033
        {1, 15, true},   // 0.0067
        {1, 20, true},   // exactly 0.005
        {5, 199, true}, {5, 201, false}, {5, 1600, false}, {3, 69, true}, {3, 71, false},
    };
    for (const Case& c : cases) {
        decoders = DecoderLog();
        RecordingStreamUser user;
        PixMusicStream* s = stream(&user, 0, -c.distance, c.level);
        steps(1);
        EXPECT_EQ(!decoders.started.empty(), c.audible) << c.level << " at " << c.distance;
        // The user lives for one pass of the loop, so its stream must be gone before the pass
        // ends. Releasing takes effect in the step that follows.
        s->releaseStream();
        steps(1);
        EXPECT_TRUE(decoders.live.empty());
    }
}

TEST_F(StreamingMusicPlayerTest, TheNearerOfTwoPlaysTheWarningGoesOutOnceAndMovingSwitches)
{
    RecordingStreamUser a, b;
    stream(&a, 0, -50, 5, u"http://radio.example/a.pls");
    stream(&b, 0, 100, 5, u"http://radio.example/b.pls");
    steps(1);
    EXPECT_EQ(playing(), "http://radio.example/a.pls");
    const std::vector<std::string> warned = {"MusicCannotStreamMultipleJukeboxes 0 1 0"};
    EXPECT_EQ(sender.sent, warned);
    const std::vector<std::string> asked = {"3 1 0.900000"};
    EXPECT_EQ(sounds.asked, asked);
    steps(5);
    EXPECT_EQ(decoders.started.size(), 1u);
    // Now a is 130 away and b 20, both still audible, so it is the comparison that makes the
    // player switch. The decoder of a is cancelled, its user told, and one sound remains.
    avatar.presence.position = Triple(0, 0, 80);
    steps(1);
    EXPECT_EQ(playing(), "http://radio.example/b.pls");
    EXPECT_EQ(decoders.cancelled, 1);
    EXPECT_EQ(a.events, std::vector<std::string>{"stopped 10"});
    EXPECT_EQ(sounds.alive, 1);
    steps(3);
    EXPECT_EQ(sender.sent, warned);
}

TEST_F(StreamingMusicPlayerTest, VolumeZeroStopsAtTheNextHearingCheck)
{
    TestLogCapture log(u"Music");
    RecordingStreamUser a;
    stream(&a, 0, -10);
    steps(1);
    ASSERT_EQ(playing(), "http://radio.example/a.pls");
    player->asStreamingMusicPlayer()->setMusicVolume(0);
    // The first check ran on step 1; the next runs on step 92.
    steps(90);
    // 91 steps have run in all, and the muted stream still plays: setMusicVolume() stops nothing
    // by itself. The two checks are 91 steps apart, so the one on step 92 ends it.
    EXPECT_EQ(playing(), "http://radio.example/a.pls");
    steps(1);
    EXPECT_EQ(playing(), "");
    EXPECT_TRUE(log.has(u"stopping stream because current pilot has muted, or set music volume to zero.\n", 3));
    EXPECT_EQ(sounds.alive, 0);
}

TEST_F(StreamingMusicPlayerTest, AStationChangeRestartsTheCurrentStream)
{
    RecordingStreamUser a;
    PixMusicStream* s = stream(&a, 0, -10);
    steps(2);
    // The stream is still set to play, so no second setPlaying() is needed; the new URL is picked
    // up at the next step. Both audio/scpls and audio/x-scpls are accepted.
    s->setStation(u"http://radio.example/other.pls", StringId(u"audio/x-scpls"));
    steps(1);
    const std::vector<std::string> started = {"http://radio.example/a.pls", "http://radio.example/other.pls"};
    EXPECT_EQ(decoders.started, started);
    steps(2);
    EXPECT_EQ(decoders.started.size(), 2u);
}

TEST_F(StreamingMusicPlayerTest, PlayingNeedsAStationAndAPosition)
{
    TestLogCapture log(u"Music");
    RecordingStreamUser a;
    PixMusicStream* s = player->asStreamingMusicPlayer()->addStream(&a);
    s->setPlaying(true);
    // The station is looked for before the position, and each refusal has its own line. A refused
    // call leaves playing() false.
    EXPECT_TRUE(log.has(u"tag=4a12ac19 Attempted to play a stream without configuring a station.\n", 2));
    s->setStation(u"http://radio.example/a.pls", StringId(u"audio/scpls"));
    s->setPlaying(true);
    EXPECT_TRUE(log.has(u"tag=002ed0b6 Attempted to play a stream without configuring a position.\n", 2));
    EXPECT_FALSE(s->playing());
    steps(1);
    EXPECT_TRUE(decoders.started.empty());
    // A new stream has the top level 5, so louder() changes nothing. Levels are held between 1 and
    // 5: -3 becomes 1, and softer() stays there. The silent 0 of the gain table is not reached
    // this way.
    EXPECT_EQ(s->level(), 5);
    s->louder();
    EXPECT_EQ(s->level(), 5);
    s->setLevel(-3);
    EXPECT_EQ(s->level(), 1);
    s->softer();
    EXPECT_EQ(s->level(), 1);
}

TEST_F(StreamingMusicPlayerTest, LogOffStopsAtOnce)
{
    RecordingStreamUser a;
    stream(&a, 0, -10);
    steps(1);
    ASSERT_EQ(playing(), "http://radio.example/a.pls");
    // A doid of 0 is the log-off. The stop happens inside this call, without a step, and the map
    // request is cancelled with it. Later steps do not start the stream again, though its user has
    // neither stopped nor released it.
    login.notify->onLoginDoidChange(0, nullptr, 0);
    EXPECT_EQ(playing(), "");
    EXPECT_EQ(a.events, std::vector<std::string>{"stopped 10"});
    EXPECT_EQ(map.cancelled, 1);
    steps(3);
    EXPECT_EQ(decoders.started.size(), 1u);
}

TEST_F(StreamingMusicPlayerTest, TheHudShowsTheStationAndTheSong)
{
    RecordingStreamUser a;
    stream(&a, 0, -10);
    steps(1);
    RecordingDecoder* d = decoders.current();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(hud.made, 0);
    d->listener->onStreamingMusicStarted(d, u"Test FM", u"Tones", u"http://test.example/", 128);
    EXPECT_EQ(hud.made, 1);
    // The columns add up to 3 + 50 + 724 + 3 = 780. Placed at x 10, that leaves 10 on the right of
    // a viewport 800 wide. The texts go into rows and columns 1 and 2, inside the outer strips of
    // 3.
    EXPECT_EQ(hud.rows, (std::vector<int>{3, 15, 15, 3}));
    EXPECT_EQ(hud.columns, (std::vector<int>{3, 50, 800 - 76, 3}));
    EXPECT_EQ(hud.title, "Music Information");
    EXPECT_EQ(hud.x, 10);
    EXPECT_EQ(hud.y, 35);
    EXPECT_EQ(hud.at(1, 1), "Station");
    EXPECT_EQ(hud.at(1, 2), "Test FM");
    EXPECT_EQ(hud.at(2, 1), "URL");
    EXPECT_EQ(hud.at(2, 2), "http://test.example/");
    EXPECT_EQ(hud.fonts[std::make_pair(1, 2)], "Tahoma 48 -1 -1");
    EXPECT_EQ(hud.fonts[std::make_pair(2, 2)], "Tahoma 48 -1 -1");
    EXPECT_EQ(hud.fonts[std::make_pair(1, 1)], "Tahoma 48 2 1");
    EXPECT_EQ(hud.fonts[std::make_pair(2, 1)], "Tahoma 48 2 1");
    EXPECT_EQ(hud.translucency, 150);
    EXPECT_EQ(hud.color, 0x9090FFu);
    EXPECT_TRUE(hud.visible);
    // The second row has two uses: it shows the station's URL until a song is known, then both its
    // label and its text change.
    d->listener->onStreamingMusicMetadata(d, u"A Song", nullptr);
    EXPECT_EQ(hud.at(2, 1), "Song");
    EXPECT_EQ(hud.at(2, 2), "A Song");
    d->listener->onStreamingMusicError(d, u"connection closed");
    const std::vector<std::string> events = {"started Test FM 128", "metadata A Song", "error connection closed"};
    EXPECT_EQ(a.events, events);
    // Hidden while the switch is off.
    env->environment()->setIntegerVariable(StringId(u"musicHud"), 0, true);
    d->listener->onStreamingMusicStarted(d, u"Test FM", u"Tones", u"http://test.example/", 128);
    EXPECT_FALSE(hud.visible);
}

TEST_F(StreamingMusicPlayerTest, TheSoundFollowsTheSourceRelativeToThePilot)
{
    RecordingStreamUser a;
    stream(&a, 10, -20, 4);
    player->asStreamingMusicPlayer()->setMusicVolume(0.5);
    steps(2);
    ASSERT_NE(sounds.last, nullptr);
    // x to the right, the z axis turned to face the source ahead.
    EXPECT_DOUBLE_EQ(sounds.last->position.x(), 10);
    EXPECT_DOUBLE_EQ(sounds.last->position.z(), 20);
    // Music volume times the gain of level 4: 0.5 * 0.6 = 0.3. The distance is not part of it; the
    // sound gets that through its position.
    EXPECT_DOUBLE_EQ(sounds.last->lastVolume, 0.5 * 0.6);
    EXPECT_DOUBLE_EQ(sounds.last->lastRange, 40.0);
    EXPECT_DOUBLE_EQ(sounds.last->velocity.lengthSquared(), 0.0);
}

TEST_F(StreamingMusicPlayerTest, TheVolumeFollowsTheClientsVolumeControl)
{
    MusicGuiVolumeSource source(env->environment());
    player->setVolumeSource(&source);
    RecordingStreamUser a;
    stream(&a, 0, -10, 4);
    player->asStreamingMusicPlayer()->setMusicVolume(0.5);
    // No control yet: full volume.
    steps(1);
    ASSERT_NE(sounds.last, nullptr);
    // The factors are the client's volume, the music volume and the gain of level 4. Without a
    // control the first counts as 1.0, giving 0.3; the control at 0.4 gives 0.12, and at 0.16 it
    // gives 0.048.
    EXPECT_DOUBLE_EQ(sounds.last->lastVolume, 1.0 * 0.5 * 0.6);
    FixedVolumeControl control;
    control.level = 0.4;
    SetGuiVolumeControl(env->environment(), &control);
    steps(1);
    EXPECT_DOUBLE_EQ(sounds.last->lastVolume, 0.4 * 0.5 * 0.6);
    // Lowered while voice plays: the next step follows.
    control.level = 0.16;
    steps(1);
    EXPECT_DOUBLE_EQ(sounds.last->lastVolume, 0.16 * 0.5 * 0.6);
    // Takes the control out before the local object dies, and shows that the volume returns to
    // full.
    SetGuiVolumeControl(env->environment(), nullptr);
    steps(1);
    EXPECT_DOUBLE_EQ(sounds.last->lastVolume, 1.0 * 0.5 * 0.6);
    EXPECT_EQ(sounds.alive, 1);
}

TEST_F(StreamingMusicPlayerTest, UnknownMimeTypesAndMissingPlayersEndTheStream)
{
    TestLogCapture log(u"Music");
    RecordingStreamUser a;
    PixMusicStream* s = stream(&a, 0, -10);
    // Replaces the station before the first step, so the player meets only the unknown type. It
    // then ends the stream's playing state, which is why setPlaying() is called again below.
    s->setStation(u"http://radio.example/a.m3u", StringId(u"audio/x-mpegurl"));
    steps(1);
    EXPECT_TRUE(decoders.started.empty());
    EXPECT_FALSE(s->playing());
    EXPECT_TRUE(log.has(u"Asked to play URL http://radio.example/a.m3u with unknown MIME type audio/x-mpegurl\n", 1));

    sounds.available = false;
    s->setStation(u"http://radio.example/a.pls", StringId(u"audio/scpls"));
    s->setPlaying(true);
    steps(1);
    EXPECT_TRUE(decoders.started.empty());
    EXPECT_FALSE(s->playing());
}

TEST_F(StreamingMusicPlayerTest, AReleasedStreamIsDeletedAtTheNextStepAndStops)
{
    TestLogCapture log(u"Music");
    RecordingStreamUser a;
    PixMusicStream* s = stream(&a, 0, -10);
    steps(1);
    ASSERT_EQ(playing(), "http://radio.example/a.pls");
    s->releaseStream();
    steps(1);
    EXPECT_EQ(playing(), "");
    EXPECT_TRUE(log.has(u"Killing stream 1 which no longer wishes to live\n", 4));
}

// A jukebox's helper registers its stream from its object's code: the stream is not kept on that
// code's domain heap; when a fault ends the domain the stream stops at the next step.
TEST_F(StreamingMusicPlayerTest, AStreamRegisteredFromAnObjectsCodeOutlivesItsDomain)
{
    TestLogCapture log(u"Music");
    DomainRun jukebox;
    jukebox([&] {
        // The helper lives in its domain; it adds several streams so the player's list grows there.
        RecordingStreamUser* user = new RecordingStreamUser();
        // The first stream added is also the nearest, at 10 against 11 to 18 for the others, so it
        // is the one that plays and is named in the log line below.
        for (int k = 0; k < 9; ++k)
            stream(user, 0, -10 - k, 5, u"http://radio.example/jukebox-station-with-a-long-name.pls");
    });
    steps(1);
    ASSERT_EQ(playing(), "http://radio.example/jukebox-station-with-a-long-name.pls");
    // The streams were not released, yet the next step drops them with the same log line as a
    // released one: the end of the user's domain counts as a release.
    jukebox.end();
    steps(1);
    EXPECT_EQ(playing(), "");
    EXPECT_TRUE(log.has(u"Killing stream 1 which no longer wishes to live\n", 4));
}
}  // namespace
