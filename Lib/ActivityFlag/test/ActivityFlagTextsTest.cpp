// The failure text made once, and the search for an overlapping active flag over the world's
// presence directory.
#include "ActivityFlag/ActivityFlagTexts.h"

#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobPresence.h"
#include "ObstacleApi/PixActivityFlag.h"
#include "TimeApi/TimeClock.h"
#include "World/PoxWorldPresenceDatabase.h"
#include "World/PixWobPresenceDirectory.h"

#include "ActivityFlagTextRows.h"
#include "PresenceFactRecorder.h"

#include <gtest/gtest.h>

#include <deque>

#include <string>
#include <vector>

namespace {

// Checks the flag search, the kept texts and the forwarding of presence notices against small
// fakes that count what they are asked. The search tests place presences in a real directory, and
// the query counters tell a flag that was looked at and refused from one that was never reached.
// The text tests reword a message's row to see whether a text was kept or is formatted afresh,
// then put the table's wording back, since the rows outlive a single test. The forwarding tests
// read the result from a recording sink.
[[maybe_unused]] const ::testing::Environment* const sRows = AddActivityFlagTextRows();

struct Flag final : PiWobPresence, PixActivityFlag
{
    Flag(Triple at, double r, u64 host, bool active) : at_(at), r_(r), host_(host), active_(active) {}

    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        ++queries;
        // The cast matters because the result travels as void*: with two base classes, the
        // PixActivityFlag part need not start at the address of the whole object, and a caller
        // casting back would otherwise use the wrong one. Index 0 and negative indexes both
        // answer.
        if (name == InterfaceStringId<PixActivityFlag>() && index <= 0)
            return static_cast<PixActivityFlag*>(this);
        return nullptr;
    }
    Triple presencePosition() override { return at_; }

    u64 flagDoid() override { return 1; }
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    bool isActivityFlag() override { return active_; }
    const WChar* topic() override { return u""; }
    u64 hostDoid() override { return host_; }
    Triple position() override { return at_; }
    double radius() override { return r_; }
    double lifespan() override { return 3600.0; }
    double startTime() override { return active_ ? 1.0 : 0.0; }
    void setParticipantCount(u32) override {}

    Triple at_;
    double r_;
    u64 host_;
    bool active_;
    int queries = 0;
};

// A presence that is no object with a flag.
struct Rock final : PiWobPresence
{
    Triple presencePosition() override { return {0, 0, 0}; }
};

class FlagSearch : public ::testing::Test
{
protected:
    // Members are initialised in declaration order, so db must stay declared ahead of directory,
    // which is read from it.
    FlagSearch() : db(NewWorldPresenceDatabase()), directory(db->wobPresenceDirectory()) {}
    ~FlagSearch() override
    {
        // The nodes come out while the database that supplied the directory still exists; deleting
        // it first would leave the directory pointer dangling.
        for (WobPresenceNode* n : nodes)
            directory->removePresence(n);
        db->deleteMe();
    }
    void place(PiWobPresence* p, const Triple& at, double r)
    {
        WobPresenceNode* n = directory->addPresence(p);
        // The radius given here is the directory's own entry and is independent of what the flag's
        // radius() answers, so a test can make the two differ.
        directory->updatePresence(n, at, r);
        nodes.push_back(n);
    }

    // Presences live as long as the fixture, so they are still whole when it takes them out.
    Flag& flag(Triple at, double r, u64 host, bool active) { return flags.emplace_back(at, r, host, active); }

    // A deque keeps references to its elements valid when more are added at the end; tests hold
    // several of these at once, and the directory holds their addresses.
    std::deque<Flag> flags;
    std::deque<Rock> rocks;
    PoxWorldPresenceDatabase* db;
    PixWobPresenceDirectory* directory;
    std::vector<WobPresenceNode*> nodes;
};

