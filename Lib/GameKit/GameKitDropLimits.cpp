// What users may drop into a kit: singleton classes, per-kit layout-class limits and the zone's
// drop slots; the one path that sends a drop or placement to the source of truth, and the drop
// sounds.
#include "GameKit/GameKitFramework1.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitRegistrations.h"
#include "GameKit/GameKitText.h"
#include "GameKit/GameKitUtil.h"
#include "GuiMenuApi/PixGuiMenu.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Script/PixScriptEngine.h"
#include "SoundDriver/PixSoundManager3.h"
#include "Unicode/UniString.h"
#include "UnicodeApi/StdlibU.h"
#include "ZoneApi/PixThisPlaceManager.h"

#include <algorithm>

// Works out how much more a kit can hold and turns an accepted drop or placement into an event.
// The script's layout descriptors give a layout class its slot cost and an optional per-kit limit;
// recountSlotsUsed sums the costs into slotsUsed_, and houseDropLimit turns that sum into the room
// still left. dropPieceCommon asks dropRefusalText before it sends, while dropLimitCheck and
// singletonCheck put similar questions to a requester's drop. The piece in placingSlot_ is left
// out of the dropped total and the class count, so it does not compete with itself.
static LogFacilityHandle sLog(u"GameKit");

namespace {

constexpr u32 kNoParent = 255;
// Ceiling on the slots of all deployed pieces together, layout pieces included; the two limits
// below bear on dropped pieces alone.
constexpr u32 kDeployedPieceCapacity = 64;
constexpr s32 kMostDrops = 50;
constexpr s32 kMostDropsWithLayout = 30;
constexpr u32 kDropLimitHelpTopic = 253;
constexpr size_t kMessageCapacity = 256;
// Event codes are relative to hostMemberCode_, which dropPieceCommon adds just before sending.
constexpr u32 kDropEvent = 17;
constexpr u32 kPlaceEvent = 22;

// Indexes of the kit's registered messages.
constexpr u32 kOnlyDropMessage = 0;
constexpr u32 kOnlyPlaceMessage = 1;
constexpr u32 kOnlyPlacementDropMessage = 2;
constexpr u32 kCountsTowardsLimitMessage = 9;
constexpr u32 kNotEnoughSlotsMessage = 10;

// Indexed by sound class, so the order matters; entry 0 is also the fallback for a number past the
// end.
constexpr const WChar* kDropSounds[] = {
    u"GameKit/DropSounds/drop_default.ogg",           u"GameKit/DropSounds/drop_course_gate.ogg",
    u"GameKit/DropSounds/drop_course_goal.ogg",       u"GameKit/DropSounds/drop_course_ramp.ogg",
    u"GameKit/DropSounds/drop_course_leaderboard.ogg", u"GameKit/DropSounds/drop_furniture_small.ogg",
    u"GameKit/DropSounds/drop_furniture_medium.ogg",  u"GameKit/DropSounds/drop_furniture_seating.ogg",
};

std::u16string FormatMessage(u32 index, const PoxHttpQuery& args)
{
    // Zero-filled, so the result is an empty string if the formatter writes nothing.
    WChar text[kMessageCapacity] = {};
    DataDrivenSnprintfU(text, kMessageCapacity, GameKitMessage(index), args);
    return text;
}

}  // namespace

// Returns -1, meaning no limit, when the class has no descriptor or the descriptor holds no
// number. A limit of 0 is a real limit: no count is below 0, so perKitClassLimitAllows refuses the
// class altogether.
s32 GameKitFramework1::perGamekitLimit(const WChar* layoutClass)
{
    const ScriptValue descriptor = layoutDescriptor(layoutClass);
    if (!descriptor.isTable())
        return -1;
    const ScriptValue limit = scriptEngine_->getTableValue(descriptor, ScriptValue("perGamekitLimit"));
    return limit.isNumber() ? static_cast<s32>(static_cast<double>(limit)) : -1;
}

