// The owned items the kit's pieces show: one record per poid that follows where the item is
// deployed, the kit's claims and releases, retries of failed record requests, and the usage
// tests over the slots.
#include "GameKit/GameKitFramework1.h"

#include "Env/EnvAccessors.h"
#include "GameKit/GameKitExtensionPobInfo.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitText.h"
#include "GameKit/GameKitUtil.h"
#include "Pob/EpobManager.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>

// Answers which item, named by poid, a piece in this kit may show, and keeps the deployed-location
// records behind that answer. epobRecords_ owns the records; the location queries, claims,
// releases and retries go through it, while poidUsage reads the piece slots and the current
// placement. Choosing runs from pickBestPoid, which tries free stock and the parent's default
// piece, to pickBestPoidFromEpobManager, which ranks the pilot's items by location and use. A
// failed request is queued by schedulePobRequest and refreshed by a later stepPobRequests call.
// The swap counts at the end draw on the same sources: owned entries, free stock and the parent's
// default.
static LogFacilityHandle sLog(u"GameKit");

namespace {

// Upper limit for the doubling in stepPobRequests, in steps: 1024 goes to 2048 and then stays
// there.
constexpr u32 kLongestRetryDelay = 2048;
// Selects the low five bits, so a kit's retry pass comes up once in 32 steps.
constexpr u64 kPobStepMask = 31;

}  // namespace

PixOidpropManager* GameKitFramework1::oidpropManager() const
{
    return environment_ ? GetOidpropManager(environment_) : nullptr;
}

GameKitExtensionPobInfo* GameKitFramework1::epobRecord(u64 poid) const
{
    const auto it = epobRecords_.find(poid);
    return it == epobRecords_.end() ? nullptr : it->second;
}

// Returns the existing record if there is one, so a poid never gets two. The map owns the new
// record, and the raw pointer handed back is good only until the record is released.
GameKitExtensionPobInfo* GameKitFramework1::makeEpobRecord(u64 poid)
{
    if (GameKitExtensionPobInfo* record = epobRecord(poid))
        return record;
    auto* record = ZAMTA_NEW(GameKitExtensionPobInfo)(this, poid);
    record->setListener(this);
    epobRecords_[poid] = record;
    return record;
}

// Gives 0 for a poid without a record.
u32 GameKitFramework1::pobRetryDelay(u64 poid) const
{
    const GameKitExtensionPobInfo* record = epobRecord(poid);
    return record ? record->retryDelay : 0;
}

// Drops the retry queue, the scripts and the waiting flag along with the records, unlike
// releaseAllEpobRecords, which clears the records alone.
void GameKitFramework1::resetEpobRecords()
{
    for (auto& entry : epobRecords_)
        delete entry.second;
    epobRecords_.clear();
    failedPobRequests_.clear();
    epobScripts_.clear();
    epobLoadsWaiting_ = false;
}

// Claims the item for this kit, but only on a record that already exists; an unknown poid is
// logged and no record is made for it.
void GameKitFramework1::registerDeployedLocation(u64 poid)
{
    if (poid == 0)
        return;
    if (GameKitExtensionPobInfo* record = epobRecord(poid)) {
        record->setDeployedDoid(kitDoid(), false);
        ZLOG(sLog, 4, u"%llu registered as poid %lld's deployed location\n", GameKitUll(doid_),
             static_cast<long long>(poid));
    } else {
        ZLOG(sLog, 3, u"%llu asked to register as poid %lld deployed location, but poid was unknown\n",
             GameKitUll(doid_), static_cast<long long>(poid));
    }
}

// Has three outcomes. A non-reference use, or a placement in progress with this poid, leaves
// everything as it is. Use by reference components alone gives up the claim but keeps the record.
// No use at all deletes the record, and only then is the result true. A slot still showing the
// poid counts as use, so it has to be emptied or changed before this call.
bool GameKitFramework1::releaseDeployedClaim(u64 poid)
{
    if (poid == 0)
        return false;
    bool any = false, nonReference = false;
    poidUsage(poid, &any, &nonReference);
    if (nonReference)
        return false;
    GameKitExtensionPobInfo* record = epobRecord(poid);
    if (!record)
        return false;
    u64 where = 0;
    // Clears the location only if it is this kit's own, so a record that says the item is deployed
    // elsewhere keeps that.
    if (deployedLocationOf(poid, &where) && where == kitDoid()) {
        record->setDeployedDoid(0, false);
        ZLOG(sLog, 4, u"%lld released its claim as poid %lld's deployed location\n", static_cast<long long>(doid_),
             static_cast<long long>(poid));
    }
    if (any)
        return false;
    epobRecords_.erase(poid);
    delete record;
    return true;
}

