// The obstacle's side of carrying: the answers its source of truth gives the carrying decisions
// (records, world, permission services), the carriable events and animations, and the checks an
// avatar's client makes before it asks.
#include "Obstacle/Obstacle.h"

#include "AvPrivCommon/AvPrivCommon.h"
#include "ContentVp/ContentVp1.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Group/Group.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarrier.h"
#include "HostApi/PiWobPresence.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/PixSysMesgSender.h"
#include "Math/Extent.h"
#include "Obstacle/ObstacleDropPlacement.h"
#include "Obstacle/ObstacleDropTime.h"
#include "Obstacle/ObstacleSwobHelpers.h"
#include "Obstacle/ObstacleTexts.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Perm/PermMan.h"
#include "Perm/PixPermAvatarHelper.h"
#include "Poly/Poly.h"
#include "Roviv/RovivSingleBall.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/TimeClock.h"
#include "Viewer/ViewableHelper1.h"
#include "World/PixWobPresenceDirectory.h"
#include "Zamta/InterfaceStringId.h"
#include "Zone/Zone.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneApi/PixZone.h"
#include "ZoneApi/PixZoneMan.h"
#include "ZoneApi/PixZsZone.h"
#include "ZsAvInfo/PixZsAvInfoManager.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

namespace {

unsigned long long Ull(u64 v)
{
    // The %llu in the log formats expects exactly unsigned long long, and u64 need not be that
    // same type on each platform.
    return static_cast<unsigned long long>(v);
}

// Positions travel with 1/64 of a unit.
double OnGrid(double v)
{
    // Rounds to the nearest multiple of 1/64, halves away from zero. For example 10.01 becomes
    // 640.64, then 641, then 10.015625.
    return std::round(v * 64.0) / 64.0;
}

// The texts the pilot's client shows for a refused drop, by result (formats 12 to 20).
int FailedFormatIndex(u32 result)
{
    // Results 3, 4 and 10 have no text of their own and share format 20 with values unknown here,
    // so the index stays within 12 to 20 whatever number arrives in the event.
    switch (result) {
    case 1: return 12;
    case 2: return 13;
    case 5: return 14;
    case 6: return 15;
    case 7: return 16;
    case 8: return 17;
    case 9: return 18;
    case 11: return 19;
    default: return 20;
    }
}

// A zone of the zone manager as the placement rules see it: points map into its cube-face frame.
class ZoneView final : public ObstaclePlacementZone
{
public:
    // The zone is borrowed: no reference is taken or released here, so a view must not be used
    // after its zone has gone.
    explicit ZoneView(PixZone* z) : z_(z) {}
    u64 zoneDoid() override
    {
        // Preset, like the results of the other guarded calls in this class, so that a call that
        // does not complete still leaves a defined answer: 0 here, false for the yes/no questions.
        u64 doid = 0;
        FidGuardedCall(z_, [&] { doid = z_->doid(); });
        return doid;
    }
    bool acceptsZoneType(int type) override
    {
        bool accepts = false;
        FidGuardedCall(z_, [&] { accepts = z_->matchesZoneType(type); });
        return accepts;
    }
    bool isActivityZone() override
    {
        bool activity = false;
        FidGuardedCall(z_, [&] { activity = z_->getInterface("PixActivityZone", 0) != nullptr; });
        return activity;
    }
    ObstaclePoint2 toFrame(const Triple& p) override
    {
        CubeFacePoint f;
        FidGuardedCall(z_, [&] {
            if (PixTerrainCoordSystem* coords = z_->coordSystem())
                coords->worldToCubeFace(p, &f);
        });
        return {f.x, f.y};
    }
    // The polygon's points are appended as the zone gives them, while its world position is first
    // mapped by toFrame, so that outline and centre end up in one frame. The vector is not
    // cleared, so the caller passes an empty one.
    void outline(std::vector<ObstaclePoint2>* polygon, ObstaclePoint2* centre) override
    {
        Poly poly;
        Triple at(0, 0, 0);
        FidGuardedCall(z_, [&] {
            z_->copyPoly(&poly);
            z_->position(&at);
        });
        for (int i = 0; i < poly.numPoints(); ++i) {
            const Point q = poly.nthPoint(i);
            polygon->emplace_back(q.x, q.y);
        }
        *centre = toFrame(at);
    }

private:
    PixZone* z_;
};

// These two numbers index different tables: this one goes to ObstacleFormat, the 9 below to
// ObstacleSysMesg. They cannot be swapped or merged into one range.
constexpr int kNotPermittedFormat = 8;
constexpr int kMustRechargeSysMesg = 9;

}  // namespace

// Answers the questions of the ObstacleCarrying that carrying() creates. It keeps no carrying
// state of its own: answers are read from the obstacle at the moment of the call, and changes are
// written to the obstacle's records and posted from there. Only the ray caster is stored here.
// Most answers have a neutral value for when the world or a service is absent, so the decisions
// can run without checking for that themselves.
class Obstacle::CarryingHost final : public ObstacleCarryingHost
{
public:
    // The ray caster starts without a directory; rays() rebuilds it before handing it out.
    explicit CarryingHost(Obstacle* o) : o_(o), rays_(nullptr, 0) {}

