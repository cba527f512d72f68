// The obstacle animator: flags, windmills and constant rotations of the first instances (at most
// six, of model type 0), each turned by its own static-object animator about the model's axis.
#include "Obstacle/Obstacle.h"

#include "ContentVp/ContentVp1.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Script/FidSafeScriptFactory.h"

PixWobPresenceDirectory* Obstacle::AnimatorUser::collisionSpace()
{
    return o_->cvp1_ != nullptr ? o_->cvp1_->wobPresenceDirectory() : nullptr;
}

s64 Obstacle::AnimatorUser::currentStep()
{
    return o_->cvp1_ != nullptr ? o_->cvp1_->currentStepNumber() : 0;
}

bool Obstacle::animatorWanted()
{
    const ObstacleDaspTable& w = warehouse_;
    const WChar* script = w.animationScript.filename.chars();
    const bool hasScript = w.animationScriptPresent && script != nullptr && script[0] != 0;
    const bool hasMode = w.animationModePresent && w.animationMode != 0;
    if (!hasScript && !hasMode)
        return false;
    if (cvp1_ == nullptr || cvp1_->viewer() == nullptr)
        return false;
    if (!w.animationScriptPresent && (!w.animationModePresent || !w.constantRotationPresent))
        return false;
    return true;
}

// Only the first instances are ever bound, and an instance keeps its slot.
void Obstacle::unbindAnimators()
{
    for (u32 k = 0; k < ObstacleMaxAnimators; ++k)
        if (tramps_[k] != nullptr)
            tramps_[k]->setBoundAnimator(nullptr);
}

void Obstacle::releaseAnimators()
{
    unbindAnimators();
    for (StaticobAnimator1*& a : animators_)
        if (a != nullptr) {
            a->releaseSubthob();
            a = nullptr;
        }
}

void Obstacle::refreshAnimators()
{
    animatorRefresh_ = 0;
    unbindAnimators();
    if (!animatorWanted()) {
        animatorWasWanted_ = 0;
        return;
    }
    // The axes come from the skeleton, read again when the animation starts (a skeleton read
    // before then has no axes); wait for it.
    if (!animatorWasWanted_) {
        animatorWasWanted_ = 1;
        if (modelType(0) != nullptr)
            skeletonReload_ = 1;
    }
    if (skeletonReload_) {
        animatorRefresh_ = 1;
        return;
    }
    const ObstacleDaspTable& w = warehouse_;
    const WChar* script = w.animationScript.filename.chars();
    const u32 count = group_.instanceCount();
    const u32 typeZero = group_.typeCount() == 1 ? count : ObstacleFirstInstanceOfType(1, count, group_.typeCount());
    for (u32 k = 0; k < ObstacleMaxAnimators && k < typeZero && k < layout_.count; ++k) {
        ObstacleTrampoline* t = tramps_[k];
        if (t == nullptr)
            continue;
        if (animators_[k] == nullptr) {
            animators_[k] = NewStaticobAnimator1();
            animators_[k]->setAnimatorUser(&animatorUser_);
            animators_[k]->setStepSource(&animatorUser_);
            animators_[k]->setDoid(doid_);
            animators_[k]->setDiraType(diraType_);
            animators_[k]->setWorkIndex(k);
            animators_[k]->setRunMode(RunModeOperating);
            // Its script runs in the engine of the obstacle's domain.
            if (environment_ != nullptr)
                animators_[k]->setScriptEngine(MyFidScriptEngine(environment_, StringId(u"Obstacle")));
        }
        StaticobAnimator1* a = animators_[k];
        // Its emotions play from the asset names of model type 0's art, then its environment
        // makes the emotion instance that takes them.
        if (artHelpers_[0] != nullptr)
            a->setEmotionSettings(artHelpers_[0]->skuteAssetNameInfo(), 0);
        if (environment_ != nullptr)
            a->setEnvironment(environment_);
        const ObstacleInstancePose& pose = layout_.poses[k];
        Triple axis;
        if (skeletonPoints_.axesFound) {
            Triple d;
            d.setToDifference(skeletonPoints_.axis[1], skeletonPoints_.axis[0]);
            FastOri::apply(d, pose.orientation, &axis);
            if (axis.lengthSquared() > 0.0)
                axis.normalize();
        } else {
            axis = upAt(pose.position);
        }
        const u32 mode = w.animationModePresent ? w.animationMode : 0;
        a->setAnimationMode(mode, axis);
        if (w.animationScriptPresent && script != nullptr && script[0] != 0)
            a->setAnimationScript(script);
        if (w.frictionPresent)
            a->setFriction(w.friction);
        if (w.inertiaPresent)
            a->setInertia(w.inertia);
        if (w.constantRotationPresent)
            a->setConstantRotation(w.constantRotation);
        if (mode != 0) {
            t->setBoundAnimator(a);
            a->setBaseOrientation(pose.orientation);
            a->setPosition(pose.position);
            a->setAnimating(true);
        } else {
            a->setAnimating(false);
        }
    }
}

void Obstacle::readAnimators()
{
    const bool wanted = animatorWanted();
    for (u32 k = 0; k < ObstacleMaxAnimators && k < layout_.count; ++k) {
        ObstacleTrampoline* t = tramps_[k];
        StaticobAnimator1* a = t != nullptr ? t->boundAnimator() : nullptr;
        if (a == nullptr)
            continue;
        ObstacleInstancePose& pose = layout_.poses[k];
        if (wanted) {
            a->step();
            pose.orientation = a->currentOrientation();
            if (PixSwobCollidingModel* model = t->collidingModel())
                model->setFixedPose(pose.position, pose.orientation);
        } else {
            t->pose(nullptr, &pose.orientation);
        }
    }
}
