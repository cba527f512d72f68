#include "Animob/AnimalPhysMass1.h"

#include "Animob/AnimobSimulator.h"
#include "LogApi/Log.h"
#include "Math/MathFunc.h"

namespace {

LogFacilityHandle sLog(u"Animal");

double Length(const Triple& v)
{
    return MathSqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z());
}

void Apply(const std::optional<double>& v, double* field)
{
    if (v)
        *field = *v;
}

} // namespace

AnimalPhysMass1::AnimalPhysMass1(PixAnimalMassPhysics* physics, PixAnimalSimRoot* root)
    : physics_(physics), root_(root)
{
    balls_[0].name = u"root";
    physics_->setBallProps(0, balls_[0].props);
}

u32 AnimalPhysMass1::ballByName(const char16_t* name)
{
    if (!name)
        return AnimobNoBall;
    for (u32 i = 0; i < ballCount_; ++i)
        if (balls_[i].name == name)
            return i;
    return AnimobNoBall;
}

void AnimalPhysMass1::readConfiguration(s64 step, const AnimobMassConfig& config)
{
    moveAsWhole_ = config.moveObjectAsWholeOnActorCollision;
    for (const AnimobBallConfig& c : config.balls)
    {
        if (!c.isTable)
            continue;
        u32 index = 0;
        if (c.name != u"root")
        {
            if (ballCount_ >= AnimobMaxBalls || ballByName(c.name.c_str()) != AnimobNoBall)
            {
                ZLOG(sLog, 2, u"AnimalPhysMass1: ball %ls skipped\n", c.name.c_str());
                continue;
            }
            index = ballCount_++;
            Ball& b = balls_[index];
            b.name = c.name;
            b.offset = c.offset;
            b.isLocal = c.local;
            b.collisionSlot = AnimobNoCollisionSlot;
            b.props = AnimobBallProps{};
            physics_->makeBall(index, c.local);
        }
        Ball& b = balls_[index];
        Apply(c.mass, &b.props.mass);
        Apply(c.radius, &b.props.radius);
        Apply(c.density, &b.props.density);
        Apply(c.restitution, &b.props.restitution);
        Apply(c.nearbyCollisionRadius, &b.props.nearbyCollisionRadius);
        Apply(c.staticSurfaceFriction, &b.props.staticSurfaceFriction);
        Apply(c.dynamicSurfaceFriction, &b.props.dynamicSurfaceFriction);
        Apply(c.airFriction, &b.props.airFriction);
        Apply(c.waterFriction, &b.props.waterFriction);
        Apply(c.volumeInWaterScaleFactor, &b.props.volumeInWaterScaleFactor);
        physics_->setBallProps(index, b.props);
        if (c.collision == AnimobBallConfig::Collision::Other)
        {
            AnimobFluidVolume v;
            Apply(c.fluidDensity, &v.fluidDensity);
            Apply(c.fluidTemperature, &v.fluidTemperature);
            Apply(c.fluidViscosity, &v.fluidViscosity);
            Apply(c.gravityAcceleration, &v.gravityAcceleration);
            physics_->setFluidVolume(index, v);
        }
        b.collisionRadius = c.collisionRadius ? *c.collisionRadius : b.props.radius;
    }

    (void)step;

    for (const AnimobSpringConfig& s : config.springs)
        configureSpring(s);

    const bool custom = physics_->customPhysicsOption() || usesLocomotion_;
    for (u32 i = 0; i < ballCount_; ++i)
    {
        Ball& b = balls_[i];
        if (b.isLocal)
            continue;
        if (custom)
            physics_->enableCustomPhysics(i);
        if (collidingMode_ == 0)
            continue;
        if (i == 0)
        {
            const double r = b.collisionRadius;
            const double r2 = collidingMode_ == 4 ? r + 2.0 : r;
            if (b.collisionSlot == AnimobNoCollisionSlot)
                b.collisionSlot = physics_->addCollisionSlot(0, r, r2);
            else
                physics_->setCollisionSlotRadii(b.collisionSlot, r, r2);
        }
        else if (moveAsWhole_)
            physics_->addCollisionBall(i);
    }
    for (u32 i = 0; i < ballCount_; ++i)
        physics_->activateBall(i);

    physics_->ballRadii(0, &boundRadius_, &collisionBound_);
    for (u32 i = 1; i < ballCount_; ++i)
    {
        if (balls_[i].isLocal)
            continue;
        double body = 0.0, collision = 0.0;
        physics_->ballRadii(i, &body, &collision);
        const double d = Length(balls_[i].offset);
        if (body + d > boundRadius_)
            boundRadius_ = body + d;
        if (d + collision > collisionBound_)
            collisionBound_ = d + collision;
    }
    physics_->setBounds(boundRadius_, neighbourhoodRadius());
    if (physics_->hasGrabHelper())
        physics_->setGrabHelperValue(collisionBound_);
}

