// The speed gauge made by a real GUI window manager: its window and pictures, the panel shown
// after a level report, the arrow sliding by its step, the fade after the quiet time, the hold,
// and the visibility setting.
#include "ControlPanel/SpeedControlPanelManager.h"

#include "ControlPanel/test/SpeedGaugeScene.h"
#include "DomainRun.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

struct Settings final : PixSpeedGaugeSettings
{
    int integerSetting(const WChar* name, int defaultValue) override
    {
        auto it = values.find(name);
        return it != values.end() ? it->second : defaultValue;
    }
    void setIntegerSetting(const WChar* name, int value) override { values[name] = value; }
    void saveSettings() override { ++saves; }
    std::map<std::u16string, int> values;
    int saves = 0;
};

using GaugeScene = SpeedGaugeScene;

const WChar* const ThreeLabels[] = {u"Slow", u"Medium", u"Fast"};

TEST(SpeedGauge, TheWindowAndItsArrowAreHiddenUntilEnabled)
{
    GaugeScene s;
    PiGuiWindow* w = s.window();
    EXPECT_EQ((std::vector<int>{582, 445}), DialogScene::position(w));
    EXPECT_EQ((std::vector<int>{128, 100}), DialogScene::size(w));
    EXPECT_FALSE(DialogScene::basic(w)->titleBar());
    EXPECT_EQ(std::u16string(u"Speed Gauge"), std::u16string(DialogScene::basic(w)->titleBarText()));
    EXPECT_EQ(w, s.scene.manager()->guiWindowName(u"Zamta_speedGauge"));
    EXPECT_EQ(210, s.gauge.fadeDelaySteps());
    EXPECT_EQ((std::vector<int>{8, 40, 19, 20}), s.rect(s.gauge.arrowPicture()));
    EXPECT_FALSE(s.gauge.arrowEndPicture()->guiElementBasicAttributes()->visible());
    EXPECT_FALSE(DialogScene::basic(w)->guiWindowVisible());
    s.gauge.setSpeedGaugeEnabled(true);
    EXPECT_TRUE(DialogScene::basic(w)->guiWindowVisible());
    s.gauge.setSpeedometerVisible(false);
    EXPECT_FALSE(DialogScene::basic(w)->guiWindowVisible());
}

TEST(SpeedGauge, APanelOfThreeLevelsHasItsScalePictures)
{
    GaugeScene s;
    SpeedControlPanel* p = s.gauge.newSpeedControlPanel(3, ThreeLabels);
    ASSERT_NE(nullptr, p);
    // Height 100: levels at 83, 42 and 1.
    EXPECT_EQ((std::vector<int>{14, 1, 5, 5}), s.rect(p->top));
    EXPECT_EQ((std::vector<int>{14, 93, 5, 5}), s.rect(p->bottom));
    EXPECT_EQ((std::vector<int>{14, 52, 5, 36}), s.rect(p->middles[1]));
    EXPECT_EQ((std::vector<int>{14, 11, 5, 36}), s.rect(p->middles[2]));
    EXPECT_EQ((std::vector<int>{8, 88, 17, 5}), s.rect(p->ticks[0]));
    EXPECT_EQ((std::vector<int>{8, 47, 17, 5}), s.rect(p->ticks[1]));
    EXPECT_EQ((std::vector<int>{8, 6, 17, 5}), s.rect(p->ticks[2]));
    EXPECT_EQ(u"Medium", p->labels[1]);
    // Not shown until a report makes it current.
    EXPECT_FALSE(p->top->guiElementBasicAttributes()->visible());
    s.gauge.reportPanelLevel(p, 1);
    s.steps(1);
    EXPECT_EQ(p, s.gauge.currentSpeedControlPanel());
    EXPECT_TRUE(p->top->guiElementBasicAttributes()->visible());
    EXPECT_TRUE(p->ticks[2]->guiElementBasicAttributes()->visible());
}

TEST(SpeedGauge, TheArrowSlidesByItsStepAndTheGaugeFadesAfterItsQuietTime)
{
    GaugeScene s;
    SpeedControlPanel* p = s.gauge.newSpeedControlPanel(3, ThreeLabels);
    s.gauge.setRequestedPanelLevel(p, 1);
    s.gauge.reportPanelLevel(p, 1);
    s.steps(1);
    // From 0 towards 42 by 13 a step, never past it; the gauge shows fully from the step after
    // the panel came.
    EXPECT_EQ(13, p->arrowY);
    s.steps(1);
    EXPECT_EQ(26, p->arrowY);
    EXPECT_EQ(255, s.gauge.translucency());
    s.steps(1);
    EXPECT_EQ(39, p->arrowY);
    s.steps(1);
    EXPECT_EQ(42, p->arrowY);
    EXPECT_EQ((std::vector<int>{8, 39, 19, 20}), s.rect(s.gauge.arrowPicture()));
    // Delay 210 and duration 240 steps after the change at step 0: 255 - trunc(120 / 240 x 255).
    s.steps(330 - 4);
    EXPECT_EQ(330, s.gauge.stepCount());
    EXPECT_EQ(128, s.gauge.translucency());
    EXPECT_FALSE(s.gauge.hidden());
    s.steps(450 - 330);
    EXPECT_FALSE(s.gauge.hidden());
    s.steps(1);
    EXPECT_TRUE(s.gauge.hidden());
    EXPECT_EQ(0, s.gauge.translucency());
    // A new level shows it again.
    s.gauge.reportPanelLevel(p, 2);
    s.steps(1);
    EXPECT_FALSE(s.gauge.hidden());
    EXPECT_EQ(255, s.gauge.translucency());
}

