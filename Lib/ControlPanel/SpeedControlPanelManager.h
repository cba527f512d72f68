// The speed gauge: a small window showing the levels of the vehicle the user drives as a vertical
// scale with labelled ticks and an arrow sliding to the current level. Each kind of vehicle has its
// own panel; the gauge shows the panel that changed last, stays fully visible while something
// changes and fades out after a quiet time. Times are counted in steps (30 per second).
#pragma once

#include "ControlPanel/ControlPanelWindow.h"

#include "ControlPanel/SpeedGaugeScale.h"
#include "ZamtaCore/RunMode.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

class PiGraAsset;
class PiGraAssetManager;
class PiGuiElementPicture;
class PiGuiWindowManager;
class PiGuiWindowStandard;
class PixEnvironment;
class PoGraster;

constexpr double SpeedGaugeStepsPerSecond = 30.0;
constexpr int SpeedGaugeLabelChars = 64;
constexpr u32 SpeedGaugeBackground = 0x808080;

// Where the gauge keeps its "SpeedometerVisible" setting.
class PixSpeedGaugeSettings
{
public:
    virtual int integerSetting(const WChar* name, int defaultValue) = 0;
    virtual void setIntegerSetting(const WChar* name, int value) = 0;
    virtual void saveSettings() = 0;

protected:
    ~PixSpeedGaugeSettings() = default;
};

class SpeedControlPanel;

class PixSpeedControlPanelManager
{
public:
    virtual void reportPanelLevel(SpeedControlPanel* panel, int level) = 0;
    // The panel counts as just changed; when shown, the level flashes for 3 steps.
    virtual void flashPanelLevel(SpeedControlPanel* panel, int level) = 0;
    virtual SpeedControlPanel* currentSpeedControlPanel() = 0;
    // -1 for none.
    virtual void setRequestedPanelLevel(SpeedControlPanel* panel, int level) = 0;
    // A panel of count levels with their labels (count texts, each cut to 64 characters); owned by
    // the manager.
    virtual SpeedControlPanel* newSpeedControlPanel(int count, const WChar* const* labels) = 0;
    // Hides the gauge for the next 60 steps; the value plus 60.
    virtual s64 holdSpeedGauge(s64 step) = 0;
    virtual void releaseSpeedGauge() = 0;
    virtual bool speedometerVisible() = 0;
    virtual void setSpeedometerVisible(bool visible) = 0;
    virtual bool speedGaugeEnabled() = 0;
    virtual void setSpeedGaugeEnabled(bool enabled) = 0;
    // The one panel of a vehicle kind: made as newSpeedControlPanel makes it on the kind's first
    // call, the same panel on later calls (count and labels are then not read). Kinds are
    // forgotten with the panels when the gauge stops.
    virtual SpeedControlPanel* speedControlPanelOfKind(u32 kind, int count, const WChar* const* labels) = 0;

protected:
    ~PixSpeedControlPanelManager() = default;
};

// One vehicle kind's scale.
class SpeedControlPanel
{
public:
    SpeedGaugeScale scale;
    int arrowY = 0;
    int level = 0;
    int requestedLevel = -1;
    int flashCountdown = 0;
    s64 lastChange = 0;
    std::array<std::u16string, SpeedGaugeMaxLevels> labels;
    PoGraster* raster = nullptr;
    PiGuiElementPicture* top = nullptr;
    PiGuiElementPicture* bottom = nullptr;
    std::array<PiGuiElementPicture*, SpeedGaugeMaxLevels> middles{};
    std::array<PiGuiElementPicture*, SpeedGaugeMaxLevels> ticks{};
    // The scale pictures hold their image.
    bool pictured = false;
};

class SpeedControlPanelManager1 final : public PixSpeedControlPanelManager, private ControlPanelWindowOwner
{
public:
    SpeedControlPanelManager1() = default;
    ~SpeedControlPanelManager1();
    SpeedControlPanelManager1(const SpeedControlPanelManager1&) = delete;
    SpeedControlPanelManager1& operator=(const SpeedControlPanelManager1&) = delete;

