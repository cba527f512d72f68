// The obstacle's zone: switched off while carried; for an activity zone the square boundary with
// its corner markers and entry points, or the polygon of the zone's "coordPoly" text; the custom
// entry owners set; and the sinks of further presences such as the corner markers.
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleBoundaryRope.h"

#include "ContentVp/ContentVp1.h"
#include "Fid/Fid.h"
#include "GameKit/PixGamePiece.h"
#include "Obstacle/ObstacleFloor.h"
#include "Obstacle/ObstacleTexts.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Som/Som1.h"
#include "Som/SomAssetManager.h"
#include "Zamta/InterfaceStringId.h"
#include "Zone/Zone.h"

#include <algorithm>

namespace {

// The height band given to a "coordPoly" zone, as distances from the world's centre. Its text
// supplies corners but no heights; the band is 6000 deep.
constexpr double ZoneLowerRadius = 5999000.0;
constexpr double ZoneUpperRadius = 6005000.0;
// Outside points farther from the world's centre are put on the floor below them.
constexpr double FloorSnapRadius = 1000000.0;

}  // namespace

// One corner post of a square boundary: the owner of its presence.
class Obstacle::CornerMarker final : public PixSubthobUser, public PixObstacleSinkInfoOwner
{
public:
    // The result travels as void*, and the asker casts it back to the interface it named. With two
    // base classes the pointer must be converted to that very interface here, or the asker would
    // call through the wrong part of the object.
    void* queryInterface(const StringId& name, s32 index) override
    {
        if (name == InterfaceStringId<PixObstacleSinkInfoOwner>())
            return static_cast<PixObstacleSinkInfoOwner*>(this);
        // The post's menu is that of its own presence, found among the further presences.
        if (name == InterfaceStringId<PiWobInteractable>())
            return obstacle->furtherPresenceInteractable(presence);
        // Other interfaces are the obstacle's own, so a post answers for them as the obstacle
        // does.
        FidInnerScope inside(obstacle);
        return obstacle->getInterface(name, index);
    }
    void onSinkToGroundComplete(PixObstaclette* sunk, const ObstacleSinkInfo& info) override
    {
        obstacle->cornerMarkerSunk(sunk, info);
    }

    Obstacle* obstacle = nullptr;
    // Null until updateMarkers has obtained a slot, and null again once releaseMarkers has given
    // the slot up.
    ObstacleTrampoline* presence = nullptr;
};

// The search starts after the obstacle's ordinary instances, so one of those is never returned.
// The given pointer is compared but not followed; a presence no longer in the table yields null.
PiWobInteractable* Obstacle::furtherPresenceInteractable(const ObstacleTrampoline* presence) const
{
    for (u32 i = group_.instanceCount(); i < presenceCount_ && i < ObstacleMaxInstances; ++i)
        if (presence != nullptr && tramps_[i] == presence)
            return tramps_[i];
    return nullptr;
}

// Null for an index outside 0 to 3, while there are no posts, and for a post that got no slot.
// buildBoundaryRope gives up on the first null.
ObstacleTrampoline* Obstacle::cornerMarker(int i) const
{
    return markers_ != nullptr && i >= 0 && i < 4 ? markers_[i].presence : nullptr;
}

// Feeds the entry point calculation in squareBoundary: true for zone types 11 and 13, and for a
// carriable activity zone with a drop time limit.
bool Obstacle::insideEntryRule()
{
    const int type = zoneType();
    if (type == 11 || type == 13)
        return true;
    const ObstacleDaspConfig& c = warehouse_.config;
    return c.carriable && c.useActivob && c.activobExtras.dropMinutesLimit != 0;
}

