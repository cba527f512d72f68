// The buddy tree against the real organizer storage and tree builder over an in-memory store,
// with recording groups, names and presence.
#include "ImOrganizer/ImOrganizer.h"

#include "AvCust/PixAvCustManager.h"
#include "AvCustResourceApi/PixAvCustResource.h"
#include "Group/Group.h"
#include "ImOrganizer/BuddyDoidToName.h"
#include "Organizer/OrganizerStorage.h"
#include "ImOrganizerFakes.h"
#include "TestLogCapture.h"
#include "ZamtaRequestApi/Request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

namespace {

// The tests call the organizer, then feed it group and name answers by hand and check the tree,
// the store and the recorded calls after each step. One Recorder takes all listener roles, so
// events of different kinds land in a single list and their relative order can be compared. The
// usual path is to load stored entries, make the groups ready and answer the names; loadSynced()
// does this and clears the logs for exact comparisons. The last two tests need no fixture and
// check plain lookup tables.
class Recorder final : public PixImOrganizerFolderListener,
                       public PixImOrganizerBuddyListener,
                       public PixImOrganizerIgnoreListener,
                       public PixImOrganizerTreeListener,
                       public PixImPresenceWatcher
{
public:
    void onTreeLoaded(PixImOrganizerNode* root) override { events.push_back("loaded " + std::string(root->name())); }
    void onFolderAdded(PixImOrganizerNode* f) override { events.push_back("folderAdded " + std::string(f->name())); }
    void onFolderRemoved(PixImOrganizerNode* f) override { events.push_back("folderRemoved " + std::string(f->name())); }
    void onFolderRenamed(PixImOrganizerNode* f) override { events.push_back("folderRenamed " + std::string(f->name())); }
    void onBuddyAdded(PixImOrganizerNode* b) override { events.push_back("buddyAdded " + std::to_string(b->doid())); }
    void onBuddyRemoved(PixImOrganizerNode* b) override { events.push_back("buddyRemoved " + std::to_string(b->doid())); }
    void onBuddyChanged(PixImOrganizerNode* b) override
    {
        // The number at the end is the status, so "buddyChanged 200 Bob 3" means that Bob is now
        // StatusAway.
        events.push_back("buddyChanged " + std::to_string(b->doid()) + " " + b->name() + " " + std::to_string(b->status()));
    }
    void onIgnoredUserAdded(const char* name) override { events.push_back("ignored " + std::string(name)); }
    void onIgnoredUserRemoved(const char* name) override { events.push_back("unignored " + std::string(name)); }
    // Counted apart from the events, so that exact event lists stay free of it.
    void onOrganizerTreeChanged() override { ++treeChanges; }
    void watch(u64 doid) override { events.push_back("watch " + std::to_string(doid)); }
    void unwatch(u64 doid) override { events.push_back("unwatch " + std::to_string(doid)); }
    // Looks for the event anywhere in the list; tests that care about order compare the whole list
    // instead.
    bool has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
    std::vector<std::string> events;
    int treeChanges = 0;
};

// Counts the load requests of the real builder.
class CountingBuilder final : public PixOrganizerFolderTreeBuilder
{
public:
    explicit CountingBuilder(PixOrganizerFolderTreeBuilder* real) : real_(real) {}
    PixTaskRequest* newRequest(PixOrganizerFolder* folder, PixAvCustKeyTable* backend, const WChar* prefix) override
    {
        // Counts before forwarding, so a request that later fails is counted too.
        ++requests;
        return real_->newRequest(folder, backend, prefix);
    }
    int requests = 0;

private:
    // Not owned: the fixture deletes the real builder itself in TearDown().
    PixOrganizerFolderTreeBuilder* real_;
};

// "Name > child, child" per folder, depth first.
std::string Shape(PixImOrganizerNode* node)
{
    // A buddy whose name has not arrived yet contributes an empty text, so a folder with two
    // unnamed buddies reads "Work[,]" and one with a single unnamed buddy reads "Work[]", just
    // like an empty folder.
    std::string out = node->name();
    if (node->kind() == ImOrganizerNodeFolder) {
        out += "[";
        for (PixImOrganizerNode* c = node->firstChild(); c != nullptr; c = c->nextSibling())
            out += Shape(c) + (c->nextSibling() != nullptr ? "," : "");
        out += "]";
    }
    return out;
}

// A stored tree: root "Mine" with folder "Work" (id 5) holding buddies 100 (id 6) and 200 (id 7).
void StoreTree(MemStore& store)
{
    // The key is the prefix "b" and the node id, the value "next@child@time@name". Here the root
    // has no next sibling and its first child is node 5.
    store.values[u"b0"] = u"0@5@0@Mine";
    store.values[u"b5"] = u"0@6@0@Work";
    // For a buddy the second field is the doid instead of a child id: node 6 is buddy 100 and is
    // followed by node 7. The name field stays empty, as names come from the lookup.
    store.values[u"b6"] = u"7@100@0@";
    store.values[u"b7"] = u"0@200@0@";
}

// Holds one organizer component wired to the fakes. Tests use o for the tree and reach back
// through groups and names to answer what the organizer asked.
class ImOrganizerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The real parts are built from the bottom up: the tree builder needs the storage, and the
        // counting wrapper needs the tree builder.
        storage = NewOrganizerStorage();
        treeBuilder = NewOrganizerFolderTreeBuilder();
        treeBuilder->setStorage(storage->storageFace());
        builder = std::make_unique<CountingBuilder>(treeBuilder->builderFace());
        component = NewImOrganizer();
        component->setOrganizerStorage(storage->storageFace());
        component->setFolderTreeBuilder(builder.get());
        component->setBuddyDoidToName(&names);
        component->setAvCustGroups(&groups);
        component->setFolderListener(&rec);
        component->setBuddyListener(&rec);
        component->setIgnoreListener(&rec);
        component->setPresenceWatcher(&rec);
        // All collaborators are set before the component starts, and the organizer is fetched only
        // afterwards.
        component->setRunMode(RunModeOperating);
        o = component->organizer();
        o->setTreeChangeListener(&rec);
        // These settings belong to the organizer and not to the component, so a test that restarts
        // the component has to make them again.
        o->setStorageStore(&store);
        o->setStorageKey(u"b");
    }
    void TearDown() override
    {
        // The component goes first because it was given pointers to the storage and to the wrapped
        // builder.
        component->deleteMe();
        treeBuilder->deleteMe();
        storage->deleteMe();
    }
    // Loaded and synchronised with buddies 100 and 200 in the buddy group.
    void loadSynced()
    {
        StoreTree(store);
        // Both stored buddies must be members before the groups become ready, or the
        // synchronisation would prune them from the tree.
        groups.buddy.members = {100, 200};
        o->loadTree();
        groups.becomeReady();
        names.user->onNameFound("Ann", 100);
        names.user->onNameFound("Bob", 200);
        // Forgets what the loading itself caused, so that a test sees only the effects of its own
        // calls. Node ids are now 5 for Work, 6 for Ann and 7 for Bob.
        rec.events.clear();
        names.calls.clear();
        rec.treeChanges = 0;
    }

    MemStore store;
    OrganizerStorage* storage = nullptr;
    OrganizerFolderTreeBuilder* treeBuilder = nullptr;
    std::unique_ptr<CountingBuilder> builder;
    FakeGroups groups;
    FakeNames names;
    Recorder rec;
    PixImOrganizerComponent* component = nullptr;
    // Fetched again from the component whenever a test restarts it.
    PixImOrganizer* o = nullptr;
    TestLogCapture log{u"ImOrganizer"};
};

