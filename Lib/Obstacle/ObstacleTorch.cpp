// The obstacle as a torch: a flame on each fire point of its model, set from the torch record and
// placed on the first instance.
#include "Obstacle/Obstacle.h"

#include "ContentVp/ContentVp1.h"
#include "Fx/PiFxFlames.h"
#include "Obstacle/ObstacleExperience.h"
#include "Obstacle/ObstacleGameKit.h"
#include "Obstacle/ObstacleTexts.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Obstacle/ParticleScriptHandler.h"
#include "Script/FidSafeScriptFactory.h"
#include "Som/PixSkeletonAssetQuery.h"
#include "Som/Som1.h"
#include "Viewer/ViewableHelper1.h"

#include <vector>

namespace {

// Flames farther from the world's centre rise along the local up.
constexpr double TorchLocalUpRadius = 1000000.0;
// Set on each flame separately, so the total grows with the number of fire points.
constexpr u32 FlameMemoryCap = 6000;
// Flame k draws on render node FlameNodeBase + k.
constexpr u32 FlameNodeBase = 129;

}  // namespace

// Only a change of mode has an effect. Switching on asks for the skeleton to be read again,
// because the fire points depend on torch mode; switching off drops the flames at once.
void Obstacle::setTorchMode(bool on)
{
    if (on && !torchMode_)
        skeletonReload_ = 1;
    if (!on && torchMode_)
        releaseFlames();
    torchMode_ = on ? 1 : 0;
}

void Obstacle::releaseFlames()
{
    // Runs over every slot and not just the current fire points, since the model may have had more
    // of them when the flames were made.
    for (u32 k = 0; k < ObstacleMaxFirePoints; ++k)
        releaseFlame(k);
}

// Does nothing for an empty slot, so it can be called repeatedly. The render node is switched off
// only while there is still a viewable.
void Obstacle::releaseFlame(u32 k)
{
    if (flames_[k] == nullptr)
        return;
    flames_[k]->deleteMe();
    flames_[k] = nullptr;
    if (viewable_ != nullptr)
        viewable_->setSubviewableEnabled(FlameNodeBase + k, 0);
}

// Needs a viewable_; the caller must have one. Slots with no flame, no render description or a
// disabled node are skipped.
void Obstacle::drawFlames()
{
    for (u32 k = 0; k < ObstacleMaxFirePoints; ++k) {
        RenderDesc* desc = viewable_->renderDesc(FlameNodeBase + k);
        if (flames_[k] == nullptr || desc == nullptr || !desc->enabled)
            continue;
        viewable_->beginSubviewable(FlameNodeBase + k);
        flames_[k]->render();
        viewable_->endSubviewable(FlameNodeBase + k);
    }
}

// Works in a fixed order: make missing flames, pass on the record's settings, step the flames,
// then move them if the torch has moved. New flames raise torchRefresh_ and fresh, so they get
// settings and a place within the same call.
void Obstacle::updateTorch()
{
    const bool shown = viewable_ != nullptr;
    const u32 points = skeletonPoints_.firePointCount;
    bool fresh = false;
    for (u32 k = 0; k < points; ++k) {
        if (flames_[k] != nullptr || !warehouse_.torchPresent || !shown)
            continue;
        flames_[k] = NewFxFlames();
        // Its render node, and the settings its particles draw with.
        flames_[k]->setSubviewableDesc(viewable_->subviewable(FlameNodeBase + k));
        RenderSettingsBlock settings;
        viewable_->renderSettings(&settings);
        flames_[k]->setRenderSettings(settings);
        flames_[k]->setMemoryCap(FlameMemoryCap);
        flames_[k]->setRunMode(RunModeOperating);
        flames_[k]->on();
        // Only a provisional place, where the torch last stood; the loop at the end puts the node
        // on its own fire point.
        placeNode(FlameNodeBase + k, torchBase_, true);
        torchRefresh_ = 1;
        fresh = true;
    }
    if (torchRefresh_) {
        const ObstacleDaspTorch& t = warehouse_.torch;
        const ObstacleFlameSettings settings = ObstacleFlameFromTorch(t.width, t.height);
        bool missing = false;
        for (u32 k = 0; k < ObstacleMaxFirePoints; ++k) {
            PiFxFlames* f = flames_[k];
            // A slot beyond the model's fire points loses its flame. If a new model has 2 points
            // where the old one had 4, flames 2 and 3 go here.
            if (k >= points) {
                releaseFlame(k);
                continue;
            }
            if (f == nullptr) {
                missing = true;
                continue;
            }
            f->setFlameAngle(settings.angle);
            f->setFlameHeight(t.height);
            f->setFlameSpeed(t.speed);
            f->setParticleStartWidth(settings.radius);
        }
        // The refresh stays pending while any fire point lacks a flame, for instance when the
        // obstacle has no viewable yet, so the settings are not lost.
        if (!missing)
            torchRefresh_ = 0;
    }
    for (PiFxFlames* f : flames_)
        if (f != nullptr)
            f->step();
    const Triple base = firstInstancePlace();
    // The limit is a squared distance: 1e-24 means a move of 1e-12. A torch at rest with no new
    // flame stops here.
    if (!fresh && Triple::distanceSquared(base, torchBase_) <= 1e-24)
        return;
    for (u32 k = 0; k < points; ++k) {
        PiFxFlames* f = flames_[k];
        // Leaves before torchBase_ is stored, so a move not yet carried out is noticed again at
        // the next call.
        if (f == nullptr)
            return;
        Triple at;
        // The fire point is in model space: it is turned first, then shifted. With no rotation, a
        // point at (0, 2, 0) on a base of (10, 0, 5) burns at (10, 2, 5).
        FastOri::apply(skeletonPoints_.firePoints[k], singleInstanceOrientation_, &at);
        at.add(base);
        const Triple up = Triple::distance(at, Triple(0, 0, 0)) > TorchLocalUpRadius ? upAt(at) : Triple(0, 1, 0);
        f->setEmitterPosition(at);
        placeNode(FlameNodeBase + k, at, true);
        f->setUpDirection(up);
        f->setEmitterDirection(up);
    }
    torchBase_ = base;
}

