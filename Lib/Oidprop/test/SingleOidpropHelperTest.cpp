// The single-property helper over a manager whose requests complete when the test says.
#include "Oidprop/SingleOidpropHelper.h"

#include "FakeOidpropManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fake manager finishes nothing by itself. It keeps running requests in gets and updates and
// writes a line to asked or sent for each one, and the tests call load, complete or fail to move
// the helper one step at a time.
class SingleOidpropHelperTest : public ::testing::Test
{
protected:
    SingleOidpropHelperTest()
    {
        helper->setOidpropManager(&manager);
        subtree.label = "A";
        subtree.root = &root;
        other.label = "B";
    }
    ~SingleOidpropHelperTest() override
    {
        // A test whose helper is already deleted sets the pointer to null, which keeps it from
        // being deleted twice here.
        if (helper != nullptr)
            helper->deleteMe();
    }
    FakeManager manager;
    FakeSubtree subtree;
    FakeSubtree other;
    RootNode root;
    SingleOidpropHelper* helper = NewSingleOidpropHelper();
};

}  // namespace

TEST_F(SingleOidpropHelperTest, ValueSetBeforeTheLoadIsWrittenOnceLoadedAndALaterOneReplacesIt)
{
    // With true the helper uses getOrMake, with false a plain get, as the other tests show.
    helper->watch(5, GetStringId(u"/p_IMChatColor"), true);
    EXPECT_EQ(manager.asked, std::vector<std::string>{"getOrMake 5 /p_IMChatColor"});
    ASSERT_EQ(manager.gets.size(), 1u);
    EXPECT_TRUE(manager.gets[0]->started);
    EXPECT_TRUE(helper->getValue().isNull());
    helper->setValue(GetStringId(u"red"), false);
    // Only one value can wait, so blue replaces red and a single write goes out after the load.
    helper->setValue(GetStringId(u"blue"), false);
    EXPECT_TRUE(manager.sent.empty());
    root.v = GetStringId(u"green");
    manager.load(&subtree);
    EXPECT_EQ(manager.sent, std::vector<std::string>{"A type 2 /=blue"});
    EXPECT_EQ(subtree.users.size(), 1u);
    // The helper reads the loaded root node, not its own last write; the fake does not apply
    // updates, so the value is still green.
    EXPECT_EQ(Narrow(helper->getValue()), "green");
    // The null string writes nothing.
    helper->setValue(StringIdNull, false);
    // Completing the update is what would send a waiting value. The count staying at 1 shows that
    // the null string was not kept for later either.
    manager.updates.front()->complete();
    EXPECT_EQ(manager.sent.size(), 1u);
}

TEST_F(SingleOidpropHelperTest, FlagsAndValueWaitForTheRunningUpdate)
{
    helper->watch(5, GetStringId(u"/p_x"), false);
    manager.load(&subtree);
    // The subtree is loaded and no update is running, yet 255 sends nothing, and no write with it
    // turns up later.
    helper->setFlags(255);
    EXPECT_TRUE(manager.sent.empty());
    helper->setValue(GetStringId(u"1"), false);
    helper->setFlags(9);
    helper->setValue(GetStringId(u"2"), false);
    // One update runs at a time: the first value went out at once, while flags 9 and value 2 are
    // held until it ends.
    EXPECT_EQ(manager.sent, std::vector<std::string>{"A type 2 /=1"});
    manager.updates.front()->complete();
    // The flags go first, the value after them.
    EXPECT_EQ(manager.sent, (std::vector<std::string>{"A type 2 /=1", "A type 4 flags 9"}));
    manager.updates.front()->complete();
    EXPECT_EQ(manager.sent, (std::vector<std::string>{"A type 2 /=1", "A type 4 flags 9", "A type 2 /=2"}));
    manager.updates.front()->complete();
    EXPECT_TRUE(manager.updates.empty());
}

