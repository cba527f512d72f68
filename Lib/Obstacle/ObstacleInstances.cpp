// The obstacle's instances: one colliding model per position of its group, made, removed and
// renumbered by the layout refresh, further presences allocated on request, and sinking an
// instance to the floor.
#include "Obstacle/Obstacle.h"

#include "ContentVp/ContentVp1.h"
#include "Dira/PixDiraAdmin.h"
#include "Fid/Fid.h"
#include "Fx/PiFxDustArc.h"
#include "Glob/Glob.h"
#include "Math/Extent.h"
#include "Obstacle/ObstacleFloor.h"
#include "Obstacle/ObstacleGameKit.h"
#include "Obstacle/ObstacleGroupRecord.h"
#include "Obstacle/ObstacleRadius.h"
#include "Obstacle/ObstacleTexts.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Roviv/RovivSingleBall.h"
#include "Som/LoadedSomAsset1.h"
#include "Som/Som1.h"
#include "Viewer/ViewableHelper1.h"
#include "World/PixWobPresenceDirectory.h"
#include "Zone/Zone.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// How far below a further presence the floor is looked for.
constexpr double FurtherPresenceSinkReach = 2048.0;

// The floor normal under an instance, through the world's presences; the world's up where no floor
// is within reach.
class InstanceFloorNormals final : public PixObstacleFloorNormal
{
public:
    InstanceFloorNormals(Obstacle* obstacle, ObstacleDirectoryFloor* floor) : obstacle_(obstacle), floor_(floor) {}
    Triple floorNormalAt(const Triple& position) override
    {
        // The up direction is computed first because it also gives the line along which the floor
        // is searched for.
        const Triple up = obstacle_->upAt(position);
        Triple normal;
        return floor_->normalAlong(position, up, ObstacleFloorSnapReach, &normal) ? normal : up;
    }

private:
    Obstacle* obstacle_;
    ObstacleDirectoryFloor* floor_;
};

}  // namespace

// Fills a slot, first removing whatever stood there, so earlier pointers to that slot's trampoline
// become invalid. The returned pointer stays owned by tramps_ and lives until the slot is removed
// or refilled. Returns null for an index of 128 or more.
ObstacleTrampoline* Obstacle::createObstacleTrampolineByIndex(u32 index, PixSubthobUser* owner, bool furtherPresence)
{
    if (index >= ObstacleMaxInstances)
        return nullptr;
    if (tramps_[index] != nullptr)
        removeInstance(index);
    auto* t = new ObstacleTrampoline(this, index, owner, furtherPresence);
    if (Glob* g = glob()) {
        // The glob stands for the instance; it takes the object's pose.
        t->setGlobPart(g);
        // Only a pose that changed: the glob reports each change, which lays the instances out again.
        Triple at;
        FastOri turn;
        g->currentPose(&at, &turn);
        if (!Triple::equal(at, position_) || !FastOri::equal(turn, orientation_))
            g->setPose(position_, orientation_);
    } else {
        PixSwobCollidingModel* model = NewSwobCollidingModel();
        model->setOwner(t);
        model->setEnvironment(environment_);
        // Only a starting value: renumberInstances() below replaces it with the running number.
        model->setInstanceIndex(static_cast<u8>(index));
        model->setFixedPose(position_, orientation_);
        model->setRunMode(RunModeOperating);
        t->setCollidingModel(model);
    }
    ObstacleLog(4, u"Obstacle::createObstacleTrampolineByIndex, doid %llu, instance %d\n",
                static_cast<unsigned long long>(doid_), static_cast<int>(index));
    tramps_[index] = t;
    placeNode(index, position_, true);
    renumberInstances();
    return t;
}