// Falls back to 1 when the descriptor or its number is missing, so a piece of an undescribed class
// still takes up room.
u32 GameKitFramework1::numSlots(const WChar* layoutClass)
{
    const ScriptValue descriptor = layoutDescriptor(layoutClass);
    if (!descriptor.isTable())
        return 1;
    const ScriptValue slots = scriptEngine_->getTableValue(descriptor, ScriptValue("numSlots"));
    return slots.isNumber() ? static_cast<u32>(static_cast<s32>(static_cast<double>(slots))) : 1;
}

void GameKitFramework1::recountSlotsUsed()
{
    const u32 previous = slotsUsed_;
    // Cleared before the loop, which sets it again if a piece cannot be costed yet; clearing it
    // afterwards would lose that request.
    slotRecountRequested_ = false;
    // The class tables are read once for the whole count (a piece's "layoutClass" property); the
    // count asks nothing that changes them.
    const ScriptValue classes = scriptGlobal("PIECE_CLASSES");
    const bool haveClasses = classes.isTable();
    const ScriptValue layoutKey("layoutClass");
    u8 sum = 0;
    for (u32 s = 0; s < GameKitPieceSlots; ++s) {
        const GamePieceStandardConfig& r = pieceRecords_.pieces[s];
        // Both 0 and 255 mean no parent. A piece attached to another, say with parent 7, adds
        // nothing of its own.
        if (r.parentComponent != 0 && r.parentComponent != kNoParent)
            continue;
        const WChar* pieceClass = r.pieceClass.isNull() ? nullptr : r.pieceClass.chars();
        if (!pieceClass || !*pieceClass || isReferencePieceClass(pieceClass, nullptr, nullptr) || !pieces_[s])
            continue;
        ScriptValue layout;
        if (haveClasses) {
            const ScriptValue table = pieceClassTableIn(classes, pieces_[s]->pieceClass().chars());
            if (table.isTable())
                layout = scriptEngine_->getTableValue(table, layoutKey);
        }
        const WChar* layoutClass = layout.isString() ? static_cast<const WChar*>(layout) : nullptr;
        // The layout class cannot be read yet, so the piece is left out of this sum and another
        // recount is requested rather than a cost guessed.
        if (!layoutClass || !*layoutClass)
            slotRecountRequested_ = true;
        else
            sum = static_cast<u8>(sum + numSlots(layoutClass));
    }
    slotsUsed_ = sum;
    // The menu is refreshed only on a change, as a recount often gives the same sum.
    if (slotsUsed_ != previous)
        refreshDropLimitDisplay_ = true;
}

// Null when no piece is being placed. Despite its name, pieceClassPropertiesFromPieceClass yields
// the layout class name here, which callers hand to numSlots.
StringId GameKitFramework1::placementLayoutClass()
{
    if (placingSlot_ >= GameKitPieceSlots || !pieces_[placingSlot_])
        return StringIdNull;
    const std::u16string pieceClass = GameKitText(records_.placement.pieceClassId);
    return pieceClassPropertiesFromPieceClass(pieceClass.c_str());
}

// Enforces the class's "singleton" number n. With n of 1 the pieces already out are picked up to
// make way for the new one; with a larger n the answer is false once n are out, so n = 3 admits a
// third piece and refuses a fourth. A missing table or number means no restriction, and a
// requester without rights gets true with nothing picked up, because doDrop tests the rights
// again.
bool GameKitFramework1::singletonCheck(u64 requester, const WChar* pieceClass)
{
    if (!playerCanManipulate(requester))
        return true;
    const ScriptValue table = pieceClassTable(pieceClass);
    if (!table.isTable())
        return true;
    const ScriptValue singleton = scriptEngine_->getTableValue(table, ScriptValue("singleton"));
    if (!singleton.isNumber())
        return true;
    const s32 n = static_cast<s32>(static_cast<double>(singleton));
    s32 i = 0;
    for (u32 s = 0; s < GameKitPieceSlots; ++s) {
        if (!pieces_[s] || GameKitText(pieceRecords_.pieces[s].pieceClass) != pieceClass)
            continue;
        ++i;
        // No early exit here: if several pieces of the class are out, each one is picked up.
        if (n == 1) {
            ZLOG(sLog, 4, u"%llu Automatically picking up singleton of pieceClass %s (id %d)\n", GameKitUll(doid_),
                 pieceClass, static_cast<int>(s + GameKitFirstPieceBlockId));
            pickUpComponent(s + GameKitFirstPieceBlockId);
        } else if (n > 1 && i >= n) {
            return false;
        }
    }
    return true;
}

