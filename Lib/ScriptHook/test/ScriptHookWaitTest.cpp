// Waiting for a node's version to pass the one a waiter saw.
#include "ScriptHookTestSupport.h"

#include <thread>

namespace {

// A node that reports it keeps no versions.
class UnversionedValue final : public ScriptHookValueHelper
{
public:
    unsigned version() override { return ScriptHookVersionUnsupported; }
};

} // namespace

class ScriptHookWaitTest : public ScriptHookTest
{
protected:
    PixTaskRequest* startWait(PixScriptHookNode* node, unsigned version, RecordingRequester* requester,
                              ScriptHookWaitInfo* info)
    {
        PixTaskRequest* request = node->newWaitForChangesRequest(info, version);
        request->setRequester(requester);
        request->startRequest();
        return request;
    }
};

TEST_F(ScriptHookWaitTest, AWaitEndsWhenTheVersionPassesTheOneSeen)
{
    struct Case
    {
        unsigned seen;
        bool atOnce;
    } cases[] = {{5, true}, {0, true}, {6, false}, {7, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.seen);
        ScriptHookValueHelper* value = NewScriptHookValueNode(nullptr, false);
        for (int i = 0; i < 6; ++i)
            value->setValue(u"x");
        ASSERT_EQ(value->version(), 6u);
        RecordingRequester requester;
        ScriptHookWaitInfo info;
        startWait(value, k.seen, &requester, &info);
        EXPECT_EQ(requester.reports(), 0);  // nothing before the queue runs it
        runEvents();
        if (k.atOnce) {
            EXPECT_EQ(requester.completes, 1);
            EXPECT_EQ(info.version, value->version());
            EXPECT_EQ(info.node, static_cast<PixScriptHookNode*>(value));
            EXPECT_EQ(value->numWaiters(), 0u);
            value->releaseScriptHookNodeRef();
            continue;
        }
        EXPECT_EQ(requester.reports(), 0);
        EXPECT_EQ(value->numWaiters(), 1u);
        // Changes up to the seen version leave the wait in place.
        while (value->version() < k.seen) {
            value->setValue(u"y");
            EXPECT_EQ(requester.reports(), 0);
        }
        value->setValue(u"z");
        EXPECT_EQ(requester.completes, 1);
        EXPECT_EQ(requester.errors, 0);
        EXPECT_EQ(info.version, k.seen + 1);
        EXPECT_EQ(value->numWaiters(), 0u);
        value->setValue(u"again");
        EXPECT_EQ(requester.reports(), 1);
        value->releaseScriptHookNodeRef();
    }
}

TEST_F(ScriptHookWaitTest, ANodeWithoutVersionsRefusesWaits)
{
    UnversionedValue* node = new UnversionedValue;
    RecordingRequester requester;
    ScriptHookWaitInfo info;
    startWait(node, 3, &requester, &info);
    runEvents();
    EXPECT_EQ(requester.errors, 1);
    EXPECT_EQ(requester.lastCode, 4300000);
    EXPECT_EQ(requester.lastText, u"This node does not support waiting for version changes");
    EXPECT_EQ(node->numWaiters(), 0u);
    node->releaseScriptHookNodeRef();
}

TEST_F(ScriptHookWaitTest, RemovingANodeFromItsTreeEndsItsWaits)
{
    int deaths = 0;
    ScriptHookContainerMixInBase* root = NewScriptHookContainerNode();
    CountedValue* value = new CountedValue(&deaths);
    ASSERT_EQ(root->addChild(u"v", value), Ok);
    RecordingRequester first;
    RecordingRequester second;
    ScriptHookWaitInfo info;
    startWait(value, value->version(), &first, &info);
    startWait(value, value->version() + 10, &second, nullptr);
    runEvents();
    ASSERT_EQ(value->numWaiters(), 2u);

    // The waits hold the node; the last one to end lets it go.
    EXPECT_EQ(root->removeChild(u"v"), Ok);
    for (RecordingRequester* r : {&first, &second}) {
        EXPECT_EQ(r->errors, 1);
        EXPECT_EQ(r->completes, 0);
        EXPECT_EQ(r->lastCode, 4300002);
        EXPECT_EQ(r->lastText, u"Waiting terminated because node was removed from tree");
    }
    EXPECT_EQ(info.node, static_cast<PixScriptHookNode*>(value));
    EXPECT_EQ(deaths, 1);
    root->releaseScriptHookNodeRef();
}

TEST_F(ScriptHookWaitTest, DeletingAContainerEndsTheWaitsOfItsChildren)
{
    ScriptHookContainerMixInBase* root = NewScriptHookContainerNode();
    ScriptHookValueHelper* value = NewScriptHookValueNode(u"1", false);
    root->addChild(u"v", value);
    RecordingRequester requester;
    startWait(value, value->version(), &requester, nullptr);
    runEvents();
    // The requester looks into the container while it is being deleted.
    PixScriptHookContainedNode* seen = reinterpret_cast<PixScriptHookContainedNode*>(1);
    requester.action = [&] { seen = root->child(u"v"); };
    root->releaseScriptHookNodeRef();
    EXPECT_EQ(requester.lastCode, 4300002);
    EXPECT_EQ(seen, nullptr);
}