// Stamps the record with the current step, from which stepPobRequests measures the wait. The delay
// itself is not changed here; it grows when the retry is taken.
void GameKitFramework1::schedulePobRequest(u64 poid)
{
    GameKitExtensionPobInfo* record = epobRecord(poid);
    if (!record)
        return;
    record->failedStep = currentStep();
    failedPobRequests_.push_back(poid);
    ZLOG(sLog, 4, u"GameKitFramework[%llu]::schedulePobRequest: will retry request for poid %llu in %llu steps",
         GameKitUll(doid_), GameKitUll(poid), GameKitUll(record->retryDelay));
}

// Retries the queued requests whose delay has run out. For example, a kit whose doid ends in the
// low bits 5 passes the mask at steps 1061 and 1093; a request that failed at step 1000 with a
// delay of 64 is due from 1064, so it goes out at 1093.
void GameKitFramework1::stepPobRequests()
{
    const s64 now = currentStep();
    // True unless the low five bits of the step and the doid match, which spreads kits with
    // different low bits over different steps.
    if (((static_cast<u64>(now) ^ doid_) & kPobStepMask) != 0)
        return;
    if (!failedPobRequests_.empty())
        ZLOG(sLog, 5, u"GameKitFramework[%llu]::stepPobRequests: stepping through %d failed requests", GameKitUll(doid_),
             static_cast<int>(failedPobRequests_.size()));
    // Due poids are set aside first because a refresh may reach schedulePobRequest, whose
    // push_back on failedPobRequests_ could invalidate the iterators of this walk.
    std::vector<u64> due;
    // Compacts the queue in place: keep never gets ahead of the element being read, so no unread
    // poid is overwritten.
    auto keep = failedPobRequests_.begin();
    for (u64 poid : failedPobRequests_) {
        GameKitExtensionPobInfo* record = epobRecord(poid);
        // A poid can outlive its record in the queue, as releaseDeployedClaim and
        // releaseAllEpobRecords leave the queue alone. Such an entry is dropped here.
        if (!record)
            continue;
        if (now < record->failedStep + static_cast<s64>(record->retryDelay)) {
            *keep++ = poid;
            continue;
        }
        // Doubles the delay before the retry, so another failure waits longer. The cap also keeps
        // the doubling from overflowing.
        record->retryDelay = std::min(record->retryDelay * 2, kLongestRetryDelay);
        due.push_back(poid);
    }
    failedPobRequests_.erase(keep, failedPobRequests_.end());
    // The retries may fail at once and schedule themselves again.
    for (u64 poid : due)
        if (GameKitExtensionPobInfo* record = epobRecord(poid))
            record->refresh();
}

// Acts only on a kit of type GameKitSob that has an oidprop manager; otherwise the records stay as
// they are.
void GameKitFramework1::reclaimEpobs()
{
    PixOidpropManager* oidprops = oidpropManager();
    if (diraType_ != GameKitSob || !oidprops)
        return;
    if (!epobRecords_.empty())
        ZLOG(sLog, 4, u"Gamekit Sob %lld reclaiming %d epobs\n", static_cast<long long>(doid_),
             static_cast<int>(epobRecords_.size()));
    for (auto& entry : epobRecords_)
        entry.second->hookUpOidprop(oidprops);
}

void GameKitFramework1::releaseAllEpobRecords()
{
    for (auto& entry : epobRecords_)
        delete entry.second;
    epobRecords_.clear();
}

