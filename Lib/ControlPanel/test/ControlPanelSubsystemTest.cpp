// The control panel as the client's start-up makes it over a real GUI window manager: the volume
// sliders from the start; nothing else before the first pilot; then the speed gauge and the guide arrow set up as the client sets them,
// published, stepped with the client, the arrow hidden at every change of the login identity, and
// all withdrawn at the stop.
#include "Client/ClientControlPanelSubsystem.h"
#include "ControlPanel/ControlPanelGameKitPanel.h"
#include "ControlPanel/ControlPanelGuideArrow.h"
#include "ControlPanel/ControlPanelSubsystemMaker.h"
#include "ControlPanel/ControlPanelVolumeSliders.h"
#include "ControlPanel/SpeedControlPanelManager.h"

#include "../../AdaPages/test/DialogScene.h"
#include "FakeClientPreferences.h"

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

    // The volume sliders from the start: published, listening to the preferences with their
    // defaults registered.
    ControlPanelVolumeSliders* sliders = ControlPanelSubsystemVolumeSliders(panel);
    ASSERT_NE(sliders, nullptr);
    EXPECT_EQ(GetControlPanelVolumeSliders(env), sliders->volumeSliders());
    EXPECT_EQ(prefs.notifies.size(), 1u);
    EXPECT_EQ(prefs.defaults, (std::map<std::string, std::string>{{"EnvironmentVolume", "0.5"},
                                                                  {"MusicVolume", "0.5"},
                                                                  {"VoiceVolume", "0.5"},
                                                                  {"MuteAllSound", "0"}}));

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

}  // namespace