// Tells whether one more piece of the class fits, not counting the piece in slot, which may be the
// very one asked about. With a limit of 3 and 3 pieces out, one of them in slot, the count drops
// to 2 and the answer is true. Pass an index outside the slots, such as 255, to exclude nothing.
bool GameKitFramework1::perKitClassLimitAllows(const WChar* layoutClass, u32 slot)
{
    const s32 limit = perGamekitLimit(layoutClass);
    if (limit < 0)
        return true;
    bool slotCounted = false;
    u32 count = countPiecesOfLayoutClass(layoutClass, slot, &slotCounted);
    if (slotCounted)
        --count;
    return count < static_cast<u32>(limit);
}

// The check made as the drop is carried out. It can send the requester a message as well as
// answer, so call it once per drop and only when the piece is about to be added.
bool GameKitFramework1::dropLimitCheck(u64 requester, const ScriptValue& classTable)
{
    if (!classTable.isTable())
        return false;
    const std::u16string pieceClass = GameKitText(scriptEngine_->getTableValue(classTable, ScriptValue("id")));
    const std::u16string layoutClass = GameKitText(pieceClassPropertiesFromPieceClass(pieceClass.c_str()));
    if (!perKitClassLimitAllows(layoutClass.c_str(), placingSlot_)) {
        ZLOG(sLog, 3, u"%llu ignore request to drop piece since class %s per-gamekit limit for reached (%d allowed)\n",
             GameKitUll(doid_), pieceClass.c_str(), static_cast<int>(perGamekitLimit(layoutClass.c_str())));
        return false;
    }
    const u32 need = numSlots(layoutClass.c_str());
    const s32 free = houseDropLimit();
    // Compared in 64 bits so that signed and unsigned values do not mix. With 2 slots free, a
    // class costing 3 is refused even though smaller pieces would still fit.
    if (static_cast<s64>(free) < static_cast<s64>(need)) {
        ZLOG(sLog, 3, u"%llu ignore request to drop piece since drop limit reached (%d dropped)\n", GameKitUll(doid_),
             static_cast<int>(countDroppedPieces()));
        return false;
    }
    // A class that costs more than one slot uses up the limit faster than users expect, so they
    // are told when they drop it.
    if (need > 1) {
        PoxHttpQuery args;
        args.setValue(u"classNamePlural", GameKitText(className(layoutClass.c_str(), true)).c_str(), true);
        args.setSignedNumericValue(u"numItems", static_cast<int>(need), true);
        const std::u16string text = FormatMessage(kCountsTowardsLimitMessage, args);
        // The path joins the piece class and the message's handle, so it differs from one piece
        // class to the next.
        const StringId path = SprintfStringId(
            u"%s%u", pieceClass.c_str(), PortableDataDrivenSprintfHandle(GameKitMessage(kCountsTowardsLimitMessage)));
        sendMessageWithHelpText(requester, text.c_str(), path.chars(), kDropLimitHelpTopic);
    }
    return true;
}

// Acts only on the GameKitClob side, once the menu exists and the pilot is in the zone; otherwise
// there is nothing to show.
void GameKitFramework1::refreshDropLimitDisplay()
{
    if (diraType_ != GameKitClob || !menuBuilt_ || !pilotInZone())
        return;
    // Clearing and freezing the layout act on deployed pieces only.
    if (PixGuiMenu* layout = menu_.layoutMenu) {
        const bool none = droppedPieceCount() == 0;
        for (u32 id : {menu_.clearLayoutId, menu_.freezeLayoutId})
            if (id != 0 && layout->widgetInMenu(id))
                layout->setTextGrayedOut(id, none);
    }
    PixThisPlaceManager* places = environment_ ? GetThisPlaceManager(environment_) : nullptr;
    PixGuiMenu* shown = places ? places->menu() : nullptr;
    // The gear entry is looked up in the menu showing now, which may be a different one without
    // that entry.
    if (!shown || menu_.gearId == 0 || !shown->widgetInMenu(menu_.gearId))
        return;
    const s32 limit = houseDropLimit();
    WChar status[100];
    SnprintfU(status, std::size(status), u"Drop limit: %d", static_cast<int>(limit));
    shown->setWidgetStatusText(menu_.gearId, status);
    shown->setTextGrayedOut(menu_.gearId, limit < 1);
}

