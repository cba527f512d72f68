// The volume sliders over recording services: the defaults, the volumes applied and echoed to the
// movie, mute and unmute, the values sent when shown, one window for two showings, the movie's
// commands passed on without an echo, and no window without an address.
#include "ControlPanel/ControlPanelVolumeSliders.h"

#include "AppApi/PixGuiManActionFacilitator.h"
#include "HttpQuery/PoxHttpQuery.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Tex/TexAssetManager.h"
#include "Voice/PixVoiceControl.h"

#include "FakeClientPreferences.h"
#include "NullSoundManager3.h"
#include "RecordingMovieManager.h"
#include "RecordingMusicPlayer.h"
#include "NarrowText.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Environment, music and voice calls share one list, so a comparison with it checks the values and
// also the order in which the targets were set.
struct RecordingVolumes final : PixControlPanelVolumeTargets
{
    void setEnvironmentVolume(double v) override { lines.push_back("environment " + Text(v)); }
    void setMusicVolume(double v) override { lines.push_back("music " + Text(v)); }
    void setVoiceVolume(double v) override { lines.push_back("voice " + Text(v)); }
    static std::string Text(double v)
    {
        char text[32];
        // Two decimals make 1 read as "1.00" and 0.25 as "0.25"; volumes that differ only from the
        // third decimal on can look the same in a recorded line.
        std::snprintf(text, sizeof text, "%.2f", v);
        return text;
    }
    std::vector<std::string> lines;
};

// One object plays the window maker, the window it makes and the source of addresses.
// createPluginWindow returns this, so nothing is allocated and deleteWindow only counts. A second
// window would be the same object again, which is why tests tell windows apart by made and
// deleted.
struct RecordingWindows final : PixControlPanelPluginWindows, PixControlPanelPluginWindow, PixControlPanelUrls
{
    PixControlPanelPluginWindow* createPluginWindow(int m, const WChar* u, PixControlPanelPluginWindowUser* who,
                                                    const ControlPanelPluginPlacement& p, const WChar* n) override
    {
        ++made;
        mode = m;
        url = NarrowText(u);
        // Kept so that a test can play the movie's side through onWindowCall and onWindowClosed.
        // deleteWindow does not reset it.
        user = who;
        placement = {p.x, p.y, p.width, p.height};
        name = NarrowText(n);
        return this;
    }
    void sendToMovie(const WChar* query) override { sent.push_back(NarrowText(query)); }
    void deleteWindow() override { ++deleted; }
    // A name other than this one gets an empty address, and so does this one once a test clears
    // the address field.
    std::u16string urlFor(const WChar* n) override { return NarrowText(n) == "VolumeSlidersFlashUrl" ? address : u""; }

    std::u16string address = u"http://127.0.0.1/volumesliders.swf";
    int made = 0;
    int deleted = 0;
    int mode = 0;
    std::string url;
    std::string name;
    std::vector<int> placement;
    PixControlPanelPluginWindowUser* user = nullptr;
    std::vector<std::string> sent;
};

// Runs a GUI command of the form "pref=<name>&value=<value>" by changing that preference.
struct PreferenceActions final : PixGuiManActionFacilitator
{
    void performQuery(const PoxHttpQuery* query) override
    {
        // Recorded before the parts are looked at, so a query without pref or value still counts
        // as a command although it changes no preference.
        commands.push_back(NarrowText(query->queryString()));
        const WChar* name = query->value(u"pref");
        const WChar* value = query->value(u"value");
        if (name != nullptr && value != nullptr)
            prefs->change(NarrowText(name), NarrowText(value));
    }
    // The sliders' commands are the client's own.
    void performQueryFrom(const PoxHttpQuery*, const WChar* origin) override
    {
        // Keeps the origin and not the query. A movie command that came this way would read "from
        // ..." and fail the comparison with the plain query text.
        commands.push_back(std::string("from ") + NarrowText(origin));
    }
    // Not owned. It must be set before a query with both pref and value is performed; the
    // fixture's constructor does this.
    FakeClientPreferences* prefs = nullptr;
    std::vector<std::string> commands;
};

struct SlidersFixture : ::testing::Test
{
    SlidersFixture()
    {
        actions.prefs = &prefs;
        ControlPanelVolumeSlidersServices services;
        services.preferences = &prefs;
        services.actions = &actions;
        services.volumes = &volumes;
        services.windows = &windows;
        services.urls = &windows;
        // The services go in before the run mode changes, because starting already needs the
        // preferences: the defaults and the listener are registered there.
        sliders.setServices(services);
        sliders.setRunMode(RunModeOperating);
    }