void AnimalPhysMass1::configureSpring(const AnimobSpringConfig& spring)
{
    const u32 a = ballByName(spring.ball1.c_str());
    const u32 b = ballByName(spring.ball2.c_str());
    if (a == AnimobNoBall || b == AnimobNoBall)
    {
        ZLOG(sLog, 2, u"AnimalPhysMass1: spring between %ls and %ls names a ball the mass does not hold\n",
             spring.ball1.c_str(), spring.ball2.c_str());
        return;
    }
    AnimobSpringJoin join;
    join.ball1 = a;
    join.ball2 = b;
    const Triple d(balls_[a].offset.x() - balls_[b].offset.x(), balls_[a].offset.y() - balls_[b].offset.y(),
                   balls_[a].offset.z() - balls_[b].offset.z());
    join.idealLength = spring.idealLength ? *spring.idealLength : Length(d);
    join.contractionForce = spring.contractionForce;
    join.expansionForce = spring.expansionForce;
    join.dampingCoefficient = spring.dampingCoefficient;
    // Between a local and a world ball only the local ball is pulled.
    const bool oneLocal = balls_[a].isLocal != balls_[b].isLocal;
    join.ball1TakesEnd = !oneLocal || balls_[a].isLocal;
    join.ball2TakesEnd = !oneLocal || balls_[b].isLocal;
    physics_->joinSpring(join);
}

void AnimalPhysMass1::customPhysics(s64 step)
{
    root_->pushPhase(2, step - 1, "nomethod", 0);
    integrated_ = false;
    customStep_ = step;
    if (ballUser_)
        ballUser_->customPhysics(step);
    if (!integrated_)
        integrate();
    root_->popPhase();
}

void AnimalPhysMass1::integrate()
{
    integrated_ = true;
    physics_->integrate(root_->phaseStep());
}

void AnimalPhysMass1::computeBodyState(s64 step, AnimobBodyState* out)
{
    ++bodyStateComputations_;
    *out = AnimobBodyState{};
    out->active = physics_->mainBallActive(step);
    if (physics_->hasGrabHelper() && physics_->heldState(step) == 2)
        return; // carried: the carrier places the body; no position or velocity of its own
    root_->pushPhase(4, step, "nomethod", 0);
    Triple position, velocity;
    if (physics_->ballPosVel(0, step, &position, &velocity))
    {
        out->position = position;
        out->velocity = velocity;
        if (position.x() != 0.0 || position.y() != 0.0 || position.z() != 0.0)
            out->orientation = physics_->terrainOrientation(position);
    }
    if ((physics_->customPhysicsOption() || usesLocomotion_) && ballUser_)
        ballUser_->poseQuery(&out->position, &out->orientation);
    root_->popPhase();
}

const AnimobBodyState& AnimalPhysMass1::bodyState(s64 step)
{
    computeBodyState(step, &bodyState_);
    return bodyState_;
}

const AnimobBodyState& AnimalPhysMass1::smoothedBodyState(s64 step)
{
    if (smoothedValid_ && step == smoothedStep_)
        return smoothedState_;
    AnimobBodyState now;
    computeBodyState(step, &now);
    if (now.active || !physics_->hasGrabHelper())
        smoothedState_ = now;
    else
    {
        // Carried: the cached record follows the carrier.
        smoothedState_.active = true;
        physics_->carrierPose(step, &smoothedState_.position, &smoothedState_.orientation);
        smoothedState_.velocity = Triple(0, 0, 0);
    }
    smoothedStep_ = step;
    smoothedValid_ = true;
    return smoothedState_;
}

bool AnimalPhysMass1::acceptsCollision(u32 otherKind, bool ridesOnSeat) const
{
    if (ridesOnSeat)
        return false;
    switch (collidingMode_)
    {
    case 2: return otherKind == 1 || otherKind == 2 || otherKind == 4;
    case 4: return otherKind == 1 || otherKind == 4 || otherKind == 5;
    default: return false;
    }
}
