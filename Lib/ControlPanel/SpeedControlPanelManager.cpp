/*
 * Levels are reported between steps, and stepSpeedGauge turns the most recently changed panel into
 * the one on show. reportPanelLevel only picks a candidate in requested_; the step swaps it in,
 * moves or flashes the arrow and works out the fade. Visibility has two layers: apply shows the
 * window only while the setting and the enabled flag both hold, whereas fades, holds and display
 * modes act through the translucency and hidden_. A panel's labels are drawn into its raster,
 * which becomes the window's background, while its scale consists of pictures switched on and off
 * with the panel.
 */
#include "ControlPanel/SpeedControlPanelManager.h"

#include "ControlPanel/ControlPanelWindow.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Font/FontFunctions.h"
#include "Gra/GraAssetManager.h"
#include "Gra/GraPixels.h"
#include "Gra/Graster.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementPicture1.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "LogApi/Log.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>

static LogFacilityHandle sLog(u"ControlPanel");

namespace {

constexpr const WChar* WindowName = u"Zamta_speedGauge";
constexpr const WChar* WindowTitle = u"Speed Gauge";
constexpr const WChar* ArrowImage = u"ControlPanel/in_display_arrow.png";
constexpr const WChar* ArrowEndImage = u"ControlPanel/in_display_arrow_end.png";
constexpr const WChar* TopImage = u"ControlPanel/in_display_top.png";
constexpr const WChar* BottomImage = u"ControlPanel/in_display_bottom.png";
constexpr const WChar* MiddleImage = u"ControlPanel/in_display_middle.png";
constexpr const WChar* TickImage = u"ControlPanel/in_display_tick.png";
constexpr int ImageFormat = 5;
constexpr int ArrowX = 8;
constexpr int ArrowWidth = 19;
constexpr int ArrowHeight = 20;
constexpr int ScaleX = 14;
constexpr int ScaleWidth = 5;
constexpr int TickWidth = 17;
constexpr int LabelX = 38;
constexpr int LabelHeight = 20;
constexpr int LabelPoints = 14;
// Left-aligned in the label's box.
constexpr int LabelAlignment = 1;
// Two seconds at 30 steps per second.
constexpr int HoldSteps = 60;
constexpr int FlashSteps = 3;
// Seconds of the quiet time after the user moved the window.
constexpr double MovedFadeDelay = 10.0;

// A null file leaves the picture without an image; the scale's pictures are made this way and
// filled later by pictureScale.
PiGuiElementPicture* NewPicture(PiGuiWindowStandard* standard, const WChar* file, int x, int y, int width, int height)
{
    PiGuiElementPicture* picture = standard->myGuiWindow()->guiElementConstructor()->createNewPictureElement();
    picture->setInteractable(false);
    if (file != nullptr)
        picture->setPictureFile(file);
    PiGuiElementBasicAttributes* basic = picture->guiElementBasicAttributes();
    basic->setPosition(x, y);
    basic->setWidth(width);
    basic->setHeight(height);
    picture->setRunMode(RunModeOperating);
    return picture;
}

// Null is accepted because middles[0], the entries past a panel's count and the pictures of a
// panel made without a window are null.
void Show(PiGuiElementPicture* picture, bool shown)
{
    if (picture != nullptr)
        picture->guiElementBasicAttributes()->setVisible(shown);
}

}  // namespace

SpeedControlPanelManager1::~SpeedControlPanelManager1()
{
    // Covers destruction while still operating. After an earlier release the pointers are null and
    // the lists empty, so nothing is released twice.
    releaseWindow();
}

void SpeedControlPanelManager1::setEnvironment(PixEnvironment* environment)
{
    if (manager_ == nullptr && environment != nullptr)
        manager_ = GetGuiWindowManager(environment);
    if (environment != nullptr)
        assets_ = GetGraAssetManager(environment);
}

// Read when the window is built and when panels are made, so it has to be set before the gauge
// goes Operating; an open window is neither moved nor resized.
void SpeedControlPanelManager1::setWindowGeometry(int x, int y, int width, int height)
{
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
}

