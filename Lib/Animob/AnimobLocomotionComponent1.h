// The locomotion controller's per-step state: five commanded channels (turn, forward, sideways,
// jump, crouch) that age and expire, the motion mode with its age, and the body's orientation,
// turned and re-levelled on the ground every step. A component of the component manager.
#pragma once

#include "Animob/AnimobComponentManager.h"
#include "Animob/AnimobSimulator.h"
#include "Animob/AnimobSimulatorRoot.h"
#include "Roviv/RovivContact.h"

class PixMarshaller;

struct AnimobLocomotionChannel
{
    double value;
    u32 elapsed;
    u32 duration;
};

// The component's slice.
struct AnimobLocomotionState
{
    AnimobLocomotionChannel channels[5];
    u32 mode;
    u32 modeAge;
    u32 orientationSet;
    FastOri orientation;
};

enum AnimobLocomotionChannelIndex : u32
{
    AnimobChannelTurn = 0,
    AnimobChannelForward = 1,
    AnimobChannelSideways = 2,
    AnimobChannelJump = 3,
    AnimobChannelCrouch = 4,
};

enum AnimobLocomotionMode : u32
{
    AnimobModeWalking = 0,
    AnimobModeJumping = 1,
    AnimobModeTumbling = 4,
    AnimobModeRecovering = 5,
};

// What the controller reaches of the mass and the terrain.
class PixAnimalLocomotionWorld
{
public:
    // The mass's position at a step; false when it has none.
    virtual bool massPositionAt(s64 step, Triple* position) = 0;
    // The ground's up at a position (the terrain compass).
    virtual Triple groundUp(const Triple& position) = 0;

protected:
    ~PixAnimalLocomotionWorld() = default;
};

