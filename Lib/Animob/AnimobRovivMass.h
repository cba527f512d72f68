// The physical mass's bodies over the physics root: world balls (RovivBall) and local balls
// (RovivLocalBall) as the root's components, springs (RovivSpring) between them, the root's
// integration, and the root's step hook that runs the mass's custom physics. The animated-object
// root's own side (its options, grab helper and keep-away records) is reached through its face.
#pragma once

#include "Animob/AnimalPhysMass1.h"
#include "Animob/AnimobCollidingActor.h"
#include "Dswob/DswobCollidingActorHelper.h"
#include "Roviv/RovivBall.h"
#include "Roviv/RovivForcePushToPullConverter.h"
#include "Roviv/RovivLocalBall.h"
#include "Roviv/RovivRoot.h"
#include "Roviv/RovivSpring.h"

#include <memory>
#include <vector>

struct AnimalPhysMass1Danim;
struct AnimalPhysMass1Deve;

// What the mass needs of the animated-object root beyond the physics.
class PixAnimalMassRootSide
{
public:
    virtual bool customPhysicsOption() = 0;
    virtual bool hasGrabHelper() = 0;
    virtual void setGrabHelperValue(double value) = 0;
    virtual u32 heldState(s64 step) = 0;
    virtual void carrierPose(s64 step, Triple* position, FastOri* orientation) = 0;
    virtual AnimobKeepAwayRecord* keepAwayToRead() = 0;
    virtual AnimobKeepAwayRecord* keepAwayToWrite() = 0;

protected:
    ~PixAnimalMassRootSide() = default;
};

class AnimobRovivMass final : public PixAnimalMassPhysics, public PixRovivPositionSource
{
public:
    // Makes the main ball as the root's first component and its placement body, and becomes the
    // root's position source.
    AnimobRovivMass(PoxRovivRoot* root, PixEnvironment* environment, PixAnimalMassRootSide* side);
    // Releases the balls and springs: the root that holds them as components goes first.
    ~AnimobRovivMass();
    AnimobRovivMass(const AnimobRovivMass&) = delete;
    AnimobRovivMass& operator=(const AnimobRovivMass&) = delete;

    // The mass whose custom physics the root's step hook runs and whose balls' pre-steps the
    // custom-physics balls call.
    void setMass(AnimalPhysMass1* mass) { mass_ = mass; }
    // The environment given later than construction: to the force converter, the world balls and
    // the colliding-actor helper.
    void setEnvironment(PixEnvironment* environment);
    // The grab helper's carried body: where the main ball is while it is carried and the physics
    // does not move it (null: none). Given before or after the main ball is made.
    void setCarriedBody(PixRovivPosVelQuery* body);
    // From the step the main ball follows its carried body instead of moving on its own physics.
    void followCarriedBody(s64 step);
    PoxRovivBallHelper* ballHelper(u32 ball);
    u32 springCount() const { return static_cast<u32>(springs_.size()); }
    // The fluid-volume description a ball was given (none: null).
    const AnimobFluidVolume* fluidVolume(u32 ball) const;
    // A ball's fluid-volume description as seven doubles (fluid density, fluid viscosity, three
    // further values, fluid temperature, gravity acceleration) and its flag; false when it has none.
    bool fluidVolumeDescription(u32 ball, double out[7], u32* flag) const;
    // The force converter: forces pushed for a step act on the main ball when it integrates that
    // step. Its part face is registered with the object's content provider by the root.
    PixRovivForceSink* forceSinkFace() { return converter_->forceSink(); }
    PixSubthob* forceConverterPart() { return converter_->subthob(); }
    // Hands the physics root's state log to the force converter (a pushed force reruns its step).
    void connectForceConverter();
    // In the root's colliding mode the mass collides with other actors through a colliding-actor
    // helper (records of code base 131) whose user is the mass's colliding actor; made once, after
    // the mass is set.
    DswobCollidingActorHelper* enableCollidingActorHelper();
    DswobCollidingActorHelper* collidingActorHelper() { return colliding_.get(); }
    // The mass as a colliding actor; null until the helper is made.
    AnimobCollidingActor* collidingActor() { return actor_.get(); }
    PixRovivStateMan* stateMan() { return root_->stateMan(); }
    // The helper's records under the mass's code; only case 128 reaches the helper.
    bool receiveDeve(u64 sender, const AnimalPhysMass1Deve& record);
    bool receiveDanim(const AnimalPhysMass1Danim& record);
    // The helper's records (the root's records of code 128 under the mass's code); false without a
    // helper or when the helper refuses the record.
    bool receiveDeveRecord(u64 sender, const u8* bytes, u32 length);
    bool receiveDanimRecord(const u8* bytes, u32 length);

