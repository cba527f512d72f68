// The participants of an activity zone on its source of truth, made from the vouchers every host
// writes for the avatars it finds inside: one sector per live host holds that host's voucher nodes
// (name: the avatar's doid, value: its moderator flag). A voucher that passes the entry rules makes
// a participant; a participant that no current sector vouches for any more is removed at the next
// re-evaluation.
#pragma once

#include "Activity/ActivobEntryDecisions.h"
#include "ZamtaBase/ZamtaBase.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class PiTimeClock;
class PixActivityParticipantUser;

// What the participant bookkeeping tells the world.
class PixActivobParticipantOutlet
{
public:
    // Fact 175 (added) or 176 (removed) for the avatar.
    virtual void sendParticipantFact(u32 fact, u64 doid) = 0;
    // The time a participant spent inside, in minutes, for the club house fact.
    virtual void participantStayed(u64 doid, double minutes) = 0;
    virtual void welcome(u64 doid, const std::u16string& text) = 0;
    virtual void notifyOwnerEntered(u64 doid) = 0;

protected:
    ~PixActivobParticipantOutlet() = default;
};

// A node name or value as a number: decimal digits only, no overflow; anything else is 0.
u64 ActivobNodeNumber(const std::u16string& text);

class ActivobParticipants
{
public:
    static constexpr u32 FactAdded = 175;
    static constexpr u32 FactRemoved = 176;
    // World steps a sector whose host went away keeps vouching.
    static constexpr s64 StaleSteps = 1050;

    struct Participant
    {
        bool leaving = false;
        bool inConversation = false;
        u64 doid = 0;
        double entryTime = 0.0;
        u32 moderator = 0;
    };

    ActivobParticipants(ActivobEntryDecisions* decisions, PiTimeClock* clock, PixActivobParticipantOutlet* outlet);
    ActivobParticipants(const ActivobParticipants&) = delete;
    ActivobParticipants& operator=(const ActivobParticipants&) = delete;

    void setUsesConversation(bool uses) { usesConversation_ = uses; }

    // --- sectors ---
    // A host's vouchers are readable: the sector goes current and every node is processed.
    void sectorCurrent(u32 host, s64 step);
    // A host left the live hosts: its sector goes old at this step.
    void sectorGoneOld(u32 host, s64 step);
    // Destroys the sectors that have been old for more than StaleSteps; their hosts.
    std::vector<u32> sweep(s64 step);
    // The host's sector goes (its subtree went, or the root stopped reading vouchers).
    void removeSector(u32 host);
    bool hasSector(u32 host) const { return sectors_.count(host) != 0; }
    // A voucher node of a host's sector changed (value empty: the node lost its value or went).
    void nodeChanged(u32 host, const std::u16string& name, std::optional<std::u16string> value, s64 step);
    size_t sectorCount() const { return sectors_.size(); }

    // --- participants ---
    void onVoucherAdded(u64 doid, u32 moderator);
    void addParticipant(u64 doid, u32 moderator);
    void removeParticipant(u64 doid, bool leaving);
    // Removes every participant that no current sector vouches for, then processes every sector's
    // nodes again.
    void reevaluate(s64 step);
    // Re-evaluation within seconds (0 or 1): one already due sooner is kept.
    void scheduleReevaluation(double seconds);
    // Runs a re-evaluation that has come due.
    void step(s64 step);
    bool reevaluationDue(double* when) const;

    // The event zones' poll (types 4 and 6): leaving participants are rejected, moderators kept,
    // unregistered ones looked up again, and those the controller no longer lets stay rejected.
    void pollEventParticipants();

    bool isParticipant(u64 doid) const { return participants_.count(doid) != 0; }
    const Participant* participant(u64 doid) const;
    size_t participantCount() const { return participants_.size(); }
    // The participants' doids, in ascending order.
    std::vector<u64> doids() const;
    void markLeaving(u64 doid);

    void addListener(PixActivityParticipantUser* listener);
    void removeListener(PixActivityParticipantUser* listener);

private:
    struct Sector
    {
        // Voucher nodes by the avatar's doid: the moderator flag, or none for a node without value.
        std::unordered_map<u64, std::optional<u32>> nodes;
        bool current = false;
        s64 oldSince = -1;
    };

    bool vouches(const Sector& sector, s64 step) const;
    bool voucherPresent(u64 doid, s64 step) const;
    void processNode(u64 doid, const std::optional<u32>& moderator, bool initial);

    ActivobEntryDecisions* decisions_;
    PiTimeClock* clock_;
    PixActivobParticipantOutlet* outlet_;
    bool usesConversation_ = false;
    std::map<u32, Sector> sectors_;
    std::unordered_map<u64, Participant> participants_;
    std::vector<PixActivityParticipantUser*> listeners_;
    double reevaluateAt_ = -1.0;
};
