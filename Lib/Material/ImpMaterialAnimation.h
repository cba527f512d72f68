// Texture animations of materials: a window of one frame moved over a grid of frames (columns)
// and strips (rows) once per factory step, as a texture transform. Random choices come from the
// module's own 15-bit generator.
#pragma once

#include "Ren/PixMaterial.h"

struct RenRenderState;

enum MaterialAnimationType
{
    MaterialAnimationTypeValueNone = 0,
    MaterialAnimationTypeValueScrolling = 1,
    MaterialAnimationTypeValueOneStrip = 2,
    MaterialAnimationTypeValueAllStrips = 3,
    MaterialAnimationTypeValueRandomStrip = 4,
    MaterialAnimationTypeValueBrownianMotion = 5,
    MaterialAnimationTypeValueRandomFrame = 6,
    MaterialAnimationTypeValueSwaying = 7,
    MaterialAnimationTypeValueFrameLoop = 8,
    MaterialAnimationTypeValueSingleFrame = 9,
};

enum MaterialAnimationLoop
{
    MaterialAnimationLoopValueForward = 0,
    MaterialAnimationLoopValueReverse = 1,
    MaterialAnimationLoopValueAlternating = 2,
};

// The generator: 0 to 32767.
void MaterialAnimationSeed(u32 seed);
int MaterialAnimationRand();

class ImpMaterialAnimation
{
public:
    // The object of an animation type 1 to 9, reset from the material; null for other types.
    static ImpMaterialAnimation* make(int type, PixMaterial* material);

    virtual ~ImpMaterialAnimation() = default;
    void release() { delete this; }
    virtual void step() = 0;
    // Scale u, v and offset u, v.
    virtual void transform(float out[4]) const;
    void configureRenderer(PixRenderer* renderer) const;
    void fillRenderState(RenRenderState* record) const;
    virtual void reset(PixMaterial* material);

    int type = 0;
    float accumulator = 0;
    float u = 0;
    float v = 0;
    float frames = 1;
    float strips = 1;
    float frameScale = 1;
    float stripScale = 1;
    float speed = 0;
    float firstArgument = 0;
    float secondArgument = 0;
    float offsetSign = 1.0f;
    int loop = 0;
};