// The slot is emptied first, so nothing reached from here finds a half-removed instance. The
// directory entry goes before the colliding model, since the entry was made from that model's
// presence, and the model is detached from the trampoline before it is deleted. An empty slot or
// an index out of range does nothing.
void Obstacle::removeInstance(u32 index)
{
    if (index >= ObstacleMaxInstances || tramps_[index] == nullptr)
        return;
    ObstacleTrampoline* t = tramps_[index];
    tramps_[index] = nullptr;
    if (t->presenceEntry() != nullptr) {
        if (PixWobPresenceDirectory* directory = cvp1_ != nullptr ? cvp1_->wobPresenceDirectory() : nullptr)
            directory->removePresence(t->presenceEntry());
        t->setPresenceEntry(nullptr);
    }
    if (PixSwobCollidingModel* model = t->collidingModel()) {
        t->setCollidingModel(nullptr);
        model->deleteMe();
    }
    const bool further = t->furtherPresence();
    delete t;
    if (viewable_ != nullptr)
        viewable_->setSubviewableEnabled(index, 0);
    // presenceCount_ is one past the highest slot in use, not a number of presences, so it shrinks
    // only when the top slots are empty. With further presences in slots 5 and 6, removing 5
    // leaves it at 7, and removing 6 as well brings it down past both.
    if (further)
        while (presenceCount_ > 0 && tramps_[presenceCount_ - 1] == nullptr)
            --presenceCount_;
    renumberInstances();
}

// Takes the instances out of the presence directory but keeps them. The placed flag is cleared
// too, so that refreshPresences() reports their positions again once they have new entries.
void Obstacle::removePresenceEntries()
{
    PixWobPresenceDirectory* directory = cvp1_ != nullptr ? cvp1_->wobPresenceDirectory() : nullptr;
    for (ObstacleTrampoline* t : tramps_)
        if (t != nullptr && t->presenceEntry() != nullptr) {
            if (directory != nullptr)
                directory->removePresence(t->presenceEntry());
            t->setPresenceEntry(nullptr);
            t->setPlaced(false);
        }
}

void Obstacle::removeAllInstances()
{
    for (u32 i = 0; i < ObstacleMaxInstances; ++i)
        removeInstance(i);
    presenceCount_ = 0;
}

// Gives the models consecutive numbers in slot order: occupied slots 0, 2 and 5 become 0, 1 and 2.
// An instance without a colliding model uses up a number as well. The number therefore cannot
// serve as an index into tramps_.
void Obstacle::renumberInstances()
{
    u32 number = 0;
    for (ObstacleTrampoline* t : tramps_)
        if (t != nullptr) {
            if (PixSwobCollidingModel* model = t->collidingModel())
                model->setInstanceIndex(static_cast<u8>(number));
            ++number;
        }
}

// Takes the first free slot after the group's own. When all are taken it returns 128
// (ObstacleMaxInstances), which callers must not use as an index.
u32 Obstacle::allocateFurtherPresence(PixSubthobUser* owner)
{
    u32 slot = group_.instanceCount();
    while (slot < ObstacleMaxInstances && tramps_[slot] != nullptr)
        ++slot;
    if (slot < ObstacleMaxInstances) {
        createObstacleTrampolineByIndex(slot, owner, true);
        presenceCount_ = std::max(presenceCount_, slot + 1);
    } else {
        ObstacleLog(4, u"Obstacle (%d) ran out of obstaclettes to allocate.\n",
                    static_cast<int>(static_cast<u32>(doid_ & 0xFFFFFFFFu)));
    }
    instancesChanged();
    return slot;
}

