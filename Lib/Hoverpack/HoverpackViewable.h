// The hoverpack's viewable part: the "activated" animation while someone rides, the "UiAxis" blend
// axis that leans rider and board, the thrust and idle effects, and nine sounds whose volumes and
// pitches follow the ride (start and stop, idle with ducking, engine with a random pitch wobble,
// yaw, ground, nitro and its loop, lock).
#pragma once

#include "Hoverpack/HoverpackParams.h"

class PixRenderer;

class HoverpackViewable
{
public:
    enum Sound : u32
    {
        Nitro,
        NitroLoop,
        Idle,
        Start,
        Stop,
        Yaw,
        Ground,
        Engine,
        Lock,
        SoundCount,
    };
    static constexpr double NoHeight = -10000.0;

    explicit HoverpackViewable(PixHoverVehicleViewLink* link) : link_(link) {}

    void initialize();
    void step();
    // The debug picture when "renderDebug" is set (the product operation): balls, their published
    // contacts, the lift field and the board outline; the drawer is reset in any case.
    void drawDebug();
    // The product operation.
    void productOperation() { drawDebug(); }

    const HoverpackParams& params() const { return params_; }

    // The sound primitives, in units of "masterSoundAmpScalar".
    double level(Sound s);
    void ramp(Sound s, double target, double step, bool startIfSilent);
    void oneShot(Sound s, double volume, bool restart);
    void pitchRamp(Sound s, double target, double step);

private:
    void updateSounds(const u32* word, double turn);
    void updateEngine(double speed);
    void silenceAllButLock();
    void drawPicture(PixRenderer* r);

    PixHoverVehicleViewLink* link_;
    HoverpackParams params_;
    void* sounds_[SoundCount] = {};
    u32 seat_ = HoverVehicleNoId;
    u32 board_ = HoverVehicleNoId;
    u32 hang_ = HoverVehicleNoId;
    s32 thrustEffect_ = -1;
    s32 idleEffect_ = -1;
    bool wasDriven_ = false;
    bool wasBraking_ = false;
    bool wasBoosting_ = false;
    bool wasNitro_ = false;
    bool lastLock_ = false;
    double lastHeight_ = NoHeight;
    double wobble_ = 0.0;
    double wobbleTarget_ = 0.0;
};

// current moved toward target (clamped to [-1, 1]) by at most |step|; the target itself when the
// step is 0.
double HoverpackStepToward(double current, double target, double step);
