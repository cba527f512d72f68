// The hovercraft's trick scorer: while the rider holds a trick it adds points for held poses, turns
// about a steady axis and a trick that cannot be landed, and when the trick ends it scales the total
// by the landing and publishes it for that step. The brain and the viewable each own one, over a
// link of their own to the object.
#pragma once

#include "Hovercraft/HovercraftTuning.h"

class ScriptValue;

// What the scorer asks of its owner.
class PixHovercraftScoringLink
{
public:
    // A number of the configuration: the fallback when absent, 0.0 when it is not a number.
    virtual double readConfigNumber(const char16_t* key, double fallback) = 0;
    // A value of the configuration; null when absent.
    virtual const ScriptValue* readConfigValue(const char16_t* key) = 0;
    virtual const HovercraftTuning* tuning() = 0;
    // The carrying state: 1 free, 3 carried, 2 grabbed otherwise, 0 else.
    virtual u32 role() = 0;
    // The rider's doid, 0 when the seat is empty.
    virtual u64 seatOccupant(void* seat) = 0;
    virtual const HovercraftControl* controlRecord() = 0;
    virtual const HovercraftSimState* simState() = 0;
    // The per-ball records (front, rear, root); null when there are none.
    virtual const HovercraftBallRecord* ballRecords() = 0;
    virtual Triple ballPosition(s32 ball) = 0;
    virtual Triple globalUpAt(const Triple& point) = 0;

protected:
    ~PixHovercraftScoringLink() = default;
};

class HovercraftScoringBrainHelper
{
public:
    explicit HovercraftScoringBrainHelper(PixHovercraftScoringLink* link) : link_(link) {}

    void initialize();
    void step();
    // The step for an owner that has read this step's rider (0: none), records and role (not 2).
    void step(u64 rider, const HovercraftControl* control, const HovercraftSimState* state);
    void reset();

    // The result of the latest step.
    bool trickComplete() const { return trickComplete_; }
    double completedScore() const { return completedScore_; }

    // Inspection for the owner's panel.
    double total() const { return total_; }
    bool trickStarted() const { return trickStarted_; }
    bool rotating() const { return rotating_; }
    double accumulatedRotation() const { return accumulatedRotation_; }

    // Points at the low and high end of a term and the exponent between them.
    struct Curve
    {
        double pointsAtMinimum, pointsAtMaximum, exponent;
    };
    struct Parameters
    {
        double trickFrequencyMultiplier = 0.5;
        double landingScoreMultiplier = 1.0;
        double landingScoreMinimum = 0.0;
        double trickScoreMultiplier = 1.0;
        double simpleTrickMultiplier = 0.75;
        double flatYawMultiplier = 0.75;
        u32 stepsAtMinimum = 15;
        u32 stepsAtMaximum = 45;
        Curve pose{1.0, 5.0, 1.2};
        double rotationsAtMinimum = 0.5;
        double rotationsAtMaximum = 5.0;
        Curve rotation{0.5, 4.0, 1.4};
        double minimumAngleToRotateInOneStep = 1.0;
        double axisAligmentMinimum = 0.65;
        double scoringArc = 0.25;
        Curve finish{1.0, 0.02, 3.0};
        u32 maxStepsToGetBonus = 20;
        Curve noLand{0.5, 0.05, 1.0};
    };
    const Parameters& parameters() const { return p_; }

private:
    u32 matchTrickPose(const HovercraftControl* control) const;
    void endPose(u32 found);
    void trackRotation(const HovercraftSimState& state);
    void evaluateFixedRotation(bool finish);
    void addNoLandTrickBonus();
    void evaluateLanding();
    double typeMultiplier() const { return trickMode_ ? 1.0 : p_.simpleTrickMultiplier; }

    PixHovercraftScoringLink* link_;
    const HovercraftTuning* tuning_ = nullptr;
    Parameters p_;
    double total_ = 0.0;
    u32 pose_ = HovercraftNoTrick;
    u32 held_ = 0;
    bool trickStarted_ = false;
    bool rotating_ = false;
    Triple axis_{0, 0, 0};
    bool flatYaw_ = false;
    double accumulatedRotation_ = 0.0;
    u32 noLandCountdown_ = 20;
    bool referenceSet_ = false;
    FastOri reference_{0, 0, 0, 1};
    double repeat_[HovercraftTrickSlots] = {};
    bool trickComplete_ = false;
    double completedScore_ = 0.0;
    bool trickMode_ = false;
};

// The viewable runs the same scorer over its own link.
using HovercraftScoringViewableHelper = HovercraftScoringBrainHelper;