void SpeedControlPanelManager1::setSettings(PixSpeedGaugeSettings* settings)
{
    settings_ = settings;
    speedometerVisible_ = settings_ == nullptr || settings_->integerSetting(u"SpeedometerVisible", 1) != 0;
    apply();
}

void SpeedControlPanelManager1::buildWindow()
{
    if (manager_ == nullptr || standard_ != nullptr)
        return;
    standard_ = ControlPanelNewWindow(manager_, WindowName, x_, y_, width_, height_);
    FidSystemScope system;
    PiGuiWindowBasicAttributes* basic = standard_->myGuiWindow()->guiWindowBasicAttributes();
    basic->setTitleBarText(WindowTitle);
    basic->setGuiWindowBackgroundColor(SpeedGaugeBackground);
    // Stays invisible while it is being filled; apply at the end decides, and enabled_ starts out
    // false.
    basic->setGuiWindowVisible(false);
    standard_->setGuiWindowStandardRunMode(RunModeOperating);
    setTranslucency(0);
    arrowEnd_ = NewPicture(standard_, ArrowEndImage, ArrowX, 0, ArrowWidth, ArrowHeight);
    Show(arrowEnd_, false);
    // Centred until moveArrow first places it: a window height of 120 gives y 50.
    arrow_ = NewPicture(standard_, ArrowImage, ArrowX, (height_ - ArrowHeight) / 2, ArrowWidth, ArrowHeight);
    if (assets_ != nullptr) {
        // The order is fixed: pictureScale takes index 0 as top, 1 as bottom, 2 as middle and 3 as
        // tick.
        const WChar* files[] = {TopImage, BottomImage, MiddleImage, TickImage};
        for (size_t i = 0; i < scaleImages_.size(); ++i)
            scaleImages_[i] = assets_->getAsset(GetStringId(files[i]), ImageFormat, 0, StringIdNull);
    }
    // Records the starting position, so that the first step does not take it for a move by the
    // user.
    standard_->windowPositionWrtParent(lastWindowX_, lastWindowY_);
    apply();
}

void SpeedControlPanelManager1::releaseWindow()
{
    // These point into panels_, as do the entries of kinds_, so they all go together. Panel
    // pointers handed out earlier are invalid from here on; callers must ask for their panels
    // again.
    current_ = requested_ = nullptr;
    for (auto& panel : panels_)
        if (panel->raster != nullptr)
            panel->raster->deleteMe();
    panels_.clear();
    kinds_.clear();
    arrow_ = arrowEnd_ = nullptr;
    ControlPanelReleaseWindow(standard_);
    // The references were taken under the system domain in buildWindow and are given back under
    // the same one.
    FidSystemScope system;
    for (PiGraAsset*& image : scaleImages_) {
        if (image != nullptr)
            image->releaseRef();
        image = nullptr;
    }
}

void SpeedControlPanelManager1::apply()
{
    // A vehicle or the avatar may ask from its own domain; the window's page outlives it.
    FidSystemScope system;
    if (standard_ != nullptr)
        standard_->myGuiWindow()->guiWindowBasicAttributes()->setGuiWindowVisible(speedometerVisible_ && enabled_);
}

// 0 makes the gauge unseen and 255 shows it in full; values must stay within that range to survive
// the cast to a byte.
void SpeedControlPanelManager1::setTranslucency(int translucency)
{
    translucency_ = translucency;
    if (standard_ != nullptr)
        standard_->myGuiWindow()->guiWindowBasicAttributes()->setGuiWindowTranslucency(static_cast<u8>(translucency));
}

void SpeedControlPanelManager1::setSpeedometerVisible(bool visible)
{
    speedometerVisible_ = visible;
    apply();
    // The user's choice is stored at once, unlike the enabled flag, which lasts only as long as
    // this object.
    if (settings_ != nullptr) {
        settings_->setIntegerSetting(u"SpeedometerVisible", visible ? 1 : 0);
        settings_->saveSettings();
    }
}

void SpeedControlPanelManager1::setSpeedGaugeEnabled(bool enabled)
{
    enabled_ = enabled;
    apply();
}

s64 SpeedControlPanelManager1::holdSpeedGauge(s64 step)
{
    // The countdown runs on the gauge's own steps; the caller's step serves only the result, so
    // 100 returns 160. In display mode 1 the next step shows the gauge in spite of the hold.
    hold_ = HoldSteps;
    setTranslucency(0);
    hidden_ = true;
    return step + HoldSteps;
}

