// Story kits: the running story of a story-kit item (pob type 10). On the service host (host
// context 1) the story reads its kit's configuration, keeps its standard record in the "/p_Standard"
// properties of its poid, counts itself against the process's and its host's limits of active
// stories, and runs its events one at a time through the genre script's "OnStoryEvent". In the
// other host contexts it only reads the configuration and follows the standard record.
//
//     PixLivePobFactory* f = GetOrMakePobFactory(PobTypeStoryKitPob);   // registered at start
//     auto* sink = static_cast<PixStoryEventSink*>(live->getInterface(StringId(u"PixStoryEventSink"), 0));
//     PixTaskRequest* r = sink->enqueueStoryEventRequest(StoryKitEventGoLive, host, 0, 0, nullptr, response);
#pragma once

#include "StoryKit/StoryEventTypeDescriptor.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class PixGroup;
class PixLivePobFactory;
class PixTaskRequest;
class PoXmlElement;
class PoxHttpQuery;

enum StoryMode : s32
{
    StoryModeNull = 0,
    StoryModePreConfigured = 1,
    StoryModeEditing = 2,
    StoryModeLive = 3,
    StoryModeExpired = 4,
    NumStoryModes = 5,
};

enum StoryKitBuoyType : s32
{
    StoryKitBuoyTypeStandard = 0,
    StoryKitBuoyTypeGameTable = 1,
};

enum StoryKitEventId : u64
{
    StoryKitEventIdNull = 0,
    StoryKitEventSetup = 1,
    StoryKitEventStoryBegin = 2,
    StoryKitEventStoryEnd = 3,
    StoryKitEventStoryTimer = 4,
    StoryKitEventAvatarRequestsLeaveStory = 5,
    StoryKitEventReloadStory = 6,
    StoryKitEventAvatarIdleTimeout = 7,
    StoryKitEventShowProgress = 8,
    StoryKitEventAvatarRequestsJoinStory = 9,
    StoryKitEventZamtaDocOpenRequest = 10,
    StoryKitEventZamtaDocFinished = 11,
    StoryKitEventZamtaDocCorrectAnswer = 12,
    StoryKitEventZamtaDocIncorrectAnswer = 13,
    StoryKitEventModeChange = 14,
    StoryKitEventResetProgress = 15,
    StoryKitEventGoLive = 16,
    StoryKitEventObjectPickup = 17,
    StoryKitEventObjectDrop = 18,
    StoryKitEventEditStory = 19,
    StoryKitEventGameTableStateChanged = 20,
    StoryKitEventAvatarHudUi = 21,
    StoryKitEventGameTableHostChanged = 22,
    StoryKitEventGameTableResetGame = 23,
    StoryKitEventPollActivationStatus = 24,
    StoryKitEventCheckpoint = 25,
    StoryKitEventAvatarRequestsTeleportToBuoy = 26,
    NumStoryKitStandardEventIds = 27,
};

enum StoryEventResponseCode : u32
{
    StoryEventResponseCodeNull = 0,
    StoryEventResponseCodeUnknownEvent = 1,
    StoryEventResponseCodeAcceptAvatar = 2,
    StoryEventResponseCodeRejectAvatar = 3,
    StoryEventResponseCodeZamtaDocOpenRequestGranted = 4,
    StoryEventResponseCodeZamtaDocOpenRequestRefusedNotInStory = 5,
    StoryEventResponseCodeStoryNotReady = 6,
    StoryEventResponseCodeZamtaDocOpenRequestRefusedOutOfOrder = 7,
    StoryEventResponseCodeAvatarHudUiAccepted = 8,
    StoryEventResponseCodeAvatarHudUiRejected = 9,
    StoryEventResponseCodeAvatarJoinRequestRefusedStoryFull = 10,
    StoryEventResponseCodeAvatarTeleportRequestGranted = 11,
    StoryEventResponseCodeNotAllowed = 12,
    StoryEventResponseCodeBuoyNotInWorld = 13,
    StoryEventResponseCodeBuoyNotReady = 14,
    NumStoryEventResponseCodes = 15,
};