TEST_F(ImOrganizerTest, AFailingLoadIsTriedFiveTimesThenTheRootIsMyBuddies)
{
    o->loadTree();  // the store is empty: every load fails
    // The retries all run inside loadTree(): no further call is needed to reach the fifth request.
    // The listener hears of the load once, after the last failure, and not once per attempt.
    EXPECT_EQ(builder->requests, 5);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"loaded My Buddies"}));
    EXPECT_EQ(Shape(o->root()), "My Buddies[]");
}

TEST_F(ImOrganizerTest, SynchronisesOnceAfterTheLoadAndTheGroupsAndPrunesStrangers)
{
    StoreTree(store);
    // One doid of each kind: 100 is both stored and a member, 200 is stored only, and 300 is a
    // member only.
    groups.buddy.members = {100, 300};
    groups.ignore.members = {900};
    o->loadTree();
    EXPECT_EQ(builder->requests, 1);
    // The single comma stands between buddies 100 and 200, which are in the tree but have no names
    // yet.
    EXPECT_EQ(Shape(o->root()), "Mine[Work[,]]");
    EXPECT_TRUE(names.calls.empty());  // the groups are not ready yet
    groups.becomeReady();
    // 200 is not in the buddy group: pruned.
    EXPECT_TRUE(log.has(u"Doid found that is not in the buddy group, removing from the tree.  Doid: 200\n", 3));
    // The buddy group is queued and started before the ignore group, each with its own start. The
    // pruned 200 is not looked up.
    EXPECT_EQ(names.calls, (std::vector<std::string>{"doid 100", "doid 300", "startDoids", "doid 900", "startDoids"}));
    EXPECT_TRUE(rec.has("watch 100"));
    EXPECT_TRUE(rec.has("watch 300"));
    // Buddy 100 is still inside Work, but unnamed and therefore invisible in the text. Buddy 300
    // has no row at all until its name arrives.
    EXPECT_EQ(Shape(o->root()), "Mine[Work[]]");

    // A second ready (or load) does not synchronise again.
    names.calls.clear();
    // Calls the user directly, as a repeated ready message would.
    groups.user->onAvCustGroupsReady();
    EXPECT_TRUE(names.calls.empty());

    // Names: the stored buddy is named in place; 300 comes under the root; 900 is an ignore.
    names.user->onNameFound("Ann", 100);
    names.user->onNameFound("Cy", 300);
    names.user->onNameFound("Eve", 900);
    EXPECT_EQ(Shape(o->root()), "Mine[Work[Ann],Cy]");
    // The stored buddy already had its row, so its name is reported as a change, while 300 gets
    // its row only now and is reported as an addition.
    EXPECT_TRUE(rec.has("buddyChanged 100 Ann 1"));
    EXPECT_TRUE(rec.has("buddyAdded 300"));
    EXPECT_TRUE(rec.has("ignored Eve"));
}