    FakeClientPreferences prefs;
    PreferenceActions actions;
    RecordingVolumes volumes;
    RecordingWindows windows;
    // Declared last, so it is destroyed first, while the fakes its services point to still exist.
    ControlPanelVolumeSliders sliders;
};

TEST_F(SlidersFixture, TheDefaultsAreRegisteredAndTheListenerAddedAtStart)
{
    // The whole map is compared, so an additional default fails the test just as a missing one
    // does.
    EXPECT_EQ(prefs.defaults, (std::map<std::string, std::string>{{"EnvironmentVolume", "0.5"},
                                                                   {"MusicVolume", "0.5"},
                                                                   {"VoiceVolume", "0.5"},
                                                                   {"MuteAllSound", "0"}}));
    // A single listener serves all four preferences, and leaving the operating mode has to take it
    // out again.
    ASSERT_EQ(prefs.notifies.size(), 1u);
    sliders.setRunMode(RunModeFrozen);
    EXPECT_TRUE(prefs.notifies.empty());
}

TEST_F(SlidersFixture, EachVolumeGoesToItsTargetWithItsLogLine)
{
    TestLogCapture log(u"ControlPanel");
    prefs.change("EnvironmentVolume", "0.25");
    prefs.change("MusicVolume", "0.75");
    prefs.change("VoiceVolume", "1");
    // A preference that is not one of the sliders' own: the list below still has exactly three
    // lines.
    prefs.change("Communicator", "1");
    EXPECT_EQ(volumes.lines, (std::vector<std::string>{"environment 0.25", "music 0.75", "voice 1.00"}));
    EXPECT_TRUE(log.has(u"VolumeSliders: Setting Environment Volume 0.250000"));
    EXPECT_TRUE(log.has(u"VolumeSliders: Setting Music Volume 0.750000"));
    EXPECT_TRUE(log.has(u"VolumeSliders: Setting Voice Volume 1.000000"));
    // Not shown: nothing goes to a movie.
    EXPECT_EQ(windows.made, 0);
}

TEST_F(SlidersFixture, MuteSilencesAllAMusicChangeStillAppliesAndUnmuteRestoresTheStoredVolumes)
{
    TestLogCapture log(u"ControlPanel");
    // Written straight into the stored values rather than through change, so no listener runs and
    // the first volumes recorded are those of the mute.
    prefs.values = {{"EnvironmentVolume", "0.2"}, {"MusicVolume", "0.4"}, {"VoiceVolume", "0.6"}};
    prefs.change("MuteAllSound", "1");
    EXPECT_TRUE(log.has(u"VolumeSliders: Muting volume"));
    // The zeros go to the targets and not to the preferences. That is what lets the unmute below
    // find 0.2 and 0.6 again, and 0.9 for the music, which was changed during the mute.
    EXPECT_EQ(volumes.lines, (std::vector<std::string>{"environment 0.00", "music 0.00", "voice 0.00"}));
    volumes.lines.clear();
    // The mute applies only when the mute itself changes.
    prefs.change("MusicVolume", "0.9");
    EXPECT_EQ(volumes.lines, (std::vector<std::string>{"music 0.90"}));
    volumes.lines.clear();
    prefs.change("MuteAllSound", "0");
    EXPECT_TRUE(log.has(u"VolumeSliders: Unmuting volume"));
    EXPECT_EQ(volumes.lines, (std::vector<std::string>{"environment 0.20", "music 0.90", "voice 0.60"}));
}