// Slots that can still be filled by dropping, never negative. It is the smaller of two remainders:
// the kit's capacity less all slots used, and the drop allowance less the slots of dropped pieces.
// With an allowance of 50, 20 slots used, no layout and a 2-slot piece being placed, the
// remainders are 64 - 20 = 44 and 50 - 18 = 32, so the result is 32.
s32 GameKitFramework1::houseDropLimit()
{
    // Until the script and any layout nodes are in, the counts would mean nothing, so 0 holds back
    // drops.
    if (!kitScriptLoaded_ || (useLayout_ && !layoutNodes_))
        return 0;
    s32 maxAllowedDrops = std::min<s32>(static_cast<s32>(maxPiecesAllowed()), kMostDrops);
    s32 layoutNodes = 0;
    if (useLayout_) {
        std::vector<GameKitLayoutNodeRecord> nodes(GameKitPieceSlots);
        u32 count = 0;
        if (determineLayoutNodes(nodes.data(), GameKitPieceSlots, &count))
            layoutNodes = static_cast<s32>(count);
        // Replaces the figure from maxPiecesAllowed rather than capping it, so a kit with a layout
        // has an allowance of 30 whatever that call returned.
        maxAllowedDrops = kMostDropsWithLayout;
    }
    const s32 totDeployed = static_cast<s32>(slotsUsed());
    const s32 totFreeSlots = static_cast<s32>(kDeployedPieceCapacity) - totDeployed;
    // Layout pieces are in slotsUsed too, and are taken off at one slot per node to leave the
    // dropped ones.
    s32 totDropped = totDeployed - layoutNodes;
    if (placingSlot_ < GameKitPieceSlots && pieces_[placingSlot_]) {
        const StringId placing = placementLayoutClass();
        // The piece being placed is given back to the allowance only; totFreeSlots still counts it
        // as deployed.
        totDropped -= placing.isNull() ? 1 : static_cast<s32>(numSlots(placing.chars()));
    }
    const s32 freeDrSlot = maxAllowedDrops - totDropped;
    // The clamp to 0 lets dropRefusalText cast the result to unsigned; a negative value would turn
    // into a huge limit.
    const s32 limit = std::max(0, std::min(totFreeSlots, freeDrSlot));
    // With an allowance of 30, a result above 31 needs totDropped of -2 or less, which means the
    // layout has more nodes than slots in use; the figures are logged to show how that came about.
    if (useLayout_ && limit > 31)
        ZLOG(sLog, 3,
             u"%llu house drop limit %d with totDeployed=%d totFreeSlots=%d, totDropped=%d maxAllowedDrops=%d, "
             u"totDropped=%d, freeDrSlot=%d, skel_=%d",
             GameKitUll(doid_), limit, totDeployed, totFreeSlots, totDropped, maxAllowedDrops, totDropped, freeDrSlot,
             layoutNodes_ ? 1 : 0);
    return limit;
}

// Fills text and returns true when a drop must be refused; otherwise text is left alone. Room is
// tested before the class limit, so a full kit is the reason given when both apply.
bool GameKitFramework1::dropRefusalText(const WChar* layoutClass, u32 kind, std::u16string* text)
{
    const u32 need = numSlots(layoutClass);
    if (static_cast<u32>(houseDropLimit()) < need) {
        PoxHttpQuery args;
        args.setValue(u"classNamePlural", GameKitText(className(layoutClass, true)).c_str(), true);
        args.setSignedNumericValue(u"numItems", static_cast<int>(need), true);
        *text = FormatMessage(kNotEnoughSlotsMessage, args);
        return true;
    }
    if (!perKitClassLimitAllows(layoutClass, placingSlot_)) {
        PoxHttpQuery args;
        args.setSignedNumericValue(u"num", perGamekitLimit(layoutClass), true);
        args.setValue(u"class", GameKitText(className(layoutClass, false)).c_str(), true);
        // The wording follows kind: 1 and 2 are the two forms of placement, and other values are a
        // plain drop.
        const u32 message = kind == 1 ? kOnlyPlaceMessage : kind == 2 ? kOnlyPlacementDropMessage : kOnlyDropMessage;
        *text = FormatMessage(message, args);
        return true;
    }
    return false;
}

