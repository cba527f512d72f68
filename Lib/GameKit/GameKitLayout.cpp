// Pieces laid out from the host model's named nodes: the layout load, default pieces, the pass
// that keeps resting pieces at their height over what they rest on, and the once-per-run check
// of a furniture kit's pieces against its nodes.
#include "GameKit/GameKitFramework1.h"

#include "Fid/Fid.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitText.h"
#include "GameKit/GameKitUtil.h"
#include "HostApi/PiWobPresence.h"
#include "Script/PixScriptEngine.h"

#include <cmath>

// Keeps the kit's pieces in step with the host model's layout nodes and with the heights at which
// pieces come to rest. loadLayout makes pieces from nodes, and furnitureSanityCheck later compares
// the two, picking up strays and filling empty nodes. The rehash pass goes through the slots over
// repeated stepRehashPass calls, and rehashPieceHeight records where a piece has sunk to. Results
// are written through setComponentRecord in kit coordinates. slotFlags_ and the resting entries,
// kept in blocks of 32 slots, carry state between these steps.
static LogFacilityHandle sLog(u"GameKit");

namespace {

constexpr u32 kNoParent = 255;
// Marks an entry of restingPieceIndex that rests on no other piece; any other value is a slot
// number.
constexpr u32 kNoRestingPiece = 127;
constexpr u32 kNoSlot = 255;
constexpr u32 kMaxRestingDepth = 111;
// A bit of slotFlags_, like the three below. startRehashPass clears this bit alone, so the others
// outlast the start of a new pass.
constexpr u8 kRehashDone = 0x02;
// While set, the next height the piece sinks to becomes its persistent height. rehashPieceHeight
// clears the bit once it has recorded that.
constexpr u8 kPlacedByUser = 0x04;
constexpr u8 kRehashGaveUp = 0x08;
constexpr u8 kRehashRewrote = 0x10;
// Counted in the units of currentStep(), from sanityCheckStep_.
constexpr s64 kSanityCheckDelay = 9000;

// Keeps the heading alone; pitch and roll of a node are dropped.
double HeadingOf(const FastOri& orientation)
{
    double h = 0.0, p = 0.0, r = 0.0;
    orientation.hpr(&h, &p, &r);
    return NormalizeGameKitHeading(h);
}

}  // namespace

void GameKitFramework1::setLayoutNodes(PixGameKitLayoutNodes* nodes)
{
    FidObjectScope inKit(this);
    PixGameKitLayoutNodes* previous = layoutNodes_;
    layoutNodes_ = nodes;
    // Replacing one node set by another counts as a change. Setting the first one, clearing it or
    // passing the same one again leaves the pieces alone.
    if (previous && nodes && nodes != previous)
        onSkeletonChanged();
}

void GameKitFramework1::onSkeletonChanged()
{
    if (diraType_ != GameKitSob || !useLayout_)
        return;
    for (u32 s = 0; s < GameKitPieceSlots; ++s)
        if (pieces_[s])
            pickUpComponent(s + GameKitFirstPieceBlockId);
    // Set after the pieces have been picked up, so the layout counts as neither loaded nor placed
    // and can be built again from the new nodes.
    layoutLoaded_ = false;
    layoutNotYetPlaced_ = true;
}

void GameKitFramework1::writeRestingEntry(u32 slot, double persistentY)
{
    setPieceRooted(slot, true);
    setPiecePersistentY(slot, persistentY);
}

// True means that the layout class is known. *table can still be something other than a table when
// the default piece is not defined, so callers test both. layoutNodes_ is used unchecked and must
// be set.
bool GameKitFramework1::layoutNodeAt(u32 node, std::u16string* layoutClass, std::u16string* pieceClass,
                                     ScriptValue* table)
{
    SplitLayoutNodeName(layoutNodes_->nodeName(node), layoutClass, pieceClass);
    bool layoutKnown = false;
    *table = nodeClassTable(*layoutClass, *pieceClass, &layoutKnown);
    return layoutKnown;
}

