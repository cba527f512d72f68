// The hovercraft's brain: it reports each ride's length when the rider leaves the driver seat and
// each scored trick (at most one every 300 brain steps) as data-warehouse facts about the rider.
#pragma once

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Hovercraft/HovercraftScoringBrainHelper.h"

class PixEnvironment;

// What the brain asks of its object besides the scorer's questions.
class PixHovercraftBrainLink : public PixHovercraftScoringLink
{
public:
    virtual PixEnvironment* environment() = 0;
    virtual u64 objectDoid() = 0;

protected:
    ~PixHovercraftBrainLink() = default;
};

// "Hovercraft:DriveDuration" (214) and "Hovercraft:TrickScore" (277), registered at start.
extern RegisteredFactData* const HovercraftDriveDurationFactHandle;
extern RegisteredFactData* const HovercraftTrickScoreFactHandle;

constexpr u32 HovercraftTrickScoreCooldown = 300;

class HovercraftBrain
{
public:
    explicit HovercraftBrain(PixHovercraftBrainLink* link) : link_(link), scorer_(link) {}

    void preinitialize() {}
    void initialize();
    void step();

    const HovercraftScoringBrainHelper& scorer() const { return scorer_; }
    u32 cooldown() const { return cooldown_; }

private:
    void sendTrickScore(double score);
    void sendDriveDuration(u64 rider, double now);
    void fillQuery(PoxHttpQuery* query, u64 rider);

    PixHovercraftBrainLink* link_;
    PixDataWarehouseFactSender* sender_ = nullptr;
    u64 rider_ = 0;
    double rideStart_ = 0.0;
    HovercraftScoringBrainHelper scorer_;
    u32 cooldown_ = HovercraftTrickScoreCooldown;
    const HovercraftTuning* tuning_ = nullptr;
};
