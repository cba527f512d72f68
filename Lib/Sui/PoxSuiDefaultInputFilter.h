// Smooths a pilot's wheel deltas before the avatar turns them into changes of its goal
// orientation; a script may set the strength with which the smaller axis is dampened.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixScriptEngine;

struct SuiWheelDeltaDesc
{
    u64 uiStep;
    s32 wheelDeltaX;
    s32 wheelDeltaY;
};

class PoxSuiDefaultInputFilter
{
public:
    virtual ~PoxSuiDefaultInputFilter() = default;
    // Filters one delta (out's uiStep is left as it was); true.
    virtual bool filterWheelDelta(const SuiWheelDeltaDesc& in, SuiWheelDeltaDesc* out) = 0;
    // Keeps the engine and starts loading "Sui/defaultInputFilter.zs", which may set the global
    // "defaultInputFilterDampeningPower".
    virtual void setScriptEngine(PixScriptEngine* engine) = 0;
};

PoxSuiDefaultInputFilter* NewSuiDefaultInputFilter();