    s64 now() override { return o_->cvp1_ != nullptr ? o_->cvp1_->currentStepNumber() : 0; }
    u64 obstacleDoid() override { return o_->doid_; }
    bool operating() override { return o_->runMode_ == RunModeOperating; }
    bool carriable() override { return o_->warehouse_.config.carriable != 0; }
    bool carriableByAnyone() override { return o_->warehouse_.config.isCarriableByAnyone != 0; }
    bool useActivob() override { return o_->warehouse_.config.useActivob != 0; }
    int zoneType() override { return o_->zoneType(); }
    u64 ownerDoid() override { return o_->warehouse_.dStatic.ownerDoid; }
    bool hasMovieHelper() override { return o_->swobHelpers()->movie() != nullptr; }
    Triple position() override { return o_->position_; }
    FastOri orientation() override { return o_->orientation_; }
    Triple lastLocalPosition() override
    {
        const ObstacleDaspPos& p = o_->warehouse_.lastLocal.local;
        return Triple(p.xPos, p.yPos, p.zPos);
    }
    double lastLocalHeading() override { return o_->warehouse_.lastLocal.heading; }
    // Without a carriable record the obstacle counts as carried by nobody, which is doid 0.
    u64 carrierAfterTransition() override
    {
        return o_->warehouse_.carriableDataPresent ? o_->warehouse_.carriableData.carriedByAfterTransitionStep : 0;
    }
    s64 transitionStep() override
    {
        if (!o_->warehouse_.carriableDataPresent)
            return 0;
        // The recorded step is widened with the current step as its reference, so the value in the
        // record must not be compared directly with now().
        return ObstacleWidenStep(o_->warehouse_.carriableData.transitionStep, now());
    }
    void writeCarrierRecord(u64 carrier, u32 step12, u64 carrierBefore) override
    {
        // Carrier, step and the present flag are all filled in before the post at the end, so that
        // they go out together. The carrier before the change is not part of the record; it stays
        // in the obstacle only.
        o_->warehouse_.carriableData.carriedByAfterTransitionStep = carrier;
        o_->warehouse_.carriableData.transitionStep = step12;
        o_->warehouse_.carriableDataPresent = 1;
        o_->previousCarrier_ = carrierBefore;
        o_->warehouse_.postCarriableData(&o_->tableUser_, 1);
    }
    bool isAdministrator(u64 doid) override { return DoidIsAdministrator(doid); }
    // False means that the avatar was not found or could not be asked. That is different from true
    // with both words zero, which is an avatar without privileges.
    bool avatarPrivileges(u64 doid, u32 (&words)[2]) override
    {
        PiWobAvatar* avatar = avatarOf(doid);
        if (avatar == nullptr)
            return false;
        return FidGuardedCall(avatar, [&] { avatar->privileges(words); });
    }
    PiWobPresence* carrierPresence(u64 doid) override
    {
        PiWobAvatar* avatar = avatarOf(doid);
        if (avatar == nullptr)
            return nullptr;
        PiWobPresence* presence = nullptr;
        if (!FidGuardedCall(avatar, [&] { presence = avatar->avatarMainPresence(); }))
            return nullptr;
        // An avatar can be known here while it names no main presence. The world is then asked for
        // a presence under the same doid before giving up.
        if (presence == nullptr && o_->cvp1_ != nullptr)
            presence =
                static_cast<PiWobPresence*>(o_->cvp1_->interfaceOfDoid(doid, InterfaceStringId<PiWobPresence>(), 0));
        return presence;
    }
    u64 neighborhoodDoidAt(const Triple& p) override { return neighborhoodValue(p, 0, &PixActivityZone::doid); }
    // The fallback is 1 here but 0 for the doid above, so "no neighbourhood at p" can be told
    // apart from a neighbourhood whose owner is 0. Callers that compare owners must expect the 1.
    u64 neighborhoodOwnerAt(const Triple& p) override { return neighborhoodValue(p, 1, &PixActivityZone::ownerDoid); }
    // Refuses by default: no zone manager, no activity zone at p and a call that does not complete
    // all give false, just like a zone that says no.
    bool activityZoneAdmits(const Triple& p, u64 avatar) override
    {
        PixZoneMan* zones = zoneMan();
        if (zones == nullptr)
            return false;
        auto* z = static_cast<PixActivityZone*>(zones->interfaceAt(p, "PixActivityZone"));
        bool admits = false;
        if (z != nullptr)
            FidGuardedCall(z, [&] { admits = z->canManipulate(avatar); });
        return admits;
    }
    bool subtypeTooClose(const Triple& p) override
    {
        // The same two flags choose both the subtype and its exclusion radius, so they are read
        // once and used for both. An obstacle whose flags give no subtype has no distance to keep.
        const bool music = o_->digUseMusicHelper_ != 0;
        const bool movie = o_->digUseMovieHelper_ != 0;
        const StringId subtype = ObstacleSubtypeId(music, movie);
        if (subtype.isNull() || o_->cvp1_ == nullptr)
            return false;
        return ObstacleSubtypeNear(o_->cvp1_->wobPresenceDirectory(), p, ObstacleSubtypeExclusionRadius(music, movie),
                                   subtype, o_->doid_);
    }
    // permissionOpinion() uses these three services without further null checks, so a service
    // added there has to be tested here as well.
    bool permissionServicesPresent() override
    {
        PixEnvironment* env = o_->environment_;
        return env != nullptr && env->variable(PermManEnvName) != nullptr &&
               env->variable(ZsAvInfoManEnvName) != nullptr && GetZoneMan(env) != nullptr;
    }
    // The return value tells whether an opinion was written, not whether it is favourable. False
    // leaves *opinion untouched; true with *opinion 0 is a refusal.
    bool permissionOpinion(const WChar* name, const Triple& p, u64 avatar, u32* opinion) override
    {
        if (!permissionServicesPresent())
            return false;
        PixEnvironment* env = o_->environment_;
        auto* perm = static_cast<PixPermMan*>(env->variable(PermManEnvName));
        auto* info = static_cast<PixZsAvInfoManager*>(env->variable(ZsAvInfoManEnvName));
        PixZoneMan* zones = GetZoneMan(env);
        PixZsAvInfo* av = nullptr;
        PixZsAvInfo* owner = nullptr;
        PixZsZone* zone = nullptr;
        // Both lookups must complete before the rule is asked. If the avatar lookup fails, the
        // zone is not fetched at all, so it stays null and there is nothing to release below.
        const bool asked = FidGuardedCall(info,
                                          [&] {
                                              av = info->getZsAvInfo(avatar);
                                              owner = info->getZsAvInfo(o_->warehouse_.dStatic.ownerDoid);
                                          }) &&
                           FidGuardedCall(zones, [&] { zone = zones->zoneInfoAt(p); });
        // An obstacle is presented to the permission rules as a Portazone only when it has both
        // settings; with just one of them it is an ordinary obstacle.
        const bool portable = useActivob() && carriable();
        const PermissionBinding bindings[] = {
            {"av", ScriptValue(static_cast<void*>(av))},
            {"productId", ScriptValue(static_cast<double>(o_->warehouse_.dStatic.productId))},
            {"owner", ScriptValue(static_cast<void*>(owner))},
            {"zone", ScriptValue(static_cast<void*>(zone))},
            {"productType", ScriptValue(portable ? "Portazone" : "isObstacle")},
        };
        ScriptValue answer(1);
        if (asked)
            FidGuardedCall(perm, [&] { answer = perm->checkPerm(name, p, 5, bindings, ScriptValue(1), false); });
        // The bindings hold the bare zone pointer, so the zone is released only after the check
        // has run.
        if (zone != nullptr)
            FidGuardedCall(zone, [&] { zone->release(); });
        *opinion = asked && answer.isNumber() && static_cast<double>(answer) == 1.0 ? 1 : 0;
        return true;
    }
    // The first rule that refuses decides the result, and with it the text the pilot reads. If an
    // avatar stands in the way inside a locked sector, the pilot hears about the avatar, not about
    // the sector.
    ObstacleGrabDropResult placementRules(u64 avatar, const Triple& p, const FastOri& o) override
    {
        if (o_->avatarsInTheWay(avatar, p, o))
            return ObstacleGrabDropResultSpaceOccupiedByOtherAvatars;
        const ObstacleGrabDropResult zones = zoneRules(avatar, p, o);
        if (zones != ObstacleGrabDropResultSuccess)
            return zones;
        PixEnvironment* env = o_->environment_;
        if (env != nullptr && ObstacleSectorLockedAt(GetSectorMap(env), p)) {
            ObstacleLog(4, u"Av %llu not allowed to drop activOb %llu because this is a locked sector.\n", Ull(avatar),
                        Ull(o_->doid_));
            return ObstacleGrabDropResultSectorLocked;
        }
        return ObstacleGrabDropResultSuccess;
    }
    PixRovivCompass* frames() override { return o_->cvp1_ != nullptr ? o_->cvp1_->rovivCompass() : nullptr; }
    PixObstacleRayCaster* rays() override
    {
        // Rebuilt on each call so that it works with the current directory. The pointer returned
        // is to the one member, so a later call also changes what an earlier caller still holds.
        rays_ = ObstacleDirectoryRays(o_->cvp1_ != nullptr ? o_->cvp1_->wobPresenceDirectory() : nullptr, o_->doid_);
        return &rays_;
    }
    // Collects what is known of the obstacle's size and leaves the choice between the sources to
    // ObstacleDropExtentBox. The side length is copied even when the boundary is not square, so it
    // means something only together with squareZone; height and model box have flags of their own.
    bool extentBox(Triple* low, Triple* high) override
    {
        const ObstacleDaspConfig& c = o_->warehouse_.config;
        ObstacleExtentInput in;
        in.squareZone = c.useActivob && c.activobExtras.zoneBoundaryType == ObstacleZoneBoundaryTypeSquare;
        in.sideLength = c.activobExtras.square.sideLength;
        in.neighborhood = ObstacleIsNeighborhood(zoneType());
        if (Zone* z = o_->zoneHelper()) {
            in.zoneHeightKnown = true;
            in.zoneHeight = z->maxHeight();
        }
        if (ObstacleTrampoline* t = o_->instance(0)) {
            Extent box;
            t->extent(&box);
            in.modelLow = box.minExtent();
            in.modelHigh = box.maxExtent();
            // A box that is valid but has shrunk to a point does not count as known: equal corners
            // give a squared distance of 0, and the flag stays false.
            in.modelBoxKnown = box.valid() && Triple::distanceSquared(in.modelLow, in.modelHigh) > 0.0;
        }
        return ObstacleDropExtentBox(in, low, high);
    }
    double signedDistanceDown(const Triple& p) override
    {
        return o_->cvp1_ != nullptr ? o_->cvp1_->signedDistanceAlong(p, now()) : 0.0;
    }
    FastOri dropOrientation(const Triple& p, double heading) override
    {
        // The heading is turned first and the compass frame at p is applied after it, so the
        // heading is relative to the local compass directions. Without a world the frame stays the
        // identity and only the plain turn is left.
        FastOri frame = FastOri::identity();
        if (o_->cvp1_ != nullptr)
            o_->cvp1_->compassOrientationAt(p, &frame);
        FastOri turn;
        turn.setHpr(heading, 0.0, 0.0);
        turn.postApply(frame);
        return turn;
    }
    Triple gridRounded(const Triple& p) override { return Triple(OnGrid(p.x()), OnGrid(p.y()), OnGrid(p.z())); }
    // The event names the avatar because the clients that receive it compare that doid with their
    // own pilot in carriableDanim() and ignore the refusals of others.
    void sendCarriableFailed(u64 avatar, ObstacleGrabDropResult result) override
    {
        ObstacleDanim d{};
        d.code = 32;
        d.carriableFailed.who = avatar;
        d.carriableFailed.result = static_cast<u32>(result);
        sendDanim(d);
    }
    // No avatar is named here: the two points serve the dust arc on each receiving client, and the
    // paid time serves the owner's later message.
    void sendCarriableSuccess(const Triple& from, const Triple& to, u64 paid) override
    {
        ObstacleDanim d{};
        d.code = 33;
        d.carriableSuccess.from = {from.x(), from.y(), from.z()};
        d.carriableSuccess.to = {to.x(), to.y(), to.z()};
        d.carriableSuccess.dropPaidThrough = paid;
        sendDanim(d);
    }
    void reportFact(u32 kind, u64 avatar, const Triple& p) override
    {
        PixDataWarehouseFactSender* facts = o_->cvp1_ != nullptr ? o_->cvp1_->dataWarehouseFactSender() : nullptr;
        // Reporting is a side matter: without a sender the fact is dropped silently and the
        // carrying goes on.
        if (facts == nullptr)
            return;
        const float at[3] = {static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z())};
        PoxHttpQuery query;
        query.setNumericValue(u"objectDoid", o_->doid_, true);
        FidGuardedCall(
            facts, [&] { facts->sendDataWarehouseFact(kind, avatar, at, PlatformDefaultTimeClock()->time(), &query); });
    }
    void realEstateCheckDrop(u64 avatar) override { o_->realEstateCheckDrop(avatar); }
    void reportRealEstate(u64 avatar, const WChar* command) override { o_->reportRealEstateAction(avatar, command); }
    void refreshPaidTime() override { o_->refreshPaidTime(); }
    u32 dropMinutesRemaining() override { return o_->warehouse_.activobExtras.dropMinutesRemaining; }
    void setRetrieveStep(s64 step) override { o_->setRetrieveStep(step); }
    u64 dropPaidThrough() override { return o_->warehouse_.activobExtras.dropPaidThrough; }
    void showActivobBoundary() override { o_->setShowActivobBoundary(true); }
    // Records a finished drop in three steps: the floor setting, then the live position and
    // heading, then the last local copy. That copy gets the same point and heading because
    // lastLocalPosition() and lastLocalHeading() answer from it later.
    void placeDropped(const Triple& t, double heading) override
    {
        ObstacleDaspConfig& c = o_->warehouse_.config;
        c.stickToFloor = 0;
        o_->markConfig();
        o_->placeAt(t);
        o_->warehouse_.local.heading = heading;
        o_->warehouse_.postLocal(&o_->tableUser_, 1);
        o_->warehouse_.lastLocal.local = {t.x(), t.y(), t.z()};
        o_->warehouse_.lastLocal.heading = heading;
        o_->warehouse_.postLastLocal(&o_->tableUser_, 1);
    }