// Brings the zone in line with the obstacle's present place and configuration, then the corner
// posts, then the activity root. The shape comes from one of three sources: points in the model,
// the square, or the "coordPoly" text. Both flags start false, so whatever path does not ask for
// posts, being carried included, has them removed by updateMarkers.
void Obstacle::refreshZone()
{
    notInteractable_ = 0;
    bool markersWanted = false;
    bool placeAgain = false;
    const ObstacleDaspConfig& c = warehouse_.config;
    if (zone_ != nullptr) {
        zone_->setPos(position_);
        zone_->setOri(orientation_);
        zone_->setHeading(warehouse_.local.heading);
        // Being carried is tested before any shape, so a carried obstacle's zone is switched off
        // whatever boundary it is configured with.
        if (c.carriable && carrierNow() != 0) {
            ObstacleLog(4, u"Obstacle %llu: zone helper no longer active\n", static_cast<unsigned long long>(doid_));
            zone_->setActive(false);
        } else if (digUseActivob_) {
            const u32 type = c.activobExtras.zoneBoundaryType;
            if (type == 1) {
                modelDrawnZone();
            } else if (type == 2) {
                markersWanted = warehouse_.activobExtras.showActivobBoundary != 0;
                notInteractable_ = 1;
                squareBoundary(&placeAgain);
                // The square is worked out even when the text replaces its polygon, because
                // squareBoundary also computes the entry points. The posts are dropped, as they
                // would mark the square's corners and not the polygon's.
                if (c.useCoordPoly) {
                    coordPolyZone();
                    markersWanted = false;
                }
            } else {
                ObstacleLog(3, u"tag=1e11fe31 Obstacle-%llu: bad zone boundary type (%d)",
                            static_cast<unsigned long long>(doid_), static_cast<int>(type));
                // An unknown boundary type ends the refresh early: the request is cleared so that
                // it does not repeat, while the posts, the activity root and zoneRefreshed_ are
                // left as they were.
                zoneRefresh_ = 0;
                return;
            }
        } else if (c.useCoordPoly) {
            coordPolyZone();
        } else {
            modelDrawnZone();
        }
    }
    updateMarkers(markersWanted, placeAgain);
    // The activity root stands where the obstacle stands.
    placeActivob();
    zoneRefreshed_ = 1;
    zoneRefresh_ = 0;
}

// A sunk position within 1 unit of the world's centre counts as not known, and position_ is used
// instead.
Triple Obstacle::instanceBase()
{
    // Instance 0's place on the floor when the obstacle sticks to it and that place is known.
    if (stickToFloor_ && tramps_[0] != nullptr && Triple::distance(tramps_[0]->sunkPosition(), Triple(0, 0, 0)) > 1.0)
        return tramps_[0]->sunkPosition();
    return position_;
}

// Builds the zone from points stored in the model's own frame, each turned by the obstacle's
// orientation and then moved to the base; moving first would swing the base around the origin as
// well. A model without zone points switches the zone off. Here, as in the other shape methods,
// the zone is activated after its polygon is complete.
void Obstacle::modelDrawnZone()
{
    const ObstacleSkeletonPoints& p = skeletonPoints_;
    if (p.zoneCount == 0) {
        zone_->setActive(false);
        return;
    }
    const Triple base = instanceBase();
    auto place = [&](const Triple& local) {
        Triple turned;
        FastOri::apply(local, orientation_, &turned);
        turned.add(base);
        return turned;
    };
    zone_->clearZonePoly();
    double lower = 0.0;
    for (u32 i = 0; i < p.zoneFloorCount; ++i) {
        const Triple at = place(p.zoneFloor[i]);
        zone_->addZonePolyPoint(at);
        const double r = Triple::distance(at, Triple(0, 0, 0));
        // The zone's heights are distances from the world's centre, and the lowest floor point
        // sets the minimum: radii 6000012, 6000010 and 6000015 give 6000010. The first point seeds
        // the value, since a minimum taken against the initial 0 would stay 0.
        lower = i == 0 ? r : std::min(lower, r);
    }
    zone_->setMinHeight(lower);
    zone_->setMaxHeight(Triple::distance(place(p.zoneHeight), Triple(0, 0, 0)));
    ObstacleLog(4, u"Obstacle %llu: zone helper is now active\n", static_cast<unsigned long long>(doid_));
    zone_->setActive(true);
}

// Reads the zone and high points out of the model's joints. The zone is not rebuilt here:
// zoneRefresh_ requests it, and only when the model has zone points, while the torch refresh is
// requested every time.
void Obstacle::takeSkeletonPoints(const SkeletonJointTemplate* joints, u32 count, const WChar* modelName)
{
    FidInnerScope inside(this);
    ObstacleSkeletonRequest request;
    request.doid = doid_;
    request.modelName = modelName;
    request.torch = torchMode_ && cvp1_ != nullptr && cvp1_->viewer() != nullptr;
    request.animatorWanted = animatorWanted();
    ObstacleLoadSkeletonPoints(joints, count, request, &skeletonPoints_);
    if (skeletonPoints_.zoneCount > 0)
        zoneRefresh_ = 1;
    skeletonReload_ = 0;
    torchRefresh_ = 1;
}

