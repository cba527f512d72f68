// The kit's 111 piece slots: their component records, the pieces made and released for them, the
// transforms between the kit's frame and the world, and the lookups over the slots.
#include "GameKit/GameKitFramework1.h"

#include "Daspc/Daspc.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GameKit/GameKitEditable.h"
#include "GameKit/GameKitEdprops.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitText.h"
#include "GameKit/GameKitUtil.h"
#include "LogApi/PixSysMesgSender.h"

#include <cmath>

// Keeps two parallel sets of data per slot: the component record, which describes what the slot
// should hold, and the live piece in pieces_. addNewPiece and removePiece manage the live piece,
// setComponentRecord and its relatives write and flag the record, and applyComponentRecord carries
// the record over to the piece. Positions in records are in the kit's frame, and kitToWorld and
// worldToKit convert them. Attached pieces name their parent by block id plus a one-based node
// number, while resting and rooted state lies in separate blocks of 32 slots.
static LogFacilityHandle sLog(u"GameKit");

namespace {

// Null until SetGamePieceFactory is called; until then addNewPiece makes no piece.
GamePieceFactory sPieceFactory = nullptr;

constexpr u32 kNoParent = 255;
// Marks a piece that rests on no other; it lies above the highest slot index, 110.
constexpr u32 kNoRestingPiece = 127;
constexpr u32 kNoSlot = 255;
// One past the last slot. findNearestPiece answers with this when nothing fits, whereas
// firstFreeSlot and findPieceByPresenceId answer 255, so a caller has to test for the right one.
constexpr u32 kNoPiece = 111;
// These bits share slotFlags_ with the open-choices bit 0x01 used by the piece menus, so a new
// flag must avoid that value too.
constexpr u8 kRehashDone = 0x02;
constexpr u8 kRehashGaveUp = 0x08;
constexpr u8 kRehashRewrote = 0x10;

// Null text is stored as the empty string, which the records use for no class or no script.
StringIdLeaky Leaky(const WChar* text)
{
    return StringIdToStringIdLeaky(GetStringId(text ? text : u""));
}

// Uses the same range and precision as setPiecePersistentY, so a local y and the persistent y made
// from the same value match.
double RoundCoordinate(double v)
{
    return DaspQuantizeDouble(v, -1024.0, 1024.0, 21);
}

bool IsPieceComponent(u32 id)
{
    return id >= GameKitFirstPieceBlockId && id <= GameKitLastPieceBlockId;
}

}  // namespace

// Hands back the factory it replaces, so a caller can put it back later.
GamePieceFactory SetGamePieceFactory(GamePieceFactory factory)
{
    GamePieceFactory previous = sPieceFactory;
    sPieceFactory = factory;
    return previous;
}

StringId GameKitFramework1::kitScriptName() const
{
    return StringId(records_.std.gameKitScript.filename);
}

// True means the caller must stop. The methods that write use this and leave a log line naming the
// operation; most of the lookups check the range silently.
bool GameKitFramework1::refuseSlot(u32 slot, const WChar* operation) const
{
    if (slot < GameKitPieceSlots)
        return false;
    ZLOG(sLog, 3, u"%llu %s: slot %d out of range\n", GameKitUll(doid_), operation, static_cast<int>(slot));
    return true;
}

bool GameKitFramework1::refuseComponent(u32 componentId, const WChar* operation) const
{
    if (IsPieceComponent(componentId))
        return false;
    ZLOG(sLog, 3, u"%llu %s: block %d out of range\n", GameKitUll(doid_), operation, static_cast<int>(componentId));
    return true;
}

