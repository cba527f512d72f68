// The group manager's cache in host mode: task forms, finding without waiting, the status page and
// a group the service removed, and the causality a waiting request holds.
#include "GroupTestSupport.h"

#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "Platform/Platform.h"

#include <gtest/gtest.h>

namespace {

// Seeds one group, 77 with members 1 and 2, before each test. Nothing is loaded into the cache
// here, so the first lookup in a test has to go to the getter; the asked count in the find test
// relies on that.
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
        // No row is added for 99, so the tests use it as the id of a group that does not exist.
        local.homeHere({99});
    }
};

TEST_F(GroupManagerTest, TaskFormsStoreTheGroupOrReportCodeZero)
{
    PixGroup* group = nullptr;
    RecordingOutcome found;
    // The task writes its result through this address, so group has to stay in scope until the
    // task has answered.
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
    // Code zero is not a sign of success: a missing group counts as an error and carries this
    // code, so a caller has to look at which callback came, not at the code.
    EXPECT_EQ(missing.code, 0);
    EXPECT_EQ(missing.error, "no such group");
    EXPECT_EQ(none, nullptr);
}

// Finding does not wait: it gives null while the group is loading and leaves the load running for
// a later call to profit from.
TEST_F(GroupManagerTest, FindStartsLoadingOnceAndThenAnswersFromTheCache)
{
    // Holding the getter's answer back keeps both finds inside the loading phase; otherwise the
    // second could be answered from the cache and would prove nothing about a shared load.
    getter.hold = true;
    EXPECT_EQ(groups()->findGroupById(77), nullptr);
    EXPECT_EQ(groups()->findGroupById(77), nullptr);
    EXPECT_EQ(getter.asked, 1);
    getter.answerHeld();
    local.settle();
    PixGroup* group = groups()->findGroupById(77);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->groupId(), 77u);
    // The count is still 1 after three finds: the second joined the pending load and the third was
    // served by the cache.
    EXPECT_EQ(getter.asked, 1);
}

TEST_F(GroupManagerTest, StatusPageShowsEntriesWaitersAndState)
{
    // The held answer freezes the entry in its loading state, which is the state in which the page
    // has a waiter to show.
    getter.hold = true;
    RecordingRequester waiting;
    groups()->getGroupById(77, &waiting)->startRequest();
    PoPrintableTbufChain out(TBUF_HERE);
    manager->writeStatusXml(&out);
    const std::string page = Utf16ChainText(out.getTbufChain());
    // Neighbouring elements are matched as one string, so their order and line breaks count as
    // well. The pointer flag is 0 because the group has not been loaded yet.
    EXPECT_NE(page.find("<LocalGroups>\n<LocalGroup>\n<GroupPointerNonNull>0</GroupPointerNonNull>\n<GroupId>77</GroupId>"),
              std::string::npos);
    EXPECT_NE(page.find("<GroupServiceRequest>1</GroupServiceRequest>"), std::string::npos);
    EXPECT_NE(page.find("<GroupInfoState>GroupManagerGroupInfoStateLoadingFromGroupService</GroupInfoState>"),
              std::string::npos);
    EXPECT_NE(page.find("<RequesterName>RecordingRequester</RequesterName>"), std::string::npos);
    EXPECT_NE(page.find("<GroupRequestState>GroupManagerRequestStateGetGroupStep1</GroupRequestState>"),
              std::string::npos);
    // Empty lists still print their opening and closing tags.
    EXPECT_NE(page.find("<EtpConnections>\n</EtpConnections>\n<PendingEtpMessages>\n</PendingEtpMessages>\n"),
              std::string::npos);
    // Completes the request while its requester, a local, still exists, and shows that writing the
    // page did not disturb the waiter.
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
    // Stays 0 until the group reports its removal, so 77 can only have come from the callback.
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
    // The checks that follow read the user and the manager but not group, because its entry has
    // left the cache by then.
    manager->groupRemovedByService(group);
    EXPECT_EQ(user.removed, 77u);
    EXPECT_EQ(manager->cachedGroupCount(), 0);
}