// Refusals of an activation: the process's limit and the host's skill-based limit.
constexpr int StoryKitErrorProcessLimit = 4500000;
constexpr int StoryKitErrorHostLimit = 4500001;

// One buoy entry of the standard record.
struct StoryBuoyDoidContainer
{
    u64 buoyDoid = 0;
    u64 buoyPoid = 0;
    s32 buoyType = StoryKitBuoyTypeStandard;
};

// The standard record of a story, kept in the "/p_Standard" properties of its poid.
struct StoryKitStandardData
{
    s32 storyMode = StoryModeNull;
    u64 storyOid = 0;
    u64 participantGroupOid = 0;
    u64 buoyGroupOid = 0;
    std::vector<StoryBuoyDoidContainer> buoyDoids;
    u32 versionNumber = 0;
    double expirationDate = 0;
    u32 maxParticipants = 0;
};

// True for the modes that count as active (editing and live).
constexpr bool StoryModeIsActive(s32 mode) { return mode == StoryModeEditing || mode == StoryModeLive; }

// What a story hears events through.
class PixStoryEventSink
{
public:
    // A request that runs the event when started, or null when the story takes no events. The
    // arguments are copied; the response element (may be null) gets "StoryEvent" and
    // "StoryMasterResponse" and must live until the request ends.
    virtual PixTaskRequest* enqueueStoryEventRequest(u64 eventId, u64 sourceAvatar, u64 targetAvatar, u64 buoy,
                                                     const PoxHttpQuery* arguments, PoXmlElement* response) = 0;
    // The same, started at once (queued behind the story's start while it starts).
    virtual void enqueueStoryEventRequestFireAndForget(u64 eventId, u64 sourceAvatar, u64 targetAvatar, u64 buoy,
                                                       const PoxHttpQuery* arguments) = 0;
    virtual void storyStatusIntoXml(PoXmlElement* element, u32 contents) = 0;
    virtual bool isActive() = 0;
    virtual bool isExperienceBound() = 0;

protected:
    ~PixStoryEventSink() = default;
};

// The story-event source of the host (the story-kit service): stories register with it, and it
// names the event types.
class PixStoryEventSource
{
public:
    // Completes when the story is registered with the hosts of all its participants. The groups
    // may be null (a story without them gets no facts).
    virtual PixTaskRequest* registerForStoryEvents(u64 storyOid, u64 storyHostDoid, PixGroup* participants,
                                                   PixGroup* buoys) = 0;
    // The descriptors in table order; null past the end.
    virtual const StoryEventTypeDescriptor* nthStoryEventTypeDescriptor(u32 index) = 0;
    // The descriptor of the event id, or null.
    virtual const StoryEventTypeDescriptor* storyEventTypeDescriptor(u64 eventId) = 0;

protected:
    ~PixStoryEventSource() = default;
};

// Environment variable of the host's story-event source (a PixStoryEventSource pointer).
ZAMTA_NETCLIENT_API const StringId& StoryEventSourceEnvName();

// The factory of the story-kit live pob (stateless; one for the process).
ZAMTA_NETCLIENT_API PixLivePobFactory* MakeStoryKitLivePobFactory();

// Active stories of this process.
ZAMTA_NETCLIENT_API u32 StoryKitNumActiveStories();

enum StoryBuoyStatus : s32
{
    StoryBuoyStatusNull = 0,
    StoryBuoyStatusInWorld = 1,
    StoryBuoyStatusInInventory = 2,
    NumStoryBuoyStatuses = 3,
};

// The dob repository's management service (environment variable "dobRepositoryMgmt"): where an
// object is.
class PixDobRepositoryMgmt
{
public:
    // The inventory holder of the doid; 0 when the object is in the world.
    virtual void inventoryHolder(u64 doid, u64* holder) = 0;

protected:
    ~PixDobRepositoryMgmt() = default;
};
