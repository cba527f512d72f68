// The kit's one-shot requests to the world's services: messages with a help link, teleports and
// the return of objects to their owners, each started at once and not kept; the sweep that sends
// foreign objects in the kit's zone back to their owners, and the zone's entry point.
#include "GameKit/GameKitFramework1.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "Dira/PixDiraAdmin.h"
#include "Dira/StackDiraIterator.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitRegistrations.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "Group/Group.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixWobVisiblePart.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Math/MathGeometry.h"
#include "ObstacleApi/PixObstacleDiraBase.h"
#include "Roviv/RovivSingleBall.h"
#include "Unicode/UniString.h"
#include "Url/PoxUrlGenerator.h"
#include "World/PixWobPresenceDirectory.h"
#include "ZamtaRequestApi/Request.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneApi/PixZone.h"
#include "ZoneApi/PixZoneMan.h"

#include <cmath>
#include <cstdint>

static LogFacilityHandle sLog(u"GameKit");

namespace {

constexpr u32 kDecorateHelpTopic = 220;
constexpr u32 kEnabledDecorateTagsMessage = 8;
constexpr size_t kMessageCapacity = 256;
constexpr u64 kTerrainDoid = 8;
constexpr double kSweepRadius = 100.0;
constexpr double kSmallestZoneRadius = 20.0;
constexpr double kSmallestPassRadius = 20.0;
constexpr double kNearOriginCentre = 4000000.0;
constexpr double kZoneRadiusFactor = 10.0;

long long Ll(u64 v)
{
    return static_cast<long long>(v);
}

// What one sweep met, in the order of its results line.
struct SweepCounts
{
    // The counts add up over all passes, so an object met in three passes adds three to pres. A
    // presence that is itself an activity zone is counted in pres alone, and one outside every
    // zone counts in both inNoZone and inWrongZone.
    int passes = 0, pres = 0, terrain = 0, notVis = 0, noSph = 0, inNoZone = 0, inWrongZone = 0, left = 0,
        putaway = 0;
};

// The key of answer n (0 or 1) of a message.
std::u16string AnswerKey(const WChar* key, u32 n)
{
    return std::u16string(key) + (n == 0 ? u"0" : u"1");
}

}  // namespace

// Prepares a request addressed to doid and leaves it unstarted: the caller fills in the query and
// calls startRequest. Without an environment or a factory the answer is null, and the callers here
// then drop their request silently.
PixAvManClient* GameKitFramework1::newServiceRequest(u64 doid, const WChar* service, const WChar* command)
{
    PoxAvManClientFactory* factory = environment_ ? GetAvManClientFactory(environment_) : nullptr;
    if (!factory)
        return nullptr;
    PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
    c->setAvManDoid(doid);
    c->setAuthDoid(1);
    c->setService(service);
    c->setCommand(command);
    return c;
}

void GameKitFramework1::sendMessageWithHelp(u64 avatar, _dataDrivenSprintfHandle* message, u32 topic)
{
    // The message is formatted into a fixed buffer of 256 units. The handle itself travels along
    // as a decimal number in "oppath".
    WChar text[kMessageCapacity] = {};
    DataDrivenSnprintfU(text, kMessageCapacity, message, PoxHttpQuery());
    const StringId path = SprintfStringId(u"%u", PortableDataDrivenSprintfHandle(message));
    sendMessageWithHelpText(avatar, text, path.chars(), topic);
}

void GameKitFramework1::sendMessageWithHelpText(u64 avatar, const WChar* text, const WChar* path, u32 topic)
{
    PixAvManClient* c = newServiceRequest(avatar, u"message", u"add");
    if (!c)
        return;
    PoxHttpQuery* q = c->httpQuery();
    q->setNumericValue(u"initiatordoid", 1, true);
    q->setNumericValue(u"doid", avatar, true);
    q->setNumericValue(u"timeout", 30, true);
    q->setValue(u"text", text ? text : u"", true);
    q->setNumericValue(u"messagetype", 0, true);
    q->setValue(AnswerKey(u"answer", 0).c_str(), GuiConstantsCommonWordOk.text(), true);
    const StringId url = GenerateUrlWithDoid(u"HelpForTopic", topic);
    // The second answer depends on a help address: when none could be made for the topic, the
    // message goes out with the OK button alone. The keys answer1, answerCmdType1 and answerCmd1
    // belong together through their shared number.
    if (!url.isNull() && url.chars()[0] != 0) {
        q->setValue(AnswerKey(u"answer", 1).c_str(), u"More Info", true);
        q->setNumericValue(AnswerKey(u"answerCmdType", 1).c_str(), 1, true);
        q->setValue(AnswerKey(u"answerCmd", 1).c_str(), url.chars(), true);
    }
    q->setValue(u"oppath", path ? path : u"", true);
    c->avManClientRequest()->startRequest();
}