TEST(SpeedGauge, TheGaugeShowsThePanelThatChangedLast)
{
    GaugeScene s;
    SpeedControlPanel* car = s.gauge.newSpeedControlPanel(3, ThreeLabels);
    SpeedControlPanel* boat = s.gauge.newSpeedControlPanel(2, ThreeLabels);
    s.gauge.reportPanelLevel(car, 1);
    s.steps(5);
    EXPECT_EQ(car, s.gauge.currentSpeedControlPanel());
    // The boat reporting its unchanged level does not take over.
    s.gauge.reportPanelLevel(boat, 0);
    s.steps(1);
    EXPECT_EQ(car, s.gauge.currentSpeedControlPanel());
    s.gauge.reportPanelLevel(boat, 1);
    s.steps(1);
    EXPECT_EQ(boat, s.gauge.currentSpeedControlPanel());
    EXPECT_FALSE(car->top->guiElementBasicAttributes()->visible());
    EXPECT_TRUE(boat->top->guiElementBasicAttributes()->visible());
    // Not operating, reports change nothing.
    s.gauge.setRunMode(RunModeFrozen);
    s.gauge.reportPanelLevel(nullptr, 1);
    EXPECT_EQ(nullptr, s.gauge.currentSpeedControlPanel());
}

TEST(SpeedGauge, EachVehicleKindHasOnePanelMadeOnItsFirstCall)
{
    GaugeScene s;
    const WChar* const fiveLabels[] = {u"R", u"N", u"1", u"2", u"3"};
    SpeedControlPanel* first = nullptr;
    // Asked from a vehicle's code: the panel and the window it switched on outlive the vehicle's
    // domain.
    DomainRun vehicle;
    vehicle([&] {
        first = s.gauge.speedControlPanelOfKind(5, 5, fiveLabels);
        s.gauge.setSpeedGaugeEnabled(true);
        s.gauge.reportPanelLevel(first, 1);
        s.gauge.holdSpeedGauge(0);
        s.gauge.releaseSpeedGauge();
    });
    vehicle.end();
    s.steps(2);
    s.page();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(5, first->scale.count);
    EXPECT_EQ(u"N", first->labels[1]);
    EXPECT_EQ(u"3", first->labels[4]);
    // The same kind gets the same panel whatever it passes; another kind a panel of its own.
    EXPECT_EQ(first, s.gauge.speedControlPanelOfKind(5, 3, ThreeLabels));
    EXPECT_EQ(5, first->scale.count);
    SpeedControlPanel* other = s.gauge.speedControlPanelOfKind(6, 3, ThreeLabels);
    EXPECT_NE(first, other);
    EXPECT_EQ(3, other->scale.count);
    // It is a panel like any other: a report makes it current with its pictures shown.
    EXPECT_EQ(first, s.gauge.currentSpeedControlPanel());
    s.gauge.reportPanelLevel(first, 2);
    s.steps(1);
    EXPECT_EQ(first, s.gauge.currentSpeedControlPanel());
    EXPECT_TRUE(first->ticks[4]->guiElementBasicAttributes()->visible());
    // Stopping frees the panels and forgets the kinds: the next call makes a new panel.
    s.gauge.setRunMode(RunModeFrozen);
    s.gauge.setRunMode(RunModeOperating);
    SpeedControlPanel* again = s.gauge.speedControlPanelOfKind(5, 3, ThreeLabels);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(3, again->scale.count);
    EXPECT_EQ(nullptr, s.gauge.currentSpeedControlPanel());
}

TEST(SpeedGauge, HoldingHidesAtOnceForSixtySteps)
{
    GaugeScene s;
    SpeedControlPanel* p = s.gauge.newSpeedControlPanel(3, ThreeLabels);
    s.gauge.setRequestedPanelLevel(p, 1);
    s.gauge.reportPanelLevel(p, 1);
    s.steps(1);
    EXPECT_EQ(1060, s.gauge.holdSpeedGauge(1000));
    EXPECT_TRUE(s.gauge.hidden());
    EXPECT_EQ(0, s.gauge.translucency());
    s.steps(59);
    EXPECT_TRUE(s.gauge.hidden());
    s.gauge.releaseSpeedGauge();
    s.gauge.reportPanelLevel(p, 2);
    s.steps(1);
    EXPECT_FALSE(s.gauge.hidden());
}

