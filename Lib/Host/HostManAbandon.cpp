// Where a record's object is in the sector map, whether its clone should become the source of
// truth here, and the abandonment of a source of truth that strayed.
#include "Host/HostManDira.h"

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Editor/EditableObjectFunctions.h"
#include "Editor/PixEditableObject.h"
#include "Host/HostMan.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Zamta/InterfaceStringId.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobInteractable.h"
#include "HostApi/PixWobHostFaces.h"
#include "LogApi/Log.h"
#include "Sec/PiSectorMap.h"
#include "SysStat/PixSysStat.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tns/TnsHostId.h"

#include <algorithm>
#include <cstring>

namespace {

using ULL = unsigned long long;

LogFacilityHandle sLog(u"HostMan");

constexpr u32 MigrationsMax = 100;
constexpr double SettleBeforeMigrating = 1.0;
constexpr double StrayLimit = 30.0;
constexpr double LoggedOutLimit = 5.0;
constexpr double CarriedAndHiddenLimit = 15.0;
constexpr u32 PositionModeCarriedAndHidden = 3;

}  // namespace

// Refreshes the cached sector host and the times that migrateInDesirable() and abandonCheck()
// decide on, so both call it before reading them. An undeterminable position clears
// positionSectorHost_ to 0 but leaves entered_ and leftPrimary_ running.
void HostManDira::updatePosition()
{
    DiraPosition where;
    if (determinePosition(&where) != 0) {
        positionSectorHost_ = 0;
        return;
    }
    positionKnown_ = true;
    positionTime_ = host_->now();
    bool known = false;
    const u32 sectorHost = host_->sectorHostAt(where.position, static_cast<int>(where.layer), &known);
    // Without a sector map, or when this host is not a sector host, the position says nothing
    // about ownership, so the earlier sector host and times stay as they were.
    if (!known)
        return;
    if (sectorHost == host_->sectorHost()) {
        // Restarts the settling time on arrival, not on each update inside. Since a failed
        // position sets positionSectorHost_ to 0, the next success inside this sector counts as a
        // new arrival too.
        if (positionSectorHost_ != sectorHost)
            entered_ = host_->now();
        leftPrimary_ = 0;
    } else if (leftPrimary_ == 0) {
        // Reached on the first update that finds the object outside. Later updates keep this start
        // time, so the stray time runs from the departure even if the object moves on through
        // further sectors, and no second advisory goes out from here until it has been back.
        leftPrimary_ = host_->now();
        positionSectorHost_ = sectorHost;
        sendMigrationAdvisory(sectorHost);
    }
    positionSectorHost_ = sectorHost;
}

// Two different zeros come back: with known false the question could not be asked, with known true
// no sector or host was found for the position. Callers have to look at known before using the
// result.
u32 HostMan::sectorHostAt(const Triple& position, int layer, bool* known)
{
    *known = sectorMap_ != nullptr && isSectorHost(sectorHost_);
    if (!*known)
        return 0;
    PiSector* mine = sectorMap_->sectorForHost(sectorHost_);
    PiSector* there = mine != nullptr ? mine->sectorForPos(position) : nullptr;
    return there != nullptr ? there->hostAt(layer) : 0;
}

// An unanswerable question counts as being inside, so a host without a sector map treats all
// positions as its own.
bool HostMan::posInPrimarySector(const Triple& position, int layer)
{
    bool known = false;
    const u32 host = sectorHostAt(position, layer, &known);
    return !known || host == sectorHost_;
}

// True when this clone should take over as source of truth: the object is in this host's sector,
// the current source of truth is elsewhere, and both the last switch and the arrival are at least
// a second old.
bool HostManDira::migrateInDesirable()
{
    if (kind_ != DiraTypeClob || state_ != DiraStateOperating || migrateRequest_ != nullptr ||
        !host_->isSectorHost(host_->sectorHost()))
        return false;
    const double now = host_->now();
    // The limit is exclusive: 100 migrations in flight still let another pass, 101 postpone it.
    // Avatars are exempt and go on to the position test.
    if (host_->migrationsInFlight() > MigrationsMax && !avatar_) {
        // The log line is held to one per two seconds for each record, while the statistic below
        // counts each postponement.
        if (now - lastPostponeLog_ >= 2.0) {
            lastPostponeLog_ = now;
            ZLOG(sLog, 4,
                 u"%s: migrateInDesirable(): postponing migrate for doid %llu due to high migration rate (mig count %u, "
                 u"max %u\n",
                 host_->hostName(), ULL(doid_), host_->migrationsInFlight(), MigrationsMax);
        }
        if (PixSysStatValues* stats = GetSysStatValues())
            stats->addToLastValue("PostponedMigrations", 1);
        return false;
    }
    updatePosition();
    // An arrival noticed by the update just above has entered_ no earlier than now, so the first
    // call after it answers false and a later one, a second on, can answer true. This keeps an
    // object hovering at a border from switching back and forth at once.
    return sobHost_ != host_->ownHostAddress() && positionSectorHost_ == host_->sectorHost() &&
           now - switchTime_ >= SettleBeforeMigrating && now - entered_ >= SettleBeforeMigrating;
}