void GameKitFramework1::loadLayout()
{
    // Returns before layoutLoaded_ is set, so a call made too early, without nodes or the script's
    // table, does not count as a load.
    if (!layoutNodes_ || !scriptGlobal("LAYOUT_CLASSES").isTable())
        return;
    // Set before the loop, so running out of free slots still counts as loaded.
    layoutLoaded_ = true;
    const u32 n = layoutNodes_->nodeCount();
    for (u32 i = 0; i < n; ++i) {
        const WChar* name = layoutNodes_->nodeName(i);
        std::u16string layout, piece;
        SplitLayoutNodeName(name, &layout, &piece);
        ZLOG(sLog, 5, u"%llu LoadLayout(layout:%s default:%s)\n", GameKitUll(doid_), layout.c_str(), piece.c_str());
        GameKitResolvedNode resolved;
        if (!resolveLayoutNode(name, &resolved))
            continue;
        const u32 slot = firstFreeSlot();
        if (slot == kNoSlot) {
            ZLOG(sLog, 2, u"%llu LoadLayout: no free slot left for node %d (%s), the remaining nodes make no piece\n",
                 GameKitUll(doid_), static_cast<int>(i), name ? name : u"");
            return;
        }
        // The piece is made first, then its record, then its resting entry; furnitureSanityCheck
        // keeps the same order.
        addNewPiece(slot, resolved.id.c_str(), 0);
        Triple position(0, 0, 0);
        FastOri orientation = FastOri::identity();
        layoutNodes_->nodePose(i, &position, &orientation);
        setComponentRecord(slot, resolved.id.c_str(), resolved.scriptName.c_str(), resolved.poid, position,
                           HeadingOf(orientation), kNoParent, -1);
        // The node's own height becomes the persistent height, and the piece is marked rooted.
        writeRestingEntry(slot, position.y());
    }
}

// Finds the default in one of two ways: from a layout node close to the recorded position, or,
// without a layout, from the node of the parent piece to which the component is attached.
StringId GameKitFramework1::getComponentDefaultPieceClass(u32 componentId)
{
    if (refuseComponent(componentId, u"getComponentDefaultPieceClass"))
        return StringIdNull;
    const GamePieceStandardConfig& r = pieceRecords_.pieces[componentId - GameKitFirstPieceBlockId];
    if (useLayout_ && layoutNodes_) {
        if (!scriptGlobal("LAYOUT_CLASSES").isTable())
            return StringIdNull;
        const std::u16string own = GameKitText(pieceLayoutClassValue(componentId));
        const u32 n = layoutNodes_->nodeCount();
        for (u32 i = 0; i < n; ++i) {
            std::u16string layout, piece;
            ScriptValue table;
            if (!layoutNodeAt(i, &layout, &piece, &table))
                continue;
            if (!table.isTable()) {
                ZLOG(sLog, 3, u"%llu getComponentDefaultPieceClass( id:%u ) unable to find layout class: %s\n",
                     GameKitUll(doid_), componentId, own.c_str());
                continue;
            }
            Triple position(0, 0, 0);
            FastOri orientation = FastOri::identity();
            layoutNodes_->nodePose(i, &position, &orientation);
            const double dx = r.pos.localX - position.x(), dy = r.pos.localY - position.y(),
                         dz = r.pos.localZ - position.z();
            // Compares the squared distance, so the limit is about 0.707. Offsets of 0.5 and 0.4
            // on two axes give 0.41 and pass; 0.6 and 0.5 give 0.61 and fail. The layout class
            // must match too, and the first such node wins, even if a later one is nearer.
            if (dx * dx + dy * dy + dz * dz < 0.5 && layout == own)
                return GetStringId(piece.c_str());
        }
        return StringIdNull;
    }
    if (r.parentComponent >= GameKitFirstPieceBlockId && r.parentComponent <= GameKitLastPieceBlockId) {
        const u32 parentSlot = r.parentComponent - GameKitFirstPieceBlockId;
        // The record counts nodes from 1 while nodePieceClass counts from 0: 1 to 254 become 0 to
        // 253, and 0 and 255 name no node.
        if (!GameKitText(pieceRecords_.pieces[parentSlot].pieceClass).empty() && pieces_[parentSlot] && r.nodeIndex >= 1 &&
            r.nodeIndex <= 254)
            return pieces_[parentSlot]->nodePieceClass(r.nodeIndex - 1);
    }
    return StringIdNull;
}

