/*
 * Fits an avatar's feet to a ground plane, pose by pose. fitFoot leads: it measures the ankle's
 * signed height, paints a footprint when the ankle is low, and for a sunken ankle finds a lift
 * target, has the solver bend the leg and lays the ankle flat. It then records whether the foot
 * was adjusted, and a change of that mark restarts the fade that fadeWeights counts down.
 */
#include "Av3/Av3FeetOnGround.h"

#include "Decal/DecalPainter.h"
#include "Math/MathGeometry.h"

double Av3FeetOnGround::heightAbove(const Triple& p, const Av3Ground& ground)
{
    Triple d = p;
    d.subtract(ground.point);
    return Triple::dotProduct(d, ground.normal);
}

bool Av3FeetOnGround::rootHighEnough(const Triple& root, const Av3Ground& ground)
{
    return heightAbove(root, ground) >= MinimumRootHeight;
}

void Av3FeetOnGround::footprint(int foot, const Triple& ankle, const FastOri& ankleOrientation, const Av3Ground& ground)
{
    if (painter_ == nullptr || foot < 0 || foot >= Feet || heightAbove(ankle, ground) >= FootprintHeight)
        return;
    // Both feet share the last footprint. The limit is a squared distance, so 0.55 means about
    // 0.74 between prints.
    if (hasLastFootprint_ && Triple::distanceSquared(ankle, lastFootprint_) <= FootprintSpacingSquared)
        return;
    if (!ground.acceptsFootprints)
        return;
    DecalRecord decal;
    decal.position = ankle;
    decal.position.addScaled(ground.normal, -FootprintHeight);
    decal.normal = ground.normal;
    Triple direction = ankleOrientation.front();
    direction.subtractScaled(ground.normal, Triple::dotProduct(direction, ground.normal));
    // A foot pointing along the normal has no direction on the ground to normalize. Returning here
    // leaves lastFootprint_ alone, so a later pose can still print.
    if (direction.lengthSquared() < 1e-12)
        return;
    direction.normalize();
    decal.direction = direction;
    decal.size = 0.3;
    decal.colour = 0xffffffffu;
    decal.frame = static_cast<u32>(foot);
    decal.presence = ground.presence;
    painter_->paintDecal(decal);
    lastFootprint_ = ankle;
    hasLastFootprint_ = true;
}

bool Av3FeetOnGround::liftTarget(const Triple& ankle, const Triple& up, const Triple& root, double pelvisHeight,
                                 const Av3Ground& ground, Triple* target)
{
    if (!MathRayIntersectsPlane(ankle, up, ground.point, ground.normal, true, target))
        return false;
    Triple pelvis = root;
    pelvis.addScaled(up, -pelvisHeight);
    Triple d = pelvis;
    d.subtract(*target);
    const double below = Triple::dotProduct(d, up);
    // With up vertical, a target at height 0, a root at 0.9 and a pelvis height of 1.0, below is
    // -0.1 and the target drops to -0.1.
    if (below < 0.0)
        target->addScaled(up, below);
    return true;
}

FastOri Av3FeetOnGround::onGround(const FastOri& ankle, const Triple& normal)
{
    Triple right = ankle.right();
    right.subtractScaled(normal, Triple::dotProduct(right, normal));
    if (right.lengthSquared() < 1e-12)
        return ankle;
    right.normalize();
    Triple back;
    back.setToCrossProduct(right, normal);
    FastOri out;
    out.setRightUpBackward(right, normal, back);
    return out;
}

void Av3FeetOnGround::setAdjusted(int foot, bool adjusted)
{
    if (foot < 0 || foot >= Feet)
        return;
    // Only a change restarts the fade; doing so on each pose would keep it from running out.
    if (adjusted != adjusted_[foot])
        fade_[foot] = 1.0f;
    adjusted_[foot] = adjusted;
}

bool Av3FeetOnGround::fadeWeights(int foot, double* hipKnee, double* ankleToe)
{
    if (foot < 0 || foot >= Feet || fade_[foot] < 0.2f)
        return false;
    // From 1 the ankle weight runs 0.8, 0.6, 0.4, 0.2 and about 0; after that the call returns
    // false and leaves the outputs unwritten.
    fade_[foot] -= 0.2f;
    *hipKnee = 0.2 * fade_[foot];
    *ankleToe = fade_[foot];
    return true;
}

bool Av3FeetOnGround::fitFoot(int foot, const Triple& ankle, FastOri* ankleOrientation, const Triple& root,
                              const Triple& up, double pelvisHeight, const Av3Ground& ground, PixAv3LegSolver* solver)
{
    if (foot < 0 || foot >= Feet || !rootHighEnough(root, ground))
        return false;
    const double height = heightAbove(ankle, ground);
    // This has to come before the ankle is laid flat, because the print takes its direction from
    // the orientation as passed in.
    if (height < FootprintHeight)
        footprint(foot, ankle, *ankleOrientation, ground);
    bool adjusted = false;
    Triple target;
    if (height < 0.0 && liftTarget(ankle, up, root, pelvisHeight, ground, &target)) {
        if (solver != nullptr)
            solver->solveLeg(foot, target);
        *ankleOrientation = onGround(*ankleOrientation, ground.normal);
        adjusted = true;
    }
    setAdjusted(foot, adjusted);
    return adjusted;
}