// The result tells whether the location is known, and doid holds it; known with a doid of 0 means
// deployed nowhere. Poid 0 is reported as deployed in this kit. A record's answer is final, even
// when it is "unknown"; the epob manager is asked only when there is no record, on a GameKitClob
// with the pilot in the zone.
bool GameKitFramework1::deployedLocationOf(u64 poid, u64* doid)
{
    *doid = 0;
    if (poid == 0) {
        *doid = kitDoid();
        return true;
    }
    if (GameKitExtensionPobInfo* record = epobRecord(poid))
        return record->deployedDoid(doid);
    if (diraType_ == GameKitClob && pilotInZone())
        if (PixEpobManager* epob = environment_ ? GetEpobManager(environment_) : nullptr)
            return epob->epobStatus(poid, doid);
    return false;
}

// Poid 0 and the poid of a placement in progress count as fully used without a look at the slots.
// Otherwise, a poid shown only by reference components sets usedByAny alone.
void GameKitFramework1::poidUsage(u64 poid, bool* usedByAny, bool* usedByNonReference)
{
    *usedByAny = *usedByNonReference = false;
    if (poid == 0 || (records_.placement.state != 0 && records_.placement.piecePoid == poid)) {
        *usedByAny = *usedByNonReference = true;
        return;
    }
    for (u32 s = 0; s < GameKitPieceSlots; ++s) {
        if (!pieces_[s] || pieceRecords_.pieces[s].piecePoid != poid)
            continue;
        *usedByAny = true;
        if (!isReferenceComponent(s)) {
            *usedByNonReference = true;
            // Both flags are set by now, so further slots can't change the answer.
            return;
        }
    }
}

// Poid 0 or a null class gives true, so callers treat them as already present.
bool GameKitFramework1::pieceHasPoidWithClass(const WChar* pieceClass, u64 poid)
{
    if (poid == 0 || !pieceClass)
        return true;
    for (u32 s = 0; s < GameKitPieceSlots; ++s)
        if (pieces_[s] && pieceRecords_.pieces[s].piecePoid == poid &&
            GameKitText(pieceRecords_.pieces[s].pieceClass) == pieceClass)
            return true;
    return false;
}

// Which of the pilot's items a piece of a class shows.

bool GameKitFramework1::pickBestPoidFromEpobManager(const WChar* pieceClass, u64* out)
{
    const WChar* cls = pieceClass ? pieceClass : u"";
    ZLOG(sLog, 5, u"%llu PickBestPoidFromEpobManager( %s ) -- starting ", GameKitUll(doid_), cls);
    PixEpobManager* epob = environment_ ? GetEpobManager(environment_) : nullptr;
    const u32 n = epob ? epob->numPobsOfPieceClass(cls) : 0;
    bool haveBest = false, haveFallback = false;
    u64 best = 0, fallback = 0;
    for (u32 i = 0; i < n; ++i) {
        ZLOG(sLog, 5, u"%llu PickBestPoidFromEpobManager( %s ) -- numPobs = %d ", GameKitUll(doid_), cls,
             static_cast<int>(n));
        u64 poid = 0, count = 0;
        if (!epob->nthPobOfPieceClass(cls, i, &poid, &count)) {
            ZLOG(sLog, 3, u"%llu found defective entry in epobManager.pobList[ %d ] for piece '%s'\n", GameKitUll(doid_),
                 static_cast<int>(i + 1), cls);
            continue;
        }
        u64 where = 0;
        const bool known = deployedLocationOf(poid, &where);
        bool any = false, nonReference = false;
        poidUsage(poid, &any, &nonReference);
        ZLOG(sLog, 5, u"%llu PkBstPoidFmEMg( %s ) -- candidate %d/%d, poid %llu, count %d, loc %llu (%s)(%s)",
             GameKitUll(doid_), cls, static_cast<int>(i), static_cast<int>(n), GameKitUll(poid),
             static_cast<int>(count), GameKitUll(where), known ? u"known" : u"unknown",
             nonReference ? u"used here" : u"not used here");
        if ((known && where == kitDoid()) || nonReference) {
            // Skips an item that a piece of this class already shows, unless its count is 0. An
            // item that passes overrides any earlier best, so the last of this kind wins.
            if (pieceHasPoidWithClass(cls, poid) && count != 0)
                continue;
            best = poid;
            haveBest = true;
            ZLOG(sLog, 5, u"%llu PickBestPoidFromEpobManager( %s ) -- bestSoFar1 = %d/%d %llu ", GameKitUll(doid_), cls,
                 static_cast<int>(i), static_cast<int>(n), GameKitUll(poid));
        } else if (known && where != 0) {
            // Later items deployed elsewhere replace earlier ones, until some best is found.
            if (!haveBest) {
                fallback = poid;
                haveFallback = true;
                ZLOG(sLog, 5, u"%llu PickBestPoidFromEpobManager( %s ) -- okSoFar = %d/%d %llu ", GameKitUll(doid_),
                     cls, static_cast<int>(i), static_cast<int>(n), GameKitUll(poid));
            }
        } else if (!haveBest) {
            // Takes the first item that is undeployed or of unknown location; later ones of this
            // kind don't replace it.
            best = poid;
            haveBest = true;
            ZLOG(sLog, 5, known ? u"%llu PickBestPoidFromEpobManager( %s ) -- bestSoFar2 = %d/%d %llu "
                                : u"%llu PickBestPoidFromEpobManager( %s ) -- bestSoFar3 = %d/%d %llu ",
                 GameKitUll(doid_), cls, static_cast<int>(i), static_cast<int>(n), GameKitUll(poid));
        }
    }
    if (!haveBest && haveFallback) {
        best = fallback;
        haveBest = true;
    }
    if (!haveBest) {
        ZLOG(sLog, 4, u"%llu Pilot owns no suitable epobs for this piece(%s).\n", GameKitUll(doid_), cls);
        return false;
    }
    ZLOG(sLog, 4, u"GK %llu Pilot's best choice for this piece(%s), is poid %lld.\n", GameKitUll(doid_), cls,
         static_cast<long long>(best));
    *out = best;
    return true;
}

