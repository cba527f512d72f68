// The activity-flag assistant over the world's presence directory: the 15-second count with its
// entered and left facts, the one-second checks (pre-emption, the host's listing, the lifespan)
// and the ending with its facts, listing and destruction.
#include "ActivityFlag/ActivityFlagAssistant.h"

#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "ObstacleApi/PixActivityFlag.h"
#include "World/PoxWorldPresenceDatabase.h"
#include "World/PixWobPresenceDirectory.h"

#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

constexpr u64 kHost = 7000001;
constexpr u64 kOtherHost = 7000002;

// A flag that is its own presence, with plain fields a test can change between steps. It keeps the
// counts it is told instead of acting on them.
struct Flag final : PiWobPresence, PixActivityFlag
{
    Flag(u64 doid, Triple at, double r, u64 host, double start) : doid_(doid), at_(at), r_(r), host_(host), start_(start)
    {
    }
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        // The cast matters: with two bases the PixActivityFlag part has its own address, and the
        // caller casts the void pointer straight back to that type.
        if (name == InterfaceStringId<PixActivityFlag>() && index <= 0)
            return static_cast<PixActivityFlag*>(this);
        return nullptr;
    }
    Triple presencePosition() override { return at_; }
    u64 flagDoid() override { return doid_; }
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    // A start time of 0 stands for a flag that is not active.
    bool isActivityFlag() override { return start_ != 0.0; }
    const WChar* topic() override { return topic_; }
    u64 hostDoid() override { return host_; }
    Triple position() override { return at_; }
    double radius() override { return r_; }
    double lifespan() override { return lifespan_; }
    double startTime() override { return start_; }
    void setParticipantCount(u32 count) override { counts.push_back(count); }

    u64 doid_;
    Triple at_;
    double r_;
    u64 host_;
    double start_;
    double lifespan_ = 3600.0;
    const WChar* topic_ = u"Chess club";
    // Each reported count in order, so a test sees repeated or missing reports as well as the last
    // value.
    std::vector<u32> counts;
};

struct Avatar final : PiWobPresence, PiWobAvatar
{
    explicit Avatar(u64 doid) : doid_(doid) {}
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        if (name == InterfaceStringId<PiWobAvatar>() && index <= 0)
            return static_cast<PiWobAvatar*>(this);
        return nullptr;
    }
    // Fixed at the origin wherever the node is placed, so the count in these tests depends on the
    // directory's node, not on this answer.
    Triple presencePosition() override { return {0, 0, 0}; }
    u64 doid() override { return doid_; }
    u64 doid_;
};

// Records what the assistant sends out and plays the host's listing: what writeListing stores is
// what listing answers at the next check.
struct Outlet final : PixActivityFlagAssistantOutlet
{
    struct Fact
    {
        u32 code;
        u64 subject;
        double time;
        Query query;
    };
    void sendFact(u32 code, u64 subject, const Triple&, double time, const Query& query) override
    {
        facts.push_back({code, subject, time, query});
    }
    void sendHostMessage(u64 host, int message, const WChar* topic) override
    {
        // A null topic is kept as "(none)", which tells it apart from an empty one.
        messages.push_back({host, message, topic != nullptr ? topic : u"(none)"});
    }
    bool listing(u64* flagDoid, double* startTime) override
    {
        if (!held)
            return false;
        *flagDoid = listedDoid;
        *startTime = listedStart;
        return true;
    }
    void writeListing(u64 flagDoid, double startTime) override
    {
        listedDoid = flagDoid;
        listedStart = startTime;
        ++listingWrites;
    }
    void destroyFlag(u64 flagDoid) override { destroyed.push_back(flagDoid); }

    // The text under a key of the given fact, or "(none)" when the key is absent, so an empty
    // value stays distinguishable. The index is not checked; assert the number of facts first.
    std::u16string value(size_t fact, const char16_t* key) const
    {
        for (const auto& [k, v] : facts[fact].query)
            if (k == key)
                return v;
        return u"(none)";
    }

    std::vector<Fact> facts;
    struct Message
    {
        u64 host;
        int message;
        std::u16string topic;
        bool operator==(const Message&) const = default;
    };
    std::vector<Message> messages;
    bool held = true;
    u64 listedDoid = 0;
    double listedStart = 0.0;
    int listingWrites = 0;
    std::vector<u64> destroyed;
};

