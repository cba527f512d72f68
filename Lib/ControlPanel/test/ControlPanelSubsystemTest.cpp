// The control panel as the client's start-up makes it over a real GUI window manager: the volume
// sliders and the compass from the start, the compass showing the pilot's heading in the client
// window's movie windows; nothing else before the first pilot; then the speed gauge and the guide arrow set up as the client sets them,
// published, stepped with the client, the arrow hidden at every change of the login identity, and
// all withdrawn at the stop.
#include "Client/ClientControlPanelSubsystem.h"
#include "ControlPanel/ControlPanelCompass.h"
#include "ControlPanel/ControlPanelGameKitPanel.h"
#include "ControlPanel/ControlPanelGuideArrow.h"
#include "ControlPanel/ControlPanelSubsystemMaker.h"
#include "ControlPanel/ControlPanelVolumeSliders.h"
#include "ControlPanel/SpeedControlPanelManager.h"

#include "../../AdaPages/test/DialogScene.h"
#include "AvatarTrackerRecords.h"
#include "FakeClientPreferences.h"
#include "Label/PixLabelHelperTagManager.h"
#include "NarrowText.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Script/ScriptValue.h"
#include "TestLogCapture.h"
#include "TxmlSources/XmlDocument.h"
#include "Url/PoxUrlGenerator.h"
#include "ZsAvInfo/PixZsAvInfoManager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

TEST(ControlPanelSubsystem, TheSlidersComeAtOnceTheGaugeAndArrowWithTheFirstPilotAndTheStopWithdrawsAll)
{
    DialogScene scene;
    SetGraAssetManager(scene.env(), scene.assets.assets());
    PixEnvironment* env = scene.env();
    FakeClientPreferences prefs;
    SetClientPreferencesManager(env, &prefs);
    ClientControlPanelSubsystemMaker make = GetClientControlPanelSubsystemMaker();
    ASSERT_NE(make, nullptr);
    PixClientControlPanelSubsystem* panel = make(env);
    ASSERT_NE(panel, nullptr);

    // The volume sliders and the compass from the start: the sliders published, both listening to
    // the preferences with their defaults registered.
    ControlPanelVolumeSliders* sliders = ControlPanelSubsystemVolumeSliders(panel);
    ASSERT_NE(sliders, nullptr);
    ASSERT_NE(ControlPanelSubsystemCompass(panel), nullptr);
    EXPECT_EQ(GetControlPanelVolumeSliders(env), sliders->volumeSliders());
    EXPECT_EQ(prefs.notifies.size(), 2u);
    EXPECT_EQ(prefs.defaults, (std::map<std::string, std::string>{{"EnvironmentVolume", "0.5"},
                                                                  {"MusicVolume", "0.5"},
                                                                  {"VoiceVolume", "0.5"},
                                                                  {"MuteAllSound", "0"},
                                                                  {"Compass", "0"}}));

    // Before a pilot: nothing.
    panel->setPilotDoid(0);
    panel->step();
    EXPECT_EQ(env->variable(SpeedControlPanelManagerEnvName), nullptr);
    EXPECT_EQ(env->variable(ControlPanelGuideArrowEnvName), nullptr);
    EXPECT_EQ(env->variable(StringId(GameKitControlPanelEnvName)), nullptr);
    EXPECT_EQ(ControlPanelSubsystemSpeedGauge(panel), nullptr);

    panel->setPilotDoid(77);
    SpeedControlPanelManager1* gauge = ControlPanelSubsystemSpeedGauge(panel);
    ControlPanelGuideArrow* arrow = ControlPanelSubsystemGuideArrow(panel);
    ASSERT_NE(gauge, nullptr);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(env->variable(SpeedControlPanelManagerEnvName),
              static_cast<PixSpeedControlPanelManager*>(gauge->speedControlPanelManager()));
    EXPECT_EQ(env->variable(ControlPanelGuideArrowEnvName), static_cast<PixControlPanelGuideArrow*>(arrow->guideArrow()));
    // Game kits find their panel, over this arrow, under their own name.
    ControlPanelGameKitPanel* kitPanel = ControlPanelSubsystemGameKitPanel(panel);
    ASSERT_NE(kitPanel, nullptr);
    EXPECT_EQ(env->variable(StringId(GameKitControlPanelEnvName)), kitPanel->gameKitControlPanel());
    auto* kit = static_cast<PixGameKitControlPanel*>(env->variable(StringId(GameKitControlPanelEnvName)));
    int game = 0;
    kit->claimGuideArrow(&game);
    EXPECT_EQ(arrow->watchedOwner(), &game);
    kit->releaseGuideArrow(&game);
    // A heads-up window left open when the panel stops is closed with it.
    ASSERT_NE(kit->newHudWindow(), nullptr);
    // The gauge at (582, 445), 128 x 100; the arrow 49 x 49 titled "Guide Arrow".
    PiGuiWindow* gaugeWindow = gauge->standardWindow()->myGuiWindow();
    EXPECT_EQ((std::vector<int>{582, 445}), DialogScene::position(gaugeWindow));
    EXPECT_EQ((std::vector<int>{128, 100}), DialogScene::size(gaugeWindow));
    PiGuiWindow* arrowWindow = scene.manager()->guiWindowName(u"Zamta_Guide_Arrow");
    ASSERT_NE(arrowWindow, nullptr);
    EXPECT_EQ(arrowWindow, arrow->window());
    EXPECT_EQ((std::vector<int>{49, 49}), DialogScene::size(arrowWindow));
    EXPECT_EQ(std::u16string(u"Guide Arrow"), std::u16string(DialogScene::basic(arrowWindow)->titleBarText()));
    EXPECT_EQ(u"ControlPanel/GuideArrow", arrow->imageBaseName());

    // Each client step is a gauge step.
    const s64 before = gauge->stepCount();
    panel->step();
    panel->step();
    EXPECT_EQ(gauge->stepCount(), before + 2);

    // Another login identity hides the arrow and sets up nothing new.
    arrow->setArrowVisible(true);
    EXPECT_TRUE(DialogScene::basic(arrowWindow)->guiWindowVisible());
    panel->setPilotDoid(78);
    EXPECT_FALSE(DialogScene::basic(arrowWindow)->guiWindowVisible());
    EXPECT_EQ(ControlPanelSubsystemSpeedGauge(panel), gauge);
    EXPECT_EQ(ControlPanelSubsystemGuideArrow(panel), arrow);

    panel->stop();
    EXPECT_EQ(GetControlPanelVolumeSliders(env), nullptr);
    EXPECT_TRUE(prefs.notifies.empty());
    SetClientPreferencesManager(env, nullptr);
    EXPECT_EQ(env->variable(SpeedControlPanelManagerEnvName), nullptr);
    EXPECT_EQ(env->variable(ControlPanelGuideArrowEnvName), nullptr);
    EXPECT_EQ(env->variable(StringId(GameKitControlPanelEnvName)), nullptr);
    EXPECT_EQ(scene.manager()->guiWindowName(u"Zamta_Guide_Arrow"), nullptr);
}

