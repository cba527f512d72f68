// The subtree helper over a manager whose requests complete when the test says.
#include "Oidprop/OidpropSubtreeHelper.h"

#include "FakeOidpropManager.h"
#include "VirtualQueue.h"

namespace {

struct Listener final : PixOidpropSubtreeHelperListener
{
    std::vector<std::string> heard;
    void onOidpropSubtreeLoaded(OidpropSubtreeHelper*) override { heard.push_back("loaded"); }
    void onOidpropSubtreeReleased(OidpropSubtreeHelper*) override { heard.push_back("released"); }
    void onOidpropChildSubtreeAdded(OidpropSubtreeHelper*, const StringId& name) override
    {
        heard.push_back("added " + Narrow(name));
    }
    void onOidpropChildSubtreeRemoved(OidpropSubtreeHelper*, const StringId& name) override
    {
        heard.push_back("removed " + Narrow(name));
    }
    void onOidpropNodeValueChanged(OidpropSubtreeHelper*, PixOidpropNode* node) override
    {
        heard.push_back("value " + Narrow(node->value()));
    }
};

struct Report final : PixRequester
{
    std::vector<std::string> got;
    void onRequestComplete() override { got.push_back("complete"); }
    void onRequestError(int code, const WChar*) override { got.push_back("error " + std::to_string(code)); }
};

class OidpropSubtreeHelperTest : public ::testing::Test
{
protected:
    OidpropSubtreeHelperTest()
    {
        helper->setOidpropManager(&manager);
        helper->setEventQueue(vq.queue());
        helper->setListener(&listener);
        helper->setRequester(&report);
        subtree.label = "A";
        subtree.root = &root;
    }
    ~OidpropSubtreeHelperTest() override
    {
        helper->deleteMe();
        // A started load runs to its end after its helper has gone.
        while (!manager.gets.empty())
            manager.gets.back()->fail();
    }

    VirtualQueue vq{1000.0, 64};
    FakeManager manager;
    FakeSubtree subtree;
    RootNode root;
    Listener listener;
    Report report;
    OidpropSubtreeHelper* helper = NewOidpropSubtreeHelper();
};

}  // namespace

TEST_F(OidpropSubtreeHelperTest, LoadsTheSubtreeAndPassesItsChangesOn)
{
    helper->setSubtree(77, GetStringId(u"/p_buddies"), true);
    helper->start();
    Name name;
    EXPECT_EQ(Narrow(GetStringId(helper->name(name))), "OidpropSubtreeHelper(toid=77&path=/p_buddies)");
    EXPECT_EQ(manager.asked, std::vector<std::string>{"getOrMake 77 /p_buddies"});
    ASSERT_EQ(manager.gets.size(), 1u);
    EXPECT_FALSE(manager.gets[0]->started);
    helper->startRequest();
    EXPECT_TRUE(manager.gets[0]->started);
    EXPECT_EQ(helper->subtree(), nullptr);
    manager.load(&subtree);
    EXPECT_EQ(helper->subtree(), &subtree);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"loaded"});
    EXPECT_EQ(report.got, std::vector<std::string>{"complete"});
    ASSERT_EQ(subtree.users.size(), 1u);

    PixOidpropSubtreeUser* user = subtree.users[0];
    user->onChildSubtreeAdded(&subtree, GetStringId(u"friend"));
    user->onChildSubtreeRemoved(&subtree, GetStringId(u"foe"));
    root.v = GetStringId(u"blue");
    user->onNodeValueChanged(&subtree, &root);
    user->onSubtreeFlagsChanged(&subtree);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"loaded", "added friend", "removed foe", "value blue"}));

    // Released by the helper's owner: the user goes and the hold is given back.
    helper->releaseSubtree();
    EXPECT_TRUE(subtree.users.empty());
    EXPECT_EQ(subtree.holds, 0);
    EXPECT_EQ(listener.heard.back(), "released");
    EXPECT_EQ(helper->subtree(), nullptr);
}

