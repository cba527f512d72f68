// The music volume slider through the services it reaches: the movie manager's master volume into
// a screen's playback slot, and the music player's volume into the sound of the jukebox heard.
#include "ControlPanel/ControlPanelVolumeSliders.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Movie/MovieManager.h"
#include "Movie/MovieThread.h"
#include "Music/PixStreamingMusicListener.h"
#include "Music/StreamingMusicPlayer.h"
#include "TimeApi/PiTimeClock.h"

#include "FakeClientPreferences.h"
#include "MemFileSystem.h"
#include "StreamingMusicDoubles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Time stands at one constant value and sleep returns at once, so nothing that reads this clock
// sees time pass during a test.
class StillClock final : public PiTimeClock
{
public:
    double time() override { return 1700000000; }
    void setTime(double) override {}
    void sleep(double) override {}
    bool virtualClock() override { return true; }
};

// Loads at once and plays.
class PlayingPlayer final : public PiMoviePlayer
{
public:
    // Reports the movie as loaded without reading the URL, so no network or codec is needed. With
    // position and takeFrame returning false, the slot never gets a frame from this player; the
    // test reads only the slot's volume.
    int load(const std::string&) override { return MoviePlayerLoaded; }
    bool nextEvent(int*) override { return false; }
    bool position(s64*, s64*) override { return false; }
    void setVolume(double, double) override {}
    bool pause() override { return true; }
    bool run() override { return true; }
    bool seek(double) override { return true; }
    bool takeFrame(MovieSlot&) override { return false; }
    void unload() override {}
};

// A screen at the origin: full volume within 10, silent from 50.
const char* const LobbyScreen =
    "<Control><Stream><MovieURL>http://h/a.wmv</MovieURL></Stream><PosX>0</PosX><PosY>0</PosY><PosZ>0</PosZ>"
    "<FullVolumeRad>10</FullVolumeRad><ZeroVolumeRad>50</ZeroVolumeRad><ViewableRad>60</ViewableRad>"
    "<UnloadRad>80</UnloadRad></Control>";

// Runs real sliders over an environment of their own with fake preferences. A test changes a
// preference through prefs and looks for the effect in a service that shares env.
class SliderLinks : public ::testing::Test
{
protected:
    SliderLinks()
    {
        store = NewHashingEnvironment();
        env = store->environment();
        // The preferences are published before the sliders get the environment and start
        // operating, so they are there to be found from the start.
        SetClientPreferencesManager(env, &prefs);
        sliders.setEnvironment(env);
        sliders.setRunMode(RunModeOperating);
    }
    ~SliderLinks() override
    {
        // Tear-down runs in the reverse order of set-up: the sliders stop while the preferences
        // and the environment still exist, and the store goes last. The sliders are a member,
        // destroyed only after this body, so they must already be stopped when env becomes
        // invalid.
        sliders.setRunMode(RunModeFrozen);
        SetClientPreferencesManager(env, nullptr);
        store->deleteMe();
    }

    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    FakeClientPreferences prefs;
    // Declared after prefs, so destroyed before it.
    ControlPanelVolumeSliders sliders;
};