// Where instance 0 stands: its sunk position when the obstacle sticks to the floor, otherwise its
// current pose, and position_ while there is no instance 0. In contrast to instanceBase, the sunk
// position is taken without a distance test.
Triple Obstacle::firstInstancePlace()
{
    Triple place = position_;
    if (tramps_[0] != nullptr) {
        if (stickToFloor_)
            place = tramps_[0]->sunkPosition();
        else
            tramps_[0]->pose(&place, nullptr);
    }
    return place;
}

// Returns false and leaves the output untouched when the model has no high point.
bool Obstacle::highPoint(Triple* out)
{
    if (!skeletonPoints_.highFound)
        return false;
    const Triple base = firstInstancePlace();
    FastOri::apply(skeletonPoints_.high, singleInstanceOrientation_, out);
    out->add(base);
    return true;
}

// Sets the zone's polygon to the square and recomputes the entry points. Two copies of the square
// are in play: only the copy's outside point is moved to the floor, for the entry points, while
// the polygon and the movement test use the unmoved one. The zone's heights are not set here.
void Obstacle::squareBoundary(bool* placeAgain)
{
    const ObstacleDaspConfig& c = warehouse_.config;
    const ObstacleSquareBoundary square = ObstacleSquare(position_, orientation_, c.activobExtras.square.sideLength);
    ObstacleSquareBoundary placed = square;
    // An outside point at radius 6000003 with a surface 3 below it moves to 6000000. One at radius
    // 500 is left alone, and so is one with no surface found within reach.
    if (Triple::distance(placed.outside, Triple(0, 0, 0)) > FloorSnapRadius) {
        const Triple up = upAt(placed.outside);
        ObstacleDirectoryFloor floor(cvp1_->wobPresenceDirectory(), doid_);
        ObstacleFloorHit hit;
        if (floor.floorAlong(placed.outside, up, ObstacleFloorSnapReach, &hit))
            placed.outside.subtractScaled(up, hit.distance);
    }
    ObstacleCustomEntry custom;
    const ObstacleDaspCustomEntryInfo& e = c.activobExtras.customEntryInfo;
    custom.isSet = e.isSet == 1;
    custom.local = Triple(e.local.xPos, e.local.yPos, e.local.zPos);
    custom.heading = e.heading;
    activobPoints_ =
        ObstacleActivobPoints(placed, position_, orientation_, warehouse_.local.heading, insideEntryRule(), custom);
    activobSquarePoints_ = 1;
    *placeAgain = Triple::distanceSquared(square.inside, squareInside_) > 1e-12;
    // Stored after the comparison above, which needs the previous value; stored earlier, the posts
    // would never be placed again. The limit of 1e-12 applies to a squared distance, so a shift of
    // more than 0.000001 counts as a move.
    squareInside_ = square.inside;
    zone_->clearZonePoly();
    for (const Triple& corner : square.corners)
        zone_->addZonePolyPoint(corner);
    ObstacleLog(4, u"Obstacle %llu: zone helper is now active\n", static_cast<unsigned long long>(doid_));
    zone_->setActive(true);
}

// Takes the polygon from the zone's own text attribute. Two numbers make a point, hence half as
// many points as numbers. When the attribute is missing or yields no points, the old polygon is
// cleared and the zone switched off, so no earlier shape stays in force.
void Obstacle::coordPolyZone()
{
    WChar text[ObstacleCoordPolyMaxChars + 1] = {};
    ObstacleCoordPolyPoint points[ObstacleCoordPolyMaxNumbers / 2];
    int n = 0;
    if (zone_->stringAttribute(GetStringId(u"coordPoly"), text, ObstacleCoordPolyMaxChars + 1))
        n = ObstacleParseCoordPoly(text, points, ObstacleCoordPolyMaxNumbers / 2);
    if (n == 0) {
        zone_->clearZonePoly();
        zone_->setActive(false);
        return;
    }
    zone_->clearZonePoly();
    for (int i = 0; i < n; ++i) {
        // These corners are given as a cube face with integer coordinates on it, not as places in
        // space, so the obstacle's position and orientation play no part.
        CubeFacePoint p;
        p.face = points[i].selector;
        p.x = static_cast<int32_t>(points[i].a);
        p.y = static_cast<int32_t>(points[i].b);
        zone_->addZonePolyPoint(p);
    }
    zone_->setMinHeight(ZoneLowerRadius);
    zone_->setMaxHeight(ZoneUpperRadius);
    zone_->setActive(true);
    ObstacleLog(4, u"Obstacle %llu: coord-poly-configured zone helper is now active\n",
                static_cast<unsigned long long>(doid_));
}