void GameKitFramework1::setTeamUniform(u64 avatar, u32 uniform)
{
    // A kit that is not GameKitSob sends nothing, and avatar 0 stands for no pilot.
    if (diraType_ != GameKitSob || avatar == 0)
        return;
    PixAvManClient* c = newServiceRequest(avatar, u"TtdEvent", u"testUniform");
    if (!c)
        return;
    PoxHttpQuery* q = c->httpQuery();
    // Set before the keys are added, since "avDoid" and "uniformId" are in mixed case.
    q->setCaseSensitive(true);
    q->setNumericValue(u"avDoid", avatar, true);
    q->setNumericValue(u"uniformId", uniform, true);
    c->avManClientRequest()->startRequest();
}

s32 GameKitFramework1::activityZoneValue()
{
    // -1 means that the kit has no activity zone; sendTeleportRequest relies on that value to fall
    // back to layer 0.
    return activityZone_ ? static_cast<s32>(activityZone_->layer()) : -1;
}

void GameKitFramework1::sendTeleportRequest(u64 avatar, u64 object, const Triple& position, double heading, s32 layer)
{
    if (avatar == 0)
        return;
    // A nonzero object selects "gotoObject", and position, heading and layer are then ignored.
    // With object 0 the pilot is sent to the given destination.
    PixAvManClient* c = newServiceRequest(avatar, u"teleport", object != 0 ? u"gotoObject" : u"gotoDestination");
    if (!c)
        return;
    PoxHttpQuery* q = c->httpQuery();
    if (object != 0) {
        q->setNumericValue(u"objdoid", object, true);
        q->setNumericValue(u"requester", 1, true);
    } else {
        q->setValue(u"destination",
                    SprintfStringId(u"(%.5lf,%.5lf,%.5lf)", position.x(), position.y(), position.z()).chars(), true);
        q->setValue(u"heading", SprintfStringId(u"%g", heading).chars(), true);
        s32 value = layer;
        // Layer -1 asks for the layer of the kit's zone. Layer 3 is sent as 3; -1 is sent as 5
        // when the kit's zone is on layer 5, and as 0 when the kit has no zone.
        if (value == -1) {
            value = activityZoneValue();
            if (value == -1)
                value = 0;
        }
        q->setSignedNumericValue(u"layer", value, true);
    }
    q->setNumericValue(u"doid", avatar, true);
    ZLOG(sLog, 4, u"%lld starting pilot %lld teleport request (%s)\n", static_cast<long long>(doid_),
         static_cast<long long>(avatar), q->queryString() ? q->queryString() : u"");
    c->avManClientRequest()->startRequest();
}

void GameKitFramework1::repossessDoid(u64 object, u64 owner)
{
    // 0 is the "no owner" answer of ownerDoidFromPresence and 1 is the doid the kit's own requests
    // are authorized with, so neither is a pilot an object could be returned to.
    if (owner == 0 || owner == 1) {
        ZLOG(sLog, 2, u"repossessDoid was erroneously requested to return doid %llu to avatar %llu", GameKitUll(object),
             GameKitUll(owner));
        return;
    }
    PixAvManClient* c = newServiceRequest(object, u"reposervice", u"repositionobject");
    if (!c)
        return;
    // The kit names itself as the receiver of this request's XML; the other requests started here
    // set no such user.
    c->setXmlUser(this);
    PoxHttpQuery* q = c->httpQuery();
    q->setNumericValue(u"requesterDoid", owner, true);
    q->setNumericValue(u"doidtoreposition", object, true);
    q->setValue(u"position", u"avatar", true);
    ZLOG(sLog, 4, u"starting repo request (%s)\n", q->queryString() ? q->queryString() : u"");
    c->avManClientRequest()->startRequest();
}

void GameKitFramework1::onDecorateRequest(u64 requester, const GameKitFrameworkDeve& record)
{
    // Switching the tags off sends no message, and neither does a requester without the right to
    // manipulate things here.
    if (record.decorate.enabled && playerCanManipulate(requester))
        sendMessageWithHelp(requester, GameKitMessage(kEnabledDecorateTagsMessage), kDecorateHelpTopic);
}