// Reference and droppable components have no default place, so they count as not at default. One
// of them is enough to make allComponentsAtDefault false, while a kit without pieces gives true.
bool GameKitFramework1::isComponentAtDefault(u32 slot)
{
    if (slot >= GameKitPieceSlots || isReferenceComponent(slot) ||
        componentDroppable(slot + GameKitFirstPieceBlockId))
        return false;
    const StringId d = getComponentDefaultPieceClass(slot + GameKitFirstPieceBlockId);
    return !d.isNull() && GameKitText(d) == GameKitText(pieceRecords_.pieces[slot].pieceClass);
}

bool GameKitFramework1::allComponentsAtDefault()
{
    for (u32 s = 0; s < GameKitPieceSlots; ++s)
        if (pieces_[s] && !isComponentAtDefault(s))
            return false;
    return true;
}

void GameKitFramework1::restoreComponentDefault(u32 slot)
{
    if (refuseSlot(slot, u"restoreComponentDefault"))
        return;
    const u32 id = slot + GameKitFirstPieceBlockId;
    const StringId d = getComponentDefaultPieceClass(id);
    // A copy, so that the position, heading, parent and node index passed on below are those from
    // before the record is rewritten.
    const GamePieceStandardConfig r = pieceRecords_.pieces[slot];
    if (d.isNull() || GameKitText(d) == GameKitText(r.pieceClass))
        return;
    const std::u16string script = GameKitText(parentScriptOfComponent(id));
    // Class, script and poid change while the pose and parent stay. The node index goes back to
    // counting from 0: a recorded 5 is passed as 4, and 0 or 255 as -1.
    setComponentRecord(slot, d.chars(), script.c_str(), parentPoidOfComponent(id),
                       Triple(r.pos.localX, r.pos.localY, r.pos.localZ), r.heading, r.parentComponent,
                       r.nodeIndex >= 1 && r.nodeIndex <= 254 ? static_cast<int>(r.nodeIndex) - 1 : -1);
}

void GameKitFramework1::restoreFurnitureToDefault(u64 poid, u64 deployedDoid)
{
    FidObjectScope inKit(this);
    ZLOG(sLog, 4, u"GK%llu was told that poid: %lld, is now deployed at: %lld\n", GameKitUll(doid_),
         static_cast<long long>(poid), static_cast<long long>(deployedDoid));
    // Nothing is done for a poid of 0 or when the new location is this very kit, since the piece
    // then belongs here.
    if (poid == 0 || deployedDoid == kitDoid() || diraType_ != GameKitSob)
        return;
    // Runs through the whole table without stopping at the first match, so several slots with the
    // same poid are all handled.
    for (u32 s = 0; s < GameKitPieceSlots; ++s) {
        if (!pieces_[s] || pieceRecords_.pieces[s].piecePoid != poid || isReferenceComponent(s))
            continue;
        rescanOwnedItems_ = true;
        const u32 id = s + GameKitFirstPieceBlockId;
        const bool droppable = componentDroppable(id);
        if (!logic_)
            ZLOG(sLog, 4,
                 u"%llu Restoring furniture to default (from poid %lld) for which it is not the deployed location "
                 u"(now %lld)\n",
                 GameKitUll(doid_), static_cast<long long>(poid), static_cast<long long>(deployedDoid));
        else if (droppable)
            ZLOG(sLog, 4,
                 u"%llu Auto-picking up gamepiece id %d (from poid %lld) for which it is not the deployed location "
                 u"(now %lld)\n",
                 GameKitUll(doid_), static_cast<int>(id), static_cast<long long>(poid),
                 static_cast<long long>(deployedDoid));
        // A droppable piece is taken out of the kit; a fixed one keeps its place and returns to
        // its default class.
        if (droppable)
            pickUpComponent(id);
        else
            restoreComponentDefault(s);
    }
}

// The resting-piece pass.

void GameKitFramework1::startRehashPass()
{
    for (u8& flags : slotFlags_)
        flags = static_cast<u8>(flags & ~kRehashDone);
    rehashCursor_ = 0;
}

// Resumes at the cursor and stops at the first slot that reports unfinished work, which the next
// call tries again. Once the rest of the table reports 0 the cursor is parked at 255.
void GameKitFramework1::stepRehashPass()
{
    for (u32 s = rehashCursor_; s < GameKitPieceSlots; ++s) {
        if (rehashPiece(s, 0) != 0) {
            rehashCursor_ = static_cast<u8>(s);
            return;
        }
    }
    rehashCursor_ = 255;
}

