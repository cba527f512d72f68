// An avatar's procedural facial movement: blinking, the eyes toward the gaze target, the open
// mouth, puckered lips and raised brows, written into the head skin's morph weights.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixAv3AnimatableSkeleton;
class PixProceduralExpressionModifier;
class PixSkuteMorphIndexProvider;
struct SkuteMorphWeight;

class PixAv3Expressions
{
public:
    virtual void setAnimatableSkeleton(PixAv3AnimatableSkeleton* skeleton) = 0;
    virtual void setMorphIndexProvider(PixSkuteMorphIndexProvider* provider) = 0;
    virtual PixProceduralExpressionModifier* proceduralExpressionModifier() = 0;
    // The gaze's eye look, passed on by the avatar every pose.
    virtual void setLookDirection(const FastOri& head, const Triple& direction, bool looking) = 0;
    virtual void setMouthOpen(float value) = 0;
    virtual void clearMouthOpen() = 0;
    virtual void setPucker(float value) = 0;
    virtual void clearPucker() = 0;
    virtual void setBrowsUp(float value) = 0;
    virtual void clearBrowsUp() = 0;
    virtual void setBlinkParameters(float chanceScale, float durationFactor) = 0;
    // A blink at the next pass that may start one.
    virtual void blinkNow() = 0;
    virtual void deleteExpressions() = 0;
    // The passes the modifier's apply runs for the head skin, in this order.
    virtual void blinkPass(s64 step, SkuteMorphWeight* weights, u32 count) = 0;
    virtual void eyesPass(s64 step, SkuteMorphWeight* weights, u32 count) = 0;
    virtual void mouthPass(s64 step, SkuteMorphWeight* weights, u32 count) = 0;
    virtual void puckerPass(s64 step, SkuteMorphWeight* weights, u32 count) = 0;
    virtual void browsPass(s64 step, SkuteMorphWeight* weights, u32 count) = 0;
    // Head-driven morphs of the second skin; apply does not run it and its morphs are never bound.
    virtual void secondSkinPass(s64 step, SkuteMorphWeight* weights, u32 count) = 0;

protected:
    ~PixAv3Expressions() = default;
};

PixAv3Expressions* NewAv3Expressions();
