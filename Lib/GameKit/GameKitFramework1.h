// The game-kit framework object: the part of a host obstacle that turns its zone into a place for
// games. It is configured by the host, stepped once per world step, fed the host's share of the
// replicated records, requests and broadcasts, and hosts one game logic unit and a controller.
// Every copy runs the same code; the source of truth (SOB, dira type 1) decides and publishes,
// the clones (CLOB, 2) request and show.
#pragma once

#include "GameKit/GameKitOpaqueDataWarehouse.h"
#include "GameKit/GameKitExperienceHook.h"
#include "GameKit/GameKitLayoutFile.h"
#include "GameKit/GameKitOverrideScript.h"
#include "GameKit/GameKitPieceClasses.h"
#include "GameKit/GameKitRecordSets.h"
#include "GameKit/GameKitThisPlaceMenu.h"
#include "GameKit/GamePieceControllerMan.h"
#include "GameKit/MagicPlacementHelper.h"
#include "GameKit/PixGameKitController.h"
#include "GameKitApi/PixGameKitFramework.h"
#include "GameKit/PixGameLogicUnit.h"
#include "GameKit/PixGamePiece.h"
#include "GameKitApi/PixGameKitControlPanel.h"
#include "Naming/PixAvatarDirectory.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "Dira/PoxSubthobMan.h"
#include "Fid/Fid.h"
#include "HostApi/PixHostManDira.h"
#include "HostApi/PiWobInteractable.h"
#include "GuiMenuApi/PixGuiMenu.h"
#include "GuiMenuApi/PixNoticeDialogWithEditBox.h"
#include "ZoneApi/PixThisPlaceManager.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneApi/PixZoneMan.h"
#include "Pob/PobDirectory.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "UiWin32/Win32UiFileNameRequest.h"
#include "AppApi/PixGuiManMessageManager.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaCore/RunMode.h"
#include "Script/ScriptGlobalPath.h"
#include "Script/ScriptValue.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class GameKitEditable;
struct _dataDrivenSprintfHandle;
class PixEpobManager;
class PixThisPlaceManager;
class PixTaskRequest;
class GameKitScriptLoader;
class GameKitExtensionPobInfo;
class PixOidpropManager;
class PixEditableObject;
class PixObstacleDiraBase;
class WobClock;
class PixObstacleHostWob;
class PiWobPresence;

constexpr u32 GameKitSob = 1;
constexpr u32 GameKitClob = 2;
constexpr u32 GameKitHudSlots = 8;
constexpr u32 GameKitHudCells = 32;

// A queued move of an object for a game logic.
struct GameKitVehicleMove
{
    u64 doid = 0;
    u64 step = 0;
    Triple position{0, 0, 0};
    FastOri orientation;
    bool bySeat = false;
};

// The script an owned item gives its pieces, and how its loading went.
struct GameKitEpobScript
{
    u64 poid = 0;
    std::u16string script;
    u32 attempts = 0;
    bool loaded = false;
};

// A drop or swap request walking through its checks on the source of truth (a swap uses the
// drop's fields it has).
struct GameKitRequestMachine
{
    u32 state = 0;
    GameKitDrop member{};
    u64 requester = 0;
    s64 startStep = 0;
    u32 ownerCheck = 0;  // 2 pending, 1 owner, 0 not the owner
    u32 confirm = 0;     // 2 pending, 0 confirmed, other declined
    PixRequest* ownerRequest = nullptr;
    PixRequest* confirmRequest = nullptr;
};

// What the kit knows of an avatar: its name, its rating in one sport and its clubs.
struct GameKitAvatarInfo
{
    u64 doid = 0;
    StringId displayName;
    StringId ratingSport;
    StringId clubsSport;
    StringId requestedRatingSport;
    u64 clubId = 0;
    StringId clubIdSport;
    s32 rating = 0;
    PixRequest* nameRequest = nullptr;
    PixRequest* ratingRequest = nullptr;
    PixRequest* clubsRequest = nullptr;
    bool ratingDone = false;
    bool clubsDone = false;
    std::vector<u64> clubIds;
};

// What the kit knows of a club.
struct GameKitClubInfo
{
    u64 clubId = 0;
    u32 hierarchyId = 0;
    StringId name;
    StringId avSportId;
    StringId clubSportId;
    PixRequest* request = nullptr;
    bool done = false;
};

// A link of the kit's host record with its reference count.
struct GameKitPendingLink
{
    u32 link = 0;
    u64 doid = 0;
    u32 count = 0;
};