// Makes every live group slot again and then lays the instances out. Pointers to group trampolines
// held from before the call are invalid afterwards; further presences past the group's slots
// survive.
void Obstacle::refreshLayout()
{
    // Cleared first, so that calculatePhysicsAndViewRadius(), if reached during the refresh, does
    // not start another one.
    layoutRefresh_ = 0;
    instancesDirty_ = 1;
    std::fill(std::begin(typeShown_), std::end(typeShown_), u8{0});
    aggregateRebuild_ = 1;
    const u32 count = group_.instanceCount();
    for (u32 i = 0; i < ObstacleMaxInstances; ++i) {
        if (i >= count) {
            // Slots past the group hold further presences only; they are never remade here.
            if (tramps_[i] != nullptr && !tramps_[i]->furtherPresence())
                removeInstance(i);
            continue;
        }
        // In kill mode killed instances are made too; outside it their slots are emptied.
        if (!group_.killMode && isKilled(i)) {
            removeInstance(i);
            continue;
        }
        createObstacleTrampolineByIndex(i, &subthobUser_);
    }
    // Further presences whose slots the group took are gone.
    while (presenceCount_ > 0 && tramps_[presenceCount_ - 1] == nullptr)
        --presenceCount_;
    // The instances made again need their entries in the world's presence directory.
    viewRefresh_ = 1;
    refreshGameKit();
    // Otherwise the instances keep the object's own pose from their creation, and layout_ keeps
    // its earlier content.
    if (posMode_ != ObstaclePosOutAndAbout)
        return;

    ObstacleLayoutInput in;
    in.position = position_;
    in.orientation = orientation_;
    PixRovivCompass* compass = cvp1_->rovivCompass();
    ObstacleDirectoryFloor floor(cvp1_->wobPresenceDirectory(), doid_);
    InstanceFloorNormals normals(this, &floor);
    if (useFloorNormal_) {
        // Without a compass the default reference axis (1, 0, 0) stays in use.
        if (compass != nullptr) {
            Triple up;
            Triple back;
            compass->frameAt(position_, &in.reference, &up, &back);
        }
        // Points at a local object, which is enough because the layout reads it only during the
        // call below.
        in.floorNormal = &normals;
    }
    if (floorOffsetsValid_)
        ObstacleLayoutFloorOffsets(warehouse_.config.yOffsets, &in);
    ObstacleLayoutGroup(group_, in, &layout_);
    for (u32 j = 0; j < layout_.count; ++j) {
        ObstacleTrampoline* t = tramps_[j];
        // Pose j belongs to slot j. A killed instance keeps its pose in layout_ but has no
        // trampoline to receive it.
        if (t == nullptr)
            continue;
        const ObstacleInstancePose& pose = layout_.poses[j];
        t->setModelTypeIndex(pose.modelType);
        t->setSunkPosition(pose.position);
        if (PixSwobCollidingModel* model = t->collidingModel())
            model->setFixedPose(pose.position, pose.orientation);
        placeNode(j, pose.position, true);
    }
    // Kept only for a lone instance, whose orientation can differ from the object's through its
    // tilt or the floor normal.
    if (layout_.count == 1)
        singleInstanceOrientation_ = layout_.poses[0].orientation;
    // Each fresh colliding model takes its type's model when that is loaded.
    for (u32 j = 0; j < layout_.count; ++j)
        giveInstanceModel(tramps_[j]);
    if (viewable_ != nullptr)
        updateBoundingSphere();
    refreshAnimators();
    zoneRefresh_ = 1;
}

// The game kit lays its pieces out from the joints of the model as it stands now.
void Obstacle::refreshGameKit()
{
    std::vector<SkeletonJointTemplate> joints;
    if (digUseGameKit_ && modelJoints(&joints))
        gameKit_->takeModelJoints(joints.data(), static_cast<u32>(joints.size()));
}

void Obstacle::instanceMoved(u32 index)
{
    (void)index;
    // No slot is singled out: the next refreshPresences() goes through all of them.
    viewRefresh_ = 1;
}

void Obstacle::setSphereDisabled(bool disabled)
{
    sphereDisabled_ = disabled ? 1 : 0;
    viewRefresh_ = 1;
}

Triple Obstacle::upAt(const Triple& position)
{
    Triple up(0, 0, 0);
    if (PixRovivCompass* compass = cvp1_ != nullptr ? cvp1_->rovivCompass() : nullptr) {
        compass->upAt(&up, position, cvp1_->currentStepNumber());
        return up;
    }
    // Without a compass, up is taken as the direction from the world's origin to the position. At
    // the origin itself there is no such direction and the zero vector is returned, so callers
    // cannot rely on unit length.
    up = position;
    if (up.lengthSquared() > 0.0)
        up.normalize();
    return up;
}