// Finds the record of the piece that a component rests on. Component ids are slots offset by
// GameKitFirstPieceBlockId, so both ids are range-checked before the subtraction. Null means no
// parent piece, or a parent with an empty class.
const GamePieceStandardConfig* GameKitFramework1::restingParentRecord(u32 componentId) const
{
    if (componentId < GameKitFirstPieceBlockId || componentId > GameKitLastPieceBlockId)
        return nullptr;
    const u32 parent = pieceRecords_.pieces[componentId - GameKitFirstPieceBlockId].parentComponent;
    if (parent < GameKitFirstPieceBlockId || parent > GameKitLastPieceBlockId)
        return nullptr;
    const GamePieceStandardConfig& r = pieceRecords_.pieces[parent - GameKitFirstPieceBlockId];
    return GameKitText(r.pieceClass).empty() ? nullptr : &r;
}

// Tries the sources in order: free stock, the parent's default piece, then the pilot's own items.
// dropSoundClass_ is set before any of them, so it changes even when the result is false.
bool GameKitFramework1::pickBestPoid(const WChar* pieceClass, u32 componentId, u64* out)
{
    const WChar* cls = pieceClass ? pieceClass : u"";
    const std::u16string layout = GameKitText(pieceClassPropertiesFromPieceClass(cls));
    dropSoundClass_ = dropSoundOfLayoutClass(layout.c_str());
    u32 inUse = 0;
    // Pieces with poid 0 are the ones counted against the free stock.
    for (u32 s = 0; s < GameKitPieceSlots; ++s)
        if (pieces_[s] && pieceRecords_.pieces[s].piecePoid == 0 && GameKitText(pieceRecords_.pieces[s].pieceClass) == cls)
            ++inUse;
    u32 stock = 0;
    // A stock of 0 means unlimited. With a stock of 3, two pieces in use allow another, while
    // three send the search on to the next source.
    if (freeStockOfPieceClass(cls, &stock) && (stock == 0 || stock > inUse)) {
        ZLOG(sLog, 5, u"%llu PickBestPoid( %s ) -- checking stock: numInUse: %d, stock avail: %s", GameKitUll(doid_), cls,
             static_cast<int>(inUse), stock == 0 ? u"unlimited" : u"some");
        ZLOG(sLog, 4, u"%llu Pilot able to use free stock piece (%s) count: %d\n", GameKitUll(doid_), cls,
             static_cast<int>(stock));
        *out = 0;
        return true;
    }
    if (const GamePieceStandardConfig* parent = restingParentRecord(componentId)) {
        // A default piece takes the poid of the base it rests on, so it needs no item of its own.
        if (GameKitText(defaultPieceOfBase(GameKitText(parent->pieceClass).c_str(), layout.c_str())) == cls) {
            ZLOG(sLog, 4, u"%llu Pilot able to use free default piece (%s)\n", GameKitUll(doid_), cls);
            *out = parent->piecePoid;
            return true;
        }
    }
    return pickBestPoidFromEpobManager(cls, out);
}

