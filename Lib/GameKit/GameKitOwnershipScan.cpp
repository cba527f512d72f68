// The source of truth's scan, some hours after the kit starts, of who possesses each piece's item:
// pieces whose item went to somebody who may not decorate here, or whose item allows fewer pieces
// than are deployed, are taken away or returned to their default.
#include "GameKit/GameKitFramework1.h"

#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitText.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Script/PixScriptEngine.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaRequestApi/Request.h"

static LogFacilityHandle sLog(u"GameKit");

void GameKitFramework1::startOwnershipScan()
{
    if (diraType_ != GameKitSob)
        return;
    ZLOG(sLog, 4, u"%llu starting ownership scan\n", GameKitUll(doid_));
    ownershipScanChecked_ = 0;
    ownershipScanRemoved_ = 0;
    cancelOwnershipScan();
    scanOwnershipFrom(0);
}

void GameKitFramework1::cancelOwnershipScan()
{
    if (PixRequest* r = ownershipScanRequest_) {
        ownershipScanRequest_ = nullptr;
        r->cancelRequest();
    }
    ownershipScanIndex_ = -1;
}

bool GameKitFramework1::scanOwnershipFrom(u32 index)
{
    for (u32 i = index; i < GameKitPieceSlots; ++i) {
        const u64 poid = pieceRecords_.pieces[i].piecePoid;
        if (!pieces_[i] || poid == 0)
            continue;
        PixAvManClient* c = newServiceRequest(poid, u"pobman", u"findpobpossessor");
        if (!c)
            break;
        ownershipScanIndex_ = static_cast<s32>(i);
        c->setXmlUser(this);
        c->httpQuery()->setNumericValue(u"poid", poid, true);
        ownershipScanRequest_ = c->avManClientRequest();
        ++ownershipScanChecked_;
        ownershipScanRequest_->startRequest();
        return true;
    }
    ownershipScanIndex_ = -1;
    ownershipScanRunning_ = false;
    ZLOG(sLog, 4, u"%llu ownership scan complete, checked %d pieces, removed %d\n", GameKitUll(doid_),
         static_cast<int>(ownershipScanChecked_), static_cast<int>(ownershipScanRemoved_));
    return false;
}

void GameKitFramework1::handleOwnershipScanResult(PoXmlElement* root, bool error)
{
    ownershipScanRequest_ = nullptr;
    if (diraType_ != GameKitSob || ownershipScanIndex_ < 0)
        return;
    const u32 index = static_cast<u32>(ownershipScanIndex_);
    const GamePieceStandardConfig& r = pieceRecords_.pieces[index];
    const u64 poid = r.piecePoid;
    const std::u16string pieceClass = GameKitText(r.pieceClass);
    const u32 component = index + GameKitFirstPieceBlockId;
    if (pieces_[index] && poid != 0) {
        const u64 owner = zoneOwnerDoid();
        u64 possessor = owner;
        if (root && !error) {
            if (PoXmlElement* success = root->nthTagElement(u"Success", 0)) {
                const u64 value = success->value() ? success->value()->uint64Value() : 0;
                if (value != 1) {
                    ZLOG(sLog, 3,
                         u"%llu handleOwnershipScanResult assuming piece index %d poid %llu un-owned since pob check "
                         u"returned success 0 with resultXML: %X",
                         GameKitUll(doid_), static_cast<int>(index), GameKitUll(poid), 0u);
                    possessor = 0;
                } else if (PoXmlElement* who = root->nthTagElement(u"Possessor", 0)) {
                    possessor = who->value() ? who->value()->uint64Value() : 0;
                }
            }
        }
        bool tooMany = false;
        if (componentDroppable(component)) {
            const s32 allowed = numPiecesSoldWithPoid(pieceClass.c_str(), poid);
            const u32 deployed = countPiecesWithPoid(pieceClass.c_str(), poid);
            if (allowed != -1 && static_cast<s64>(allowed) < static_cast<s64>(deployed)) {
                tooMany = true;
                ZLOG(sLog, 3, u"%llu Poid %llu (owned by %llu) . allows only %d of Piece %d (%s), but we found %d deployed.",
                     GameKitUll(doid_), GameKitUll(poid), GameKitUll(possessor), allowed, static_cast<int>(component),
                     pieceClass.c_str(), static_cast<int>(deployed));
            }
        }
        if (!activityZone_) {
            ZLOG(sLog, 3,
                 u"%llu Poid %llu (owned by %llu) . ActivityZone missing: unable to qualify piece %d (%s), so we are "
                 u"leaving it alone.",
                 GameKitUll(doid_), GameKitUll(poid), GameKitUll(possessor), static_cast<int>(component),
                 pieceClass.c_str());
        } else if ((possessor != owner && !playerCanManipulate(possessor)) || tooMany) {
            ZLOG(sLog, 3,
                 u"%llu Poid %llu (owned by %llu) no longer can be used here (owned by %llu), removing/reverting piece "
                 u"%d (%s) ",
                 GameKitUll(doid_), GameKitUll(poid), GameKitUll(owner), GameKitUll(possessor),
                 static_cast<int>(component), pieceClass.c_str());
            ++ownershipScanRemoved_;
            if (componentDroppable(component))
                pickUpComponent(component);
            else
                restoreComponentDefault(index);
        }
    }
    scanOwnershipFrom(index + 1);
}