TEST_F(SingleOidpropHelperTest, WatchingAnotherOidDropsTheOldSubtreeAndItsRequests)
{
    helper->watch(5, GetStringId(u"/p_x"), false);
    manager.load(&subtree);
    helper->setValue(GetStringId(u"1"), false);
    ASSERT_EQ(manager.updates.size(), 1u);
    // The oid changes while the write of 1 is still running, so the helper has to cancel it and
    // give up both its user entry and its hold on the subtree.
    helper->watch(6, GetStringId(u"/p_x"), false);
    EXPECT_TRUE(subtree.users.empty());
    EXPECT_EQ(subtree.holds, 0);
    EXPECT_TRUE(manager.updates.empty()) << "the running update is cancelled";
    EXPECT_TRUE(helper->getValue().isNull());
    // A get still running is cancelled by the next watch.
    helper->watch(7, GetStringId(u"/p_x"), false);
    // The get for oid 6 was replaced, so the only one left is for oid 7, and that is the one the
    // load below answers.
    EXPECT_EQ(manager.gets.size(), 1u);
    manager.load(&other);
    EXPECT_EQ(other.users.size(), 1u);
    EXPECT_EQ(manager.asked, (std::vector<std::string>{"get 5 /p_x", "get 6 /p_x", "get 7 /p_x"}));
    helper->deleteMe();
    helper = nullptr;
    EXPECT_TRUE(other.users.empty());
    EXPECT_EQ(other.holds, 0);
}

TEST_F(SingleOidpropHelperTest, FailedLoadHoldsNothingAndKeepsWritesWaiting)
{
    helper->watch(5, GetStringId(u"/p_x"), false);
    helper->setValue(GetStringId(u"1"), false);
    manager.gets.front()->fail();
    EXPECT_TRUE(helper->getValue().isNull());
    EXPECT_TRUE(manager.sent.empty());
    // A released subtree is forgotten.
    helper->watch(5, GetStringId(u"/p_x"), false);
    manager.load(&subtree);
    // The helper must drop its pointer in this call, because the subtree may not be used after it;
    // getValue then answers null as before any load.
    subtree.users.front()->onSubtreeReleased(&subtree);
    EXPECT_TRUE(helper->getValue().isNull());
}

TEST_F(SingleOidpropHelperTest, DeleteAfterWriteDeletesTheHelperWhenThatUpdateEnds)
{
    helper->watch(5, GetStringId(u"/p_x"), false);
    manager.load(&subtree);
    helper->setValue(GetStringId(u"1"), false);
    // The first write is still running, so this value waits and the wish to delete waits with it.
    // The end of the first write must not delete the helper, or the 2 would be lost.
    helper->setValue(GetStringId(u"2"), true);
    manager.updates.front()->complete();
    // The waiting value went out with the flag: the helper goes when that write ends.
    ASSERT_EQ(manager.sent.size(), 2u);
    EXPECT_EQ(manager.sent.back(), "A type 2 /=2");
    EXPECT_EQ(subtree.users.size(), 1u);
    manager.updates.front()->complete();
    EXPECT_TRUE(subtree.users.empty());
    EXPECT_EQ(subtree.holds, 0);
    // The helper deleted itself when the second write ended, so the fixture must not do it again.
    helper = nullptr;
}

TEST_F(SingleOidpropHelperTest, TheEnvironmentGivesTheManagerAndAdapter)
{
    PublishedOidprops env;
    FakeManager& published = env.manager;
    CountingAdapter& adapter = env.adapter;
    // The manager found through the environment takes the place of the one set by the fixture,
    // whose list stays empty.
    helper->setEnvironment(env.env);
    helper->watch(5, GetStringId(u"/p_IMChatColor"), false);
    EXPECT_EQ(published.asked, std::vector<std::string>{"get 5 /p_IMChatColor"});
    EXPECT_TRUE(manager.asked.empty());
    EXPECT_EQ(adapter.adapted, 1);
    helper->setValue(GetStringId(u"blue"), false);
    published.load(&subtree);
    EXPECT_EQ(published.sent, std::vector<std::string>{"A type 2 /=blue"});
    // One adaption was for the get and one for the update that the load released.
    EXPECT_EQ(adapter.adapted, 2);
    // The environment is local to this test and goes before the fixture does, so the helper is
    // deleted while its manager still exists.
    helper->deleteMe();
    helper = nullptr;
}