// Slot volume (0.2 m + 0.8)(v + 10000) - 10000, v the positional volume: 0 inside the full-volume
// radius, (F^2 - d^2) / (F^2 - Z^2) x -10000 between the radii; -10000 while the master is 0.
TEST_F(SliderLinks, TheMusicVolumeIsTheMovieManagersMasterVolumeInEveryPlayingSlot)
{
    StillClock clock;
    env->setVariable(GetStringId(u"authTimeClock"), static_cast<PiTimeClock*>(&clock));
    MemFileSystem fs;
    fs.putFile(u"/Resources/tvLobby.xml", LobbyScreen);
    MovieManager* manager = NewMovieManager();
    manager->setEnvironment(env);
    manager->setFileSystem(&fs);
    manager->setPlayerFactory([] { return std::make_unique<PlayingPlayer>(); });
    manager->setRunMode(RunModeOperating);
    // The name is the stem of the file put at /Resources/tvLobby.xml; the same name finds the
    // movie below.
    manager->getMovieTexAsset(u"tvLobby");
    manager->startMovie();
    Movie* movie = manager->movie(u"tvLobby");
    ASSERT_NE(movie, nullptr);
    // One unit from the screen, inside both the viewable radius of 60 and the full-volume radius
    // of 10.
    manager->setAvatarPosition(Triple(1, 0, 0), FastOri());
    manager->step();
    // Playing is reached asynchronously, so the state is polled, with up to 3000 sleeps of at
    // least 1 ms. The bound makes a movie that never starts fail the assertion below instead of
    // hanging the test.
    for (int i = 0; i < 3000 && !movie->isPlaying(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(movie->isPlaying());

    // Changes one preference, then steps the manager so that the slot's volume is brought up to
    // date before it is read.
    const auto slotAfter = [&](const char* preference, const char* value) {
        prefs.change(preference, value);
        manager->step();
        return movie->currentSlot().volume.load();
    };
    // Inside the full-volume radius: 0.9 x 10000 - 10000.
    EXPECT_DOUBLE_EQ(slotAfter("MusicVolume", "0.5"), -1000.0);
    EXPECT_DOUBLE_EQ(manager->masterVolume(), 0.5);
    // 30 away: v = (100 - 900) / (100 - 2500) x -10000 = -3333.33...
    manager->setAvatarPosition(Triple(30, 0, 0), FastOri());
    // The preference keeps its value of 0.5, so the drop from -1000 to -4000 comes from the
    // distance alone.
    EXPECT_NEAR(slotAfter("MusicVolume", "0.5"), 0.9 * (10000 - 10000.0 / 3) - 10000, 1e-6);  // -4000
    // At a master volume of 1 the factor is 0.2 + 0.8 = 1, so the slot gets the positional volume
    // unchanged.
    EXPECT_NEAR(slotAfter("MusicVolume", "1.0"), -10000.0 / 3, 1e-6);
    EXPECT_NEAR(slotAfter("MusicVolume", "0.25"), 0.85 * (10000 - 10000.0 / 3) - 10000, 1e-6);  // -4333.33
    // Muting silences the slot; unmuting brings the stored music volume back.
    EXPECT_EQ(slotAfter("MuteAllSound", "1"), -10000);
    // Zero has to be a case of its own: the formula with m = 0 would give 0.8 x 6666.67 - 10000 =
    // -4666.67, which is still audible.
    EXPECT_DOUBLE_EQ(manager->masterVolume(), 0.0);
    // MusicVolume is not set again here, so the factor 0.85 shows that the 0.25 from before the
    // mute was kept.
    EXPECT_NEAR(slotAfter("MuteAllSound", "0"), 0.85 * (10000 - 10000.0 / 3) - 10000, 1e-6);

    // The manager is stopped and deleted while the file system and the clock it may use are still
    // alive.
    manager->stopMovie();
    manager->setRunMode(RunModeFrozen);
    delete manager;
    // The clock is a local of this test while env lasts until the fixture's destructor, so the
    // pointer is taken out before it dangles.
    env->setVariable(GetStringId(u"authTimeClock"), nullptr, true);
}

// A decoder that only waits to be cancelled.
class IdleDecoder final : public PoxStreamingMusicDecoder, public PixRequest
{
public:
    void setInetStack(PiInetStack*) override {}
    void setDnsResolver(PiDnsResolver*) override {}
    void setEnvironment(PixEnvironment*) override {}
    void setStreamingSoundPlayer(PiStreamingSoundPlayer*) override {}
    void setHttpClientFactory(PixHttpClientFactory*) override {}
    void setUrl(const WChar*) override {}
    void setSysMesgSender(PixSysMesgSender*) override {}
    void setStreamingMusicListener(PixStreamingMusicListener*) override {}
    // The decoder is its own request, so both pointers name one object.
    PixRequest* streamingRequest() override { return this; }
    void startRequest() override {}
    // Cancelling destroys the decoder, so it must come from new, as the maker in the test below
    // does, and must not be touched afterwards.
    void cancelRequest() override { delete this; }
};

// Ignores every notification; it only serves as the user that addStream takes.
class NoStreamUser final : public PixMusicStreamUser
{
public:
    void onStreamingMusicError(PixMusicStream*, const WChar*) override {}
    void onStreamingMusicStarted(PixMusicStream*, const WChar*, const WChar*, const WChar*, int) override {}
    void onStreamingMusicStopped(PixMusicStream*, int) override {}
    void onStreamingMusicMetadata(PixMusicStream*, const WChar*, const WChar*) override {}
};

// The sound of the jukebox heard: client volume (1 without a control) x music volume x the
// stream's gain (level 4: 0.6).
TEST_F(SliderLinks, TheMusicVolumeScalesTheSoundOfTheJukeboxHeard)
{
    FakeAvatar avatar;
    AvatarMap map;
    map.avatar = &avatar;
    FakeLoginManager login;
    FakeSounds sounds;
    PoxStreamingMusicPlayer* player = NewStreamingMusicPlayer();
    player->setDecoderMaker([]() -> PoxStreamingMusicDecoder* { return new IdleDecoder(); });
    player->setSoundAssetManager(&sounds);
    player->registerLoginDoidListener(&login);
    player->setDoidDiraMapper(&map);
    player->setEnvironment(env);
    // The sliders were already operating when the player is published here, so a later preference
    // change has to reach it through the environment.
    SetStreamingMusicPlayer(env, player->asStreamingMusicPlayer());
    // Registering must have left a listener in the fake login manager, because the next line calls
    // through it to log the pilot in.
    ASSERT_NE(login.notify, nullptr);
    login.notify->onLoginDoidChange(77, u"pilot", 0);

    NoStreamUser jukebox;
    PixMusicStream* stream = player->asStreamingMusicPlayer()->addStream(&jukebox);
    stream->setStation(u"http://radio.example/a.pls", StringId(u"audio/scpls"));
    // Position and level stay fixed from here on, so the volumes below differ only through the
    // preferences.
    stream->setPosition(Triple(0, 0, -10), Triple(0, 0, 0));
    stream->setLevel(4);
    stream->setPlaying(true);

    prefs.change("MusicVolume", "0.5");
    player->step();
    ASSERT_NE(sounds.last, nullptr);
    // 1 x 0.5 x 0.6 = 0.3; with the slider at 0.75 the same product gives 0.45.
    EXPECT_DOUBLE_EQ(sounds.last->lastVolume, 0.5 * 0.6);
    prefs.change("MusicVolume", "0.75");
    player->step();
    EXPECT_DOUBLE_EQ(sounds.last->lastVolume, 0.75 * 0.6);
    // Muted: the next step is silent.
    prefs.change("MuteAllSound", "1");
    player->step();
    EXPECT_DOUBLE_EQ(sounds.last->lastVolume, 0.0);

    // Withdrawn before it is deleted, because the environment and the sliders outlive the player.
    SetStreamingMusicPlayer(env, nullptr);
    player->deleteMe();
}

}  // namespace