// Replaces the whole record of a slot. The live piece does not change here; that takes
// applyComponentRecord.
void GameKitFramework1::setComponentRecord(u32 slot, const WChar* pieceClass, const WChar* script, u64 poid,
                                           const Triple& local, double heading, u32 parentComponent, int nodeIndex)
{
    if (refuseSlot(slot, u"setComponentRecord"))
        return;
    GamePieceStandardConfig& r = pieceRecords_.pieces[slot];
    r.pieceClass = Leaky(pieceClass);
    r.pieceScriptId = Leaky(script);
    r.piecePoid = poid;
    r.pos.localX = RoundCoordinate(local.x());
    r.pos.localY = RoundCoordinate(local.y());
    r.pos.localZ = RoundCoordinate(local.z());
    r.heading = RoundGameKitHeading(heading);
    r.parentComponent = parentComponent & 0xff;
    // Nodes are stored one-based: node 0 becomes 1 and node 253 becomes 254. A negative node, or
    // one from 254 up, becomes 255 for no node.
    r.nodeIndex = nodeIndex < 0 || nodeIndex >= 254 ? 255 : static_cast<u32>(nodeIndex + 1);
    // Each change to a record here is followed by this flag; a new writer has to set it too.
    pieceRecords_.flagPieceStdConfig(slot, true, this);
}

void GameKitFramework1::setComponentScript(u32 slot, const WChar* script)
{
    if (refuseSlot(slot, u"setComponentScript"))
        return;
    pieceRecords_.pieces[slot].pieceScriptId = Leaky(script);
    pieceRecords_.flagPieceStdConfig(slot, true, this);
}

// Empties the record only. The blank class marks the slot's record as unused, while the piece in
// pieces_ stays until removePiece.
void GameKitFramework1::pickUpComponent(u32 componentId)
{
    if (refuseComponent(componentId, u"pickUpComponent"))
        return;
    setComponentRecord(componentId - GameKitFirstPieceBlockId, u"", u"", 0, Triple(0, 0, 0), 0.0, kNoParent, -1);
}

// Does nothing when the slot is taken, so an occupant is never overwritten. The record is written
// separately by the caller.
void GameKitFramework1::addNewPiece(u32 slot, const WChar* pieceClass, u64 placer)
{
    if (refuseSlot(slot, u"addNewPiece") || !sPieceFactory || pieces_[slot])
        return;
    PixGamePiece* piece = sPieceFactory(this, slot, pieceClass);
    if (!piece)
        return;
    ++pieceCount_;
    // Stored before the setup below, so that calls back into the kit during setup find the piece
    // in its slot.
    pieces_[slot] = piece;
    ZLOG(sLog, 5, u"%llu addNewPiece( %d ): creating new game piece 0x%08x", GameKitUll(doid_), static_cast<int>(slot),
         static_cast<u32>(reinterpret_cast<uintptr_t>(piece)));
    piece->setGameKitFramework(this);
    piece->setDiraType(diraType_);
    u64 controllerPoid = 0;
    u32 controlledIndex = 0;
    // A controlled piece shows the class its controller gives it.
    if (!isReferencePieceClass(pieceClass, nullptr, nullptr) &&
        !GamePieceControllerParseClass(pieceClass, &controllerPoid, &controlledIndex))
        piece->setPieceClass(GetStringId(pieceClass ? pieceClass : u""));
    piece->setHostParentId(hostParentId_);
    piece->setHostDoid(hostDoid_);
    piece->setDeployerDoid(placer);
    piece->setKitDira(hostDiraBase_);
    piece->setUser(user_);
    // Drops what the former occupant left behind, such as open choices or rehash state.
    slotFlags_[slot] = 0;
    // A piece made while the host is held starts suspended like the rest.
    if (hostHeld_)
        piece->setSuspended(true);
    layoutNotYetPlaced_ = false;
    const WChar* format = nullptr;
    void* data = nullptr;
    piece->configDesc(&format, &data);
    setPieceConfigDesc(static_cast<u8>(slot + GameKitFirstPieceBlockId), format, data);
    // Until the logic's first step announces the pieces present, it hears of none one by one.
    if (logic_ && logicPiecesAnnounced_) {
        PixGameLogicUnit* logic = logic_;
        FidGuardedCall(logic, [&] { logic->onPieceCreated(static_cast<u8>(slot + GameKitFirstPieceBlockId)); });
    }
    ZLOG(sLog, 5, u"%llu Adding new component (%s): %d)\n", GameKitUll(doid_), pieceClass ? pieceClass : u"",
         static_cast<int>(slot + GameKitFirstPieceBlockId));
    refreshDropLimitDisplay_ = true;
}