// Asks the epob manager's descriptor first. If that has none, a default piece takes its parent's
// script, matching pickBestPoid, which gave it the parent's poid.
StringId GameKitFramework1::scriptForPoid(u64 poid, const WChar* pieceClass, u32 componentId)
{
    if (poid == 0)
        return StringIdNull;
    const std::u16string cls = pieceClass ? pieceClass : u"";
    if (PixEpobManager* epob = environment_ ? GetEpobManager(environment_) : nullptr) {
        std::u16string id = cls;
        PobExtensionDescriptor descriptor;
        if (epob->pieceDescriptorForPoid(poid, &id, &descriptor))
            return GetStringId(descriptor.script.c_str());
    }
    if (const GamePieceStandardConfig* parent = restingParentRecord(componentId)) {
        const std::u16string layout = GameKitText(pieceClassPropertiesFromPieceClass(cls.c_str()));
        if (GameKitText(defaultPieceOfBase(GameKitText(parent->pieceClass).c_str(), layout.c_str())) == cls)
            return StringId(parent->pieceScriptId);
    }
    return StringIdNull;
}

// Adds up owned entries, free stock classes and, where the parent offers one, its default piece
// for this layout.
u32 GameKitFramework1::countSwapChoices(const WChar* layoutClass, u32 slot)
{
    if (!layoutClass || !*layoutClass || slot >= GameKitPieceSlots)
        return 0;
    PixEpobManager* epob = environment_ ? GetEpobManager(environment_) : nullptr;
    u32 count = epob ? epob->numLayoutEntries(layoutClass) : 0;
    count += countFreeStockClasses(layoutClass, true);
    const GamePieceStandardConfig& r = pieceRecords_.pieces[slot];
    const GamePieceStandardConfig* parent = r.nodeIndex >= 1 && r.nodeIndex <= 254
                                                ? restingParentRecord(slot + GameKitFirstPieceBlockId)
                                                : nullptr;
    if (parent) {
        const std::u16string parentClass = GameKitText(parent->pieceClass);
        // Without a table for the parent's class the default can't be counted, so the total leaves
        // it out and the counts are marked stale.
        if (!pieceClassTable(parentClass.c_str()).isTable())
            swapChoicesStale_ = true;
        else if (!defaultPieceOfBase(parentClass.c_str(), layoutClass).isNull())
            ++count;
    }
    return count;
}

// Recounts every slot, writing 0 for empty slots, reference components and pieces without a class.
// If the kit type, zone or epob manager's sync state rules the recount out, the previous counts
// and flag stay in place.
void GameKitFramework1::updateFurnitureSwapChoices()
{
    PixEpobManager* epob = environment_ ? GetEpobManager(environment_) : nullptr;
    if (diraType_ != GameKitClob || !pilotInZone() || !epob || !epob->isSynced())
        return;
    pilotHasSwapChoices_ = false;
    for (u32 s = 0; s < GameKitPieceSlots; ++s) {
        u32 count = 0;
        if (pieces_[s] && !isReferenceComponent(s) && !GameKitText(pieceRecords_.pieces[s].pieceClass).empty()) {
            const std::u16string layout =
                GameKitText(pieceLayoutClassValue(s + GameKitFirstPieceBlockId));
            count = countSwapChoices(layout.c_str(), s);
        }
        // Limits the count to what a u8 holds: 300 is stored as 255, where a plain cast of 256
        // would give 0.
        swapChoiceCount_[s] = static_cast<u8>(std::min<u32>(count, 255));
        if (count > 1)
            pilotHasSwapChoices_ = true;
    }
    if (thisPlaceZoneIsKitZone() && pilotCanManipulate())
        ZLOG(sLog, 4, u"GK %llu Pilot has %s\n", GameKitUll(doid_),
             pilotHasSwapChoices_ ? u"at least one furniture swap choice." : u"no furniture swap choices.");
}
