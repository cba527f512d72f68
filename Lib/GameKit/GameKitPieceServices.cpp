// What the kit tells its pieces and menus about piece classes: how many the pilot owns and uses,
// the display names, and the vehicle moves it queues.
#include "GameKit/GameKitFramework1.h"

#include "Env/EnvAccessors.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitText.h"
#include "Pob/EpobManager.h"
#include "Script/PixScriptEngine.h"

static LogFacilityHandle sLog(u"GameKit");

bool GameKitFramework1::ownedCountOfClass(const WChar* pieceClass, u32* count)
{
    *count = 0;
    u32 free = 0;
    const bool hasFreeStock = freeStockOfPieceClass(pieceClass, &free);
    if (hasFreeStock && free == 0)
        return true;
    if (!hasFreeStock)
        free = 0;
    PixEpobManager* epob = environment_ ? GetEpobManager(environment_) : nullptr;
    u64 items = 0;
    if (!epob || !epob->ownedCount(pieceClass, &items) || items == 0)
        return true;
    const u64 total = items + free;
    *count = total > 0xffffffffu ? 0xffffffffu : static_cast<u32>(total);
    return *count > 0;
}

u32 GameKitFramework1::countPiecesOfClass(const WChar* pieceClass)
{
    if (!pieceClass || !*pieceClass)
        return 0;
    const std::u16string wanted(pieceClass);
    u32 n = 0;
    for (u32 s = 0; s < GameKitPieceSlots; ++s)
        if (pieces_[s] && !pendingDelete_[s] && GameKitText(pieceRecords_.pieces[s].pieceClass) == wanted)
            ++n;
    return n;
}

u32 GameKitFramework1::remainingOfClass(const WChar* pieceClass)
{
    u32 owned = 0;
    if (!ownedCountOfClass(pieceClass, &owned))
        return 0;
    if (owned == 0)
        owned = maxPiecesAllowed();
    const u32 used = countPiecesOfClass(pieceClass);
    if (used <= owned)
        return owned - used;
    ZLOG(sLog, 3, u"%llu Of piece class %s we have used %d, but only own %d.\n", GameKitUll(doid_),
         pieceClass ? pieceClass : u"", static_cast<int>(used), static_cast<int>(owned));
    return 0;
}

StringId GameKitFramework1::pieceClassName(const WChar* pieceClass)
{
    const ScriptValue table = pieceClassTable(pieceClass);
    if (!table.isTable())
        return StringIdNull;
    const ScriptValue name = scriptEngine_->getTableValue(table, ScriptValue("name"));
    return name.isString() ? GetStringId(GameKitText(name).c_str()) : StringIdNull;
}

void GameKitFramework1::requestPickUp(u8 blockId)
{
    if (diraType_ != GameKitClob)
        return;
    ZLOG(sLog, 4, u"%llu pilot picking up gamepiece index #%d\n", GameKitUll(doid_),
         static_cast<int>(blockId) - static_cast<int>(GameKitFirstPieceBlockId));
    GameKitFrameworkDeve event{};
    event.code = hostMemberCode_ + 18;
    event.pickUp.component = blockId;
    sendEvent(event);
    playDropSound(u"GameKit/DropSounds/pickup_piece.ogg");
}

void GameKitFramework1::requestDecorate(bool enabled)
{
    GameKitFrameworkDeve event{};
    event.code = hostMemberCode_ + 23;
    event.decorate.enabled = enabled ? 1 : 0;
    sendEvent(event);
}

void GameKitFramework1::queueVehicleMove(u64 doid, u64 step, const Triple& position, const FastOri& orientation,
                                         bool bySeat)
{
    GameKitVehicleMove move;
    move.doid = doid;
    move.step = step;
    move.position = position;
    move.position.add(orientation.up());
    move.orientation = orientation;
    move.bySeat = bySeat;
    vehicleMoves_.emplace(doid, move);
}

void GameKitFramework1::onComponentReady(u8 blockId)
{
    if (blockId < GameKitFirstPieceBlockId || blockId > GameKitLastPieceBlockId)
        return;
    const u32 slot = blockId - GameKitFirstPieceBlockId;
    const GamePieceStandardConfig& record = pieceRecords_.pieces[slot];
    const std::u16string pieceClass = GameKitText(record.pieceClass);
    if (diraType_ == GameKitSob && pieces_[slot] && record.piecePoid != 0 && componentDroppable(blockId)) {
        const s32 allowed = numPiecesSoldWithPoid(pieceClass.c_str(), record.piecePoid);
        const u32 deployed = countPiecesWithPoid(pieceClass.c_str(), record.piecePoid);
        if (allowed != -1 && (allowed < 0 || static_cast<u32>(allowed) < deployed)) {
            ZLOG(sLog, 3,
                 u"%llu Poid %llu allows only %d of Piece (%s), but we found %d deployed. Client might be hacked. "
                 u"Removing piece #%d .",
                 GameKitUll(doid_), GameKitUll(record.piecePoid), static_cast<int>(allowed), pieceClass.c_str(),
                 static_cast<int>(deployed), static_cast<int>(slot));
            scheduleDeletePiece(blockId);
        }
    }
    ZLOG(sLog, 5, u"%lld Component %d (%s) is ready\n", static_cast<long long>(doid_), static_cast<int>(blockId),
         pieceClass.c_str());
    announceToLogic(blockId);
    if (pieces_[slot])
        controllerMan_.onPieceReady(slot, record.piecePoid);
    onLayoutPieceAppeared(blockId);
    swapChoicesStale_ = true;
    slotRecountRequested_ = true;
}

std::vector<GameKitVehicleMove> GameKitFramework1::vehicleMovesOf(u64 doid) const
{
    std::vector<GameKitVehicleMove> moves;
    const auto range = vehicleMoves_.equal_range(doid);
    for (auto it = range.first; it != range.second; ++it)
        moves.push_back(it->second);
    return moves;
}