TEST_F(SlidersFixture, ShowingOpensOneWindowAndSendsTheStoredValuesThenTheStartingOnes)
{
    prefs.values = {{"EnvironmentVolume", "0.2"}, {"MusicVolume", "0.4"}, {"VoiceVolume", "0.6"}};
    sliders.showVolumeSliders(true);
    ASSERT_TRUE(sliders.shown());
    EXPECT_EQ(windows.made, 1);
    EXPECT_EQ(windows.mode, 1);
    EXPECT_EQ(windows.url, "http://127.0.0.1/volumesliders.swf");
    EXPECT_EQ(windows.name, "Zamta_VolumeSlidersWindow");
    EXPECT_EQ(windows.placement, (std::vector<int>{20, 20, 200, 200}));
    // Three stored volumes at 0 to 2, the stored mute flag at 3, fixed values at 5 and 6, and the
    // two enabled flags at 7 and 8. The message at 4 is counted but its text is not checked.
    ASSERT_EQ(windows.sent.size(), 9u);
    // The movie gets voice before music, while the targets are set with music before voice.
    EXPECT_EQ(std::vector<std::string>(windows.sent.begin(), windows.sent.begin() + 3),
              (std::vector<std::string>{"Zamta_EnvironmentVolume=0.2", "Zamta_VoiceVolume=0.6", "Zamta_MusicVolume=0.4"}));
    // The flags go as the query's booleans; the fixed values as given.
    PoxHttpQuery mute;
    mute.setCaseSensitive(true);
    mute.setQueryString(std::u16string(windows.sent[3].begin(), windows.sent[3].end()).c_str());
    // Read back through a query, so the test does not depend on how a false flag is spelled.
    EXPECT_FALSE(mute.boolValue(u"Zamta_MuteAllSound"));
    // The fixed values follow the stored ones: the movie is told mute false at 3 and then 1 at 5,
    // music 0.4 at 2 and then 0.3 at 6. Reordering the messages would change which value arrives
    // last.
    EXPECT_EQ(windows.sent[5], "Zamta_MuteAllSound=1");
    EXPECT_EQ(windows.sent[6], "Zamta_MusicVolume=0.3");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the flag's value open.
    EXPECT_EQ(windows.sent[7].rfind("Zamta_VoiceEnabled=", 0), 0u);
    EXPECT_EQ(windows.sent[8].rfind("Zamta_MusicEnabled=", 0), 0u);

    // Showing what is already shown neither makes a window nor sends the values again.
    sliders.showVolumeSliders(true);
    EXPECT_EQ(windows.made, 1);
    EXPECT_EQ(windows.sent.size(), 9u);

    // A change is echoed to the movie.
    windows.sent.clear();
    prefs.change("VoiceVolume", "0.1");
    EXPECT_EQ(windows.sent, (std::vector<std::string>{"Zamta_VoiceVolume=0.1"}));

    sliders.showVolumeSliders(false);
    EXPECT_FALSE(sliders.shown());
    EXPECT_EQ(windows.deleted, 1);
    sliders.showVolumeSliders(false);
    EXPECT_EQ(windows.deleted, 1);
}

TEST_F(SlidersFixture, AMovieCommandReachesTheFacilitatorWithoutAnEcho)
{
    sliders.showVolumeSliders(true);
    // Opening has already sent its messages; without clearing them the check for a missing echo
    // would fail.
    windows.sent.clear();
    // The call runs through performQuery, the preference change and the sliders' listener before
    // it returns, so the results can be checked at once.
    windows.user->onWindowCall(u"guiCommand", u"pref=MusicVolume&value=0.8");
    EXPECT_EQ(actions.commands, (std::vector<std::string>{"pref=MusicVolume&value=0.8"}));
    // The preference changed and the music followed, but nothing went back to the movie.
    EXPECT_EQ(volumes.lines, (std::vector<std::string>{"music 0.80"}));
    EXPECT_TRUE(windows.sent.empty());
    // Other calls are ignored; afterwards echoes resume.
    windows.user->onWindowCall(u"somethingElse", u"pref=MusicVolume&value=0.1");
    EXPECT_EQ(actions.commands.size(), 1u);
    prefs.change("MusicVolume", "0.7");
    // The echo is held back only while the movie's own command runs. If that state outlasted the
    // call, this list would be empty.
    EXPECT_EQ(windows.sent, (std::vector<std::string>{"Zamta_MusicVolume=0.7"}));
}

TEST_F(SlidersFixture, TheWindowsOwnCloseHidesAndAChangedFlagIsSent)
{
    sliders.showVolumeSliders(true);
    windows.sent.clear();
    sliders.setMusicEnabled(true);
    // Of the three calls only the first sends: this one repeats the value, and voice is already
    // off at the start.
    sliders.setMusicEnabled(true);
    sliders.setVoiceEnabled(false);
    ASSERT_EQ(windows.sent.size(), 1u);
    EXPECT_EQ(windows.sent[0].rfind("Zamta_MusicEnabled=", 0), 0u);
    windows.user->onWindowClosed();
    EXPECT_FALSE(sliders.shown());
    // The sliders delete the window even when the close came from the window itself, and the next
    // showing makes a new one.
    EXPECT_EQ(windows.deleted, 1);
    sliders.showVolumeSliders(true);
    EXPECT_EQ(windows.made, 2);
}

