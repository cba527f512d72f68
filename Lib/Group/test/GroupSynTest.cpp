// The synchronous group handle over a host-mode manager: loading, creating, deleting, member
// operations and their error codes.
#include "GroupTestSupport.h"

#include "Group/PoxGroupSyn.h"
#include "ZamtaCore/ToidHashTable.h"

#include <gtest/gtest.h>

namespace {

// Tests the handle against group 77, owned by 42 with members 1, 2 and 3. Loads are answered by
// the getter and changes by groupService, so a test can make the service refuse while loading
// still works.
class GroupSynTest : public HostManagerFixture
{
protected:
    void SetUp() override
    {
        HostManagerFixture::SetUp();
        GroupRow row;
        row.id = 77;
        row.name = "Buddy42";
        row.owner = 42;
        row.members = {1, 2, 3};
        addGroup(row);
        // Of these ids, 99 never gets a row and plays the missing group, while 88 gets one only in
        // the creation test.
        local.homeHere({42, 88, 99});
    }
    // Starts the task and lets the in-process services answer.
    RecordingOutcome run(PixTaskRequest* task)
    {
        // The task keeps the address of this local, so run suits only tasks that answer within
        // settle. With the getter on hold the requester would be gone before the answer came.
        RecordingOutcome outcome;
        task->setRequester(&outcome);
        task->startRequest();
        local.settle();
        return outcome;
    }
    // Counts by command name, so a test can tell an addMember call from other traffic to the same
    // service.
    int serviceCalls(const char16_t* command)
    {
        int n = 0;
        for (const auto& c : groupService.calls)
            n += c.command == command ? 1 : 0;
        return n;
    }
};

TEST_F(GroupSynTest, LoadsAGroupByIdOrByOwnerAndName)
{
    // Constructing a handle looks nothing up: the status is unknown until a task such as initGroup
    // has run.
    PoxGroupSyn byId(groups(), 77);
    EXPECT_EQ(byId.status(), PoxGroupSyn::GroupStatusUnknown);
    RecordingOutcome o = run(byId.initGroup());
    EXPECT_EQ(o.completes, 1);
    EXPECT_EQ(byId.status(), PoxGroupSyn::GroupStatusHaveGroup);
    EXPECT_EQ(byId.groupId(), 77u);
    EXPECT_EQ(NarrowText(byId.groupName()), "Buddy42");
    EXPECT_EQ(NarrowText(byId.groupType()), "buddies");
    EXPECT_EQ(byId.groupOwner(), 42u);
    EXPECT_TRUE(byId.groupSettings().allowAnyAdd);

    // A handle made from owner and name learns its id from the loaded group.
    PoxGroupSyn byName(groups(), 42, u"Buddy42");
    o = run(byName.initGroup());
    EXPECT_EQ(o.completes, 1);
    EXPECT_EQ(byName.status(), PoxGroupSyn::GroupStatusHaveGroup);
    EXPECT_EQ(byName.groupId(), 77u);
}

// The handle differs here from the manager's task form, which reports the same missing id as an
// error. A caller of the handle has to read the status after completion to learn whether there is
// a group.
TEST_F(GroupSynTest, MissingGroupIsAnAnswerNotAnError)
{
    PoxGroupSyn syn(groups(), 99);
    RecordingOutcome o = run(syn.initGroup());
    EXPECT_EQ(o.completes, 1);
    EXPECT_EQ(o.errors, 0);
    EXPECT_EQ(syn.status(), PoxGroupSyn::GroupStatusNoGroup);
    // The id belongs to the loaded group, not to the question: it is 0 although the handle was
    // made for 99.
    EXPECT_EQ(syn.groupId(), 0u);
}

TEST_F(GroupSynTest, AddMemberLoadsTheGroupFirst)
{
    PoxGroupSyn syn(groups(), 77);
    syn.setAuthDoid(5);
    // No initGroup came before this call. The add task loads the group itself, which the getter's
    // count of 1 confirms, and only then calls the service.
    RecordingOutcome o = run(syn.addMember(10));
    EXPECT_EQ(o.completes, 1);
    EXPECT_EQ(getter.asked, 1);
    EXPECT_EQ(syn.status(), PoxGroupSyn::GroupStatusHaveGroup);
    ASSERT_EQ(serviceCalls(u"addMember"), 1);
    // The service call carries the doid given to setAuthDoid, not the owner or the new member.
    EXPECT_EQ(groupService.calls.back().authDoid, 5u);
    // A doid that is a member already needs no request.
    o = run(syn.addMember(2));
    EXPECT_EQ(o.completes, 1);
    // The second add completed but the count did not move: doid 2 was found in the loaded member
    // list.
    EXPECT_EQ(serviceCalls(u"addMember"), 1);
}

// One member operation and its expected outcome. Code 0 with an empty text stands for success.
struct MemberErrorCase
{
    const char* label;
    u64 groupId;
    bool add;
    u64 doid;
    int code;
    std::string text;
    // Counts calls of every kind to the group service; 0 means the handle settled the matter
    // without asking it.
    int serviceCalls;
};

class GroupSynErrors : public GroupSynTest, public ::testing::WithParamInterface<MemberErrorCase>
{
};

TEST_P(GroupSynErrors, MemberOperationsReportTheirCodes)
{
    const MemberErrorCase& c = GetParam();
    // This answer refuses whatever reaches the service. Its error code 9 appears only inside the
    // text, while the code given to the requester is the handle's own, such as 2 for an add and 3
    // for a removal.
    groupService.answer = u"<Answer><Result>0</Result><ErrorCode>9</ErrorCode><ErrorDetails>no</ErrorDetails></Answer>";
    PoxGroupSyn syn(groups(), c.groupId);
    RecordingOutcome o = run(c.add ? syn.addMember(c.doid) : syn.removeMember(c.doid));
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.error, c.text);
    // Exactly one callback arrives, whichever way the operation ends.
    EXPECT_EQ(o.completes + o.errors, 1);
    EXPECT_EQ(static_cast<int>(groupService.calls.size()), c.serviceCalls);
}