TEST(SpeedGauge, TheVisibilitySettingIsReadAndWritten)
{
    GaugeScene s;
    Settings settings;
    settings.values[u"SpeedometerVisible"] = 0;
    s.gauge.setSpeedGaugeEnabled(true);
    s.gauge.setSettings(&settings);
    EXPECT_FALSE(s.gauge.speedometerVisible());
    EXPECT_FALSE(DialogScene::basic(s.window())->guiWindowVisible());
    s.gauge.setSpeedometerVisible(!s.gauge.speedometerVisible());
    EXPECT_EQ(1, settings.values[u"SpeedometerVisible"]);
    EXPECT_EQ(1, settings.saves);
    EXPECT_TRUE(DialogScene::basic(s.window())->guiWindowVisible());
    // Without settings it counts as visible.
    s.gauge.setSettings(nullptr);
    EXPECT_TRUE(s.gauge.speedometerVisible());
}

TEST(SpeedGauge, LooksAsDrawn)
{
    GaugeScene s;
    s.gauge.setSpeedGaugeEnabled(true);
    SpeedControlPanel* p = s.gauge.newSpeedControlPanel(3, ThreeLabels);
    s.gauge.setRequestedPanelLevel(p, 1);
    s.gauge.reportPanelLevel(p, 1);
    s.scene.assets.vq.advance(0);
    s.steps(5);
    ASSERT_EQ(42, p->arrowY);
    int width = 128, height = 100;
    const std::vector<u8> page = DialogScene::page(s.window(), width, height);
    ASSERT_EQ(128, width);
    ASSERT_EQ(100, height);
    EXPECT_EQ("", CompareWithGolden(page, width, height, "speed_gauge"));
    // The arrow at the top level must not match.
    s.gauge.reportPanelLevel(p, 2);
    s.steps(5);
    ASSERT_EQ(1, p->arrowY);
    const std::vector<u8> moved = DialogScene::page(s.window(), width, height);
    EXPECT_NE("", DialogScene::DiffersFromGolden(moved, width, height, "speed_gauge"));
}

TEST(SpeedGauge, InDisplayModeOneItNeverFadesAndBackInModeTwoItsQuietTimeStartsAnew)
{
    GaugeScene s;
    SpeedControlPanel* p = s.gauge.newSpeedControlPanel(3, ThreeLabels);
    s.gauge.setRequestedPanelLevel(p, 1);
    s.gauge.reportPanelLevel(p, 1);
    s.steps(1);
    s.gauge.onDisplayMode(1);
    EXPECT_EQ(1, s.gauge.displayMode());
    s.steps(600);
    EXPECT_EQ(255, s.gauge.translucency());
    EXPECT_FALSE(s.gauge.hidden());
    // Mode 2 at step 601: fully shown, then the fade of delay 210 and duration 240 counted from now.
    s.gauge.onDisplayMode(2);
    EXPECT_EQ(255, s.gauge.translucency());
    EXPECT_FALSE(s.gauge.hidden());
    s.steps(330);
    EXPECT_EQ(128, s.gauge.translucency());
    s.steps(121);
    EXPECT_TRUE(s.gauge.hidden());
    // From mode 1 to 2 while held: it stays hidden.
    s.gauge.onDisplayMode(1);
    s.steps(1);
    s.gauge.holdSpeedGauge(0);
    s.gauge.onDisplayMode(2);
    EXPECT_EQ(0, s.gauge.translucency());
    EXPECT_TRUE(s.gauge.hidden());
    // Only a change from 1 to 2 shows it: 2 again, or 0 to 2, changes nothing.
    s.gauge.releaseSpeedGauge();
    s.gauge.onDisplayMode(2);
    EXPECT_TRUE(s.gauge.hidden());
    s.gauge.onDisplayMode(0);
    s.gauge.onDisplayMode(2);
    EXPECT_TRUE(s.gauge.hidden());
}

TEST(SpeedGauge, DisplayModeTwoDrawsTheLabelsWhiteOnBlack)
{
    GaugeScene s;
    s.gauge.setSpeedGaugeEnabled(true);
    SpeedControlPanel* p = s.gauge.newSpeedControlPanel(3, ThreeLabels);
    s.gauge.setRequestedPanelLevel(p, 1);
    s.gauge.reportPanelLevel(p, 1);
    s.scene.assets.vq.advance(0);
    s.steps(5);
    ASSERT_EQ(42, p->arrowY);
    s.gauge.onDisplayMode(2);
    s.steps(1);
    int width = 128, height = 100;
    const std::vector<u8> dark = DialogScene::page(s.window(), width, height);
    EXPECT_EQ("", CompareWithGolden(dark, width, height, "speed_gauge_mode2"));
    // The labels of the other modes, black on the gauge's grey, are not that picture.
    EXPECT_NE("", DialogScene::DiffersFromGolden(dark, width, height, "speed_gauge"));
    s.gauge.onDisplayMode(0);
    s.steps(1);
    const std::vector<u8> light = DialogScene::page(s.window(), width, height);
    EXPECT_EQ("", DialogScene::DiffersFromGolden(light, width, height, "speed_gauge"));
    EXPECT_NE("", DialogScene::DiffersFromGolden(light, width, height, "speed_gauge_mode2"));
}

}  // namespace