void Obstacle::releaseParticleScript()
{
    delete particleScript_;
    particleScript_ = nullptr;
}

void Obstacle::reloadParticleScript()
{
    // Returns without clearing scriptReload_, so the reload stays wanted until the torch record is
    // there and, for an obstacle that sticks to the floor, its offsets are valid.
    if (!warehouse_.torchPresent || (stickToFloor_ && !floorOffsetsValid_))
        return;
    // The old script goes before the new name is looked at, so an empty or refused name leaves the
    // torch with none. The flag is cleared in those cases too, and the same name is not tried over
    // and over.
    releaseParticleScript();
    const WChar* file = warehouse_.torch.particleScript.filename.chars();
    scriptReload_ = 0;
    if (file != nullptr && file[0] != 0 && !ObstacleNameStaysBelowRoot(file)) {
        ObstacleLog(3, u"Obstacle %llu: particle script %s refused\n", static_cast<unsigned long long>(doid_), file);
        return;
    }
    if (file != nullptr && file[0] != 0 && viewable_ != nullptr && environment_ != nullptr)
        particleScript_ =
            new ParticleScriptHandler(this, MyFidScriptEngine(environment_, StringId(u"Obstacle")), GetStringId(file));
}

// Returns false, leaving *joints alone, until the first model is loaded and has a skeleton.
bool Obstacle::modelJoints(std::vector<SkeletonJointTemplate>* joints)
{
    PixSom* som = modelType(0);
    PixSkeletonAssetQuery* skeleton = som != nullptr && som->isLoaded() ? som->skeleton(0) : nullptr;
    if (skeleton == nullptr)
        return false;
    joints->assign(skeleton->jointCount(), SkeletonJointTemplate{});
    for (u32 i = 0; i < joints->size(); ++i) {
        SkeletonJointTemplate& j = (*joints)[i];
        const WChar* name = nullptr;
        skeleton->joint(static_cast<int>(i), &j.localPosition, &j.parent, &name);
        u32 n = 0;
        // Stops one short of the capacity to leave room for the closing 0, so longer names are
        // cut. A null name becomes an empty one.
        for (; name != nullptr && name[n] != 0 && n + 1 < SkeletonJointNameCapacity; ++n)
            j.name[n] = name[n];
        j.name[n] = 0;
    }
    return true;
}

bool Obstacle::loadSkeleton()
{
    PixSom* som = modelType(0);
    if (som == nullptr && experience_ != nullptr) {
        ObstacleLog(4, u"%llu - Loading ExpFramework (setting skeleton to NULL)\n", static_cast<unsigned long long>(doid_));
        experience_->setModel(nullptr);
    }
    // With no model the game kit is told to forget its joints, whatever digUseGameKit_ says; the
    // flag only governs handing over new ones. modelJoints then fails and the method returns
    // false.
    if (som == nullptr)
        gameKit_->takeModelJoints(nullptr, 0);
    std::vector<SkeletonJointTemplate> joints;
    if (!modelJoints(&joints))
        return false;
    if (experience_ != nullptr && digUseExperienceFramework_)
        experience_->setModel(som);
    if (digUseGameKit_)
        gameKit_->takeModelJoints(joints.data(), static_cast<u32>(joints.size()));
    const StringId modelName = som->name();
    takeSkeletonPoints(joints.data(), static_cast<u32>(joints.size()), modelName.chars());
    giveActivobSkeleton(joints.data(), static_cast<u32>(joints.size()));
    return true;
}