TEST_F(ImOrganizerTest, GroupsReadyBeforeTheStartAreSynchronisedAfterTheLoad)
{
    // A second organizer started while the groups are ready already (a sign-on after an earlier
    // one): the load alone brings the synchronisation.
    component->setRunMode(RunModeFrozen);
    names.calls.clear();
    // Set directly instead of through becomeReady(), so no ready callback comes and only the load
    // can trigger the synchronisation.
    groups.isReady = true;
    groups.buddy.members = {100};
    component->setRunMode(RunModeOperating);
    // The restart makes a new organizer, so the old pointer must not be used and the store and key
    // are set again.
    o = component->organizer();
    o->setStorageStore(&store);
    o->setStorageKey(u"b");
    StoreTree(store);
    o->loadTree();
    // The second start belongs to the ignore group, which is started even though it has no members
    // to look up.
    EXPECT_EQ(names.calls, (std::vector<std::string>{"doid 100", "startDoids", "startDoids"}));
    EXPECT_TRUE(rec.has("watch 100"));
}

TEST_F(ImOrganizerTest, ABuddyIsAddedOnlyWhenTheServerConfirms)
{
    loadSynced();
    // The arguments are the name, the doid and the id of the target folder, here Work.
    o->addBuddy("Dee", 400, 5);
    // In these call texts type 1 is the buddy group and type 0 the ignore group.
    EXPECT_EQ(groups.calls, (std::vector<std::string>{"add 1 400"}));
    EXPECT_EQ(Shape(o->root()), "Mine[Work[Ann,Bob]]");
    // The confirmation carries only the doid. The name "Dee" and folder 5 come from the request
    // that the organizer kept waiting under 400.
    groups.buddy.added(400);
    EXPECT_EQ(Shape(o->root()), "Mine[Work[Ann,Bob,Dee]]");
    EXPECT_EQ(rec.events, (std::vector<std::string>{"buddyAdded 400", "watch 400"}));
    // The name is looked up even though the caller supplied one.
    EXPECT_EQ(names.calls, (std::vector<std::string>{"doid 400", "startDoids"}));
    EXPECT_EQ(rec.treeChanges, 1);

    // Added elsewhere: shown under the root only once its name arrives.
    rec.events.clear();
    // No request is waiting for 500, so there is neither a name nor a folder for it yet.
    groups.buddy.added(500);
    EXPECT_EQ(Shape(o->root()), "Mine[Work[Ann,Bob,Dee]]");
    names.user->onNameFound("Fay", 500);
    EXPECT_EQ(Shape(o->root()), "Mine[Work[Ann,Bob,Dee],Fay]");
}

