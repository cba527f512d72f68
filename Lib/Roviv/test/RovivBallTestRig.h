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

// The root's side of one step for one ball: gather, collide, pack, n substeps of RK4, unpack.
class Stepper : public PixMathDerivatives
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
        step_ = p + 1;
        RovivColliderBuffer<64> gathered;
        Triple at, v;
        balls_[0]->posVelAt(p, &at, &v);
        if (directory_)
            RovivGatherColliders(directory_, 77, 1, at, v.length() / 30.0 + 1.0, &gathered.lists);
        RovivComponentEvent collide;
        collide.kind = RovivComponentEvent::Collide;
        collide.step = step_;
        collide.colliders = gathered.colliders;
        collide.colliderCount = gathered.lists.colliderCount;
        send(&collide);

        int count = 0;
        current_ = vector_;
        RovivComponentEvent pack;
        pack.kind = RovivComponentEvent::Pack;
        pack.step = step_;
        pack.vectorCount = &count;
        pack.vector = &current_;
        send(&pack);
        for (int i = 0; i < substeps_; ++i)
            rk_->integrate(0.0, (1.0 / 30.0) / substeps_, count, vector_, this);
        current_ = vector_;
        RovivComponentEvent unpack = pack;
        unpack.kind = RovivComponentEvent::Unpack;
        send(&unpack);
    }

    void send(RovivComponentEvent* e)
    {
        for (PoxRovivBallHelper* b : balls_)
            b->handleEvent(e);
    }

    void derivatives(double, const double* values, double* rates) override
    {
        // The evaluation's state becomes the current one, which position queries read.
        current_ = const_cast<double*>(values);
        RovivComponentEvent e;
        e.kind = RovivComponentEvent::Derivatives;
        e.step = step_;
        e.vector = &current_;
        e.derivatives = rates;
        send(&e);
    }

private:
    std::vector<PoxRovivBallHelper*> balls_;
    PixWobPresenceDirectory* directory_;
    int substeps_;
    PoxMathRungeKuttaIntegrator* rk_;
    s64 step_ = 0;
    double vector_[64] = {};
    double* current_ = vector_;
};