// Sends the request and returns true without waiting for an answer, so true means sent, not
// dropped. With checkLimits false, the refusal test and its message to the pilot are skipped.
bool GameKitFramework1::dropPieceCommon(const Triple& position, double heading, const WChar* pieceClass,
                                        const WChar* script, u64 poid, bool checkLimits, u32 kind, const WChar* sound,
                                        bool sinkFlag)
{
    const std::u16string layoutClass = GameKitText(pieceClassPropertiesFromPieceClass(pieceClass));
    std::u16string refusal;
    if (checkLimits && dropRefusalText(layoutClass.c_str(), kind, &refusal)) {
        showPilotMessage(refusal.c_str());
        return false;
    }
    GameKitFrameworkDeve event{};
    const GameKitWorldPos pos{position.x(), position.y(), position.z()};
    if (kind == 1 || kind == 2) {
        event.code = kPlaceEvent;
        GameKitPlace& p = event.place;
        p.pieceClassId = GameKitLeaky(pieceClass);
        p.pieceScriptId = GameKitLeaky(script);
        p.piecePoid = poid;
        p.pos = pos;
        p.heading = heading;
        // The helper's adjustment travels beside the position instead of being added to it, so the
        // receiver gets both.
        if (magicPlacementHelper_ && magicPlacementHelper_->isFudged()) {
            const Triple offset = magicPlacementHelper_->fudgeOffset();
            p.fudgePos = GameKitWorldPos{offset.x(), offset.y(), offset.z()};
            p.fudgeHeading = magicPlacementHelper_->fudgeHeading();
            p.isFudged = 1;
        } else {
            p.fudgePos = GameKitWorldPos{0, 0, 0};
            p.fudgeHeading = 0.0;
            p.isFudged = sinkFlag ? 1 : 0;
        }
        p.subcode = kind == 1 ? 0 : 1;
        ZLOG(sLog, 4, u"%llu dropPieceCommon sending deve to place a %s (poid %llu) at (%0.1f,%0.1f,%0.1f) on behalf of av %llu",
             GameKitUll(kitDoid()), pieceClass, GameKitUll(poid), position.x(), position.y(), position.z(),
             GameKitUll(pilotDoid()));
    } else {
        event.code = kDropEvent;
        GameKitDrop& d = event.drop;
        d.component = 0;
        d.pieceClassId = GameKitLeaky(pieceClass);
        d.pieceScriptId = GameKitLeaky(script);
        d.piecePoid = poid;
        d.pos = pos;
        d.heading = heading;
        d.skipSinkToGround = sinkFlag ? 1 : 0;
    }
    // Added once for both kinds of event; the copy kept below therefore holds the final code.
    event.code += hostMemberCode_;
    sendEvent(event);
    lastSentPlaceEvent_ = event;
    playDropSound(sound);
    return true;
}

const WChar* GameKitFramework1::dropSoundOfClass(u32 soundClass)
{
    return kDropSounds[soundClass < std::size(kDropSounds) ? soundClass : 0];
}

// A null or empty name plays nothing. The special name "TakeDropSoundFromClass" is not a sound
// path: it is swapped for the class's own sound, played at 0.85 instead of 0.5.
void GameKitFramework1::playDropSound(const WChar* name)
{
    double volume = 0.5;
    if (name && std::u16string(name) == u"TakeDropSoundFromClass") {
        name = dropSoundOfClass();
        volume = 0.85;
    }
    if (!name || !*name)
        return;
    if (PixSoundManager3* sounds = environment_ ? GetSoundManager3(environment_) : nullptr)
        sounds->playOneShotDirect(GetStringId(name), volume, 0.0, 0.0, 0);
}