// Fills info with the instance's orientation, the up direction and how far the instance is from
// the floor. The caller's newPos is kept when providedPos is set; otherwise it becomes the
// instance's own position.
void Obstacle::sinkToGround(ObstacleSinkInfo* info)
{
    auto* t = static_cast<ObstacleTrampoline*>(info->sunkObstaclette);
    Triple position(0, 0, 0);
    FastOri orientation = FastOri::identity();
    if (t != nullptr)
        t->pose(&position, &orientation);
    info->newOri = orientation;
    if (!info->providedPos)
        info->newPos = position;
    const u32 flags = info->obstacletteSinkToGroundFlags;
    // The low ten bits choose the sample points. With none chosen, or without an instance, there
    // is nothing to measure: the offset is 0 and it rests on nothing.
    if ((flags & 0x3FFu) == 0 || t == nullptr) {
        info->offset = 0.0;
        info->restingOn = nullptr;
        info->up = upAt(info->newPos);
        return;
    }
    info->up = upAt(position);
    // The model's box, in its own axes.
    Extent box;
    t->extent(&box);
    const Triple lo = box.minExtent();
    const Triple hi = box.maxExtent();
    Triple samples[9];
    const int n = ObstacleSinkSamplePoints(flags, lo, hi, samples);
    // A group instance is sampled with the object's orientation, so its own random spin and tilt
    // do not affect the result. A further presence uses its own orientation.
    const FastOri& turn = t->index() < group_.instanceCount() && !t->furtherPresence() ? orientation_ : orientation;
    ObstacleDirectoryFloor floor(cvp1_ != nullptr ? cvp1_->wobPresenceDirectory() : nullptr, doid_);
    ObstacleSinkSamples(info, samples, n, turn, &floor, FurtherPresenceSinkReach);
}

// Averages the positions of the live group instances, the placed further presences and a running
// dust arc, each with the same weight. Returns 0 on success; with nothing to average it returns 1
// and leaves *out as it was.
int Obstacle::centerOfInstances(Triple* out)
{
    Triple sum(0, 0, 0);
    u32 n = 0;
    const u32 count = group_.instanceCount();
    // Both limits are needed: the layout may have been made for a different count than the group
    // has now.
    for (u32 i = 0; i < count && i < layout_.count; ++i)
        if (!isKilled(i)) {
            sum.add(layout_.poses[i].position);
            ++n;
        }
    for (u32 i = count; i < presenceCount_; ++i)
        if (tramps_[i] != nullptr && tramps_[i]->positionSet()) {
            Triple p = tramps_[i]->setPositionValue();
            tramps_[i]->pose(&p, nullptr);
            sum.add(p);
            ++n;
        }
    // A running dust arc counts where it is.
    if (dustArc_ != nullptr && dustArc_->isOn() && viewable_ != nullptr)
        if (const ViewerSubviewableDescNode* node = viewable_->subviewable(ObstacleDustArcNode)) {
            sum.add(node->centre);
            ++n;
        }
    if (n == 0)
        return 1;
    sum.scale(1.0 / static_cast<double>(n));
    *out = sum;
    return 0;
}

