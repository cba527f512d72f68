// A force-feedback device and its effect objects: the calls the effect layer makes, with their
// arguments in its order and units (levels x10000, angles in hundredths of a degree, times in
// milliseconds, ImmInfinite for no end). Results: 1 success, anything else failure.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstdint>

constexpr u32 ImmInfinite = 0xFFFFFFFF;
// The "default" value of an optional argument.
constexpr u32 ImmDefault = 0x80000000;

// The envelope argument of the parameter changes: null (none) or this sentinel.
inline const void* ImmEnvelopeSentinel()
{
    return reinterpret_cast<const void*>(~std::uintptr_t{0});
}

enum ImmEffectKind
{
    ImmEffectSpring = 0,
    ImmEffectRamp = 1,
    ImmEffectPeriodic = 2,
    ImmEffectConstant = 3,
    ImmEffectDamper = 4
};

struct ImmPoint
{
    s32 x;
    s32 y;
};

class PiImmDevice
{
public:
    virtual int initialize(void* instance, void* window, u32 mode, u32 flags) = 0;
    virtual void switchToAbsoluteMode(bool absolute) = 0;
    // A new effect object of the kind (not yet initialised); 0 when none can be made.
    virtual u32 newEffect(ImmEffectKind kind) = 0;
    // Stops and removes the effect.
    virtual void deleteEffect(u32 effect) = 0;

    virtual int springInitialize(u32 effect, s32 level1, s32 level2, s32 value3, s32 kind, ImmPoint point, s32 pairX,
                                 s32 pairY, s32 a, s32 b) = 0;
    virtual int springInitializePolar(u32 effect, s32 level1, s32 level2, s32 value3, ImmPoint point, s32 polar, s32 a,
                                      s32 b) = 0;
    virtual int springChangeParameters(u32 effect, ImmPoint point, s32 level1, s32 level2, s32 value3, s32 pairX,
                                       s32 pairY) = 0;
    virtual int springChangeParametersPolar(u32 effect, ImmPoint point, s32 level1, s32 level2, s32 value3,
                                            s32 polar) = 0;
    virtual int rampInitializePolar(u32 effect, s32 polar, s32 time, s32 level1, s32 level2, const void* envelope,
                                    s32 a) = 0;
    virtual int rampChangeParametersPolar(u32 effect, s32 polar, s32 time, s32 level1, s32 level2,
                                          const void* envelope) = 0;
    virtual int periodicInitialize(u32 effect, s32 level1, u32 value2, u32 value3, s32 pairX, s32 pairY, s32 level2,
                                   s32 value4, const void* envelope, s32 a) = 0;
    virtual int periodicChangeParameters(u32 effect, s32 level1, u32 value2, u32 value3, u32 a, u32 b, u32 c, u32 d,
                                         const void* envelope) = 0;
    virtual int constantInitialize(u32 effect, s32 pairX, s32 pairY, s32 time, s32 level1, const void* envelope,
                                   s32 a) = 0;
    virtual int constantInitializePolar(u32 effect, s32 polar, s32 time, s32 level1, const void* envelope, s32 a) = 0;
    virtual int constantChangeParameters(u32 effect, s32 pairX, s32 pairY, s32 time, s32 level1,
                                         const void* envelope) = 0;
    virtual int constantChangeParametersPolar(u32 effect, s32 polar, s32 time, s32 level1, const void* envelope) = 0;
    virtual int damperInitialize(u32 effect, s32 level2, s32 level1, s32 level3, s32 kind, s32 pairX, s32 pairY,
                                 s32 a) = 0;
    virtual int damperChangeParameters(u32 effect, s32 level2, s32 level1, s32 level3, s32 pairX, s32 pairY) = 0;

    virtual int start(u32 effect, u32 iterations, u32 flags, u32 c) = 0;
    virtual int stop(u32 effect) = 0;
    // status: 1 playing.
    virtual int getStatus(u32 effect, u32* status) = 0;

    // Removes every effect and frees the device.
    virtual void deleteMe() = 0;

protected:
    ~PiImmDevice() = default;
};

// What makes the device of a new driver: the evdev device unless another maker (or null: no
// device) is installed.
using ImmDeviceMaker = PiImmDevice* (*)();
void SetImmDeviceMaker(ImmDeviceMaker maker);
ImmDeviceMaker GetImmDeviceMaker();