// Adding and removing are not symmetric. Adding to missing group 99 fails with code 4, but
// removing from it succeeds, as does removing doid 10, which is not in group 77: in both cases the
// member is already absent, so no call is made.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupSynErrors,
    ::testing::Values(
        MemberErrorCase{"addToMissingGroup", 99, true, 10, 4, "Add Member Operation: group doesn't exist", 0},
        MemberErrorCase{"addRefused", 77, true, 10, 2,
                        "Could not add Doid: 10 to GroupId: 77 - errorCode: 9, errorDetails: no", 1},
        MemberErrorCase{"removeRefused", 77, false, 2, 3,
                        "Could not remove Doid: 2 from GroupId: 77 - errorCode: 9, errorDetails: no", 1},
        MemberErrorCase{"removeNonMember", 77, false, 10, 0, "", 0},
        MemberErrorCase{"removeFromMissingGroup", 99, false, 10, 0, "", 0}),
    [](const ::testing::TestParamInfo<MemberErrorCase>& info) { return info.param.label; });

TEST_F(GroupSynTest, IsMemberAndAllMembers)
{
    PoxGroupSyn syn(groups(), 77);
    bool member = false;
    EXPECT_EQ(run(syn.isMember(3, &member)).completes, 1);
    EXPECT_TRUE(member);
    // The previous question left member true, so false here shows that a negative answer is
    // written too.
    EXPECT_EQ(run(syn.isMember(4, &member)).completes, 1);
    EXPECT_FALSE(member);
    ToidHashTable table(16);
    EXPECT_EQ(run(syn.getAllMembers(&table)).completes, 1);
    EXPECT_EQ(table.members(), 3u);
    EXPECT_TRUE(table.contains(1));
    EXPECT_TRUE(table.contains(2));
    EXPECT_TRUE(table.contains(3));
    // Without a group, nobody is a member.
    PoxGroupSyn missing(groups(), 99);
    // Preset to true so that the false below can only come from the task.
    member = true;
    EXPECT_EQ(run(missing.isMember(3, &member)).completes, 1);
    EXPECT_FALSE(member);
}