class AnimalLocomotionController1 final : public PixAnimobComponent,
                                          public PixAnimalLocomotion,
                                          public PixAnimalPhysAdvisor
{
public:
    explicit AnimalLocomotionController1(PixAnimalLocomotionWorld* world);
    ~AnimalLocomotionController1();
    AnimalLocomotionController1(const AnimalLocomotionController1&) = delete;
    AnimalLocomotionController1& operator=(const AnimalLocomotionController1&) = delete;

    // Registers "locomotion" with its format; keeps the index.
    void registerWith(AnimobComponentManager* manager);
    u32 componentIndex() const { return index_; }
    // The root whose call context the physics step's operations run under.
    void setRoot(PixAnimalSimRoot* root) { root_ = root; }
    // A channel's value at the current step, its elapsed count written where not null.
    double channelValue(u32 channel, u32* elapsed);
    // The state's mode, its age written where not null.
    u32 modeAt(u32* age);
    // False (nothing changed) unless the component has advanced in the current pass.
    bool command(u32 channel, double value, u32 duration);

    // PixAnimobComponent
    void initState(void* slice) override;
    void advance(const void*, void* newSlice, const AnimobDanimandItem*, u32) override { slice_ = newSlice; }
    void postStep(const void* oldSlice, void* newSlice, const AnimobDanimandItem* danimands, u32 count) override;

    // PixAnimalLocomotion
    void setTurnRate(double v) override { params_[0] = v; }
    void setForwardSpeed(double v) override { params_[1] = v; }
    void setBackwardSpeed(double v) override { params_[2] = v; }
    void setSidewaysSpeed(double v) override { params_[3] = v; }
    void setMaxSupportForce(double v) override { params_[4] = v; }
    void setFrictionForce(double v) override { params_[5] = v; }
    void setJumpFactor(double v) override { params_[6] = v; }
    void setLegLength(double v) override { params_[7] = v; }
    void setCrouchedLegLength(double v) override { params_[8] = v; }
    void setFloorCosine(double v) override { params_[9] = v; }
    void setStepHeight(double v) override { params_[10] = v; }
    void commandForward(double v, double duration) override;
    void commandTurn(double v, double duration) override;
    void commandSideways(double v, double duration) override;
    void commandJump(double v) override;
    void commandCrouch(double v, double duration) override;
    void bodyPose(Triple* position, FastOri* orientation) override;
    bool supportContact() override { return support_ != nullptr; }
    bool wallContact() override { return wall_ != nullptr; }
    double turnValue() override { return channelValue(AnimobChannelTurn, nullptr); }
    double turnRate() override { return turnValue() * params_[0]; }
    double forwardValue() override { return channelValue(AnimobChannelForward, nullptr); }
    double sidewaysValue() override { return channelValue(AnimobChannelSideways, nullptr); }
    double jumpValue() override { return channelValue(AnimobChannelJump, nullptr); }
    double crouchValue() override { return channelValue(AnimobChannelCrouch, nullptr); }
    double speed() override;
    double sidewaysSpeed() override { return sidewaysValue() * params_[3]; }
    double jumpForce() override { return jumpValue() * params_[4]; }
    const RovivContactSlot* supportContactSlot() override { return support_; }
    u32 jumpElapsed() override
    {
        u32 elapsed = 0;
        channelValue(AnimobChannelJump, &elapsed);
        return elapsed;
    }
    double legLength() override { return params_[7] - (params_[7] - params_[8]) * crouchValue(); }
    u32 mode() override { return modeAt(nullptr); }

    // The physics advisor's operations on the ball contact state of a step.
    void analyseContacts(RovivBallContactState* ball);
    void forgetSlice() { slice_ = nullptr; }
    void applyForces(RovivBallContactState* ball);

    // PixAnimalPhysAdvisor
    void ballPreStep(u32, RovivBallContactState* contact) override { analyseContacts(contact); }
    bool acceptBall(u32, u32, u32, u32) override { return true; }
    void ballNotifyFirst(u32, u32) override { forgetSlice(); }
    void ballNotifySecond(u32, u32) override { applyForces(ball_); }
    void customPhysics(s64) override {}
    void poseQuery(Triple* position, FastOri* orientation) override { bodyPose(position, orientation); }

    // The contact analysis's results for the last analysed step.
    const RovivContactSlot* supportSlot() const { return support_; }
    const RovivContactSlot* wallSlot() const { return wall_; }
    double supportHeight() const { return supportHeight_; }
    double supportDepth() const { return supportDepth_; }
    double wallDistance() const { return wallDistance_; }
    const Triple& supportPoint() const { return supportPoint_; }
    const Triple& groundUpVector() const { return groundUp_; }
    const Triple& groundBackward() const { return groundBack_; }
    const Triple& groundRight() const { return groundRight_; }
    const Triple& drive() const { return drive_; }
    const Triple& relativeVelocity() const { return relative_; }
    double normalSpeed() const { return normalSpeed_; }

private:
    const AnimobLocomotionState* stateNow();
    // The slice being written by the running pass once this component advanced in it, else null.
    AnimobLocomotionState* passSlice();
    // The state the physics step reads: the pass's slice, else the current step's.
    bool readState(AnimobLocomotionState* out);
    void findContacts(const RovivBallContactState& b, double forward);
    void computeDrive(const AnimobLocomotionState& s);
    void changeMode();
    void supportForce(RovivBallContactState* b, u32 mode, bool normal);

    PixAnimalLocomotionWorld* world_;
    AnimobComponentManager* manager_ = nullptr;
    PixMarshaller* format_ = nullptr;
    u32 index_ = AnimobNoComponent;
    void* slice_ = nullptr;
    PixAnimalSimRoot* root_ = nullptr;
    RovivBallContactState* ball_ = nullptr;
    const RovivContactSlot* support_ = nullptr;
    const RovivContactSlot* wall_ = nullptr;
    double supportHeight_ = 0.0;
    double supportDepth_ = 0.0;
    double wallDistance_ = 0.0;
    double legLength_ = 1.0;
    Triple axis_{0, 1, 0};
    Triple centre_{0, 0, 0};
    Triple supportPoint_{0, 0, 0};
    Triple supportNormal_{0, 1, 0};
    Triple groundUp_{0, 1, 0};
    Triple groundBack_{0, 0, 1};
    Triple groundRight_{1, 0, 0};
    Triple right_{1, 0, 0};
    Triple up_{0, 1, 0};
    Triple back_{0, 0, 1};
    Triple relative_{0, 0, 0};
    double normalSpeed_ = 0.0;
    Triple tangential_{0, 0, 0};
    double tangentialLength_ = 0.0;
    Triple drive_{0, 0, 0};
    double params_[11] = {10.0, 2.0, 1.0, 1.0, 2000.0, 250.0, 2.0, 1.0, 0.0, 0.4, 1.0};
    // How far to the side a floor or ceiling contact may lie; the drive's wall distances.
    double sideLimit_ = 0.5;
};