// A world with one flag of radius 20 at the origin, started at 990 on a clock that reads 1000. The
// assistant is declared last because it is built from the addresses of the flag, the clock and the
// outlet.
class AssistantFixture : public ::testing::Test
{
protected:
    AssistantFixture()
        : db(NewWorldPresenceDatabase()), directory(db->wobPresenceDirectory()), clock(1000.0),
          flag(900, {0, 0, 0}, 20, kHost, 990.0), assistant(&flag, directory, &clock, &out)
    {
        place(&flag, {0, 0, 0}, 20);
    }
    ~AssistantFixture() override
    {
        // The body runs before the members are destroyed, so the nodes go while the flag and the
        // avatars they point to still exist, and before the database is deleted.
        for (WobPresenceNode* n : nodes)
            directory->removePresence(n);
        db->deleteMe();
    }
    // An avatar that lives as long as the fixture, whose destructor still removes its node.
    Avatar& avatar(u64 doid) { return avatars.emplace_back(doid); }
    // Adds the presence, gives its node a position and radius, and notes the node for the
    // destructor to remove.
    WobPresenceNode* place(PiWobPresence* p, const Triple& at, double r)
    {
        WobPresenceNode* n = directory->addPresence(p);
        directory->updatePresence(n, at, r);
        nodes.push_back(n);
        return n;
    }
    void remove(WobPresenceNode* n)
    {
        directory->removePresence(n);
        // Forgetting the node keeps the destructor from removing it twice. It must have come from
        // place(), since erasing at end() is undefined.
        nodes.erase(std::find(nodes.begin(), nodes.end(), n));
    }
    // Moves time before each step, so the first step after construction sees 1001 and runFor(15.0)
    // makes fifteen steps, ending at 1015.
    void runFor(double seconds)
    {
        for (double t = 0; t < seconds; t += 1.0) {
            clock.step(1.0);
            assistant.step();
        }
    }

    PoxWorldPresenceDatabase* db;
    PixWobPresenceDirectory* directory;
    std::vector<WobPresenceNode*> nodes;
    // A deque because avatar() hands out references and the nodes keep pointers; adding at the end
    // leaves both valid, where a vector could move its elements.
    std::deque<Avatar> avatars;
    VirtualClock clock;
    Flag flag;
    Outlet out;
    ActivityFlagAssistant assistant;
};

TEST_F(AssistantFixture, AnAvatarStayingAcrossSweepsEntersOnceAndLeavesWithItsWholeStay)
{
    Avatar& a = avatar(7000010);
    Avatar& far = avatar(7000011);
    // About 7 from the centre and so inside the radius of 20; the other avatar, at 100, must never
    // show up in the facts.
    WobPresenceNode* node = place(&a, {5, 0, 5}, 1);
    place(&far, {100, 0, 0}, 1);
    runFor(14.0);
    EXPECT_TRUE(out.facts.empty());
    runFor(1.0);
    ASSERT_EQ(out.facts.size(), 1u);
    EXPECT_EQ(out.facts[0].code, 275u);
    EXPECT_EQ(out.facts[0].subject, 7000010u);
    EXPECT_EQ(out.value(0, u"hostdoid"), u"7000001");
    EXPECT_EQ(out.value(0, u"entererdoid"), u"7000010");
    EXPECT_EQ(out.value(0, u"flagdoid"), u"900");
    EXPECT_EQ(flag.counts, std::vector<u32>{1});
    // The second sweep, at 1030, finds the same avatar and sends nothing; the count of 1 is not
    // reported again either, as the final list of counts shows.
    runFor(15.0);
    EXPECT_EQ(out.facts.size(), 1u);
    remove(node);
    runFor(15.0);
    ASSERT_EQ(out.facts.size(), 2u);
    EXPECT_EQ(out.facts[1].code, 276u);
    EXPECT_EQ(out.value(1, u"leaverdoid"), u"7000010");
    // Entered at the sweep of 1015 and missed at the sweep of 1045: 30 seconds, half a minute. The
    // stay is measured between sweeps, not from the moment the node was removed.
    EXPECT_EQ(out.value(1, u"durationInMinutes"), u"0.5");
    EXPECT_EQ(flag.counts, (std::vector<u32>{1, 0}));
    EXPECT_FALSE(assistant.deleting());
}