// Searches spheres of shrinking radius around the zone, picks out visible objects that stand in
// this very zone and whose owner has no rights here, and asks for each to be returned through
// repossessDoid. ownerDoidFromPresence decides which objects qualify by their owner and their drop
// time.
void GameKitFramework1::handlePutAwayCrap(u64 requester, const GameKitFrameworkDeve&)
{
    if (diraType_ != GameKitSob)
        return;
    const u64 owner = zoneOwnerDoid();
    ZLOG(sLog, 4, u"handlePutAwayCrap got %lld's request to clear vov %lld (actZone:%d) owned by %lld (%0.3f,%0.3f,%0.3f)",
         Ll(requester), Ll(doid_), activityZone_ ? 1 : 0, Ll(owner), kitPosition_.x(), kitPosition_.y(),
         kitPosition_.z());
    if (!playerCanManipulate(requester)) {
        ZLOG(sLog, 3, u"handlePutAwayCrap ignoring %lld's request to clear vov %lld owned by %lld (no decorate priv)",
             Ll(requester), Ll(doid_), Ll(owner));
        return;
    }
    PixZoneMan* zones = zoneManager_;
    PixWobPresenceDirectory* directory = environment_ ? GetWobPresenceDirectory(environment_) : nullptr;
    PixActivityZone* zone = activityZone_;
    // The directory finds the objects, the zone manager tells which zone each stands in, and the
    // activity zone is what that is compared with, so the sweep cannot start when one is absent.
    if (!zones || !directory || !zone) {
        ZLOG(sLog, 3, u"handlePutAwayCrap ignoring %lld's request to clear vov %lld owned by %lld (no dir or zone man)",
             Ll(requester), Ll(doid_), Ll(owner));
        return;
    }
    // Without a zone area the search uses the kit's position and 100. With one, the bounding
    // radius is raised to at least 20 and multiplied by 10, so 12 becomes 200 and 50 becomes 500.
    // The area's own position replaces the kit's as centre when it lies at least 4000000 from the
    // origin.
    Triple centre = kitPosition_;
    double radius = kSweepRadius;
    if (PixZone* area = zone->zone()) {
        radius = std::max(area->boundingRadius(), kSmallestZoneRadius);
        Triple areaCentre(0, 0, 0);
        area->position(&areaCentre);
        if (areaCentre.length() >= kNearOriginCentre)
            centre = areaCentre;
        radius *= kZoneRadiusFactor;
        ZLOG(sLog, 4, u"handlePutAwayCrap GK doid %llu is (%0.3f, %0.3f, %0.3f) from center of its zone %llu (test radius: %0.3f)",
             GameKitUll(doid_), kitPosition_.x() - centre.x(), kitPosition_.y() - centre.y(),
             kitPosition_.z() - centre.z(), GameKitUll(area->doid()), radius);
    }
    SweepCounts n;
    // The radius halves until it is 20 or less: a start of 100 gives passes at 100, 50 and 25, and
    // a start of 500 gives five, the last at 31.25. Objects near the centre are therefore met in
    // several passes.
    for (; radius > kSmallestPassRadius; radius *= 0.5) {
        ++n.passes;
        ZLOG(sLog, 4, u"PutAwayCrap[%lld]:: starting pass %d with radius %0.1f meters", Ll(doid_), n.passes, radius);
        // A pass without an iterator is skipped, but the radius is still halved because continue
        // runs the loop's step, so the loop ends in any case.
        PixWobPresenceIterator* it = directory->presencesInSphere(centre, radius);
        if (!it)
            continue;
        while (PiWobPresence* presence = it->nextPresence()) {
            // The request is made outside the presence's domain, so that it is not allocated there.
            u64 repossess = 0, repossessTo = 0;
            // A return inside the lambda skips this presence and the loop goes on with the next.
            // When the guarded call itself fails, done is false and no request is sent for the
            // object.
            const bool done = FidGuardedCall(presence, [&] {
                ++n.pres;
                const u64 object = presence->presenceDoid();
                if (object == kTerrainDoid) {
                    ++n.terrain;
                    return;
                }
                // Other zones, and whatever carries one, are left where they are, whoever owns
                // them.
                if (void* other = presence->presenceQueryInterface(StringId(u"PixActivityZone"), 0)) {
                    ZLOG(sLog, 4,
                         u"PutAwayCrap[%lld]:: Ignoring Candidate which is itself an ActivityZone (presDoid: %lld) "
                         u"PixActivityZone: 0x%x (zoneDoid: %llu)",
                         Ll(doid_), Ll(object), static_cast<unsigned>(reinterpret_cast<uintptr_t>(other)),
                         GameKitUll(static_cast<PixActivityZone*>(other)->doid()));
                    return;
                }
                auto* part = static_cast<PixWobVisiblePart*>(
                    presence->presenceQueryInterface(StringId(WobVisiblePartInterfaceName), 0));
                if (!part || part->visiblePartId() == 0) {
                    ++n.notVis;
                    return;
                }
                Triple sphere(0, 0, 0);
                double sphereRadius = 0.0;
                // Any answer other than 0 means there is no sphere; the zone test below needs its
                // centre, so the object is passed over.
                if (part->visibleBoundingSphere(&sphere, &sphereRadius) != 0) {
                    ++n.noSph;
                    return;
                }
                // The search sphere reaches well beyond the zone, so membership is decided here:
                // the zone found at the centre of the object's bounding sphere must be the kit's
                // own. An object that merely overlaps the border with its edge is not counted as
                // inside.
                auto* in = static_cast<PixActivityZone*>(zones->interfaceAt(sphere, "PixActivityZone"));
                ZLOG(sLog, 4, u"PutAwayCrap[%lld]::Candidate %lld (%0.3f, %0.3f, %0.3f) radius %0.3f in zone %d (zoneDoid %llu)",
                     Ll(doid_), Ll(object), sphere.x(), sphere.y(), sphere.z(), sphereRadius, in ? 1 : 0,
                     GameKitUll(in ? in->doid() : 0));
                if (!in) {
                    ++n.inNoZone;
                    ++n.inWrongZone;
                    return;
                }
                if (in != zone) {
                    ++n.inWrongZone;
                    return;
                }
                const u64 objectOwner = ownerDoidFromPresence(presence, requester);
                // The object stays when ownerDoidFromPresence gives no owner to return it to, when
                // the owner is doid 1, or when the owner may manipulate things in this zone. The
                // right checked is the owner's, not the requester's.
                if (objectOwner == 0 || objectOwner == 1 || playerCanManipulate(objectOwner)) {
                    ++n.left;
                    return;
                }
                ++n.putaway;
                WChar zoneName[128] = {};
                zone->name(zoneName, std::size(zoneName));
                ZLOG(sLog, 4, u"PutAwayCrap::Repossessing doid %lld, owned by %lld in zone %s (%lld) on behalf of %lld\n",
                     Ll(object), Ll(objectOwner), zoneName, Ll(zone->doid()), Ll(requester));
                repossess = object;
                repossessTo = objectOwner;
            });
            if (!done)
                ZLOG(sLog, 2, u"PutAwayCrap:: Exploded in try/catch");
            else if (repossess != 0)
                repossessDoid(repossess, repossessTo);
        }
        it->releaseIterator();
    }
    ZLOG(sLog, 4,
         u"PutAwayCrap[%lld]::Results: #passes: %d #pres:%d, #terrain:%d #notVis:%d, #noSph:%d, #inNoZone:%d, "
         u"#inWrongZone:%d, #left:%d, #putaway:%d ",
         Ll(doid_), n.passes, n.pres, n.terrain, n.notVis, n.noSph, n.inNoZone, n.inWrongZone, n.left, n.putaway);
}

