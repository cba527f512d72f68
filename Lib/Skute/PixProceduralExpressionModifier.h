// Writes morph weights of an aggregate skin each time the skin computes them (procedural facial
// movement). The skin resets and binds the modifier's morphs when a skin is (re)loaded.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class StringId;

// One morph's entry in the weights the skin hands out.
struct SkuteMorphWeight
{
    u32 tag;
    float weight;
};
static_assert(sizeof(SkuteMorphWeight) == 8);

class PixProceduralExpressionModifier
{
public:
    virtual void* getInterface(const StringId& name, int version) = 0;
    // Group 0: the head skin's morphs; group 1: the second skin's.
    virtual void resetMorphs(int group) = 0;
    virtual void bindMorphs(int skin) = 0;
    virtual void apply(s64 step, SkuteMorphWeight* weights, u32 count, int skin) = 0;

protected:
    ~PixProceduralExpressionModifier() = default;
};