// Collects what is known of the instances, models, glob and zone, and has the radii calculated
// from it. Each output may be null. Returns 1 when no radii can be calculated; then neither the
// outputs nor the admin's values change.
int Obstacle::calculatePhysicsAndViewRadius(Triple* centre, double* physics, double* view, double* extra)
{
    // A pending layout is made first, because the positions below are read from layout_.
    if (layoutRefresh_ && started_)
        refreshLayout();
    const u32 count = group_.instanceCount();
    const u32 n = std::max(count, presenceCount_);
    ObstacleRadiusInstance instances[ObstacleMaxInstances];
    const u64 step = cvp1_ != nullptr ? static_cast<u64>(cvp1_->currentStepNumber()) : 0;
    for (u32 i = 0; i < n; ++i) {
        ObstacleRadiusInstance& x = instances[i];
        ObstacleTrampoline* t = tramps_[i];
        // A group instance needs an entry in the layout, a further presence a trampoline whose
        // position has been set. This is also what allows t to be used without a null check when
        // the position is read below.
        const bool known = i < count ? i < layout_.count : t != nullptr && t->positionSet();
        x.counts = known && !isKilled(i);
        if (!x.counts)
            continue;
        x.position = i < count ? layout_.poses[i].position : t->setPositionValue();
        x.hasHandle = t != nullptr;
        PixSwobCollidingModel* model = t != nullptr ? t->collidingModel() : nullptr;
        x.hasCollidingModel = model != nullptr;
        x.collisionReady = model != nullptr && model->collisionReady();
        if (x.collisionReady) {
            // The position is not used; only the radius is wanted from this call.
            Triple at;
            model->positionAndRadiusAt(step, &at, &x.collisionRadius);
        }
    }
    ObstacleRadiusModelType types[ObstacleMaxModelTypes];
    for (u32 t = 0; t < ObstacleMaxModelTypes; ++t) {
        PixSom* som = modelType(t);
        types[t].exists = som != nullptr;
        types[t].loaded = som != nullptr && som->isLoaded();
        PixSomGeometry* geometry = types[t].loaded ? som->loadedGeometry() : nullptr;
        types[t].hasGeometry = geometry != nullptr;
        if (geometry != nullptr)
            types[t].geometryRadius = geometry->boundingRadius();
    }
    ObstacleRadiusInput in;
    in.diraType = isSob() ? u"Sob" : u"Clob";
    in.doid = doid_;
    in.visible = posMode_ != ObstaclePosCarriedAndHidden;
    in.instanceCount = count;
    in.presenceCount = presenceCount_;
    in.instances = instances;
    in.typeCount = group_.typeCount();
    in.hasGlob = glob() != nullptr;
    in.globReady = globReady_ != 0;
    if (in.hasGlob) {
        in.globCentre = glob_->presencePosition();
        in.globPhysicsRadius = glob_->collisionRadius();
        in.globViewRadius = glob_->viewDistance();
    }
    in.types = types;
    // Zero means success here, so the comparison turns it into a yes.
    in.centreKnown = centerOfInstances(&in.centre) == 0;
    in.wantExtra = extra != nullptr;
    const ObstacleDaspConfig& c = warehouse_.config;
    in.experienceFramework = digUseExperienceFramework_ && experienceFramework() != nullptr;
    in.carriableFunSpot = c.carriable != 0 && c.useActivob != 0;
    in.squareBoundary = digUseActivob_ && c.activobExtras.zoneBoundaryType == 2;
    in.visibilityRadius = c.activobExtras.square.visibilityRadius;
    in.sideLength = c.activobExtras.square.sideLength;
    if (zone_ != nullptr && zone_->store().common.active) {
        in.zoneRadius = zone_->boundingRadius();
        zone_->position(&in.zonePosition);
    }
    ObstacleRadii r;
    if (ObstacleCalculateRadii(in, &r) != 0)
        return 1;
    if (centre != nullptr)
        *centre = r.centre;
    if (physics != nullptr)
        *physics = r.physics;
    if (view != nullptr)
        *view = r.view;
    if (extra != nullptr)
        *extra = r.extra;
    if (PixDiraAdmin* admin = ownAdmin()) {
        admin->setPhysicsRadius(r.physics);
        // The admin gets the view radius measured from the centre, while *view gets the view part
        // alone: a physics radius of 3 and a view value of 50 report 53 to the admin and return
        // 50.
        admin->setViewRadius(r.physics + r.view);
    }
    return 0;
}