TEST_F(FlagSearch, FindsAnActiveFlagWhoseAreaOverlapsTheCircle)
{
    Rock& rock = rocks.emplace_back();
    // At distance 5 with radii 50 and 40 this one would overlap, so only its being inactive rules
    // it out.
    Flag& idle = flag({5, 0, 0}, 50, 42, false);
    Flag& touching = flag({100, 0, 0}, 60, 42, true);  // 60 + 40 == 100: touching is not overlapping
    // Distance 90 is less than 60 + 40 = 100, so the areas do overlap.
    Flag& overlapping = flag({0, 0, 90}, 60, 42, true);
    place(&rock, {0, 0, 0}, 1);
    place(&idle, {5, 0, 0}, 50);
    place(&touching, {100, 0, 0}, 60);
    EXPECT_EQ(FindOverlappingActivityFlag(directory, {0, 0, 0}, 40, 0), nullptr);
    // Shows that the search reached the idle flag and turned it down, so the null above does not
    // come from an empty lookup.
    EXPECT_GT(idle.queries, 0);
    place(&overlapping, {0, 0, 90}, 60);
    // A host of 0 leaves out no flag here, although the flag's own host is 42.
    EXPECT_EQ(FindOverlappingActivityFlag(directory, {0, 0, 0}, 40, 0), static_cast<PixActivityFlag*>(&overlapping));
    // The flag's own host does not see its own flag; another host does.
    EXPECT_EQ(FindOverlappingActivityFlag(directory, {0, 0, 0}, 40, 42), nullptr);
    EXPECT_EQ(FindOverlappingActivityFlag(directory, {0, 0, 0}, 40, 43), static_cast<PixActivityFlag*>(&overlapping));
    EXPECT_EQ(FindOverlappingActivityFlag(nullptr, {0, 0, 0}, 40, 0), nullptr);
}

TEST_F(FlagSearch, FlagsBeyondTheSearchMarginAreNotAsked)
{
    // By its own radius of 5000 this flag would cover the circle from 1000 away, but its directory
    // entry has radius 1, and the directory decides who is asked.
    Flag& far = flag({0, 0, 1000}, 5000, 42, true);
    place(&far, {0, 0, 1000}, 1);
    EXPECT_EQ(FindOverlappingActivityFlag(directory, {0, 0, 0}, 10, 0), nullptr);
    EXPECT_EQ(far.queries, 0);
    // The circle now ends 300 short of the flag and the flag is still found, while a gap of 990
    // was too wide above. The search therefore looks some way past its own circle before it
    // compares the flag's real radius.
    EXPECT_EQ(FindOverlappingActivityFlag(directory, {0, 0, 0}, 700, 0), static_cast<PixActivityFlag*>(&far));
}

// Both texts are their messages as the table words them, formatted once: a row read later changes
// neither.
TEST(ActivityFlagSorryTextTest, TheTextIsItsMessageMadeOnceAndKept)
{
    const WChar* first = ActivityFlagSorryText();
    EXPECT_EQ(std::u16string(first), kTableSorry);
    LoadMessageBodyRow(ActivityFlagSorryMessage(), u"Reworded later");
    // Both sides are pointers, so this compares addresses: the second call must hand back the very
    // same buffer.
    EXPECT_EQ(ActivityFlagSorryText(), first);
    EXPECT_EQ(std::u16string(ActivityFlagSorryText()), kTableSorry);
    // Restores the shared row, so that a later test formatting this message sees the table's
    // wording.
    LoadMessageBodyRow(ActivityFlagSorryMessage(), kTableSorry);
}

TEST(RepossessHelperTagTextTest, TheTextIsItsMessageFormattedOnce)
{
    const StringId& text = RepossessHelperTagText();
    // Building a string from a null pointer is undefined, so the test has to stop here if there is
    // no text.
    ASSERT_NE(text.chars(), nullptr);
    EXPECT_EQ(std::u16string(text.chars()), kTableRepossess);
    LoadMessageBodyRow(RepossessHelperTagMessage(), u"Reworded later");
    EXPECT_EQ(&RepossessHelperTagText(), &text);
    EXPECT_EQ(std::u16string(RepossessHelperTagText().chars()), kTableRepossess);
    LoadMessageBodyRow(RepossessHelperTagMessage(), kTableRepossess);
}

