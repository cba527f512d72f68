// Turns the level of a speaking avatar's voice into facial animation values once a step: how far
// the mouth is open, how puckered the lips are, how high the brows are, and on sharp rises an
// accent of three strengths that names a gesture.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class ImpSkuteAggregateSkin;
class PixEnvironment;
class PixVoiceEnergySource;
class ScriptValue;

// Accent strengths; SpeechAccentNone when there is none.
enum SpeechAccent : int
{
    SpeechAccentNone = -1,
    SpeechAccentLight = 0,
    SpeechAccentMedium = 1,
    SpeechAccentStrong = 2,
};

class PixSpeechAnimator
{
public:
    // Kept for the owner; the animator reads neither.
    virtual void setSkin(ImpSkuteAggregateSkin* skin) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // Null: no voice level (the animator then makes its own while speaking).
    virtual void setEnergySource(PixVoiceEnergySource* source) = 0;
    virtual PixVoiceEnergySource* energySource() = 0;
    // Reads the tunings and gesture names of a speech configuration table. The numeric tunings are
    // shared by every animator of the process.
    virtual void configure(const ScriptValue& table) = 0;
    virtual void setSpeaking(int speaking) = 0;
    virtual int isSpeaking() = 0;
    virtual void step() = 0;
    // Called by the owner after each frame; nothing to do.
    virtual void frameDone() = 0;
    virtual int accent() = 0;
    virtual bool accentPending() = 0;
    // The accent itself stays.
    virtual void clearAccentPending() = 0;
    // The gesture of the current accent; empty when there is none.
    virtual StringId gestureName() = 0;
    virtual double energy() = 0;
    virtual double mouthOpen() = 0;
    virtual double lipPucker() = 0;
    virtual double eyebrowUp() = 0;
    // From reboot (1) any other mode starts operating (3); from operating any other mode resets
    // the animator into reboot.
    virtual void setRunMode(int mode) = 0;
    virtual void deleteMe() = 0;
    virtual int runMode() = 0;

protected:
    ~PixSpeechAnimator() = default;
};

// Run mode reboot, everything reset.
PixSpeechAnimator* NewSpeechAnimator();