// Returns 0 when the pass can move past this slot and 1 when it has to come back. An empty slot,
// one already done and an index outside the table give 0.
int GameKitFramework1::rehashPiece(u32 slot, u32 depth)
{
    if (slot >= GameKitPieceSlots || (slotFlags_[slot] & kRehashDone) || !pieces_[slot])
        return 0;
    const GamePieceStandardConfig r = pieceRecords_.pieces[slot];
    const std::u16string script = GameKitText(r.pieceScriptId);
    // Without the piece's script the slot cannot be judged yet, so the pass waits here.
    if (!isScriptLoaded(script.c_str(), r.piecePoid))
        return 1;
    const u32 id = slot + GameKitFirstPieceBlockId;
    // Fixed and reference components are not sunk; they are marked done at once.
    if (!componentDroppable(id) || isReferenceComponent(slot)) {
        slotFlags_[slot] |= kRehashDone;
        return 0;
    }
    const GameKitServerSecretConfig& block = records_.serverSecretConfig[slot / 32];
    const u32 e = slot % 32;
    // Slot 40 is entry 8 of block 1. An entry at or beyond numPieces holds no data and is read as
    // resting on nothing.
    u32 restingOn = e < block.numPieces ? block.restingPieceIndex[e] : kNoRestingPiece;
    // Ends the recursion if resting links form a loop: past depth 111 the piece is treated as
    // resting on nothing.
    if (restingOn != kNoRestingPiece && depth > kMaxRestingDepth) {
        ZLOG(sLog, 3, u"%llu rehashPiece( idx %d )[slot %d], resting on %d, exceeded recursion depth\n",
             GameKitUll(doid_), static_cast<int>(slot), static_cast<int>(e), static_cast<int>(restingOn));
        restingOn = kNoRestingPiece;
    }
    if (restingOn != kNoRestingPiece) {
        // The supporting piece goes first, because this piece's height is computed from the
        // supporting piece's record. If that one has to wait, so does this one.
        const int below = rehashPiece(restingOn, depth + 1);
        if (below != 0)
            return below;
        // The height was already rewritten on an earlier visit, so it is not written again.
        if (slotFlags_[slot] & kRehashGaveUp)
            return 0;
        if (restingOn >= GameKitPieceSlots)
            return 0;
        const GameKitServerSecretConfig& under = records_.serverSecretConfig[restingOn / 32];
        const double ownY = block.persistentYs[e];
        const double underRecordY = pieceRecords_.pieces[restingOn].pos.localY;
        const double underY = restingOn % 32 < under.numPieces ? under.persistentYs[restingOn % 32] : 0.0;
        // Keeps the gap between the two persistent heights over the support's present height. With
        // 1.5 for this piece, 0.7 for the support and a support now recorded at 0.8, the new
        // height is 1.5 + 0.8 - 0.7 = 1.6.
        const Triple local(r.pos.localX, ownY + underRecordY - underY, r.pos.localZ);
        ZLOG(sLog, 5, u"%llu Piece idx %d rehashing to (%f,%f,%f) because restingOn=%d rly=%f rpy=%f mpy=%f\n",
             GameKitUll(doid_), static_cast<int>(slot), local.x(), local.y(), local.z(), static_cast<int>(restingOn),
             underRecordY, underY, ownY);
        slotFlags_[slot] |= kRehashGaveUp | kRehashRewrote;
        setComponentRecord(slot, GameKitText(r.pieceClass).c_str(), script.c_str(), r.piecePoid, local, r.heading,
                           kNoParent, -1);
        return 0;
    }
    // Sinking was started on an earlier visit: the pass keeps waiting, without applying the sink a
    // second time.
    if (slotFlags_[slot] & kRehashGaveUp)
        return 1;
    slotFlags_[slot] |= kRehashGaveUp;
    PixGamePiece* piece = pieces_[slot];
    piece->applySinkToGround(false);
    piece->setSuspended(false);
    return 1;
}

// Passes on a position alone, setting no supporting object in the sink result.
void GameKitFramework1::pieceSettled(u32 componentId, const Triple& world)
{
    GamePieceSinkResult sunk;
    sunk.position = world;
    rehashPieceHeight(static_cast<u8>(componentId), sunk);
}

