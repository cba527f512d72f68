// A game logic unit: the native object that runs a kit's game, chosen by the kit type. The kit
// hands it its service face, feeds it the blocks it replicates, the pieces and the players, and
// its requests and broadcasts.
#pragma once

#include "GameKitApi/GameKitEventResults.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixGameKitFramework;
class PixEnvironment;
class PoXmlElement;

// A loaded layout's component numbers: for each component number of the file, the one its piece
// got in this kit; 255 none.
struct GameKitComponentRemap
{
    u8 component[256];
};

// The one-byte ids a logic sees: its global block, piece components and players.
constexpr u8 GameKitLogicBlockId = 0;
constexpr u8 GameKitFirstPieceBlockId = 16;
constexpr u8 GameKitLastPieceBlockId = 126;
constexpr u8 GameKitFirstHistoryBlockId = 16;
constexpr u8 GameKitFirstPlayerBlockId = 144;
constexpr u8 GameKitLastPlayerBlockId = 254;
constexpr u8 GameKitNoBlockId = 255;
constexpr u32 GameKitPieceSlots = 111;
constexpr u32 GameKitHistoryBlocks = 4;

class PixGameLogicUnit
{
public:
    virtual void setGameKitFramework(PixGameKitFramework* kit) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual const WChar* configFormat() = 0;
    virtual void* configData() = 0;
    virtual const WChar* runtimeFormat() = 0;
    virtual void* runtimeData() = 0;
    // Empty text and null for a history index the logic does not use.
    virtual const WChar* historyFormat(u32 index) = 0;
    virtual void* historyData(u32 index) = 0;
    virtual void onComponentConfigStateUpdated(u8 blockId) = 0;
    virtual void onComponentRuntimeStateUpdated(u8 blockId) = 0;
    virtual void onHistoryStateUpdated(u32 index) = 0;
    virtual void onParticipantDiscovered(u8 blockId) = 0;
    virtual void onParticipantForgotten(u8 blockId) = 0;
    virtual void onPieceCreated(u8 blockId) = 0;
    virtual void onPieceReady(u8 blockId) = 0;
    virtual void onPieceDestroyed(u8 blockId) = 0;
    // The player block of the participant controlling the object, 255 when none.
    virtual u8 participantOfObject(u64 doid, u64 step) = 0;
    virtual void onDetectorTriggered(u64 step, u8 pieceBlockId, u32 detector, u8 triggerBlockId) = 0;
    // The entering avatar's player block id.
    virtual u8 notifyParticipantEnteredZone(u64 doid, u32 flag) = 0;
    virtual void notifyParticipantExitedZone(u64 doid) = 0;
    virtual void deleteMe() = 0;
    virtual void* getInterface(const StringId& name) = 0;
    virtual void onLogicDeve(u64 requester, u8 blockId, u32 length, const u8* bytes) = 0;
    virtual void onLogicDanim(u8 blockId, u32 length, const u8* bytes) = 0;
    virtual void onStep(u64 step) = 0;
    virtual u64 doidOfParticipant(u8 blockId) = 0;
    virtual bool blocksPickUp(u8 blockId) = 0;
    virtual bool blocksDrop(u8 blockId) = 0;
    virtual void onEventGroupIds(const GameKitEventAnswer* answer) = 0;
    virtual StringId formatScore(const GameKitResultRecord* result) = 0;
    virtual StringId scoreTitle() = 0;
    virtual StringId detailText(const GameKitResultRecord* result) = 0;
    virtual StringId detailTitle() = 0;
    virtual StringId summaryText() = 0;
    virtual StringId sportTitle() = 0;
    virtual int compareScores(const GameKitResultRecord* a, const GameKitResultRecord* b) = 0;
    virtual StringId showTagsLabel() = 0;
    virtual StringId hideTagsLabel() = 0;
    virtual bool writeLayoutXml(PoXmlElement* element) = 0;
    virtual bool readLayoutXml(PoXmlElement* element, const GameKitComponentRemap* remap) = 0;

protected:
    ~PixGameLogicUnit() = default;
};

using GameLogicFactory = PixGameLogicUnit* (*)();

// The logic of the kit type (compared without regard to case with "race", "gun", "party" and
// "action"), or null for any other type or a kind whose factory is not registered.
PixGameLogicUnit* NewGameLogicUnit(const WChar* kitType);
// Sets the factory of "race" or "gun" (the logics that live in their own units); false for other
// kinds. Null takes the factory away.
bool RegisterGameLogicFactory(const WChar* kind, GameLogicFactory factory);
PixGameLogicUnit* NewActionGameLogic1();
PixGameLogicUnit* NewPartyGameLogic1();
