// What the kit tells its pieces and menus about piece classes: how many the pilot owns and uses,
// the display names, a piece's menu (its commands or its swap choices), carrying a piece, and the
// vehicle moves it queues.
#include "GameKit/GameKitFramework1.h"

#include "Env/EnvAccessors.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitText.h"
#include "Pob/EpobManager.h"
#include "Script/PixScriptEngine.h"
#include "LogApi/PixSysMesgSender.h"

// Works out how many pieces of a class the pilot may still place, builds and runs each piece's
// menu, and starts the carrying of a placed piece. A menu has two forms: the piece's commands, or
// in decorator mode a list of swap choices that has to be opened first. pieceIsSwappable gives the
// number of entries, pieceChoiceLabel describes one of them, and notifySwapRequest acts on the one
// picked, all three reading the same open bit in slotFlags_. Pieces that become ready are checked
// against their item's allowance before the logic and the controllers hear of them.
static LogFacilityHandle sLog(u"GameKit");

namespace {

// Bit in slotFlags_ that marks a slot whose swap choices are open. The other bits of that byte
// belong to other code, so it is set and cleared by masking.
constexpr u8 kChoicesOpen = 0x01;
constexpr const WChar* kNoMoreItems = u"You do not own any more items of this kind.";

// Both ends are included. Callers test this before subtracting GameKitFirstPieceBlockId, because
// an id below the range would give an index outside the slot arrays.
bool IsPieceComponent(u32 id)
{
    return id >= GameKitFirstPieceBlockId && id <= GameKitLastPieceBlockId;
}

}  // namespace

// A true result with a count of zero means that no particular number was found, and
// remainingOfClass then uses the kit's general limit. Otherwise the count is owned items plus free
// stock, so 3 items and 2 free give 5.
bool GameKitFramework1::ownedCountOfClass(const WChar* pieceClass, u32* count)
{
    *count = 0;
    u32 free = 0;
    const bool hasFreeStock = freeStockOfPieceClass(pieceClass, &free);
    if (hasFreeStock && free == 0)
        return true;
    // A class without free stock adds nothing, whatever the lookup left in the variable.
    if (!hasFreeStock)
        free = 0;
    PixEpobManager* epob = environment_ ? GetEpobManager(environment_) : nullptr;
    u64 items = 0;
    if (!epob || !epob->ownedCount(pieceClass, &items) || items == 0)
        return true;
    // The sum is made in 64 bits and capped, so a total too large for 32 bits reads as 0xffffffff
    // instead of wrapping to a small count.
    const u64 total = items + free;
    *count = total > 0xffffffffu ? 0xffffffffu : static_cast<u32>(total);
    return *count > 0;
}

// Goes by the class in the record and skips pieces awaiting deletion, so scheduling a delete
// lowers the count before the piece is gone.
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
    // Zero stands for no specific count here, not for none left.
    if (owned == 0)
        owned = maxPiecesAllowed();
    const u32 used = countPiecesOfClass(pieceClass);
    // With 5 owned and 3 used the answer is 2. With 6 used the unsigned subtraction would wrap to
    // a huge number, so that case is logged and answered with 0.
    if (used <= owned)
        return owned - used;
    ZLOG(sLog, 3, u"%llu Of piece class %s we have used %d, but only own %d.\n", GameKitUll(doid_),
         pieceClass ? pieceClass : u"", static_cast<int>(used), static_cast<int>(owned));
    return 0;
}

// Reads the "name" entry of the class's script table; a class without a table, or whose name is
// not a string, gives a null id.
StringId GameKitFramework1::pieceClassName(const WChar* pieceClass)
{
    const ScriptValue table = pieceClassTable(pieceClass);
    if (!table.isTable())
        return StringIdNull;
    const ScriptValue name = scriptEngine_->getTableValue(table, ScriptValue("name"));
    return name.isString() ? GetStringId(GameKitText(name).c_str()) : StringIdNull;
}

// Acts on the GameKitClob side only. It sends the request and plays the sound, but leaves the slot
// and its record as they are.
void GameKitFramework1::requestPickUp(u8 blockId)
{
    if (diraType_ != GameKitClob)
        return;
    ZLOG(sLog, 4, u"%llu pilot picking up gamepiece index #%d\n", GameKitUll(doid_),
         static_cast<int>(blockId) - static_cast<int>(GameKitFirstPieceBlockId));
    GameKitFrameworkDeve event{};
    event.code = hostMemberCode_ + 18;
    // The event carries the block id, while the log line above shows the zero-based slot index.
    event.pickUp.component = blockId;
    sendEvent(event);
    playDropSound(u"GameKit/DropSounds/pickup_piece.ogg");
    refreshDropLimitDisplay();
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
    // The offset follows the up direction of the pose itself, so a tilted pose is shifted along
    // its tilt.
    move.position.add(orientation.up());
    move.orientation = orientation;
    move.bySeat = bySeat;
    vehicleMoves_.emplace(doid, move);
}