class GameKitFramework1 : public RunModeMixIn,
                          public PixSubthob,
                          public PixGameKitFrameworkDaspUser,
                          public PixGamePieceStandardConfigDaspUser,
                          public PixGameKitScriptLoadUser,
                          public PixGameKitFramework,
                          public PixActivityParticipantUser,
                          public PiGameKitTest,
                          public PixGameKitControls,
                          public PixGameKitWarehouseUser,
                          public PixPobNotificationSink,
                          public PixAvManClientXmlUser,
                          public PixTfsDirUser,
                          public PiXmlDocumentUser,
                          public PixGuiManMessageUser,
                          public PixNoticeDialogWithEditBoxUser,
                          public PixAvatarDirectoryUser,
                          public PiWobInteractable,
                          public PixThisPlaceUser,
                          public PixGuiMenuUser,
                          public PixGameKitFormWindowUser,
                          public PiTfsFileUser,
                          public PixUiFileNameRequestUser,
                          private PixGamePieceControllerKit,
                          private PixMagicPlacementHost,
                          private PixHostManDira
{
public:
    GameKitFramework1();

    // Run modes.
    void setRunMode(RunMode mode) override { RunModeMixIn::setRunMode(mode); }
    void deleteMe() override;
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;  // resetState
    void setUpResources() override;        // createState

    PixSubthob* subthob() { return this; }
    PixGameKitFramework* gameKitFramework() { return this; }
    PixEditableObject* editableObject();

    // Host configuration.
    void setHostDira(PixObstacleDira* dira) { hostDira_ = dira; }
    void setHostWob(PixObstacleHostWob* wob) { hostWob_ = wob; }
    void setHostSwob(PixObstacleSwob* swob) { hostSwob_ = swob; }
    void setHostDiraBase(PixObstacleDiraBase* base);
    void setHostHelper(PixObstacleHelper* helper) { hostHelper_ = helper; }
    // A property answer of the previous engine is let go first, while that engine still lives.
    void setScriptEngine(PixScriptEngine* engine);
    void setController(PixGameKitController* controller);
    void setKitSuspended(bool suspended);
    void setKitPosition(const Triple& position);
    void setKitOrientation(const FastOri& orientation);
    void setHostMemberCode(u8 memberCode);
    void setSkeleton(PixAnimatableSkeleton* skeleton);
    // One kit record, request or broadcast in its wire form (the host's own code byte removed).
    void receiveDasp(const u8* bytes, u32 length);
    void receiveDeve(u64 requester, const u8* bytes, u32 length);
    void receiveDanim(const u8* bytes, u32 length);
    void setUseGameKit(bool use);
    void setAllowLayoutLoading(bool allow) { allowLayoutLoading_ = allow; }
    void clearPieceLayout(bool all);
    void setHostParentId(u64 id);
    void setHostDoid(u64 doid);
    void setHostCodeByte(u8 code);
    void setHostHeld(bool held);
    void notifyPilotGuiId(u32 id);

    // Kit type and script (the kit's editable properties 0 and 1).
    void setGameKitType(const WChar* type);
    void setGameKitScript(const WChar* name);
    void ensureGameLogic();
    void announceToLogic(u8 blockId);
    bool maybeRegisterForActivityParticipants();
    bool maybeUnregisterForActivityParticipants();
    void stepVehicles(u64 now);

    // PixSubthob.
    void setRunMode(int mode) override { RunModeMixIn::setRunMode(static_cast<RunMode>(mode)); }
    int runMode() override { return RunModeMixIn::runMode(); }
    void releaseSubthob() override { deleteMe(); }
    void* queryInterface(const StringId& name, s32 componentId) override;
    void setUser(PixSubthobUser* user) override { user_ = user; }
    void setEnvironment(PixEnvironment* environment) override;
    // Stores the doid and names the kit's domain after it.
    void setDoid(u64 doid) override;
    void setDiraType(u32 type) override;
    bool readyToGoOperating() override { return true; }
    int step() override;

    // PixGameKitFrameworkDaspUser.
    void serverSecretConfigChanged(u32) override {}
    bool maySendServerSecretConfig(u32) override { return true; }
    void placementChanged() override {}
    bool maySendPlacement() override { return true; }
    void stdChanged() override;
    bool maySendStd() override { return true; }
    PixHostManDira* hostRecord() override { return this; }
    // PixGamePieceStandardConfigDaspUser.
    void pieceStdConfigChanged(u32 component) override;
    bool maySendPieceStdConfig(u32) override { return true; }

    // PixGameKitScriptLoadUser.
    void onScriptLoaded(const WChar* name) override;
    void onScriptLoadFailed(const WChar* name) override;
    void onScriptReloaded(const WChar* name) override;

    // PixGameKitFramework.
    PixObstacleDira* hostDira() override { return hostDira_; }
    PixObstacleSwob* hostSwob() override { return hostSwob_; }
    PixScriptEngine* scriptEngine() override { return scriptEngine_; }
    PixEnvironment* environment() override { return environment_; }
    u32 hostHelperInfo() override;
    PiGameKitTest* gameKitTest() override { return this; }
    u32 diraType() override { return diraType_; }
    bool pilotInZone() override;
    u64 kitDoid() override;
    StringId gameKitType() override;
    u64 zoneOwnerDoid() override;
    u64 ownerDoid() override { return zoneOwnerDoid(); }
    bool playerCanManipulate(u64 doid) override;
    bool playerMayDecorate(u64 doid) override;
    u64 pilotDoid() override;
    void kitPosition(Triple* out) override { *out = kitPosition_; }
    void kitOrientation(FastOri* out) override { *out = kitOrientation_; }
    void* rovivCompass() override;
    void setPieceConfigDesc(u8 blockId, const WChar* format, void* data) override;
    void setPieceRuntimeDesc(u8 blockId, const WChar* format, void* data) override;
    void setGluConfigDesc(u8 blockId, const WChar* format, void* data) override;
    void setGluRuntimeDesc(u8 blockId, const WChar* format, void* data) override;
    void setGluHistoryDesc(u8 blockId, const WChar* format, void* data) override;
    void schedulePieceConfigRedigest(u8 blockId) override;
    void schedulePieceRuntimeRedigest(u8 blockId) override;
    void scheduleGluConfigRedigest(u8 blockId) override;
    void scheduleGluRuntimeRedigest(u8 blockId) override;
    void scheduleGluHistoryRedigest(u8 blockId) override;
    bool pieceNoDefault(u8 blockId) override;
    u32 slotsUsed() override { return slotsUsed_; }
    u32 maxPiecesAllowed() override;
    // A piece's menu: its commands, unless the pilot decorates with this kit and the piece is
    // furniture with swap choices.
    u32 pieceIsSwappable(u8 componentId, const WChar* pieceClass, bool* swapFlag) override;
    bool pieceChoiceLabel(u8 componentId, const WChar* pieceClass, u32 entry, GameKitPieceChoice* out) override;
    StringId className(const WChar* layoutClass, bool plural) override;
    // The world pose of a named point of the piece in that block; 1 when the piece or the point is absent.
    int pieceAnchorPosOri(u8 blockId, const WChar* anchor, Triple* position, FastOri* orientation) override;
    // The value stays valid until the next call; null for nil.
    void* pieceProperty(u8 componentId, const StringId& key) override;
    void* pieceObject(u8 blockId) override;
    bool componentPosition(u8 componentId, Triple* position, FastOri* orientation) override;
    // On the source of truth: the slot's record and resting entry follow the piece's new height.
    void rehashPieceHeight(u8 componentId, const GamePieceSinkResult& sunk) override;
    u8 participantOfObject(u64 doid, u64 step, u32 a, u32 b) override;
    void notifySwapRequest(u8 componentId, u32 entry) override;
    void requestPickUp(u8 blockId) override;
    void reportDetectorTrigger(u64 step, u8 blockId, u32 detector, u8 trigger) override;
    void onComponentReady(u8 blockId) override;
    void sendLogicDeve(u8 blockId, u32 length, const u8* bytes) override;
    void sendLogicDanim(u8 blockId, u32 length, const u8* bytes) override;
    // On a clone whose pilot is in the kit's zone, the zone the This Place manager shows: a system
    // message to the pilot.
    void showPilotMessage(const WChar* text) override;
    void teleportAvatar(u64 doid, u64 startStep, u64 endStep, const Triple& position, const FastOri& orientation,
                        bool flag) override;
    void setPilotTeleport(u64 startStep, u64 endStep, const Triple& position, const FastOri& orientation,
                          u64 moveStep, bool flag) override;
    PixAnimatableSkeleton* avatarSkeleton(u64 doid) override;
    PixGameKitVehicleControls* seatVehicleControls(u64 doid, u64 step) override;
    PixGameKitVehicleControls* vehicleControls(u64 doid) override;
    PixGameKitWeaponControls* weaponControls(u64 doid) override;
    // The avatar holds an object at its first attachment that is no vehicle.
    bool carriesNonVehicle(u64 doid) override;
    void reportPieceValue(u8 blockId) override;
    StringId avatarName(u64 doid) override;
    s32 fetchRating(u64 doid, const WChar* sport, bool refresh) override;
    void storeRating(u64 doid, const WChar* sport, s32 rating) override;
    u64 fetchClubId(u64 doid, const WChar* sport, bool refresh) override;
    StringId zoneName() override;
    StringId zoneLocation() override { return zoneLocation_; }
    PixActivityZone* activityZone() override { return activityZone_; }
    PixActivityZone* positionInActivityZone(const Triple& position) override;
    void requestActivityZoneRefresh() override { zoneRelookup_ = true; }
    void restoreFurnitureToDefault(u64 poid, u64 deployedDoid) override;
    bool avatarPosition(u64 doid, Triple* position, FastOri* orientation) override;
    // The source of truth asks the team-event service to test the avatar's uniform; the answer is
    // not read.
    void setTeamUniform(u64 doid, u32 uniform) override;
    void requestEventGroupIds() override;
    void reportMatchStarting() override;
    void eventIds(u64* eventId, u64* ownerDoid) override;
    void eventMatchResults(const WChar* matchType, const GameKitResultRecord* results, u32 count,
                           u32 useScore) override;
    void clearEventResults() override;
    void cancelPlacement() override;
    PixObstacleHelper* hostHelper() override { return hostHelper_; }
    u32 hostMemberCode() override { return hostMemberCode_; }
    u8 allocatePieceIndex() override;
    void releasePieceIndex(u8 index) override;
    void scheduleDeletePiece(u8 blockId) override;
    PixSysMesgSender* sysMesgSender() override;
    void addPendingLink(u32 link, u64 doid) override;
    void releasePendingLink(u32 link, u64 doid) override;
    const GameKitStaticRecord* kitStaticRecord() override { return nullptr; }
    void addPieceAtPose(const WChar* pieceClass, const WChar* script, u64 poid, const Triple& position,
                        const FastOri& orientation, u8 parentSlot, u8 node) override;
    void movePieceToPose(u8 parentSlot, u8 node, const Triple& position, const FastOri& orientation) override;
    bool pieceLayoutClass(u8 slot, StringId* out) override;
    void requestSlotRecount() override { slotRecountRequested_ = true; }
    void requestRehashPass() override;

    // PiGameKitTest.
    u32 droppedPieceCount() override;
    bool isPilotAtPosition(const Triple& position) override;

    // PixGameKitControls (the controller's face of the kit).
    bool iAmSob() override { return diraType_ == GameKitSob; }
    Triple* playerPos(u64 doid) override;
    bool playerInZone(u64 doid) override;
    bool playerIsOwner(u64 doid) override { return doid == zoneOwnerDoid(); }
    double seconds() override;
    void sendDanim(u64 to, u64 code, u64 num1, u64 num2, u64 num3, u64 num4, u64 num5, u64 num6, u64 num7,
                   u64 num8) override;
    void sendDeve(u64 to, u64 code, u64 num1, u64 num2, u64 num3, u64 num4, u64 num5, u64 num6,
                  u64 num7) override;
    void destroyHud(int hud) override;
    void destroyAllHuds() override;
    bool createHudFromDescription(int hud, const WChar* xml) override;
    // The element is the cell id.
    void updateHudElementText(int hud, int element, const WChar* text) override;
    void updateHudElementPicture(int, int, const WChar*) override {}
    void updateHudAlpha(int hud, float alpha) override;
    void moveHud(int, int, int, int, int) override {}
    void showHud(int hud, bool show) override;
    void setGuideArrowTarget(bool on, double x, double y, double z) override;
    unsigned numPiecesOfClass(const WChar* pieceClass) override;
    unsigned nthPieceOfClass(int n, const WChar* pieceClass) override;
    Triple* piecePos(int, double, double, double) override;
    void playSFX(const WChar* name) override;
    void teleportAvatar(u64 avatar, u64 object, double x, double y, double z, double heading) override;
    s64 avoidInSlot(int component, int slot) override;
    void sendSysMessageToPilot(const WChar* text, const WChar* answer1, const WChar* answer2,
                               const WChar* answer3) override;

    // PixActivityParticipantUser (SOB).
    void participantEntered(u64 doid) override;
    void participantExited(u64 doid) override;

    // PixGameKitWarehouseUser.
    u64 warehouseDoid() override { return doid_; }
    bool warehouseIsSob() override { return diraType_ == GameKitSob; }
    bool warehouseOperating() override { return RunModeMixIn::runMode() == RunModeOperating; }
    s64 warehouseStep() override;
    void warehouseRedigestHost() override;
    void warehouseSendBlock(u32 memberCode, u32 wireIndex, const u8* bytes, u32 length) override;
    void warehouseDigested(GameKitWarehouseKind kind, u32 index) override;
    bool warehouseHasLogic() override { return logic_ != nullptr; }
    u32 warehouseLogicTag() override;
    void warehouseParticipantDiscovered(u32 index) override;
    void warehouseParticipantForgotten(u32 index) override;

    // The piece controllers of other objects that borrow the kit's pieces.
    GamePieceControllerMan& pieceControllers() { return controllerMan_; }

    // State seen by tests and the kit's later features.
    PixGameLogicUnit* logic() const { return logic_; }
    PixGameKitController* controller() const { return controller_; }
    PixGamePiece* piece(u32 component) const { return component < GameKitPieceSlots ? pieces_[component] : nullptr; }
    GameKitOpaqueDataWarehouseHelper& warehouseHelper(GameKitWarehouseKind kind) { return *helpers_[kind]; }
    GameKitFrameworkDaspSet& records() { return records_; }
    GamePieceStandardConfigDaspSet& pieceRecords() { return pieceRecords_; }
    bool kitScriptLoaded() const { return kitScriptLoaded_; }
    bool highlighterRegistered() const { return highlighterRegistered_; }
    bool ownershipScanArmed() const { return ownershipScanArmed_; }
    bool decoratorMode() const { return decoratorMode_; }
    bool activityZoneRefreshRequested() const { return zoneRelookup_; }
    s64 firstStep() const { return firstStep_; }
    s64 lastZoneLookupStep() const { return lastZoneLookupStep_; }
    size_t hudCount() const;
    // HUDs described in XML: a grid of text and picture cells made by the control panel.
    bool newHudFromXml(u32 hud, PoXmlElement* root);
    void updateHudCellText(u32 hud, u32 cell, const WChar* text);
    // The window's element of the cell; -1 for an index of 8 or more, a cell of 32 or more or none.
    int hudElementIndex(u32 hud, u32 cell) const;
    // The event in progress and the best results kept for its listing.
    struct EventResults
    {
        u64 eventId = 0;
        StringId eventName;
        StringId eventStartTime;
        StringId eventEndTime;
        StringId matchType;
        u32 numMatches = 0;
        u32 useScore = 0;
        GameKitResultRecord bestTen[10];
    };
    const EventResults& eventResults() const { return eventResults_; }
    StringId currentEventTitle() const { return currentEventTitle_; }
    size_t avatarInfoCount() const { return avatarInfo_.size(); }
    size_t clubInfoCount() const { return clubInfo_.size(); }
    const GameKitAvatarInfo* avatarInfo(u64 doid) const;
    // The club's record, made and asked for when new; null for club 0.
    GameKitClubInfo* requestClubInfo(u64 clubId);
    // PixAvatarDirectoryUser: a name answer.
    void nameAndDoidResponse(PixRequest* request, const WChar* name, u64 doid) override;
    size_t vehicleMoveCount() const { return vehicleMoves_.size(); }
    // The queued moves of one doid, in the order they were queued.
    std::vector<GameKitVehicleMove> vehicleMovesOf(u64 doid) const;
    // The layout name found for save slot 1..50; empty when none.
    const std::u16string& layoutName(u32 slot) const;

    // Services for pieces: the pilot's items of a piece class and how many of them are in use.
    // ownedCountOfClass answers true with a count of 0 when the pilot has no own limit for the class.
    bool ownedCountOfClass(const WChar* pieceClass, u32* count);
    u32 countPiecesOfClass(const WChar* pieceClass);
    u32 remainingOfClass(const WChar* pieceClass);
    // The display name of a piece class; null when the class or its name is unknown.
    StringId pieceClassName(const WChar* pieceClass);
    // Asks the source of truth to turn decorate tags on or off.
    void requestDecorate(bool enabled);
    void queueVehicleMove(u64 doid, u64 step, const Triple& position, const FastOri& orientation, bool bySeat);

    // Layout directory listings.
    void onTfsStatComplete(PixTfsStatRequest* request, TfsStatBuf stat) override;
    void onTfsStatError(PixTfsStatRequest* request, TfsStatErrorCode code, const WChar* details) override;
    void onTfsDirListPartial(PixTfsDirListRequest* request, const TfsDirectoryEntry* entries, u32 count) override;
    void onTfsDirListError(PixTfsDirListRequest* request, const WChar* details) override;
    void onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar*) override {}
    void onTfsDirOpError(PixTfsDirOpRequest*, const WChar*) override {}
    size_t pendingLinkCount() const { return pendingLinks_.size(); }
    bool teleportEffectPending() const { return teleportEffectPending_; }
    double teleportSeconds() const { return teleportSeconds_; }
    bool useLayout() const { return useLayout_; }

    // Piece class tables: read afresh from the kit script's globals on every lookup.
    ScriptValue scriptGlobal(const char* name);
    ScriptValue pieceClassTable(const WChar* pieceClass);
    // The same with "PIECE_CLASSES" already read, for loops over the pieces that read it once.
    ScriptValue pieceClassTableIn(const ScriptValue& classes, const WChar* pieceClass);
    ScriptValue layoutClassTable(const WChar* layoutClass);
    // The layout class of a piece class; null when neither the tables nor the ePob manager know it.
    StringId pieceClassPropertiesFromPieceClass(const WChar* pieceClass);
    ScriptValue layoutClassTableOfPieceClass(const WChar* pieceClass);
    ScriptValue piecePropertyValue(u32 componentId, const char* key);
    ScriptValue piecePropertyValue(u32 componentId, const ScriptPathKey& key);
    // The piece's "layoutClass" property.
    ScriptValue pieceLayoutClassValue(u32 componentId);
    // The UTF-8 key of the class of the piece in the component's slot; null without a class.
    const ScriptPathKey* pieceClassKey(u32 componentId);
    ScriptValue layoutDescriptor(const WChar* layoutClass);
    bool layoutClassDroppable(const WChar* layoutClass);
    // The droppable answer read afresh, as componentDroppable reads it before caching; *known is
    // false (and the answer false) when the piece has no layout class.
    bool readComponentDroppable(u32 componentId, bool* known);
    bool componentDroppable(u32 componentId);
    u32 dropSoundOfLayoutClass(const WChar* layoutClass);
    bool resolveLayoutNode(const WChar* nodeName, GameKitResolvedNode* out);
    StringId defaultPieceOfBase(const WChar* basePieceClass, const WChar* layoutClass);
    bool freeStockOfClassTable(const ScriptValue& table, u32* count);
    bool freeStockOfPieceClass(const WChar* pieceClass, u32* count);
    u32 countFreeStockClasses(const WChar* layoutClass, bool checkInUse);
    bool nthFreeStockClass(const WChar* layoutClass, u32 n, GameKitFreeStockClass* out, bool checkInUse);
    // Kit options and the This-Place zone tests.
    void readKitOptions();
    bool thisPlaceZoneIsKitZone();
    bool pilotCanManipulate() { return playerCanManipulate(pilotDoid()); }
    bool disableDecorateMenu() const { return disableDecorateMenu_; }
    bool disableLayoutMenu() const { return disableLayoutMenu_; }
    bool disableGearMenu() const { return disableGearMenu_; }

    // Slots and their component records (slot 0 to 110 = component 16 to 126).
    void setComponentRecord(u32 slot, const WChar* pieceClass, const WChar* script, u64 poid, const Triple& local,
                            double heading, u32 parentComponent, int nodeIndex);
    void setComponentScript(u32 slot, const WChar* script);
    // Writes the component's empty record: the slot empties on every copy.
    virtual void pickUpComponent(u32 componentId);
    void kitToWorld(const Triple& local, double heading, Triple* world, FastOri* orientation) const;
    void worldToKit(const Triple& world, const FastOri& orientation, Triple* local, double* heading) const;
    u32 firstFreeSlot() const;
    bool isReferenceComponent(u32 slot) const;
    u32 findPieceByPresenceId(u8 presenceId);
    u32 findNearestPiece(const Triple& position, double maxDistance, const WChar* layoutClass, u32 parentComponent,
                         u32 nodeIndex);
    u32 countDroppedPieces();
    u32 countPiecesOfLayoutClass(const WChar* layoutClass, u32 slot, bool* slotCounted);
    u64 parentPoidOfComponent(u32 componentId) const;
    StringId parentScriptOfComponent(u32 componentId) const;
    u8 slotFlags(u32 slot) const { return slot < GameKitPieceSlots ? slotFlags_[slot] : 0; }
    u32 pieceCount() const { return pieceCount_; }
    StringId kitScriptName() const;

    // A piece's report after it sank to the ground onto the floor: its new world position.
    void pieceSettled(u32 componentId, const Triple& world);

    // Layout nodes, default pieces and resting pieces.
    void setLayoutNodes(PixGameKitLayoutNodes* nodes);
    StringId getComponentDefaultPieceClass(u32 componentId);
    bool isComponentAtDefault(u32 slot);
    bool allComponentsAtDefault();
    void restoreComponentDefault(u32 slot);
    // 0 done, 1 wait.
    int rehashPiece(u32 slot, u32 depth);
    u8 rehashCursor() const { return rehashCursor_; }
    bool layoutLoaded() const { return layoutLoaded_; }
    bool layoutNotYetPlaced() const { return layoutNotYetPlaced_; }
    void setLayoutFrozen(bool frozen) { freezeLayout_ = frozen; }
    // Furniture layout nodes and the once-per-run check.
    bool determineLayoutNodes(GameKitLayoutNodeRecord* records, u32 capacity, u32* count);
    bool isPieceRooted(u32 slot) const;
    void setPieceRooted(u32 slot, bool rooted);
    void setPiecePersistentY(u32 slot, double y);
    // The slot the piece rests on (127 none).
    void setPieceRestingIndex(u32 slot, u32 restingOn);
    bool sanityCheckPending() const { return sanityCheckPending_; }
    s64 sanityCheckStep() const { return sanityCheckStep_; }

    // Owned items of pieces: one record per poid, following where the item is deployed.
    void registerDeployedLocation(u64 poid);
    // True when the record was released.
    bool releaseDeployedClaim(u64 poid);
    // A record's request failed: it is retried after its delay (32 steps, doubling up to 2048).
    void schedulePobRequest(u64 poid);
    void releaseAllEpobRecords();
    // False while the location cannot be told yet.
    bool deployedLocationOf(u64 poid, u64* doid);
    void poidUsage(u64 poid, bool* usedByAny, bool* usedByNonReference);
    bool pieceHasPoidWithClass(const WChar* pieceClass, u64 poid);
    GameKitExtensionPobInfo* epobRecord(u64 poid) const;
    size_t epobRecordCount() const { return epobRecords_.size(); }
    size_t failedPobRequestCount() const { return failedPobRequests_.size(); }
    u32 pobRetryDelay(u64 poid) const;
    // The pilot's item a piece of the class shows: free stock (poid 0), the parent piece's free
    // default, then the ePob manager's items (already here; not deployed or unknown, the first;
    // deployed elsewhere, the last). False when the pilot has none.
    bool pickBestPoid(const WChar* pieceClass, u32 componentId, u64* poid);
    bool pickBestPoidFromEpobManager(const WChar* pieceClass, u64* poid);
    StringId scriptForPoid(u64 poid, const WChar* pieceClass, u32 componentId);
    u32 countSwapChoices(const WChar* layoutClass, u32 slot);
    u32 dropSoundClass() const { return dropSoundClass_; }
    bool pilotHasSwapChoices() const { return pilotHasSwapChoices_; }
    u32 swapChoiceCount(u32 slot) const { return slot < GameKitPieceSlots ? swapChoiceCount_[slot] : 0; }

    // Drop limits and the common drop path. Layout classes without a descriptor number have no
    // per-kit limit (-1) and use one drop slot per piece.
    s32 perGamekitLimit(const WChar* layoutClass);
    u32 numSlots(const WChar* layoutClass);
    // The layout class of the piece under placement; null when none is.
    StringId placementLayoutClass();
    bool singletonCheck(u64 requester, const WChar* pieceClass);
    bool perKitClassLimitAllows(const WChar* layoutClass, u32 slot);
    bool dropLimitCheck(u64 requester, const ScriptValue& classTable);
    // Drop slots still free in the zone, never below 0.
    s32 houseDropLimit();
    // Drop kind 1 place, 2 placement drop, any other a drop. False when a limit refused it: the
    // pilot was told, nothing was sent.
    bool dropPieceCommon(const Triple& position, double heading, const WChar* pieceClass, const WChar* script, u64 poid,
                         bool checkLimits, u32 kind, const WChar* sound, bool sinkFlag);
    // The text that tells the pilot why a drop of the layout class is refused here; false when the
    // limits let it through.
    bool dropRefusalText(const WChar* layoutClass, u32 kind, std::u16string* text);
    static const WChar* dropSoundOfClass(u32 soundClass);
    const WChar* dropSoundOfClass() const { return dropSoundOfClass(dropSoundClass_); }
    void playDropSound(const WChar* name);
    const GameKitFrameworkDeve& lastSentPlaceEvent() const { return lastSentPlaceEvent_; }
    u32 placingSlot() const { return placingSlot_; }

    // Placement: a piece shown in front of its placer, committed when the placer confirms.
    u32 placeState() const { return placeState_; }
    const GameKitRequestMachine& placeMachine() const { return place_; }
    // The placer's pose for the piece under placement; false when it is not valid.
    bool placementPose(u64 placer, Triple* position, FastOri* orientation, double* heading);
    // The ground's up vector and level frame at a world point (the compass's; up y without one),
    // a heading turned in that frame, and the pitch of an avatar's camera against the avatar.
    Triple groundUp(const Triple& position);
    FastOri groundFrame(const Triple& position);
    FastOri yawInGroundFrame(const Triple& position, double heading);
    bool cameraPitch(u64 avatar, double* degrees);
    // A clone asks the source of truth to pick up the nearest piece of the class in front of its pilot.
    void requestMagicPickup(const Triple& position, double heading, const WChar* pieceClass, const WChar* script,
                            u64 poid);

    // Users' requests on the source of truth.
    const GameKitRequestMachine& dropMachine() const { return drop_; }
    const GameKitRequestMachine& swapMachine() const { return swap_; }
    void sendSwapRequest(u32 component, const WChar* pieceClass, const WChar* script, u64 poid);
    // Client calls that send the source of truth one kit event each.
    void requestFreezeLayout();
    void requestClearLayout();
    void requestPutAwayCrap();
    void requestSetEntryPoint(bool clear);
    // The scan of who possesses the pieces' items, one answer at a time.
    void cancelOwnershipScan();
    bool scanOwnershipFrom(u32 index);
    void handleOwnershipScanResult(PoXmlElement* root, bool error);
    // -1 any number, 0 none, n pieces.
    s32 numPiecesSoldWithPoid(const WChar* pieceClass, u64 poid);
    u32 countPiecesWithPoid(const WChar* pieceClass, u64 poid) const;
    s32 ownershipScanIndex() const { return ownershipScanIndex_; }
    u32 ownershipScanChecked() const { return ownershipScanChecked_; }
    u32 ownershipScanRemoved() const { return ownershipScanRemoved_; }

    // One-shot requests to the world's services; none is kept.
    void sendMessageWithHelp(u64 avatar, _dataDrivenSprintfHandle* message, u32 topic);
    void sendMessageWithHelpText(u64 avatar, const WChar* text, const WChar* path, u32 topic);
    // layer -1: the kit's activity zone's.
    void sendTeleportRequest(u64 avatar, u64 object, const Triple& position, double heading, s32 layer);
    void repossessDoid(u64 object, u64 owner);
    // -1 without an activity zone.
    s32 activityZoneValue();
    // The doid a foreign object in the zone goes back to, or 0 to leave it where it is.
    u64 ownerDoidFromPresence(PiWobPresence* presence, u64 requester);
    // PixAvManClientXmlUser: the answers of the ownership checks and move confirmations.
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

    // PixPobNotificationSink: the pilot's items changed.
    void onPobNotification(PobMessage* message, bool fromDirectory) override;

    // Kit scripts.
    void completeScriptLoad(const WChar* name);
    // The kit script's "gamekitController": the controller it answers, when it is one, is set.
    void installScriptController();
    void retryFailedScriptLoad(const WChar* name);
    bool isScriptLoaded(const WChar* name, u64 poid) const;
    void requestEpobScript(u64 poid, const WChar* script);
    void startNextEpobScriptLoad();
    // The index of the first ePob script record with that script (and poid unless 0); notLoadedOnly:
    // only records still waiting with at most two failures. -1 when none.
    int findEpobRecord(const WChar* name, u64 poid, bool notLoadedOnly) const;
    const std::vector<GameKitEpobScript>& epobScripts() const { return epobScripts_; }
    bool scriptLoadPending() const { return pendingScriptLoad_ != nullptr; }
    u32 kitScriptAttempts() const { return kitScriptAttempts_; }

    // Saved layouts (on the decorating user's clone). saveLayoutNamed is the save dialog's answer:
    // a name the dialog's checker refuses saves nothing; the name is cut to 31 characters.
    void saveLayoutNamed(u32 slotIndex, const WChar* typed);
    // A save asked for slot index slotIndex: the layout-name dialog when the kit has a file system.
    void saveLayoutToSlot(u32 slotIndex);
    void savePieceLayout(u32 slotIndex, const WChar* name);
    void readPieceLayoutFile(u32 slotIndex);
    void scanLayoutDirectory();
    bool validatePieceLayout(PoXmlElement* root, bool* sameZone, bool* sameKit);
    // The pilot's avatar pose, its pitch and heading on the ground it stands on, the heading turned
    // to face back; false without a pilot or its pose.
    bool pilotPose(Triple* position, FastOri* orientation, double* pitch, double* heading);
    // An orientation's heading and pitch against the ground at a point.
    void groundHeadingPitch(const Triple& position, const FastOri& orientation, double* heading, double* pitch);
    void confirmLoadLayout(bool start, bool relative);
    void onLayoutPieceAppeared(u32 componentId);
    u32 loadPieceLayoutState() const { return loadPieceLayoutState_; }
    u32 layoutSkipped() const { return layoutSkipped_; }
    u32 layoutPiecesLoaded() const { return layoutPiecesLoaded_; }
    bool layoutRelative() const { return layoutRelative_; }
    const GameKitComponentRemap& layoutComponentRemap() const { return layoutComponentRemap_; }
    const std::u16string& layoutFilePath() const { return layoutFilePath_; }
    bool layoutFrozen() const { return freezeLayout_; }
    // PiXmlDocumentUser: the end of a layout read or write.
    void onParseComplete(PoXmlDocument* document, PoXmlElement* root) override;
    void onXmlDocumentReadError(const WChar* text) override;
    void onParseError(const WChar* text, u32 line) override;
    // PiWobInteractable: the pilot's interactions with the kit, in the face's first seven slots;
    // the kinds are 0 (not shown), 1 "Place Here", 2 "Put Away", 3 "Put Back", others "decorate".
    int numInteractions(PiWobAvatar*) override { return kitInteractionState(); }
    StringId interaction(int kind, PiWobAvatar*, bool* shown) override;
    bool executeNthInteraction(int kind, PiWobAvatar*) override;
    bool executeNamedInteraction(const StringId& name, PiWobAvatar*) override;
    int interactionState(PiWobAvatar*) override { return 1; }
    void* interactableQueryInterface(const StringId& name, s32 componentId) override
    {
        return queryInterface(name, componentId);
    }
    char* interactableName(char* buffer, u32 length) override;
    // 0 suspended; 1 nothing selected; 3 a piece under placement, 4 once "Place Here" was chosen.
    int kitInteractionState();
    bool interactionAvailable(int kind);
    bool interactionHidden() { return false; }
    std::u16string interactionText(int kind);
    int interactionPriority() { return 0; }
    bool interactionConfirm() { return false; }
    bool interactionPosition(Triple* position);
    bool interactionEnabled() { return true; }
    // The piece under placement's slot, or 255.
    u32 selectedSlot() const;

    // PixThisPlaceUser: the kit's entries of the This Place menu.
    void addThisPlaceMenuItems(PixGuiMenu* menu, PixActivityZone* zone, bool chosen) override;
    PixGuiMenuUser* thisPlaceMenuUser() override { return this; }
    // The kit claims the place unless its decorate-tag entry is off; first when the place is its zone.
    bool claimsThisPlace(bool* exclusive) override;
    void buildPlacementMenu(PixGuiMenu* menu);
    void placementMenuDestroyed(PixGuiMenu* menu);
    void buildSaveLayoutMenu(PixGuiMenu* menu);
    void buildLoadLayoutMenu(PixGuiMenu* menu);
    void resetDropLimitMenuEntries();
    const GameKitThisPlaceMenu& thisPlaceMenu() const { return menu_; }
    bool menuBuilt() const { return menuBuilt_; }
    PixActivityZone* menuZone() const { return menuZone_; }
    // PixGuiMenuUser: the choices in the kit's entries.
    void onMenuOpening(PixGuiMenu*) override {}
    void activateChoice(PixGuiMenu* menu, u32 choice) override;
    void onSubMenuOpening(PixGuiMenu* submenu, PixGuiMenu* parent, u32 submenuId) override;
    void onMenuDestroyed(PixGuiMenu* menu) override;
    void onMenuClosed(PixGuiMenu*) override {}
    // The pilot's pose with the offset turned by the pilot's orientation; false without a pilot.
    bool pilotRelativePose(const Triple& offset, Triple* position, FastOri* orientation, double* heading);
    // A piece's command menu: the class's "commands" entries, then Pick Up, Put Away and (for a
    // "nobject") Change Assets while the pilot decorates with this kit a droppable piece that is
    // not under placement.
    u32 commandCount(u8 componentId);
    u32 builtinCommandCount(u8 componentId);
    // The entry's label; false when the entry is not shown to the pilot.
    bool commandLabel(u8 componentId, u32 n, GameKitPieceChoice* entry);
    void executeCommand(u8 componentId, u32 n);
    // 0 Pick Up, 1 Put Away, 2 Change Assets.
    void runBuiltinCommand(u8 componentId, u32 which);
    void sendSecureActionRequest(u64 pilot, u8 componentId, u32 n);
    void sendEmptyTipjarRequest(u64 pilot, u64 tipjarPoid);
    // A catalog page of code 2 to 7: the URL generator's page of the number, or (5) the text as
    // the address, or (6) the text as the page's key; opened in the catalog window (4: the
    // purchase confirmation window) and the browser brought forward.
    void openCatalogPage(u32 code, u64 number, const WChar* text);
    // The tip jar's history page for the pilot (on a clone).
    void openTipjarHistory(u64 pilot, u64 tipjarPoid);
    // A clone asks the tipping service for the tip jar owner's name before the pilot tips.
    void requestTip(u64 pilot, u64 tipjarPoid, bool anonymous);
    u64 tipper() const { return tipper_; }
    bool tipDialogOpen() const { return tipDialog_ != nullptr; }
    MagicPlacementHelper* magicPlacementHelper() const { return magicPlacementHelper_.get(); }
    bool saveLayoutDialogOpen() const { return saveLayoutDialog_ != nullptr; }

    // The pilot takes the piece to carry it: picked up here, placed again following the pilot.
    void takePieceToCarry(u8 blockId);
    bool carryStarted() const { return carryStarted_; }
    // The carried piece dropped where the pilot stands; put back where it was picked up.
    void dropPieceAsCurrent(u8 blockId);
    void putBackPiece(u8 blockId);
    // The slot of the piece the pilot carries in a placement, or 255.
    u32 carriedSlot();
    u32 layoutSaveSlot() const { return layoutSaveSlot_; }
    bool decorateChanged() const { return decorateChanged_; }
    // Questions of the layout commands; their answers send the requests.
    void confirmPickUpAll();
    void confirmSetEntryPoint();
    // The three broadcasts that reload every asset.
    void reloadAllAssets();

    // PixGuiManMessageUser: the answers of the layout questions.
    void onMessageShown(u64) override {}
    void onMessageResponse(u64 id, int button) override;
    void onMessageTimedOut(u64) override {}

    // PixNoticeDialogWithEditBoxUser: the answers of the layout-name and tip-amount dialogs.
    void onNoticeDialogWithEditBoxOk(PixNoticeDialogWithEditBoxResult* result, int userId) override;
    void onNoticeDialogWithEditBoxCancel(int userId) override;

    // The model and material override windows of the lab zone, for the piece in a slot.
    void showModelWindow(u32 pieceIndex);
    void showMaterialListWindow(u32 pieceIndex);
    void showMaterialWindow(u32 pieceIndex, u32 materialIndex);
    // model: the model window's box, else the texture box of target (1 colour, 2 opacity, 3 cutout).
    void browseForFile(bool model, int target);
    // PixGameKitFormWindowUser: the override windows' buttons.
    void onFormButtonLeftClick(const WChar* elementId) override;
    // PixUiFileNameRequestUser
    void onFileNameRequestCompleted(const WChar* path) override;
    // PiTfsFileUser: the lab zone's piece class script.
    void onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data) override;
    void onReadError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile* file) override;
    void onWriteError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}
    // The override windows as made (null before their first use and after closing).
    PixGameKitFormWindow* modelWindow() const { return overrides_.modelWindow; }
    PixGameKitFormWindow* materialListWindow() const { return overrides_.materialListWindow; }
    PixGameKitFormWindow* materialWindow() const { return overrides_.materialWindow; }
    // The material settings table of the last material Update, and whether a model is pending.
    const ScriptValue& overrideModelSettings() const { return overrides_.modelSettings; }
    bool overridingModel() const { return overrides_.overridingModel; }