private:
    // Overlapping activity zones in range and at the drop's corners, and a lot's neighbourhood.
    ObstacleGrabDropResult zoneRules(u64 avatar, const Triple& p, const FastOri& o)
    {
        // This method only gathers facts; the verdict comes from ObstacleZonePlacementRules at the
        // end. Zones come from two sources, the presences around p and the zone manager at the
        // four corners.
        const double side = o_->warehouse_.config.activobExtras.square.sideLength;
        ObstacleZoneDrop drop;
        drop.avatar = avatar;
        drop.obstacle = o_->doid_;
        drop.zoneType = zoneType();
        drop.p = p;
        ObstacleDropCorners(side, p, o, drop.corners);
        // Owns the wrappers, while drop holds bare pointers to them, so this vector must live
        // until the rules have run. The unique_ptr keeps each wrapper at its address when the
        // vector grows.
        std::vector<std::unique_ptr<ZoneView>> views;
        auto view = [&](PixZone* z) {
            views.push_back(std::make_unique<ZoneView>(z));
            return views.back().get();
        };
        PixWobPresenceDirectory* directory = o_->cvp1_ != nullptr ? o_->cvp1_->wobPresenceDirectory() : nullptr;
        // The radius is the full side length, which reaches past the corners of a square centred
        // at p: with a side of 20 they lie about 14.1 away.
        if (PixWobPresenceIterator* it = directory != nullptr ? directory->presencesInSphere(p, side) : nullptr) {
            while (PiWobPresence* q = it->nextPresence()) {
                PixActivityZone* activity = nullptr;
                PixZone* zone = nullptr;
                bool flagged = false;
                FidGuardedCall(q, [&] {
                    flagged = q->presenceKind() != 0;
                    activity =
                        static_cast<PixActivityZone*>(q->presenceQueryInterface(GetStringId(u"PixActivityZone"), -1));
                    zone = static_cast<PixZone*>(q->presenceQueryInterface(GetStringId(u"PixZone"), -1));
                });
                // A presence counts only if it offers both faces: the activity zone gives the
                // doid, the plain zone the type and the outline.
                if (activity == nullptr || zone == nullptr)
                    continue;
                ObstacleZoneInRange r;
                r.zone = view(zone);
                r.flagged = flagged;
                FidGuardedCall(activity, [&] { r.activityDoid = activity->doid(); });
                FidGuardedCall(zone, [&] { r.zoneType = zone->zoneType(); });
                drop.inRange.push_back(r);
            }
            it->releaseIterator();
        }
        // This second source asks which zones cover a corner, not which presences are near p. A
        // zone covering several corners gets a separate view for each, so zones have to be
        // compared by zoneDoid(), not by the address of the view.
        if (PixZoneMan* zones = zoneMan())
            for (int i = 0; i < 4; ++i) {
                PixZoneIterator* it = nullptr;
                FidGuardedCall(zones, [&] { it = zones->zonesAt(drop.corners[i]); });
                if (it == nullptr)
                    continue;
                // The iterator is released only after the list has been walked; the views keep
                // using the zones it returned until the rules have finished.
                while (PixZone* z = it->next())
                    drop.atCorner[i].push_back(view(z));
                it->release();
            }
        return ObstacleZonePlacementRules(drop);
    }
    PixZoneMan* zoneMan() { return o_->environment_ != nullptr ? GetZoneMan(o_->environment_) : nullptr; }
    PixActivityZone* neighborhoodAt(const Triple& p)
    {
        PixZoneMan* zones = zoneMan();
        return zones != nullptr ? static_cast<PixActivityZone*>(zones->interfaceAt(p, "PiZoneNeighborhood")) : nullptr;
    }
    // A value of the neighbourhood at p, or the fallback without one.
    u64 neighborhoodValue(const Triple& p, u64 fallback, u64 (PixActivityZone::*get)())
    {
        // The fallback also stands when a neighbourhood is found but the guarded call to it does
        // not complete.
        PixActivityZone* z = neighborhoodAt(p);
        u64 value = fallback;
        if (z != nullptr)
            FidGuardedCall(z, [&] { value = (z->*get)(); });
        return value;
    }
    // Doid 0 is no avatar and is answered without asking the world.
    PiWobAvatar* avatarOf(u64 doid) { return doid != 0 ? o_->avatarFace(doid) : nullptr; }
    void sendDanim(const ObstacleDanim& d)
    {
        PiDobDanimSink* sink = o_->cvp1_ != nullptr ? o_->cvp1_->danimSender() : nullptr;
        if (sink == nullptr)
            return;
        // The event is marshalled into a local buffer first, so a Tbuf is created only when there
        // is something to send. A length of 0 means that nothing could be marshalled, and the
        // event is dropped.
        u8 bytes[128];
        const unsigned n = ObstacleDanimMarshal(d, bytes, sizeof bytes);
        if (n == 0)
            return;
        PoTbuf* t = NewTbuf();
        std::memcpy(t->extend(n, TBUF_HERE), bytes, n);
        // The sink takes over the buffer when it accepts it. Only a refused buffer is still ours
        // to delete; deleting it in both cases would free it twice.
        if (!sink->takeDanim(t, 0, n))
            t->deleteMe(TBUF_HERE);
    }

    // Not owned. The obstacle owns this host and deletes it in releaseCarrying().
    Obstacle* o_;
    ObstacleDirectoryRays rays_;
};

