// The database in local mode over an in-memory store: the write queue, versions of new subtrees
// and the deletion check.
#include "OidpropDbTestSupport.h"

namespace {

using Strings = std::vector<std::string>;

// Keeps every write and completes them when told.
class MemoryStore final : public PixOidpropStore
{
public:
    // Logs one line per write, for example "setValue 1 /p_t a=1@2 recursive", and keeps the result
    // object without answering it. The database therefore sees a write in flight until
    // completeOne.
    void setValue(PixOidpropSinkResult* result, u64 oid, const StringId& subtree, const StringId& path,
                  const StringId& value, u32 version, bool recursive) override
    {
        writes.push_back("setValue " + std::to_string(oid) + " " + Narrow(subtree) + " " + Narrow(path) + "=" +
                         Narrow(value) + "@" + std::to_string(version) + (recursive ? " recursive" : ""));
        pending.push_back(result);
    }
    void newSubtree(PixOidpropSinkResult* result, u64 oid, const StringId& subtree, u32 version, u32 flags) override
    {
        writes.push_back("newSubtree " + std::to_string(oid) + " " + Narrow(subtree) + " @" + std::to_string(version) +
                         " flags " + std::to_string(flags));
        pending.push_back(result);
    }
    void setFlags(PixOidpropSinkResult* result, u64 oid, const StringId& subtree, u32 flags) override
    {
        writes.push_back("setFlags " + std::to_string(oid) + " " + Narrow(subtree) + " " + std::to_string(flags));
        pending.push_back(result);
    }
    // Answers the oldest write. The entry leaves pending before the callback, since the database
    // may issue its next write from inside it and that write is appended to the same vector.
    void completeOne()
    {
        ASSERT_FALSE(pending.empty());
        PixOidpropSinkResult* result = pending.front();
        pending.erase(pending.begin());
        result->onOidpropSinkResult();
    }
    // Swapping hands out the log and leaves it empty, so each check sees only the writes since the
    // last one.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(writes);
        return out;
    }
    std::vector<std::string> writes;
    std::vector<PixOidpropSinkResult*> pending;
};

class OidpropDbLocalTest : public OidpropDbTest
{
protected:
    // Giving the database a store is what puts it in local mode. The store member already exists
    // when this body runs.
    OidpropDbLocalTest() { db->setOidpropStore(&store); }
    MemoryStore store;
};

// Three changes are made in a row, but the store receives them one by one, each after the previous
// one was answered.
TEST_F(OidpropDbLocalTest, WritesGoOneAtATimeWithTheFlagsFirst)
{
    PixOidpropSubtree* s = load(1, u"/p_t", {{u"a", u"old"}});
    EXPECT_TRUE(s->isLocal());
    RecordingUser user;
    s->addUser(&user);
    PixOidpropNode* root = s->rootNode();
    // Each direct write raises the subtree's version and gives the new number to the node: the
    // load left 1, so a gets 2 and x/b gets 3.
    root->child(Sid(u"a"))->setValue(Sid(u"1"));
    PixOidpropNode* b = root->setValueByPath(Sid(u"x/b"), Sid(u"2"));
    ASSERT_NE(b, nullptr);
    s->setFlags(9);
    // The first write is in flight; the rest wait. "a" came with a value from the sync, so it is
    // rewritten recursively.
    EXPECT_EQ(store.take(), Strings{"setValue 1 /p_t a=1@2 recursive"});
    // Users hear of all three changes at once. They do not wait for the store, which has only the
    // first so far.
    EXPECT_EQ(user.take(), (Strings{"value a=1@2", "value x/b=2@3", "flags 9"}));
    store.completeOne();
    // The flags overtake the write of x/b, although that was queued earlier.
    EXPECT_EQ(store.take(), Strings{"setFlags 1 /p_t 9"});
    store.completeOne();
    EXPECT_EQ(store.take(), Strings{"setValue 1 /p_t x/b=2@3"});
    // A value written before is rewritten recursively; clearing sets the version to 0.
    b->setValue(StringIdNull);
    store.completeOne();
    EXPECT_EQ(store.take(), Strings{"setValue 1 /p_t x/b=<null>@0 recursive"});
    store.completeOne();
    EXPECT_TRUE(store.pending.empty());
    // The clearing takes a number too, which brings the subtree to 4, although the node itself is
    // stored with version 0.
    EXPECT_EQ(s->version(), 4u);
    // A subtree root name is not a node path.
    EXPECT_EQ(root->setValueByPath(Sid(u"p_sub"), Sid(u"v")), nullptr);
    s->release();
}

