// The host-side keeper of one activity flag: every 15 seconds it counts the avatars within the
// flag's radius (entered and left facts, the flag's participant count); every second it ends the
// flag when an older overlapping flag of another host pre-empts it, when its host has listed a
// newer flag, or when its lifespan is over. Ending sends a left fact for everyone still there and
// the ended fact, settles the host's listing and destroys the flag object.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class PiTimeClock;
class PixActivityFlag;
class PixWobPresenceDirectory;
struct _dataDrivenSysMesgHandle;

enum ActivityFlagDeleteReason : int
{
    ActivityFlagDeletedOnRequest = 0,
    ActivityFlagNewerListed = 1,
    ActivityFlagLifespanOver = 2,
    ActivityFlagHostLacksPrivilege = 3,
    ActivityFlagPreempted = 4,
};

// The data-driven system messages of the assistant, registered when the program starts; the first
// two go to the host, the others have no use yet.
enum ActivityFlagMessage : int
{
    ActivityFlagMessagePreempted = 0,        // "topic"
    ActivityFlagMessageTimedOut = 1,         // no arguments
    ActivityFlagMessageEmptyTooLong = 2,     // "topic"
    ActivityFlagMessageHostAwayWarning = 3,  // "topic", "numSecs"
    ActivityFlagMessageHostAwayTooLong = 4,  // "topic"
    ActivityFlagMessageCount = 5,
};
// The registered message, or null for a number out of range.
_dataDrivenSysMesgHandle* ActivityFlagAssistantMessage(int message);

// A doid as decimal digits, and the shortest decimal text that reads back as the same number.
std::u16string ActivityFlagDecimal(u64 value);
std::u16string ActivityFlagReal(double value);

// What the assistant sends out and the host's listing it reads and writes.
class PixActivityFlagAssistantOutlet
{
public:
    using Query = std::vector<std::pair<std::u16string, std::u16string>>;
    virtual void sendFact(u32 code, u64 subject, const Triple& position, double time, const Query& query) = 0;
    // One of the registered messages to the host, with the flag's topic as its "topic" (null for a
    // message without arguments).
    virtual void sendHostMessage(u64 host, int message, const WChar* topic) = 0;
    // The host's listing: false while it is not held.
    virtual bool listing(u64* flagDoid, double* startTime) = 0;
    virtual void writeListing(u64 flagDoid, double startTime) = 0;
    virtual void destroyFlag(u64 flagDoid) = 0;
    // Asks whether the host still holds the chat privilege (unless a question is out); the answer
    // comes back through privilegeAnswered.
    virtual void checkHostPrivilege() {}
    virtual void cancelPrivilegeCheck() {}

protected:
    ~PixActivityFlagAssistantOutlet() = default;
};

class ActivityFlagAssistant
{
public:
    static constexpr u32 FactEnded = 210;
    static constexpr u32 FactEntered = 275;
    static constexpr u32 FactLeft = 276;
    static constexpr double SweepSeconds = 15.0;
    static constexpr double AgeCheckSeconds = 1.0;
    static constexpr double PreemptSearch = 600.0;

    ActivityFlagAssistant(PixActivityFlag* flag, PixWobPresenceDirectory* directory, PiTimeClock* clock,
                          PixActivityFlagAssistantOutlet* outlet);

    // Runs the sweep and the age check when they come due.
    void step();
    void sweep();
    void checkAge();
    void deleteActivityFlag(int reason);
    // The host lacks the chat privilege (its check answered 0).
    void privilegeAnswered(bool hasPrivilege);
    // The destroy request's answer ("Success", 0 when missing) and its failure: a flag not
    // destroyed is no longer ending (its checks stay stopped) and the next deletion tries again.
    void destroyAnswered(u64 success);
    void destroyFailed(const WChar* error);

    bool deleting() const { return deleting_; }
    int deleteReason() const { return reason_; }
    int participantCount() const { return static_cast<int>(members_.size()); }

private:
    struct Member
    {
        double entryTime;
        bool seen;
    };

    PixActivityFlagAssistantOutlet::Query hostAndFlag() const;
    // The flag's topic; empty when it answers none.
    const WChar* topic() const;

    PixActivityFlag* flag_;
    PixWobPresenceDirectory* directory_;
    PiTimeClock* clock_;
    PixActivityFlagAssistantOutlet* outlet_;
    double nextSweep_;
    double nextAgeCheck_;
    bool deleting_ = false;
    // The destroy request is out.
    bool destroying_ = false;
    // The sweep and the age check end with the first deletion.
    bool checksStopped_ = false;
    int reason_ = ActivityFlagDeletedOnRequest;
    int reported_ = 0;
    std::map<u64, Member> members_;
    std::vector<u64> order_;
};