    using ControlPanelWindowOwner::runMode;
    using ControlPanelWindowOwner::setRunMode;
    void setWindowManager(PiGuiWindowManager* manager) { manager_ = manager; }
    // Takes the window manager when none was given, and the graphics assets.
    void setEnvironment(PixEnvironment* environment);
    void setWindowGeometry(int x, int y, int width, int height);
    void setFadeDelay(double seconds) { fadeDelay_ = static_cast<int>(seconds * SpeedGaugeStepsPerSecond); }
    void setFadeDuration(double seconds) { fadeDuration_ = static_cast<int>(seconds * SpeedGaugeStepsPerSecond); }
    // Reads "SpeedometerVisible" (default 1); without settings it counts as visible.
    void setSettings(PixSpeedGaugeSettings* settings);
    void stepSpeedGauge();
    // The window's display mode, as its mode listener hears it: in mode 1 the gauge never fades;
    // mode 2 draws the labels white on black. From mode 1 to 2 the gauge shows again (unless held)
    // and its quiet time starts anew.
    void onDisplayMode(int mode);
    int displayMode() const { return mode_; }
    PixSpeedControlPanelManager* speedControlPanelManager() { return this; }

    // PixSpeedControlPanelManager
    void reportPanelLevel(SpeedControlPanel* panel, int level) override;
    void flashPanelLevel(SpeedControlPanel* panel, int level) override;
    SpeedControlPanel* currentSpeedControlPanel() override { return current_; }
    void setRequestedPanelLevel(SpeedControlPanel* panel, int level) override;
    SpeedControlPanel* newSpeedControlPanel(int count, const WChar* const* labels) override;
    s64 holdSpeedGauge(s64 step) override;
    void releaseSpeedGauge() override { hold_ = 0; }
    bool speedometerVisible() override { return speedometerVisible_; }
    void setSpeedometerVisible(bool visible) override;
    bool speedGaugeEnabled() override { return enabled_; }
    void setSpeedGaugeEnabled(bool enabled) override;
    SpeedControlPanel* speedControlPanelOfKind(u32 kind, int count, const WChar* const* labels) override;

    // State, for inspection.
    int translucency() const { return translucency_; }
    bool hidden() const { return hidden_; }
    s64 stepCount() const { return steps_; }
    int fadeDelaySteps() const { return fadeDelay_; }
    PiGuiWindowStandard* standardWindow() { return standard_; }
    PiGuiElementPicture* arrowPicture() { return arrow_; }
    PiGuiElementPicture* arrowEndPicture() { return arrowEnd_; }

private:
    void buildWindow() override;
    void releaseWindow() override;
    void apply();
    void setTranslucency(int translucency);
    void showPanel(SpeedControlPanel* panel, bool shown);
    void drawLabels(SpeedControlPanel* panel);
    void moveArrow();
    void redraw();
    void pictureScale(SpeedControlPanel* panel);

    PiGuiWindowManager* manager_ = nullptr;
    PiGraAssetManager* assets_ = nullptr;
    // The scale's images: top, bottom, middle, tick.
    std::array<PiGraAsset*, 4> scaleImages_{};
    PixSpeedGaugeSettings* settings_ = nullptr;
    bool enabled_ = false;
    bool speedometerVisible_ = true;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    int fadeDelay_ = 0;
    int fadeDuration_ = 0;
    PiGuiWindowStandard* standard_ = nullptr;
    PiGuiElementPicture* arrow_ = nullptr;
    PiGuiElementPicture* arrowEnd_ = nullptr;
    std::vector<std::unique_ptr<SpeedControlPanel>> panels_;
    // The vehicle kinds' panels, among panels_.
    std::map<u32, SpeedControlPanel*> kinds_;
    SpeedControlPanel* current_ = nullptr;
    SpeedControlPanel* requested_ = nullptr;
    s64 hold_ = 0;
    bool hidden_ = false;
    s64 steps_ = 0;
    int lastWindowX_ = 0, lastWindowY_ = 0;
    int mode_ = 0;
    int translucency_ = 0;
};