protected:
    ~GameKitFramework1() override;

    // The step's items in order; each decides for itself whether it has work.
    virtual void stepRecordNotices();                     // 1
    virtual void stepDigests();                           // 2
    virtual void stepPublish();                           // 3
    virtual void stepCheckRedigests(s64 now);             // 4
    virtual void stepPieceControllerMan();                // 5
    virtual bool stepActivityZone(s64 now);               // 6
    virtual void stepThisPlaceMenu(bool zoneChanged);     // 7
    virtual void stepReplacePieces();                     // 8
    virtual void stepLogic(s64 now);                      // 9
    virtual void stepRequestMachines();                   // 10
    virtual void stepMagicPlacement();                    // 11
    virtual void stepLayout();                            // 12
    virtual void stepFirstStep(s64 now);                  // 13
    virtual void stepSanityAndOwnership(s64 now);         // 14
    virtual void stepDecoratorMode();                     // 15
    virtual void stepHighlighter();                       // 16
    virtual void stepPendingDeletes();                    // 17
    virtual void stepReevaluateControllers(s64 now);      // 18
    virtual void stepPieces();                            // 19
    virtual void stepSwapChoices();                       // 20
    virtual void stepKitScript();                         // 21
    virtual void stepPobRequests();                       // 22
    virtual void stepOverrideWindows();                   // 23

    // Work of the kit's later features, called at their points and empty until they are built.
    virtual void recountSlotsUsed();
    virtual void stepRehashPass();
    virtual void startRehashPass();
    virtual void stepEpobScripts();
    virtual void stepDropRequest();
    virtual void stepPlaceRequest();
    virtual void stepSwapRequest();
    virtual void stepMagicPlacementHelper();
    virtual void loadLayout();
    virtual void loadPieceLayout();
    virtual void furnitureSanityCheck();
    virtual void startOwnershipScan();
    virtual void refreshDropLimitDisplay();
    virtual void reevaluateControllers();
    virtual void updateFurnitureSwapChoices();
    virtual void startScriptLoad(const WChar* name);
    virtual void closeOverrideWindows();
    virtual void reapplyAllComponentRecords();
    virtual void onSkeletonChanged();
    virtual void reclaimEpobs();
    virtual void fetchZoneInfo();
    virtual void applyComponentRecord(u32 slot);
    virtual void rebuildThisPlaceMenu();
    // The layout-name dialog of a save; its answer goes to saveLayoutNamed.
    virtual void showSaveLayoutDialog();
    // Ends the kit's domain so that its owner restarts it.
    virtual void restartKitFid();

    // Requests to the source of truth, with the event code less the host's member code.
    virtual void onSwapRequest(u64 requester, const GameKitFrameworkDeve& record);
    virtual void onDropRequest(u64 requester, const GameKitFrameworkDeve& record);
    virtual void onPickUpRequest(u64 requester, const GameKitFrameworkDeve& record);
    virtual void onDecorateRequest(u64 requester, const GameKitFrameworkDeve& record);
    virtual void handlePlace(u64 requester, const GameKitFrameworkDeve& record);
    virtual void onTryOnRequest(u64, const GameKitFrameworkDeve&) {}
    virtual void onSecureActionRequest(u64 requester, const GameKitFrameworkDeve& record);
    virtual void onTipRequest(u64 requester, const GameKitFrameworkDeve& record);
    virtual void handleClearLayout(u64 requester, const GameKitFrameworkDeve& record);
    virtual void handleFreezeLayout(u64 requester, const GameKitFrameworkDeve& record);
    virtual void handlePutAwayCrap(u64 requester, const GameKitFrameworkDeve& record);
    virtual void handleSetEntryPoint(u64 requester, const GameKitFrameworkDeve& record);
    virtual void emptyTipjar(u64 requester, const GameKitFrameworkDeve& record);
    // The tipping service's answer with the tip jar owner's name: the dialog asking for the amount.
    // Without a dialog the tip ends.
    virtual void onTipjarOwnerName(PoXmlElement* root);
    void endTip();
    // The tip of the tipper to the tip jar item (answer ignored).
    virtual void sendTip(u64 tipper, u64 tipjarPoid, u32 amount, bool anonymous);
    // The experience record or request of the piece in a slot, to that piece.
    void receiveExperienceDasp(u32 slot, const GameKitExperienceRecord& record);
    void receiveExperienceDeve(u32 slot, u64 requester, const GameKitExperienceRecord& record);
    virtual void receiveDetectorDanim(const GameKitFrameworkDanim& record);

    // The answer of receiveDeve's dispatch: 0, or 130 with the code less 16 in *detail.
    u32 dispatchDeve(u64 requester, const GameKitFrameworkDeve& record, u32* detail);

