// A game kit's service face for the piece's tests: settable answers, and a record of what the
// piece tells the kit.
#pragma once

#include "Fid/Fid.h"
#include "GameKit/PixGameKitFramework.h"
#include "Script/ScriptValue.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class RecordingGameKit : public PixGameKitFramework
{
public:
    struct Move
    {
        u8 parentSlot, node;
        Triple position;
        FastOri orientation;
    };
    struct Detector
    {
        u64 step;
        u8 component;
        u32 detector;
        u8 participant;
        bool operator==(const Detector& o) const
        {
            return step == o.step && component == o.component && detector == o.detector && participant == o.participant;
        }
    };
    struct Added
    {
        std::u16string pieceClass, script;
        u64 poid;
        Triple position;
        FastOri orientation;
        u8 parentSlot, node;
    };

    PixObstacleDira* hostDira() override
    {
        return hostDiraFace;
    }
    PixObstacleSwob* hostSwob() override
    {
        return nullptr;
    }
    PixScriptEngine* scriptEngine() override
    {
        return engine;
    }
    PixEnvironment* environment() override
    {
        return env;
    }
    u32 hostHelperInfo() override
    {
        return 0;
    }
    PiGameKitTest* gameKitTest() override
    {
        return nullptr;
    }
    u32 diraType() override
    {
        return dira;
    }
    bool pilotInZone() override
    {
        return pilotInZoneAnswer;
    }
    u64 kitDoid() override
    {
        return doid;
    }
    StringId gameKitType() override
    {
        return StringId();
    }
    u64 zoneOwnerDoid() override
    {
        return 0;
    }
    u64 ownerDoid() override
    {
        return 9;
    }
    bool playerCanManipulate(u64 doid) override
    {
        (void)doid; return false;
    }
    bool playerMayDecorate(u64) override
    {
        return mayDecorate;
    }
    u64 pilotDoid() override
    {
        return 0;
    }
    void kitPosition(Triple* out) override
    {
        (void)out;
    }
    void kitOrientation(FastOri* out) override
    {
        (void)out;
    }
    void* rovivCompass() override
    {
        return compass;
    }
    void setPieceConfigDesc(u8 blockId, const WChar* format, void* data) override
    {
        (void)blockId; (void)format; (void)data;
    }
    void setPieceRuntimeDesc(u8 blockId, const WChar* format, void* data) override
    {
        (void)blockId; (void)format; (void)data;
    }
    void setGluConfigDesc(u8 blockId, const WChar* format, void* data) override
    {
        (void)blockId; (void)format; (void)data;
    }
    void setGluRuntimeDesc(u8 blockId, const WChar* format, void* data) override
    {
        (void)blockId; (void)format; (void)data;
    }
    void setGluHistoryDesc(u8 blockId, const WChar* format, void* data) override
    {
        (void)blockId; (void)format; (void)data;
    }
    void schedulePieceConfigRedigest(u8 blockId) override
    {
        (void)blockId;
    }
    void schedulePieceRuntimeRedigest(u8 blockId) override
    {
        (void)blockId;
    }
    void scheduleGluConfigRedigest(u8 blockId) override
    {
        (void)blockId;
    }
    void scheduleGluRuntimeRedigest(u8 blockId) override
    {
        (void)blockId;
    }
    void scheduleGluHistoryRedigest(u8 blockId) override
    {
        (void)blockId;
    }
    bool pieceNoDefault(u8 blockId) override
    {
        (void)blockId; return noDefault;
    }
    u32 slotsUsed() override
    {
        return used;
    }
    u32 maxPiecesAllowed() override
    {
        return maxPieces;
    }
    u32 pieceIsSwappable(u8 component, const WChar* pieceClass, bool* swapFlag) override
    {
        (void)component; (void)pieceClass; *swapFlag = swapFlagAnswer; ++swapCountQueries; return swapChoices;
    }
    bool pieceChoiceLabel(u8 component, const WChar* pieceClass, u32 entry, GameKitPieceChoice* out) override
    {
        (void)component; (void)pieceClass; if (entry >= labels.size()) return false; out->label = StringId(labels[entry].c_str()); return true;
    }
    StringId className(const WChar* pieceClass, bool plural) override
    {
        (void)plural; return StringId((u"the " + std::u16string(pieceClass)).c_str());
    }
    int pieceAnchorPosOri(u8 blockId, const WChar* anchor, Triple* position, FastOri* orientation) override
    {
        (void)blockId; (void)anchor; (void)position; (void)orientation; return 0;
    }
    void* pieceProperty(u8 blockId, const StringId& name) override
    {
        (void)blockId; auto it = properties.find(std::u16string(name.chars())); if (it == properties.end()) return nullptr; lastProperty = ScriptValue(it->second.c_str()); return &lastProperty;
    }
    void* pieceObject(u8 blockId) override
    {
        (void)blockId; return nullptr;
    }
    bool componentPosition(u8 blockId, Triple* position, FastOri* orientation) override
    {
        (void)blockId; (void)position; (void)orientation; return false;
    }
    void rehashPieceHeight(u8 component, int sinkResult) override
    {
        rehashes.push_back({component, sinkResult});
    }
    u8 participantOfObject(u64 doid, u64 step, u32 a, u32 b) override
    {
        (void)a; (void)b; ++participantQueries; auto it = participants.find(doid); (void)step; return it == participants.end() ? u8(255) : it->second;
    }
    void notifySwapRequest(u8 component, u32 entry) override
    {
        swaps.push_back({component, entry});
    }
    void requestPickUp(u8 blockId) override
    {
        (void)blockId;
    }
    void reportDetectorTrigger(u64 step, u8 blockId, u32 detector, u8 trigger) override
    {
        detectors.push_back({step, blockId, detector, trigger});
    }
    void onComponentReady(u8 blockId) override
    {
        ready.push_back(blockId);
    }
    void sendLogicDeve(u8 blockId, u32 length, const u8* bytes) override
    {
        (void)blockId; (void)length; (void)bytes;
    }
    void sendLogicDanim(u8 blockId, u32 length, const u8* bytes) override
    {
        (void)blockId; (void)length; (void)bytes;
    }
    void showPilotMessage(const WChar* text) override
    {
        (void)text;
    }
    void teleportAvatar(u64 doid, u64 startStep, u64 endStep, const Triple& position, const FastOri& orientation, bool flag) override
    {
        (void)doid; (void)startStep; (void)endStep; (void)position; (void)orientation; (void)flag;
    }
    void setPilotTeleport(u64 startStep, u64 endStep, const Triple& position, const FastOri& orientation, u64 moveStep, bool flag) override
    {
        (void)startStep; (void)endStep; (void)position; (void)orientation; (void)moveStep; (void)flag;
    }
    PixAnimatableSkeleton* avatarSkeleton(u64 doid) override
    {
        (void)doid; return nullptr;
    }
    PixGameKitVehicleControls* seatVehicleControls(u64 doid, u64 step) override
    {
        (void)doid; (void)step; return nullptr;
    }
    PixGameKitVehicleControls* vehicleControls(u64 doid) override
    {
        (void)doid; return nullptr;
    }
    PixGameKitWeaponControls* weaponControls(u64 doid) override
    {
        (void)doid; return nullptr;
    }
    bool carriesNonVehicle(u64 doid) override
    {
        (void)doid; return false;
    }
    void reportPieceValue(u8 blockId) override
    {
        (void)blockId;
    }
    StringId avatarName(u64 doid) override
    {
        (void)doid; return StringId();
    }
    s32 fetchRating(u64 doid, const WChar* sport, bool refresh) override
    {
        (void)doid; (void)sport; (void)refresh;
        return 0;
    }
    void storeRating(u64 doid, const WChar* sport, s32 rating) override
    {
        (void)doid; (void)sport; (void)rating;
    }
    u64 fetchClubId(u64 doid, const WChar* sport, bool refresh) override
    {
        (void)doid; (void)sport; (void)refresh;
        return 0;
    }
    StringId zoneName() override
    {
        return StringId(u"Plaza");
    }
    StringId zoneLocation() override
    {
        return StringId();
    }
    PixActivityZone* activityZone() override
    {
        return nullptr;
    }
    PixActivityZone* positionInActivityZone(const Triple& position) override
    {
        (void)position; return nullptr;
    }
    void requestActivityZoneRefresh() override
    {
        
    }
    void restoreFurnitureToDefault(u64 poid, u64 deployedDoid) override
    {
        (void)poid; (void)deployedDoid;
    }
    bool avatarPosition(u64 doid, Triple* position, FastOri* orientation) override
    {
        (void)doid; (void)position; (void)orientation; return false;
    }
    void setTeamUniform(u64 doid, u32 uniform) override
    {
        (void)doid; (void)uniform;
    }
    void requestEventGroupIds() override
    {
        
    }
    void reportMatchStarting() override
    {
        
    }
    void eventIds(u64* eventId, u64* groupId) override
    {
        (void)eventId; (void)groupId;
    }
    void eventMatchResults(const WChar* matchType, const GameKitResultRecord* results, u32 count,
                           u32 useScore) override
    {
        (void)matchType; (void)results; (void)count; (void)useScore;
    }
    void clearEventResults() override
    {
        
    }
    void cancelPlacement() override
    {
        
    }
    PixObstacleHelper* hostHelper() override
    {
        return nullptr;
    }
    u32 hostMemberCode() override
    {
        return memberCode;
    }
    u8 allocatePieceIndex() override
    {
        FidSystemScope system;  // the set outlives the domain that asks
        for (u32 i = 156; i <= lastIndex; ++i) if (!held.count(u8(i))) { held.insert(u8(i)); return u8(i); } return 255;
    }
    void releasePieceIndex(u8 index) override
    {
        FidSystemScope system;
        released.push_back(index); held.erase(index);
    }
    void scheduleDeletePiece(u8 blockId) override
    {
        deletes.push_back(blockId);
    }
    PixSysMesgSender* sysMesgSender() override
    {
        return sender;
    }
    void addPendingLink(u32 link, u64 doid) override
    {
        (void)link; (void)doid;
    }
    void releasePendingLink(u32 link, u64 doid) override
    {
        (void)link; (void)doid;
    }
    const GameKitStaticRecord* kitStaticRecord() override
    {
        return nullptr;
    }
    void addPieceAtPose(const WChar* pieceClass, const WChar* script, u64 poid, const Triple& position, const FastOri& orientation, u8 parentSlot, u8 nodeIndex) override
    {
        added.push_back({pieceClass ? pieceClass : u"", script ? script : u"", poid, position, orientation, parentSlot, nodeIndex});
    }
    void movePieceToPose(u8 parentSlot, u8 nodeIndex, const Triple& position, const FastOri& orientation) override
    {
        moves.push_back({parentSlot, nodeIndex, position, orientation});
    }
    bool pieceLayoutClass(u8 slot, StringId* out) override
    {
        (void)slot; if (!layoutAnswer) return false; *out = StringId(layoutClassOfBase.c_str()); return true;
    }
    void requestSlotRecount() override
    {
        ++recounts;
    }
    void requestRehashPass() override
    {
        
    }

    PixObstacleDira* hostDiraFace = nullptr;
    PixSysMesgSender* sender = nullptr;
    PixScriptEngine* engine = nullptr;
    PixEnvironment* env = nullptr;
    u32 dira = 1;
    bool pilotInZoneAnswer = true;
    u64 doid = 4660;
    bool mayDecorate = true;
    u32 used = 0;
    u32 maxPieces = 111;
    bool layoutAnswer = true;
    std::u16string layoutClassOfBase;
    std::map<u64, u8> participants;
    int participantQueries = 0;
    std::vector<std::pair<u8, int>> rehashes;
    std::vector<Detector> detectors;
    std::vector<u8> ready, deletes;
    std::vector<Added> added;
    std::vector<Move> moves;
    int recounts = 0;
    u32 lastIndex = 254;
    std::set<u8> held;
    std::vector<u8> released;
    u32 memberCode = 5;
    void* compass = nullptr;
    bool noDefault = false;
    bool swapFlagAnswer = true;
    u32 swapChoices = 0;
    int swapCountQueries = 0;
    std::vector<std::u16string> labels;
    std::map<std::u16string, std::u16string> properties;
    ScriptValue lastProperty;
    std::vector<std::pair<u8, u32>> swaps;
};
