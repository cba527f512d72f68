// The hover ball's simulator part: registers the ball's state and message formats, reads its
// tuning, and each step acts on the step's message (drop, launch, new catcher) and, while the ball
// flies free after a launch, kicks it off once and adds the forces that make it hover and follow
// its catcher, then poses it with a spin.
#pragma once

#include "Animob/AnimobSimulatorRoot.h"
#include "Hoverball/HoverballLinks.h"
#include "Hoverball/HoverballRecords.h"

class PixMarshaller;

class HoverballSimulator final : public PixAnimobProductSimulator
{
public:
    // The messages come through their own face until the helper carries them.
    explicit HoverballSimulator(PixHoverballMessages* messages) : messages_(messages) {}
    ~HoverballSimulator();
    HoverballSimulator(const HoverballSimulator&) = delete;
    HoverballSimulator& operator=(const HoverballSimulator&) = delete;
    // The record formats given to the helper stay the simulator's, released with it (a helper
    // that releases them itself leaves this off).
    void setOwnsFormats(bool owns) { ownsFormats_ = owns; }

    void setHelper(SimulatorHelper* helper) override { helper_ = helper; }
    void preinitialize() override;
    void initialize() override;
    void step() override;
    void release() override { delete this; }

    const HoverballTuning* tuning() const { return tuning_; }

    void applyKick(RovivBallContactState* ball, double pitch, double heading, double force);
    void applyForces(const HoverballSimState& state, RovivBallContactState* ball);

private:
    SimulatorHelper* helper_ = nullptr;
    PixHoverballMessages* messages_;
    const HoverballTuning* tuning_ = nullptr;
    bool ownsFormats_ = false;
    // The state format, then the three message formats.
    PixMarshaller* formats_[4] = {};
};
