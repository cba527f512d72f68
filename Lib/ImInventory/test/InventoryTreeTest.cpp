// The inventory tree and its drawers with a recording host: menus, clicks, drag limits, renames,
// the organizer's folder face and the icon reads.
#include "InventoryTestSupport.h"

#include "ImInventory/InventoryTree.h"
#include "ImQt/ImFunctions.h"
#include "Pob/AccoutrementScriptHelper.h"

#include <QApplication>
#include <QMenu>
#include <QBuffer>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Exercises InventoryTree, its items and its drawers against a RecordingHost, which answers the
// tree's questions and notes its requests. TreeTest gives each test a fresh tree with a root
// folder, already marked loaded, and helpers to add rows and read menus back as text. The tests
// call slots, change model data or send mouse events, then look at the host's lists, the signals
// and the item data. IconTest adds a file system whose reads take effect only once the virtual
// queue is pumped. FakeObject supplies the script's menu entries; it deletes itself in destroy(),
// so it must be created with new.
class FakeObject final : public AccoutrementObject
{
public:
    const WChar* name() override { return u"Hat"; }
    const WChar* iconName() override { return nullptr; }
    const WChar* status() override { return u""; }
    int accoutrementType() override { return 6; }
    bool isWearing() override { return false; }
    bool isUnwearable() override { return false; }
    const WChar* const* menuItemNames() override { return names.data(); }
    int numMenuItems() override { return static_cast<int>(names.size()); }
    // An index beyond the list counts as enabled, so tests can leave disabled empty or shorter
    // than names.
    bool isMenuItemDisabled(int index) override { return index < static_cast<int>(disabled.size()) && disabled[index]; }
    void destroy() override { delete this; }

    // Holds bare pointers, so the texts must outlive the object; the tests use string literals.
    std::vector<const WChar*> names;
    std::vector<bool> disabled;
};

class RecordingHost final : public PixInventoryTreeHost
{
public:
    RecordingHost() { storage = NewOrganizerStorage(); }
    ~RecordingHost() { storage->deleteMe(); }
    AccoutrementObject* accoutrementObjectOfItem(QTreeWidgetItem*) override
    {
        // An empty menu without haveObject stands for an item whose object does not exist yet;
        // setting haveObject gives an object with no entries instead.
        if (menu.empty() && !haveObject)
            return nullptr;
        // Each call makes a new object, which the receiver has to end with destroy().
        auto* o = new FakeObject();
        o->names = menu;
        o->disabled = disabled;
        return o;
    }
    void saveFolderTree(InventoryOrganizerFolder* root) override { saved.push_back(root); }
    PixOrganizerStorage* folderTreeStore() override { return storage->storageFace(); }
    void notePendingEntry(InventoryTree*, u64 poid) override { pending.push_back(poid); }
    // Hands out the address of the pointer rather than its value, so a file system set or cleared
    // later is seen through the same location.
    PiTfsFileSystem* const* iconFileSystemLocation() override { return &fileSystem; }
    bool openNamedUrl(const WChar* name, const std::vector<std::u16string>& args) override
    {
        urls.push_back({name, args});
        return true;
    }
    u64 pilotDoid() override { return 4242; }

    bool haveObject = false;
    std::vector<const WChar*> menu;
    std::vector<bool> disabled;
    OrganizerStorage* storage = nullptr;
    // Holds the folders passed to saveFolderTree(), in call order and without owning them; a test
    // should compare these pointers, not follow them after a deletion.
    std::vector<InventoryOrganizerFolder*> saved;
    std::vector<u64> pending;
    PiTfsFileSystem* fileSystem = nullptr;
    std::vector<std::pair<std::u16string, std::vector<std::u16string>>> urls;
};