TEST_F(ImOrganizerTest, ABuddyIsRemovedOnlyOnTheGroupsConfirmation)
{
    loadSynced();
    // Takes a node id, not a doid; the organizer turns node 6 into doid 100 for the group.
    o->removeItem(6);  // buddy 100's node
    EXPECT_EQ(groups.calls, (std::vector<std::string>{"remove 1 100"}));
    EXPECT_EQ(Shape(o->root()), "Mine[Work[Ann,Bob]]");
    o->saveTree();
    // Shows that the entry outlives a save while the removal is unconfirmed, so its absence
    // further down is due to the confirmation.
    ASSERT_EQ(store.values.count(u"b6"), 1u);
    groups.buddy.removed(100);
    EXPECT_EQ(Shape(o->root()), "Mine[Work[Bob]]");
    // The row goes before the presence watch does, the mirror of an addition, where the row comes
    // before the watch.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"buddyRemoved 100", "unwatch 100"}));
    // The stored entry is deleted with the confirmation itself, without another saveTree().
    EXPECT_EQ(store.values.count(u"b6"), 0u);
    EXPECT_EQ(rec.treeChanges, 1);
}

TEST_F(ImOrganizerTest, TheFifthNameFailureGivesUpAndCountsAreNeverReset)
{
    loadSynced();
    groups.buddy.added(600);  // unnamed addition
    // Drops the first lookup, which the addition itself queued, so that only retries are counted.
    names.calls.clear();
    for (int i = 0; i < 4; ++i)
        names.user->onNameNotFound(600);
    // Each of the first four failures queues the doid once more.
    EXPECT_EQ(std::count(names.calls.begin(), names.calls.end(), "doid 600"), 4);
    EXPECT_FALSE(log.has(u"After four retries to find name for doid, giving up on Doid: 600\n"));
    names.user->onNameNotFound(600);
    EXPECT_TRUE(log.has(u"After four retries to find name for doid, giving up on Doid: 600\n", 3));
    // Still four: the fifth failure is logged and queues nothing.
    EXPECT_EQ(std::count(names.calls.begin(), names.calls.end(), "doid 600"), 4);
    // Dropped: a late name makes a plain buddy under the root, not a pending addition.
    // The count stays: the next failure gives up at once.
    names.calls.clear();
    // A count that had been reset would queue a new lookup here.
    names.user->onNameNotFound(600);
    EXPECT_TRUE(names.calls.empty());
}