// Undoes updateMarkers and does nothing when there are no posts. The order matters: each slot
// number is read while its presence is still linked, the presences are removed before the markers
// that own them are deleted, and the shared model is released last, since the presences may have
// been given it.
void Obstacle::releaseMarkers()
{
    if (markers_ == nullptr)
        return;
    for (int i = 0; i < 4; ++i)
        if (markers_[i].presence != nullptr) {
            const u32 slot = markers_[i].presence->index();
            markers_[i].presence = nullptr;
            removeInstance(slot);
        }
    delete[] markers_;
    markers_ = nullptr;
    if (cornerModel_ != nullptr) {
        cornerModel_->releaseSom();
        cornerModel_ = nullptr;
    }
}

// The model may finish loading after the posts are made. Until then this does nothing, so it has
// to be called again once the model is loaded.
void Obstacle::giveCornerModel()
{
    if (markers_ == nullptr || cornerModel_ == nullptr || !cornerModel_->isLoaded())
        return;
    for (int i = 0; i < 4; ++i)
        giveModel(markers_[i].presence, cornerModel_);
}

// Creates, moves or removes the four posts. With posts wanted, work is done only if the first one
// is missing or the square has moved. Existing posts keep their slots and just change place. The
// final sinking to the floor is left to sinkPendingPresences.
void Obstacle::updateMarkers(bool wanted, bool placeAgain)
{
    if (!wanted) {
        releaseMarkers();
        return;
    }
    const bool missing = markers_ == nullptr || markers_[0].presence == nullptr;
    if (!missing && !placeAgain)
        return;
    const ObstacleDaspSquare& square = warehouse_.config.activobExtras.square;
    // The model's file name comes from configuration, so it must stay below the resource root
    // before anything is loaded by it. A refused name also removes posts that already stand.
    if (!ObstacleNameStaysBelowRoot(square.cornerModel.filename.chars())) {
        ObstacleLog(3, u"Obstacle %llu: corner model name outside the resource root refused\n",
                    static_cast<unsigned long long>(doid_));
        releaseMarkers();
        return;
    }
    const WChar* postName = square.cornerModel.filename.chars();
    if (cornerModel_ == nullptr && environment_ != nullptr && postName != nullptr && postName[0] != 0)
        if (PixSomFactory* models = GetSomAssetManager(environment_))
            cornerModel_ = models->makeSom(StringId(postName));
    if (markers_ == nullptr) {
        // The back pointers are set before any presence is allocated, because queryInterface
        // follows them as soon as a presence asks its owner for an interface.
        markers_ = new CornerMarker[4];
        for (int i = 0; i < 4; ++i)
            markers_[i].obstacle = this;
    }
    const ObstacleSquareBoundary corners = ObstacleSquare(position_, orientation_, square.sideLength);
    for (int i = 0; i < 4; ++i) {
        CornerMarker& m = markers_[i];
        if (m.presence == nullptr) {
            const u32 slot = allocateFurtherPresence(&m);
            // A slot number at or above the maximum means none was obtained. That post is skipped
            // and the remaining ones are still tried.
            m.presence = slot < ObstacleMaxInstances ? tramps_[slot] : nullptr;
            if (m.presence == nullptr)
                continue;
        }
        m.presence->setPosition(corners.corners[i], orientation_);
        m.presence->requestSinkToFloor(true, ObstacletteSinkPointMidCenter);
    }
    viewRefresh_ = 1;
}

// Called through the post's CornerMarker after sinkPendingPresences has put it on the floor, and
// keeps it within the zone's height band. With a band of 6000000 to 6000050, a post sunk to
// 5999990 is raised by 10, and one at 6000060 is lowered by 10.
void Obstacle::cornerMarkerSunk(PixObstaclette* sunk, const ObstacleSinkInfo& info)
{
    auto* t = static_cast<ObstacleTrampoline*>(sunk);
    if (zone_ == nullptr || t == nullptr)
        return;
    const double lower = zone_->minHeight();
    const double upper = zone_->maxHeight();
    if (upper < 100.0)
        ObstacleLog(4, u"%llu %s cornerMarker:onSinkToGroundComplete saw zone moved to center of earth",
                    static_cast<unsigned long long>(doid_), isSob() ? u"Sob" : u"Clob");
    // Between the zone's lower and upper radii, along the local up.
    Triple p = t->sunkPosition();
    const double r = Triple::distance(p, Triple(0, 0, 0));
    const Triple up = upAt(p);
    if (r < lower)
        p.addScaled(up, lower - r);
    else if (r > upper)
        p.subtractScaled(up, r - upper);
    // sinkPendingPresences stored the uncorrected place before calling here, so the sunk position
    // has to be overwritten along with the position.
    t->setSunkPosition(p);
    t->setPosition(p, info.newOri);
    // The rope follows its posts.
    if (rope_)
        rope_->setNeedsRebuild();
}