// Creates the host and the carrying logic on first use. They come as a pair, host first because
// the logic needs it, so code that uses carryingHost_ directly has to call this method beforehand.
// A call after releaseCarrying() creates a new pair.
ObstacleCarrying* Obstacle::carrying()
{
    if (carrying_ == nullptr) {
        carryingHost_ = new CarryingHost(this);
        carrying_ = new ObstacleCarrying(carryingHost_);
    }
    return carrying_;
}

// The obstacle as the real estate helper sees it. It also closes the circle of a drop check:
// carrying asks through the host, the helper does the checking, and its answer comes back here and
// goes on to the same carrying object.
class Obstacle::RealEstateUser final : public ObstacleRealEstateHelperUser
{
public:
    explicit RealEstateUser(Obstacle* o) : o_(o) {}
    void onRealEstateDropAnswer(bool allowed) override { o_->carrying()->onRealEstateDropAnswer(allowed); }
    u64 realEstateDoid() override { return o_->doid_; }
    Triple realEstatePosition() override { return o_->position_; }
    // The origin comes from the last drop that carrying remembers; position_ answers for the
    // current place in the method above.
    Triple realEstateDropFrom() override { return o_->carrying()->lastDrop().from; }
    // The host is used without a null check because realEstateHelper() calls carrying() before it
    // creates this object.
    u64 realEstateNeighborhoodDoidAt(const Triple& p) override { return o_->carryingHost_->neighborhoodDoidAt(p); }
    u64 realEstateNeighborhoodOwnerAt(const Triple& p) override { return o_->carryingHost_->neighborhoodOwnerAt(p); }
    u64 realEstateClubDoid() override
    {
        PixZone* z = o_->zone_;
        u64 club = 0;
        if (z != nullptr)
            FidGuardedCall(z, [&] { club = z->zoneClubId(); });
        return club;
    }
    // Copies at most size - 1 characters and ends the text: with a size of 4, "Plaza" becomes
    // "Pla". The buffer is emptied first, so without a zone, a name or a completed call the caller
    // gets an empty text.
    void realEstateZoneName(WChar* buffer, u32 size) override
    {
        buffer[0] = 0;
        PixZone* z = o_->zone_;
        if (z == nullptr)
            return;
        FidGuardedCall(z, [&] {
            const StringId name = z->name();
            const WChar* chars = name.chars() != nullptr ? name.chars() : u"";
            u32 i = 0;
            for (; chars[i] != 0 && i + 1 < size; ++i)
                buffer[i] = chars[i];
            buffer[i] = 0;
        });
    }
    u32 realEstateZoneType() override { return static_cast<u32>(o_->zoneType()); }
    u64 realEstateProductId() override { return o_->warehouse_.dStatic.productId; }
    PoxAvManClientFactory* realEstateRequestFactory() override { return o_->requestFactory(); }
    PixSysMesgSender* realEstateSysMesgSender() override
    {
        return o_->environment_ != nullptr ? GetSysMesgSender(o_->environment_) : nullptr;
    }

private:
    Obstacle* o_;
};