// Creates a persistent and a transient child subtree in local mode and compares versions, storage
// and what the parent's users hear.
TEST_F(OidpropDbLocalTest, NewSubtreesTakeTheClockTimesThirtyAsVersion)
{
    PixOidpropSubtree* s = load(1, u"/p_t");
    RecordingUser user;
    s->addUser(&user);
    vq.advance(0.5);  // 1000.5 seconds
    PixOidpropSubtree* kept = s->rootNode()->newSubtree(Sid(u"dir/p_kept"), 4);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->name(), Sid(u"/p_t/dir/p_kept"));
    // The clock stands at 1000.5 seconds and 1000.5 * 30 = 30015.
    EXPECT_EQ(kept->version(), 30015u);
    EXPECT_EQ(kept->flags(), 4u);
    EXPECT_EQ(store.take(), Strings{"newSubtree 1 /p_t/dir/p_kept @30015 flags 4"});
    store.completeOne();
    PixOidpropSubtree* live = s->rootNode()->newSubtree(Sid(u"n_live"), 0);
    ASSERT_NE(live, nullptr);
    // A transient subtree (n_) is not written to the store, unlike the persistent one (p_) above.
    EXPECT_TRUE(store.take().empty());
    EXPECT_EQ(user.take(), (Strings{"added dir/p_kept", "added n_live"}));
    // The trailing slash marks a child subtree. dir is a plain node that was made on the way to
    // p_kept.
    EXPECT_EQ(Children(s->rootNode()), (Strings{"dir", "n_live/"}));
    // Refused: an existing name, an empty last element, a name that is no subtree root.
    EXPECT_EQ(s->rootNode()->newSubtree(Sid(u"n_live"), 0), nullptr);
    EXPECT_EQ(s->rootNode()->newSubtree(Sid(u"dir/"), 0), nullptr);
    EXPECT_EQ(s->rootNode()->newSubtree(Sid(u"plain"), 0), nullptr);
    // A transient local subtree tells its parent when it goes.
    live->release();
    EXPECT_EQ(user.take(), Strings{"removed n_live"});
    EXPECT_EQ(Children(s->rootNode()), Strings{"dir"});
    kept->release();
    s->release();
}

// The make flag decides: with it a missing transient subtree is created below the loaded /p_t,
// without it the get fails at once. Neither asks the source.
TEST_F(OidpropDbLocalTest, TransientGetsAreMadeUnderAnExistingParent)
{
    PixOidpropSubtree* s = load(1, u"/p_t");
    Get made;
    startGet(made, 1, u"/p_t/n_tmp", true);
    ASSERT_EQ(made.requester.completed, 1);
    EXPECT_EQ(made.subtree->name(), Sid(u"/p_t/n_tmp"));
    Get missing;
    startGet(missing, 1, u"/p_t/n_other");
    EXPECT_EQ(missing.requester.failed, 1);
    EXPECT_EQ(missing.requester.code, OidpropErrorNoSubtree);
    EXPECT_EQ(missing.requester.text, u"this transient subtree does not exist");
    EXPECT_TRUE(source.take().empty());
    made.subtree->release();
    s->release();
}

// Clearing a value only schedules the check for empty nodes. The check runs from the event queue
// and climbs from the emptied node towards the root until it meets a node still in use.
TEST_F(OidpropDbLocalTest, EmptiedNodesOfALocalSubtreeAreDeletedWalkingUp)
{
    PixOidpropSubtree* s = load(1, u"/p_t");
    PixOidpropSubtree* live = s->rootNode()->newSubtree(Sid(u"n_live"), 0);
    PixOidpropNode* root = live->rootNode();
    PixOidpropNode* c = root->setValueByPath(Sid(u"a/b/c"), Sid(u"1"));
    root->setValueByPath(Sid(u"a/keep"), Sid(u"2"));
    ASSERT_NE(c, nullptr);
    c->setValue(StringIdNull);
    // The node is still there until the queue runs, so a pointer to it stays usable for the rest
    // of the current event.
    EXPECT_NE(root->child(Sid(u"a/b/c")), nullptr);
    vq.advance(0);
    // c and b went; a keeps its other child.
    EXPECT_EQ(root->child(Sid(u"a/b")), nullptr);
    EXPECT_NE(root->child(Sid(u"a/keep")), nullptr);
    // Now a has neither a value nor children, so the next run of the queue removes keep and then a
    // itself.
    root->child(Sid(u"a/keep"))->setValue(StringIdNull);
    vq.advance(0);
    EXPECT_EQ(root->child(Sid(u"a")), nullptr);
    // The subtree is transient, so neither the values nor the deletions reach the store.
    EXPECT_TRUE(store.take().empty());
    live->release();
    s->release();
}

} // namespace