TEST_F(ScriptHookWaitTest, ContainersAreWaitedOnLikeOtherNodes)
{
    ScriptHookContainerMixInBase* root = NewScriptHookContainerNode();
    RecordingRequester requester;
    ScriptHookWaitInfo info;
    startWait(root, root->version(), &requester, &info);
    runEvents();
    EXPECT_EQ(requester.reports(), 0);
    root->addChild(u"new", NewScriptHookValueNode(u"1", false));
    EXPECT_EQ(requester.completes, 1);
    EXPECT_EQ(info.version, 1u);
    root->releaseScriptHookNodeRef();
}

TEST_F(ScriptHookWaitTest, ACancelledWaitReportsNothingAndReleasesTheNode)
{
    int deaths = 0;
    CountedValue* value = new CountedValue(&deaths);
    RecordingRequester requester;
    // Cancelled before it starts, while scheduled, and while waiting.
    PixTaskRequest* unstarted = value->newWaitForChangesRequest(nullptr, 0);
    unstarted->cancelRequest();
    PixTaskRequest* scheduled = startWait(value, 0, &requester, nullptr);
    scheduled->cancelRequest();
    EXPECT_TRUE(queue->isEmpty());
    PixTaskRequest* waiting = startWait(value, 0, &requester, nullptr);
    runEvents();
    ASSERT_EQ(value->numWaiters(), 1u);
    waiting->cancelRequest();
    EXPECT_EQ(value->numWaiters(), 0u);
    value->releaseScriptHookNodeRef();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(requester.reports(), 0);
}

TEST_F(ScriptHookWaitTest, EachWaiterIsReleasedOnceWhateverItsRequesterDoes)
{
    int deaths = 0;
    CountedValue* value = new CountedValue(&deaths);
    RecordingRequester changer;
    RecordingRequester canceller;
    RecordingRequester other;
    RecordingRequester later;
    PixTaskRequest* cancelling = nullptr;
    PixTaskRequest* otherRequest = nullptr;
    startWait(value, 0, &changer, nullptr);
    cancelling = startWait(value, 0, &canceller, nullptr);
    otherRequest = startWait(value, 5, &other, nullptr);
    startWait(value, 1, &later, nullptr);
    runEvents();
    ASSERT_EQ(value->numWaiters(), 4u);

    // The first requester changes the node again and lets its own reference go; the second
    // cancels itself and another wait while it is told.
    changer.action = [&] {
        value->setValue(u"again");
        value->releaseScriptHookNodeRef();
    };
    canceller.action = [&] {
        cancelling->cancelRequest();
        otherRequest->cancelRequest();
    };
    value->acquireScriptHookNodeRef();
    value->setValue(u"first");
    EXPECT_EQ(changer.completes, 1);
    EXPECT_EQ(canceller.completes, 1);
    EXPECT_EQ(later.completes, 1);
    EXPECT_EQ(other.reports(), 0);
    EXPECT_EQ(value->numWaiters(), 0u);
    EXPECT_EQ(value->version(), 2u);
    EXPECT_EQ(deaths, 0);
    value->releaseScriptHookNodeRef();
    EXPECT_EQ(deaths, 1);
}

TEST_F(ScriptHookWaitTest, WaitsStartedOnAnotherThreadContinueOnTheQueue)
{
    ScriptHookValueHelper* value = NewScriptHookValueNode(u"1", false);
    RecordingRequester requester;
    ScriptHookWaitInfo info;
    PixTaskRequest* request = nullptr;
    std::thread worker([&] {
        request = value->newWaitForChangesRequest(&info, value->version());
        request->setRequester(&requester);
        request->startRequest();
    });
    worker.join();
    EXPECT_EQ(requester.reports(), 0);
    runEvents();
    EXPECT_EQ(value->numWaiters(), 1u);
    value->setValue(u"2");
    EXPECT_EQ(requester.completes, 1);
    EXPECT_EQ(info.version, 2u);
    value->releaseScriptHookNodeRef();
}

TEST_F(ScriptHookWaitTest, AWaitNamesItsNodeRequesterVersionAndState)
{
    ScriptHookValueHelper* value = NewScriptHookValueNode(nullptr, false);
    RecordingRequester requester;
    PixTaskRequest* request = value->newWaitForChangesRequest(nullptr, 7);
    request->setRequester(&requester);
    Name name;
    const std::u16string before = request->name(name);
    EXPECT_EQ(before.rfind(u"ScriptHookNodeChangeWaitRequest(node=0x", 0), 0u);
    EXPECT_NE(before.find(u",version=7):not started"), std::u16string::npos);
    request->startRequest();
    const std::u16string after = request->name(name);
    EXPECT_NE(after.find(u",version=7):started"), std::u16string::npos);
    request->cancelRequest();
    value->releaseScriptHookNodeRef();
}