ObstacleRealEstateHelper* Obstacle::realEstateHelper()
{
    // Called for its side effect: the user created below relies on carryingHost_ being there.
    carrying();
    if (realEstate_ == nullptr) {
        realEstateUser_ = new RealEstateUser(this);
        realEstate_ = new ObstacleRealEstateHelper(realEstateUser_);
    }
    return realEstate_;
}

void Obstacle::realEstateCheckDrop(u64 avatar)
{
    // The verdict is not returned here; it arrives through
    // RealEstateUser::onRealEstateDropAnswer().
    realEstateHelper()->checkDrop(avatar);
}

void Obstacle::reportRealEstateAction(u64 avatar, const WChar* command)
{
    realEstateHelper()->reportRealEstateAction(avatar, command);
}

bool Obstacle::avatarsInTheWay(u64 avatar, const Triple& p, const FastOri& o)
{
    const ObstacleDaspConfig& c = warehouse_.config;
    // Only square boundaries are tested for avatars; with another boundary type this rule blocks
    // nothing.
    if (cvp1_ == nullptr || c.activobExtras.zoneBoundaryType != ObstacleZoneBoundaryTypeSquare)
        return false;
    // The world's two horizontal axes at the obstacle.
    Triple right(1, 0, 0), up(0, 1, 0), back(0, 0, 1);
    // The vertical axis is fetched because the call supplies all three, but the test below uses
    // right and back only.
    cvp1_->compassFrameAt(position_, &right, &up, &back);
    u64 blocker = 0;
    if (!ObstacleAvatarInTheWay(cvp1_->wobPresenceDirectory(), right, back, c.activobExtras.square.sideLength, p, o,
                                avatar, &blocker))
        return false;
    // The blocking avatar is named in the log only; the caller learns just that the space is
    // taken.
    ObstacleLog(4, u"Av %llu not allowed to drop activob %llu because avatar %llu is in the way\n", Ull(avatar),
                Ull(doid_), Ull(blocker));
    return true;
}

