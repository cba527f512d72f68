/*
 * Moves one shared sound level toward the lowest level asked for and hands it to the MIDI drivers,
 * the sample driver and the sound manager. A level control only stores its request; step() takes
 * the minimum of the active ones, moves by at most one step and applies the result. A released
 * control unlinks itself from its owner, and the owner deletes those still left.
 */
#include "GuiMan/PixGuiVolumeControl.h"

#include "Env/EnvAccessors.h"
#include "SoundDriver/PixSoundManager3.h"
#include "SoundDriver/SoundDrivers.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class GuiVolumeControl;

class LevelControl final : public PixGuiVolumeLevelControl
{
public:
    explicit LevelControl(GuiVolumeControl* owner) : owner_(owner) {}
    void setLevel(double level) override
    {
        active_ = true;
        level_ = std::clamp(level, GuiVolumeMinimumLevel, GuiVolumeMaximumLevel);
    }
    // The stored level stays but is ignored until setLevel() makes the control active again.
    void clear() override { active_ = false; }
    bool active() override { return active_; }
    void release() override;
    double level() const { return level_; }

private:
    GuiVolumeControl* owner_;
    bool active_ = false;
    double level_ = 1.0;
};

class GuiVolumeControl final : public PixGuiVolumeControl
{
public:
    explicit GuiVolumeControl(PixEnvironment* env)
        : dls_(GetDlsSoundMidiDriver(env)), gm_(GetGmSoundMidiDriver(env)), samples_(GetSoundSampleDriver(env)),
          sounds_(GetSoundManager3(env))
    {
        // The drivers are looked up once, above, and start at the full level.
        apply();
    }
    ~GuiVolumeControl()
    {
        for (LevelControl* c : controls_)
            delete c;
    }

    PixGuiVolumeLevelControl* newLevelControl() override
    {
        auto* control = ZAMTA_NEW(LevelControl)(this);
        controls_.push_back(control);
        return control;
    }
    double volume() override { return level_; }
    void step() override
    {
        // With no active control the target is the maximum, so clearing the last request lets the
        // sound rise again.
        double target = GuiVolumeMaximumLevel;
        for (LevelControl* c : controls_)
            if (c->active())
                target = std::min(target, c->level());
        // At the target the drivers are left alone; apply() runs only on a change.
        if (target == level_)
            return;
        // A difference within rounding of one step lands on the target.
        if (std::fabs(target - level_) <= GuiVolumeStep + 1e-9)
            level_ = target;
        else
            level_ += target > level_ ? GuiVolumeStep : -GuiVolumeStep;
        apply();
    }

    void forget(LevelControl* control) { controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end()); }

private:
    void apply()
    {
        // A driver that was not found is skipped and the others still follow.
        for (PixSoundMidiDriver* midi : {dls_, gm_})
            if (midi != nullptr)
                midi->setMasterVolume(level_);
        if (samples_ != nullptr)
            samples_->setVolumeScale(level_);
        if (sounds_ != nullptr) {
            sounds_->setOneShotVolumeScale(level_);
            sounds_->setContinuousVolumeScale(level_);
        }
    }

    PixSoundMidiDriver* dls_;
    PixSoundMidiDriver* gm_;
    PixSoundSampleDriver* samples_;
    PixSoundManager3* sounds_;
    double level_ = 1.0;
    std::vector<LevelControl*> controls_;
};

void LevelControl::release()
{
    // Unlinking comes first, or the owner would still step and later delete a freed control.
    owner_->forget(this);
    delete this;
}

} // namespace

PixGuiVolumeControl* NewGuiVolumeControl(PixEnvironment* env)
{
    auto* control = ZAMTA_NEW_TAG("GuiVolumeControl", SystemNew, false) GuiVolumeControl(env);
    if (env != nullptr)
        SetGuiVolumeControl(env, control);
    return control;
}

void DeleteGuiVolumeControl(PixGuiVolumeControl* control)
{
    delete static_cast<GuiVolumeControl*>(control);
}
