#include "OrganizerFixture.h"
#include "TestLogCapture.h"
#include "ZamtaCore/HashFunctions.h"

namespace {

using OrganizerFolderTest = OrganizerFixture;

// Widens each char on its own, which is right for ASCII only; the one caller builds keys such as
// "g1" to "g150".
std::u16string U(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

TEST(OrganizerFolderTypeNameTest, BuiltInKindsAndOthers)
{
    const struct
    {
        int kind;
        const char* first;
        const char* second;
    } cases[] = {
        {0, "My Things", "My Things"},
        {1, "My Buddies", "My Buddies"},
        {2, "My Ignores", "My Ignores"},
        {3, "My Favorite Places", "My Favorite Places"},
        {4, "Hair Styles", "Hair Styles"},
        {5, "Cosmetics", "Grooming"},
        {6, "Tops", "Tops"},
        {7, "Bottoms", "Bottoms"},
        {8, "Footwear", "Footwear"},
        {9, "Accessories", "Extras"},
        {10, "Outfit Favorites", "Outfit Favorites"},
        {11, "Looksets", "Looksets"},
        {12, "Watched People", "Watched People"},
        {13, "???", "???"},
        {-1, "???", "???"},
        {99, "???", "???"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Narrow(OrganizerFolderTypeName(c.kind)), c.first) << c.kind;
        EXPECT_EQ(Narrow(OrganizerFolderTypeName(c.kind, true)), c.second) << c.kind;
    }
}

TEST_F(OrganizerFolderTest, NewFolderIsNamedAndEmpty)
{
    EXPECT_EQ(Narrow(root->name()), "New Folder");
    EXPECT_EQ(root->childCount(false), 0u);
    // Depth counts the levels below a folder, so one without children has 0.
    EXPECT_EQ(root->depth(), 0u);
    EXPECT_EQ(root->nodeId(), 0u);
    EXPECT_EQ(root->parent(), nullptr);
}

TEST_F(OrganizerFolderTest, FreshFavoritePlacesWhenStoredTreeIsMissing)
{
    MemKeyTable table;
    // An empty table is no failure: the load still returns true and builds the default content for
    // the folder type. The tree is then dirty, because nothing of it has been stored yet.
    EXPECT_TRUE(root->loadFromStorage(&table, u"p", OrganizerFolderTypeFavoritePlaces));
    EXPECT_EQ(Narrow(root->name()), "My Favorite Places");
    EXPECT_EQ(Tree(root), "[Spas] [Activities] [Meeting Places]");
    EXPECT_TRUE(root->isDirty());

    PixOrganizerFolder* things = newRoot();
    EXPECT_TRUE(things->loadFromStorage(&table, u"g", OrganizerFolderTypeThings));
    EXPECT_EQ(Narrow(things->name()), "My Things");
    // Default sub-folders belong to the favorite places type; a things folder starts out empty.
    EXPECT_EQ(Tree(things), "");
    things->release();
}

TEST_F(OrganizerFolderTest, HiddenAndShownItems)
{
    RecordingFolderUser user;
    root->addUser(&user);
    // addItem() puts a new item at the front, so adding 1 and then 2 gives the order 2, 1.
    root->addItem(1);
    root->addItem(2);
    EXPECT_EQ(Tree(root), "2 1");
    PixOrganizerFolderIterator* it = root->findItem(1, false);
    ASSERT_NE(it, nullptr);
    // touch() hides the item and stamps it with the current time. The node keeps its place in the
    // tree.
    it->touch();
    EXPECT_TRUE(it->isHidden());
    EXPECT_DOUBLE_EQ(it->time(), 1000.0);
    it->release();
    EXPECT_EQ(Tree(root), "2 1h");
    // With false the count takes in hidden items, with true it leaves them out: 2 against 1 here.
    EXPECT_EQ(root->childCount(false), 2u);
    EXPECT_EQ(root->childCount(true), 1u);
    // Adding a hidden item shows it in place; no second node.
    root->addItem(1);
    EXPECT_EQ(Tree(root), "2 1");
    EXPECT_EQ(root->childCount(true), 2u);
    // Hiding is reported to users as a removal. The second number of "added" is 1 for the two new
    // nodes and 0 when the hidden item 1 is shown again.
    const std::vector<std::string> expected = {"added(1,1)", "added(2,1)", "removed(1)", "added(1,0)"};
    EXPECT_EQ(user.calls, expected);
    // The user lives on this test's stack and the root outlives it, so it has to be removed before
    // the test ends.
    root->removeUser(&user);
}

TEST_F(OrganizerFolderTest, LoadPrunesItemsHiddenMoreThan180Days)
{
    // 180 days are 15,552,000 seconds, so the limit lies at 20,000,000 - 15,552,000 = 4,448,000.
    // The clock must be set before the load, which does the pruning.
    clock.setTime(20000000.0);
    MemKeyTable table;
    // The fields are the next sibling's node number (empty at the end of a chain), then the first
    // child's node number for the root or the id for an item, then the time, then the name.
    table.set(u"g0", u"@1@0.000000@Things");
    table.set(u"g1", u"2@11@4447999.000000@");  // hidden 180 days and one second ago
    table.set(u"g2", u"3@12@4448000.000000@");  // hidden exactly 180 days ago
    table.set(u"g3", u"@13@0.000000@");         // stored visible: reloads hidden as of now
    root->loadFromStorage(&table, u"g", 0);
    // The stored name is kept; the built-in name of the type does not replace it.
    EXPECT_EQ(Narrow(root->name()), "Things");
    // Item 11 is over the limit and gone. Item 12 sits exactly on it and stays, so the comparison
    // has to be strict.
    EXPECT_EQ(Tree(root), "12h 13h");
    PixOrganizerFolderIterator* it = root->findItem(13, true);
    // The stored time 0 is replaced by the time of the load. Measured from 0, item 13 would be far
    // over the limit and be pruned at once.
    EXPECT_DOUBLE_EQ(it->time(), 20000000.0);
    it->release();
    // Pruning made the tree differ from its stored form. Restamping a visible item does not count
    // as a change, as the next test shows.
    EXPECT_TRUE(root->isDirty());
}

TEST_F(OrganizerFolderTest, LoadWithoutPruningLeavesTreeClean)
{
    MemKeyTable table;
    table.set(u"g0", u"@1@0.000000@Things");
    table.set(u"g1", u"@11@0.000000@");
    root->loadFromStorage(&table, u"g", 0);
    EXPECT_FALSE(root->isDirty());
}

TEST_F(OrganizerFolderTest, DuplicateLoadIsRefused)
{
    TestLogCapture log;
    MemKeyTable table;
    table.set(u"g0", u"@1@0.000000@Things");
    table.set(u"g1", u"2@5@0.000000@");
    // Repeats item 5 under a second node. Its link to node 3 is not followed once it is refused,
    // so item 6 never loads.
    table.set(u"g2", u"3@5@0.000000@");
    table.set(u"g3", u"@6@0.000000@");
    root->loadFromStorage(&table, u"g", 0);
    // The refused item ends its chain.
    EXPECT_EQ(Tree(root), "5h");
    EXPECT_EQ(log.count(u"tag=f932a12e Cyclic dependency found for item (id:5,", 2), 1);
}

TEST_F(OrganizerFolderTest, DuplicateInsertIsRefused)
{
    TestLogCapture log;
    EXPECT_TRUE(root->insertItem(5, nullptr));
    PixOrganizerFolder* sub = root->newFolder(nullptr);
    // An item id may occur once in the whole tree, not once per folder: the sub-folder refuses an
    // id that its parent holds.
    EXPECT_FALSE(sub->insertItem(5, nullptr));
    EXPECT_FALSE(root->insertItem(5, nullptr));
    // The two children are item 5 and the sub-folder; the refused inserts left no node behind.
    EXPECT_EQ(root->childCount(false), 2u);
    EXPECT_EQ(sub->childCount(false), 0u);
    EXPECT_EQ(log.count(u"Cyclic dependency found for item (id:5,", 2), 2);
    PixOrganizerFolderIterator* it = root->findItem(5, false);
    EXPECT_TRUE(it->folder() == root);
    it->release();
}

TEST_F(OrganizerFolderTest, RemovingFirstOfThreeHandsItsNodeIdToTheNext)
{
    root->setName(u"R");
    // Added in reverse because each new item goes to the front, which gives the order 1, 2, 3.
    root->addItem(3);
    root->addItem(2);
    root->addItem(1);
    MemKeyTable table;
    root->saveToStorage(&table, u"g");
    // Saving numbers the nodes 1 to 3 in tree order. The root entry points at node 1, each item at
    // the next, and the last has an empty link.
    EXPECT_EQ(table.get(u"g0"), "@1@0.000000@R");
    EXPECT_EQ(table.get(u"g1"), "2@1@0.000000@");
    EXPECT_EQ(table.get(u"g2"), "3@2@0.000000@");
    EXPECT_EQ(table.get(u"g3"), "@3@0.000000@");
    EXPECT_FALSE(root->isDirty());

    PixOrganizerFolderIterator* first = root->firstChild();
    OrganizerFolderRecord removed = root->removeItem(first);
    first->release();
    EXPECT_EQ(removed.type, OrganizerNodeItem);
    EXPECT_EQ(removed.id, 1u);
    EXPECT_EQ(root->childCount(false), 2u);
    EXPECT_TRUE(root->isDirty());
    // Reset so that the count covers the second save alone.
    table.writes = 0;
    root->saveToStorage(&table, u"g");
    // One entry rewritten, one key deleted; the root entry still points at node 1.
    EXPECT_EQ(table.writes, 2);
    EXPECT_EQ(table.get(u"g0"), "@1@0.000000@R");
    // Item 2 has taken over node 1 and kept its link to node 3, so node 2 falls free and its key
    // is deleted. Item 3 keeps its entry unchanged.
    EXPECT_EQ(table.get(u"g1"), "3@2@0.000000@");
    EXPECT_EQ(table.get(u"g2"), "<none>");
    EXPECT_EQ(table.get(u"g3"), "@3@0.000000@");
}

TEST_F(OrganizerFolderTest, RemoveAndMoveEdgeCasesDoNothing)
{
    root->addItem(2);
    root->addItem(1);
    PixOrganizerFolderIterator* self = root->selfIterator();
    // The root's own iterator stands on no child of the root, so there is nothing to remove and
    // the returned record has type None.
    EXPECT_EQ(root->removeItem(self).type, OrganizerNodeNone);
    self->release();
    EXPECT_EQ(root->childCount(false), 2u);
    PixOrganizerFolderIterator* first = root->firstChild();
    MemKeyTable table;
    // Saving clears the dirty flag set by the adds; without it the check after the move would
    // prove nothing.
    root->saveToStorage(&table, u"g");
    // A null target means the front, where this item already is, so the move must not mark the
    // tree dirty.
    root->moveItem(first, nullptr);
    first->release();
    EXPECT_FALSE(root->isDirty());
    EXPECT_EQ(Tree(root), "1 2");
}

TEST_F(OrganizerFolderTest, MoveNoticesCarryOneSequence)
{
    // New folders also go to the front, so B is made first to end up behind A.
    PixOrganizerFolder* b = root->newFolder(nullptr);
    b->setName(u"B");
    PixOrganizerFolder* a = root->newFolder(nullptr);
    a->setName(u"A");
    a->addItem(7);
    a->addItem(8);
    RecordingFolderUser rootUser, aUser, bUser;
    root->addUser(&rootUser);
    a->addUser(&aUser);
    b->addUser(&bUser);

    PixOrganizerFolderIterator* from = root->findItem(7, true);
    b->moveItem(from, nullptr);
    from->release();
    EXPECT_EQ(Tree(root), "[A 8] [B 7]");
    // The root hears the move from both walks and keeps one.
    EXPECT_EQ(rootUser.movedNotices, 2);
    EXPECT_EQ(rootUser.calls, std::vector<std::string>{"moved(7)"});
    EXPECT_EQ(aUser.movedNotices, 1);
    EXPECT_EQ(bUser.movedNotices, 1);
    u32 first = rootUser.lastSequence;

    from = root->findItem(8, true);
    PixOrganizerFolderIterator* to = b->firstChild();
    // With a target the entry lands right behind it: 8 goes after 7.
    b->moveItem(from, to);
    from->release();
    to->release();
    EXPECT_EQ(Tree(root), "[A] [B 7 8]");
    // The number grows by one for each move, not for each notice, though the root again heard two.
    EXPECT_EQ(rootUser.lastSequence, first + 1);
    EXPECT_EQ(rootUser.calls, (std::vector<std::string>{"moved(7)", "moved(8)"}));
    PixOrganizerFolderIterator* found = root->findItem(8, false);
    EXPECT_TRUE(found->folder() == b);
    found->release();

    // A folder never moves below itself.
    PixOrganizerFolderIterator* folderAt = root->findFolder(b, false);
    PixOrganizerFolderIterator* inside = b->firstChild();
    b->moveItem(folderAt, inside);
    folderAt->release();
    inside->release();
    EXPECT_EQ(Tree(root), "[A] [B 7 8]");
    root->removeUser(&rootUser);
    a->removeUser(&aUser);
    b->removeUser(&bUser);
}

TEST_F(OrganizerFolderTest, ManyItemsAreFoundAfterGrowthAndRemovals)
{
    // Enough ids to grow the root's item table several times, in two folders; then every third
    // removed: the rest are found in their folders and the removed ones nowhere.
    PixOrganizerFolder* sub = root->newFolder(nullptr);
    constexpr u64 kItems = 5000;
    for (u64 id = 1; id <= kItems; ++id)
        (id % 2 == 0 ? sub : root)->addItem(id * 4096);  // ids sharing their low bits
    // The 2500 odd ids are in the root, plus the sub-folder itself.
    EXPECT_EQ(root->childCount(false), kItems / 2 + 1);
    // Takes out 1666 ids: 833 odd ones from the root and 833 even ones from the sub-folder.
    for (u64 id = 3; id <= kItems; id += 3) {
        PixOrganizerFolderIterator* at = root->findItem(id * 4096, true);
        ASSERT_NE(at, nullptr) << id;
        (id % 2 == 0 ? sub : root)->removeItem(at);
        at->release();
    }
    for (u64 id = 1; id <= kItems; ++id) {
        PixOrganizerFolderIterator* at = root->findItem(id * 4096, true);
        if (id % 3 == 0) {
            EXPECT_EQ(at, nullptr) << id;
            continue;
        }
        ASSERT_NE(at, nullptr) << id;
        EXPECT_TRUE(at->folder() == (id % 2 == 0 ? sub : root)) << id;
        EXPECT_EQ(at->itemId(), id * 4096);
        at->release();
    }
    // A present id is not added twice; a removed one can come back.
    root->addItem(4096);
    root->addItem(3 * 4096);
    // The root had 2500 odd ids and lost 833; the sub-folder and the returned id 3 * 4096 make the
    // 2, so 1669. Adding 4096 again changed nothing.
    EXPECT_EQ(root->childCount(false), kItems / 2 - kItems / 6 + 2);
    EXPECT_EQ(sub->childCount(false), kItems / 2 - kItems / 6);
}

TEST_F(OrganizerFolderTest, DeletingASubFolderForgetsItsItems)
{
    PixOrganizerFolder* sub = root->newFolder(nullptr);
    sub->newFolder(nullptr)->addItem(4);
    sub->addItem(3);
    // The deepest path is sub-folder, inner folder, item 4: three levels.
    EXPECT_EQ(root->depth(), 3u);
    PixOrganizerFolderIterator* at = root->findFolder(sub, false);
    root->deleteItem(at);
    at->release();
    EXPECT_EQ(root->findItem(3, true), nullptr);
    EXPECT_EQ(root->findItem(4, true), nullptr);
    // The insert succeeds only if the delete also took the nested ids out of the tree's record of
    // known items. A leftover 4 would be refused as a duplicate.
    EXPECT_TRUE(root->insertItem(4, nullptr));
    EXPECT_EQ(Tree(root), "4");
}

TEST_F(OrganizerFolderTest, SanityCheckDeletesUnreadEntries)
{
    TestLogCapture log;
    MemKeyTable table;
    table.set(u"g0", u"@1@0.000000@Things");
    table.set(u"g1", u"@11@0.000000@");
    table.set(u"g7", u"@70@0.000000@");  // never read
    table.set(u"g8", u"");                // empty "g" entry
    table.set(u"p3", u"");                // empty, not "g": kept
    table.set(u"s047", u"@5@0.000000@");  // never read
    table.set(u"x1", u"@5@0.000000@");    // no prefix matches
    // The load comes before the check because reading g0 and g1 is what spares them; the check
    // looks for entries nobody read.
    root->loadFromStorage(&table, u"g", 0);
    const WChar* prefixes[] = {u"g", u"p", u"s04"};

    env->setIntegerVariable(StringId(u"skipFolderSanityCheck"), 1, true);
    // With the variable set, the check returns 0 and leaves all 7 entries alone.
    EXPECT_EQ(root->sanityCheckStorage(&table, prefixes, 3), 0);
    EXPECT_TRUE(log.contains(u"skipping sanity check because of env variable 'skipFolderSanityCheck'"));
    EXPECT_EQ(table.count(), 7);
    env->setIntegerVariable(StringId(u"skipFolderSanityCheck"), 0, true);

    // The three are g7, g8 and s047. What stays is g0 and g1, which were read, p3, which is empty
    // but not a "g" entry, and x1, which matches no prefix.
    EXPECT_EQ(root->sanityCheckStorage(&table, prefixes, 3), 3);
    EXPECT_EQ(table.get(u"g7"), "<none>");
    EXPECT_EQ(table.get(u"g8"), "<none>");
    EXPECT_EQ(table.get(u"s047"), "<none>");
    EXPECT_EQ(table.count(), 4);
    EXPECT_TRUE(log.contains(u"Sanity Check found 2 bogus 'g' entries in 4 of 7 oidprops"));
    // Six of the seven keys match a prefix: four "g" entries, p3 and s047.
    EXPECT_TRUE(log.contains(u"Sanity Check Complete, 3 bogus entries found in 6 of 7 oidprops"));

    // The limit: 100 deletions stop this check and every later one in the process.
    MemKeyTable many;
    for (int i = 1; i <= 150; ++i)
        many.set(U("g" + std::to_string(i)), u"@5@0.000000@");
    EXPECT_EQ(root->sanityCheckStorage(&many, prefixes, 3), 100);
    EXPECT_EQ(many.count(), 50);
    EXPECT_TRUE(log.contains(u"Sanity Check stopping after 100 bogus entries found in first 100 of 150 oidprops"));
    // Returns 0 although 50 unread entries remain. The stop outlives this folder and table, so a
    // test that needs the check must run before this one in the same process.
    EXPECT_EQ(root->sanityCheckStorage(&many, prefixes, 3), 0);
    EXPECT_EQ(many.count(), 50);
}

TEST_F(OrganizerFolderTest, MenuShowsChildrenAndForwardsChoices)
{
    RecordingTranslator translator;
    PixOrganizerFolder* tree = newRoot(&translator);
    tree->setName(u"Root");
    tree->addItem(2);
    tree->addItem(1);
    PixOrganizerFolderIterator* last = tree->lastChild();
    // Passing the last child as the position puts the sub-folder behind it, for the order 1, 2,
    // Sub.
    PixOrganizerFolder* sub = tree->newFolder(last);
    last->release();
    sub->setName(u"Sub");
    sub->addItem(5);
    PixOrganizerFolderIterator* hidden = tree->findItem(2, false);
    // Item 2 is hidden before the menu is attached, so it gets no entry at first.
    hidden->touch();
    hidden->release();

    std::vector<std::string> lines;
    RecordingMenu menu(&lines);
    tree->attachMenu(&menu, nullptr, 0);
    // Each entry is made and then moved behind the one before it, with 0 for the front. The
    // submenu gets its listener at once but no entries yet.
    const std::vector<std::string> expected = {
        "m:setEmptyText(Folder is Empty)", "m:addGuiMenuUser()", "m:addChoice(item1)=1",
        "m:reorderWidgetRelative(1,0)",    "m:addSubmenu(Sub)=2", "m.2:addGuiMenuUser()",
        "m:reorderWidgetRelative(2,1)",    "m:setMaxClientSize(0,450)"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(menu.entries(), "item1|Sub");
    EXPECT_EQ(translator.calls, (std::vector<std::string>{"beginMenuItems(Root)", "endMenuItems(Root)"}));

    // Choosing an item goes to the translator; opening the sub-folder fills its submenu.
    translator.calls.clear();
    menu.users[0]->activateChoice(&menu, 1);
    RecordingMenu* submenu = menu.submenus[2].get();
    // A submenu is filled when it opens, not when the root's menu is attached, so the translator
    // hears of Sub only now.
    menu.users[0]->onSubMenuOpening(submenu, &menu, 2);
    EXPECT_EQ(submenu->entries(), "item5");
    EXPECT_EQ(translator.calls, (std::vector<std::string>{"itemChosen(1)", "beginMenuItems(Sub)",
                                                          "endMenuItems(Sub)", "menuOpened(Sub)"}));

    // A shown item gets its entry back after the nearest earlier entry; renames reach the entry.
    lines.clear();
    tree->addItem(2);
    EXPECT_EQ(menu.entries(), "item1|item2|Sub");
    sub->setName(u"Renamed");
    // The sub-folder's entry keeps number 2 through the rename; its text is changed in place.
    EXPECT_EQ(menu.texts[2], "Renamed");
    PixOrganizerFolderIterator* one = tree->findItem(1, false);
    tree->deleteItem(one);
    one->release();
    EXPECT_EQ(menu.entries(), "item2|Renamed");

    translator.calls.clear();
    tree->detachMenu();
    // Detaching works down the tree: the root's menu is reported first, then that of the
    // sub-folder.
    EXPECT_EQ(translator.calls, (std::vector<std::string>{"menuDetached(Root)", "menuDetached(Renamed)"}));
    tree->release();
}

TEST_F(OrganizerFolderTest, DeferredMenuOutOfWorldMakesNoEntries)
{
    RecordingTranslator translator;
    PixOrganizerFolder* tree = newRoot(&translator);
    tree->setName(u"Root");
    tree->addItem(1);
    // A deferring folder looks at the client state when a menu is attached. Out of the world it
    // makes no entries, yet the translator still gets its begin and end calls as a pair.
    tree->setDeferMenu(true);
    transition.state = OutZamtaClientStateOutZamta;
    RecordingMenu menu;
    tree->attachMenu(&menu, nullptr, 0);
    EXPECT_EQ(menu.entries(), "");
    EXPECT_EQ(translator.calls, (std::vector<std::string>{"beginMenuItems(Root)", "endMenuItems(Root)"}));
    tree->detachMenu();

    transition.state = OutZamtaClientStateInZamta;
    RecordingMenu inWorld;
    tree->attachMenu(&inWorld, nullptr, 0);
    EXPECT_EQ(inWorld.entries(), "item1");
    tree->detachMenu();
    tree->release();
}

// Knows a record for item 2 alone and keeps the last hash it was asked with, so the test can see
// what the iterator passes in.
class OneRecordTable final : public PixOrganizerItemRecordTable
{
public:
    void* findRecord(u32 hash, u64 itemId) override
    {
        lastHash = hash;
        return itemId == 2 ? &record : nullptr;
    }
    int record = 0;
    u32 lastHash = 0;
};

TEST_F(OrganizerFolderTest, IteratorsWalkTheChildren)
{
    root->addItem(2);
    PixOrganizerFolder* sub = root->newFolder(nullptr);
    sub->setName(u"S");
    // [S] 2
    PixOrganizerFolderIterator* it = root->firstChild();
    EXPECT_EQ(it->type(), OrganizerNodeFolder);
    EXPECT_TRUE(it->subfolder() == sub);
    EXPECT_EQ(it->itemId(), 0u);
    EXPECT_EQ(it->itemRecord(), nullptr);
    // next() moves the iterator itself and returns the record it now stands on, or null past the
    // end.
    const OrganizerFolderRecord* r = it->next();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, OrganizerNodeItem);
    EXPECT_EQ(r->id, 2u);
    // A clone has a position of its own: it stays on item 2 while the first iterator runs past the
    // end.
    PixOrganizerFolderIterator* copy = it->clone();
    EXPECT_TRUE(copy->equals(it));
    EXPECT_EQ(it->next(), nullptr);
    EXPECT_FALSE(it->isValid());
    EXPECT_EQ(it->type(), OrganizerNodeNone);
    EXPECT_FALSE(copy->equals(it));

    OneRecordTable records;
    EXPECT_EQ(copy->itemRecord(), nullptr);
    root->setItemRecordTable(&records, true);
    OneRecordTable other;
    // Ignored while another table is set. Likewise, a table is taken away only by naming that same
    // table, as the two calls with false show.
    root->setItemRecordTable(&other, true);  // one table at a time
    EXPECT_EQ(root->itemRecordTable(), &records);
    EXPECT_EQ(copy->itemRecord(), &records.record);
    EXPECT_EQ(records.lastHash, DoidHash(2));
    root->setItemRecordTable(&other, false);
    EXPECT_EQ(root->itemRecordTable(), &records);
    root->setItemRecordTable(&records, false);
    EXPECT_EQ(root->itemRecordTable(), nullptr);

    PixOrganizerFolderIterator* self = sub->selfIterator();
    // A sub-folder's own iterator stands on its entry in the parent, so folder() gives the parent.
    // The root has no parent and gives null there.
    EXPECT_TRUE(self->folder() == root);
    EXPECT_TRUE(root->contains(self, false));
    PixOrganizerFolderIterator* rootSelf = root->selfIterator();
    EXPECT_EQ(rootSelf->folder(), nullptr);
    EXPECT_TRUE(rootSelf->subfolder() == root);
    EXPECT_EQ(rootSelf->type(), OrganizerNodeFolder);
    EXPECT_TRUE(OrganizerFolderFromFace(root) != nullptr);
    rootSelf->release();
    self->release();
    copy->release();
    it->release();
}

TEST_F(OrganizerFolderTest, IteratorsHeldAtOnceStayApartAndOutliveTheirRoot)
{
    PixOrganizerFolder* other = newRoot();
    // Adding at the front leaves the order 7, 6, 5, so firstChild() stands on 7.
    for (u64 id : {5u, 6u, 7u})
        other->addItem(id);
    // Released and found again, held side by side, and one released only after its root.
    PixOrganizerFolderIterator* first = other->findItem(5, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->itemId(), 5u);
    first->release();
    PixOrganizerFolderIterator* a = other->findItem(6, true);
    PixOrganizerFolderIterator* b = other->findItem(7, true);
    PixOrganizerFolderIterator* c = other->firstChild();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->itemId(), 6u);
    EXPECT_EQ(b->itemId(), 7u);
    EXPECT_EQ(c->itemId(), 7u);
    EXPECT_FALSE(a->equals(b));
    // Equality goes by position, not by object: b and c were made separately and both stand on
    // item 7.
    EXPECT_TRUE(b->equals(c));
    b->release();
    // Made after b was released, so it may take over what b used; a and c must keep their
    // positions all the same.
    PixOrganizerFolderIterator* d = other->findItem(5, true);
    EXPECT_EQ(d->itemId(), 5u);
    EXPECT_EQ(a->itemId(), 6u);
    EXPECT_EQ(c->itemId(), 7u);
    c->release();
    d->release();
    other->release();
    // The iterator is still held when its root is released, so releasing it late must not depend
    // on the caller keeping the root.
    a->release();
    // Each way round: the iterator handed out first, or one made after the first was taken.
    PixOrganizerFolder* third = newRoot();
    third->addItem(8);
    PixOrganizerFolderIterator* lent = third->findItem(8, false);
    PixOrganizerFolderIterator* made = third->findItem(8, false);
    EXPECT_TRUE(lent->equals(made));
    third->release();
    made->release();
    lent->release();

    // A found item tells its folder, also once walked past the end and after a move.
    PixOrganizerFolder* sub = root->newFolder(nullptr);
    sub->addItem(9);
    PixOrganizerFolderIterator* found = root->findItem(9, true);
    ASSERT_NE(found, nullptr);
    // Item 9 is the sub-folder's only child, so next() runs off the end; folder() must still name
    // the sub-folder.
    EXPECT_EQ(found->next(), nullptr);
    EXPECT_TRUE(found->folder() == sub);
    found->release();
    found = root->findItem(9, true);
    root->moveItem(found, nullptr);
    found->release();
    found = root->findItem(9, true);
    EXPECT_TRUE(found->folder() == root);
    // The move to a null target put item 9 at the front of the root, ahead of the sub-folder, so
    // nothing comes before it.
    EXPECT_EQ(found->previous(), nullptr);
    EXPECT_TRUE(found->folder() == root);
    found->release();
}

TEST_F(OrganizerFolderTest, ChangesReachTheRootListener)
{
    PixOrganizerFolder* sub = root->newFolder(nullptr);
    // Read after newFolder(), so that making the folder is not counted as the change under test.
    int before = listener.calls;
    sub->addItem(9);
    EXPECT_GT(listener.calls, before);
    EXPECT_TRUE(root->isDirty());
    EXPECT_TRUE(sub->isDirty());
}

}  // namespace
