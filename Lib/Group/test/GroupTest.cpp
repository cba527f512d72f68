// The group object: the service answer's shape, validity, synchronising connection points, users
// called inside their domains, member requests to the group service, purging and the names.
#include "GroupTestSupport.h"

#include "Fid/StdFidImpl.h"
#include "Group/DoidSet.h"
#include "TestLogCapture.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"

#include <gtest/gtest.h>

#include <new>
#include <random>
#include <set>

namespace {

// What users heard, with the domain each call ran in. Reserved: users inside domains record
// without allocating.
struct Heard
{
    // '+' and '-' stand for a member added or removed, 'R' for a removed group and 'S' for a
    // stopped one.
    char what;
    // The member's doid for '+' and '-', but the group's id for 'R' and 'S'.
    u64 doid;
    unsigned fid;
};
// Shared by all users of a test, so its order is the order of the calls across users. It is global
// and survives a test, which is why SetUp clears it. Recording stays free of allocation up to the
// 1024 entries reserved there.
std::vector<Heard> gHeard;

class User : public PixGroupUser
{
public:
    void onMemberAdded(PixGroup*, u64 doid) override { record('+', doid); }
    void onMemberRemoved(PixGroup*, u64 doid) override { record('-', doid); }
    void onGroupRemoved(PixGroup*, u64 id) override { record('R', id); }
    void onGroupStopped(PixGroup*, u64 id) override { record('S', id); }
    bool fault = false;

private:
    // The call is noted before the fault is raised, so a faulting user still counts among those
    // that were called.
    void record(char what, u64 doid)
    {
        gHeard.push_back({what, doid, FidActiveFidId()});
        if (fault)
            RaiseAccessFault();
    }
};

// A user that lives in a domain of its own.
struct DomainUser
{
    DomainUser()
    {
        StdFidImpl* m = FidProcessManager();
        FidSystemScope system;
        id = m->newFid(0x100);
        // The user is constructed in memory of its own domain. It is not deleted separately:
        // ending the domain takes it away, and pointers to it are stale from then on.
        user = new (m->allocateIn(id, sizeof(User))) User();
    }
    bool alive() const { return FidProcessManager()->isValidFid(id); }
    unsigned id = 0;
    User* user = nullptr;
};

// Drives a group object directly, without a manager. The group's outgoing messages land in sender
// and its reports of being unused in usage, so tests can inspect both sides without a second host.
class GroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        gHeard.clear();
        gHeard.reserve(1024);
        group = NewGroup();
        group->setEventQueue(local.vq.queue());
        group->setGroupMessageSender(&sender);
        group->setGroupUsageRecipient(&usage);
        group->setAvManClientFactory(local.factory);
        // Comes after the queue, sender, usage recipient and client factory are set, so the group
        // has them all when it starts operating. The first purge check is pending from this start,
        // which the purge tests have to count in.
        group->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        // Tests in which the group releases itself set the pointer to null, which keeps it from
        // being deleted twice here.
        if (group != nullptr)
            group->deleteMe();
    }
    // Sends the row through the parser as a service answer, so a loaded group has passed the same
    // validity checks as a real one.
    void load(const GroupRow& row) { group->loadFromXml(Utf16Chain(GroupAnswerXml(row))); }
    PixGroup* g() { return group->pixGroup(); }

    LocalServices local;
    RecordingSender sender;
    RecordingUsage usage;
    // Users outlive the group, which tells them it stopped.
    User plain, before, after, user;
    PoxGroup* group = nullptr;
};

// Members get consecutive ids from 1000 on: Row(77, 3) has 1000, 1001 and 1002. Small ids such as
// 5 or 55 are therefore free for tests that add someone new.
GroupRow Row(u64 id, int members)
{
    GroupRow row;
    row.id = id;
    row.name = "Buddy42";
    row.owner = 42;
    for (int i = 0; i < members; ++i)
        row.members.push_back(1000 + static_cast<u64>(i));
    return row;
}

