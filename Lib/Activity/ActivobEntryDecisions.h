// Who may enter an activity zone. On the source of truth it judges the entry, exit and summon
// requests that copies send (only a requester's own requests count), keeps the allowed-in list and
// answers with admit, reject and exit decisions; on every copy it carries out the decisions that
// concern the local pilot: a teleport to the entry area, an ejection with its text, a message.
#pragma once

#include "Activity/ActivobRootDasp.h"
#include "Activity/PixActivobEventParticipantController.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <array>
#include <functional>
#include <limits>
#include <map>
#include <string>

class PiTimeClock;

enum ActivobPermissionType : u32
{
    ActivobOperatorOnly = 0,
    ActivobBuddies = 1,
    ActivobAnyoneButIgnores = 2,
    ActivobGroup = 3,
    ActivobUserSettableCutoff = 4,
    ActivobNoOne = 5,
    ActivobEvent = 6,
    ActivobEveryone = 7,
    ActivobPermissionTypeCount = 8,
};

// The types the zone decides on its own (not 4 and 6).
bool ActivobIsSelfHandledType(u32 type);

// The text a rejected avatar sees (reason 1: the zone is full); empty for type 6, which has none.
std::u16string ActivobRejectionText(u32 type, u32 reason, const std::u16string& zoneName);

// Privileges of an avatar that let it in everywhere (bits 0 and 47) and that make it a moderator
// (bits 0 and 1).
bool ActivobIsPrivileged(u64 privileges);
bool ActivobIsModerator(u64 privileges);

// The groups of a zone: the owner's buddies and ignores, the entry, manipulate and club members
// groups, and the zone conversation's.
enum class ActivobGroupRole
{
    Buddies,
    Ignores,
    Entry,
    Manipulate,
    ClubMembers,
    Conversation,
};
constexpr unsigned ActivobGroupRoleCount = 6;

// The groups the decisions read: whether one is held and whether it holds a doid.
class PixActivobGroupMembership
{
public:
    virtual bool held(ActivobGroupRole role) = 0;
    virtual bool contains(ActivobGroupRole role, u64 doid) = 0;

protected:
    ~PixActivobGroupMembership() = default;
};

enum class ActivobMessageType
{
    Information,
    InformationWithAcknowledgement,
};

// What the source of truth sends out and what a copy does to its local pilot.
class PixActivobEntryOutlet
{
public:
    // Decision records, packed, for every copy.
    virtual void sendDanim(const u8* bytes, unsigned length) = 0;
    // A rejection that the owner should hear of.
    virtual void notifyOwnerRejected(u64 doid) = 0;
    virtual void teleportPilot(const Triple& position, double heading) = 0;
    virtual void ejectPilot(const Triple& position, double heading, const std::u16string& text) = 0;
    virtual void sendSystemMessage(u64 doid, const std::u16string& text, ActivobMessageType type) = 0;

protected:
    ~PixActivobEntryOutlet() = default;
};

// The local avatar of this copy, when it is a participant.
struct ActivobLocalPilot
{
    u64 doid = 0;
    u64 privileges = 0;
    bool insideZone = false;
};

// The zone's integer properties that gate entry by one privilege bit.
struct ActivobEntryPrivilegeProperty
{
    bool hasPrivilege = false;
    s64 privilege = 0;
    bool hasValue = false;
    s64 value = 0;
};

// Where the decisions send avatars, per entry area (the reject position is the zone's).
struct ActivobAreaPositions
{
    Triple entry{0, 0, 0};
    double entryHeading = 0.0;
    Triple exit{0, 0, 0};
    double exitHeading = 0.0;
};

class ActivobEntryDecisions
{
public:
    static constexpr u32 AreaCount = 4;
    static constexpr double AllowedInSeconds = 60.0;
    static constexpr double StartupGraceSeconds = 20.0;

    ActivobEntryDecisions(u64 zoneDoid, PiTimeClock* clock, PixActivobGroupMembership* groups,
                          PixActivobEntryOutlet* outlet);
    ActivobEntryDecisions(const ActivobEntryDecisions&) = delete;
    ActivobEntryDecisions& operator=(const ActivobEntryDecisions&) = delete;

    // --- configuration ---
    void setZoneDoid(u64 doid) { zoneDoid_ = doid; }
    void setOwnerDoid(u64 doid) { owner_ = doid; }
    void setPermissionType(u32 type) { type_ = type; }
    void setUserCapacity(u32 capacity) { userCapacity_ = capacity; }
    void setZoneCapacity(u32 capacity) { zoneCapacity_ = capacity; }
    void setZoneName(std::u16string name) { zoneName_ = std::move(name); }
    void setEntryPrivilege(const ActivobEntryPrivilegeProperty& property) { entryPrivilege_ = property; }
    void setEventController(PixActivobEventParticipantController* controller) { controller_ = controller; }
    void setCodeBase(u32 componentNumber) { codeBase_ = componentNumber << 8; }
    // Whether the entry areas are ready, which have their trigger registered and their positions.
    void setEntryAreasReady(bool ready) { areasReady_ = ready; }
    void setAreaRegistered(u32 area, bool registered);
    void setAreaPositions(u32 area, const ActivobAreaPositions& positions);
    void setRejectPosition(const Triple& position, double heading);
    // The grace period during which a zone without its entry areas admits everyone.
    void startGracePeriod();