// Runs one age check per row against a single neighbour. The older flag wins, equal start times
// are settled by the greater doid, and a flag of the same host or one that merely touches does not
// count.
TEST_F(AssistantFixture, AnOlderOverlappingFlagOfAnotherHostPreemptsThisOne)
{
    struct Row
    {
        const char* name;
        u64 doid;
        Triple at;
        u64 host;
        double start;
        bool ends;
    };
    // Both radii are 20, so flags 30 apart overlap and flags 40 apart only touch. Start times
    // compare with this flag's 990, doids with its 900.
    const Row rows[] = {
        {"older, other host", 800, {30, 0, 0}, kOtherHost, 980.0, true},
        {"older, same host", 800, {30, 0, 0}, kHost, 980.0, false},
        {"newer", 800, {30, 0, 0}, kOtherHost, 995.0, false},
        {"older, touching only", 800, {40, 0, 0}, kOtherHost, 980.0, false},
        {"same age, smaller doid", 800, {30, 0, 0}, kOtherHost, 990.0, false},
        {"same age, greater doid", 950, {30, 0, 0}, kOtherHost, 990.0, true},
    };
    for (const Row& row : rows) {
        Outlet o;
        // Not placed in the directory itself; the fixture's flag, with the same doid and host, is
        // there at the same spot and must not pre-empt it.
        Flag self(900, {0, 0, 0}, 20, kHost, 990.0);
        Flag other(row.doid, row.at, 20, row.host, row.start);
        WobPresenceNode* n = place(&other, row.at, 20);
        ActivityFlagAssistant a(&self, directory, &clock, &o);
        a.checkAge();
        EXPECT_EQ(a.deleting(), row.ends) << row.name;
        if (row.ends) {
            EXPECT_EQ(a.deleteReason(), ActivityFlagPreempted);
            EXPECT_EQ(o.messages, (std::vector<Outlet::Message>{{kHost, ActivityFlagMessagePreempted, u"Chess club"}}));
        }
        // The neighbour is local to this pass, so its node has to leave the directory before the
        // object goes and before the next row is checked.
        remove(n);
    }
}

TEST_F(AssistantFixture, TheHostsListingEndsThisFlagWhenNewerAndIsWrittenWhenEmpty)
{
    // The listing starts with doid 0, so the first check writes this flag into it, with its start
    // time.
    assistant.checkAge();
    EXPECT_FALSE(assistant.deleting());
    EXPECT_EQ(out.listedDoid, 900u);
    EXPECT_EQ(out.listedStart, 990.0);
    // The listing already names this flag, so a second check writes nothing.
    assistant.checkAge();
    EXPECT_EQ(out.listingWrites, 1);
    // An older listing is replaced; a newer one ends this flag.
    out.listedDoid = 901;
    // Before this flag's 990, so the check takes the listing over; the 995 below is later and ends
    // the flag instead.
    out.listedStart = 980.0;
    assistant.checkAge();
    EXPECT_EQ(out.listedDoid, 900u);
    out.listedDoid = 902;
    out.listedStart = 995.0;
    assistant.checkAge();
    EXPECT_TRUE(assistant.deleting());
    EXPECT_EQ(assistant.deleteReason(), ActivityFlagNewerListed);
    // Another flag's listing stays.
    EXPECT_EQ(out.listedDoid, 902u);
}

TEST_F(AssistantFixture, AFlagPastItsLifespanEndsAndTellsTheHost)
{
    flag.lifespan_ = 30.0;
    // The clock reaches 1020, an age of exactly 30, which is still allowed; the next second makes
    // it 31 and ends the flag.
    runFor(20.0);
    EXPECT_FALSE(assistant.deleting());
    runFor(1.0);
    ASSERT_TRUE(assistant.deleting());
    EXPECT_EQ(assistant.deleteReason(), ActivityFlagLifespanOver);
    EXPECT_EQ(out.messages, (std::vector<Outlet::Message>{{kHost, ActivityFlagMessageTimedOut, u"(none)"}}));
}

TEST_F(AssistantFixture, EndingSendsLeftForEveryoneThenEndedClearsItsListingAndDestroysTheFlag)
{
    Avatar& a = avatar(7000010);
    Avatar& b = avatar(7000012);
    place(&a, {1, 0, 0}, 1);
    place(&b, {0, 0, 1}, 1);
    runFor(15.0);
    ASSERT_EQ(out.facts.size(), 2u);
    // Time moves without a step, so no sweep runs in between and the stays of 30 seconds are
    // closed by the ending itself.
    clock.step(30.0);
    assistant.deleteActivityFlag(ActivityFlagDeletedOnRequest);
    // Two entered facts from the sweep, then two left facts and the ended fact. Which avatar
    // leaves first is not checked, since the order is not part of the rule.
    ASSERT_EQ(out.facts.size(), 5u);
    EXPECT_EQ(out.facts[2].code, 276u);
    EXPECT_EQ(out.facts[3].code, 276u);
    EXPECT_EQ(out.value(2, u"durationInMinutes"), u"0.5");
    EXPECT_EQ(out.facts[4].code, 210u);
    EXPECT_EQ(out.facts[4].subject, kHost);
    EXPECT_EQ(out.value(4, u"reason"), u"0");
    EXPECT_EQ(out.value(4, u"topic"), u"Chess club");
    // Started at 990, ended at 1045.
    EXPECT_EQ(out.value(4, u"durationInMinutes"), u"0.9166666666666666");
    // The checks during the first 15 seconds had listed 900 here, so 0 shows that the ending
    // cleared it.
    EXPECT_EQ(out.listedDoid, 0u);
    EXPECT_EQ(out.destroyed, std::vector<u64>{900});
    // Once ending, nothing more: no second ending, no sweeps.
    assistant.deleteActivityFlag(ActivityFlagLifespanOver);
    runFor(30.0);
    EXPECT_EQ(out.facts.size(), 5u);
    // The first reason stands; the later call changed nothing.
    EXPECT_EQ(assistant.deleteReason(), ActivityFlagDeletedOnRequest);
}