void GameKitFramework1::rehashPieceHeight(u8 componentId, const GamePieceSinkResult& sunk)
{
    if (refuseComponent(componentId, u"rehashPieceHeight"))
        return;
    const u32 slot = componentId - GameKitFirstPieceBlockId;
    PixGamePiece* piece = pieces_[slot];
    if (!piece || diraType_ != GameKitSob)
        return;
    FastOri orientation = FastOri::identity();
    // Position comes from the sink result, but the orientation is the piece's own; both are needed
    // to convert to kit coordinates.
    piece->posOri(nullptr, &orientation);
    Triple local(0, 0, 0);
    double heading = 0.0;
    worldToKit(sunk.position, orientation, &local, &heading);
    const double y = local.y();
    GameKitServerSecretConfig& block = restingEntryBlock(slot);
    const u32 e = slot % 32;
    // Two directions: after a user's placement the settled height defines the resting entry, while
    // otherwise the entry stays as it is and may correct the settled height.
    if (slotFlags_[slot] & kPlacedByUser) {
        u32 restingOn = kNoRestingPiece;
        u8 rooted = 1;
        double offset = 0.0;
        // Resting on another piece of this kit: keep the height over that piece.
        if (sunk.restingOn && sunk.restingOn->presenceDoid() == doid_) {
            // Something that belongs to another object, or a presence that matches no piece here,
            // leaves the piece resting on nothing with an offset of 0.
            const u32 under = findPieceByPresenceId(sunk.restingOn->presenceKind());
            if (under < GameKitPieceSlots) {
                const GameKitServerSecretConfig& underBlock = restingEntryBlock(under);
                restingOn = under;
                rooted = underBlock.rooted[under % 32];
                // Makes the stored height independent of where the support stands now. With a
                // support stored at 0.7 and recorded at 0.8 the offset is -0.1, so a piece
                // settling at 1.6 is stored as 1.5, and rehashPiece turns that back into 1.6.
                offset = underBlock.persistentYs[under % 32] - pieceRecords_.pieces[under].pos.localY;
            }
        }
        block.persistentYs[e] = y + offset;
        block.restingPieceIndex[e] = static_cast<u8>(restingOn);
        block.rooted[e] = rooted;
        // The changed entry lies in block slot / 32, so that is the block to flag.
        records_.flagServerSecretConfig(slot / 32, true, this);
        slotFlags_[slot] = static_cast<u8>(slotFlags_[slot] & ~kPlacedByUser);
        ZLOG(sLog, 4, u"%llu Piece idx %d dropped to y-value %f, restingOn=%d(pyo=%f) rooted=%d x,z=%f,%f\n",
             GameKitUll(doid_), static_cast<int>(slot), y, static_cast<int>(restingOn), offset, static_cast<int>(rooted),
             local.x(), local.z());
    } else {
        slotFlags_[slot] |= kRehashRewrote;
        // An unrooted piece resting on nothing is not let below its persistent height: sinking to
        // 0.2 with 0.5 stored gives 0.5. Other pieces take the height they sank to.
        if (!block.rooted[e] && block.restingPieceIndex[e] == kNoRestingPiece)
            local = Triple(local.x(), std::max(y, block.persistentYs[e]), local.z());
        ZLOG(sLog, 4,
             u"%llu Piece idx %d rehashed to y-value %f after sinking to %f, restingOn=%d rooted=%d persistentY=%f "
             u"x,z=%f,%f\n",
             GameKitUll(doid_), static_cast<int>(slot), local.y(), y, static_cast<int>(block.restingPieceIndex[e]),
             static_cast<int>(block.rooted[e]), block.persistentYs[e], local.x(), local.z());
    }
    // Copied because the record is about to be rewritten with its own class, script and poid and
    // the new pose.
    const GamePieceStandardConfig r = pieceRecords_.pieces[slot];
    setComponentRecord(slot, GameKitText(r.pieceClass).c_str(), GameKitText(r.pieceScriptId).c_str(), r.piecePoid, local,
                       heading, kNoParent, -1);
}

// Furniture layout nodes and the check.