// Gives the owner an object may be returned to, or 0 when it has to stay. The requester matters
// solely for the administrator exception at the end.
u64 GameKitFramework1::ownerDoidFromPresence(PiWobPresence* presence, u64 requester)
{
    const u64 object = presence ? presence->presenceDoid() : 0;
    auto* diraMan = environment_ ? static_cast<PixDiraMan*>(environment_->variable(DiraManEnvName)) : nullptr;
    if (!diraMan) {
        ZLOG(sLog, 3, u"ownerDoidFromPresence( doid: %lld ) had no diraMan", Ll(object));
        return 0;
    }
    PixDiraAdmin* kitRecord = diraMan->diraAdmin(doid_);
    const u64 kitDropped = kitRecord ? kitRecord->droppedStep() : 0;
    PixDiraAdmin* record = object != 0 ? diraMan->diraAdmin(object) : nullptr;
    // The order of the two tests matters: a record exists only for a nonzero object, which in turn
    // needs a presence, so the call on presence is not reached with null.
    if (!record || !presence->presenceQueryInterface(StringId(u"PixWobAutoRepossessable"), 0)) {
        ZLOG(sLog, 4, u"ownerDoidFromPresence( doid: %lld ) had no diraAdmin or PixWobAutoRepossessable", Ll(object));
        return 0;
    }
    u64 owner = 0;
    if (!record->ownerDoid(&owner))
        return 0;
    DiraPosition where;
    // An object whose position is delegated to something else is not picked up on its own.
    if (record->determinePosition(&where) == 0 && where.delegate != 0) {
        ZLOG(sLog, 4, u"Zone PutAwayCrap would have picked up %llu, owned by %llu,  but it is currently posDelegated to %llu",
             GameKitUll(object), GameKitUll(owner), GameKitUll(where.delegate));
        return 0;
    }
    const u64 objectDropped = record->droppedStep();
    if (kitDropped == 0)
        ZLOG(sLog, 4, u"Zone PutAwayCrap is treating zone %llu's droppedStep of %llu as if zone was here first",
             GameKitUll(doid_), GameKitUll(kitDropped));
    // The drop steps tell which came first. With the kit dropped at step 500, an object dropped at
    // 700 is returned, and so is one with step 0, which counts as fresh. One dropped at 300 was
    // there before the kit and stays, unless an administrator asks. A kit step of 0 lets every
    // object pass.
    if (objectDropped == 0) {
        ZLOG(sLog, 4, u"Zone PutAwayCrap is willing to pick up %llu, owned by %llu since object has no known drop step (must be fresh)",
             GameKitUll(object), GameKitUll(owner));
        return owner;
    }
    if (objectDropped >= kitDropped)
        return owner;
    if (DoidIsAdministrator(requester)) {
        ZLOG(sLog, 4, u"Zone PutAwayCrap would skipped picking up %llu, owned by %llu,  since VoV was dropped later than the object, but pilot %lld is admin",
             GameKitUll(object), GameKitUll(owner), Ll(requester));
        return owner;
    }
    ZLOG(sLog, 4, u"Zone PutAwayCrap would have picked up %llu, owned by %llu,  but VoV was dropped later than the object",
         GameKitUll(object), GameKitUll(owner));
    return 0;
}