TEST_F(GroupTest, AnswerFillsSettingsAndMembersAndMakesTheGroupValid)
{
    load(Row(77, 3));
    EXPECT_TRUE(group->isValidGroup());
    EXPECT_EQ(g()->groupId(), 77u);
    EXPECT_EQ(NarrowText(g()->groupName()), "Buddy42");
    EXPECT_EQ(NarrowText(g()->groupType()), "buddies");
    EXPECT_EQ(g()->groupOwner(), 42u);
    // Neighbouring flags differ in the first two pairs, so swapping the any and member columns
    // would show.
    const GroupSettings& s = g()->groupSettings();
    EXPECT_TRUE(s.allowAnyInspectMembership);
    EXPECT_FALSE(s.allowMemberInspectMembership);
    EXPECT_TRUE(s.allowAnyAdd);
    EXPECT_FALSE(s.allowMemberAdd);
    EXPECT_TRUE(s.allowMemberRemoveAny);
    EXPECT_TRUE(s.allowMemberRemoveSelf);
    EXPECT_EQ(g()->memberCount(), 3u);
    EXPECT_TRUE(g()->isMember(1002));
    EXPECT_FALSE(g()->isMember(999));
    // With three members the valid positions are 0 to 2; one past the end gives 0 instead of
    // failing.
    EXPECT_EQ(g()->nthMember(3), 0u);
}

struct ShapeCase
{
    const char* label;
    std::u16string xml;
    bool valid;
};

class GroupAnswerShape : public GroupTest, public ::testing::WithParamInterface<ShapeCase>
{
};

// Values are taken in order with empty columns left out, and the group is valid only if enough
// remain. The parser does not report a bad answer here; the caller sees it in isValidGroup.
TEST_P(GroupAnswerShape, EmptyColumnsAreSkippedWithoutCounting)
{
    group->loadFromXml(Utf16Chain(GetParam().xml));
    EXPECT_EQ(group->isValidGroup(), GetParam().valid);
}

// The same good member list goes into each case that has a group row, so the row alone decides
// validity there.
const char16_t* const kMembers =
    u"<GroupMembers><tsqlresult><answer><r><c>5</c></r></answer></tsqlresult></GroupMembers>";

// A full row holds ten values: id, name, type, owner and six flags. The emptyType row has ten
// columns but only nine values and fails. A missing group element and text that is cut off leave
// the group invalid as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupAnswerShape,
    ::testing::Values(
        ShapeCase{"complete", u"<A><Group><tsqlresult><answer><r><c>9</c><c>n</c><c>t</c><c>4</c><c>1</c><c>0</c><c>1</c><c>0</c><c>1</c><c>0</c></r></answer></tsqlresult></Group>" + std::u16string(kMembers) + u"</A>", true},
        // An empty type column: the owner fills the type's place and one column is missing.
        ShapeCase{"emptyType", u"<A><Group><tsqlresult><answer><r><c>9</c><c>n</c><c></c><c>4</c><c>1</c><c>0</c><c>1</c><c>0</c><c>1</c><c>0</c></r></answer></tsqlresult></Group>" + std::u16string(kMembers) + u"</A>", false},
        // An empty column between full ones does not count: eleven columns, one empty, make ten.
        ShapeCase{"extraEmpty", u"<A><Group><tsqlresult><answer><r><c>9</c><c></c><c>n</c><c>t</c><c>4</c><c>1</c><c>0</c><c>1</c><c>0</c><c>1</c><c>0</c></r></answer></tsqlresult></Group>" + std::u16string(kMembers) + u"</A>", true},
        ShapeCase{"noGroupElement", u"<A><Other/></A>", false},
        ShapeCase{"notXml", u"<A><Group>", false}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return info.param.label; });