s32 GameKitFramework1::numPiecesSoldWithPoid(const WChar* pieceClass, u64 poid)
{
    const ScriptValue table = pieceClassTable(pieceClass);
    if (!table.isTable()) {
        ZLOG(sLog, 3, u"%llu numPiecesSoldWithPoid( %llu ) piece %s returned 0 since PIECE not found in table \n",
             GameKitUll(doid_), GameKitUll(poid), pieceClass);
        return 0;
    }
    const ScriptValue list = scriptEngine_->getTableValue(table, ScriptValue("pobList"));
    if (!list.isTable())
        return 0;
    bool any = false;
    for (int n = 1;; ++n) {
        const ScriptValue entry = scriptEngine_->getTableValue(list, ScriptValue(n));
        if (entry.isNil())
            break;
        any = true;
        if (!entry.isTable()) {
            ZLOG(sLog, 3,
                 u"%llu numPiecesSoldWithPoid( %llu ) piece %s returned 0 since PIECE pobList entry was not a lua table \n",
                 GameKitUll(doid_), GameKitUll(poid), pieceClass);
            continue;
        }
        const ScriptValue p = scriptEngine_->getTableValue(entry, ScriptValue("poid"));
        const ScriptValue count = scriptEngine_->getTableValue(entry, ScriptValue("count"));
        if (!p.isNumber() || !count.isNumber()) {
            ZLOG(sLog, 5,
                 u"%llu numPiecesSoldWithPoid( %llu ) piece %s had mis-formatted poblist entry #%d ('poid' or 'count' "
                 u"field missing)\n",
                 GameKitUll(doid_), GameKitUll(poid), pieceClass, n);
            continue;
        }
        if (static_cast<u64>(static_cast<double>(p)) == poid) {
            const s32 c = static_cast<s32>(static_cast<double>(count));
            return c == 0 ? -1 : c;
        }
    }
    ZLOG(sLog, 3,
         any ? u"%llu numPiecesSoldWithPoid( %llu ) piece %s returned 0 since PIECE pobList did not include this poid \n"
             : u"%llu numPiecesSoldWithPoid( %llu ) piece %s returned 0 since PIECE pobList was empty \n",
         GameKitUll(doid_), GameKitUll(poid), pieceClass);
    return 0;
}

u32 GameKitFramework1::countPiecesWithPoid(const WChar* pieceClass, u64 poid) const
{
    u32 n = 0;
    for (u32 s = 0; s < GameKitPieceSlots; ++s)
        if (pieces_[s] && !pendingDelete_[s] && pieceRecords_.pieces[s].piecePoid == poid &&
            GameKitText(pieceRecords_.pieces[s].pieceClass) == (pieceClass ? pieceClass : u""))
            n += 1;
    return n;
}