TEST_F(ImOrganizerTest, MoveNodePlacesAtTheIndex)
{
    struct Case
    {
        int index;
        std::string shape;
    };
    // X is moved into a folder holding A, B and C. Index 1 puts it before B, and an index past the
    // end, such as 9, puts it last like 3 does.
    const Case cases[] = {
        {0, "Mine[Work[X,A,B,C]]"},
        {1, "Mine[Work[A,X,B,C]]"},
        {2, "Mine[Work[A,B,X,C]]"},
        {3, "Mine[Work[A,B,C,X]]"},
        {9, "Mine[Work[A,B,C,X]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Each case needs the same start, so the tree and the stored entries left by the case
        // before are thrown away.
        o->clearTree();
        store.values.clear();
        store.values[u"b0"] = u"0@5@0@Mine";
        // Work has node 8 as next sibling and node 1 as first child; nodes 1, 2 and 3 chain on as
        // A, B and C. X is node 9, alone in Other.
        store.values[u"b5"] = u"8@1@0@Work";
        store.values[u"b1"] = u"2@11@0@";
        store.values[u"b2"] = u"3@12@0@";
        store.values[u"b3"] = u"0@13@0@";
        store.values[u"b8"] = u"0@9@0@Other";
        store.values[u"b9"] = u"0@14@0@";
        o->loadTree();
        groups.buddy.members = {11, 12, 13, 14};
        // Lets becomeReady() play the change from not ready to ready again in each pass.
        groups.isReady = false;
        groups.becomeReady();
        names.user->onNameFound("A", 11);
        names.user->onNameFound("B", 12);
        names.user->onNameFound("C", 13);
        names.user->onNameFound("X", 14);
        // The order is node id, target folder id, index.
        o->moveNode(9, 5, c.index);
        std::string expected = c.shape;
        // The last character is the closing bracket of the root, so the emptied folder is put in
        // before it: "Mine[Work[X,A,B,C]]" becomes "Mine[Work[X,A,B,C],Other[]]".
        expected.insert(expected.size() - 1, ",Other[]");
        EXPECT_EQ(Shape(o->root()), expected);
    }
    // Into an empty folder: the only child. Unknown ids do nothing; a folder never goes below itself.
    o->addFolder("Empty", 0);
    // A new folder goes last under its parent, so it is the third child after Work and Other.
    const u64 empty = o->root()->firstChild()->nextSibling()->nextSibling()->nodeId();
    // Index 3 is past the end of an empty folder and is accepted all the same.
    o->moveNode(1, empty, 3);  // A
    EXPECT_EQ(Shape(o->root()), "Mine[Work[B,C,X],Other[],Empty[A]]");
    // Both refused moves are checked against one snapshot, so neither may change the tree.
    const std::string before = Shape(o->root());
    o->moveNode(12345, 0, 0);
    o->moveNode(5, 5, 0);
    EXPECT_EQ(Shape(o->root()), before);
}

TEST_F(ImOrganizerTest, FoldersAreAddedRenamedAndRemovedWhenEmpty)
{
    loadSynced();
    o->addFolder("Play", 0);
    EXPECT_EQ(Shape(o->root()), "Mine[Work[Ann,Bob],Play[]]");
    PixImOrganizerNode* play = o->root()->firstChild()->nextSibling();
    const u64 id = play->nodeId();
    // Node ids are also the storage keys. A new folder with id 7 would share the entry "b7" with
    // Bob.
    EXPECT_GT(id, 7u);  // above the stored ids
    o->renameFolder("Fun", id);
    EXPECT_EQ(Shape(o->root()), "Mine[Work[Ann,Bob],Fun[]]");
    o->removeItem(5);  // not empty: stays
    EXPECT_EQ(Shape(o->root()), "Mine[Work[Ann,Bob],Fun[]]");
    o->removeItem(id);
    EXPECT_EQ(Shape(o->root()), "Mine[Work[Ann,Bob]]");
    // The refused removal of Work leaves no event, and it does not count as a tree change either:
    // three successes, three changes.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"folderAdded Play", "folderRenamed Fun", "folderRemoved Fun"}));
    EXPECT_EQ(rec.treeChanges, 3);
}

TEST_F(ImOrganizerTest, TheStoredEntriesAreReadBackByTheTreeBuilder)
{
    loadSynced();
    o->addFolder("Play", 0);
    const u64 play = o->root()->firstChild()->nextSibling()->nodeId();
    // Node 6 is the only child of Work that moves, so the entries of Work, Play and Ann must all
    // agree for the second organizer to read the same tree.
    o->moveNode(6, play, 0);  // Ann into Play
    o->saveTree();
    // A fresh organizer over the same store sees the same arrangement.
    PixImOrganizerComponent* other = NewImOrganizer();
    FakeGroups otherGroups;
    FakeNames otherNames;
    other->setOrganizerStorage(storage->storageFace());
    // Uses the real builder directly, since requests are not counted here.
    other->setFolderTreeBuilder(treeBuilder->builderFace());
    other->setAvCustGroups(&otherGroups);
    other->setBuddyDoidToName(&otherNames);
    other->setRunMode(RunModeOperating);
    other->organizer()->setStorageStore(&store);
    other->organizer()->setStorageKey(u"b");
    // These groups never become ready, so nothing is pruned and no names arrive. The walk
    // therefore identifies buddies by doid.
    other->organizer()->loadTree();
    std::vector<u64> doids;
    std::string shape;
    // Held in a std::function so that the lambda can call itself for the children.
    std::function<void(PixImOrganizerNode*)> walk = [&](PixImOrganizerNode* n) {
        for (PixImOrganizerNode* c = n->firstChild(); c != nullptr; c = c->nextSibling()) {
            shape += c->kind() == ImOrganizerNodeFolder ? std::string(c->name()) + "(" : std::to_string(c->doid());
            walk(c);
            shape += c->kind() == ImOrganizerNodeFolder ? ")" : " ";
        }
    };
    walk(other->organizer()->root());
    EXPECT_EQ(std::string(other->organizer()->root()->name()), "Mine");
    // Every buddy is written with a space after it, hence the space before each closing bracket.
    EXPECT_EQ(shape, "Work(200 )Play(100 )");
    // Deleted before the local fakes it points to go out of scope.
    other->deleteMe();
}

TEST_F(ImOrganizerTest, IgnoreFlowsMatchExactNamesFirst)
{
    loadSynced();
    // "Al" is asked first and is a prefix of "Alice", so a search by prefix alone would reach the
    // wrong record.
    o->ignoreUser("Al");
    o->ignoreUser("Alice");
    EXPECT_EQ(names.calls, (std::vector<std::string>{"name Al", "startNames", "name Alice", "startNames"}));
    // The answers come in the opposite order to the questions. Doid 71 must go to the record
    // "Alice" although "Al" is older.
    names.user->onDoidFound("Alice", 71);
    names.user->onDoidFound("Al", 70);
    EXPECT_EQ(groups.calls, (std::vector<std::string>{"add 0 71", "add 0 70"}));
    // The listener hears the name, which the organizer finds again from the doid in the
    // confirmation.
    groups.ignore.added(71);
    EXPECT_TRUE(rec.has("ignored Alice"));
    groups.calls.clear();
    // Unblocking Alice unblocks Alice, not Al.
    o->unignoreUser("Alice");
    EXPECT_EQ(groups.calls, (std::vector<std::string>{"remove 0 71"}));
    groups.ignore.removed(71);
    EXPECT_TRUE(rec.has("unignored Alice"));
    // The prefix rule still holds when nothing matches exactly: "Alfred" finds "Al".
    groups.calls.clear();
    // The recorded name has to be the start of the given one. The record of 70 is found although
    // the group has not confirmed that member.
    o->unignoreUser("Alfred");
    EXPECT_EQ(groups.calls, (std::vector<std::string>{"remove 0 70"}));
    // A name that is not found drops its record.
    o->ignoreUser("Nobody");
    names.user->onDoidNotFound("Nobody");
    groups.calls.clear();
    // A record left behind would send a removal to the group here.
    o->unignoreUser("Nobody");
    EXPECT_TRUE(groups.calls.empty());
}

TEST_F(ImOrganizerTest, ClearTreeEmptiesTheTreeAndIgnoresGroupEventsUntilReadyAgain)
{
    loadSynced();
    // Leaves an addition waiting for its confirmation when the tree is cleared.
    o->addBuddy("Dee", 400, 0);
    o->clearTree();
    // The root node itself remains, but with an empty name and no children.
    EXPECT_EQ(Shape(o->root()), "[]");
    // Clearing reports the rows as removed and ends the presence watches, so listeners need no
    // separate cleanup for them.
    EXPECT_TRUE(rec.has("buddyRemoved 100"));
    EXPECT_TRUE(rec.has("unwatch 200"));
    groups.buddy.added(400);  // the organizer no longer listens
    EXPECT_EQ(Shape(o->root()), "[]");
}

TEST_F(ImOrganizerTest, StoppedGroupsAreNotTouchedAgain)
{
    loadSynced();
    // Makes sure that the organizer was registered with both groups. Otherwise the zero counts at
    // the end would prove nothing.
    ASSERT_NE(groups.buddy.user, nullptr);
    ASSERT_NE(groups.ignore.user, nullptr);
    // The channel closes: the group manager stops both groups and deletes them.
    groups.buddy.stop();
    groups.ignore.stop();
    // Stopping the organizer leaves them alone.
    component->setRunMode(RunModeFrozen);
    EXPECT_EQ(groups.buddy.removals, 0);
    EXPECT_EQ(groups.ignore.removals, 0);
}

TEST_F(ImOrganizerTest, StatusesAndTheTreeDump)
{
    loadSynced();
    o->setBuddyStatus(200, StatusAway);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"buddyChanged 200 Bob 3"}));
    rec.events.clear();
    o->resetBuddyStatuses();
    // Every buddy is reported in tree order, even Ann, whose status was 1 already.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"buddyChanged 100 Ann 1", "buddyChanged 200 Bob 1"}));
    o->saveTree();  // everything clean
    o->addFolder("Play", 5);
    std::vector<std::u16string> lines;
    // The tree dump is picked out of the log by its priority.
    for (const auto& l : log.lines)
        if (l.priority == 5)
            lines.push_back(l.message);
    // Each call dumps the tree before and after itself. The indent grows by two spaces per level,
    // and only folders carry a clean or dirty mark. Adding a child makes Work dirty, while the
    // root keeps its mark because its own children are the same.
    const std::vector<std::u16string> expected = {
        u"Tree before addFolder( Play, 5 )\n", u";; Mine : (node 0, folder, clean)\n",
        u";;   Work : (node 5, folder, clean)\n", u";;     Ann : (node 6, buddy)\n", u";;     Bob : (node 7, buddy)\n",
        u"Tree after addFolder( Play, 5 )\n", u";; Mine : (node 0, folder, clean)\n",
        u";;   Work : (node 5, folder, dirty)\n", u";;     Ann : (node 6, buddy)\n", u";;     Bob : (node 7, buddy)\n"};
    // Must come before the resize, which would otherwise pad a short log with empty lines. What
    // follows the expected lines is cut off and not compared.
    ASSERT_GE(lines.size(), expected.size());
    lines.resize(expected.size());
    EXPECT_EQ(lines, expected);
}