// Takes the live piece out of its slot and, on the GameKitSob side, clears what other slots
// recorded about it. The slot's own record is left to the caller.
void GameKitFramework1::removePiece(u32 slot)
{
    if (slot >= GameKitPieceSlots || !pieces_[slot])
        return;
    const u8 id = static_cast<u8>(slot + GameKitFirstPieceBlockId);
    setPieceConfigDesc(id, u"", nullptr);
    if (controllerKnowsPiece_[slot]) {
        // Cleared before the call, so a removal started from within the callback does not notify
        // the manager a second time.
        controllerKnowsPiece_[slot] = false;
        controllerMan_.onPieceDestroyed(slot);
        // The callback may already have removed the piece; going on would release it twice and
        // lower pieceCount_ twice.
        if (!pieces_[slot])
            return;
    }
    PixGamePiece* piece = pieces_[slot];
    // Read now because releaseDeployedClaim needs it after the piece has been released.
    const u64 poid = piece->poid();
    ZLOG(sLog, 5, u"%llu removePiece( %d ): releasing game piece 0x%08x", GameKitUll(doid_), static_cast<int>(slot),
         static_cast<u32>(reinterpret_cast<uintptr_t>(piece)));
    // The slot is emptied first, so anything that runs during deleteMe sees it as free and does
    // not reach the dying piece.
    pieces_[slot] = nullptr;
    FidGuardedCall(piece, [piece] { piece->deleteMe(); });
    --pieceCount_;
    slotFlags_[slot] = 0;
    refreshDropLimitDisplay_ = true;
    if (diraType_ == GameKitSob) {
        for (u32 s = 0; s < GameKitPieceSlots; ++s) {
            GameKitServerSecretConfig& block = records_.serverSecretConfig[s / 32];
            const u32 e = s % 32;
            // Only entries below numPieces have been filled in. Slot 40, for example, is entry 8
            // of block 1 and is skipped while that block holds 8 entries or fewer.
            if (e >= block.numPieces || block.restingPieceIndex[e] != slot)
                continue;
            // A piece that rested on the removed one now rests on nothing and is no longer rooted.
            block.restingPieceIndex[e] = kNoRestingPiece;
            block.rooted[e] = 0;
            records_.flagServerSecretConfig(s / 32, true, this);
        }
        releaseDeployedClaim(poid);
        // Pieces attached to the removed one have their records emptied. The class test leaves out
        // records that are already empty, which would otherwise be written and flagged again.
        for (u32 s = 0; s < GameKitPieceSlots; ++s)
            if (pieceRecords_.pieces[s].parentComponent == id && !GameKitText(pieceRecords_.pieces[s].pieceClass).empty())
                pickUpComponent(s + GameKitFirstPieceBlockId);
    }
    // A placement under way for this block cannot go on without its piece.
    if (placeState_ != 0 && records_.placement.component == id)
        cancelPlacement();
}

// Releases every live piece but leaves records, resting entries and deployed claims alone, unlike
// removePiece.
void GameKitFramework1::destroyAllPieces()
{
    for (u32 i = 0; i < GameKitPieceSlots; ++i) {
        if (!pieces_[i])
            continue;
        if (controllerKnowsPiece_[i]) {
            controllerKnowsPiece_[i] = false;
            controllerMan_.onPieceDestroyed(i);
        }
        // Read again after the callback, which may have emptied the slot.
        PixGamePiece* piece = pieces_[i];
        if (!piece)
            continue;
        // The piece's variables go with it: its editor entry shows no fields.
        editable_->describeBlock(1, i, u"", nullptr);
        pieces_[i] = nullptr;
        FidGuardedCall(piece, [piece] { piece->deleteMe(); });
        slotFlags_[i] = 0;
    }
    // Set outright, so the count is right even if callbacks removed some pieces themselves.
    pieceCount_ = 0;
}

