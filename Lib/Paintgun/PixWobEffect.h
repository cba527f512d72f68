// An effect a world object shows when something strikes it: the source names the effect and its
// strength, the struck object's sink is handed the source.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixWobEffectSource
{
public:
    virtual u64 doid() = 0;
    // The face of that interface name and index, or null.
    virtual void* getInterface(const StringId& name, s32 index) = 0;
    // The effect's name; the empty text for none.
    virtual const WChar* effectName() = 0;
    virtual double effectMagnitude() = 0;

protected:
    ~PixWobEffectSource() = default;
};

class PixWobEffectSink
{
public:
    virtual void showEffect(PixWobEffectSource* source) = 0;

protected:
    ~PixWobEffectSink() = default;
};