TEST_F(GroupSynTest, CreateSucceedsOnANonZeroGroupId)
{
    GroupRow row;
    row.id = 88;
    row.name = "Pals";
    row.owner = 42;
    // The getter needs the row before the creation runs, because a lookup of the id in the
    // service's answer has to find a group.
    getter.rows.push_back(row);
    groupService.answer = u"<Answer><Result>1</Result><GroupId>88</GroupId></Answer>";
    PoxGroupSyn syn(groups());
    GroupSettings settings{};
    settings.ownerDoid = 42;
    RecordingOutcome o = run(syn.createGroup(u"Pals", u"friends", settings));
    EXPECT_EQ(o.completes, 1);
    ASSERT_EQ(serviceCalls(u"addGroup"), 1);
    // No setAuthDoid was called on this handle, and the creation went out with 1.
    EXPECT_EQ(groupService.calls[0].authDoid, 1u);
    EXPECT_EQ(syn.status(), PoxGroupSyn::GroupStatusHaveGroup);
    EXPECT_EQ(syn.groupId(), 88u);
    EXPECT_EQ(NarrowText(syn.groupName()), "Pals");
}

// A failing creation or deletion: the service's answer and the text the requester should get. Both
// kinds report code 1, so only the text tells them apart.
struct WholeErrorCase
{
    const char* label;
    bool create;
    std::u16string answer;
    std::string text;
};

class GroupSynWholeErrors : public GroupSynTest, public ::testing::WithParamInterface<WholeErrorCase>
{
};

TEST_P(GroupSynWholeErrors, FailWithCodeOne)
{
    groupService.answer = GetParam().answer;
    PoxGroupSyn syn(groups(), 77);
    // A deletion needs a loaded group, while a creation starts without one. The refusing answer is
    // already set but does not disturb the load, which goes through the getter.
    if (!GetParam().create) {
        ASSERT_EQ(run(syn.initGroup()).completes, 1);
    }
    RecordingOutcome o = run(GetParam().create ? syn.createGroup(u"Pals", u"", GroupSettings{}) : syn.deleteGroup());
    EXPECT_EQ(o.errors, 1);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.error, GetParam().text);
}

// Creation is judged by the group id: Result 1 with GroupId 0 still fails. Deletion is judged by
// the result and takes only 1: a 2 fails here, although removing a single member accepts it.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupSynWholeErrors,
    ::testing::Values(
        WholeErrorCase{"createWithoutId", true,
                       u"<Answer><Result>1</Result><GroupId>0</GroupId><ErrorCode>5</ErrorCode><ErrorDetails>taken</ErrorDetails></Answer>",
                       "Could not create the group - errorCode: 5, errorDetails: taken"},
        WholeErrorCase{"removeResultTwo", false,
                       u"<Answer><Result>2</Result><ErrorCode>6</ErrorCode><ErrorDetails>odd</ErrorDetails></Answer>",
                       "Could not remove the group - errorCode: 6, errorDetails: odd"}),
    [](const ::testing::TestParamInfo<WholeErrorCase>& info) { return info.param.label; });

TEST_F(GroupSynTest, DeleteDropsTheGroupOnResultOne)
{
    PoxGroupSyn syn(groups(), 77);
    ASSERT_EQ(run(syn.initGroup()).completes, 1);
    groupService.answer = u"<Answer><Result>1</Result></Answer>";
    RecordingOutcome o = run(syn.deleteGroup());
    EXPECT_EQ(o.completes, 1);
    ASSERT_EQ(serviceCalls(u"removeGroup"), 1);
    // The key is matched in lower case, as the query store keeps it.
    EXPECT_NE(groupService.calls.back().query.find(u"groupid=77"), std::u16string::npos);
    // After a successful deletion the handle reports that there is no group, the same status as
    // after loading a missing one.
    EXPECT_EQ(syn.status(), PoxGroupSyn::GroupStatusNoGroup);
}

TEST_F(GroupSynTest, GroupWithoutHandlesIsPurged)
{
    // A handle destroyed while its group is cached leaves the group without users; the check
    // pending since the load counts the handle's leaving as a recent access.
    {
        PoxGroupSyn syn(groups(), 77);
        ASSERT_EQ(run(syn.initGroup()).completes, 1);
    }
    EXPECT_EQ(manager->cachedGroupCount(), 1);
    // The first period ends with a check that sees the handle's leaving as recent and waits again;
    // the second finds no use since then and purges. The entry therefore lives for two periods
    // after the load.
    local.vq.advance(GroupPurgeCheckSeconds);
    EXPECT_EQ(manager->cachedGroupCount(), 1);
    local.vq.advance(GroupPurgeCheckSeconds);
    EXPECT_EQ(manager->cachedGroupCount(), 0);
}

}  // namespace