// The manager under a causality scheduler of its own, with the causality report as text.
class GroupManagerCausalityTest : public GroupManagerTest
{
protected:
    // The scheduler is made global before the base SetUp runs, so whatever the base starts already
    // works under it. The factory call fills in scheduler and report, which are null until then.
    void SetUp() override
    {
        PlatformSetMainThread();
        factory = NewCausalityFactory(u"h", CausalityCompleteModePermissive, &scheduler, &report);
        previous_ = GetGlobalCausalityScheduler();
        SetGlobalCausalityScheduler(scheduler);
        GroupManagerTest::SetUp();
    }
    // Undoes SetUp in reverse. The base goes first, while this test's scheduler is still
    // installed, and the previous scheduler is put back before the factory is deleted, so the
    // global does not name a scheduler whose factory is gone.
    void TearDown() override
    {
        GroupManagerTest::TearDown();
        SetGlobalCausalityScheduler(previous_);
        factory->deleteMe();
    }
    std::string reportText()
    {
        // Completed causalities are reaped before printing; the tests that expect a name to be
        // absent would otherwise depend on when the last reaping happened.
        scheduler->reapCompleted();
        PoPrintableTbufChain out(TBUF_HERE);
        report->printHtml(&out);
        return Utf16ChainText(out.getTbufChain());
    }
    bool waitingCausalityShown() { return reportText().find("'GroupManagerRequest::getGroup'") != std::string::npos; }

    PixCausalityFactory* factory = nullptr;
    PixCausalityScheduler* scheduler = nullptr;
    PixCausalityReport* report = nullptr;

private:
    PixCausalityScheduler* previous_ = nullptr;
};

// Notes which causality was current when it was called back.
struct CausalityRequester final : PixGroupManagerRequester
{
    void onCreateGroupComplete(PixRequest*, PixGroup*) override { calledIn = GetCurrentCausality(); }
    void onGetGroupComplete(PixRequest*, PixGroup*) override
    {
        // Has to be read inside the callback, because the current causality is a different one
        // once control is back in the test.
        calledIn = GetCurrentCausality();
        events.push_back("got");
    }
    void onRemoveGroupComplete(PixRequest*) override {}
    StringId requesterName() override { return StringId(u"CausalityRequester"); }
    void onGroupManagerRequestError(PixRequest*, const WChar*) override
    {
        calledIn = GetCurrentCausality();
        events.push_back("error");
    }
    // The test sets startedIn while its scope is open and the callbacks set calledIn. Equal
    // pointers mean the answer came back in the causality the request was started in.
    PixCausalityRef* startedIn = nullptr;
    PixCausalityRef* calledIn = nullptr;
    std::vector<std::string> events;
};