TEST_F(GroupTest, NewConnectionPointGetsSettingsMembersInBatchesOf200AndSyncComplete)
{
    load(Row(77, 450));
    group->interestList()->addConnectionPointInterest(0x1234, 9);
    // Five messages: the settings, then 450 members as 200, 200 and 50, then the sync-complete
    // that tells the receiver the list is whole.
    ASSERT_EQ(sender.sent.size(), 5u);
    EXPECT_EQ(sender.sent[0].type, GroupMessageTypeGroupSettings);
    const size_t sizes[] = {200, 200, 50};
    std::set<u64> all;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sender.sent[1 + i].type, GroupMessageTypeAddMember);
        EXPECT_EQ(sender.sent[1 + i].doids.size(), sizes[i]);
        all.insert(sender.sent[1 + i].doids.begin(), sender.sent[1 + i].doids.end());
    }
    // The batches hold 450 doids in total, so 450 distinct ones mean that none was repeated or
    // left out.
    EXPECT_EQ(all.size(), 450u);
    EXPECT_EQ(sender.sent[4].type, GroupMessageTypeGroupSyncComplete);
    for (const auto& s : sender.sent) {
        EXPECT_EQ(s.hostAddr, 0x1234u);
        EXPECT_EQ(s.doid, 9u);
        EXPECT_EQ(s.groupId, 77u);
    }
    // Later changes reach it one doid at a time; a doid already there sends nothing.
    sender.sent.clear();
    // 1000 is the first member made by Row, so this add changes nothing and no message goes out.
    group->interestList()->addMemberLocally(1000);
    EXPECT_TRUE(sender.sent.empty());
    group->interestList()->addMemberLocally(5);
    group->interestList()->removeMemberLocally(5);
    // The second removal finds nobody to remove; the two messages counted below are the first add
    // and the first removal.
    group->interestList()->removeMemberLocally(5);
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(sender.sent[0].type, GroupMessageTypeAddMember);
    EXPECT_EQ(sender.sent[1].type, GroupMessageTypeRemoveMember);
    EXPECT_EQ(sender.sent[1].doids, std::vector<u64>{5});
}

TEST_F(GroupTest, ConnectionPointWaitsUntilTheGroupIsValid)
{
    // The group has an id but no content yet, so the interest is remembered without an answer.
    group->setGroupId(77);
    group->interestList()->addConnectionPointInterest(0, 9);
    EXPECT_TRUE(sender.sent.empty());
    // The message is made on the heap and neither used nor freed here once it has been handed to
    // the group.
    GroupMessage* settings = ZAMTA_NEW(GroupMessage)();
    settings->type = GroupMessageTypeGroupSettings;
    settings->groupId = 77;
    settings->groupSettings.ownerDoid = 42;
    group->receiveGroupMessage(settings);
    // Settings alone do not make the group valid. Answering now could pass on a member list that
    // is still incomplete, so the group waits for sync-complete.
    EXPECT_TRUE(sender.sent.empty());
    GroupMessage* done = ZAMTA_NEW(GroupMessage)();
    done->type = GroupMessageTypeGroupSyncComplete;
    done->groupId = 77;
    group->receiveGroupMessage(done);
    ASSERT_EQ(sender.sent.size(), 2u);  // settings and sync-complete: no members
    EXPECT_EQ(g()->groupOwner(), 42u);
    // The same point again is one entry, synchronised again.
    group->interestList()->addConnectionPointInterest(0, 9);
    EXPECT_EQ(sender.sent.size(), 4u);
    group->interestList()->removeConnectionPointInterest(0, 9);
    // One removal is enough after two adds, because the point was kept as one entry and not
    // counted.
    EXPECT_FALSE(group->interestList()->hasConnectionPointInterest(0, 9));
}

TEST_F(GroupTest, UsersHearChangesInsideTheirOwnDomains)
{
    load(Row(77, 1));
    DomainUser inside;
    g()->addGroupUser(&plain);
    g()->addGroupUser(inside.user);
    group->interestList()->addMemberLocally(5);
    ASSERT_EQ(gHeard.size(), 2u);
    EXPECT_EQ(gHeard[0].what, '+');
    // The plain user is called outside the other user's domain, so the switch is made per user and
    // not for the whole round.
    EXPECT_NE(gHeard[0].fid, inside.id);
    EXPECT_EQ(gHeard[1].fid, inside.id);
    // Ends the domain while the group still lists its user. The entry goes with the domain, so
    // deleting the group in TearDown does not call into freed memory.
    FidProcessManager()->terminateFid(inside.id);
}