// Brings the live piece in line with its record: script, pose, class and poid, then the news that
// its script is loaded.
void GameKitFramework1::applyComponentRecord(u32 slot)
{
    if (slot >= GameKitPieceSlots || !pieces_[slot])
        return;
    PixGamePiece* piece = pieces_[slot];
    const GamePieceStandardConfig& r = pieceRecords_.pieces[slot];
    const std::u16string pieceClass = GameKitText(r.pieceClass);
    const std::u16string script = GameKitText(r.pieceScriptId);
    // A piece without a script of its own runs under the kit's script, and nothing has to be
    // requested for it.
    if (script.empty()) {
        piece->setScriptName(kitScriptName());
    } else {
        requestEpobScript(r.piecePoid, script.c_str());
        piece->setScriptName(GetStringId(script.c_str()));
    }
    // Reference pieces keep their own pose and class; the record does not set them.
    if (!isReferencePieceClass(pieceClass.c_str(), nullptr, nullptr)) {
        // Until the kit's position is known a world pose would be wrong, so the piece is left
        // where it is. reapplyAllComponentRecords can supply the pose later.
        if (kitPositionKnown_) {
            Triple world(0, 0, 0);
            FastOri orientation = FastOri::identity();
            kitToWorld(Triple(r.pos.localX, r.pos.localY, r.pos.localZ), r.heading, &world, &orientation);
            piece->setPosOri(world, orientation);
        }
        u64 controllerPoid = 0;
        u32 controlledIndex = 0;
        if (!GamePieceControllerParseClass(pieceClass.c_str(), &controllerPoid, &controlledIndex))
            piece->setPieceClass(GetStringId(pieceClass.c_str()));
    }
    piece->setPoid(r.piecePoid);
    // Comes after the script name and poid are set, so the piece has both when it is told.
    if (isScriptLoaded(script.c_str(), r.piecePoid))
        piece->notifyScriptLoaded();
    // A rewritten record counts as done once applied, and an earlier failure is forgotten. The
    // other bits stay: 0x11 becomes 0x03, with the choices still open.
    if (slotFlags_[slot] & kRehashRewrote)
        slotFlags_[slot] = static_cast<u8>((slotFlags_[slot] & ~(kRehashGaveUp | kRehashRewrote)) | kRehashDone);
}

void GameKitFramework1::reapplyAllComponentRecords()
{
    for (u32 s = 0; s < GameKitPieceSlots; ++s)
        if (pieces_[s] && !isReferenceComponent(s))
            applyComponentRecord(s);
}

// Rotates by the kit's orientation first, then adds its position. For an unrotated kit at (10, 0,
// 5), local (1, 0, 2) becomes (11, 0, 7).
void GameKitFramework1::kitToWorld(const Triple& local, double heading, Triple* world, FastOri* orientation) const
{
    Triple rotated(0, 0, 0);
    FastOri::apply(local, kitOrientation_, &rotated);
    *world = rotated;
    world->add(kitPosition_);
    FastOri yaw = FastOri::identity();
    yaw.setHpr(heading, 0.0, 0.0);
    FastOri::apply(yaw, kitOrientation_, orientation);
}

// Reverses kitToWorld: the kit's position is subtracted first, then the rotation undone, so (11,
// 0, 7) in that example returns to (1, 0, 2). Only the heading of the orientation is kept; pitch
// and roll relative to the kit are dropped.
void GameKitFramework1::worldToKit(const Triple& world, const FastOri& orientation, Triple* local,
                                   double* heading) const
{
    FastOri inverse = FastOri::identity();
    FastOri::invert(kitOrientation_, &inverse);
    Triple offset(world.x() - kitPosition_.x(), world.y() - kitPosition_.y(), world.z() - kitPosition_.z());
    FastOri::apply(offset, inverse, local);
    FastOri relative = FastOri::identity();
    FastOri::apply(orientation, inverse, &relative);
    double h = 0.0, p = 0.0, r = 0.0;
    relative.hpr(&h, &p, &r);
    *heading = NormalizeGameKitHeading(h);
}

// Looks at live pieces and not at records, so a slot whose record is filled but whose piece is not
// yet made counts as free.
u32 GameKitFramework1::firstFreeSlot() const
{
    for (u32 s = 0; s < GameKitPieceSlots; ++s)
        if (!pieces_[s])
            return s;
    return kNoSlot;
}

// Judges by the class in the record, so it works without a live piece.
bool GameKitFramework1::isReferenceComponent(u32 slot) const
{
    if (slot >= GameKitPieceSlots)
        return false;
    const std::u16string pieceClass = GameKitText(pieceRecords_.pieces[slot].pieceClass);
    return isReferencePieceClass(pieceClass.c_str(), nullptr, nullptr);
}