// Runs the reasons for giving up the role in turn: strayed, never placed, logged out, then carried
// by something unsuitable. The first that holds ends the search. Returns true when the record was
// abandoned in this call.
bool HostManDira::abandonCheck(bool aggressive)
{
    // A checkpoint that failed and waits to be resent also counts as in flight, so a record is not
    // abandoned a second time while its first checkpoint is unsettled.
    if (!host_->isSectorHost(host_->sectorHost()) || kind_ != DiraTypeSob || state_ != DiraStateOperating ||
        host_->abandonCheckpointInFlight(doid_))
        return false;
    updatePosition();
    const double now = host_->now();
    const WChar* host = host_->hostName();
    bool abandon = false;
    const u32 best = positionSectorHost_;
    if (best != 0 && best != host_->sectorHost()) {
        // Time outside decides first, then distance. An object 31 s outside is given up wherever
        // it is; one 12 s outside stays if its new host serves an adjacent sector, and is given up
        // at once if not.
        if (leftPrimary_ != 0 && now - leftPrimary_ > StrayLimit) {
            ZLOG(sLog, 3,
                 u"%s-%llu: abandoning since it has been out the primary sector for %lf seconds (limit is %lf)\n", host,
                 ULL(doid_), now - leftPrimary_, StrayLimit);
            abandon = true;
        } else {
            // Near: the host serves one of the sectors next to this host's.
            bool near = false;
            PiSectorMap* map = host_->sectorMap();
            if (PiSector* mine = map != nullptr ? map->sectorForHost(host_->sectorHost()) : nullptr) {
                SectorAdjacencyOut adjacent;
                mine->adjacentSectors(&adjacent);
                // layerOfHost() is negative for a host that does not serve the sector, so a match
                // on any layer of a neighbour is enough.
                for (int i = 0; i < adjacent.count && !near; ++i)
                    near = adjacent.sectors[i] != nullptr && adjacent.sectors[i]->layerOfHost(best) >= 0;
            }
            if (!near) {
                ZLOG(sLog, 3, u"%s-%llu: abandoning since it is not in the primary or adjacent sectors\n", host,
                     ULL(doid_));
                abandon = true;
            }
        }
    } else if (best == 0 && !positionKnown_ && now - switchTime_ > StrayLimit) {
        ZLOG(sLog, 3,
             u"%s-%llu: abandoning since we've been unable to determine its position for %lf seconds (limit is %lf)\n",
             host, ULL(doid_), now - switchTime_, StrayLimit);
        abandon = true;
    }
    if (!abandon) {
        // An avatar logged out for more than 5 s.
        double since = 0;
        // The login time is on the step clock, so the step number is divided by 30 to get seconds.
        // At step 3000 the clock reads 100 s: an avatar with since at 94 has been out for 6 s and
        // is abandoned, one at 96 is kept.
        if (host_->hasAvatarFace(this) && !host_->isLoggedIn(this, &since) &&
            static_cast<double>(host_->currentStepNumber()) / 30.0 - since > LoggedOutLimit) {
            ZLOG(sLog, 3, u"%s-%llu: abandoning since not logged in since %lf\n", host, ULL(doid_), since);
            abandon = true;
        }
    }
    u64 carrier = 0;
    if (!abandon && carrierDoid(&carrier) && carrier != 0) {
        // Carried and hidden for a while by an avatar the object takes interactions from; else
        // the carrier must run here, and an avatar carrier must be logged in.
        HostManDira* c = host_->findDira(carrier);
        double since = 0;
        // localChangeTime_ is measured against platformTime(), not the now() used above; the two
        // must not be mixed. interactableTakes() stands last because it calls into both objects,
        // which is wasted work when the cheaper tests fail.
        if (c != nullptr && localRecord().posMode == PositionModeCarriedAndHidden &&
            host_->platformTime() - localChangeTime_ > CarriedAndHiddenLimit && interactableTakes(c)) {
            ZLOG(sLog, 3, u"%s-%llu: abandoning since been carriedAndHidden to %llu since %lf\n", host, ULL(doid_),
                 ULL(carrier), localChangeTime_);
            // Also tested for a carried and hidden object that did not meet the condition above,
            // so a missing or stopped carrier still leads to abandonment.
            abandon = true;
        } else if (c == nullptr || c->state() == DiraStateShutdown || c->state() == DiraStateLimbo ||
            (host_->hasAvatarFace(c) && !host_->isLoggedIn(c, &since) &&
             static_cast<double>(host_->currentStepNumber()) / 30.0 - since > LoggedOutLimit)) {
            ZLOG(sLog, 3, u"%s-%llu: abandoning since pos delegate %llu is not logged in or not running on this host\n",
                 host, ULL(doid_), ULL(carrier));
            abandon = true;
        }
    }
    if (!abandon)
        return false;
    // The checkpoint is sent before the role is given up. The aggressive flag goes with it, and
    // processAbandonQueue() later looks for an aggressive checkpoint under this doid to decide
    // whether its place stays taken.
    sendSobCheckpoint(true, aggressive);
    host_->sobAbandon(doid_, false);
    return true;
}