TEST_F(GroupTest, FaultingUserIsContainedAndItsEntryLeavesWithItsDomain)
{
    load(Row(77, 1));
    DomainUser faulty;
    faulty.user->fault = true;
    // The faulty user sits between two good ones, which shows that the round goes on after the
    // fault and does not merely survive it.
    g()->addGroupUser(&before);
    g()->addGroupUser(faulty.user);
    g()->addGroupUser(&after);
    // A fault leaves the user's call halfway, so the domain stack has to be wound back to this
    // depth for the caller to go on in its own domain.
    const unsigned depth = FidStackDepth();
    group->interestList()->addMemberLocally(5);
    EXPECT_EQ(FidStackDepth(), depth);
    // All three are recorded: the faulty one notes its call before it faults.
    EXPECT_EQ(gHeard.size(), 3u);
    EXPECT_FALSE(faulty.alive());
    gHeard.clear();
    group->interestList()->removeMemberLocally(5);
    // The fault ended the user's domain and with it the user's entry, so the next change reaches
    // only the two others.
    ASSERT_EQ(gHeard.size(), 2u);
    EXPECT_EQ(gHeard[0].what, '-');
    EXPECT_EQ(gHeard[1].what, '-');
}

TEST_F(GroupTest, EntryVanishesWhenTheUsersDomainEnds)
{
    load(Row(77, 1));
    DomainUser doomed;
    g()->addGroupUser(doomed.user);
    FidProcessManager()->terminateFid(doomed.id);
    // The user's memory is gone by now; a call to it would be a use of freed memory, and an empty
    // record shows that none was made.
    group->interestList()->addMemberLocally(5);
    EXPECT_TRUE(gHeard.empty());
    // Nobody is left; the check pending since the start counts that as a recent access.
    local.vq.advance(GroupPurgeCheckSeconds);
    EXPECT_TRUE(usage.unused.empty());
    local.vq.advance(GroupPurgeCheckSeconds);
    ASSERT_EQ(usage.unused.size(), 1u);
    EXPECT_EQ(usage.unused[0], g());
}

// A removal ends the group for good: users hear 'R' with the group id, and connection points get
// the same message type passed on.
TEST_F(GroupTest, RemovedGroupTellsEveryoneAndReleasesItself)
{
    load(Row(77, 2));
    g()->addGroupUser(&user);
    group->interestList()->addConnectionPointInterest(0, 9);
    // Drops the messages sent when the point joined, so that the count below covers the removal
    // alone.
    sender.sent.clear();
    GroupMessage* removed = ZAMTA_NEW(GroupMessage)();
    removed->type = GroupMessageTypeGroupRemoved;
    removed->groupId = 77;
    group->receiveGroupMessage(removed);
    // The group has released itself while handling the message, so the pointer is stale and
    // TearDown must not delete it.
    group = nullptr;
    ASSERT_EQ(gHeard.size(), 1u);
    EXPECT_EQ(gHeard[0].what, 'R');
    EXPECT_EQ(gHeard[0].doid, 77u);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].type, GroupMessageTypeGroupRemoved);
}

// Purging ends the group object but does not say that the group was removed, so users hear 'S'
// instead of 'R'.
TEST_F(GroupTest, PurgedGroupStopsAndTellsUsersAndPointsItStopped)
{
    TestLogCapture log(u"Group");
    load(Row(77, 2));
    g()->addGroupUser(&user);
    group->interestList()->addConnectionPointInterest(0, 9);
    sender.sent.clear();
    GroupMessage* purged = ZAMTA_NEW(GroupMessage)();
    purged->type = GroupMessageTypeGroupPurged;
    purged->groupId = 77;
    group->receiveGroupMessage(purged);
    group = nullptr;
    // Only the start of the line is matched, because what follows 0x differs from run to run.
    EXPECT_TRUE(log.contains(u"Group::receiveGroupMessage(0x"));
    ASSERT_EQ(gHeard.size(), 1u);
    EXPECT_EQ(gHeard[0].what, 'S');
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].type, GroupMessageTypeGroupPurged);
}