// Pieces that have no presence id are passed over and do not count as tested in the log line.
u32 GameKitFramework1::findPieceByPresenceId(u8 presenceId)
{
    int tested = 0;
    for (u32 s = 0; s < GameKitPieceSlots; ++s) {
        u8 id = 0;
        if (!pieces_[s] || !pieces_[s]->presenceId(&id))
            continue;
        ++tested;
        if (id == presenceId)
            return s;
    }
    ZLOG(sLog, 3,
         u"%llu findPieceByPresenceId( %d ) found no matching piece out of %d tested. Probably this gamekit has a "
         u"colliding model and we hit that instead",
         GameKitUll(doid_), static_cast<int>(presenceId), tested);
    return kNoSlot;
}

// Distances are compared in world space. Ties go to the lowest slot, because a later piece must be
// strictly nearer.
u32 GameKitFramework1::findNearestPiece(const Triple& position, double maxDistance, const WChar* layoutClass,
                                        u32 parentComponent, u32 nodeIndex)
{
    double best = 1000000.0;
    u32 answer = kNoPiece;
    for (u32 s = 0; s < GameKitPieceSlots; ++s) {
        Triple at(0, 0, 0);
        // posOri returns zero on success; a piece that cannot give its position is no candidate.
        if (!pieces_[s] || pieces_[s]->posOri(&at, nullptr) != 0)
            continue;
        if (layoutClass) {
            const ScriptValue own = pieceLayoutClassValue(s + GameKitFirstPieceBlockId);
            const WChar* text = own.isString() ? static_cast<const WChar*>(own) : nullptr;
            if (!text || std::u16string(text) != layoutClass)
                continue;
        }
        const double dx = at.x() - position.x(), dy = at.y() - position.y(), dz = at.z() - position.z();
        double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        const GamePieceStandardConfig& r = pieceRecords_.pieces[s];
        // A piece already on the wanted node counts as distance 0, however far away it is. The
        // node number passed in must be the stored, one-based one. The layout class test above
        // still applies.
        if (parentComponent != kNoParent && r.parentComponent == parentComponent && r.nodeIndex == nodeIndex)
            d = 0.0;
        if (d < best && d < maxDistance) {
            best = d;
            answer = s;
        }
    }
    return answer;
}

u32 GameKitFramework1::countDroppedPieces()
{
    u32 n = 0;
    for (u32 s = 0; s < GameKitPieceSlots; ++s)
        if (pieces_[s] && componentDroppable(s + GameKitFirstPieceBlockId))
            ++n;
    return n;
}

// slotCounted tells whether the given slot is part of the total, so that a caller can leave it
// out. Reference pieces and slots with an empty record are not counted.
u32 GameKitFramework1::countPiecesOfLayoutClass(const WChar* layoutClass, u32 slot, bool* slotCounted)
{
    u32 n = 0;
    *slotCounted = false;
    for (u32 s = 0; s < GameKitPieceSlots; ++s) {
        if (!pieces_[s] || isReferenceComponent(s) || GameKitText(pieceRecords_.pieces[s].pieceClass).empty())
            continue;
        const ScriptValue own = pieceLayoutClassValue(s + GameKitFirstPieceBlockId);
        const WChar* text = own.isString() ? static_cast<const WChar*>(own) : nullptr;
        if (!text || !layoutClass || std::u16string(text) != layoutClass)
            continue;
        ++n;
        if (s == slot)
            *slotCounted = true;
    }
    return n;
}

// Null unless the component sits on a real node, 1 to 254, of a piece whose record still has a
// class. The result points into pieceRecords_, so later writes to the parent's slot show through
// it.
const GamePieceStandardConfig* GameKitFramework1::parentRecordOf(u32 componentId) const
{
    if (!IsPieceComponent(componentId))
        return nullptr;
    const GamePieceStandardConfig& r = pieceRecords_.pieces[componentId - GameKitFirstPieceBlockId];
    if (!IsPieceComponent(r.parentComponent) || r.nodeIndex < 1 || r.nodeIndex > 254)
        return nullptr;
    const GamePieceStandardConfig& parent = pieceRecords_.pieces[r.parentComponent - GameKitFirstPieceBlockId];
    return GameKitText(parent.pieceClass).empty() ? nullptr : &parent;
}

