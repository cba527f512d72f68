// The obstacle as one of its owner's objects in the world: reported to the avatar service on a
// randomised timer, and sent back to its owner when the service answers that it is over the
// owner's limit.
#include "Obstacle/Obstacle.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "ContentVp/ContentVp1.h"
#include "Edprop/EdpropValue.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Group/Group.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/PixSysMesgSender.h"
#include "Obstacle/ObstacleTexts.h"
#include "Rnd/RndIsaac.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaRequestApi/Request.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneApi/PixZoneMan.h"

namespace {

long long Ll(u64 v)
{
    return static_cast<long long>(v);
}

// The auto-retrieval messages of types 1 to 4.
constexpr int kAutoRetrievedSysMesg = 5;
constexpr u64 kSystemDoid = 1;
constexpr u32 kPosCarriedAndHidden = 3;

bool Empty(const StringIdLeaky& s)
{
    return s.chars() == nullptr || s.chars()[0] == 0;
}

bool StartsWith(const WChar* text, const WChar* prefix)
{
    // A text shorter than the prefix stops at its own terminator, which cannot match, so nothing
    // is read past its end.
    for (; *prefix != 0; ++text, ++prefix)
        if (*text != *prefix)
            return false;
    return true;
}

}  // namespace

// The type reported to the service, 1 to 4; the first match wins, and 0 means the obstacle is
// neither reported nor scheduled. An obstacle with both the music helper and the activob is
// therefore type 3, unless its view URL has already made it type 2.
u32 Obstacle::objectInWorldType()
{
    const ObstacleDaspConfig& c = warehouse_.config;
    if (warehouse_.signScriptPresent && !Empty(warehouse_.signScript.filename) && !c.useGameKit && !c.useActivob)
        return 1;
    if (!Empty(c.viewUrlText) && StartsWith(c.viewUrlText.chars(), u"ZamtaDocUrl"))
        return 2;
    if (c.useMusicHelper)
        return 3;
    if (c.useActivob && c.carriable && !ObstacleIsRealEstate(zoneType()))
        return 4;
    return 0;
}

// The gate for reporting and scheduling alike: no owner, an administrator as owner, or default
// counting switched off keeps the obstacle out of both.
bool Obstacle::countedForOwner()
{
    const u64 owner = warehouse_.dStatic.ownerDoid;
    return isSob() && warehouse_.config.useDefaultCounting && owner != 0 && !DoidIsAdministrator(owner);
}

void Obstacle::updateInTheWorldStateOnAvatar(bool adding)
{
    FidInnerScope inside(this);
    if (!countedForOwner())
        return;
    const u64 owner = warehouse_.dStatic.ownerDoid;
    const int type = zoneType();
    if (ObstacleIsTravelZone(type) || ObstacleIsNeighborhood(type)) {
        ObstacleLog(4, u"Ignoring updateInTheWorldStateOnAvatar( %lld, %lld, %d ) for RE or Travel Zone", Ll(owner),
                    Ll(doid_), adding ? 1 : 0);
        return;
    }
    ObstacleLog(4, u"updateInTheWorldStateOnAvatar( %lld, %lld, %d )", Ll(owner), Ll(doid_), adding ? 1 : 0);
    // Recorded before the request goes out, because the answer does not say which command it
    // belongs to. The handlers read it to avoid retrieving or rescheduling after a clear.
    inWorldClearing_ = adding ? 0 : 1;
    const u32 objectType = objectInWorldType();
    if (objectType == 0)
        return;
    if (adding && environment_ != nullptr) {
        // Standing inside a zone of its owner's it is not counted, for now.
        if (PixZoneMan* zones = GetZoneMan(environment_)) {
            auto* zone = static_cast<PixActivityZone*>(zones->interfaceAt(position_, "PixActivityZone"));
            bool owners = false;
            if (zone != nullptr)
                FidGuardedCall(zone, [&] {
                    // The obstacle's own zone does not count here; otherwise an obstacle that
                    // carries a zone would exempt itself from being reported.
                    owners = (zone->ownerDoid() == owner || zone->canManipulate(owner)) && zone->doid() != doid_;
                });
            if (owners) {
                // No request is sent this time, but the timer keeps running, so the position is
                // checked again after the short delay.
                scheduleNextObjectInWorldUpdate(true);
                return;
            }
        }
    }
    PoxAvManClientFactory* factory = requestFactory();
    if (factory == nullptr)
        return;
    PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
    c->setXmlUser(&eventAdapter_);
    c->setAvManDoid(owner);
    c->setAuthDoid(kSystemDoid);
    c->setService(u"AvPro");
    c->setCommand(adding ? u"addObjectInWorld" : u"clearObjectInWorld");
    PoxHttpQuery* q = c->httpQuery();
    q->setNumericValue(u"AvatarDoid", owner, true);
    q->setNumericValue(u"objectDoid", doid_, true);
    q->setNumericValue(u"objectType", objectType, true);
    PixRequest* r = c->avManClientRequest();
    // The adapter is given the request before it starts, so it already knows the request when an
    // answer comes in.
    eventAdapter_.setPendingRequest(r);
    r->startRequest();
}