    // PixAnimalMassPhysics
    void makeBall(u32 ball, bool local) override;
    void setBallProps(u32 ball, const AnimobBallProps& props) override;
    void setFluidVolume(u32 ball, const AnimobFluidVolume& volume) override;
    void joinSpring(const AnimobSpringJoin& spring) override;
    void enableCustomPhysics(u32 ball) override;
    void activateBall(u32 ball) override;
    void ballRadii(u32 ball, double* body, double* collision) override;
    bool mainBallActive(s64 step) override;
    bool ballPosVel(u32 ball, s64 step, Triple* position, Triple* velocity) override;
    void setBounds(double boundRadius, double neighbourhoodRadius) override;
    void integrate(s64 step) override;
    bool customPhysicsOption() override { return side_ && side_->customPhysicsOption(); }
    bool hasGrabHelper() override { return side_ && side_->hasGrabHelper(); }
    void setGrabHelperValue(double value) override;
    u32 heldState(s64 step) override { return side_ ? side_->heldState(step) : 0; }
    void carrierPose(s64 step, Triple* position, FastOri* orientation) override;
    // Without a colliding-actor helper there are no slots.
    u8 addCollisionSlot(u32 ball, double r, double r2) override;
    void setCollisionSlotRadii(u8 slot, double r, double r2) override;
    void addCollisionBall(u32 ball) override;
    FastOri terrainOrientation(const Triple& position) override;
    Triple terrainUp(const Triple& position) override;
    RovivBallContactState* contactState(u32 ball) override;
    void placeBall(u32 ball, s64 step, const Triple& position, const Triple& velocity, s32 kind) override;
    void setBallVelocity(u32 ball, s64 step, const Triple* velocity, s32 kind) override;
    AnimobKeepAwayRecord* keepAwayToRead() override { return side_ ? side_->keepAwayToRead() : nullptr; }
    AnimobKeepAwayRecord* keepAwayToWrite() override { return side_ ? side_->keepAwayToWrite() : nullptr; }

    // PixRovivPositionSource
    void repair(s64, const Triple&, const Triple&) override {}
    // The root's step hook: the mass's custom physics of the step.
    void stepHook(s64 step) override;

private:
    // A ball of the mass: a world or a local ball, and the custom-physics hook of a world ball.
    struct Ball final : PixRovivCollisionHandler
    {
        AnimobRovivMass* owner = nullptr;
        u32 index = 0;
        PoxRovivBall* world = nullptr;
        PoxRovivLocalBall* local = nullptr;
        bool hasVolume = false;
        AnimobFluidVolume volume;

        PoxRovivBallHelper* helper() { return world ? world->helper() : local ? local->helper() : nullptr; }
        // The ball's pre-step runs once its contacts are gathered, before the deepest is applied.
        void afterCollisions(RovivBallContactState* state) override;
        bool beforeCollisions(s64, const RovivMedium&) override { return true; }
        void atStoring(RovivBallContactState*) override {}
    };

    // The carried body as the main ball's fallback position.
    struct CarriedFallback final : PixRovivFallbackPosVel
    {
        PixRovivPosVelQuery* body = nullptr;
        int fallbackPosVelAt(s64 step, Triple* position, Triple* velocity) override
        {
            return body != nullptr ? body->posVelAt(step, position, velocity) : 1;
        }
    };

    Ball* ball(u32 index) { return index < AnimobMaxBalls && (balls_[index].world || balls_[index].local) ? &balls_[index] : nullptr; }

    PoxRovivRoot* root_;
    PixEnvironment* environment_;
    PixAnimalMassRootSide* side_;
    PixRovivForcePushToPullConverter* converter_;
    AnimalPhysMass1* mass_ = nullptr;
    Ball balls_[AnimobMaxBalls];
    CarriedFallback carried_;
    std::vector<PoxRovivSpring*> springs_;
    std::unique_ptr<DswobRootInteracting> interacting_;
    std::unique_ptr<DswobCollidingActorHelper> colliding_;
    std::unique_ptr<AnimobCollidingActor> actor_;
};