TEST_F(GroupTest, PurgeCheckWaitsWhileUsedAndForRecentAccess)
{
    load(Row(77, 0));
    g()->addGroupUser(&user);
    local.vq.advance(GroupPurgeCheckSeconds);  // the check of the start finds a user
    EXPECT_TRUE(usage.unused.empty());
    g()->removeGroupUser(&user);  // the last user leaving schedules a new check
    // One second short of the period, so the check has not run and nothing may be reported.
    local.vq.advance(GroupPurgeCheckSeconds - 1);
    EXPECT_TRUE(usage.unused.empty());
    group->noteUsed();  // a check is pending: counts as a recent access
    // The check falls due now, but the access noted a second earlier makes it wait another full
    // period instead of reporting the group.
    local.vq.advance(1);
    EXPECT_TRUE(usage.unused.empty());
    local.vq.advance(GroupPurgeCheckSeconds);
    ASSERT_EQ(usage.unused.size(), 1u);
    EXPECT_EQ(usage.unused[0], g());
}

// One member request with the service's answer. A case expects either one completion and an empty
// error, or no completion and the full text.
struct MemberCase
{
    const char* label;
    bool add;
    std::u16string answer;
    int completes;
    std::string error;
};

class GroupMemberRequest : public GroupTest, public ::testing::WithParamInterface<MemberCase>
{
};

TEST_P(GroupMemberRequest, ResultDecides)
{
    FakeAvManService service(u"Group");
    local.serve(&service);
    // Group 77 is homed here and the request is routed to the group's home, so the call ends up at
    // the fake service in this process.
    local.homeHere({77});
    load(Row(77, 1));
    group->setRouteToGroupHome(true);
    service.answer = GetParam().answer;
    RecordingOutcome outcome;
    // 3 is the doid that authorises the request and 55 the member concerned; the checks on the
    // recorded call tell the two apart.
    PixRequest* r = GetParam().add ? g()->addMember(3, 55, &outcome) : g()->removeMember(3, 55, &outcome);
    r->startRequest();
    local.settle();
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(NarrowText(service.calls[0].command.c_str()), GetParam().add ? "addMember" : "removeMember");
    EXPECT_EQ(service.calls[0].authDoid, 3u);
    EXPECT_NE(service.calls[0].query.find(GetParam().add ? u"addmemberdoid=55" : u"removememberdoid=55"),
              std::u16string::npos);
    EXPECT_EQ(outcome.completes, GetParam().completes);
    EXPECT_EQ(outcome.error, GetParam().error);
    // Members change only through the group messages that follow.
    EXPECT_FALSE(g()->isMember(55));
}

// An add is done on Result 1 and a removal on Result 2; Result 0 is a refusal in both, and the
// error then combines both ids with the service's own code and details.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupMemberRequest,
    ::testing::Values(
        MemberCase{"addDone", true, u"<Answer><Result>1</Result></Answer>", 1, ""},
        MemberCase{"addRefused", true, u"<Answer><Result>0</Result><ErrorCode>17</ErrorCode><ErrorDetails>full</ErrorDetails></Answer>", 0,
                   "Could not add Doid: 55 to GroupId: 77 - errorCode: 17, errorDetails: full"},
        MemberCase{"removeDone", false, u"<Answer><Result>2</Result></Answer>", 1, ""},
        MemberCase{"removeRefused", false, u"<Answer><Result>0</Result><ErrorCode>3</ErrorCode><ErrorDetails>no</ErrorDetails></Answer>", 0,
                   "Could not remove Doid: 55 from GroupId: 77 - errorCode: 3, errorDetails: no"}),
    [](const ::testing::TestParamInfo<MemberCase>& info) { return info.param.label; });

// The requester lives in a domain that ends between making the request and starting it. The
// request has to notice this before it calls the service, since nobody is left to hear the answer.
TEST_F(GroupTest, MemberRequestOfADeadRequesterEndsWithoutAServiceCall)
{
    FakeAvManService service(u"Group");
    local.serve(&service);
    load(Row(77, 1));
    StdFidImpl* m = FidProcessManager();
    unsigned id;
    RecordingOutcome* outcome;
    {
        FidSystemScope system;
        id = m->newFid(0x100);
        outcome = new (m->allocateIn(id, sizeof(RecordingOutcome))) RecordingOutcome();
    }
    TestLogCapture log(u"Group");
    PixRequest* r = g()->addMember(3, 55, outcome);
    // From here on outcome points into a domain that no longer exists, so the checks use only the
    // service's record and the log.
    m->terminateFid(id);
    r->startRequest();
    local.settle();
    EXPECT_TRUE(service.calls.empty());
    EXPECT_TRUE(log.contains(u"GroupRequest: addUser died before request completion"));
}