// A message's body reads as its latest row; no message formats nothing.
TEST(ActivityFlagMessageTextTest, TheBodyIsWordedByItsRow)
{
    _dataDrivenSysMesgHandle* creating = ActivityFlagClientMessage(ActivityFlagTextCreating);
    ASSERT_NE(creating, nullptr);
    WChar out[256];
    ASSERT_GE(FormatActivityFlagMessage(creating, out, 256), 0);
    EXPECT_EQ(std::u16string(out), kTableCreating);
    LoadMessageBodyRow(creating, u"Reworded");
    // Unlike the two kept texts, a direct format reads the row again on each call. Success is any
    // result from 0 up, and -1 marks the failure below.
    ASSERT_GE(FormatActivityFlagMessage(creating, out, 256), 0);
    EXPECT_EQ(std::u16string(out), u"Reworded");
    LoadMessageBodyRow(creating, kTableCreating);
    EXPECT_EQ(FormatActivityFlagMessage(nullptr, out, 256), -1);
}

}  // namespace

namespace {

// A presence that counts what it is asked.
struct Walker final : PiWobPresence
{
    explicit Walker(u64 doid) : doid_(doid) {}
    u64 presenceDoid() override
    {
        ++doidAsked;
        return doid_;
    }
    Triple presencePosition() override
    {
        ++positionAsked;
        // These values are exact in float, so the recorded position can be compared for equality.
        return {1.5, -2.0, 30.25};
    }
    u64 doid_;
    int doidAsked = 0;
    int positionAsked = 0;
};

TEST(ForwardWobPresenceAtTimeTest, SendsTheNoticeAsAFactAboutThePresenceWhereAndWhenItIs)
{
    PresenceFactRecorder sink;
    Walker rider(0x1234);
    // The two readings bracket the call on the default clock, which pins the fact's time without
    // knowing it exactly.
    const double before = PlatformDefaultTimeClock()->time();
    EXPECT_EQ(ForwardWobPresenceAtTime(&sink, {3, 0x700}, &rider), 0x1234u);
    const double after = PlatformDefaultTimeClock()->time();
    ASSERT_EQ(sink.facts.size(), 1u);
    const PresenceFactRecorder::Fact& fact = sink.facts[0];
    EXPECT_EQ(fact.code, 3u);
    EXPECT_EQ(fact.doid, 0x1234u);
    EXPECT_EQ(fact.position, (std::vector<float>{1.5f, -2.0f, 30.25f}));
    EXPECT_GE(fact.time, before);
    EXPECT_LE(fact.time, after);
    // 0x700 in decimal.
    EXPECT_EQ(fact.objectDoid, u"1792");
}

TEST(ForwardWobPresenceAtTimeTest, NothingIsForwardedWithoutADoidASinkOrAPresence)
{
    PresenceFactRecorder sink;
    Walker nobody(0);
    EXPECT_EQ(ForwardWobPresenceAtTime(&sink, {6, 0x700}, &nobody), 0u);
    EXPECT_TRUE(sink.facts.empty());
    // A doid of 0 ends the call before the position is read.
    EXPECT_EQ(nobody.positionAsked, 0);

    Walker carrier(99);
    EXPECT_EQ(ForwardWobPresenceAtTime(nullptr, {6, 0x700}, &carrier), 0u);
    // The doid of 99 is usable here, so it is the null sink alone that stops the forwarding.
    EXPECT_EQ(carrier.positionAsked, 0);
    EXPECT_EQ(ForwardWobPresenceAtTime(&sink, {6, 0x700}, nullptr), 0u);
    EXPECT_TRUE(sink.facts.empty());
}

}  // namespace