void SpeedControlPanelManager1::setRequestedPanelLevel(SpeedControlPanel* panel, int level)
{
    if (panel != nullptr)
        panel->requestedLevel = level;
}

void SpeedControlPanelManager1::flashPanelLevel(SpeedControlPanel* panel, int level)
{
    if (panel == nullptr)
        return;
    // Counts as a change even when the level is the same, which restarts the quiet time.
    panel->lastChange = steps_;
    panel->level = level;
    if (panel == current_)
        panel->flashCountdown = FlashSteps;
}

SpeedControlPanel* SpeedControlPanelManager1::newSpeedControlPanel(int count, const WChar* const* labels)
{
    // The manager keeps the panel past the caller's domain.
    FidSystemScope system;
    auto panel = std::make_unique<SpeedControlPanel>();
    // The loops below follow the scale's count rather than the argument, so labels must hold at
    // least that many texts.
    panel->scale = SpeedGaugeScaleFor(count, height_);
    for (int k = 0; k < panel->scale.count; ++k)
        panel->labels[k] = ControlPanelCapped(labels != nullptr ? labels[k] : nullptr, SpeedGaugeLabelChars);
    panel->raster = NewGraster(std::max(width_, 1), std::max(height_, 1), GraFormatRgba, StringIdNull);
    drawLabels(panel.get());
    if (standard_ != nullptr) {
        const SpeedGaugeScale& s = panel->scale;
        const int top = s.levelY[s.count - 1];
        panel->top = NewPicture(standard_, nullptr, ScaleX, top, ScaleWidth, ScaleWidth);
        panel->bottom = NewPicture(standard_, nullptr, ScaleX, s.levelY[0] + 10, ScaleWidth, ScaleWidth);
        // Each bar fills the gap between two ticks. With levelY 10 above 40, the upper tick covers
        // 15 to 20, and the bar starts at 20 with height 25 and ends at 45, where the lower tick
        // begins.
        for (int k = 1; k < s.count; ++k)
            panel->middles[k] = NewPicture(standard_, nullptr, ScaleX, s.levelY[k] + 10, ScaleWidth,
                                           s.levelY[k - 1] - s.levelY[k] - ScaleWidth);
        for (int k = 0; k < s.count; ++k)
            panel->ticks[k] = NewPicture(standard_, nullptr, ArrowX, s.levelY[k] + 5, TickWidth, ScaleWidth);
        showPanel(panel.get(), false);
        pictureScale(panel.get());
    }
    SpeedControlPanel* made = panel.get();
    // The vector owns the panel through a unique_ptr, so the pointer returned stays valid when
    // later insertions shift the entries.
    panels_.insert(panels_.begin(), std::move(panel));
    return made;
}

SpeedControlPanel* SpeedControlPanelManager1::speedControlPanelOfKind(u32 kind, int count, const WChar* const* labels)
{
    auto found = kinds_.find(kind);
    if (found != kinds_.end())
        return found->second;
    FidSystemScope system;
    SpeedControlPanel* made = newSpeedControlPanel(count, labels);
    kinds_.emplace(kind, made);
    return made;
}

// Pictures of one file share its asset, whose references count per domain: the first picture to
// let go would end it under the others. The scale's pictures each get their own copy of the image
// the manager holds, once it has loaded.
void SpeedControlPanelManager1::pictureScale(SpeedControlPanel* panel)
{
    if (panel->pictured || panel->top == nullptr)
        return;
    // All or nothing: one image still loading puts the panel off until the next step, so pictured
    // never marks a half-filled scale.
    for (PiGraAsset* image : scaleImages_)
        if (image == nullptr || image->status() != 1)
            return;
    FidSystemScope system;
    panel->top->setPictureGraster(&scaleImages_[0]->grasterDesc());
    panel->bottom->setPictureGraster(&scaleImages_[1]->grasterDesc());
    for (int k = 0; k < panel->scale.count; ++k) {
        if (k > 0)
            panel->middles[k]->setPictureGraster(&scaleImages_[2]->grasterDesc());
        panel->ticks[k]->setPictureGraster(&scaleImages_[3]->grasterDesc());
    }
    panel->pictured = true;
}