// Zero can mean either no parent or a parent without a poid.
u64 GameKitFramework1::parentPoidOfComponent(u32 componentId) const
{
    const GamePieceStandardConfig* parent = parentRecordOf(componentId);
    return parent ? parent->piecePoid : 0;
}

StringId GameKitFramework1::parentScriptOfComponent(u32 componentId) const
{
    const GamePieceStandardConfig* parent = parentRecordOf(componentId);
    return parent ? StringId(parent->pieceScriptId) : StringIdNull;
}

bool GameKitFramework1::componentPosition(u8 componentId, Triple* position, FastOri* orientation)
{
    // A player's block: its avatar, as the logic names it.
    if (componentId >= GameKitFirstPlayerBlockId && componentId < 255) {
        PixGameLogicUnit* logic = logic_;
        u64 doid = 0;
        // doid starts at 0, so a logic call that does not complete ends in a false result and not
        // in a lookup of some random avatar.
        if (logic)
            FidGuardedCall(logic, [&] { doid = logic->doidOfParticipant(componentId); });
        return doid != 0 && avatarPosition(doid, position, orientation);
    }
    if (!IsPieceComponent(componentId) || !pieces_[componentId - GameKitFirstPieceBlockId])
        return false;
    return pieces_[componentId - GameKitFirstPieceBlockId]->posOri(position, orientation) == 0;
}

// Zero is success here, as with posOri, and the opposite of the bool that componentPosition
// returns. Bad arguments give 1; otherwise the piece's own result is passed on.
int GameKitFramework1::pieceAnchorPosOri(u8 blockId, const WChar* anchor, Triple* position, FastOri* orientation)
{
    if (!IsPieceComponent(blockId) || !anchor || !pieces_[blockId - GameKitFirstPieceBlockId])
        return 1;
    return pieces_[blockId - GameKitFirstPieceBlockId]->anchorPosOri(anchor, position, orientation);
}

void GameKitFramework1::showPilotMessage(const WChar* text)
{
    // Messages appear only on the GameKitClob side, and only while the pilot is in the zone this
    // kit belongs to.
    if (text == nullptr || diraType_ != GameKitClob || !pilotInZone() || !thisPlaceZoneIsKitZone())
        return;
    if (PixSysMesgSender* sender = sysMesgSender())
        sender->sendSysMesg(pilotDoid(), 2, text);
}

PixSysMesgSender* GameKitFramework1::sysMesgSender()
{
    return environment_ ? GetSysMesgSender(environment_) : nullptr;
}

// Bookkeeping the pieces ask for.

void GameKitFramework1::scheduleDeletePiece(u8 blockId)
{
    if (refuseComponent(blockId, u"scheduleDeletePiece"))
        return;
    const u32 slot = blockId - GameKitFirstPieceBlockId;
    if (pendingDelete_[slot])
        ZLOG(sLog, 4, u"%llu tried to delete a piece (id=%u) while delete still pending on it", GameKitUll(doid_),
             static_cast<u32>(blockId));
    // Deletes nothing itself. From here on countPiecesOfClass leaves the piece out, and a second
    // request only adds a log line.
    pendingDelete_[slot] = true;
}

// Attaches a new piece to a node of the piece in parentSlot, at a pose given in world space. Runs
// on the GameKitSob side only.
void GameKitFramework1::addPieceAtPose(const WChar* pieceClass, const WChar* script, u64 poid, const Triple& position,
                                       const FastOri& orientation, u8 parentSlot, u8 node)
{
    if (diraType_ != GameKitSob || refuseSlot(parentSlot, u"addPieceAtPose"))
        return;
    FidObjectScope inKit(this);
    const u32 parent = parentSlot + GameKitFirstPieceBlockId;
    for (const GamePieceStandardConfig& r : pieceRecords_.pieces)
        if (r.parentComponent == parent && r.nodeIndex == static_cast<u32>(node) + 1)
            return;
    const u32 slot = firstFreeSlot();
    if (slot == kNoSlot) {
        ZLOG(sLog, 2, u"%llu addPieceAtPose( %s ): no free slot for the piece on node %d of slot %d\n",
             GameKitUll(doid_), pieceClass ? pieceClass : u"", static_cast<int>(node), static_cast<int>(parentSlot));
        return;
    }
    // The new piece counts as placed by whoever deployed its parent, or by nobody when the parent
    // has no live piece.
    const u64 placer = pieces_[parentSlot] ? pieces_[parentSlot]->deployerDoid() : 0;
    addNewPiece(slot, pieceClass, placer);
    Triple local(0, 0, 0);
    double heading = 0.0;
    worldToKit(position, orientation, &local, &heading);
    setComponentRecord(slot, pieceClass, script, poid, local, heading, parent, node);
    // An attached piece is held by its node, so it is marked rooted and its height is kept from
    // the same local pose.
    setPieceRooted(slot, true);
    setPiecePersistentY(slot, local.y());
}