TEST_F(OidpropSubtreeHelperTest, AFailedLoadIsRetriedAfterTheDelay)
{
    helper->setLocator(GetStringId(u"12:/p_status"), false);
    helper->setRetryDelay(5);
    helper->start();
    helper->startRequest();
    EXPECT_EQ(manager.asked, std::vector<std::string>{"get 12 /p_status"});
    manager.gets.back()->fail();
    EXPECT_EQ(report.got, std::vector<std::string>{"error 7"});
    EXPECT_TRUE(manager.gets.empty());
    vq.advance(4.9);
    EXPECT_EQ(manager.asked.size(), 1u);
    vq.advance(0.2);
    ASSERT_EQ(manager.asked.size(), 2u);
    ASSERT_EQ(manager.gets.size(), 1u);
    EXPECT_TRUE(manager.gets[0]->started);
    manager.load(&subtree);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"loaded"});
    // The requester heard the first load only.
    EXPECT_EQ(report.got.size(), 1u);

    // Released by the database: told, then loaded again after the delay.
    subtree.users[0]->onSubtreeReleased(&subtree);
    EXPECT_EQ(listener.heard.back(), "released");
    vq.advance(5.1);
    EXPECT_EQ(manager.asked.size(), 3u);
}

TEST_F(OidpropSubtreeHelperTest, CancelDropsTheRetryAndTheRunningLoad)
{
    helper->setLocator(GetStringId(u"not a locator"), false);
    helper->setRetryDelay(1);
    helper->start();
    EXPECT_EQ(manager.asked, std::vector<std::string>{"get 0 <null>"});
    helper->startRequest();
    manager.gets.back()->fail();
    helper->cancelRequest();
    vq.advance(2);
    EXPECT_EQ(manager.asked.size(), 1u);

    // Without a retry delay nothing is asked again.
    helper->setSubtree(5, GetStringId(u"/x"), false);
    helper->setRetryDelay(0);
    helper->start();
    helper->startRequest();
    manager.gets.back()->fail();
    vq.advance(10);
    EXPECT_EQ(manager.asked.size(), 2u);
    // A running load is cancelled with the helper.
    helper->start();
    EXPECT_EQ(manager.gets.size(), 1u);
    helper->cancelRequest();
    EXPECT_TRUE(manager.gets.empty());
}

TEST_F(OidpropSubtreeHelperTest, TheEnvironmentGivesTheManagerQueueAndAdapter)
{
    PublishedOidprops env;
    FakeManager& published = env.manager;
    CountingAdapter& adapter = env.adapter;
    env.env->setVariable(EventQueueEnvName, vq.queue());

    OidpropSubtreeHelper* fromEnv = NewOidpropSubtreeHelper();
    fromEnv->setEnvironment(env.env);
    fromEnv->setSubtree(12, GetStringId(u"/p_status"), false);
    fromEnv->setRetryDelay(5);
    fromEnv->start();
    EXPECT_EQ(published.asked, std::vector<std::string>{"get 12 /p_status"});
    EXPECT_TRUE(manager.asked.empty());
    EXPECT_EQ(adapter.adapted, 1);
    fromEnv->startRequest();
    published.gets.back()->fail();
    // The retry runs on the environment's event queue.
    vq.advance(5.1);
    EXPECT_EQ(published.asked.size(), 2u);
    EXPECT_EQ(adapter.adapted, 2);
    fromEnv->deleteMe();
    while (!published.gets.empty())
        published.gets.back()->fail();
}

// The database's loads run to their end once started (a cancel only stops the report), and then
// write the subtree into the slot they were given: a helper deleted meanwhile must not own that
// slot, and the subtree the orphaned load brings is given back.
TEST_F(OidpropSubtreeHelperTest, AHelperDeletedDuringAStartedLoadLeavesTheLoadItsOwnSlot)
{
    PixTaskRequestAdapter* noCancel = NewNoCancelTaskRequestAdapter(PixCancelState::null());
    OidpropSubtreeHelper* doomed = NewOidpropSubtreeHelper();
    doomed->setOidpropManager(&manager);
    doomed->setTaskRequestAdapter(noCancel);
    doomed->setListener(&listener);
    doomed->setSubtree(9, GetStringId(u"/p_annots"), false);
    doomed->start();
    doomed->startRequest();
    doomed->deleteMe();
    ASSERT_EQ(manager.gets.size(), 1u);
    manager.load(&subtree);
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_TRUE(subtree.users.empty());
    EXPECT_EQ(subtree.holds, 0);

    // One not yet started is cancelled at once.
    OidpropSubtreeHelper* idle = NewOidpropSubtreeHelper();
    idle->setOidpropManager(&manager);
    idle->setTaskRequestAdapter(noCancel);
    idle->setSubtree(9, GetStringId(u"/p_annots"), false);
    idle->start();
    idle->deleteMe();
    EXPECT_TRUE(manager.gets.empty());
    noCancel->deleteMe();
}