// Covers two waiters on the same group and one on a missing group, each under its own name, so
// success and error callbacks are both checked.
TEST_F(GroupManagerCausalityTest, WaitingRequestsHoldTheirCausalityAndAreCalledBackInIt)
{
    getter.hold = true;
    // The causality outside any scope, kept to show at the end that the callbacks left nothing
    // behind as current.
    PixCausalityRef* const none = GetCurrentCausality();
    CausalityRequester first, second, missing;
    const auto start = [&](CausalityRequester& requester, const WChar* name, u64 id) {
        // The scope closes when the lambda returns. From then on a name can stay in the report
        // only because the waiting request holds its causality.
        AutoCausality scope(factory, name);
        requester.startedIn = GetCurrentCausality();
        groups()->getGroupById(id, &requester)->startRequest();
    };
    start(first, u"first", 77);
    start(second, u"second", 77);
    start(missing, u"missing", 99);
    local.settle();
    const std::string waiting = reportText();
    for (const char* name : {"(first)", "(second)", "(missing)"})
        EXPECT_NE(waiting.find(name), std::string::npos) << name;
    EXPECT_NE(waiting.find("'GroupManagerRequest::getGroup'"), std::string::npos);

    getter.answerHeld();
    local.settle();
    EXPECT_EQ(first.events, std::vector<std::string>{"got"});
    EXPECT_EQ(second.events, std::vector<std::string>{"got"});
    EXPECT_EQ(missing.events, std::vector<std::string>{"error"});
    // Only the addresses are compared, and before the next report reaps what has completed.
    for (CausalityRequester* r : {&first, &second, &missing})
        EXPECT_EQ(r->calledIn, r->startedIn);
    EXPECT_EQ(GetCurrentCausality(), none);
    const std::string after = reportText();
    // One waiter that was answered and one that failed are looked up, since both ways of finishing
    // have to release the causality.
    EXPECT_EQ(after.find("GroupManagerRequest::getGroup"), std::string::npos);
    EXPECT_EQ(after.find("(first)"), std::string::npos);
    EXPECT_EQ(after.find("(missing)"), std::string::npos);
}

// Covers the two ways a waiter can end without the getter answering: its own cancellation and the
// loss of its group's entry.
TEST_F(GroupManagerCausalityTest, CancelledOrDroppedWaitersLetTheirCausalityGo)
{
    GroupRow other;
    other.id = 78;
    other.name = "Other";
    addGroup(other);
    getter.hold = true;
    RecordingRequester cancelled, dropped;
    PixRequest* request = nullptr;
    {
        AutoCausality scope(factory, u"cancelled");
        // This request is kept because it is cancelled later; the other one is ended through the
        // manager and needs no pointer.
        request = groups()->getGroupById(77, &cancelled);
        request->startRequest();
    }
    {
        AutoCausality scope(factory, u"dropped");
        groups()->getGroupById(78, &dropped)->startRequest();
    }
    local.settle();
    EXPECT_TRUE(waitingCausalityShown());
    // Cancelling releases the causality at once, with no settle in between, and leaves the waiter
    // on group 78 alone.
    request->cancelRequest();
    EXPECT_EQ(reportText().find("(cancelled)"), std::string::npos);
    EXPECT_NE(reportText().find("(dropped)"), std::string::npos);
    // Dropping the groups fails the remaining waiter directly: the error is checked without
    // letting the queue run.
    manager->dropAllGroups();
    EXPECT_EQ(dropped.errors, std::vector<std::string>{"GroupManagerGroupInfo is going away"});
    EXPECT_FALSE(waitingCausalityShown());
    EXPECT_EQ(reportText().find("(dropped)"), std::string::npos);
    // The cancelled requester hears nothing, neither from the cancellation nor when the groups are
    // dropped.
    EXPECT_TRUE(cancelled.events.empty());
}

TEST_F(GroupManagerCausalityTest, ARequestAnsweredFromTheCacheHoldsNothing)
{
    PixGroup* group = nullptr;
    RecordingOutcome outcome;
    PixTaskRequest* task = groups()->getGroupTaskById(77, &group);
    task->setRequester(&outcome);
    // This load runs outside any named scope and only serves to fill the cache.
    task->startRequest();
    local.settle();
    ASSERT_NE(group, nullptr);
    CausalityRequester cached;
    {
        AutoCausality scope(factory, u"cached");
        cached.startedIn = GetCurrentCausality();
        groups()->getGroupById(77, &cached)->startRequest();
        // Checked inside the scope right after the start, so a request that was parked even
        // briefly would show up here.
        EXPECT_FALSE(waitingCausalityShown());
    }
    // There has been no settle since the request was started, so the callback ran within
    // startRequest itself.
    EXPECT_EQ(cached.events, std::vector<std::string>{"got"});
    EXPECT_EQ(cached.calledIn, cached.startedIn);
}

}  // namespace