void Obstacle::retrieveAnswer(PoXmlElement* root)
{
    FidInnerScope inside(this);
    ObstacleLog(3, u"%llu, onAvManClientXmlUserResult %X\n", static_cast<unsigned long long>(doid_),
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(root)));
    // A missing "allowed" counts as allowed.
    PoXmlElement* allowed = root != nullptr ? root->nthTagElement(u"allowed", 0) : nullptr;
    // Only an explicit 0 refuses. An empty answer, a missing element or an element without a value
    // leaves the obstacle where it is.
    const bool refused = allowed != nullptr && allowed->value() != nullptr && allowed->value()->int64Value() == 0;
    if (refused && !inWorldClearing_) {
        if (!ObstacleIsRealEstate(zoneType()))
            forceAutoRetrieve();
        else
            ObstacleLog(3,
                        u"%llu autoretrieval (skill limit check) calling forceAutoRetrieve of this RealEstate object, "
                        u"zoneType %d - we are ignoring it.",
                        static_cast<unsigned long long>(doid_), zoneType());
    }
    // Also scheduled after a refusal. The pending event is what lets followInWorldState() notice
    // that the obstacle is now carried and send the matching clear.
    if (!inWorldClearing_)
        scheduleNextObjectInWorldUpdate(false);
}

void Obstacle::retrieveError(const WChar* text)
{
    FidInnerScope inside(this);
    ObstacleLog(3, u"%llu - onAvManClientXmlUserResultError %s\n", static_cast<unsigned long long>(doid_),
                text != nullptr ? text : u"");
    // After an error the add is tried again on the short delay instead of the long one; a failed
    // clear is not repeated.
    if (!inWorldClearing_)
        scheduleNextObjectInWorldUpdate(true);
}

void Obstacle::scheduleNextObjectInWorldUpdate(bool soon)
{
    FidInnerScope inside(this);
    if (!countedForOwner() || objectInWorldType() == 0)
        return;
    ObstacleLog(4, u"scheduleNextObjectInWorldUpdate( %lld, %lld, %d )", Ll(warehouse_.dStatic.ownerDoid), Ll(doid_),
                soon ? 1 : 0);
    if (inWorldRandom_ == nullptr) {
        inWorldRandom_ = NewRndIsaac();
        // Seeding with the doid gives different obstacles different delays, so that their reports
        // do not all fall together.
        inWorldRandom_->seed(static_cast<u32>(doid_));
    }
    auto* queue = cvp1_ != nullptr ? static_cast<PiEventQueue*>(cvp1_->eventQueue()) : nullptr;
    if (queue == nullptr)
        return;
    // At most one world event is pending: the old one is removed before the new one is added.
    if (worldEvent_ != EventIdNull)
        queue->removeEvent(worldEvent_);
    worldEvent_ = EventIdNull;
    // The random part is below 300, so the delay runs from 300 to under 600 when soon, and from
    // 3600 to under 3900 otherwise.
    const double delay = (soon ? 300.0 : 3600.0) + static_cast<double>(inWorldRandom_->randomBelow(300));
    worldEvent_ = queue->addEventWithDelay(&eventAdapter_, delay);
}

