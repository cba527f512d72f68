// The kit's side of the piece controllers: its slots as the controller manager sees them.
#include "GameKit/GameKitFramework1.h"

#include "GameKit/GameKitText.h"

// Gives the piece controllers slot-indexed access to the kit's piece records and passes their
// changes back into those records. The getters answer a null id or zero for a slot out of range,
// and the setters hand null scripts on as empty text. Record changes reach the controller manager
// through notifyControllersOfSlot.
StringId GameKitFramework1::slotPieceClass(u32 slot)
{
    if (slot >= GameKitPieceSlots)
        return StringIdNull;
    return GetStringId(GameKitText(pieceRecords_.pieces[slot].pieceClass).c_str());
}

u64 GameKitFramework1::slotPiecePoid(u32 slot)
{
    return slot < GameKitPieceSlots ? pieceRecords_.pieces[slot].piecePoid : 0;
}

StringId GameKitFramework1::slotPieceScript(u32 slot)
{
    if (slot >= GameKitPieceSlots)
        return StringIdNull;
    const std::u16string script = GameKitText(pieceRecords_.pieces[slot].pieceScriptId);
    return script.empty() ? StringIdNull : GetStringId(script.c_str());
}

void GameKitFramework1::setSlotScript(u32 slot, const StringId& script)
{
    setComponentScript(slot, script.isNull() ? u"" : script.chars());
}

void GameKitFramework1::addControlledPiece(u32 slot, const WChar* pieceClass, const StringId& script, u64 poid)
{
    addNewPiece(slot, pieceClass, 0);
    // Parent 255 and node -1 both mean unattached, so the piece starts at the kit's origin with
    // heading 0.
    setComponentRecord(slot, pieceClass, script.isNull() ? u"" : script.chars(), poid, Triple(0, 0, 0), 0.0, 255, -1);
}

bool GameKitFramework1::slotScriptLoaded(const StringId& script, u64 poid)
{
    return isScriptLoaded(script.isNull() ? u"" : script.chars(), poid);
}

void GameKitFramework1::notifyControllersOfSlot(u32 slot)
{
    if (slot >= GameKitPieceSlots || !pieces_[slot])
        return;
    const GamePieceStandardConfig& r = pieceRecords_.pieces[slot];
    // The first notice for a slot announces a creation and later ones a config change; removePiece
    // clears the flag so that the next occupant is announced afresh.
    if (!controllerKnowsPiece_[slot]) {
        controllerKnowsPiece_[slot] = true;
        controllerMan_.onPieceCreated(slot, slotPieceClass(slot), r.piecePoid);
    } else {
        controllerMan_.onPieceConfigChanged(slot, r.piecePoid);
    }
}