void SpeedControlPanelManager1::drawLabels(SpeedControlPanel* panel)
{
    GrasterDesc desc = panel->raster->desc();
    const bool dark = mode_ == 2;
    // Wipes the former labels, since onDisplayMode draws again into the same raster.
    GraFill(desc, dark ? 0x000000 : SpeedGaugeBackground);
    for (int k = 0; k < panel->scale.count; ++k)
        FontDrawUnAntialiasedString(&desc, panel->labels[k].c_str(), LabelX, panel->scale.levelY[k], width_ / 2,
                                    LabelHeight, dark ? 0xFFFFFF : 0x000000, 0, "Arial", 0, LabelPoints,
                                    LabelAlignment);
}

void SpeedControlPanelManager1::showPanel(SpeedControlPanel* panel, bool shown)
{
    if (panel == nullptr)
        return;
    ZLOG(sLog, 5, u"Setting speed control panel %08x (%d levels) to %s\n",
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(panel)), panel->scale.count,
         shown ? u"visible" : u"invisible");
    Show(panel->top, shown);
    Show(panel->bottom, shown);
    for (PiGuiElementPicture* p : panel->middles)
        Show(p, shown);
    for (PiGuiElementPicture* p : panel->ticks)
        Show(p, shown);
}

void SpeedControlPanelManager1::reportPanelLevel(SpeedControlPanel* panel, int level)
{
    if (runMode() != RunModeOperating || panel == nullptr)
        return;
    const s64 now = steps_;
    // While a requested level has not been reached, each report counts as a change and keeps the
    // gauge from fading. With -1 only a new level counts.
    if (level != panel->level || (panel->requestedLevel != -1 && level != panel->requestedLevel))
        panel->lastChange = now;
    panel->level = level;
    if (requested_ != nullptr) {
        // Ages are capped at the full fade time, so two panels quiet for longer tie and the
        // earlier request stays. With a delay of 300 and a duration of 30, ages 400 and 350 both
        // count as 330.
        const s64 d = fadeDelay_ + fadeDuration_;
        if (std::min(now - requested_->lastChange, d) <= std::min(now - panel->lastChange, d))
            return;
        requested_->flashCountdown = 0;
        requested_ = panel;
        return;
    }
    // A tie keeps the panel on show, so reports for the current panel itself never become a
    // request.
    if (current_ != nullptr && now - current_->lastChange <= now - panel->lastChange)
        return;
    requested_ = panel;
}

