// The hover ball's brain: accepts a throw from the carrier, releases the ball and, once it is free,
// sends the launch; picks the nearest humanoid as the catcher every 16 steps and lets the ball leap
// into the catcher's arms when it comes within reach.
#pragma once

#include "Hoverball/HoverballLinks.h"
#include "Hoverball/HoverballRecords.h"

class HoverballBrain
{
public:
    explicit HoverballBrain(PixHoverballBrainLink* link) : link_(link) {}

    void initialize();
    void step();
    // The answer for a message the source of truth received: refused from a sender the framework
    // does not authorise, allowed for a throw from the carrier, else the framework's own.
    AnimobMessageVerdict validateMessage(const AnimobObjectMessage& message, AnimobMessageVerdict framework);

    u64 thrower() const { return thrower_; }
    bool leaping() const { return leaping_; }
    bool throwPending() const { return throwPending_; }

private:
    void chooseCatcher(u64 current);
    void setCatcher(u64 doid);

    PixHoverballBrainLink* link_;
    u32 stepCounter_ = 0;
    bool leaping_ = false;
    u32 pendingWindup_ = 0;
    double pendingPitch_ = 0.0;
    double pendingHeading_ = 0.0;
    bool throwPending_ = false;
    u64 thrower_ = 0;
};

// Leaps start within this distance of the catcher.
constexpr double HoverballLeapDistance = 5.0;
// The thrower is a catcher only after this many steps as the focus target.
constexpr u32 HoverballThrowerLeapDelay = 120;
