// Test rig for balls: a store that keeps every state by step, a root that records what the
// balls tell it, and the root's side of a step (gather, collide, pack, Runge-Kutta substeps,
// unpack) for a list of balls.
#pragma once

#include "Math/PixMathIntegrator.h"
#include "Roviv/RovivBallHelper.h"
#include "World/PixWobPresenceDirectory.h"

#include <map>
#include <vector>

// Keeps every state by step, like the ball's log.
class MapStore : public PixRovivBallStore
{
public:
    std::map<s64, RovivBallState> states;
    std::map<s64, RovivBallState> pushed;
    bool ready = true;
    bool enabled = true;

    void setStoreRunMode(RunMode) override {}
    void releaseStore() override {}
    bool isReady() override { return ready; }
    bool isEnabled() override { return enabled; }
    PixRovivStateManUser* stateManUser() override { return nullptr; }
    RovivBallState* stateAt(s64 step) override
    {
        auto it = states.find(step);
        return it == states.end() ? nullptr : &it->second;
    }
    RovivBallState* stateAtIfPresent(s64 step) override { return stateAt(step); }
    RovivBallState* pushedStateAt(s64 step) override
    {
        auto it = pushed.find(step);
        return it == pushed.end() ? nullptr : &it->second;
    }
    int storeState(s64 step, const RovivBallState& state, bool isPushed) override
    {
        (isPushed ? pushed : states)[step] = state;
        if (isPushed)
            states[step] = state;
        return 0;
    }
};

class TestRoot : public PixRovivBallRoot
{
public:
    int instabilities = 0;
    s32 currentLayer = 0;
    int layerSets = 0;
    u64 rovivDoid() override { return 77; }
    Triple upAt(const Triple&, s64) override { return Triple(0, 1, 0); }
    void markInstability() override { ++instabilities; }
    void setDobRefFrameOrigin(const Triple&, s32) override {}
    void setDobRefFrameLayer(s32 layer) override
    {
        currentLayer = layer;
        ++layerSets;
    }
    void clearDobRefFrame() override {}
    s32 layer() override { return currentLayer; }
    std::vector<s64> ensured;
    void ensureRootStateAt(s64 step) override { ensured.push_back(step); }
    s64 now = 100;
    s64 clockStep() override { return now; }
    PixRovivVsnPeer* peer = nullptr;
    PixRovivVsnPeer* rootPeer() override { return peer; }
};

// The root's side of one step for a list of balls: gather, then the shared stepping core.
class Stepper final : public RovivComponentStepper
{
public:
    Stepper(PoxRovivBallHelper* ball, PixWobPresenceDirectory* directory, int substeps)
        : Stepper(std::vector<PoxRovivBallHelper*>{ball}, directory, substeps)
    {
    }
    Stepper(std::vector<PoxRovivBallHelper*> balls, PixWobPresenceDirectory* directory, int substeps)
        : balls_(std::move(balls)), directory_(directory), substeps_(substeps), rk_(NewMathRungeKuttaIntegrator())
    {
    }
    ~Stepper() { rk_->deleteMe(); }

    // Computes step p + 1 from step p.
    void computeStep(s64 p)
    {
        RovivColliderBuffer<64> gathered;
        Triple at, v;
        balls_[0]->posVelAt(p, &at, &v);
        if (directory_)
            RovivGatherColliders(directory_, 77, 1, at, v.length() / 30.0 + 1.0, &gathered.lists);
        collide(p + 1, gathered.colliders, gathered.lists.colliderCount);
        integrate(p + 1, rk_, substeps_);
    }

    u32 sendEvent(RovivComponentEvent* e) override
    {
        for (PoxRovivBallHelper* b : balls_)
            b->handleEvent(e);
        return 0;
    }

private:
    std::vector<PoxRovivBallHelper*> balls_;
    PixWobPresenceDirectory* directory_;
    int substeps_;
    PoxMathRungeKuttaIntegrator* rk_;
};