TEST_F(SlidersFixture, WithoutAnAddressNoWindowOpens)
{
    windows.address.clear();
    sliders.showVolumeSliders(true);
    EXPECT_FALSE(sliders.shown());
    EXPECT_EQ(windows.made, 0);
}

}  // namespace

namespace {

struct CategorySounds final : NullSoundManager3
{
    void setMasterVolume(double volume, u32 category) override
    {
        lines.push_back("category " + std::to_string(category) + " " + RecordingVolumes::Text(volume));
    }
    std::vector<std::string> lines;
};

// The interface is filled in completely, but only setVoiceDouble keeps anything, since that is the
// call a voice volume ends in.
struct VoiceVolumeControl final : PixVoiceControl
{
    void init(PoxSpeexVoiceSender*, PixVoiceControlListener*) override {}
    void addTarget(PoxSpeexVoiceSender*, PixVoiceControlListener*) override {}
    void removeTarget(PixVoiceControlListener*) override {}
    void setTalkReleased(bool) override {}
    bool talkReleased() override { return false; }
    void setVoiceFocus(bool) override {}
    void setVoiceDouble(double value) override { values.push_back(value); }
    void setHandsFree(bool) override {}
    void selectTarget(PixVoiceControlListener*) override {}
    void selectDefaultTarget() override {}
    void clipCheck() override {}
    bool hasOtherTarget() override { return false; }
    bool checkVoiceUse() override { return false; }
    std::vector<double> values;
};

// The sliders made over an environment find the sound services there at each change, including
// services published after the sliders started.
TEST(VolumeSlidersOverTheEnvironment, EachVolumeReachesItsServicesAndMissingOnesAreSkipped)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    FakeClientPreferences prefs;
    // The preferences have to be in the environment before the sliders start, unlike the sound
    // services, which may come later.
    SetClientPreferencesManager(env, &prefs);
    ControlPanelVolumeSliders sliders;
    sliders.setEnvironment(env);
    sliders.setRunMode(RunModeOperating);

    // Nothing published yet: the changes are skipped without harm.
    prefs.change("EnvironmentVolume", "0.3");
    prefs.change("MusicVolume", "0.3");
    prefs.change("VoiceVolume", "0.3");

    CategorySounds sounds;
    RecordingMusicPlayer music;
    RecordingMovieManager movies;
    VoiceVolumeControl voice;
    // Published while the sliders are already running. The 0.3 changes made before are not
    // replayed: the lists below begin with the later values.
    SetSoundManager3(env, &sounds);
    SetStreamingMusicPlayer(env, &music);
    env->setVariable(GetStringId(TexMovieManagerEnvVariable), static_cast<PixTexMovieManager*>(&movies), true);
    SetVoiceControl(env, &voice);

    prefs.change("EnvironmentVolume", "0.25");
    prefs.change("MusicVolume", "0.75");
    prefs.change("VoiceVolume", "0.5");
    // One environment volume goes to two sound categories, 1 and then 2.
    EXPECT_EQ(sounds.lines, (std::vector<std::string>{"category 1 0.25", "category 2 0.25"}));
    EXPECT_EQ(music.musicVolumes, (std::vector<double>{0.75}));
    // The music volume has two receivers: the music player and the master volume of the movies.
    EXPECT_EQ(movies.calls, (std::vector<std::string>{"master volume 0.75"}));
    EXPECT_EQ(voice.values, (std::vector<double>{0.5}));

    // Muting sets every one of them to 0.
    sounds.lines.clear();
    prefs.change("MuteAllSound", "1");
    EXPECT_EQ(sounds.lines, (std::vector<std::string>{"category 1 0.00", "category 2 0.00"}));
    // Only the sound lines were cleared, so the other lists still hold their earlier entry in
    // front of the 0.
    EXPECT_EQ(music.musicVolumes, (std::vector<double>{0.75, 0.0}));
    EXPECT_EQ(movies.calls, (std::vector<std::string>{"master volume 0.75", "master volume 0.00"}));
    EXPECT_EQ(voice.values, (std::vector<double>{0.5, 0.0}));

    // Stopped first, while the preferences are still published, because the sliders object is
    // destroyed only after the services and the environment are gone.
    sliders.setRunMode(RunModeFrozen);
    SetVoiceControl(env, nullptr);
    env->setVariable(GetStringId(TexMovieManagerEnvVariable), nullptr, true);
    SetStreamingMusicPlayer(env, nullptr);
    SetSoundManager3(env, nullptr);
    SetClientPreferencesManager(env, nullptr);
    // Comes last, as the calls above still work on the environment that belongs to this store.
    store->deleteMe();
}

}  // namespace
