// The group manager's cache in host mode: task forms, finding without waiting, the status page and
// a group the service removed.
#include "GroupTestSupport.h"

#include <gtest/gtest.h>

namespace {

class GroupManagerTest : public HostManagerFixture
{
protected:
    void SetUp() override
    {
        HostManagerFixture::SetUp();
        GroupRow row;
        row.id = 77;
        row.name = "Pals";
        row.owner = 42;
        row.members = {1, 2};
        addGroup(row);
        local.homeHere({99});
    }
};

TEST_F(GroupManagerTest, TaskFormsStoreTheGroupOrReportCodeZero)
{
    PixGroup* group = nullptr;
    RecordingOutcome found;
    PixTaskRequest* task = groups()->getGroupTaskById(77, &group);
    task->setRequester(&found);
    task->startRequest();
    local.settle();
    EXPECT_EQ(found.completes, 1);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->memberCount(), 2u);

    RecordingOutcome missing;
    PixGroup* none = nullptr;
    task = groups()->getGroupTaskById(99, &none);
    task->setRequester(&missing);
    task->startRequest();
    local.settle();
    EXPECT_EQ(missing.errors, 1);
    EXPECT_EQ(missing.code, 0);
    EXPECT_EQ(missing.error, "no such group");
    EXPECT_EQ(none, nullptr);
}

TEST_F(GroupManagerTest, FindStartsLoadingOnceAndThenAnswersFromTheCache)
{
    getter.hold = true;
    EXPECT_EQ(groups()->findGroupById(77), nullptr);
    EXPECT_EQ(groups()->findGroupById(77), nullptr);
    EXPECT_EQ(getter.asked, 1);
    getter.answerHeld();
    local.settle();
    PixGroup* group = groups()->findGroupById(77);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->groupId(), 77u);
    EXPECT_EQ(getter.asked, 1);
}

TEST_F(GroupManagerTest, StatusPageShowsEntriesWaitersAndState)
{
    getter.hold = true;
    RecordingRequester waiting;
    groups()->getGroupById(77, &waiting)->startRequest();
    PoPrintableTbufChain out(TBUF_HERE);
    manager->writeStatusXml(&out);
    const std::string page = Utf16ChainText(out.getTbufChain());
    EXPECT_NE(page.find("<LocalGroups>\n<LocalGroup>\n<GroupPointerNonNull>0</GroupPointerNonNull>\n<GroupId>77</GroupId>"),
              std::string::npos);
    EXPECT_NE(page.find("<GroupServiceRequest>1</GroupServiceRequest>"), std::string::npos);
    EXPECT_NE(page.find("<GroupInfoState>GroupManagerGroupInfoStateLoadingFromGroupService</GroupInfoState>"),
              std::string::npos);
    EXPECT_NE(page.find("<RequesterName>RecordingRequester</RequesterName>"), std::string::npos);
    EXPECT_NE(page.find("<GroupRequestState>GroupManagerRequestStateGetGroupStep1</GroupRequestState>"),
              std::string::npos);
    EXPECT_NE(page.find("<EtpConnections>\n</EtpConnections>\n<PendingEtpMessages>\n</PendingEtpMessages>\n"),
              std::string::npos);
    getter.answerHeld();
    local.settle();
    EXPECT_EQ(waiting.events, std::vector<std::string>{"got"});
}

struct RemovedUser final : PixGroupUser
{
    void onMemberAdded(PixGroup*, u64) override {}
    void onMemberRemoved(PixGroup*, u64) override {}
    void onGroupRemoved(PixGroup*, u64 id) override { removed = id; }
    void onGroupStopped(PixGroup*, u64) override {}
    u64 removed = 0;
};

TEST_F(GroupManagerTest, GroupRemovedByTheServiceTellsItsUsersAndLeavesTheCache)
{
    RemovedUser user;
    PixGroup* group = nullptr;
    PixTaskRequest* task = groups()->getGroupTaskById(77, &group);
    RecordingOutcome outcome;
    task->setRequester(&outcome);
    task->startRequest();
    local.settle();
    ASSERT_NE(group, nullptr);
    group->addGroupUser(&user);
    manager->groupRemovedByService(group);
    EXPECT_EQ(user.removed, 77u);
    EXPECT_EQ(manager->cachedGroupCount(), 0);
}

}  // namespace
