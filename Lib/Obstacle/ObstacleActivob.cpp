// The obstacle's activity root: made when the configuration switches the activity zone on (or its
// first record arrives), registered as one of the obstacle's parts, told where the obstacle stands,
// the nodes of its model and whether it is out and about, and given the obstacle's opinion on what
// may be done in its zone; its zone goes to the "This Place" menu once the obstacle operates.
#include "Obstacle/Obstacle.h"

#include "Activity/ActivobRoot.h"
#include "ContentVp/ContentVp1.h"
#include "Dira/PoxSubthobMan.h"
#include "Edprop/EdpropValue.h"
#include "Glob/Glob.h"
#include "Obstacle/ObstacleTexts.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Obstacle/ObstacleZoneMenu.h"
#include "Skel/Skeleton.h"

#include <vector>

namespace {

constexpr u8 ObstacleActivobInteractionBase = 150;

unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

}  // namespace

void Obstacle::makeActivob()
{
    if (activob_ != nullptr || cvp1_ == nullptr)
        return;
    PoxActivobRoot* root = NewActivobRoot();
    if (root == nullptr) {
        ObstacleLog(2, u"Obstacle %llu: no memory for the activity root\n", Ull(doid_));
        return;
    }
    root->setWob(cvp1_);
    root->setCodeBase(ObstacleActivobCode);
    // The part manager hands it the environment, the doid, the dira type and the obstacle's faces.
    if (!cvp1_->subthobMan()->addSubthob(root->subthob())) {
        ObstacleLog(2, u"Obstacle %llu: no room for the activity root among its parts\n", Ull(doid_));
        root->deleteMe();
        return;
    }
    activob_ = root;
    EdpropValue position;
    getEdpropValue(1, &position);
    root->resetPropertiesToDefaults(&position.posOrDel);
    placeActivob();
    enableActivob();
    root->setInteractionBase(ObstacleActivobInteractionBase);
    root->addPermissionAdvisor(&zoneOpinion_);
    std::vector<SkeletonJointTemplate> joints;
    if (modelJoints(&joints))
        giveActivobSkeleton(joints.data(), static_cast<u32>(joints.size()));
    root->setOwnerDoid(warehouse_.dStatic.ownerDoid);
    root->setHostId64(warehouse_.dStatic.productId);
    root->connectServices();
    ++helperChanges_;
}

void Obstacle::useActivob(bool on)
{
    const ObstacleDaspConfig& c = warehouse_.config;
    // Newly in use, a source of truth's root takes the model's nodes once they load.
    if (isSob() && on && !digUseActivob_)
        skeletonReload_ = 1;
    digUseActivob_ = static_cast<u8>(on);
    if (on)
        makeActivob();
    if (activob_ == nullptr)
        return;
    enableActivob();
    const bool carriableFunSpot = on && c.carriable;
    activob_->setInfoOptionAllowed(carriableFunSpot && c.activobExtras.dropMinutesLimit != 0 ? 2 : 1);
    activob_->setExitOptionAllowed(carriableFunSpot ? 0 : 1);
}

// The centre of the first instance (or the glob, or the obstacle), the layer and the orientation;
// a square boundary adds its entry points. A parked or carried obstacle gives no place: the zone
// keeps the one it had (none before the obstacle first stood in the world).
void Obstacle::placeActivob()
{
    if (activob_ == nullptr || posMode_ != ObstaclePosOutAndAbout)
        return;
    Triple centre = position_;
    if (tramps_[0] != nullptr)
        tramps_[0]->pose(&centre, nullptr);
    else if (glob_ != nullptr && hasGlob_)
        centre = glob_->position();
    activob_->setPlacement(centre, warehouse_.global.globalLayer, orientation_.front(), orientation_.up());
    if (!activobSquarePoints_)
        return;
    ActivobPoints points;
    points.arrival = activobPoints_.entryPosition;
    points.arrivalHeading = activobPoints_.entryHeading;
    points.entry = activobPoints_.insidePosition;
    points.entryHeading = activobPoints_.insideHeading;
    points.reject = activobPoints_.outsidePosition;
    points.rejectHeading = activobPoints_.outsideHeading;
    activob_->setExplicitPositions(points);
}

// Active while the obstacle uses it and stands in the world.
void Obstacle::enableActivob()
{
    if (activob_ == nullptr)
        return;
    const bool enabled = digUseActivob_ != 0 && posMode_ == ObstaclePosOutAndAbout;
    if (enabled != activob_->enabled())
        activob_->setEnabled(enabled);
}

void Obstacle::giveActivobSkeleton(const SkeletonJointTemplate* joints, u32 count)
{
    if (activob_ == nullptr)
        return;
    if (joints == nullptr || count == 0) {
        activob_->setSkeleton(nullptr);
        return;
    }
    // The root asks for the nodes while it recomputes its areas, within the obstacle's call.
    std::vector<SkeletonJointTemplate> copy(joints, joints + count);
    activob_->setSkeleton([this, copy = std::move(copy)](const char* name, Triple* out) {
        WChar wide[SkeletonJointNameCapacity];
        u32 n = 0;
        for (; name[n] != 0 && n + 1 < SkeletonJointNameCapacity; ++n)
            wide[n] = static_cast<WChar>(static_cast<unsigned char>(name[n]));
        wide[n] = 0;
        Triple local;
        if (!ObstacleJointPosition(copy.data(), static_cast<u32>(copy.size()), wide, &local))
            return false;
        FastOri::apply(local, orientation_, out);
        out->add(position_);
        return true;
    });
}

// Once the obstacle operates and the root has its zone: the zone's "This Place" choices.
void Obstacle::registerActivobZoneMenu()
{
    if (activob_ == nullptr || !digUseActivob_ || !started_)
        return;
    PixActivityZone* zone = activob_->activityZone();
    if (zone == nullptr)
        return;
    ObstacleZoneMenu* menu = zoneMenu();
    if (menu->registered() && menu->rootZone() == zone)
        return;
    menu->unregister();
    menu->setRootZone(zone);
    menu->registerZoneMenu();
}

// The part manager released the root (a reboot, or the end of the obstacle).
void Obstacle::forgetActivob()
{
    if (zoneMenu_) {
        zoneMenu_->unregister();
        zoneMenu_->setRootZone(nullptr);
    }
    if (activob_ != nullptr)
        ++helperChanges_;
    activob_ = nullptr;
    activobSquarePoints_ = 0;
}
