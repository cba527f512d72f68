// The hoverboat's viewable part: from the simulator's published analysis and the driver's controls
// it plays the engine sounds (start-up, shut-down, thrust and its boost, the ambient hum and its
// phaser, rise, roll, pitch and turn), switches the "idle" and "thrust" effects, triggers the
// "activated" animation and sets the "UiAxis" and "TprAxis" control vectors; as the tuning asks it
// draws the hull and balls and a panel of numbers for debugging.
#pragma once

#include "Hoverboat/HoverboatParams.h"
#include "Hoverboat/HoverboatRecords.h"

// Smooths a term's change for a sound: the first update passes the input, later ones the scaled,
// decaying difference.
struct HoverboatSoundFilter
{
    double scalar = 0.0, hysteresis = 0.0, value = 0.0, inverseMaximum = 0.0, lastInput = 0.0;
    bool first = true;

    void reset(double scalar, double hysteresis, double maximum);
    double update(double x);
};

class HoverboatViewable
{
public:
    enum Sound : u32
    {
        StartUp,
        ShutDown,
        Thrust,
        ThrustBoost,
        Rise,
        Roll,
        Pitch,
        Turn,
        Ambient,
        Lock,
        Unlock,
        Phaser,
        SoundCount,
    };

    explicit HoverboatViewable(PixHoverVehicleViewLink* link) : link_(link) {}

    void initialize();
    void step();
    // The hull, balls and engine on the debug renderer and the numbers on the 2-D renderer, as
    // the tuning asks, while the object has its physical mass.
    void drawDebug(const HoverboatSharedBlock& block);

    const HoverboatParams& params() const { return params_; }
    double phaserOffset() const { return phaserOffset_; }

    // The sound primitives, in logical volumes (the sound gets them times the master scalar).
    double volume(Sound s);
    void rampVolume(Sound s, double target, double step, bool start);
    void playOnce(Sound s, double volume);
    void rampPitch(Sound s, double step, double target);

private:
    void drawPhaserOffset();
    void updateDriven(const HoverboatAnalysis& a, double t);

    PixHoverVehicleViewLink* link_;
    HoverboatParams params_;
    void* sounds_[SoundCount] = {};
    bool boostArmed_ = true;
    double phaserOffset_ = 0.0;
    u64 lastDriver_ = 0;
    HoverboatSoundFilter pitchFilter_, rollFilter_;
    s32 thrustEffect_ = -1;
    s32 idleEffect_ = -1;
};