TEST_F(ImOrganizerTest, ABuddyInTwoFoldersIsFoundFirstInTreeOrder)
{
    loadSynced();
    o->addFolder("Play", 0);
    PixImOrganizerNode* play = o->root()->firstChild()->nextSibling();
    // Doid 100 already has node 6 in Work; the request puts a second node for the same buddy into
    // Play.
    o->addBuddy("Ann", 100, play->nodeId());
    groups.buddy.added(100);
    ASSERT_EQ(Shape(o->root()), "Mine[Work[Ann,Bob],Play[Ann]]");
    PixImOrganizerNode* work = o->root()->firstChild();
    PixImOrganizerNode* second = play->firstChild();
    rec.events.clear();
    // Only the first in tree order changes, whichever was made first.
    o->setBuddyStatus(100, StatusAway);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"buddyChanged 100 Ann 3"}));
    EXPECT_EQ(work->firstChild()->status(), StatusAway);
    // The later node keeps its old status: a status change reaches one node, not every node of the
    // doid.
    EXPECT_EQ(second->status(), StatusOffline);
    // Index 9 places node 6 last, which reverses the tree order of the two nodes without making a
    // new one.
    o->moveNode(6, play->nodeId(), 9);  // the stored Ann goes after the new one
    ASSERT_EQ(Shape(o->root()), "Mine[Work[Bob],Play[Ann,Ann]]");
    o->setBuddyStatus(100, StatusIdle);
    EXPECT_EQ(second->status(), StatusIdle);
    // The moved node still has the status it was given while it came first.
    EXPECT_EQ(play->firstChild()->nextSibling()->status(), StatusAway);
    // The group's removal takes the first one; the stored one is found from then on.
    groups.buddy.removed(100);
    ASSERT_EQ(Shape(o->root()), "Mine[Work[Bob],Play[Ann]]");
    // Id 6 proves that the stored node survived. From here the test reads the row through play, as
    // the node behind second has left the tree.
    EXPECT_EQ(play->firstChild()->nodeId(), 6u);
    o->setBuddyStatus(100, StatusActive);
    EXPECT_EQ(play->firstChild()->status(), StatusActive);
    o->removeItem(6);
    // Only the last call is compared, because the list also holds the earlier request to add 100.
    EXPECT_EQ(groups.calls.back(), "remove 1 100");
}

