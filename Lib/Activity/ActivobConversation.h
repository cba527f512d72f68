// An activity zone's conversation on its source of truth: one call of the call server for every
// participant while the zone's megaphone is on. The conversation is created, participants are
// invited and removed, members who are no participants are put out, a failed invitation ends the
// whole conversation, and ending is retried after 1, 2, 4 ... 32 seconds. The zone's club is looked
// up for its leader and members group.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class PiTimeClock;

// The service requests the conversation sends; an answer comes back through the matching
// ActivobConversation operation.
class PixActivobCallServer
{
public:
    using Query = std::vector<std::pair<std::u16string, std::u16string>>;
    // Starts a request of service and command addressed to a doid; a non-zero id.
    virtual u64 send(const std::u16string& service, const std::u16string& command, u64 addressedTo,
                     const Query& query) = 0;
    virtual void cancel(u64 request) = 0;

protected:
    ~PixActivobCallServer() = default;
};

class ActivobConversation
{
public:
    static constexpr double MaxEndRetrySeconds = 32.0;

    ActivobConversation(u64 zoneDoid, PixActivobCallServer* server, PiTimeClock* clock);

    void setZoneDoid(u64 doid) { zoneDoid_ = doid; }
    void setSob(bool sob) { sob_ = sob; }
    void setZoneName(std::u16string name) { zoneName_ = std::move(name); }
    void setGraceOver(bool over) { graceOver_ = over; }
    // The megaphone property: turning it on invites every participant, off removes them.
    void setUseConversation(bool use);

    // Participants of the zone as they come and go.
    void participantAdded(u64 doid);
    void participantRemoved(u64 doid);
    bool inConversation(u64 doid) const;

    // --- the conversation ---
    void createConversation();
    void onCreateAnswer(bool success, bool hasGroupId, u64 groupId);
    void onCreateFailed();
    u64 groupId() const { return groupId_; }
    bool createPending() const { return create_ != 0; }
    // A conversation group id that came with the configuration (none held yet).
    void adoptGroupId(u64 groupId) { groupId_ = groupId; }
    // The group and its id are forgotten and no participant counts as in the conversation.
    void forgetConversation();
    // The conversation group as held from the group manager and its membership changes.
    void setGroupMembers(std::set<u64> members);
    bool groupHeld() const { return groupHeld_; }
    // The group went: no participant counts as in the conversation; the id is kept.
    void groupLost();
    void memberAdded(u64 doid);
    void memberRemoved(u64 doid);
    // An invitation or removal failed (an error or a result of 0): the conversation ends.
    void onInviteOrRemoveFailed();
    void endConversation(bool retry);
    void onEndAnswer();
    void onEndFailed();
    // Fires a due end retry.
    void step();
    double endRetryDelay() const { return endDelay_; }
    bool endPending() const { return end_ != 0 || endAt_ >= 0.0; }
    // Invites every participant not in the conversation, puts out every member who is none.
    void syncConversation();
    // Sends the zone's name as the call's when it changed since it was last applied.
    void setCallProperties();
    void onCallPropertiesAnswer();

    // --- the club ---
    void lookupClub(u64 clubId, bool refresh);
    void onClubAnswer(bool hasLeader, u64 leader, bool hasMembersGroup, u64 membersGroup);
    void onClubFailed(const std::u16string& error);
    u64 clubId() const { return clubId_; }
    u64 clubLeader() const { return clubLeader_; }
    u64 clubMembersGroup() const { return clubMembers_; }
    void clearClubMembersGroup() { clubMembers_ = 0; }

private:
    PixActivobCallServer::Query callProperties();
    bool closedTo(bool adding, u64 doid);
    void addToConversation(u64 doid);
    void removeFromConversation(u64 doid);

    u64 zoneDoid_;
    PixActivobCallServer* server_;
    PiTimeClock* clock_;
    bool sob_ = true;
    bool use_ = false;
    bool graceOver_ = true;
    std::u16string zoneName_;
    std::u16string appliedName_;
    std::u16string pendingName_;
    u64 groupId_ = 0;
    bool groupHeld_ = false;
    std::set<u64> members_;
    std::map<u64, bool> participants_;
    u64 create_ = 0;
    u64 end_ = 0;
    u64 callProps_ = 0;
    double endAt_ = -1.0;
    double endDelay_ = 1.0;
    u64 clubId_ = 0;
    u64 club_ = 0;
    u64 clubLeader_ = 0;
    u64 clubMembers_ = 0;
};