// The movie windows as the client window publishes them, recording what they are asked.
struct RecordingPluginWindows final : PixControlPanelPluginWindows, PixControlPanelPluginWindow
{
    PixControlPanelPluginWindow* createPluginWindow(int, const WChar* u, PixControlPanelPluginWindowUser* owner,
                                                    const ControlPanelPluginPlacement& p, const WChar* n) override
    {
        user = owner;
        made.push_back(NarrowText(n) + " " + NarrowText(u) + " " + std::to_string(p.x) + "," + std::to_string(p.y) +
                       " " + std::to_string(p.width) + "x" + std::to_string(p.height));
        return this;
    }
    void sendToMovie(const WChar* query) override { sent.push_back(NarrowText(query)); }
    void deleteWindow() override { ++deleted; }
    std::vector<std::string> made;
    std::vector<std::string> sent;
    int deleted = 0;
    PixControlPanelPluginWindowUser* user = nullptr;
};

// Avatars known without the compass privilege.
struct NoPrivileges final : PixZsAvInfoManager, PixZsAvInfo
{
    PixZsAvInfo* getZsAvInfo(u64 d) override
    {
        asked = d;
        return this;
    }
    u64 doid() override { return asked; }
    ScriptValue buddies(PixScriptEngine*) override { return {}; }
    ScriptValue ignores(PixScriptEngine*) override { return {}; }
    bool hasPrivilege(int) override { return false; }
    u64 asked = 0;
};

// The URL generator's mappings (elements of <UrlMappings>).
void ConfigureUrls(const std::u16string& mappings)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString((u"<UrlConfig><UrlMappings>" + mappings + u"</UrlMappings></UrlConfig>").c_str());
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

// The panel over a GUI window manager, recording preferences and the client window's movie windows.
struct CompassRig
{
    explicit CompassRig(const std::u16string& mappings)
    {
        ConfigureUrls(mappings);
        SetGraAssetManager(env(), scene.assets.assets());
        SetClientPreferencesManager(env(), &prefs);
        env()->setVariable(StringId(ControlPanelPluginWindowsEnvName),
                           static_cast<PixControlPanelPluginWindows*>(&windows), true);
    }
    ~CompassRig()
    {
        stop();
        SetClientPreferencesManager(env(), nullptr);
    }
    void stop()
    {
        if (panel != nullptr)
            panel->stop();
        panel = nullptr;
    }
    PixEnvironment* env() { return scene.env(); }
    PixClientControlPanelSubsystem* make()
    {
        panel = GetClientControlPanelSubsystemMaker()(env());
        return panel;
    }

    DialogScene scene;
    FakeClientPreferences prefs;
    RecordingPluginWindows windows;
    PixClientControlPanelSubsystem* panel = nullptr;
};

constexpr const char16_t* CompassMapping = u"<CompassFlashUrl>http://res.test/compass.swf</CompassFlashUrl>";