bool HostManDira::interactableTakes(HostManDira* carrier)
{
    // The carrier's avatar face, asked in its domain, then the object's interactable in its own.
    PiWobAvatar* avatar = nullptr;
    // The lambdas write to locals by reference and the results are read right after, so this
    // relies on callObject() finishing the call before it returns. A call that does not run, or a
    // missing interface, ends as false.
    if (!carrier->callObject([&](PiDira* o) {
            avatar = static_cast<PiWobAvatar*>(o->getInterface(InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)), -1));
        }) ||
        avatar == nullptr)
        return false;
    int offered = 0;
    callObject([&](PiDira* o) {
        if (auto* interactable = static_cast<PiWobInteractable*>(
                o->getInterface(InterfaceStringIdFromTypeInfo(typeid(PiWobInteractable)), -1)))
            offered = interactable->numInteractions(avatar);
    });
    return offered != 0;
}

// Moves an object off an overloaded host by rewriting the layer in its editable position to that
// of the offload buddy. Returns true only if the position was really changed.
bool HostManDira::layerScuttleCheck()
{
    if (state_ != DiraStateOperating || kind_ != DiraTypeSob)
        return false;
    u64 owner = 0;
    ownerDoid(&owner);
    const bool admin = [](u64 doid) { return doid >= 1 && doid <= 999999; }(owner);
    // Avatars pass whatever their owner; others need an owner outside 1 to 999999. An owner of
    // 999999 keeps the object here, 1000000 lets it go. Records whose own doid lies in that range
    // stay, avatars included.
    if ((!avatar_ && (owner == 0 || admin)) || (doid_ >= 1 && doid_ <= 999999))
        return false;
    const HostLoadReportInfo load = host_->loadReport();
    if (!load.overloaded || load.offloadBuddy == 0)
        return false;
    PiSectorMap* map = host_->sectorMap();
    PiSector* sector = map != nullptr ? map->sectorForHost(load.offloadBuddy) : nullptr;
    // Stays -1 when the map or the buddy's sector is missing, which ends the attempt after the log
    // line.
    const int layer = sector != nullptr ? sector->layerOfHost(load.offloadBuddy) : -1;
    ZLOG(sLog, 3, u"SCUT: Overloaded HostMan %s scuttles new sob doid %llu to host 0x%08x (layer %d)\n",
         host_->hostName(), ULL(doid_), load.offloadBuddy, layer);
    if (layer < 0)
        return false;
    // The layer is part of the object's position edprop.
    EdpropPosOrDel where{};
    int fromLayer = -1;
    bool moved = false;
    callObject([&](PiDira* o) {
        auto* editable = static_cast<PixEditableObject*>(
            o->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)), -1));
        if (editable == nullptr || !EditorEditablePosition(editable, &where))
            return;
        fromLayer = where.layer;
        // Already on that layer: nothing to move (and nothing to report again).
        if (fromLayer == layer)
            return;
        where.layer = static_cast<u8>(layer);
        moved = EditorSetEditablePosition(editable, where);
    });
    // Covers an object that could not be called, one without an editable position, one already on
    // the layer and a refused edit alike.
    if (!moved)
        return false;
    DiraPosition at;
    // Read for the reports alone. When it fails the fact goes out with a null position, and the
    // move still counts as done.
    const bool placed = determinePosition(&at) == 0;
    if (avatar_)
        ZLOG(sLog, 3,
             u"SCUT: checkForLayerMigration3( %llu ) overloaded: %d, loadHost: 0x%x scuttling avoid from layer %d to "
             u"layer %d of sector %d pos(%0.1f, %0.1f, %0.1f)\n",
             ULL(doid_), 1, load.offloadBuddy, fromLayer, layer, static_cast<int>(sector->sectorId()), at.position.x(),
             at.position.y(), at.position.z());
    if (PixDataWarehouseFactSender* facts = host_->dataWarehouseFactSender()) {
        PiSector* mine = map->sectorForHost(host_->sectorHost());
        PoxHttpQuery* query = NewHttpQuery();
        query->setNumericValue(u"secsrc", mine != nullptr ? mine->sectorId() : 0, false);
        query->setNumericValue(u"hostsrc", host_->sectorHost(), false);
        query->setNumericValue(u"hostdst", load.offloadBuddy, false);
        // "laysrc" twice, the source layer and then the destination: readers take the last.
        query->setSignedNumericValue(u"laysrc", fromLayer, false);
        query->setSignedNumericValue(u"laysrc", layer, false);
        query->setNumericValue(u"distance", 0, false);
        const float position[3] = {static_cast<float>(at.position.x()), static_cast<float>(at.position.y()),
                                   static_cast<float>(at.position.z())};
        facts->sendDataWarehouseFact(167, doid_, placed ? position : nullptr, host_->platformTime(), query);
        // The query belongs to this function and is released after the fact is sent.
        query->deleteMe();
    }
    return true;
}