namespace {

// Used as the delay only when hiding; the obstacle is shown again with a delay of 0.
constexpr double CarriedHideDelaySeconds = 5.0;

}  // namespace

// Brings the avatars' side in line with the carrier record: the old carrier is told to let go of
// carriable_, the new one to take it. trackedCarrier_ holds only a carrier that could be told of
// the start, so a start can later be matched by an end. It may be called at each step.
void Obstacle::trackCarrier()
{
    if (!warehouse_.config.carriable || cvp1_ == nullptr)
        return;
    const u64 carrier = carrierNow();
    // With nothing changed it returns before setShown(), so the hiding request is not repeated at
    // each step.
    if (carrier == trackedCarrier_)
        return;
    const StringId& face = InterfaceStringId<PiWobCarrier>();
    // The old carrier is let go before the new one is looked up. If 7 hands over to 9 and 9 is not
    // found yet, 7 is told and trackedCarrier_ becomes 0; the next step compares 0 with 9 and
    // tries again.
    if (trackedCarrier_ != 0) {
        if (auto* old = static_cast<PiWobCarrier*>(cvp1_->interfaceOfDoid(trackedCarrier_, face, -1)))
            FidGuardedCall(old, [&] { old->endCarrying(&carriable_); });
        // Cleared even if the old carrier could not be found, because then nobody is left to tell.
        trackedCarrier_ = 0;
        layoutRefresh_ = 1;
    }
    // A carrier not found yet is tried again next step.
    auto* next = carrier != 0 ? static_cast<PiWobCarrier*>(cvp1_->interfaceOfDoid(carrier, face, -1)) : nullptr;
    if (next != nullptr) {
        FidGuardedCall(next, [&] { next->beginCarrying(&carriable_); });
        trackedCarrier_ = carrier;
        layoutRefresh_ = 1;
    }
    // With its carrier it hides after the pick-up's arc has had time to show; put down it shows at once.
    if (viewable_ != nullptr)
        viewable_->setShown(trackedCarrier_ == 0, trackedCarrier_ != 0 ? CarriedHideDelaySeconds : 0.0);
}

void Obstacle::carriableMsg(u64 sender, u32 kind)
{
    // Decided on the source of truth only, for the sender the host authenticated.
    if (!isSob() || !warehouse_.config.carriable || cvp1_ == nullptr)
        return;
    carrying()->onCarriableMsg(sender, kind);
}

void Obstacle::boundaryMsg(u64 sender, bool show)
{
    // The host names the sender; 0 is nobody here, not the pilot.
    if (!isSob() || sender == 0 || !mayToggleBoundary(sender))
        return;
    setShowActivobBoundary(show);
}

// Yields 1, not 0, where no neighbourhood lies at the obstacle, because it takes
// neighborhoodOwnerAt()'s fallback. The call to carrying() makes sure that the host exists.
u64 Obstacle::landlordDoid()
{
    carrying();
    return carryingHost_->neighborhoodOwnerAt(position_);
}