TEST(ControlPanelSubsystem, TheCompassShowsThePilotsHeadingInTheClientWindowsMovieWindowEveryTenthStep)
{
    CompassRig rig(CompassMapping);
    AvatarTrackerRecords tracker;
    rig.env()->setVariable(StringId(AccAvatarTrackerEnvName), static_cast<PixAccAvatarTracker*>(&tracker), true);
    tracker.place(77, 5.0, 0.5f);
    tracker.records[77].ori.setHpr(90.0, 0.0, 0.0);
    // Doid 77 is an administrator's: it keeps the compass without the privilege.
    NoPrivileges privileges;
    rig.env()->setVariable(ZsAvInfoManEnvName, static_cast<PixZsAvInfoManager*>(&privileges), true);
    PixClientControlPanelSubsystem* panel = rig.make();
    ASSERT_NE(panel, nullptr);

    // Off until the preference is on and a pilot is known.
    panel->step();
    EXPECT_TRUE(rig.windows.made.empty());
    rig.prefs.change("Compass", "1");
    panel->step();
    EXPECT_TRUE(rig.windows.made.empty());
    panel->setPilotDoid(77);
    panel->step();
    EXPECT_EQ(rig.windows.made,
              (std::vector<std::string>{"Zamta_CompassWindow http://res.test/compass.swf 20,20 200x200"}));
    EXPECT_EQ(rig.windows.sent, (std::vector<std::string>{"Zamta_AvHeading=-90"}));
    // A heading of 200 degrees (read back as -160) is sent as 160, at the tenth step after the
    // last update.
    tracker.records[77].ori.setHpr(-160.0, 0.0, 0.0);
    for (int i = 0; i < 9; ++i)
        panel->step();
    EXPECT_EQ(rig.windows.sent.size(), 1u);
    panel->step();
    EXPECT_EQ(rig.windows.sent.back(), "Zamta_AvHeading=160");
    EXPECT_EQ(rig.prefs.integerPreference(StringId(u"Compass")), 1u);
    EXPECT_EQ(privileges.asked, 0u);

    // Logging out hides it.
    panel->setPilotDoid(0);
    panel->step();
    EXPECT_EQ(rig.windows.deleted, 1);
    // Stopped while the tracker it may watch is there.
    rig.stop();
}

// The helper tags of the environment's helper-tag manager.
struct RecordingHelperTags final : PixLabelHelperTagManager
{
    int addHelperTag(const WChar* text) override
    {
        log.push_back("add " + NarrowText(text));
        return 4;
    }
    void placeHelperTag(int, float, float) override {}
    void setHelperTagMode(int, int) override {}
    void removeHelperTag(int id, bool) override { log.push_back("remove " + std::to_string(id)); }
    std::vector<std::string> log;
};

TEST(ControlPanelSubsystem, ClosingTheCompassLeavesTheEnvironmentsHelperTagUntilItReopens)
{
    CompassRig rig(CompassMapping);
    RecordingHelperTags tags;
    SetLabelHelperTagManager(rig.env(), &tags);
    PixClientControlPanelSubsystem* panel = rig.make();
    ASSERT_NE(panel, nullptr);
    panel->setPilotDoid(77);
    rig.prefs.change("Compass", "1");
    panel->step();
    ASSERT_EQ(rig.windows.made.size(), 1u);
    ASSERT_NE(rig.windows.user, nullptr);
    EXPECT_TRUE(tags.log.empty());
    // The user closes it: the preference goes off and the tag tells how to bring it back.
    rig.windows.user->onWindowClosed();
    EXPECT_EQ(rig.prefs.integerPreference(StringId(u"Compass")), 0u);
    EXPECT_EQ(tags.log, (std::vector<std::string>{"add To bring back the compass, use Places->Compass."}));
    // Turned on again, the window reopens and the tag goes.
    rig.prefs.change("Compass", "1");
    panel->step();
    EXPECT_EQ(rig.windows.made.size(), 2u);
    EXPECT_EQ(tags.log.back(), "remove 4");
    rig.stop();
    SetLabelHelperTagManager(rig.env(), nullptr);
}

TEST(ControlPanelSubsystem, APilotWithoutTheCompassPrivilegeLosesThePreference)
{
    CompassRig rig(CompassMapping);
    NoPrivileges privileges;
    rig.env()->setVariable(ZsAvInfoManEnvName, static_cast<PixZsAvInfoManager*>(&privileges), true);
    PixClientControlPanelSubsystem* panel = rig.make();
    ASSERT_NE(panel, nullptr);
    // Not an administrator's doid.
    panel->setPilotDoid(5000001);
    rig.prefs.change("Compass", "1");
    panel->step();
    EXPECT_EQ(privileges.asked, 5000001u);
    EXPECT_EQ(rig.prefs.integerPreference(StringId(u"Compass")), 0u);
    rig.stop();
}

TEST(ControlPanelSubsystem, WithoutTheCompassMovieTheCompassStaysHiddenAndSaysSo)
{
    CompassRig rig(u"");
    PixClientControlPanelSubsystem* panel = rig.make();
    ASSERT_NE(panel, nullptr);
    TestLogCapture log(u"ControlPanel");
    panel->setPilotDoid(77);
    rig.prefs.change("Compass", "1");
    panel->step();
    EXPECT_TRUE(rig.windows.made.empty());
    EXPECT_TRUE(log.has(u"Could not find the compass Flash piece\n"));
}

}  // namespace