// A flag that answers no topic still ends: "Ended" carries an empty topic, the listing is cleared
// and the flag destroyed.
TEST_F(AssistantFixture, AFlagWithoutATopicEndsWithAnEmptyTopic)
{
    flag.topic_ = nullptr;
    flag.lifespan_ = 30.0;
    // Listed beforehand, so the 0 expected at the end can only come from the ending.
    out.listedDoid = 900;
    // Age 31 against a lifespan of 30, the first second at which the flag is over.
    runFor(21.0);
    ASSERT_TRUE(assistant.deleting());
    ASSERT_EQ(out.facts.size(), 1u);
    EXPECT_EQ(out.facts[0].code, 210u);
    EXPECT_EQ(out.value(0, u"reason"), u"2");
    EXPECT_EQ(out.value(0, u"topic"), u"");
    EXPECT_EQ(out.listedDoid, 0u);
    EXPECT_EQ(out.destroyed, std::vector<u64>{900});
}

TEST_F(AssistantFixture, AHostWithoutTheChatPrivilegeLosesTheFlag)
{
    // A positive answer leaves the flag alone; only the refusal below ends it.
    assistant.privilegeAnswered(true);
    EXPECT_FALSE(assistant.deleting());
    assistant.privilegeAnswered(false);
    EXPECT_TRUE(assistant.deleting());
    EXPECT_EQ(assistant.deleteReason(), ActivityFlagHostLacksPrivilege);
}

// The destroy request's answer: a success keeps the flag ending; a refusal or a failed request
// opens the ending again with both checks stopped, so the next deletion sends its facts and
// destroys the flag once more.
TEST_F(AssistantFixture, AFailedDestroyOpensTheEndingAgainForTheNextDeletion)
{
    enum Answer { Destroyed, Refused, Failed };
    for (Answer answer : {Destroyed, Refused, Failed}) {
        SCOPED_TRACE(answer);
        Outlet o;
        Flag self(900, {0, 0, 0}, 20, kHost, 990.0);
        ActivityFlagAssistant a(&self, directory, &clock, &o);
        // Arrives before any destroy request, so it must neither end the flag nor change what
        // follows.
        a.destroyAnswered(1);
        EXPECT_FALSE(a.deleting()) << "no answer counts before a destroy";
        a.deleteActivityFlag(ActivityFlagDeletedOnRequest);
        ASSERT_EQ(o.destroyed, std::vector<u64>{900});
        // A failed request and a refusal, answered as 0, come in through different calls but must
        // lead to the same state.
        if (answer == Failed)
            a.destroyFailed(u"no route");
        else
            a.destroyAnswered(answer == Destroyed ? 1 : 0);
        EXPECT_EQ(a.deleting(), answer == Destroyed);
        // Neither check runs again: an avatar walking in is not counted, the lifespan not checked.
        Avatar& in = avatar(7000020);
        // Well inside the circle, and with the lifespan cut to 1 second either check would leave a
        // trace if it still ran.
        WobPresenceNode* n = place(&in, {1, 0, 1}, 1);
        self.lifespan_ = 1.0;
        // Thirty steps are enough for two sweeps of 15 seconds and thirty age checks.
        for (int i = 0; i < 30; ++i) {
            clock.step(1.0);
            a.step();
        }
        // The one fact is the ended fact of the first deletion; nobody had been counted, so no
        // left facts precede it.
        EXPECT_EQ(o.facts.size(), 1u);
        EXPECT_TRUE(o.messages.empty());
        a.deleteActivityFlag(ActivityFlagLifespanOver);
        if (answer == Destroyed) {
            EXPECT_EQ(o.destroyed.size(), 1u);
            EXPECT_EQ(o.facts.size(), 1u);
        } else {
            EXPECT_EQ(o.destroyed, (std::vector<u64>{900, 900}));
            // The second ending sends its ended fact again, with the new reason, and still no left
            // fact because the avatar was never counted.
            ASSERT_EQ(o.facts.size(), 2u);
            EXPECT_EQ(o.facts[1].code, 210u);
            EXPECT_EQ(o.value(1, u"reason"), u"2");
            EXPECT_TRUE(a.deleting());
        }
        // The avatar stays with the fixture, but its node must go so that the next pass starts
        // with an empty circle.
        remove(n);
    }
}

}  // namespace