// The receiving end of sendCarriableSuccess() and sendCarriableFailed(). A success (33) plays the
// arc on each client that gets it and may schedule a message for the owner; a failure (32)
// concerns one pilot only.
void Obstacle::carriableDanim(const ObstacleDanim& event)
{
    if (cvp1_ == nullptr || environment_ == nullptr)
        return;
    if (event.code == 33) {
        // The owner hears, 7 seconds after a drop, how long the fun spot may stay.
        const u64 paid = event.carriableSuccess.dropPaidThrough;
        auto* queue = static_cast<PiEventQueue*>(cvp1_->eventQueue());
        // The report needs a paid time, the owner as this client's pilot, a time-limited fun spot
        // and a queue. If one is missing, only the arc is played.
        if (paid != 0 && cvp1_->pilotDoid() == warehouse_.dStatic.ownerDoid && carrying()->dropTimeLimited() &&
            queue != nullptr) {
            // A second drop within the 7 seconds replaces the waiting report, so the owner hears
            // once, with the latest paid time, rather than once for each drop.
            if (dropReportEvent_ != EventIdNull)
                queue->removeEvent(dropReportEvent_);
            dropReportPaid_ = paid;
            dropReportEvent_ = queue->addEventWithDelay(&eventAdapter_, 7.0);
        }
        const auto& from = event.carriableSuccess.from;
        const auto& to = event.carriableSuccess.to;
        playDustArc(Triple(from.xPos, from.yPos, from.zPos), Triple(to.xPos, to.yPos, to.zPos));
        return;
    }
    if (event.code != 32)
        return;
    // Only the pilot named sees why.
    if (event.carriableFailed.who != cvp1_->pilotDoid() || cvp1_->guiWindowManager() == nullptr)
        return;
    const int index = FailedFormatIndex(event.carriableFailed.result);
    DataDrivenFormatter f(const_cast<_dataDrivenSprintfHandle*>(ObstacleFormat(index)));
    // Index 15, the text for result 6, is the one that is given the obstacle's name. An empty text
    // is passed when there is no name, so the argument is set in either case.
    if (index == 15)
        f.setArg(u"name", warehouse_.namePresent && warehouse_.name.name.chars() != nullptr
                              ? warehouse_.name.name.chars()
                              : u"");
    WChar text[256];
    // A text that cannot be formatted is not shown at all, rather than in part.
    if (f.format(text, 256) < 0)
        return;
    SysMesgPostLocalSystemMessage(environment_, text);
}

// Carries the client's wish to the source of truth. Only the kind is sent, no avatar:
// carriableMsg() receives the sender separately.
void Obstacle::sendCarriableEvent(u32 kind)
{
    ObstacleDeve event{};
    event.code = 20;
    event.carriableMsg = kind;
    sendEvent(event);
}

PiWobAvatar* Obstacle::avatarFace(u64 avatar)
{
    // The answer is null for an avatar this client does not know, so callers test it before use.
    return cvp1_ != nullptr
               ? static_cast<PiWobAvatar*>(cvp1_->interfaceOfDoid(avatar, InterfaceStringId<PiWobAvatar>(), -1))
               : nullptr;
}

// Tests the avatar's pick-up privilege, which governs dropping as well as picking up. If the
// privileges cannot be read the answer is no, and the assistant is not told, because nothing is
// known about a suspension.
bool Obstacle::mayHandleObjects(PiWobAvatar* face, const WChar* action)
{
    u32 words[2] = {0, 0};
    if (!FidGuardedCall(face, [&] { face->privileges(words); }))
        return false;
    if ((words[0] & ObstaclePrivilegePickUp) != 0)
        return true;
    // Suspended: the privilege assistant tells the pilot until when.
    double end = 0.0;
    // The end time stays 0 if the avatar cannot tell it, and the assistant then gets that 0.
    FidGuardedCall(face, [&] { face->privilegeSuspended(ObstaclePrivilegeIdPickUp, &end); });
    if (auto* assistant = environment_ != nullptr ? static_cast<PoxAvPrivClientAssistant1*>(
                                                        environment_->variable(AvPrivClientAssistantEnvName))
                                                  : nullptr)
        FidGuardedCall(assistant, [&] {
            // The action travels as a number holding the address of its text. The callers pass
            // string literals, which live as long as the program; a temporary buffer would leave a
            // dangling address.
            assistant->avPrivDenied(ObstaclePrivilegeIdPickUp, end,
                                    static_cast<u64>(reinterpret_cast<uintptr_t>(action)));
        });
    return false;
}

// A check on the client before it asks, so the pilot gets a reason at once. It does not decide:
// the event goes to the source of truth, where carriableMsg() takes it up. A missing privilege is
// explained by the privilege assistant, a missing permission by the system message below.
void Obstacle::requestPickUp(u64 avatar)
{
    FidInnerScope inside(this);
    if (!warehouse_.config.carriable || cvp1_ == nullptr)
        return;
    PiWobAvatar* face = avatarFace(avatar);
    if (face == nullptr)
        return;
    if (!mayHandleObjects(face, u"canPickUp"))
        return;
    if (carrying()->mayBeCarriedBy(avatar)) {
        sendCarriableEvent(ObstacleCarriableDeveStatusGrabbing);
        return;
    }
    if (PixSysMesgSender* sender = environment_ != nullptr ? GetSysMesgSender(environment_) : nullptr) {
        DataDrivenFormatter f(const_cast<_dataDrivenSprintfHandle*>(ObstacleFormat(kNotPermittedFormat)));
        WChar text[256];
        if (f.format(text, 256) >= 0)
            sender->sendSysMesg(cvp1_->pilotDoid(), SysMesgMessageTypeInformation, text);
    }
    // The avatar's permission helper hears of the refusal.
    PiWobPresence* presence = nullptr;
    // The permission helper is an interface of the avatar's presence, not of the avatar itself, so
    // the presence has to be fetched first. If either is missing, the report is left out.
    FidGuardedCall(face, [&] { presence = face->avatarMainPresence(); });
    PixPermAvatarHelper* helper = nullptr;
    if (presence != nullptr)
        FidGuardedCall(presence, [&] {
            helper = static_cast<PixPermAvatarHelper*>(
                presence->presenceQueryInterface(StringId(PermAvatarHelperInterfaceName), 0));
        });
    if (helper != nullptr)
        FidGuardedCall(helper, [&] { helper->reportPermissionViolation(u"canPickUp"); });
}