void Obstacle::forceAutoRetrieve()
{
    FidInnerScope inside(this);
    const u64 owner = warehouse_.dStatic.ownerDoid;
    const u32 type = objectInWorldType();
    PixSysMesgSender* sender = environment_ != nullptr ? GetSysMesgSender(environment_) : nullptr;
    if (type != 0 && sender != nullptr) {
        // Types 1 to 4 select messages 5 to 8; type 3, for example, gives 5 + 3 - 1 = 7.
        _dataDrivenSysMesgHandle* handle = ObstacleSysMesg(kAutoRetrievedSysMesg + static_cast<int>(type) - 1);
        if (DataDrivenFormatter* f = sender->messageBodyFormatter(handle))
            sender->sendDataDrivenSysMesg(handle, f, owner, 0, SysMesgMessageTypeInformation);
    }
    // Back to the owner: carried and hidden by the owner, in the layer it stands in.
    EdpropPosOrDel back{};
    back.posMode = kPosCarriedAndHidden;
    back.layer = static_cast<u8>(warehouse_.global.globalLayer);
    back.posDelegate = owner;
    // One edit pass around the write, so that the records follow it (the carrier among them).
    updateCustomTransferEdprops(EdpropUpdateDirectionMemberToBuffer);
    setPosOrDel(back);
    updateCustomTransferEdprops(EdpropUpdateDirectionBufferToMember);
}

// Turns changes of carrier into one clear or one add. State 2 means the obstacle has been seen
// carried and is to be reported once it is put down; state 1 means that report has been made.
// Neither happens before the step of the recorded transition has been reached.
void Obstacle::followInWorldState()
{
    if (cvp1_ == nullptr)
        return;
    const s64 now = cvp1_->currentStepNumber();
    const u64 carrier = warehouse_.config.carriable ? carrierNow() : 0;
    // Without carriable data the transition is 0, which counts as already reached.
    const s64 transition =
        warehouse_.carriableDataPresent ? ObstacleWidenStep(warehouse_.carriableData.transitionStep, now) : 0;
    auto* queue = static_cast<PiEventQueue*>(cvp1_->eventQueue());
    auto cancelPending = [&] {
        if (worldEvent_ != EventIdNull && queue != nullptr)
            queue->removeEvent(worldEvent_);
        worldEvent_ = EventIdNull;
    };
    if (worldEvent_ != EventIdNull && carrier != 0) {
        // While the transition still lies ahead the event is kept, so a later call can send the
        // clear. Cancelling the event then makes sure that it is sent only once for each time the
        // obstacle is picked up.
        if (transition <= now) {
            cancelPending();
            updateInTheWorldStateOnAvatar(false);
        }
        inWorldState_ = 2;
        return;
    }
    // An event still pending blocks the add only when no transition is recorded; with one, the old
    // event is cancelled and replaced by a fresh report.
    if ((worldEvent_ == EventIdNull || transition != 0) && inWorldState_ == 2 && transition <= now && carrier == 0) {
        cancelPending();
        updateInTheWorldStateOnAvatar(true);
        inWorldState_ = 1;
    }
}

// The queued world event points at eventAdapter_, a member of this obstacle, so it must leave the
// queue before the obstacle goes. The ids are cleared even when there is no queue, which makes a
// second call harmless.
void Obstacle::releaseInWorld()
{
    if (inWorldRandom_ != nullptr) {
        inWorldRandom_->deleteMe();
        inWorldRandom_ = nullptr;
    }
    if (worldEvent_ != EventIdNull && cvp1_ != nullptr)
        if (auto* queue = static_cast<PiEventQueue*>(cvp1_->eventQueue()))
            queue->removeEvent(worldEvent_);
    worldEvent_ = EventIdNull;
    if (reminderEvent_ != EventIdNull)
        cancelReminder();
    if (dropReportEvent_ != EventIdNull && cvp1_ != nullptr)
        if (auto* queue = static_cast<PiEventQueue*>(cvp1_->eventQueue()))
            queue->removeEvent(dropReportEvent_);
    dropReportEvent_ = EventIdNull;
}