// Names are a fixed prefix followed by the decimal id. With a buffer the text is written there;
// without one it is allocated and the caller has to free it.
TEST(GroupNames, PerAvatarGroupsAndAdministrators)
{
    WChar buffer[GroupNameMaxLength];
    EXPECT_EQ(NarrowText(GenerateWatchedGroupName(42, buffer)), "Watched42");
    EXPECT_EQ(NarrowText(GenerateBuddyGroupName(7, buffer)), "Buddy7");
    // The largest 64-bit id has twenty digits, the longest a name can need, and must come out
    // unsigned and uncut.
    WChar* owned = GenerateIgnoreGroupName(18446744073709551615ull);
    EXPECT_EQ(NarrowText(owned), "Ignore18446744073709551615");
    zamta_free(owned);
    // Administrators are the doids from 1 to 999999; zero and everything from one million up are
    // not.
    EXPECT_FALSE(DoidIsAdministrator(0));
    EXPECT_TRUE(DoidIsAdministrator(1));
    EXPECT_TRUE(DoidIsAdministrator(999999));
    EXPECT_FALSE(DoidIsAdministrator(1000000));
}

TEST(GroupServiceClients, CreateSendsOnlyNonEmptyTexts)
{
    LocalServices local;
    FakeAvManService service(u"Group");
    local.serve(&service);
    // The client needs a user to report to, but this test looks only at the query that was sent.
    struct Ignore final : PixAvManClientXmlUser
    {
        void onAvManClientXmlUserResult(PixRequest*, PoXmlElement*) override {}
        void onAvManClientXmlUserError(PixRequest*, const WChar*) override {}
    } user;
    GroupSettings s{};
    s.allowAnyAdd = true;
    PixAvManClient* c = NewCreateGroupClient(local.factory, &user, 1, 42, u"Pals", u"", s);
    c->avManClientRequest()->startRequest();
    local.settle();
    ASSERT_EQ(service.calls.size(), 1u);
    // The query store keeps its keys in lower case.
    const std::string q = NarrowText(service.calls[0].query.c_str());
    EXPECT_NE(q.find("ownerdoid=42"), std::string::npos);
    EXPECT_NE(q.find("groupname=Pals"), std::string::npos);
    // The empty type is left out completely, while flags are always sent: a false one goes out as
    // 0, as removeself shows below.
    EXPECT_EQ(q.find("grouptype"), std::string::npos);
    EXPECT_NE(q.find("anyadd=1"), std::string::npos);
    EXPECT_NE(q.find("removeself=0"), std::string::npos);
}

// Runs the same random steps on DoidSet and std::set and compares each return value: add tells
// whether the doid was new, remove whether it was there.
TEST(DoidSetTest, AgreesWithAStandardSetThroughAddsAndRemovals)
{
    DoidSet set;
    std::set<u64> expected;
    // The fixed seed gives the same sequence in each run, so a failure can be repeated.
    std::mt19937_64 random(1);
    for (int i = 0; i < 20000; ++i) {
        // 20000 steps over only 3000 doids bring many repeated adds and removals of absent doids.
        // About one step in three removes, so the set also grows large.
        const u64 doid = random() % 3000;
        if (random() % 3 == 0)
            EXPECT_EQ(set.remove(doid), expected.erase(doid) == 1);
        else
            EXPECT_EQ(set.add(doid), expected.insert(doid).second);
    }
    ASSERT_EQ(set.size(), expected.size());
    for (u64 d = 0; d < 3000; ++d)
        EXPECT_EQ(set.contains(d), expected.count(d) == 1) << d;
    // Copying into a std::set would hide duplicates in the list; the size check above is what
    // rules them out together with this comparison.
    std::set<u64> listed(set.members().begin(), set.members().end());
    EXPECT_EQ(listed, expected);
}

}  // namespace
