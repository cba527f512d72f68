// A sound manager that plays nothing: test doubles derive from it and record what they need.
#pragma once

#include "SoundDriver/PixSoundManager3.h"

// Every override has an empty body or answers null or zero, and no state is kept, so a derived
// double overrides just the calls its test reads.
class NullSoundManager3 : public PixSoundManager3
{
public:
    PixTypingSoundPlayer* typingSoundPlayer() override { return nullptr; }
    PixSoundSampleSource* makeSoundSampleSource() override { return nullptr; }
    void playOneShot3dDesc(const OneShot3dSoundSampleDesc&) override {}
    void playOneShot3d(const StringId&, double, double, const Triple&, double, s32) override {}
    void playOneShotDirectQuery(const PoxHttpQuery*) override {}
    void playOneShotDirectDesc(const OneShotDirectSoundSampleDesc&) override {}
    void playOneShotDirect(const StringId&, double, double, double, s32) override {}
    void preloadSound(const StringId&) override {}
    void setMasterVolume(double, u32) override {}
    // Volumes are dropped when set, so this reads 0 even right after setMasterVolume(0.5, 1).
    double masterVolume(u32) override { return 0; }
    void setOneShotVolumeScale(double) override {}
    void setContinuousVolumeScale(double) override {}
};
