// The host obstacle as a part it carries (a game kit) uses it: the dira base with the host's doid,
// its clock, its doid-to-dira map and the sinks of its replicated state, requests and broadcasts;
// its object, swob and helper faces; and its world-object face, asked for the activity zone the
// obstacle itself is.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiTbufSink;
class PixActivityZone;
class PixCameraAdvisorManager;
class WobClock;
class Triple;
class FastOri;

// Finds a world object's presence by doid (the host's doid-to-dira map).
class PixObstaclePresenceMap
{
public:
    // The position (and orientation, when asked) of the doid's presence at the step; false when
    // the doid has no presence or a requested value cannot be read.
    virtual bool presencePosOri(u64 doid, s64 step, Triple* position, FastOri* orientation) = 0;
    // The object's face of that interface name, or null.
    virtual void* presenceInterface(u64 doid, const WChar* interfaceName) = 0;

protected:
    ~PixObstaclePresenceMap() = default;
};

class PixObstacleTeleportEffect
{
public:
    virtual void start(double fadeIn, double fadeOut, double seconds, const Triple& position) = 0;

protected:
    ~PixObstacleTeleportEffect() = default;
};

class PixObstacleDiraBase
{
public:
    virtual u64 hostDoid() = 0;
    // Whether the pilot is in the host's zone.
    virtual bool pilotInZone() = 0;
    virtual WobClock* wobClock() = 0;
    virtual PixObstaclePresenceMap* presenceMap() = 0;
    virtual s64 currentStepNumber() = 0;
    // The host's teleport effect, or null when it cannot be made.
    virtual PixObstacleTeleportEffect* teleportEffect() = 0;
    // Replicated state to every copy, requests to the source of truth, broadcasts to every copy.
    virtual PiTbufSink* stateSink() = 0;
    virtual PiTbufSink* eventSink() = 0;
    virtual PiTbufSink* broadcastSink() = 0;
    // The ground point below a world position at the step and the ground's up vector there;
    // false when the host finds no ground.
    virtual bool groundBelow(const Triple& position, s64 step, Triple* ground, Triple* up)
    {
        (void)position;
        (void)step;
        (void)ground;
        (void)up;
        return false;
    }
    // The host collects its parts' records again.
    virtual void redigest() = 0;
    // Every state record the host keeps for its object whose code (mask 0: any, else the code
    // masked equals value) is handed to the object again, as if it had just arrived.
    virtual void replayStates(u32 mask, u32 value) = 0;
    // Links of the host's record to other objects.
    virtual void addLink(u32 link, u64 doid) = 0;
    virtual void dropLink(u32 link, u64 doid) = 0;

protected:
    ~PixObstacleDiraBase() = default;
};

class PixObstacletteManager;

// The host's object face: who owns it, and the container of its models.
class PixObstacleDira
{
public:
    virtual u64 ownerDoid() = 0;
    // Where pieces get their models (null: the host gives none).
    virtual PixObstacletteManager* obstacletteManager() { return nullptr; }

protected:
    ~PixObstacleDira() = default;
};

// The host's sign: the text of its cells and the model it is painted on.
class PixObstacleSwob
{
public:
    // The presence id of the piece whose model shows the host's sign; 0: the host's own model.
    virtual void reportPieceValue(u32 value) = 0;
    // Cells 0-49 (others are ignored); the text of a cell never set is null.
    virtual void setCellText(u32 cell, const WChar* text) = 0;
    virtual const WChar* cellText(u32 cell) = 0;

protected:
    ~PixObstacleSwob() = default;
};

// The host's helper: its 15-value record, and the camera advisor manager of the host's view
// through which the parts it carries take and give back the user's view (null without a view).
class PixObstacleHelper
{
public:
    virtual void helperInfo(u32 values[15]) = 0;
    virtual PixCameraAdvisorManager* cameraAdvisors() = 0;

protected:
    ~PixObstacleHelper() = default;
};

// A host's control of where avatars arrive in its zone.
class PiZoneEntryHelper
{
public:
    virtual bool mayEntryPointBeSet() = 0;
    // The zone's default arrival applies again.
    virtual void clearEntryPoint() = 0;
    // Avatars arrive at the position in the kit's frame, turned by heading degrees from the kit's heading.
    virtual void setEntryPoint(const Triple& position, double heading) = 0;

protected:
    ~PiZoneEntryHelper() = default;
};

class PixObstacleHostWob
{
public:
    // The activity zone the obstacle is, or null.
    virtual PixActivityZone* activityZone() = 0;
    // The host's entry-point face, or null when it has none.
    virtual PiZoneEntryHelper* zoneEntryHelper() { return nullptr; }

protected:
    ~PixObstacleHostWob() = default;
};