// Puts the further presences that asked for it on the floor, then tells their owner and any game
// piece. A presence that cannot be sunk yet keeps its request and is tried again on the next call.
void Obstacle::sinkPendingPresences()
{
    bool sunkAny = false;
    const u32 count = group_.instanceCount();
    for (u32 i = count; i < presenceCount_; ++i) {
        ObstacleTrampoline* t = tramps_[i];
        if (t == nullptr || !t->furtherPresence())
            continue;
        PixSwobCollidingModel* model = t->collidingModel();
        // A presence stops waiting when its collision shape is ready, or when it has no model
        // whose shape could be waited for.
        if (model != nullptr && (model->collisionReady() || model->model() == nullptr))
            t->setWaiting(false);
        // Sinking needs a request, an end to waiting, a position to start from, and the obstacle
        // itself standing out in the world.
        if (!t->sinkPending() || t->waiting() || !t->positionSet() || posMode_ != ObstaclePosOutAndAbout)
            continue;
        ObstacleSinkInfo info{};
        info.sunkObstaclette = t;
        info.obstacletteSinkToGroundFlags = t->sinkFlags();
        // Starts from the position that was set, not from the last sunk one, so repeated sinks do
        // not build on each other.
        info.newPos = t->setPositionValue();
        info.providedPos = true;
        sinkToGround(&info);
        // Cleared before the listeners run, so that a new sink requested by one of them is not
        // wiped out.
        t->clearSinkPending();
        t->setSunkPosition(info.newPos);
        sunkAny = true;
        if (PixSubthobUser* owner = t->owner()) {
            auto* listener = static_cast<PixObstacleSinkInfoOwner*>(
                owner->queryInterface(InterfaceStringId<PixObstacleSinkInfoOwner>(), 0));
            if (listener != nullptr)
                listener->onSinkToGroundComplete(t, info);
        }
        if (PixGamePiece* piece = gamePieceOf(t)) {
            GamePieceSinkResult sunk;
            // This is the place the sink found; a correction made by cornerMarkerSunk goes to the
            // presence and does not alter info.
            sunk.position = info.newPos;
            sunk.orientation = info.newOri;
            sunk.restingOn = info.restingOn;
            piece->onSunk(sunk);
        }
    }
    // The costlier follow-up runs once for the whole batch, and not at all when nothing sank.
    if (sunkAny) {
        positionChanged(false);
        viewRefresh_ = 1;
        updateBoundingSphere();
    }
}

// Stores place and heading but does not turn the custom entry on; setCustomEntrySet does that
// separately. Both do nothing unless the obstacle uses an activity zone, and both mark the
// configuration as changed.
void Obstacle::setCustomEntry(const Triple& local, double heading)
{
    FidInnerScope inside(this);
    ObstacleDaspConfig& c = warehouse_.config;
    if (!c.useActivob)
        return;
    c.activobExtras.customEntryInfo.local = {local.x(), local.y(), local.z()};
    c.activobExtras.customEntryInfo.heading = heading;
    markConfig();
}

void Obstacle::setCustomEntrySet(bool set)
{
    FidInnerScope inside(this);
    ObstacleDaspConfig& c = warehouse_.config;
    if (!c.useActivob)
        return;
    c.activobExtras.customEntryInfo.isSet = set ? 1 : 0;
    markConfig();
}

// Gives the stored coordinates whether or not the entry is switched on. Without an activity zone
// it gives the obstacle's own position instead.
Triple Obstacle::customEntryPosition()
{
    const ObstacleDaspConfig& c = warehouse_.config;
    if (!c.useActivob)
        return position_;
    const auto& l = c.activobExtras.customEntryInfo.local;
    return Triple(l.xPos, l.yPos, l.zPos);
}

// The heading is stored as given and folded on reading; without an activity zone it is 0.
double Obstacle::customEntryHeading()
{
    const ObstacleDaspConfig& c = warehouse_.config;
    return c.useActivob ? ObstacleFoldHeading(c.activobExtras.customEntryInfo.heading) : 0.0;
}

// Exactly 1 counts as set, the same test squareBoundary applies, so both agree on any other stored
// value.
bool Obstacle::customEntryIsSet()
{
    const ObstacleDaspConfig& c = warehouse_.config;
    return c.useActivob && c.activobExtras.customEntryInfo.isSet == 1;
}
