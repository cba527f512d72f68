// The performance knobs: readers (published as "PerfKnobManager"), writers (published as
// "PerfKnobManagerController") and listeners told when the knobs change.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixPerfKnobManager;

class PixPerfKnobListener
{
public:
    virtual void onPerfKnobChanged(PixPerfKnobManager* manager) = 0;

protected:
    ~PixPerfKnobListener() = default;
};

class PixPerfKnobManager
{
public:
    // The listener is told at once, then after every change.
    virtual void addPerfKnobListener(PixPerfKnobListener* listener) = 0;
    virtual void removePerfKnobListener(PixPerfKnobListener* listener) = 0;

    virtual u8 shadowsViewable() = 0;
    // 0 unknown, 1 low, 2 high.
    virtual s32 terrainResolution() = 0;
    virtual float viewScale() = 0;
    // The most bytes per second that all vis clients together may receive.
    virtual u32 visBandwidth() = 0;
    virtual float uuDobRadius() = 0;
    virtual s32 numLightSources() = 0;
    virtual s32 skuteSkinLodDelta() = 0;
    virtual float skuteLodDistDelta() = 0;
    virtual s32 screenWidth() = 0;
    virtual s32 screenHeight() = 0;
    virtual float veilSensitivityDistance() = 0;
    virtual float veilUuSensitivityDistance() = 0;
    virtual float veilReadyPercentage() = 0;
    virtual float veilUuReadyPercentage() = 0;
    virtual u8 gammaAdjustmentActive() = 0;
    virtual float gammaValue() = 0;
    virtual float dummyDiraBillboardDistScale() = 0;

    // Loads the knobs again and tells the listeners.
    virtual void reloadPerfKnobs() = 0;

protected:
    ~PixPerfKnobManager() = default;
};

// Setters store the value and its environment variable; they do not tell the listeners.
class PixPerfKnobManagerController
{
public:
    virtual void notifyPerfKnobListeners() = 0;

    virtual void setShadowsViewable(u8 value) = 0;
    virtual void setTerrainResolution(s32 value) = 0;
    virtual void setViewScale(float value) = 0;
    virtual void setVisBandwidth(s32 value) = 0;
    virtual void setUuDobRadius(float value) = 0;
    virtual void setNumLightSources(s32 value) = 0;
    virtual void setSkuteSkinLodDelta(s32 value) = 0;
    virtual void setSkuteLodDistDelta(float value) = 0;
    virtual void setScreenWidth(s32 value) = 0;
    virtual void setScreenHeight(s32 value) = 0;
    virtual void setVeilSensitivityDistance(float value) = 0;
    virtual void setVeilUuSensitivityDistance(float value) = 0;
    virtual void setVeilReadyPercentage(float value) = 0;
    virtual void setVeilUuReadyPercentage(float value) = 0;
    virtual void setGammaAdjustmentActive(u8 value) = 0;
    virtual void setGammaValue(float value) = 0;
    virtual void setDummyDiraBillboardDistScale(float value) = 0;

protected:
    ~PixPerfKnobManagerController() = default;
};
