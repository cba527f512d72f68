// The service face of a game kit: what its pieces, its logic unit, its controller and other
// objects ask of it and tell it. The operations keep their slot order; callers bound by slot rely
// on it.
#pragma once

#include "GameKitApi/GameKitEventResults.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

// Declarations are enough here, since these types appear only as pointers and references. StringId
// is held by value in GameKitPieceChoice, so its header has to be included.
class FastOri;
class Triple;
class PixEnvironment;
class PixScriptEngine;
class PixActivityZone;
class PixAnimatableSkeleton;
class PixGameKitVehicleControls;
class PixGameKitWeaponControls;
class PixObstacleDira;
class PixObstacleSwob;
class PixObstacleHelper;
class PixSysMesgSender;
class PiGameKitTest;
struct GameKitStaticRecord;
struct GamePieceSinkResult;

// One entry of a piece's swap menu.
struct GameKitPieceChoice
{
    // pieceChoiceLabel() hands one choice back through its out pointer. Only the poid has an
    // initialiser here; the names rely on StringId's own default construction.
    StringId label;
    StringId pieceClass;
    u64 poid = 0;
    StringId layoutClass;
    StringId scriptId;
};

// The numbers at the line ends count the slots: hostDira() is 0, gameKitTest() is 5 and
// requestRehashPass(), the last, is 86. Inserting, removing or moving an operation shifts the
// slots behind it, so a new one belongs at the end. The destructor is protected and not virtual:
// it takes no slot, and nobody can delete a kit through this face.
class PixGameKitFramework
{
public:
    // GamePiece1 takes the manager for its model's presence from here and accepts null, in which
    // case the piece stays without a model.
    virtual PixObstacleDira* hostDira() = 0;                                      // 0
    virtual PixObstacleSwob* hostSwob() = 0;
    // May be null: GamePiece1 asks again for each lookup instead of keeping the pointer, and reads
    // a missing engine as a missing class table.
    virtual PixScriptEngine* scriptEngine() = 0;
    virtual PixEnvironment* environment() = 0;
    virtual u32 hostHelperInfo() = 0;
    virtual PiGameKitTest* gameKitTest() = 0;                                     // 5
    virtual u32 diraType() = 0;
    virtual bool pilotInZone() = 0;
    virtual u64 kitDoid() = 0;
    virtual StringId gameKitType() = 0;
    virtual u64 zoneOwnerDoid() = 0;                                              // 10
    virtual u64 ownerDoid() = 0;
    virtual bool playerCanManipulate(u64 doid) = 0;
    virtual bool playerMayDecorate(u64 doid) = 0;
    virtual u64 pilotDoid() = 0;
    virtual void kitPosition(Triple* out) = 0;                                    // 15
    virtual void kitOrientation(FastOri* out) = 0;
    virtual void* rovivCompass() = 0;
    virtual void setPieceConfigDesc(u8 blockId, const WChar* format, void* data) = 0;
    virtual void setPieceRuntimeDesc(u8 blockId, const WChar* format, void* data) = 0;
    virtual void setGluConfigDesc(u8 blockId, const WChar* format, void* data) = 0;   // 20
    virtual void setGluRuntimeDesc(u8 blockId, const WChar* format, void* data) = 0;
    virtual void setGluHistoryDesc(u8 blockId, const WChar* format, void* data) = 0;
    virtual void schedulePieceConfigRedigest(u8 blockId) = 0;
    virtual void schedulePieceRuntimeRedigest(u8 blockId) = 0;
    virtual void scheduleGluConfigRedigest(u8 blockId) = 0;                       // 25
    virtual void scheduleGluRuntimeRedigest(u8 blockId) = 0;
    virtual void scheduleGluHistoryRedigest(u8 blockId) = 0;
    virtual bool pieceNoDefault(u8 blockId) = 0;
    // Read together with maxPiecesAllowed(): GamePiece1 takes the difference as the free slots. It
    // widens both to signed 64 bits first, so 12 used of 10 gives -2 and not a huge unsigned
    // number.
    virtual u32 slotsUsed() = 0;
    virtual u32 maxPiecesAllowed() = 0;                                           // 30
    virtual u32 pieceIsSwappable(u8 component, const WChar* pieceClass, bool* swapFlag) = 0;
    virtual bool pieceChoiceLabel(u8 component, const WChar* pieceClass, u32 entry, GameKitPieceChoice* out) = 0;
    virtual StringId className(const WChar* pieceClass, bool plural) = 0;
    virtual int pieceAnchorPosOri(u8 blockId, const WChar* anchor, Triple* position, FastOri* orientation) = 0;
    virtual void* pieceProperty(u8 blockId, const StringId& name) = 0;           // 35
    virtual void* pieceObject(u8 blockId) = 0;
    virtual bool componentPosition(u8 blockId, Triple* position, FastOri* orientation) = 0;
    // Where the piece came to rest after sinking, and what it rests on.
    virtual void rehashPieceHeight(u8 component, const GamePieceSinkResult& sunk) = 0;
    // GamePiece1 asks this for an object that meets one of its detectors, with a and b both 0, and
    // later passes the participant on to reportDetectorTrigger().
    virtual u8 participantOfObject(u64 doid, u64 step, u32 a, u32 b) = 0;
    virtual void notifySwapRequest(u8 component, u32 entry) = 0;                   // 40
    virtual void requestPickUp(u8 blockId) = 0;
    virtual void reportDetectorTrigger(u64 step, u8 blockId, u32 detector, u8 trigger) = 0;
    // The piece calls this at the end of its model's loading, when its nodes, zones and polygons
    // are already built, so an implementation may ask the piece for them at once. The id is the
    // component id, which is the slot plus 16, and not the slot.
    virtual void onComponentReady(u8 blockId) = 0;
    virtual void sendLogicDeve(u8 blockId, u32 length, const u8* bytes) = 0;
    virtual void sendLogicDanim(u8 blockId, u32 length, const u8* bytes) = 0;      // 45
    virtual void showPilotMessage(const WChar* text) = 0;
    virtual void teleportAvatar(u64 doid, u64 startStep, u64 endStep, const Triple& position,
                                const FastOri& orientation, bool flag) = 0;
    virtual void setPilotTeleport(u64 startStep, u64 endStep, const Triple& position, const FastOri& orientation,
                                  u64 moveStep, bool flag) = 0;
    virtual PixAnimatableSkeleton* avatarSkeleton(u64 doid) = 0;
    virtual PixGameKitVehicleControls* seatVehicleControls(u64 doid, u64 step) = 0;   // 50
    virtual PixGameKitVehicleControls* vehicleControls(u64 doid) = 0;
    virtual PixGameKitWeaponControls* weaponControls(u64 doid) = 0;
    virtual bool carriesNonVehicle(u64 doid) = 0;
    virtual void reportPieceValue(u8 blockId) = 0;
    // The cached display name; null while it is asked for.
    virtual StringId avatarName(u64 doid) = 0;                                    // 55
    // 0 while unknown (the request starts, ask again later); refresh forces a new request.
    virtual s32 fetchRating(u64 doid, const WChar* sport, bool refresh) = 0;
    virtual void storeRating(u64 doid, const WChar* sport, s32 rating) = 0;
    // 0 while unknown or when the avatar has no club of that sport.
    virtual u64 fetchClubId(u64 doid, const WChar* sport, bool refresh) = 0;
    virtual StringId zoneName() = 0;
    virtual StringId zoneLocation() = 0;                                          // 60
    virtual PixActivityZone* activityZone() = 0;
    virtual PixActivityZone* positionInActivityZone(const Triple& position) = 0;
    virtual void requestActivityZoneRefresh() = 0;
    virtual void restoreFurnitureToDefault(u64 poid, u64 deployedDoid) = 0;
    virtual bool avatarPosition(u64 doid, Triple* position, FastOri* orientation) = 0;   // 65
    virtual void setTeamUniform(u64 doid, u32 uniform) = 0;
    virtual void requestEventGroupIds() = 0;
    virtual void reportMatchStarting() = 0;
    // The event in progress (0 none) and its owner.
    virtual void eventIds(u64* eventId, u64* ownerDoid) = 0;
    virtual void eventMatchResults(const WChar* matchType, const GameKitResultRecord* results, u32 count,
                                   u32 useScore) = 0;                             // 70
    virtual void clearEventResults() = 0;
    virtual void cancelPlacement() = 0;
    virtual PixObstacleHelper* hostHelper() = 0;
    virtual u32 hostMemberCode() = 0;
    virtual u8 allocatePieceIndex() = 0;                                          // 75
    virtual void releasePieceIndex(u8 index) = 0;
    // GamePiece1 calls this from inside its own configuration when the drop limit is exceeded, and
    // still returns through its own methods afterwards. An implementation must therefore not
    // destroy the piece before this call has returned.
    virtual void scheduleDeletePiece(u8 blockId) = 0;
    // May be null; GamePiece1 checks before each message and then simply sends nothing.
    virtual PixSysMesgSender* sysMesgSender() = 0;
    virtual void addPendingLink(u32 link, u64 doid) = 0;
    virtual void releasePendingLink(u32 link, u64 doid) = 0;                      // 80
    virtual const GameKitStaticRecord* kitStaticRecord() = 0;
    // The pose is in world space. parentSlot and nodeIndex name the model node that the new piece
    // stands on; the slot is the parent's component id less 16, so component 18 passes 2.
    virtual void addPieceAtPose(const WChar* pieceClass, const WChar* script, u64 poid, const Triple& position,
                                const FastOri& orientation, u8 parentSlot, u8 nodeIndex) = 0;
    // GamePiece1 calls this for each node of its loaded model whenever its pose is set, also for
    // nodes that got no piece. A pair of slot and node without a piece must therefore be accepted
    // quietly.
    virtual void movePieceToPose(u8 parentSlot, u8 nodeIndex, const Triple& position, const FastOri& orientation) = 0;
    // Has three outcomes for GamePiece1: false means not known yet, and the piece tries again on
    // its next step; true with a null or empty class means it rests on no piece; true with a class
    // names the piece class below it.
    virtual bool pieceLayoutClass(u8 slot, StringId* out) = 0;
    // GamePiece1 asks for this once after a pass over its model's nodes, even when the pass added
    // no piece.
    virtual void requestSlotRecount() = 0;                                        // 85
    virtual void requestRehashPass() = 0;

protected:
    ~PixGameKitFramework() = default;
};

// The kit's test face.
class PiGameKitTest
{
public:
    // Has the same signature as kitDoid() in PixGameKitFramework, so a kit deriving from both
    // faces answers both with one override.
    virtual u64 kitDoid() = 0;
    virtual u32 droppedPieceCount() = 0;
    virtual bool isPilotAtPosition(const Triple& position) = 0;

protected:
    ~PiGameKitTest() = default;
};