class TreeTest : public ::testing::Test
{
protected:
    TreeTest()
    {
        InventoryTestApp();
        // Created in the body and not as a plain member, because a widget needs the application
        // from the line above.
        tree = std::make_unique<InventoryTree>(&host, type());
        root = InventoryOrganizerFolder::newRoot(&host, tree.get());
        tree->setLoaded(true);
    }
    virtual int type() const { return 6; }
    InventoryWidgetItem* addItem(u64 poid, QTreeWidgetItem* parent = nullptr)
    {
        auto* item = new InventoryWidgetItem(&host);
        // The poid is set before the item joins the tree, so findByPoid() depends on the tree
        // picking it up on insertion.
        item->setData(0, InventoryRolePoid, QVariant::fromValue<qulonglong>(poid));
        // The offset keeps entry ids apart from poids: item 7 gets entry 100007, so mixing up the
        // two roles would show.
        item->setData(0, InventoryRoleEntryId, QVariant::fromValue<qulonglong>(poid + 100000));
        item->setText(0, QStringLiteral("Item %1").arg(poid));
        // Either way the item gets an owner, the parent or the tree, so tests do not delete it
        // themselves.
        if (parent != nullptr)
            parent->addChild(item);
        else
            tree->addTopLevelItem(item);
        return item;
    }
    InventoryWidgetFolder* addDrawer(const QString& name, QTreeWidgetItem* parent = nullptr)
    {
        // The cast is unchecked, so parent must be null or a drawer, never an ordinary item.
        auto* p = static_cast<InventoryWidgetFolder*>(parent);
        return InventoryOrganizerFolder::newDrawer(&host, tree.get(), p, name, host.storage->storageFace()->newNodeId())
            ->item();
    }
    std::vector<QString> menuTexts(QMenu* menu)
    {
        std::vector<QString> out;
        // The enabled state becomes part of the text, so one comparison covers order, wording and
        // state; a disabled entry reads "Take off [off]".
        for (QAction* a : menu->actions())
            out.push_back(a->text() + (a->isEnabled() ? QString() : QStringLiteral(" [off]")));
        return out;
    }

    // Declared before the tree so that it is destroyed after it; the tree and its items were given
    // the host's address.
    RecordingHost host;
    std::unique_ptr<InventoryTree> tree;
    InventoryOrganizerFolder* root = nullptr;
};

