// The hovercraft's simulator part: registers the state and control records, reads the tuning,
// and in every step turns the three balls into the board's frame, measures the rider against it,
// runs the drive mode, trick timer, mouse moment and the nitro and jump charges, adds each ball's
// forces and hands the root the pose. Everything it keeps between steps is in the state record.
#pragma once

#include "Animob/AnimobSimulatorRoot.h"
#include "AnimobPlugin/AnimobPluginEnergySourceSimulator.h"
#include "Hovercraft/HovercraftTuning.h"

class PixMarshaller;

class HovercraftSimulator final : public PixAnimobProductSimulator, private PixAnimobConfigSource
{
public:
    // The board's right, up and back axes.
    struct Frame
    {
        Triple R, U, B;
    };

    HovercraftSimulator();
    ~HovercraftSimulator();
    HovercraftSimulator(const HovercraftSimulator&) = delete;
    HovercraftSimulator& operator=(const HovercraftSimulator&) = delete;

    // PixAnimobProductSimulator
    void setHelper(SimulatorHelper* helper) override { helper_ = helper; }
    void preinitialize() override;
    void initialize() override;
    void step() override;
    void release() override { delete this; }

    SimulatorHelper* helper() { return helper_; }
    // The record formats given to the helper stay the simulator's, released with it (a helper
    // that releases them itself leaves this off).
    void setOwnsFormats(bool owns) { ownsFormats_ = owns; }
    const HovercraftTuning* tuning() const { return tuning_; }

    // The per-ball step and its stages, in the order stepBall runs them.
    void stepBall(HovercraftSimState* state, u32 ball, RovivBallContactState* ballState);
    // The pose from the state: false, and nothing written, without a valid orientation.
    bool computePose(const HovercraftSimState& state, Triple* position, FastOri* orientation);
    const RovivContactSlot* findGroundContact(const HovercraftSimState& state, const RovivBallContactState& ballState);
    void prepareBallRecord(const HovercraftSimState& state, const RovivBallContactState& ballState,
                           HovercraftBallRecord* record);
    void applyLevitation(u32 ball, const HovercraftSimState& state, RovivBallContactState* ballState,
                         const RovivContactSlot* contact);
    void applyBrake(u32 ball, const HovercraftSimState& state, RovivBallContactState* ballState,
                    const RovivContactSlot* contact);
    // block: the per-ball records (front, rear, root), or null.
    void applyLateralForces(u32 ball, const HovercraftSimState& state, RovivBallContactState* ballState,
                            const RovivContactSlot* contact, HovercraftBallRecord* block);
    // Sets the sliding flag of the ball's record in the block; another ball index, or no block,
    // changes nothing.
    void setSlidingFlag(u32 ball, HovercraftBallRecord* block, bool value);
    void applyDrive(u32 ball, const HovercraftSimState& state, RovivBallContactState* ballState,
                    const RovivContactSlot* contact);
    void checkKickOff(u32 ball, const HovercraftSimState& state, RovivBallContactState* ballState,
                      const RovivContactSlot* contact);
    void applyJump(u32 ball, const HovercraftSimState& state, RovivBallContactState* ballState);
    void applyTrickLean(u32 ball, const HovercraftSimState& state, RovivBallContactState* ballState);
    void applyInternalFriction(u32 ball, const HovercraftSimState& state, RovivBallContactState* ballState,
                               const RovivContactSlot* contact);
    void applyRigidHeight(u32 ball, const HovercraftSimState& state, RovivBallContactState* ballState);
    void applyMouseMoment(u32 ball, const HovercraftSimState& state, RovivBallContactState* ballState);
    void applyTrickForces(u32 ball, const HovercraftSimState& state, RovivBallContactState* ballState);
    void applyAirDrag(u32 ball, const HovercraftSimState& state, RovivBallContactState* ballState);

private:
    // PixAnimobConfigSource, for the energy sources.
    double configDouble(const char* key, double fallback) override;
    s64 configInteger(const char* key, s64 fallback) override;

    void updateOrientation(HovercraftSimState* state);
    void updateRider(HovercraftSimState* state, double previousHeading);
    bool ridden();
    const HovercraftControl* control();
    u32 currentTrick();
    Triple ballPosition(s32 ball);
    Frame frameOf(const HovercraftSimState& state);
    void fillCache(const HovercraftSimState& state);
    Triple ballVelocity(s32 ball);

    SimulatorHelper* helper_ = nullptr;
    const HovercraftTuning* tuning_ = nullptr;
    AnimobPluginEnergySourceSimulator* nitro_ = nullptr;
    AnimobPluginEnergySourceSimulator* jump_ = nullptr;
    bool ownsFormats_ = false;
    PixMarshaller* stateFormat_ = nullptr;
    PixMarshaller* controlFormat_ = nullptr;
    // Valid only while step runs the balls' stages.
    struct
    {
        bool valid = false;
        bool ridden = false;
        const HovercraftControl* control = nullptr;
        u32 trick = 0;
        Frame frame;
        s32 balls[3] = {};
        Triple positions[3];
    } cache_;
};

// A new hovercraft simulator part.
HovercraftSimulator* NewHovercraftSimulator();