bool GameKitFramework1::determineLayoutNodes(GameKitLayoutNodeRecord* records, u32 capacity, u32* count)
{
    *count = 0;
    if (!layoutNodes_ || !scriptGlobal("LAYOUT_CLASSES").isTable())
        return false;
    const u32 n = layoutNodes_->nodeCount();
    for (u32 i = 0; i < n; ++i) {
        std::u16string layout, piece;
        ScriptValue table;
        // A node whose layout class is unknown is passed over silently; a known class with an
        // undefined default piece is logged and skipped below.
        if (!layoutNodeAt(i, &layout, &piece, &table))
            continue;
        if (!table.isTable()) {
            const std::u16string script = GameKitText(kitScriptName());
            ZLOG(sLog, 2, u"tag=30dcc81d %llu Furniture layout calls out default piece (%s: %s) not defined in contents (%s)\n",
                 GameKitUll(doid_), layout.c_str(), piece.c_str(), script.c_str());
            continue;
        }
        // More usable nodes than the capacity make the whole call fail, and furnitureSanityCheck
        // then changes no pieces.
        if (*count == capacity) {
            ZLOG(sLog, 2, u"%llu Furniture layout model contained too many layout nodes (>%d)\n", GameKitUll(doid_),
                 static_cast<int>(capacity));
            return false;
        }
        GameKitLayoutNodeRecord& out = records[(*count)++];
        FastOri orientation = FastOri::identity();
        out.node = i;
        out.layoutClass = layout;
        out.defaultClass = piece;
        layoutNodes_->nodePose(i, &out.position, &orientation);
        out.heading = HeadingOf(orientation);
        // -1 marks a node that no piece has claimed; the check replaces it by the slot of the
        // matching piece.
        out.matchedPiece = -1;
        ZLOG(sLog, 5, u"%llu LayoutNode(node:%d layout:%s default:%s) heading %0.2f at (%1.3f, %1.3f, %1.3f)\n",
             GameKitUll(doid_), static_cast<int>(i), layout.c_str(), piece.c_str(), out.heading, out.position.x(),
             out.position.y(), out.position.z());
    }
    return true;
}