void GameKitFramework1::handleSetEntryPoint(u64 requester, const GameKitFrameworkDeve& record)
{
    if (diraType_ != GameKitSob)
        return;
    const u64 owner = zoneOwnerDoid();
    ZLOG(sLog, 4, u"handleSetEntryPoint got %lld's request to set entry point for zone %lld (actZone:%d) owned by %lld",
         Ll(requester), Ll(doid_), activityZone_ ? 1 : 0, Ll(owner));
    if (!playerCanManipulate(requester)) {
        ZLOG(sLog, 3, u"handleSetEntryPoint ignoring %lld's request to set entry point for zone %lld owned by %lld (no decorate priv)",
             Ll(requester), Ll(doid_), Ll(owner));
        return;
    }
    if (!entryPointSettable())
        return;
    PiZoneEntryHelper* entry = hostWob_->zoneEntryHelper();
    // Component 1 clears the entry point; any other value sets it to where the requester now
    // stands.
    if (record.setEntryPoint.component == 1) {
        FidGuardedCall(entry, [entry] { entry->clearEntryPoint(); });
        return;
    }
    double pitch = 0.0, kitHeading = 0.0;
    // Both headings are measured against the ground frame at their own position, which makes their
    // difference meaningful. The pitch is required by the call but not used, so the second call
    // may overwrite it.
    MathRelativePitchHeading(groundFrame(kitPosition_), kitOrientation_, &pitch, &kitHeading);
    Triple avatar(0, 0, 0);
    FastOri avatarOri = FastOri::identity();
    // The entry point is taken from the pilot, so nothing is set unless the avatar's position is
    // known, the kit has a zone and isPilotAtPosition accepts the spot.
    if (!avatarPosition(requester, &avatar, &avatarOri) || !activityZone_ || !isPilotAtPosition(avatar))
        return;
    Triple local;
    // The offset is turned back by the kit's orientation, so the entry point is stored relative to
    // the kit. For a kit at (100,0,0) and an avatar at (103,0,4) the offset (3,0,4) is what gets
    // turned.
    FastOri::applyInverse(Triple(avatar.x() - kitPosition_.x(), avatar.y() - kitPosition_.y(), avatar.z() - kitPosition_.z()),
                          kitOrientation_, &local);
    double avatarHeading = 0.0;
    MathRelativePitchHeading(groundFrame(avatar), avatarOri, &pitch, &avatarHeading);
    // A kit heading of 30 and an avatar heading of 75 store 45.
    const double heading = avatarHeading - kitHeading;
    FidGuardedCall(entry, [entry, &local, heading] { entry->setEntryPoint(local, heading); });
}