void SpeedControlPanelManager1::stepSpeedGauge()
{
    if (runMode() != RunModeOperating || standard_ == nullptr)
        return;
    ++steps_;
    if (hold_ > 0)
        --hold_;
    for (auto& panel : panels_)
        pictureScale(panel.get());
    bool redrawDue = false;
    PiGuiWindowBasicAttributes* basic = standard_->myGuiWindow()->guiWindowBasicAttributes();
    // The old scale is hidden before the new one appears, as both occupy the same place in the
    // window.
    if (requested_ != nullptr && requested_ != current_) {
        showPanel(current_, false);
        showPanel(requested_, true);
        Show(arrowEnd_, false);
        basic->setGuiWindowBackgroundGraster(&requested_->raster->desc());
        current_ = requested_;
        redrawDue = true;
    } else if (current_ != nullptr &&
               (current_->arrowY != current_->scale.levelY[std::clamp(current_->level, 0, current_->scale.count - 1)] ||
                current_->requestedLevel != current_->level)) {
        // The arrow is still on its way or the requested level is not reached, so the gauge is
        // shown in full. A panel without a requested level (-1) always comes here; a running hold
        // hides it again further down.
        setTranslucency(255);
        hidden_ = false;
    }
    // Requests last one step; the next reports compete afresh.
    requested_ = nullptr;
    if (current_ != nullptr && current_->flashCountdown > 0) {
        const int level = std::clamp(current_->level, 0, current_->scale.count - 1);
        arrowEnd_->guiElementBasicAttributes()->setPosition(ArrowX, current_->scale.levelY[level] - 3);
        Show(arrowEnd_, true);
        Show(arrow_, false);
        redrawDue = true;
    }
    int wx = 0, wy = 0;
    standard_->windowPositionWrtParent(wx, wy);
    // Moving the window brings the gauge back and sets the delay to 10 seconds, 300 steps, which
    // then stays in force for later fades too.
    if (wx != lastWindowX_ || wy != lastWindowY_) {
        lastWindowX_ = wx;
        lastWindowY_ = wy;
        setTranslucency(255);
        hidden_ = false;
        if (current_ != nullptr)
            current_->lastChange = steps_;
        setFadeDelay(MovedFadeDelay);
    }
    // Without a panel the age lies beyond any fade, so the gauge hides. A panel without a
    // requested level has age 0 and does not fade.
    s64 elapsed = INT32_MAX;
    if (current_ != nullptr)
        elapsed = current_->requestedLevel == -1 ? 0 : steps_ - current_->lastChange;
    bool justHidden = false;
    if (mode_ == 1) {
        setTranslucency(255);
    } else if (hold_ == 0 && elapsed <= fadeDelay_ + fadeDuration_) {
        // Within the delay the translucency is left as it was. With a delay of 300 and a duration
        // of 30, ages 301 to 330 fade and 331 takes the hiding branch. The range check above also
        // keeps the age small enough for the cast.
        const int t = SpeedGaugeTranslucency(static_cast<int>(elapsed), fadeDelay_, fadeDuration_);
        if (t != SpeedGaugeHidden && elapsed > fadeDelay_)
            setTranslucency(t);
    } else if (!hidden_) {
        setTranslucency(0);
        hidden_ = true;
        justHidden = true;
    }
    if (!hidden_ && !justHidden && current_ != nullptr) {
        moveArrow();
        // A countdown of 3 shows the end arrow for this step and the next, and the third step
        // brings the normal arrow back. It stands still while the gauge is hidden.
        if (current_->flashCountdown == 1) {
            Show(arrowEnd_, false);
            Show(arrow_, true);
            current_->flashCountdown = 0;
            basic->redrawGuiWindow();
            return;
        }
        if (current_->flashCountdown > 1)
            --current_->flashCountdown;
    }
    if (redrawDue)
        basic->redrawGuiWindow();
}

void SpeedControlPanelManager1::onDisplayMode(int mode)
{
    // The labels' rasters and the window's page outlive a caller's domain.
    FidSystemScope system;
    // Leaving mode 1 for 2 restarts the fade from full view, but a running hold keeps the gauge
    // hidden.
    if (mode_ == 1 && mode == 2) {
        apply();
        setTranslucency(hold_ == 0 ? 255 : 0);
        hidden_ = hold_ != 0;
        if (current_ != nullptr)
            current_->lastChange = steps_;
    }
    // Stored before the labels are redrawn, because drawLabels picks its colours by mode_.
    mode_ = mode;
    for (auto& panel : panels_)
        if (panel->raster != nullptr)
            drawLabels(panel.get());
    if (current_ != nullptr && standard_ != nullptr)
        standard_->myGuiWindow()->guiWindowBasicAttributes()->setGuiWindowBackgroundGraster(&current_->raster->desc());
}

void SpeedControlPanelManager1::moveArrow()
{
    SpeedControlPanel* p = current_;
    // Reported levels may lie outside the scale; the arrow then rests at the nearest end.
    const int target = p->scale.levelY[std::clamp(p->level, 0, p->scale.count - 1)];
    // Moves at most arrowStep per call and stops at the target: with a step of 4, an arrow at 10
    // bound for 12 lands on 12.
    if (p->arrowY < target)
        p->arrowY = std::min(p->arrowY + p->scale.arrowStep, target);
    else if (p->arrowY > target)
        p->arrowY = std::max(p->arrowY - p->scale.arrowStep, target);
    // Three up puts the middle of the 20-high arrow at levelY + 7, level with the tick that covers
    // 5 to 10.
    arrow_->guiElementBasicAttributes()->setPosition(ArrowX, p->arrowY - 3);
    standard_->myGuiWindow()->guiWindowBasicAttributes()->redrawGuiWindow();
}
