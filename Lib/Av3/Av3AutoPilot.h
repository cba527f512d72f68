// Lets a local service drive the pilot's avatar without keys: "run", "stop" and "jump" set two
// switches, and each step the matching input flags go into the input of the step being prepared.
#pragma once

#include "AutoPilotService/AutoPilotService.h"

class AvatarUi1;

class Av3AutoPilot final : public PixAv3AutoPilot
{
public:
    explicit Av3AutoPilot(AvatarUi1* owner) : owner_(owner) {}
    // 2 without text, 0 for "run", "stop" and "jump", 1 for any other text.
    int executeCommand(const WChar* command) override;
    // Writes the flags for the step being prepared (nothing when neither switch is set).
    void step();
    bool running() const { return run_; }
    bool jumpPending() const { return jump_; }

private:
    AvatarUi1* owner_;
    bool run_ = false;
    bool jump_ = false;
};
