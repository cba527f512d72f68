// An obstacle's game kit: the framework made when the configuration switches it on or its first
// record arrives, registered as a part of the obstacle (the part manager steps and releases it).
// The obstacle is the kit's host: its doid, clock and presences, its owner and obstaclettes, and
// the host's sinks, through which the kit's records travel as the obstacle's under code 134.
#pragma once

#include "Obstacle/ObstacleRecordSink.h"
#include "ObstacleApi/PixObstacleDiraBase.h"

#include <memory>
#include <vector>

class GameKitFramework1;
class Obstacle;
class SkeletonLayoutNodes;
struct SkeletonJointTemplate;
class Triple;
class FastOri;

class ObstacleGameKit final : private PixObstacleDiraBase,
                              private PixObstacleDira,
                              private PixObstacleHostWob,
                              private PixObstacleSwob,
                              private PixObstacleHelper,
                              private PixObstaclePresenceMap
{
public:
    explicit ObstacleGameKit(Obstacle* obstacle);
    ~ObstacleGameKit();
    ObstacleGameKit(const ObstacleGameKit&) = delete;
    ObstacleGameKit& operator=(const ObstacleGameKit&) = delete;

    // Makes the kit once, configured as its host's, and registers it; false when the obstacle's
    // parts are full.
    bool make(u64 hostAddress);
    // Null before it is made and after the part manager let it go.
    GameKitFramework1* kit() const { return kit_; }
    // The part manager released the kit (the obstacle rebooted or is going).
    void forget();
    // The kit's record, event or animation: the bytes after the obstacle's code byte.
    void receiveDasp(const u8* bytes, u32 length);
    void receiveDeve(u64 sender, const u8* bytes, u32 length);
    void receiveDanim(const u8* bytes, u32 length);
    // The kit follows the obstacle's pose and whether it is carried.
    void place(const Triple& position, const FastOri& orientation, bool carried);
    // The kit lays its pieces out from the model's joints (none: no layout nodes). Other joints
    // than the kit holds come as new nodes, so the kit picks its pieces up and lays them out again.
    void takeModelJoints(const SkeletonJointTemplate* joints, u32 count);

private:
    // PixObstacleDiraBase.
    u64 hostDoid() override;
    bool pilotInZone() override;
    WobClock* wobClock() override;
    PixObstaclePresenceMap* presenceMap() override { return this; }
    s64 currentStepNumber() override;
    // The obstacle has no teleport effect to lend.
    PixObstacleTeleportEffect* teleportEffect() override { return nullptr; }
    PiTbufSink* stateSink() override { return &states_; }
    PiTbufSink* eventSink() override { return &events_; }
    PiTbufSink* broadcastSink() override { return &animations_; }
    void redigest() override;
    // The obstacle's own record at the host replays them (its code byte first in every code).
    void replayStates(u32 mask, u32 value) override;
    void addLink(u32 link, u64 doid) override;
    void dropLink(u32 link, u64 doid) override;
    // PixObstacleDira.
    u64 ownerDoid() override;
    PixObstacletteManager* obstacletteManager() override;
    // PixObstacleHostWob: the activity root's zone while the obstacle uses one.
    PixActivityZone* activityZone() override;
    // PixObstacleSwob: the obstacle's sign, painted on the reported piece's further presence.
    void reportPieceValue(u32 value) override;
    void setCellText(u32 cell, const WChar* text) override;
    const WChar* cellText(u32 cell) override;
    // PixObstacleHelper: no values of the record are lent; the camera advisors are the view's of
    // this copy, asked at each use (null without a view).
    void helperInfo(u32 values[15]) override;
    PixCameraAdvisorManager* cameraAdvisors() override;
    // PixObstaclePresenceMap.
    bool presencePosOri(u64 doid, s64 step, Triple* position, FastOri* orientation) override;
    void* presenceInterface(u64 doid, const WChar* interfaceName) override;

    Obstacle* o_;
    GameKitFramework1* kit_ = nullptr;
    std::vector<SkeletonJointTemplate> joints_;
    std::unique_ptr<SkeletonLayoutNodes> nodes_;
    ObstacleRecordSink states_;
    ObstacleRecordSink events_;
    ObstacleRecordSink animations_;
};