TEST_F(TreeTest, ItemAndDrawerDefaults)
{
    InventoryWidgetItem* item = addItem(7);
    EXPECT_EQ(item->type(), 1001);
    EXPECT_FALSE(item->flags() & Qt::ItemIsDropEnabled);
    EXPECT_EQ(item->data(0, InventoryRoleLoaded).toInt(), 0);
    EXPECT_EQ(item->data(0, InventoryRoleIsFolder).toInt(), 0);
    EXPECT_EQ(item->data(0, Qt::BackgroundRole).value<QBrush>().color(), ImColor(13));
    EXPECT_EQ(item->pixmap().size(), QSize(32, 32));
    // The pixmap exists from the start at full size but is fully transparent, so a row has room
    // for its icon before one is read.
    EXPECT_EQ(item->pixmap().toImage().pixelColor(5, 5).alpha(), 0);
    InventoryWidgetFolder* drawer = addDrawer(QStringLiteral("Hats"));
    EXPECT_EQ(drawer->type(), 1000);
    EXPECT_TRUE(drawer->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(drawer->data(0, InventoryRoleIsFolder).toInt(), 1);
    // Holds for an unset role as well as for an empty text, because Qt treats null and empty
    // strings as equal.
    EXPECT_EQ(drawer->data(0, InventoryRoleStatus).toString(), QString());
    EXPECT_EQ(drawer->data(0, Qt::BackgroundRole).value<QBrush>().color(), ImColor(12));
    EXPECT_TRUE(drawer->attached);
    EXPECT_TRUE(drawer->isExpanded());
    EXPECT_EQ(tree->columnCount(), 1) << "the manager sets the columns";
    EXPECT_TRUE(tree->isHeaderHidden());
    EXPECT_EQ(tree->dragDropMode(), QAbstractItemView::InternalMove);
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(TreeTest, ItemMenuFollowsTheScriptEntries)
{
    InventoryWidgetItem* item = addItem(7);
    // Without an object: only the disabled "Loading...".
    std::unique_ptr<QMenu> loading(tree->buildContextMenu(item));
    EXPECT_EQ(menuTexts(loading.get()), (std::vector<QString>{QStringLiteral("Loading... [off]")}));

    host.menu = {u"Put on", u"Take off", u"About", u"Dance", u"Give"};
    // Only Give is switched off by the object. Take off is off because the item is not worn, and
    // Dance because the tree does not support it.
    host.disabled = {false, false, false, false, true};
    // The caller owns the returned menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(tree->buildContextMenu(item));
    EXPECT_EQ(menuTexts(menu.get()),
              (std::vector<QString>{QStringLiteral("Put on"), QStringLiteral("Take off [off]"), QStringLiteral("About"),
                                    QStringLiteral("Dance (not supported) [off]"), QStringLiteral("Give [off]")}));

    struct Case
    {
        bool worn;
        bool unwearable;
        int type;
        bool putOn;
        bool takeOff;
    };
    // For type 6 the worn state picks one of the two entries, and unwearable switches both off.
    // The last row differs: type 10 keeps Put on enabled although the item is worn.
    const Case cases[] = {
        {false, false, 6, true, false},
        {true, false, 6, false, true},
        {true, true, 6, false, false},
        {false, true, 6, false, false},
        {true, false, 10, true, false},
    };
    for (const Case& c : cases) {
        item->setData(0, InventoryRoleWorn, c.worn);
        item->setData(0, InventoryRoleUnwearable, c.unwearable);
        item->setData(0, InventoryRoleFolderType, c.type);
        std::unique_ptr<QMenu> m(tree->buildContextMenu(item));
        // The tree's action shows the state set by the latest menu build, so it is read after
        // buildContextMenu(). The object leaves both entries enabled, so only the three roles
        // decide here.
        EXPECT_EQ(tree->action(QStringLiteral("Put on"))->isEnabled(), c.putOn) << c.worn << c.unwearable << c.type;
        EXPECT_EQ(tree->action(QStringLiteral("Take off"))->isEnabled(), c.takeOff) << c.worn << c.unwearable << c.type;
    }
}

TEST_F(TreeTest, OutfitFavouriteMenuNeverListsTakeOffAndBecomesEditable)
{
    InventoryWidgetItem* item = addItem(7);
    item->setData(0, InventoryRoleFolderType, 10);
    host.menu = {u"Put on", u"Take off", u"Rename", u"Delete"};
    std::unique_ptr<QMenu> menu(tree->buildContextMenu(item));
    // For an outfit favourite Take off is left out altogether, not merely disabled as it is for
    // type 6.
    EXPECT_EQ(menuTexts(menu.get()), (std::vector<QString>{QStringLiteral("Put on"), QStringLiteral("Rename"),
                                                           QStringLiteral("Delete")}));
    // Nothing else in this test touches the flags, so building the menu is what makes the item
    // editable.
    EXPECT_TRUE(item->flags() & Qt::ItemIsEditable);
}

TEST_F(TreeTest, DrawerMenuRemoveOnlyWhenEmpty)
{
    InventoryWidgetFolder* drawer = addDrawer(QStringLiteral("Hats"));
    std::unique_ptr<QMenu> empty(tree->buildContextMenu(drawer));
    EXPECT_EQ(menuTexts(empty.get()), (std::vector<QString>{QStringLiteral("Rename"), QStringLiteral("Remove")}));
    addItem(8, drawer);
    std::unique_ptr<QMenu> full(tree->buildContextMenu(drawer));
    EXPECT_EQ(menuTexts(full.get()),
              (std::vector<QString>{QStringLiteral("Rename"), QStringLiteral("Remove (not empty) [off]")}));

    // deleteFolder acts on an empty drawer only, then saves from the parent.
    tree->setContextIndex(tree->indexFromItem(drawer));
    tree->deleteFolder();
    // The drawer still holds item 8, so the first call must leave it in place.
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    InventoryWidgetFolder* second = addDrawer(QStringLiteral("Empty"));
    // Clears what earlier steps may have recorded, so that the save checked below can only come
    // from this deletion.
    host.saved.clear();
    tree->setContextIndex(tree->indexFromItem(second));
    tree->deleteFolder();
    // Back from two top-level drawers to one. The pointer second refers to a deleted drawer from
    // here on.
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    ASSERT_FALSE(host.saved.empty());
    // The removed drawer stood at the top level, so its parent for saving is the root folder.
    EXPECT_EQ(host.saved.back(), root);
}

TEST_F(TreeTest, SlotsOnTheContextItem)
{
    InventoryWidgetItem* item = addItem(77);
    // The spaces and the "&" are there on purpose: both have to be encoded when the text goes into
    // a URL argument.
    item->setText(0, QStringLiteral("Red Hat & co"));
    std::vector<std::u16string> seen;
    QObject::connect(tree.get(), &InventoryTree::userPutOn, [&](QTreeWidgetItem*) { seen.push_back(u"putOn"); });
    QObject::connect(tree.get(), &InventoryTree::userTookOff, [&](QTreeWidgetItem*) { seen.push_back(u"takeOff"); });
    QObject::connect(tree.get(), &InventoryTree::userDeletedOutfit, [&](QTreeWidgetItem*) { seen.push_back(u"delete"); });
    tree->putOn();  // no context index: nothing
    EXPECT_TRUE(seen.empty());
    // The slots take no item; they act on the context index, which has to be set first.
    tree->setContextIndex(tree->indexFromItem(item));
    tree->putOn();
    tree->takeOff();
    tree->deleteOutfit();
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"putOn", u"takeOff", u"delete"}));
    tree->about();
    tree->auction();
    tree->returnAccoutrement();
    ASSERT_EQ(host.urls.size(), 3u);
    EXPECT_EQ(host.urls[0], (std::pair<std::u16string, std::vector<std::u16string>>(u"AboutPoidUrl", {u"77"})));
    EXPECT_EQ(host.urls[1], (std::pair<std::u16string, std::vector<std::u16string>>(u"AuctionItemUrl", {u"77"})));
    EXPECT_EQ(host.urls[2].first, u"ReturnIt");
    ASSERT_EQ(host.urls[2].second.size(), 2u);
    EXPECT_EQ(host.urls[2].second[0], u"77");
    EXPECT_EQ(host.urls[2].second[1].find(u' '), std::u16string::npos) << "the text goes URL-encoded";
    EXPECT_EQ(host.urls[2].second[1].find(u'&'), std::u16string::npos);

    tree->give();
    ASSERT_EQ(host.urls.size(), 4u);
    EXPECT_EQ(host.urls[3].first, u"FindPersonGiveLend");
    // A reference into host.urls: recording another URL could move the vector's contents and leave
    // it dangling.
    const std::vector<std::u16string>& a = host.urls[3].second;
    ASSERT_EQ(a.size(), 9u);
    // The space in the button text is encoded as "+", not as "%20".
    EXPECT_EQ(a[1], u"Find+Matches");
    EXPECT_EQ(a[3], u"4242");
    EXPECT_EQ(a[4], u"Select");
    EXPECT_EQ(a[7], u"doid2");
    EXPECT_NE(a[6].find(u"GiveLend"), std::u16string::npos);
    // The path is XML-escaped, then URL-encoded: "&" became "&amp;", then "%26amp%3b".
    std::u16string path = a[6];
    // Folds A to Z so that "%2F" and "%2f" compare equal; the expected texts below are therefore
    // all lower case.
    for (char16_t& c : path)
        c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
    // Position 0 means the path starts with this text. Undoing the URL encoding gives
    // "/givelend/initiategivelend?doid1=4242&amp;description=", where 4242 is the host's
    // pilotDoid().
    EXPECT_EQ(path.find(u"%2fgivelend%2finitiategivelend%3fdoid1%3d4242%26amp%3bdescription%3d"), 0u);
    // 77 is the context item's poid, and the transaction id is the largest u64, 2^64 - 1.
    EXPECT_NE(path.find(u"%26amp%3bpoidtogive%3d77%26amp%3btransactionid%3d18446744073709551615"), std::u16string::npos);
    EXPECT_NE(path.find(u"initiatortransactiontype%3d9%26amp%3brecipienttransactiontype%3d10"), std::u16string::npos);
}