void GameKitFramework1::furnitureSanityCheck()
{
    // A step of 0 means that the wait has not begun. With a start at step 1000 the check first
    // runs at step 10001.
    if (diraType_ != GameKitSob || !sanityCheckPending_ || sanityCheckStep_ == 0 ||
        currentStep() <= sanityCheckStep_ + kSanityCheckDelay)
        return;
    // Cleared before the nodes are read, so the check is not repeated even if they cannot be
    // determined.
    sanityCheckPending_ = false;
    ZLOG(sLog, 4, u"%llu beginning furniture kit sanity check\n", GameKitUll(doid_));
    std::vector<GameKitLayoutNodeRecord> nodes(GameKitPieceSlots);
    u32 count = 0;
    if (!determineLayoutNodes(nodes.data(), GameKitPieceSlots, &count))
        return;
    ZLOG(sLog, 4, u"%llu Layout nodes determined, matching existing %d pieces to %d nodes\n", GameKitUll(doid_),
         static_cast<int>(pieceCount_), static_cast<int>(count));
    bool matched[GameKitPieceSlots] = {};
    for (u32 s = 0; s < GameKitPieceSlots; ++s) {
        Triple world(0, 0, 0);
        FastOri orientation = FastOri::identity();
        if (!pieces_[s] || pieces_[s]->posOri(&world, &orientation) != 0)
            continue;
        const std::u16string pieceClass = GameKitText(pieceRecords_.pieces[s].pieceClass);
        const std::u16string layout = GameKitText(pieceClassPropertiesFromPieceClass(pieceClass.c_str()));
        Triple local(0, 0, 0);
        double heading = 0.0;
        worldToKit(world, orientation, &local, &heading);
        for (u32 n = 0; n < count; ++n) {
            GameKitLayoutNodeRecord& node = nodes[n];
            // A claimed node is passed over, so two pieces on the same spot cannot both match it.
            if (node.matchedPiece != -1)
                continue;
            const double dx = local.x() - node.position.x(), dy = local.y() - node.position.y(),
                         dz = local.z() - node.position.z();
            // The limit is on the squared distance: 0.0001 corresponds to the 0.01 reported in the
            // log.
            if (dx * dx + dy * dy + dz * dz >= 0.0001)
                continue;
            double h = std::fabs(heading - node.heading);
            // Takes the shorter way round the circle: headings of 359.5 and 0.5 differ by 359,
            // which becomes 1 and passes the limit of 1.5.
            if (h > 180.0)
                h = 360.0 - h;
            if (h <= 1.5 && layout == node.layoutClass) {
                node.matchedPiece = static_cast<s32>(s);
                matched[s] = true;
                ZLOG(sLog, 5, u"%llu Sanity check found piece (#%d, %s: %s) within %1.3f meters and %1.2f degrees of node %d",
                     GameKitUll(doid_), static_cast<int>(s), layout.c_str(), pieceClass.c_str(), 0.01, h,
                     static_cast<int>(node.node));
                // One node for a piece is enough; going on could let it claim a second node, which
                // would then not be filled.
                break;
            }
            ZLOG(sLog, 4,
                 u"%llu Sanity check found piece (#%d, %s: %s) close to node %d but heading (%1.2f != %1.2f diff: "
                 u"%1.2f) or Layout( '%s' != '%s' )",
                 GameKitUll(doid_), static_cast<int>(s), layout.c_str(), pieceClass.c_str(), static_cast<int>(node.node),
                 heading, node.heading, h, layout.c_str(), node.layoutClass.c_str());
        }
    }
    for (u32 s = 0; s < GameKitPieceSlots; ++s) {
        Triple world(0, 0, 0);
        FastOri orientation = FastOri::identity();
        // Droppable and reference pieces are left where they are, since they need no node. A piece
        // whose pose cannot be read is left too.
        if (matched[s] || !pieces_[s] || isReferenceComponent(s) || componentDroppable(s + GameKitFirstPieceBlockId) ||
            pieces_[s]->posOri(&world, &orientation) != 0)
            continue;
        const std::u16string pieceClass = GameKitText(pieceRecords_.pieces[s].pieceClass);
        const std::u16string layout = GameKitText(pieceClassPropertiesFromPieceClass(pieceClass.c_str()));
        Triple local(0, 0, 0);
        double heading = 0.0;
        worldToKit(world, orientation, &local, &heading);
        ZLOG(sLog, 4,
             u"%llu Sanity Check picking up piece (#%d %s: %s) from (%1.3f, %1.3f, %1.3f) hdg: %0.2f which matches no "
             u"layout node\n",
             GameKitUll(doid_), static_cast<int>(s), layout.c_str(), pieceClass.c_str(), local.x(), local.y(),
             local.z(), heading);
        // These pick-ups come before the empty nodes are filled, so the search for free slots
        // below runs after them.
        pickUpComponent(s + GameKitFirstPieceBlockId);
    }
    for (u32 n = 0; n < count; ++n) {
        const GameKitLayoutNodeRecord& node = nodes[n];
        if (node.matchedPiece != -1)
            continue;
        ZLOG(sLog, 4, u"%llu Sanity check adding piece (%s: %s) to (%1.3f, %1.3f, %1.3f) hdg: %0.2f for empty layout node %d\n",
             GameKitUll(doid_), node.layoutClass.c_str(), node.defaultClass.c_str(), node.position.x(),
             node.position.y(), node.position.z(), node.heading, static_cast<int>(node.node));
        const u32 slot = firstFreeSlot();
        // Ends the check: with no free slot the remaining nodes could not be filled either.
        if (slot == kNoSlot) {
            ZLOG(sLog, 2, u"%llu Sanity check: no free slot for layout node %d\n", GameKitUll(doid_),
                 static_cast<int>(node.node));
            return;
        }
        // A node without a piece class part takes the id of its layout class's default table.
        const std::u16string name =
            node.defaultClass.empty() ? node.layoutClass : node.layoutClass + u"." + node.defaultClass;
        GameKitResolvedNode resolved;
        if (!resolveLayoutNode(name.c_str(), &resolved) || resolved.id.empty())
            continue;
        addNewPiece(slot, resolved.id.c_str(), 0);
        setComponentRecord(slot, resolved.id.c_str(), u"", 0, node.position, node.heading, kNoParent, -1);
        // Same entry as loadLayout writes: rooted, with the node's height as the persistent one.
        writeRestingEntry(slot, node.position.y());
    }
}