// Moves whatever piece is on the given node by rewriting its record with a new pose; class,
// script, poid and attachment stay the same. An empty node is ignored.
void GameKitFramework1::movePieceToPose(u8 parentSlot, u8 node, const Triple& position, const FastOri& orientation)
{
    if (diraType_ != GameKitSob || refuseSlot(parentSlot, u"movePieceToPose"))
        return;
    FidObjectScope inKit(this);
    const u32 parent = parentSlot + GameKitFirstPieceBlockId;
    for (u32 s = 0; s < GameKitPieceSlots; ++s) {
        // A copy and not a reference, because setComponentRecord overwrites this very record while
        // its old values are passed in.
        const GamePieceStandardConfig r = pieceRecords_.pieces[s];
        if (r.parentComponent != parent || r.nodeIndex != static_cast<u32>(node) + 1)
            continue;
        Triple local(0, 0, 0);
        double heading = 0.0;
        worldToKit(position, orientation, &local, &heading);
        setComponentRecord(s, GameKitText(r.pieceClass).c_str(), GameKitText(r.pieceScriptId).c_str(), r.piecePoid, local,
                           heading, parent, node);
        return;
    }
}

// A slot whose entry was never filled in counts as not rooted, and asking does not create the
// entry.
bool GameKitFramework1::isPieceRooted(u32 slot) const
{
    if (slot >= GameKitPieceSlots)
        return false;
    const GameKitServerSecretConfig& block = records_.serverSecretConfig[slot / 32];
    return slot % 32 < block.numPieces && block.rooted[slot % 32] != 0;
}

// Returns the block that holds the slot's entry, first filling any gap up to it with defaults. For
// slot 40 in an empty block 1, entries 0 to 8 are made and numPieces becomes 9. The slot must be
// in range, which the callers check with refuseSlot.
GameKitServerSecretConfig& GameKitFramework1::restingEntryBlock(u32 slot)
{
    GameKitServerSecretConfig& block = records_.serverSecretConfig[slot / 32];
    while (block.numPieces <= slot % 32) {
        block.persistentYs[block.numPieces] = 0.0;
        block.restingPieceIndex[block.numPieces] = kNoRestingPiece;
        block.rooted[block.numPieces] = 0;
        ++block.numPieces;
    }
    return block;
}

void GameKitFramework1::setPieceRooted(u32 slot, bool rooted)
{
    if (refuseSlot(slot, u"setPieceRooted"))
        return;
    restingEntryBlock(slot).rooted[slot % 32] = rooted ? 1 : 0;
    records_.flagServerSecretConfig(slot / 32, true, this);
}

// Passing 127 records that the piece rests on nothing, as removePiece does when the support goes
// away.
void GameKitFramework1::setPieceRestingIndex(u32 slot, u32 restingOn)
{
    if (refuseSlot(slot, u"setPieceRestingIndex"))
        return;
    restingEntryBlock(slot).restingPieceIndex[slot % 32] = restingOn & 0xFF;
    records_.flagServerSecretConfig(slot / 32, true, this);
}

void GameKitFramework1::setPiecePersistentY(u32 slot, double y)
{
    if (refuseSlot(slot, u"setPiecePersistentY"))
        return;
    // The range matches RoundCoordinate, and restingEntryBlock makes sure the entry exists before
    // it is written.
    restingEntryBlock(slot).persistentYs[slot % 32] = DaspQuantizeDouble(y, -1024.0, 1024.0, 21);
    records_.flagServerSecretConfig(slot / 32, true, this);
}