// Mouse events on the item's row, as the view gets them.
void Click(InventoryTree* tree, QTreeWidgetItem* item, Qt::MouseButton button, bool dbl)
{
    // visualItemRect() gives viewport coordinates, so the events go to the viewport and not to the
    // tree. The row needs a laid-out, shown tree to have a usable rectangle.
    const QPoint p = tree->visualItemRect(item).center();
    QWidget* vp = tree->viewport();
    auto send = [&](QEvent::Type t) {
        // On a release the button is named as the cause but no longer listed among the held ones,
        // as in real Qt events.
        QMouseEvent e(t, QPointF(p), QPointF(vp->mapToGlobal(p)), button,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
        // sendEvent() delivers at once, so signals have fired when it returns and the event can
        // live on the stack.
        QApplication::sendEvent(vp, &e);
    };
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    if (dbl) {
        // Qt reports the second press of a double click as MouseButtonDblClick, so the sequence is
        // press, release, double click, release.
        send(QEvent::MouseButtonDblClick);
        send(QEvent::MouseButtonRelease);
    }
}

TEST_F(TreeTest, OnlyASingleLeftClickToggles)
{
    InventoryWidgetItem* item = addItem(7);
    // Gives the view a real size and layout, without which the row would have no point to click.
    tree->resize(300, 200);
    tree->show();
    int toggles = 0;
    QObject::connect(tree.get(), &InventoryTree::userToggledItem, [&](QTreeWidgetItem*, int) { ++toggles; });
    Click(tree.get(), item, Qt::LeftButton, false);
    EXPECT_EQ(toggles, 1);
    Click(tree.get(), item, Qt::RightButton, false);
    EXPECT_EQ(toggles, 1) << "a right click does not toggle";
    const int before = toggles;
    Click(tree.get(), item, Qt::LeftButton, true);
    EXPECT_EQ(toggles, before + 1) << "the double click adds no toggle beyond its first click";
}

TEST_F(TreeTest, DragDepthLimitsByFolderType)
{
    // Wardrobe (3): drawer d1 at depth 2 holding d2 (depth 3).
    InventoryWidgetFolder* d1 = addDrawer(QStringLiteral("d1"));
    InventoryWidgetFolder* d2 = addDrawer(QStringLiteral("d2"), d1);
    InventoryWidgetFolder* other = addDrawer(QStringLiteral("other"));
    InventoryWidgetItem* item = addItem(9);
    EXPECT_EQ(InventoryTargetDepth(nullptr), 1);
    EXPECT_EQ(InventoryTargetDepth(other), 2);
    EXPECT_EQ(InventoryTargetDepth(d2), 3);
    EXPECT_EQ(InventoryDrawerExtraDepth(d1), 1);
    EXPECT_EQ(InventoryDrawerExtraDepth(d2), 0);
    EXPECT_EQ(tree->maximumDepth(), 3);
    // In other, d1 would stand at depth 3 and its child d2 at 4, one more than the maximum of 3.
    EXPECT_FALSE(tree->dropAllowed({d1}, other)) << "a drawer with a sub-drawer into a depth-2 drawer";
    // d2 has no sub-drawers, so it ends at depth 3 and still fits.
    EXPECT_TRUE(tree->dropAllowed({d2}, other)) << "an empty drawer into a depth-2 drawer";
    EXPECT_TRUE(tree->dropAllowed({item}, d2)) << "items go down to depth 3";
    // At the top level d1 stands at depth 2 and d2 at 3, so the limit is met exactly.
    EXPECT_TRUE(tree->dropAllowed({d1}, nullptr));
    // The item alone would be allowed there; one entry that does not fit refuses the whole
    // selection.
    EXPECT_FALSE(tree->dropAllowed({item, d1}, other));
}

TEST(InventoryTreeDepth, MaximumByType)
{
    InventoryTestApp();
    RecordingHost host;
    // Pairs of folder type and expected maximum depth.
    const std::pair<int, int> cases[] = {{0, 7}, {4, 3}, {6, 3}, {10, 3}, {11, 0}, {13, 0}};
    for (auto [type, depth] : cases) {
        InventoryTree tree(&host, type);
        EXPECT_EQ(tree.maximumDepth(), depth) << type;
    }
    // The same drop, one plain item to the top level, is tried with type 0, whose maximum is 7,
    // and type 11, whose maximum is 0.
    InventoryTree gear(&host, 0);
    InventoryTree looks(&host, 11);
    InventoryWidgetItem* a = new InventoryWidgetItem(&host);
    gear.addTopLevelItem(a);
    EXPECT_TRUE(gear.dropAllowed({a}, nullptr));
    InventoryWidgetItem* b = new InventoryWidgetItem(&host);
    looks.addTopLevelItem(b);
    EXPECT_FALSE(looks.dropAllowed({b}, nullptr)) << "no rearranging in a tree of depth 0";
}

TEST_F(TreeTest, RenamingAnOutfitInPlace)
{
    InventoryWidgetItem* item = addItem(7);
    item->setData(0, InventoryRoleFolderType, 10);
    item->setData(0, InventoryRoleLoaded, 1);
    item->setData(0, InventoryRoleChanged, 0);  // as after a save
    // The item must be editable for the rename, and the check after it shows that the flag is
    // taken away again.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    int renamed = 0;
    QObject::connect(tree.get(), &InventoryTree::outfitRenamed, [&](QTreeWidgetItem*) { ++renamed; });
    host.saved.clear();
    // Goes through the model with EditRole, the way a Qt item delegate commits an editor's text. A
    // tree widget item keeps edit and display text as one value, so text(0) shows the result.
    tree->model()->setData(tree->indexFromItem(item), QStringLiteral("Gala"), Qt::EditRole);
    EXPECT_EQ(item->text(0), QStringLiteral("Gala"));
    EXPECT_EQ(item->data(0, InventoryRoleChanged).toInt(), 1);
    EXPECT_EQ(renamed, 1);
    // The exact comparison proves that the editable flag is gone, so renaming is allowed once and
    // has to be enabled anew.
    EXPECT_EQ(item->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    EXPECT_FALSE(host.saved.empty()) << "a top-level item saves from the root";

    // Not an outfit favourite: renamed text, no signal.
    InventoryWidgetItem* plain = addItem(8);
    plain->setData(0, InventoryRoleFolderType, 6);
    plain->setData(0, InventoryRoleLoaded, 1);
    plain->setData(0, InventoryRoleChanged, 0);
    plain->setFlags(plain->flags() | Qt::ItemIsEditable);
    tree->model()->setData(tree->indexFromItem(plain), QStringLiteral("X"), Qt::EditRole);
    // The count is still 1 from the first item: the edit on a type 6 item emitted nothing.
    EXPECT_EQ(renamed, 1);
}

TEST_F(TreeTest, RenamingADrawerToAnEmptyTextKeepsTheOldName)
{
    InventoryWidgetFolder* drawer = addDrawer(QStringLiteral("Hats"));
    tree->model()->setData(tree->indexFromItem(drawer), QString(), Qt::EditRole);
    // The empty text is turned down inside setData(), so the model never shows a nameless drawer.
    EXPECT_EQ(drawer->text(0), QStringLiteral("Hats"));
    // Cleared after the refused rename, so the save checked below belongs to the change to "Caps".
    host.saved.clear();
    tree->model()->setData(tree->indexFromItem(drawer), QStringLiteral("Caps"), Qt::EditRole);
    EXPECT_EQ(drawer->text(0), QStringLiteral("Caps"));
    EXPECT_EQ(drawer->data(0, InventoryRoleChanged).toInt(), 1);
    EXPECT_FALSE(host.saved.empty());
}

TEST_F(TreeTest, FolderFaceForTheOrganizer)
{
    PixOrganizerFolder* f = root;
    PixOrganizerFolder* drawer = f->addLoadedFolder(u"Hats", 12);
    ASSERT_NE(drawer, nullptr);
    // The arguments are node id, poid and entry number; they come back below through childInfo(),
    // findByPoid() and the item's roles.
    EXPECT_TRUE(drawer->addLoadedItem(13, 501, 2.5));
    // 501 sits in the drawer, not in the root, so a poid has to be unique in the whole tree and
    // not only within one folder.
    EXPECT_FALSE(f->addLoadedItem(14, 501, 0)) << "a poid already in the tree";
    EXPECT_TRUE(f->addLoadedItem(15, 502, 0));
    // Each accepted item is announced to the host once, in order of loading; the refused second
    // 501 leaves no trace.
    EXPECT_EQ(host.pending, (std::vector<u64>{501, 502}));
    EXPECT_EQ(std::u16string(drawer->name()), u"Hats");
    EXPECT_EQ(drawer->nodeId(), 12u);
    QTreeWidgetItem* item = tree->findByPoid(501);
    ASSERT_NE(item, nullptr);
    // A loaded entry brings only ids and a number, so the item shows this text at first.
    EXPECT_EQ(item->text(0), QStringLiteral("Loading..."));
    EXPECT_EQ(item->data(0, InventoryRoleEntryNumber).toDouble(), 2.5);

    PixOrganizerFolder* sub = nullptr;
    u64 itemId = 0, nodeId = 0;
    double time = 0;
    // Starts as true and is passed to each call, but the test does not check what comes back in
    // it.
    bool dirty = true;
    ASSERT_TRUE(f->childInfo(0, &sub, &itemId, &nodeId, &time, &dirty));
    EXPECT_EQ(sub, drawer);
    EXPECT_EQ(nodeId, 12u);
    ASSERT_TRUE(f->childInfo(1, &sub, &itemId, &nodeId, &time, &dirty));
    // The pointer still held the drawer from the call before, so childInfo() has to write null for
    // a plain item.
    EXPECT_EQ(sub, nullptr);
    EXPECT_EQ(itemId, 502u);
    EXPECT_EQ(nodeId, 15u);
    // The root has two children, so index 2 is past the end and the call reports false.
    EXPECT_FALSE(f->childInfo(2, &sub, &itemId, &nodeId, &time, &dirty));
    ASSERT_TRUE(drawer->childInfo(0, &sub, &itemId, &nodeId, &time, &dirty));
    EXPECT_EQ(itemId, 501u);
    EXPECT_EQ(time, 2.5);

    // Dirty flags climb to the root; changed flags need an attached folder.
    f->clearSubtreeDirty();
    drawer->clearSubtreeDirty();
    drawer->setSubtreeDirty();
    EXPECT_TRUE(f->isDirty());
    drawer->setEntryDirty();
    EXPECT_TRUE(drawer->entryDirty());
    drawer->clearEntryDirty();
    EXPECT_FALSE(drawer->entryDirty());
    item->setData(0, InventoryRoleChanged, 1);
    // The argument is the child's position in the drawer, and the call resets the changed role on
    // the item itself.
    drawer->clearChildDirty(0);
    EXPECT_EQ(item->data(0, InventoryRoleChanged).toInt(), 0);
    // An item with poid 0 is not a child the organizer can store.
    addItem(0);
    // Index 2 now exists, unlike in the earlier check, yet it is still refused because the item's
    // poid is 0.
    EXPECT_FALSE(f->childInfo(2, &sub, &itemId, &nodeId, &time, &dirty));
}

TEST_F(TreeTest, FindsItemsByPoidThroughChangesMovesAndRemovals)
{
    InventoryWidgetFolder* drawer = addDrawer(QStringLiteral("Hats"));
    InventoryWidgetItem* a = addItem(11, drawer);
    InventoryWidgetItem* b = addItem(12);
    EXPECT_EQ(tree->findByPoid(11), a);
    EXPECT_EQ(tree->findByPoid(12), b);
    EXPECT_EQ(tree->findByPoid(13), nullptr);
    // Changing the role on an item already in the tree must drop the old poid and enter the new
    // one.
    b->setData(0, InventoryRolePoid, QVariant::fromValue<qulonglong>(13));
    EXPECT_EQ(tree->findByPoid(12), nullptr);
    EXPECT_EQ(tree->findByPoid(13), b);
    // A move: out of the drawer, into the top level.
    QTreeWidgetItem* moved = drawer->takeChild(0);
    // After takeChild() the item belongs to nobody until this call gives it to the tree again.
    tree->addTopLevelItem(moved);
    EXPECT_EQ(tree->findByPoid(11), a);
    // Deleting an item directly must also clear its entry, or the next lookup would return a
    // dangling pointer.
    delete a;
    EXPECT_EQ(tree->findByPoid(11), nullptr);
    // A drawer leaving takes its items' entries with it.
    InventoryWidgetItem* c = addItem(14, drawer);
    (void)c;
    // Releasing the folder removes the drawer together with item 14, so neither pointer may be
    // used afterwards.
    drawer->organizerFolder()->release();
    EXPECT_EQ(tree->findByPoid(14), nullptr);
}

TEST(InventoryIconPath, Rule)
{
    struct Case
    {
        std::u16string name;
        std::u16string path;
    };
    // Names become lower case and get a leading slash. Under changeme/icons the folder becomes
    // /resources/changeme/iconspng and .bmp turns into .png. Dots inside a name, as in "a..b", do
    // no harm, and 300 letters are cut to 191, which makes 192 characters with the slash.
    const Case cases[] = {
        {u"ChangeMe/Icons/Hat.bmp", u"/resources/changeme/iconspng/hat.png"},
        {u"changeme/icons/hat.png", u"/resources/changeme/iconspng/hat.png"},
        {u"shirt", u"/shirt"},
        {u"Icons/Big Shirt.PNG", u"/icons/big shirt.png"},
        {u"a..b/c", u"/a..b/c"},
        {std::u16string(300, u'x'), u"/" + std::u16string(191, u'x')},
    };
    for (const Case& c : cases) {
        std::u16string path;
        ASSERT_TRUE(InventoryIconPath(c.name, &path)) << std::string(c.name.begin(), c.name.end());
        EXPECT_EQ(path, c.path);
    }
}

TEST(InventoryIconPath, NamesLeavingTheIconFoldersAreRefusedWithALine)
{
    LogLines log;
    // The explicit length 8 keeps the zero character and the text behind it; built from the plain
    // literal, the string would end after "ok".
    const std::u16string refused[] = {u"../x", u"/etc/x", std::u16string(u"ok\0/../x", 8), u"a/../../b",
                                      u"changeme/icons/..", u"\\etc\\x", u""};
    for (const std::u16string& name : refused) {
        std::u16string path = u"unchanged";
        EXPECT_FALSE(InventoryIconPath(name, &path));
        // On refusal the output must stay untouched, not be emptied.
        EXPECT_EQ(path, u"unchanged");
    }
    // One line for each of the seven names, the empty one included.
    EXPECT_EQ(log.count(u"InventoryWidget: icon name refused: "), 7);
}

class IconTest : public TreeTest
{
protected:
    IconTest()
    {
        fs.setEventQueue(vq.queue());
        // The tree was already built by the base fixture with no file system; this works because
        // the host gives out the pointer's address.
        host.fileSystem = &fs;
    }
    void pump()
    {
        // The rounds must suffice for the longest case here, a first read followed by three
        // retries.
        for (int i = 0; i < 12; ++i)
            vq.advance(0);
    }
    VirtualQueue vq;
    MemFileSystem fs;
};

TEST_F(IconTest, LoadsTheIconFromTheFileSystem)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(QColor(200, 10, 10));
    QByteArray png;
    {
        // The inner block ends the buffer's life before the bytes are used.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // The size is passed explicitly because PNG data contains zero bytes, which would cut short a
    // string built from the pointer alone.
    fs.putFile(u"/resources/changeme/iconspng/hat.png", std::string(png.constData(), static_cast<size_t>(png.size())));
    InventoryWidgetItem* item = addItem(7);
    // The mixed-case .bmp name must lead to the lower-case .png file stored above, by the rule
    // tested under InventoryIconPath.
    item->setIconName(u"ChangeMe/Icons/Hat.bmp");
    pump();
    // Zero retries means the first read already gave a usable image.
    EXPECT_EQ(item->retryCount(), 0);
    const QImage shown = item->icon(0).pixmap(32, 32).toImage();
    EXPECT_EQ(shown.pixelColor(16, 16), QColor(200, 10, 10));
}

TEST_F(IconTest, AFileThatIsNoImageIsTriedFourTimes)
{
    LogLines log;
    fs.putFile(u"/shirt", "not an image");
    InventoryWidgetItem* item = addItem(7);
    item->setIconName(u"shirt");
    pump();
    // The read itself succeeds each time and only the conversion fails: one first try and three
    // retries make four lines, while retryCount() counts just the retries.
    EXPECT_EQ(log.count(u"Failed to load icon for InventoryWidget: Failed to convert data to pixmap"), 4);
    EXPECT_EQ(item->retryCount(), 3);
    EXPECT_EQ(item->pixmap().toImage().pixelColor(5, 5).alpha(), 0) << "keeps its transparent pixmap";
}

TEST_F(IconTest, RefusedScriptIconNamesStartNoRead)
{
    LogLines log;
    // If a name were shortened to "/x" instead of refused, this file would be read and fail to
    // convert; the zero count below rules that out.
    fs.putFile(u"/x", "whatever");
    InventoryWidgetItem* item = addItem(7);
    // The length 3 keeps the zero character and the "y" after it in the third name.
    for (const std::u16string& name : {std::u16string(u"../x"), std::u16string(u"/etc/x"), std::u16string(u"x\0y", 3)})
        item->setIconName(name);
    pump();
    EXPECT_EQ(log.count(u"InventoryWidget: icon name refused: "), 3);
    EXPECT_EQ(log.count(u"Failed to load icon for InventoryWidget: "), 0);
    // A refused name is not remembered either, so no later step has a path to read.
    EXPECT_TRUE(item->iconPath().empty());
}

TEST_F(IconTest, WithoutAFileSystemNoIconIsRequested)
{
    // Cleared before the name is set, since setting the name is what starts a read.
    host.fileSystem = nullptr;
    LogLines log;
    InventoryWidgetItem* item = addItem(7);
    item->setIconName(u"shirt");
    pump();
    // The path is still worked out and kept; only the read is left out, and no failure is logged
    // for it.
    EXPECT_EQ(item->iconPath(), u"/shirt");
    EXPECT_EQ(log.count(u"Failed to load icon for InventoryWidget: "), 0);
}

}  // namespace
