// The physics ball a paint ball flies as: a single ball launched from the barrel at the shot step,
// advanced to the steps the gun shows, which tells the gun of every target its path meets (and of
// a hit the source of truth told it to expect, authoritative) as a ball hit of its shot slot.
#pragma once

#include "Dira/PoxSubthobMan.h"
#include "Roviv/RovivBallHelper.h"
#include "Roviv/RovivSingleBall.h"

class PixEnvironment;
struct Paintgun4BallHit;

class PixPaintgun4BulletBallUser
{
public:
    virtual void bulletBallHit(int slotIndex, u64 step, u64 shadowStep, bool authoritative,
                               const Paintgun4BallHit& hit) = 0;

protected:
    ~PixPaintgun4BulletBallUser() = default;
};

class Paintgun4BulletBall final : private PixSubthobUser,
                                  private PixRovivSingleBallUser,
                                  private PixRovivTargetOwner,
                                  private PixRovivBallCustomPhysPropsSink
{
public:
    // The ball of slot slotIndex: of the gun's doid and dira type, with the gun's environment
    // (clock, presence directory, compass).
    Paintgun4BulletBall(PixPaintgun4BulletBallUser* user, int slotIndex, u64 gunDoid, u32 diraType,
                        PixEnvironment* environment);
    ~Paintgun4BulletBall();
    Paintgun4BulletBall(const Paintgun4BulletBall&) = delete;
    Paintgun4BulletBall& operator=(const Paintgun4BulletBall&) = delete;

    PoxRovivSingleBall* ball() { return ball_; }
    // Where the ammunition sets the ball's mass, radii and surface.
    PixRovivBallCustomPhysPropsSink* propsSink() { return this; }
    void launch(s64 shotStep, const Triple& position, const Triple& velocity) { ball_->setPosVel(shotStep, position, velocity); }
    // The source of truth's decision: the ball meets victim at pilotStep as it was at shadowStep;
    // now replays the current step at once.
    void expectHit(s64 pilotStep, s64 shadowStep, PiWobPresence* victim, bool now);
    void advanceTo(s64 step) { ball_->advanceTo(step); }
    Triple positionAt(s64 step);
    Triple velocityAt(s64 step);

private:
    void* queryInterface(const StringId& name, s32 index) override;
    void collided(s64 step, u64 value, bool expected, const RovivContactSlot& slot) override;
    PixRovivTargetTester* targetTester() override;
    s64 propsStep() override { return 0; }
    void setPropsMass(double v) override { ball_->setMass(v); }
    void setPropsRadius(double v) override { ball_->setRadius(v); }
    void setPropsMinHitRadius(double v) override { ball_->setMinHitRadius(v); }
    void setPropsDensity(double v) override { ball_->setDensity(v); }
    void setPropsBounceFactor(double v) override { ball_->setBounceFactor(v); }
    void setPropsStaticFrictionGain(double v) override { ball_->setStaticFrictionGain(v); }
    void setPropsKineticFrictionGain(double v) override { ball_->setKineticFrictionGain(v); }
    void setPropsDenseMediumDragGain(double v) override { ball_->setDenseMediumDragGain(v); }
    void setPropsThinMediumDragGain(double v) override { ball_->setThinMediumDragGain(v); }
    void setPropsDenseMediumFactor(double v) override { ball_->setDenseMediumFactor(v); }
    void beginChanges() override {}
    void endChanges() override {}

    PixPaintgun4BulletBallUser* user_;
    int slotIndex_;
    PoxRovivSingleBall* ball_;
    PiWobPresence* expectedVictim_ = nullptr;
};