    u32 permissionType() const { return type_; }

    // --- both copies ---
    // Whether the avatar may enter by the zone's rule; participantPrivileges is null when the avatar
    // is not known as a participant.
    bool mayEnter(const u64* participantPrivileges, u64 doid, bool moderator, bool checkEntryPrivilege);
    bool canEnter(u64 doid);

    // --- source of truth ---
    // An event record from sender; requests made for someone else are dropped.
    void receiveDeve(u64 sender, const ActivobRootDeve& deve);
    // The privileges of a requester are known (from its local participant or the privilege
    // service): the request is judged. Summons are judged without teleport.
    void handleEntryRequest(u64 doid, u32 area, bool moderator, bool teleport, u64 privileges);
    void handleExitRequest(u64 doid, u32 area);
    bool isAllowedIn(u64 doid);
    u32 allowedInCount();
    // The allowed-in list as participants change: kept without expiry, for a minute, or dropped.
    void allowWithoutExpiry(u64 doid);
    void allowForAMinute(u64 doid) { allow(doid, AllowedInSeconds); }
    void disallow(u64 doid) { allowedIn_.erase(doid); }
    bool inGrace();
    // A reject decision for every copy; notifyOwner also tells the owner.
    void reject(u64 doid, u32 reason, bool notifyOwner);
    // Asks the event controller about a participant again (entry area 0, no teleport).
    void lookUpAgain(u64 doid);
    bool hasEventController() const { return controller_ != nullptr; }
    PixActivobEventParticipantController* eventController() const { return controller_; }
    u64 zoneDoid() const { return zoneDoid_; }
    u64 ownerDoid() const { return owner_; }
    const std::u16string& zoneName() const { return zoneName_; }

    // Looks up the privileges of a requester; answers through privilegesKnown / privilegesFailed.
    using PrivilegeLookup = std::function<void(u64 doid)>;
    void setPrivilegeLookup(PrivilegeLookup lookup) { privilegeLookup_ = std::move(lookup); }
    void privilegesKnown(u64 doid, u64 privileges);
    void privilegesFailed(u64 doid);
    // Participants on this host (doid to privileges), consulted before the privilege service.
    void setLocalParticipant(u64 doid, u64 privileges) { localPrivileges_[doid] = privileges; }
    void removeLocalParticipant(u64 doid) { localPrivileges_.erase(doid); }

    // --- every copy ---
    void receiveDanim(const ActivobRootDanim& danim, const ActivobLocalPilot& pilot);
    // The local pilot's own requests: packed events for the source of truth (0 bytes when none
    // is sent).
    unsigned packEntryRequest(u64 pilot, u32 area, u8* out, unsigned size) const;
    unsigned packExitRequest(u64 pilot, u32 area, u8* out, unsigned size) const;
    unsigned packSummonRequest(u64 pilot, u64 summonee, u8* out, unsigned size) const;

private:
    struct PendingRequest
    {
        u32 area;
        bool teleport;
    };

    class AreaLookupUser final : public PixActivobParticipantLookupUser
    {
    public:
        void onParticipantEntryLookupResult(u64 doid, bool allowed, bool teleport) override;
        void onParticipantEntryLookupFailure(u64 doid) override;
        ActivobEntryDecisions* owner = nullptr;
        u32 area = 0;
    };

    void dropExpired();
    void allow(u64 doid, double seconds);
    void accept(u64 doid, u32 area, bool teleport);
    void sendDecision(const ActivobRootDanim& danim);
    void lookupResult(u32 area, u64 doid, bool allowed, bool teleport);
    void lookupFailure(u32 area, u64 doid);
    unsigned packAreaRequest(u32 selector, u64 pilot, u32 area, u8* out, unsigned size) const;
    bool areaRegistered(u32 area) const { return area < AreaCount && registered_[area]; }

    u64 zoneDoid_;
    PiTimeClock* clock_;
    PixActivobGroupMembership* groups_;
    PixActivobEntryOutlet* outlet_;
    PixActivobEventParticipantController* controller_ = nullptr;
    u64 owner_ = 0;
    u32 type_ = ActivobAnyoneButIgnores;
    u32 userCapacity_ = 50;
    u32 zoneCapacity_ = 100;
    u32 codeBase_ = 0;
    std::u16string zoneName_;
    ActivobEntryPrivilegeProperty entryPrivilege_;
    bool areasReady_ = false;
    double graceEnds_ = -std::numeric_limits<double>::infinity();
    std::array<bool, AreaCount> registered_{};
    std::array<ActivobAreaPositions, AreaCount> positions_{};
    std::array<AreaLookupUser, AreaCount> lookupUsers_{};
    Triple rejectPosition_{0, 0, 0};
    double rejectHeading_ = 0.0;
    // Doid to the time its entry lapses (infinite while an event lookup runs).
    std::map<u64, double> allowedIn_;
    std::map<u64, u64> localPrivileges_;
    std::multimap<u64, PendingRequest> pending_;
    PrivilegeLookup privilegeLookup_;
};