private:
    // PixMagicPlacementHost
    s64 magicPlacementStep() override { return currentStep(); }
    void* magicPlacementInterface(u64 doid, const WChar* interfaceName) override;
    // The placement's helper on this copy, made for the placer and the piece in slot, or retargeted.
    void keepMagicPlacementHelper(u64 placer, u32 slot);
    // Ends and deletes the placement's helper.
    void endMagicPlacementHelper();
    // Opens the address in the browser window of that name and brings the browser forward.
    void openPage(const StringId& url, const WChar* windowName);
    // The environment's maker of edit-box dialogs; null when there is none.
    PixNoticeDialogWithEditBoxMaker* editBoxDialogMaker();
    // Closes the open layout-name and tip-amount dialogs without an answer.
    void closeEditBoxDialogs();
    // Entry n of the component's "commands" list (nil past it); count is the list's length.
    ScriptValue commandEntry(u8 componentId, u32 n, u32* count);
    // PixGamePieceControllerKit.
    u64 controllerKitDoid() override { return doid_; }
    bool controllerKitIsSob() override { return diraType_ == GameKitSob; }
    PixEnvironment* controllerEnvironment() override { return environment_; }
    PixOidpropManager* controllerOidpropManager() override { return oidpropManager(); }
    PixGameKitFramework* controllerFramework() override { return this; }
    StringId slotPieceClass(u32 slot) override;
    u64 slotPiecePoid(u32 slot) override;
    StringId slotPieceScript(u32 slot) override;
    PixGamePiece* slotPiece(u32 slot) override { return slot < GameKitPieceSlots ? pieces_[slot] : nullptr; }
    void pickUpSlot(u32 slot) override { pickUpComponent(slot + GameKitFirstPieceBlockId); }
    void setSlotScript(u32 slot, const StringId& script) override;
    void addControlledPiece(u32 slot, const WChar* pieceClass, const StringId& script, u64 poid) override;
    bool slotScriptLoaded(const StringId& script, u64 poid) override;
    // Tells the controllers of a slot's piece made, changed or gone.
    void notifyControllersOfSlot(u32 slot);

    // PixHostManDira: the record sets wake the host through it.
    void diraActive(bool changed, bool stepped) override;
    void diraIdle() override {}
    void countStep() override {}

    GameKitOpaqueDataWarehouseHelper* helperOfKind(GameKitWarehouseKind kind) { return helpers_[kind]; }
    void registerHighlighterIfDue();
    void unregisterHighlighter();
    void releasePendingLinks();
    void destroyAllPieces();
    // The decorate-tag entry's label, the logic's when it has one.
    std::u16string decorateTagLabel(bool hide);
    bool entryPointSettable();
    void addPlacementEntry(const std::u16string& name, const std::u16string& pieceClass,
                           const std::u16string& layoutClass);
    void activatePlacementChoice(u32 choice, u64 pilot);
    // True when the answer was one of the menu's questions.
    bool answerMenuQuestion(u64 id, int button);
    void addNewPiece(u32 slot, const WChar* pieceClass, u64 placer);
    void removePiece(u32 slot);
    // Operations refuse slots past 110 and components outside 16 to 126, with a log line.
    bool refuseSlot(u32 slot, const WChar* operation) const;
    bool refuseComponent(u32 componentId, const WChar* operation) const;
    const GamePieceStandardConfig* parentRecordOf(u32 componentId) const;
    GameKitServerSecretConfig& restingEntryBlock(u32 slot);
    // The class table a layout node names: its piece class's, else its layout class's "default";
    // *layoutKnown is false when the layout class has no table.
    ScriptValue nodeClassTable(const std::u16string& layoutClass, const std::u16string& pieceClass, bool* layoutKnown);
    // Node `node`'s name split, and its class table; false when its layout class has no table.
    bool layoutNodeAt(u32 node, std::u16string* layoutClass, std::u16string* pieceClass, ScriptValue* table);
    template <class Visit>
    void walkFreeStockClasses(const WChar* layoutClass, bool checkInUse, Visit visit);
    void loadNodeLayout();
    void writeRestingEntry(u32 slot, double persistentY);
    void cancelScriptLoad();
    // A clone's scan of the pilot's items: records for the items its pieces show, once something
    // it depends on changed; it then listens to the briefcase for changes.
    void scanPilotItems();
    void stopListeningToBriefcase();
    PixOidpropManager* oidpropManager() const;
    GameKitExtensionPobInfo* makeEpobRecord(u64 poid);
    // The record of the piece the component rests on by a parent link, when that record has a class.
    const GamePieceStandardConfig* restingParentRecord(u32 componentId) const;
    void releaseScriptLoader();
    void startRequestMachine(GameKitRequestMachine& m, bool swap, u64 requester, const GameKitDrop& member);
    void stepRequestMachine(GameKitRequestMachine& m, bool swap);
    void doDrop();
    // The ownership answer, the deployed check and the owner's confirmation (states 2 to 4).
    void stepOwnership(GameKitRequestMachine& m, const WChar* what, u32 confirmMessage);
    void doPlace();
    // Starts a placement of the member's item for the requester (skip: commit once the piece settles).
    void startPlacement(u64 requester, const GameKitPlace& member, bool skip);
    void resetPlacement();
    // No component, placer, class, script or item.
    void clearPlacementRecord();
    void placeMessage(u64 avatar, const WChar* text);
    void doSwap();
    // False when no service client is at hand.
    bool sendPobOwnerCheck(u64 poid, u64 owner, PixRequest** slot);
    bool sendMoveConfirmation(u64 avatar, PixRequest** slot, const WChar* text);
    // A new request addressed to the doid, authenticated as 1; null without a service client.
    PixAvManClient* newServiceRequest(u64 doid, const WChar* service, const WChar* command);
    void cancelServiceRequests();
    // The data-warehouse fact of a piece put into the kit (swapFlag 1 for a swap) or taken out.
    void recordPieceFact(bool dropped, u32 slot, u64 requester, u32 swapFlag);
    void resetEpobRecords();
    friend class GameKitScriptLoader;
    bool pilotInKitZone();
    // Zone events: the lookups and the listing of an event's results.
    void fetchEvents(u64 zoneDoid, double begin, double end, bool fetchTeams);
    void fetchEventTeams(u64 eventId);
    void onEventsAnswer(PoXmlElement* root);
    void onEventTeamsAnswer(PoXmlElement* root);
    // The zone service's answer with the activity zone's location.
    void onZoneInfo(PoXmlElement* root);
    void postEventResults();
    // The answer or error of an event lookup; false when the request is not one.
    bool onEventLookupAnswer(PixRequest* request, PoXmlElement* root, bool error);
    void cancelEventRequests();
    // Ratings and clubs: answers of their requests; false when the request is not theirs.
    bool onRatingsResult(PixRequest* request, PoXmlElement* root);
    // The record of an avatar asked about on the source of truth (made with its name request);
    // null for doid 0, on a clone, without a sport or without an avatar directory.
    GameKitAvatarInfo* sobAvatarInfo(u64 doid, const WChar* sport);
    bool onRatingsError(PixRequest* request);
    void releaseAvatarAndClubInfo();
    // The control panel's face, looked up once it is in the environment.
    PixGameKitControlPanel* controlPanel();
    s64 currentStep();
    void sendEvent(const GameKitFrameworkDeve& record);
    void sendBroadcast(const GameKitFrameworkDanim& record);
    const WChar* roleText() const { return diraType_ == GameKitSob ? u"SOB" : u"CLOB"; }

    // Host links.
    PixObstacleDira* hostDira_ = nullptr;
    PixObstacleHostWob* hostWob_ = nullptr;
    PixObstacleSwob* hostSwob_ = nullptr;
    PixObstacleDiraBase* hostDiraBase_ = nullptr;
    PixObstacleHelper* hostHelper_ = nullptr;
    PixScriptEngine* scriptEngine_ = nullptr;
    PixAnimatableSkeleton* skeleton_ = nullptr;
    // Identity.
    u64 doid_ = 0;
    u32 diraType_ = 0;
    PixSubthobUser* user_ = nullptr;
    u32 hostMemberCode_ = 0;
    u64 hostParentId_ = 0;
    u64 hostDoid_ = 0;
    // Services.
    PixEnvironment* environment_ = nullptr;
    PixZoneMan* zoneManager_ = nullptr;
    WobClock* wobClock_ = nullptr;
    // Kit state.
    bool useGameKit_ = false;
    bool kitScriptLoaded_ = false;
    bool kitScriptLoading_ = false;
    bool kitSuspended_ = true;
    bool hostHeld_ = false;
    bool allowLayoutLoading_ = true;
    bool layoutNotYetPlaced_ = true;
    bool layoutLoaded_ = false;
    Triple kitPosition_{0, 0, 0};
    // What playerPos and piecePos hand out (the last answer stays when a position is unknown).
    Triple playerPos_{0, 0, 0};
    Triple piecePos_{0, 0, 0};
    FastOri kitOrientation_{0, 0, 0, 1};
    bool kitMoved_ = false;
    bool kitPositionKnown_ = false;
    bool highlighterRegistered_ = false;
    PixObjectHighlighter* highlighter_ = nullptr;
    bool decoratorMode_ = false;
    s64 firstStep_ = 0;
    bool ownershipScanArmed_ = false;
    bool ownershipScanRunning_ = false;
    bool ownershipScanRequested_ = false;
    bool rehashRequested_ = false;
    bool rehashRunning_ = false;
    bool slotRecountRequested_ = false;
    bool refreshDropLimitDisplay_ = false;
    bool swapChoicesStale_ = false;
    u32 placeState_ = 0;
    bool useLayout_ = false;
    bool freezeLayout_ = false;
    u32 piecePointLimit_ = 0;
    u32 maxPiecesAllowed_ = 64;
    bool stdSeen_ = false;
    std::u16string rememberedScript_;
    std::u16string rememberedType_;
    // Class tables, options and slots.
    ScriptValue lastPieceProperty_;
    bool disableDecorateMenu_ = false;
    bool disableLayoutMenu_ = false;
    bool disableGearMenu_ = false;
    u8 slotFlags_[GameKitPieceSlots] = {};
    // Each slot's piece class as its class table's UTF-8 key, made again when the class changes,
    // and the other keys of the class tables.
    StringId classKeyOf_[GameKitPieceSlots];
    ScriptPathKey classKey_[GameKitPieceSlots];
    ScriptPathKey layoutKey_[GameKitPieceSlots];  // the layout class last read for the slot
    const ScriptPathKey pieceClassesKey_{"PIECE_CLASSES"};
    const ScriptPathKey layoutDescriptorsKey_{"LAYOUT_DESCRIPTORS"};
    const ScriptPathKey layoutClassKey_{"layoutClass"};
    const ScriptPathKey droppableKey_{"droppable"};
    u32 pieceCount_ = 0;
    // Layout nodes, resting pieces and the furniture check.
    PixGameKitLayoutNodes* layoutNodes_ = nullptr;
    u8 rehashCursor_ = 255;
    bool rescanOwnedItems_ = false;
    u32 dropSoundClass_ = 0;
    u32 placingSlot_ = 255;
    GameKitRequestMachine drop_;
    PixRequest* ownershipScanRequest_ = nullptr;
    // A tip being prepared: the tipper (0: none), the tip jar item, anonymity and the owner-name request.
    u64 tipper_ = 0;
    u64 tipjarPoid_ = 0;
    bool tipAnonymous_ = false;
    PixRequest* tipOwnerNameRequest_ = nullptr;
    // The helper of a placement by hand on this copy (null: none).
    std::unique_ptr<MagicPlacementHelper> magicPlacementHelper_;
    // The open tip-amount and layout-name dialogs; each frees itself after its answer.
    PixNoticeDialogWithEditBox* tipDialog_ = nullptr;
    PixNoticeDialogWithEditBox* saveLayoutDialog_ = nullptr;
    s32 ownershipScanIndex_ = -1;
    u32 ownershipScanChecked_ = 0;
    u32 ownershipScanRemoved_ = 0;
    GameKitRequestMachine swap_;
    GameKitRequestMachine place_;
    GameKitPlace lastPlaceEvent_{};
    Triple placementPos_{0, 0, 0};
    FastOri placementOri_{0, 0, 0, 1};
    bool pickedUpExisting_ = false;
    bool carryStarted_ = false;
    GameKitFrameworkDeve lastSentPlaceEvent_{};
    u64 scannedPilot_ = 0;
    u64 scannedZoneDoid_ = 0;
    PixActivityZone* scannedActivityZone_ = nullptr;
    PixActivityZone* scannedPlaceZone_ = nullptr;
    bool scannedMay_ = false;
    PixPobNotificationSource* listenedBriefcase_ = nullptr;
    bool pilotHasSwapChoices_ = false;
    u8 swapChoiceCount_[GameKitPieceSlots] = {};
    bool sanityCheckPending_ = false;
    s64 sanityCheckStep_ = 0;
    // Script loads.
    PixTaskRequest* pendingScriptLoad_ = nullptr;
    u32 kitScriptAttempts_ = 0;
    std::u16string loadingScript_;
    bool epobLoadsWaiting_ = false;
    std::vector<GameKitEpobScript> epobScripts_;
    std::map<u64, GameKitExtensionPobInfo*> epobRecords_;
    std::vector<u64> failedPobRequests_;
    GameKitScriptLoader* scriptLoader_ = nullptr;
    // The game.
    PixGameLogicUnit* logic_ = nullptr;
    PixGameKitController* controller_ = nullptr;
    bool logicPiecesAnnounced_ = false;
    // Pieces.
    PixGamePiece* pieces_[GameKitPieceSlots] = {};
    bool pendingDelete_[GameKitPieceSlots] = {};
    u32 slotsUsed_ = 0;
    // Slots whose piece the controllers were told of.
    bool controllerKnowsPiece_[GameKitPieceSlots] = {};
    GamePieceControllerMan controllerMan_{this};
    u8 nextPieceIndex_ = 0;
    std::vector<u8> freePieceIndexes_;
    std::vector<GameKitPendingLink> pendingLinks_;
    GameKitEditable* editable_ = nullptr;
    // Replicated state.
    GameKitFrameworkDaspSet records_;
    GamePieceStandardConfigDaspSet pieceRecords_;
    GameKitOpaqueDataWarehouseHelper* helpers_[GameKitWarehouseKinds] = {};
    // Activity zone, watched: when the zone's domain ends the pointer is dropped and the kit's
    // next step restarts the kit's domain.
    struct ZoneWatchContext final : FidTerminationWatch::Context
    {
        explicit ZoneWatchContext(GameKitFramework1* k) : kit(k) {}
        void onWatchedFidTerminated() override;
        GameKitFramework1* kit;
    };
    void watchActivityZone();
    PixActivityZone* activityZone_ = nullptr;
    FidTerminationWatch zoneWatch_;
    ZoneWatchContext zoneWatchContext_{this};
    bool zoneDied_ = false;
    bool zoneLookedUp_ = false;
    s64 lastZoneLookupStep_ = 0;
    bool zoneRelookup_ = false;
    bool participantsRegistered_ = false;
    u64 registeredActivObDoid_ = 0;
    StringId zoneLocation_;
    // Teleports and vehicle moves.
    bool teleportEffectPending_ = false;
    u64 teleportStart_ = 0;
    u64 teleportMoveStep_ = 0;
    double teleportSeconds_ = 0.0;
    Triple teleportPosition_{0, 0, 0};
    FastOri teleportOrientation_;
    bool teleportFlag_ = false;
    std::multimap<u64, GameKitVehicleMove> vehicleMoves_;
    std::u16string layoutNames_[50];
    // Saved layouts and their loader.
    std::u16string layoutFilePath_;
    PoXmlDocument* layoutDocument_ = nullptr;
    PoXmlElement* layoutXml_ = nullptr;
    bool layoutXmlRead_ = false;
    u32 layoutPieceCounter_ = 0;
    u32 layoutVersion_ = 0;
    double layoutZoneHeading_ = 0.0;
    u32 loadPieceLayoutState_ = 0;
    bool layoutRelative_ = false;
    bool layoutSameKit_ = false;
    u32 layoutSkipped_ = 0;
    u32 layoutPiecesLoaded_ = 0;
    GameKitComponentRemap layoutComponentRemap_{};
    u8 layoutPendingFileId_ = 255;
    StringId layoutWantedClass_;
    s64 layoutWaitStart_ = 0;
    Triple layoutSavedPilotOffset_{0, 0, 0};
    double layoutSavedPilotHeading_ = 0.0;
    Triple layoutPilotOffset_{0, 0, 0};
    double layoutPilotHeading_ = 0.0;
    bool layoutHasPilot_ = false;
    double layoutKitHeading_ = 0.0;
    struct SwapWait
    {
        s64 start = 0;
        GameKitLayoutPiece piece;
        Triple position{0, 0, 0};
        u32 parent = 255;
    } swapWait_;
    bool swapWaitGaveUp_ = false;
    u64 layoutQuestion3_ = 0;
    u64 layoutQuestion2_ = 0;
    // HUDs, avatar and club lookups.
    struct Hud
    {
        Hud()
        {
            for (int& c : cells)
                c = -1;
        }
        PixGameKitHudWindow* window = nullptr;
        int cells[GameKitHudCells];
    };
    Hud huds_[GameKitHudSlots];
    PixGameKitControlPanel* controlPanel_ = nullptr;
    PixRequest* fetchEventsReq_ = nullptr;
    PixRequest* fetchZoneInfoReq_ = nullptr;
    PixRequest* fetchEventTeamsReq_ = nullptr;
    bool fetchTeamsAfterEvent_ = false;
    u64 currentEventId_ = 0;
    StringId currentEventTitle_;
    // The This Place menu and the interactions.
    PixActivityZone* menuZone_ = nullptr;
    bool menuBuilt_ = false;
    bool thisPlaceRegistered_ = false;
    GameKitThisPlaceMenu menu_;
    bool placeHereChosen_ = false;
    u32 layoutSaveSlot_ = 0;
    bool decorateChanged_ = false;
    u64 pickUpAllQuestion_ = 0;
    u64 entryPointQuestion_ = 0;
    u64 controllerMessage_ = 0;  // the controller's message to the pilot; kept after its answers
    StringId currentEventStart_;
    StringId currentEventDoorClose_;
    u64 currentEventOwner_ = 0;
    EventResults eventResults_;
    std::map<u64, GameKitAvatarInfo> avatarInfo_;
    std::map<u64, GameKitClubInfo> clubInfo_;
    // The model and material overrides.
    struct Overrides
    {
        u32 pieceIndex = 0;
        StringId modelId;
        u32 materialIndex = 0;
        u32 materialCount = 0;
        bool overridingModel = false;
        int browseTarget = 0;
        std::u16string modelOverride;
        ScriptValue modelSettings;
        bool modelSettingsIsNew = false;
        PixUiFileNameRequest* fileNameRequest = nullptr;
        PiTfsFile* file = nullptr;
        // The rewritten script while its file's mode is asked.
        PixTfsStatRequest* stat = nullptr;
        std::u16string writeName;
        std::string writeBytes;
        PixGameKitFormWindow* modelWindow = nullptr;
        PixGameKitFormWindow* materialListWindow = nullptr;
        PixGameKitFormWindow* materialWindow = nullptr;
    } overrides_;
    PixGameKitFormWindow* newOverrideWindow(const int* rows, int rowCount, int x, int y, const WChar* title,
                                            const WChar* status);
    void closeOverrideWindow(PixGameKitFormWindow** window);
    void showOverrideMessage(const WChar* text);
    void updateModelOverride();
    void updateMaterialOverride();
    bool buildMaterialEntry(PixGamePiece* piece, const StringId& materialName);
    void startOverrideScriptRead();
    void applyOverrideRewrite(const std::u16string& text, const std::u16string& name);
    void writeOverrideScript(const std::u16string& name, const std::u16string& text);
    void startOverrideWrite();
    // A callback's end of the script file: logged with the file's name and details, released.
    void endOverrideFile(PiTfsFile* file, const WChar* format, const WChar* details);
    void applyOverridesOnClient();
    void releaseOverrideWork();
    std::vector<GameKitMaterialSettings> overrideMaterialList(PixGamePiece* piece);
    PixGamePiece* overridePiece() const;
};

// A new kit in run mode Frozen with reference count 1; null when it cannot be made.
GameKitFramework1* NewGameKitFramework1();