TEST(ImOrganizerTables, FolderNames)
{
    // Types 0 to 12 have names, and a type on either side of that range, such as 13 or -1, gives
    // the question marks instead of failing.
    const std::pair<int, const char16_t*> flagged[] = {
        {0, u"My Things"}, {1, u"My Buddies"}, {2, u"My Ignores"}, {3, u"My Favorite Places"},
        {4, u"Hair Styles"}, {5, u"Cosmetics"}, {6, u"Tops"}, {7, u"Bottoms"}, {8, u"Footwear"},
        {9, u"Accessories"}, {10, u"Outfit Favorites"}, {11, u"Looksets"}, {12, u"Watched People"},
        {13, u"???"}, {-1, u"???"}};
    for (auto [type, name] : flagged)
        EXPECT_EQ(std::u16string(ImOrganizerFolderName(type, true)), name) << type;
    // The flag matters for some types only: 5 and 9 change their names without it, while 1 keeps
    // the same one.
    EXPECT_EQ(std::u16string(ImOrganizerFolderName(5, false)), u"Grooming");
    EXPECT_EQ(std::u16string(ImOrganizerFolderName(9, false)), u"Extras");
    EXPECT_EQ(std::u16string(ImOrganizerFolderName(1, false)), u"My Buddies");
}

TEST(ImOrganizerTables, PresenceBothWays)
{
    // Statuses 2 and 3 share code 1, and a status outside 1 to 6 is sent as 5.
    const int sent[][2] = {{1, 4}, {2, 1}, {3, 1}, {4, 0}, {5, 2}, {6, 3}, {0, 5}, {7, 5}, {-1, 5}};
    for (auto& row : sent)
        EXPECT_EQ(ImPresenceCodeOfStatus(row[0]), row[1]) << row[0];
    // The way back is not an exact inverse: status 2 is sent as 1 and comes back as 3. Code 5
    // gives -1, and codes outside 0 to 5 give 0, so the two cases stay distinct.
    const int received[][2] = {{0, 4}, {1, 3}, {2, 5}, {3, 6}, {4, 1}, {5, -1}, {6, 0}, {-3, 0}};
    for (auto& row : received)
        EXPECT_EQ(ImStatusOfPresenceCode(row[0]), row[1]) << row[0];
}

}  // namespace