// Handles both a drop in the world and a put-back, which share all checks and differ in the lot
// preview and in the kind of event sent. As with a pick-up, these are only the client's checks
// before it asks.
void Obstacle::requestDrop(u64 avatar, bool putBack)
{
    FidInnerScope inside(this);
    if (cvp1_ == nullptr)
        return;
    PiWobAvatar* face = avatarFace(avatar);
    if (face == nullptr)
        return;
    if (!mayHandleObjects(face, u"canDrop"))
        return;
    // A fun spot without minutes must be recharged first.
    if (carrying()->dropTimeLimited() && warehouse_.activobExtras.dropMinutesRemaining == 0) {
        SysMesgSendDataDrivenSysMesg(environment_, ObstacleSysMesg(kMustRechargeSysMesg), cvp1_->pilotDoid(), avatar);
        return;
    }
    // Real estate and fun spots switch the avatar's lot preview off; a drop only when it is on.
    const int type = zoneType();
    const bool funSpot = carrying()->dropTimeLimited();
    if (ObstacleIsRealEstate(type) || funSpot) {
        // Stays true for a put-back, so the preview is switched off without asking. For a drop the
        // avatar is asked, and if that call does not complete the preview is switched off as well.
        bool shown = true;
        if (!putBack)
            FidGuardedCall(face, [&] { shown = face->lotPreVis(); });
        // A put-back gives the zone type as kind even for a fun spot.
        const int kind = funSpot && !putBack ? 9 : type;
        const double side = warehouse_.config.activobExtras.square.sideLength;
        if (shown)
            FidGuardedCall(face, [&] { face->setLotPreVis(false, side, kind); });
    }
    // Reached whatever the preview's state was: the preview only concerns what the avatar shows,
    // while this event is what asks for the drop.
    sendCarriableEvent(putBack ? ObstacleCarriableDeveStatusPuttingBack : ObstacleCarriableDeveStatusDropping);
}

void Obstacle::toggleLotPreview(u64 avatar)
{
    FidInnerScope inside(this);
    if (cvp1_ == nullptr)
        return;
    PiWobAvatar* face = avatarFace(avatar);
    if (face == nullptr)
        return;
    // The same kind and side length that requestDrop() uses for a drop, so that a preview switched
    // on here is switched off with matching values.
    const int kind = carrying()->dropTimeLimited() ? 9 : zoneType();
    const double side = warehouse_.config.activobExtras.square.sideLength;
    FidGuardedCall(face, [&] { face->setLotPreVis(!face->lotPreVis(), side, kind); });
}

// The obstacle as an entry among an avatar's possessions. It copies nothing: name, status and
// owner are read from the obstacle when asked for. The obstacle owns it and deletes it in
// releaseCarrying(), so a pointer to it must not be kept beyond that.
class Obstacle::Possession final : public PixPossessionCarriable
{
public:
    explicit Possession(Obstacle* o) : o_(o) {}
    u64 doid() override { return o_->doid_; }
    std::u16string name() override
    {
        FidInnerScope inside(o_);
        const WChar* n = o_->warehouse_.namePresent ? o_->warehouse_.name.name.chars() : nullptr;
        // A u16string cannot be built from a null pointer, so a missing name becomes an empty
        // text.
        return n != nullptr ? n : u"";
    }
    std::u16string statusText() override
    {
        WChar text[256];
        o_->carriableStatusText(text, 256);
        return text;
    }
    u64 ownerDoid() override { return o_->warehouse_.dStatic.ownerDoid; }
    u64 presenceValue() override { return 0; }
    PixPossessionInteractable* interactable() override { return o_->possessionMenu(); }

private:
    Obstacle* o_;
};

PixPossessionCarriable* Obstacle::possessionCarriable()
{
    // Created once and then reused, so callers get the same pointer until releaseCarrying().
    if (possession_ == nullptr)
        possession_ = new Possession(this);
    return possession_;
}

void Obstacle::carriableStatusText(WChar* text, u32 length)
{
    FidInnerScope inside(this);
    if (text == nullptr || length == 0)
        return;
    text[0] = 0;
    u32 used = 0;
    auto append = [&](const WChar* chunk) {
        // One place is kept back for the closing 0, so a text that is too long is cut instead of
        // overrunning the buffer: with a length of 4, "abcdef" becomes "abc". The text is closed
        // after each piece and is complete at any point.
        for (; *chunk != 0 && used + 1 < length; ++chunk)
            text[used++] = *chunk;
        text[used] = 0;
    };
    // Not standing in the world: carried, or not yet placed.
    if (posMode_ == ObstaclePosCarriedAndHidden)
        append(GuiConstantsCommonWordInGear.text());
    if (carrying()->dropTimeLimited()) {
        // The comma is needed only after the in-gear word; a fun spot standing in the world starts
        // directly with its time.
        if (used > 0)
            append(u", ");
        WChar left[100];
        formatTimeLeft(left, 100);
        append(left);
        append(u" left");
    }
}

// Takes the carrying side down from the outside in: the carrier first, then the possession, the
// real estate helper and finally the carrying logic. The pointers are set to null because the
// getters create anew on null, and deleting null on a second call does nothing.
void Obstacle::releaseCarrying()
{
    // The carrier must not keep a face that goes away.
    if (trackedCarrier_ != 0 && cvp1_ != nullptr)
        if (auto* c = static_cast<PiWobCarrier*>(
                cvp1_->interfaceOfDoid(trackedCarrier_, InterfaceStringId<PiWobCarrier>(), -1)))
            FidGuardedCall(c, [&] { c->endCarrying(&carriable_); });
    trackedCarrier_ = 0;
    releaseRechargePrice();
    delete possession_;
    possession_ = nullptr;
    // A helper goes before the user object it points to, and real estate goes before carrying
    // because its user calls carrying() and carryingHost_. In the reverse order it could reach a
    // deleted host.
    delete realEstate_;
    realEstate_ = nullptr;
    delete realEstateUser_;
    realEstateUser_ = nullptr;
    // The same rule for this pair: the logic holds a pointer to the host, so the host is deleted
    // last.
    delete carrying_;
    carrying_ = nullptr;
    delete carryingHost_;
    carryingHost_ = nullptr;
}