// Measures how far each group instance is from the floor and stores the result in the
// configuration record. False means that it could not finish and must be called again; true that
// the record has been written.
bool Obstacle::computeFloorOffsets()
{
    // An origin far above the floor is first put on it.
    const Triple up = upAt(position_);
    ObstacleDirectoryFloor floor(cvp1_->wobPresenceDirectory(), doid_);
    ObstacleFloorHit hit;
    if (floor.floorAlong(position_, up, ObstacleFloorSnapReach, &hit) && hit.distance > ObstacleFloorSnapDistance) {
        Triple onFloor = position_;
        onFloor.subtractScaled(up, hit.distance);
        setPositionAndCarrier(onFloor, 0);
        // The instances are laid out again from there first.
        return false;
    }
    const u32 count = group_.instanceCount();
    // Zero-filled, so a killed or otherwise missing instance is recorded with offset 0.
    double offsets[ObstacleMaxInstances] = {};
    for (u32 i = 0; i < count; ++i) {
        ObstacleTrampoline* t = tramps_[i];
        PixSwobCollidingModel* model = t != nullptr ? t->collidingModel() : nullptr;
        if (model == nullptr)
            continue;
        if (model->model() != nullptr && model->model()->collisionSectionAbsent())
            ObstacleLog(3,
                        u"tag=721c7f4b Doid %llu at position (%lf, %lf, %lf) not configured with proper som! "
                        u"(Collision missing)Find an artist!\n",
                        static_cast<unsigned long long>(doid_), position_.x(), position_.y(), position_.z());
        // The sink reads the collision's box: wait for it too.
        if (!model->modelReady() || (model->collisionGeometry() != nullptr && !model->collisionReady()))
            return false;
        // The cleared structure leaves providedPos unset, so the sink starts from the instance's
        // own position.
        ObstacleSinkInfo info{};
        info.sunkObstaclette = t;
        info.obstacletteSinkToGroundFlags =
            useOriginForSink_ ? ObstacletteSinkPointOrigin : ObstacletteSinkPointMidCenter;
        sinkToGround(&info);
        offsets[i] = info.offset;
    }
    // Stored as a minimum, a maximum and relative values, which the layout turns back into
    // distances: offsets 1, 2 and 5 correspond to minimum 1, maximum 5 and relative values 0, 0.25
    // and 1.
    ObstacleFloorOffsetsRecord(offsets, count, &warehouse_.config.yOffsets);
    floorOffsetsValid_ = 1;
    floorRecomputeRequested_ = 0;
    markConfig();
    return true;
}

// Brings the presence directory in line with the instances: entries are added where missing,
// positioned once their model or glob is ready, and removed while the obstacle is carried and
// hidden.
void Obstacle::refreshPresences()
{
    // Cleared before the loop, because an instance whose model or glob is not ready sets it again
    // to ask for another pass.
    viewRefresh_ = 0;
    PixWobPresenceDirectory* directory = cvp1_->wobPresenceDirectory();
    if (directory == nullptr)
        return;
    const u64 step = static_cast<u64>(cvp1_->currentStepNumber());
    const u32 n = std::max(group_.instanceCount(), presenceCount_);
    for (u32 i = 0; i < n; ++i) {
        ObstacleTrampoline* t = tramps_[i];
        if (t == nullptr)
            continue;
        if (posMode_ == ObstaclePosCarriedAndHidden) {
            if (t->presenceEntry() != nullptr) {
                directory->removePresence(t->presenceEntry());
                t->setPresenceEntry(nullptr);
                t->setPlaced(false);
            }
            continue;
        }
        PixSwobCollidingModel* model = t->collidingModel();
        // Without a colliding model the instance is its part of the glob.
        Glob* part = model == nullptr ? t->globPart() : nullptr;
        PiWobPresence* presence = model != nullptr ? model->presence() : part;
        if (presence == nullptr)
            continue;
        if (t->presenceEntry() == nullptr) {
            t->setPresenceEntry(directory->addPresence(presence));
            // A new entry has no position yet, so the flag is cleared to have it reported below.
            t->setPlaced(false);
            // A refused entry is asked for again at the next periodic refresh.
            if (t->presenceEntry() == nullptr)
                continue;
        }
        if (part != nullptr) {
            if (!globReady_) {
                viewRefresh_ = 1;
            } else if (!t->placed()) {
                Triple centre;
                double radius = 0.0;
                part->presencePositionAt(step, &centre, &radius);
                directory->updatePresence(t->presenceEntry(), centre, radius);
                t->setPlaced(true);
            }
            continue;
        }
        // The entry already exists at this point, but its position and radius wait until the model
        // can supply them.
        if (!model->modelReady()) {
            viewRefresh_ = 1;
            continue;
        }
        if (t->placed())
            continue;
        Triple centre;
        double radius = 0.0;
        if (model->positionAndRadiusAt(step, &centre, &radius) == 0)
            directory->updatePresence(t->presenceEntry(), centre, radius);
        t->setPlaced(true);
    }
}