// Runs once a component can be used: the allowance check comes first, then the logic, the
// controllers and the layout are told in that order.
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
        // An allowance of -1 means no limit, and any other negative value allows nothing. The sign
        // is tested before the cast, since -2 as unsigned would pass for a very large allowance.
        // With 2 allowed and 3 deployed, the piece is scheduled for deletion.
        if (allowed != -1 && (allowed < 0 || static_cast<u32>(allowed) < deployed)) {
            ZLOG(sLog, 3,
                 u"%llu Poid %llu allows only %d of Piece (%s), but we found %d deployed. Client might be hacked. "
                 u"Removing piece #%d .",
                 GameKitUll(doid_), GameKitUll(record.piecePoid), static_cast<int>(allowed), pieceClass.c_str(),
                 static_cast<int>(deployed), static_cast<int>(slot));
            // This only marks the slot, so the piece is still there for the announcements below.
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

// Returns copies and leaves the queue as it is, so asking twice gives the same moves; a doid with
// none gives an empty list.
std::vector<GameKitVehicleMove> GameKitFramework1::vehicleMovesOf(u64 doid) const
{
    std::vector<GameKitVehicleMove> moves;
    const auto range = vehicleMoves_.equal_range(doid);
    for (auto it = range.first; it != range.second; ++it)
        moves.push_back(it->second);
    return moves;
}

// Returns how many menu entries the piece has at the moment. Outside decorator mode, or for a
// droppable piece, these are its commands. Otherwise four choices count as 1 while closed, for the
// entry that opens them, and as 4 once open.
u32 GameKitFramework1::pieceIsSwappable(u8 componentId, const WChar* pieceClass, bool* swapFlag)
{
    if (swapFlag)
        *swapFlag = false;
    if (!pieceClass || !*pieceClass || !IsPieceComponent(componentId))
        return 0;
    const u32 slot = componentId - GameKitFirstPieceBlockId;
    // Set before the checks that follow, so the caller learns whether the choices are open even
    // when the count comes back as 0.
    if (swapFlag)
        *swapFlag = (slotFlags_[slot] & kChoicesOpen) != 0;
    if (!pieces_[slot])
        return 0;
    if (!decoratorMode_ || componentDroppable(componentId))
        return commandCount(componentId);
    if (isReferenceComponent(slot))
        return 0;
    const std::u16string layout = GameKitText(pieceClassPropertiesFromPieceClass(pieceClass));
    const u32 n = countSwapChoices(layout.c_str(), slot);
    // Both the fresh count and the stored one must reach two; with less to choose from, the piece
    // falls back to its commands.
    if (n < 2 || swapChoiceCount_[slot] < 2)
        return commandCount(componentId);
    return (slotFlags_[slot] & kChoicesOpen) ? n : 1;
}

// The entry numbers run through three sources in a row: the listed layout entries, the free stock
// classes, then the default piece of the parent. The order and the counts have to agree with
// countSwapChoices, or a pick would land on a different piece than the menu showed.
bool GameKitFramework1::pieceChoiceLabel(u8 componentId, const WChar* pieceClass, u32 entry, GameKitPieceChoice* out)
{
    if (!IsPieceComponent(componentId))
        return false;
    const u32 slot = componentId - GameKitFirstPieceBlockId;
    if (!decoratorMode_ || componentDroppable(componentId))
        return commandLabel(componentId, entry, out);
    // While closed there is a single entry, so the entry number is ignored and only the label is
    // filled in.
    if (!(slotFlags_[slot] & kChoicesOpen)) {
        out->label = GetStringId(u" Show choices ");
        return true;
    }
    const std::u16string layout = GameKitText(pieceClassPropertiesFromPieceClass(pieceClass ? pieceClass : u""));
    if (layout.empty())
        return false;
    u32 k = entry;
    PixEpobManager* epob = environment_ ? GetEpobManager(environment_) : nullptr;
    const u32 listed = epob ? epob->numLayoutEntries(layout.c_str()) : 0;
    if (k < listed) {
        PobExtensionDescriptor d;
        if (!epob->layoutEntry(layout.c_str(), k, &d))
            return false;
        out->pieceClass = GetStringId(d.id.c_str());
        out->layoutClass = GetStringId(d.layoutClass.c_str());
        out->label = GetStringId(d.name.c_str());
        out->scriptId = GetStringId(d.script.c_str());
        return true;
    }
    // With 3 listed entries and 2 free stock classes, entry 4 becomes index 1 in the free stock,
    // and entry 5 falls through to the parent's default.
    k -= listed;
    if (k < countFreeStockClasses(layout.c_str(), true)) {
        GameKitFreeStockClass free;
        if (!nthFreeStockClass(layout.c_str(), k, &free, true))
            return false;
        out->pieceClass = GetStringId(free.pieceClass.c_str());
        out->layoutClass = GetStringId(free.layoutClass.c_str());
        out->label = GetStringId(free.name.c_str());
        return true;
    }
    // The parent's default piece for this layout class.
    const GamePieceStandardConfig& r = pieceRecords_.pieces[slot];
    // The parent must be a piece block before its id is turned into a slot index; a piece without
    // a parent has no default to offer.
    if (r.parentComponent == 0 || r.parentComponent == GameKitNoBlockId || !IsPieceComponent(r.parentComponent))
        return false;
    const GamePieceStandardConfig& parent = pieceRecords_.pieces[r.parentComponent - GameKitFirstPieceBlockId];
    const std::u16string parentClass = GameKitText(parent.pieceClass);
    if (parentClass.empty())
        return false;
    const StringId defaultPiece = defaultPieceOfBase(parentClass.c_str(), layout.c_str());
    if (defaultPiece.isNull())
        return false;
    out->pieceClass = defaultPiece;
    out->layoutClass = GetStringId(layout.c_str());
    out->label = pieceClassName(defaultPiece.chars());
    // The default piece takes over the script in its parent's record.
    out->scriptId = StringId(parent.pieceScriptId);
    return true;
}

// In decorator mode a swap takes two calls: the first opens the choices of the slot, the second
// picks one of them. In the other cases the entry is a command and runs at once.
void GameKitFramework1::notifySwapRequest(u8 componentId, u32 entry)
{
    if (!IsPieceComponent(componentId))
        return;
    const u32 slot = componentId - GameKitFirstPieceBlockId;
    if (!decoratorMode_ || componentDroppable(componentId)) {
        executeCommand(componentId, entry);
        return;
    }
    if (!(slotFlags_[slot] & kChoicesOpen)) {
        // Opening one slot's choices closes those of all the others.
        for (u32 s = 0; s < GameKitPieceSlots; ++s)
            slotFlags_[s] = static_cast<u8>(slotFlags_[s] & ~kChoicesOpen);
        slotFlags_[slot] |= kChoicesOpen;
        return;
    }
    const std::u16string pieceClass = pieces_[slot] ? GameKitText(pieces_[slot]->pieceClass()) : std::u16string();
    GameKitPieceChoice choice;
    if (pieceChoiceLabel(componentId, pieceClass.c_str(), entry, &choice)) {
        const std::u16string chosenClass = GameKitText(choice.pieceClass);
        u64 poid = 0;
        // The menu entry names only a class; this finds the owned item that will stand for it.
        // Without one, the pilot is told that there are no more.
        if (pickBestPoid(chosenClass.c_str(), componentId, &poid)) {
            std::u16string script = GameKitText(choice.scriptId);
            const std::u16string itemScript = GameKitText(scriptForPoid(poid, chosenClass.c_str(), componentId));
            // The item decides the script. If it differs from the menu's, it replaces it, so that
            // the script and poid in the request belong together.
            if (itemScript != script) {
                ZLOG(sLog, 3, u"%llu NotifySwapRequest changing script from %s to %s to match poid %llu",
                     GameKitUll(doid_), script.c_str(), itemScript.c_str(), GameKitUll(poid));
                script = itemScript;
            }
            sendSwapRequest(componentId, chosenClass.c_str(), script.c_str(), poid);
            playDropSound(u"GameKit/DropSounds/swap_piece.ogg");
        } else if (PixSysMesgSender* sender = GetSysMesgSender(environment_)) {
            sender->sendSysMesg(pilotDoid(), 2, kNoMoreItems);
        } else {
            ZLOG(sLog, 3, u"%llu, could not inform user that they have no more pieces to swap\n", GameKitUll(doid_));
        }
    }
    pickedUpExisting_ = false;
}

// Picks up a placed piece and at once starts placing the same one again, with its class, script
// and poid.
void GameKitFramework1::takePieceToCarry(u8 blockId)
{
    if (diraType_ == GameKitSob || !IsPieceComponent(blockId))
        return;
    PixGamePiece* piece = pieces_[blockId - GameKitFirstPieceBlockId];
    if (!piece)
        return;
    // These are copied before requestPickUp, so the drop below does not depend on the piece still
    // being there.
    const std::u16string pieceClass = GameKitText(piece->pieceClass());
    const std::u16string script = GameKitText(piece->scriptName());
    const u64 poid = piece->poid();
    pickedUpExisting_ = true;
    // Reset first, so that a posOri that writes nothing leaves the identity pose and not that of
    // an earlier carry.
    placementPos_ = Triple(0, 0, 0);
    placementOri_ = FastOri::identity();
    piece->posOri(&placementPos_, &placementOri_);
    requestPickUp(blockId);
    Triple position(0, 0, 0);
    FastOri orientation = FastOri::identity();
    double heading = 0.0;
    // Without a pose relative to the pilot, the carry starts at the origin with heading 0. The
    // orientation is only received here; the drop takes the heading.
    if (!pilotRelativePose(Triple(0, 0, 0), &position, &orientation, &heading)) {
        position = Triple(0, 0, 0);
        heading = 0.0;
    }
    carryStarted_ = true;
    dropPieceCommon(position, heading, pieceClass.c_str(), script.c_str(), poid, false, 1,
                    u"GameKit/DropSounds/take_out_piece.ogg", false);
}