// Tells an avatar's distributor which host and layer now serve its position. A primary of 0 stands
// for the sector host found by the last updatePosition().
void HostManDira::sendMigrationAdvisory(u32 primary)
{
    if (kind_ != DiraTypeSob)
        return;
    if (primary == 0)
        primary = positionSectorHost_;
    const double now = host_->now();
    // The same primary is advised again after 5 s at the earliest, a different one at once.
    if (primary == 0 || primary == host_->sectorHost() || !avatar_ ||
        (primary == advisedPrimary_ && now - advisedTime_ < 5.0))
        return;
    // Noted before the map lookup, so a host missing from the map is also logged at most once per
    // 5 s while it stays the primary.
    advisedPrimary_ = primary;
    advisedTime_ = now;
    PiSectorMap* map = host_->sectorMap();
    PiSector* sector = map != nullptr ? map->sectorForHost(primary) : nullptr;
    if (sector == nullptr) {
        ZLOG(sLog, 3, u"HostManDira::sendMigrationAdvisory(%s): can't find host in sector map.\n", host_->hostName());
        return;
    }
    DobStandardDanim advisory{};
    advisory.code = 10;
    advisory.migrationAdvisory.host = HostIdHostIndex(primary);
    // A host without a layer gives -1, which would become a huge number in the unsigned field, so
    // it is raised to 0.
    advisory.migrationAdvisory.layer = static_cast<u32>(std::max(0, sector->layerOfHost(primary)));
    ZLOG(sLog, 4, u"%s-%lld: sending MigrationAdvisory for sector 0x%08x (primary is 0x%08x)\n", name_.c_str(),
         static_cast<long long>(doid_), primary, host_->sectorHost());
    u8 bytes[32];
    const unsigned length = DobStandardDanimMarshal(advisory, bytes, sizeof bytes);
    PixDobDupSink* distributor = host_->distributor();
    // A length of 0 means there is nothing to send, and leaving here avoids allocating a block for
    // it.
    if (length == 0 || distributor == nullptr)
        return;
    PiTbufBlock* block = NewTbufBlockAnySize(length, TBUF_HERE);
    std::memcpy(block->rwData(), bytes, length);
    block->setLength(length);
    DobDup dup;
    dup.sourceHostAddress = host_->ownHostAddress();
    dup.doid = doid_;
    dup.dupType = 3;
    dup.recordCode = 10;
    dup.distType = 7;
    dup.payload = block;
    distributor->receiveDup(dup);
}
