// Where a record's object is in the sector map, whether its clone should become the source of
// truth here, and the abandonment of a source of truth that strayed.
#include "Host/HostManDira.h"

#include "Host/HostMan.h"
#include "HostApi/PixWobHostFaces.h"
#include "LogApi/Log.h"
#include "Sec/PiSectorMap.h"
#include "SysStat/PixSysStat.h"

namespace {

using ULL = unsigned long long;

LogFacilityHandle sLog(u"HostMan");

constexpr u32 MigrationsMax = 100;
constexpr double SettleBeforeMigrating = 1.0;
constexpr double StrayLimit = 30.0;
constexpr double LoggedOutLimit = 5.0;

}  // namespace

void HostManDira::updatePosition()
{
    DiraPosition where;
    if (determinePosition(&where) != 0) {
        positionSectorHost_ = 0;
        return;
    }
    positionKnown_ = true;
    positionTime_ = host_->now();
    PiSectorMap* map = host_->sectorMap();
    if (map == nullptr || !host_->isSectorHost(host_->sectorHost()))
        return;
    PiSector* mine = map->sectorForHost(host_->sectorHost());
    PiSector* there = mine != nullptr ? mine->sectorForPos(where.position) : nullptr;
    const u32 sectorHost = there != nullptr ? there->hostAt(static_cast<int>(where.layer)) : 0;
    if (sectorHost == host_->sectorHost()) {
        if (positionSectorHost_ != sectorHost)
            entered_ = host_->now();
        leftPrimary_ = 0;
    } else if (leftPrimary_ == 0) {
        leftPrimary_ = host_->now();
    }
    positionSectorHost_ = sectorHost;
}

bool HostManDira::migrateInDesirable()
{
    if (kind_ != DiraTypeClob || state_ != DiraStateOperating || migrateRequest_ != nullptr ||
        !host_->isSectorHost(host_->sectorHost()))
        return false;
    const double now = host_->now();
    if (host_->migrationsInFlight() > MigrationsMax && !avatar_) {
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
    return sobHost_ != host_->ownHostAddress() && positionSectorHost_ == host_->sectorHost() &&
           now - switchTime_ >= SettleBeforeMigrating && now - entered_ >= SettleBeforeMigrating;
}

bool HostManDira::abandonCheck(bool aggressive)
{
    if (!host_->isSectorHost(host_->sectorHost()) || kind_ != DiraTypeSob || state_ != DiraStateOperating)
        return false;
    updatePosition();
    const double now = host_->now();
    const WChar* host = host_->hostName();
    bool abandon = false;
    const u32 best = positionSectorHost_;
    if (best != 0 && best != host_->sectorHost()) {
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
        if (host_->hasAvatarFace(this) && !host_->isLoggedIn(this, &since) &&
            static_cast<double>(host_->currentStepNumber()) / 30.0 - since > LoggedOutLimit) {
            ZLOG(sLog, 3, u"%s-%llu: abandoning since not logged in since %lf\n", host, ULL(doid_), since);
            abandon = true;
        }
    }
    if (!abandon)
        return false;
    sendSobCheckpoint(true, aggressive);
    host_->sobAbandon(doid_, false);
    return true;
}
