// The folder view on the landed tree and list elements over the recording desktop.
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "GuiElement/GuiElementNativeListView1.h"
#include "GuiElement/GuiElementNativeTreeView1.h"
#include "GuiElement/test/NativeElementFixture.h"
#include "Organizer/OrganizerStorage.h"
#include "Organizer/PoxOrganizerFolder.h"
#include "OrganizerUi/OrganizerFolderViewMan.h"
#include "OrganizerUiDoubles.h"
#include "TestLogCapture.h"
#include "UiWin32/Win32Messages.h"
#include "VirtualQueue.h"

namespace {

// Records what the view asks; items are labelled "item <id>".
class RecordingController final : public PixOrganizerViewController
{
public:
    // True means no label was written: for entries other than items the three outputs stay
    // untouched, and the tests then see a folder under its own name, as in "item 1|X". False means
    // text and both icons were filled.
    bool entryLabel(PixOrganizerFolderIterator* at, bool, WChar* text, int* icon, int* selected) override
    {
        if (at->type() != OrganizerNodeItem)
            return true;
        // count() is asked first, so operator[] runs only for ids that are present and the map
        // gains no empty labels.
        const std::string s = labels.count(at->itemId()) ? labels[at->itemId()] : "item " + std::to_string(at->itemId());
        // Each char is widened on its own, which is right for plain ASCII labels only.
        std::u16string u(s.begin(), s.end());
        SnprintfU(text, OrganizerEntryLabelSize, u"%s", u.c_str());
        *icon = *selected = 5;
        return false;
    }
    // Logs how many entries were offered, before answering, so a refused deletion would be logged
    // too.
    bool deleteEntries(PixOrganizerEntryEnumeration* e) override
    {
        log.push_back("delete " + std::to_string(e->count()));
        return agreeDelete;
    }
    bool entryActivated(PixOrganizerFolderIterator*) override { return true; }
    bool acceptDrop(PixOrganizerFolderIterator*, PixOrganizerFolderIterator*) override { return true; }
    bool canEdit(PixOrganizerFolderIterator*) override { return allowEdit; }
    // Logs before it answers, so a refused edit leaves a line as well. A folder is logged with
    // item id 0, which gives "edited 0 Renamed".
    bool labelEdited(PixOrganizerFolderIterator* at, const WChar* text) override
    {
        log.push_back("edited " + std::to_string(at->itemId()) + " " + NarrowText(text));
        return acceptLabel;
    }
    // Keeps one count per report, so the size of the vector tells how often the view reported a
    // selection.
    void selectionChanged(PixOrganizerEntryEnumeration* e) override { selections.push_back(e->count()); }
    // Reads the first entry as a folder, so the enumeration must not be empty or start with an
    // item.
    void folderShown(PixOrganizerEntryEnumeration* e) override
    {
        log.push_back("shown " + NarrowText(e->nth(0)->subfolder()->name()));
    }
    std::map<u64, std::string> labels;
    Lines log;
    std::vector<u32> selections;
    // The controller agrees to everything by default; a test turns off one answer to see the
    // refusal.
    bool agreeDelete = true, allowEdit = true, acceptLabel = true;
};

// Joins one folder view to a real tree element, one list element, two root folders "A" and "B" and
// the recording controller. The tests change folders directly or call the view, then compare the
// text of the tree, the list and the stored folders. Clock and event queue both come from vq, so
// queued work waits until a test advances it.
class FolderViewTest : public NativeElementFixture
{
protected:
    void SetUp() override
    {
        // Must come first: the element maker used below is set up by the base fixture.
        NativeElementFixture::SetUp();
        envStore = NewHashingEnvironment();
        env = envStore->environment();
        SetClusterTimeClock(env, &vq.clock);
        // The queue goes into the environment before the view receives that environment, so the
        // view's deferred refresh lands where vq.advance() can run it.
        env->setVariable(EventQueueEnvName, vq.queue(), true);
        storage = NewOrganizerStorage();
        storage->setClock(&vq.clock);
        tree = maker->createNewNativeTreeViewElement();
        list = maker->createNewNativeListViewElement();
        tree->setTreeViewRunMode(RunModeOperating);
        list->setListViewRunMode(RunModeOperating);
        view = NewOrganizerFolderViewMan();
        // Environment, tree and list are all handed over before the view is set operating.
        view->setEnvironment(env);
        view->setTree(tree);
        view->setLists(list, nullptr);
        view->setRunMode(RunModeOperating);
        face = view->folderViewFace();
        face->setController(&controller);
        // The roots exist from here on but are not shown; each test adds the ones it needs with
        // addRootFolder().
        a = newRoot(u"A");
        b = newRoot(u"B");
    }
    // Takes things down from user to used: the view before the folders it shows, the folders
    // before their storage, and the environment after all of them. The elements belong to the base
    // fixture, which goes last.
    void TearDown() override
    {
        view->setRunMode(RunModeFrozen);
        view->deleteMe();
        a->release();
        b->release();
        storage->deleteMe();
        envStore->deleteMe();
        NativeElementFixture::TearDown();
    }
    // The caller gets a reference to the folder's face and has to release it, as TearDown() does
    // for both roots. Environment and storage are set before the folder starts operating, and the
    // name after that.
    PixOrganizerFolder* newRoot(const WChar* name)
    {
        PoxOrganizerFolder* f = NewOrganizerRootFolder();
        f->setEnvironment(env);
        f->setStorage(storage->storageFace());
        f->setRunMode(RunModeOperating);
        f->folderFace()->setName(name);
        return f->folderFace();
    }
    // The tree as "text(child child)" for every top-level item.
    std::string treeText(UiTreeViewItemId parent = 0)
    {
        std::string out;
        // Parent 0 stands for the top level, and item id 0 ends the row of siblings.
        for (UiTreeViewItemId i = tree->firstChild(parent); i != 0; i = tree->nextSibling(i)) {
            if (!out.empty())
                out += " ";
            out += NarrowText(tree->itemText(i));
            // The recursion gives nested brackets: X inside Y inside A reads "A(Y(X))". A leaf
            // yields an empty string and so gets no brackets.
            const std::string inner = treeText(i);
            if (!inner.empty())
                out += "(" + inner + ")";
        }
        return out;
    }
    std::string listText()
    {
        std::string out;
        // Walks by position, so the text shows the displayed order; the bar is put before every
        // entry except the first.
        for (int i = 0; i < list->numItems(); ++i)
            out += (i ? "|" : "") + NarrowText(list->itemText(list->itemAt(i)));
        return out;
    }
    // Searches depth first and returns the first item with this text, or 0 if there is none. A
    // parent is tested before its children, so names must differ within a test for the lookup to
    // be unambiguous.
    UiTreeViewItemId treeItem(const std::string& text, UiTreeViewItemId parent = 0)
    {
        for (UiTreeViewItemId i = tree->firstChild(parent); i != 0; i = tree->nextSibling(i)) {
            if (NarrowText(tree->itemText(i)) == text)
                return i;
            if (UiTreeViewItemId found = treeItem(text, i))
                return found;
        }
        return 0;
    }
    // Adds a named folder behind the present children: X and then Y give "A(X Y)". The iterator is
    // released without a null test, so lastChild() has to return one for an empty parent too. The
    // tests do not release the folder returned.
    PixOrganizerFolder* sub(PixOrganizerFolder* parent, const WChar* name)
    {
        PixOrganizerFolderIterator* last = parent->lastChild();
        PixOrganizerFolder* f = parent->newFolder(last);
        last->release();
        f->setName(name);
        return f;
    }
    // Selects the folder in the tree, and the view fills the list and reports "shown" in response.
    // The folder must lie under an added root. The iterator is the caller's to release.
    void show(PixOrganizerFolder* folder)
    {
        PixOrganizerFolderIterator* self = folder->selfIterator();
        face->selectInTree(self);
        self->release();
    }

    VirtualQueue vq;
    PoxHashingEnvironment* envStore = nullptr;
    PixEnvironment* env = nullptr;
    OrganizerStorage* storage = nullptr;
    PixGuiElementTreeView* tree = nullptr;
    PixGuiElementListView* list = nullptr;
    OrganizerFolderViewMan* view = nullptr;
    PixOrganizerFolderView* face = nullptr;
    RecordingController controller;
    PixOrganizerFolder* a = nullptr;
    PixOrganizerFolder* b = nullptr;
};

TEST_F(FolderViewTest, TreeAndListFollowTheFolders)
{
    // The folders are partly filled before the roots are added, so the test covers both reading
    // existing contents and following later changes.
    a->addItem(1);
    PixOrganizerFolder* x = sub(a, u"X");
    x->addItem(2);
    face->addRootFolder(a);
    face->addRootFolder(b);
    EXPECT_EQ(treeText(), "A(X) B");
    show(a);
    EXPECT_EQ(listText(), "item 1|X");
    EXPECT_EQ(controller.log.back(), "shown A");

    // A new item goes to the front and a new folder from sub() to the end, hence "item 3|item
    // 1|X|Y".
    a->addItem(3);
    PixOrganizerFolder* y = sub(a, u"Y");
    EXPECT_EQ(treeText(), "A(X Y) B");
    EXPECT_EQ(listText(), "item 3|item 1|X|Y");
    // Changing the map tells the view nothing; the new label appears only once refreshEntry()
    // makes it ask the controller again.
    controller.labels[3] = "three";
    PixOrganizerFolderIterator* three = a->findItem(3, false);
    face->refreshEntry(three);
    three->release();
    EXPECT_EQ(listText(), "three|item 1|X|Y");
    PixOrganizerFolderIterator* one = a->findItem(1, false);
    // Deletes through the folder, not through the view, so the list has to learn of it from the
    // folder.
    a->deleteItem(one);
    one->release();
    EXPECT_EQ(listText(), "three|X|Y");
    // Moving X into Y changes the tree once.
    PixOrganizerFolderIterator* xAt = a->findFolder(x, false);
    // X leaves the shown folder A, so it goes from the list as well. Its item 2 appears nowhere,
    // since the tree shows folders only and the list shows A.
    y->moveItem(xAt, nullptr);
    xAt->release();
    EXPECT_EQ(treeText(), "A(Y(X)) B");
    EXPECT_EQ(listText(), "three|Y");

    // Only the view lets go of the roots; the folders themselves live until TearDown() releases
    // them. The list empties because the folder it showed is gone.
    face->removeAllRootFolders();
    EXPECT_EQ(treeText(), "");
    EXPECT_EQ(listText(), "");
}

TEST_F(FolderViewTest, LabelsAreEditedThroughTheController)
{
    a->addItem(1);
    sub(a, u"X");
    face->addRootFolder(a);
    show(a);
    // The view's face also implements the callback interfaces of both elements. The casts reach
    // them so that the test can call what an element would call; a failed cast gives null, which
    // the assertions catch before use.
    auto* treeUser = dynamic_cast<PixGuiElementTreeViewUser*>(face);
    auto* listUser = dynamic_cast<PixGuiElementListViewUser*>(face);
    ASSERT_NE(treeUser, nullptr);
    ASSERT_NE(listUser, nullptr);
    // The list reads "item 1|X", so position 0 is the item and position 1 the folder.
    const UiListViewItemId itemEntry = list->itemAt(0);
    const UiListViewItemId folderEntry = list->itemAt(1);
    EXPECT_TRUE(listUser->onListViewBeginLabelEdit(itemEntry));
    controller.allowEdit = false;
    EXPECT_FALSE(listUser->onListViewBeginLabelEdit(itemEntry));
    // A folder takes the accepted text; a refused one changes nothing.
    EXPECT_TRUE(listUser->onListViewEndLabelEdit(folderEntry, u"Renamed"));
    EXPECT_EQ(treeText(), "A(Renamed)");
    controller.acceptLabel = false;
    // False tells the tree element to drop the typed text, and the folder keeps its name.
    EXPECT_FALSE(treeUser->onTreeViewEndLabelEdit(treeItem("Renamed"), u"Other"));
    EXPECT_EQ(treeText(), "A(Renamed)");
    // The refused "Other" is logged too, while the two questions whether editing may begin leave
    // no line.
    EXPECT_EQ(controller.log, (Lines{"shown A", "edited 0 Renamed", "edited 0 Other"}));
}

TEST_F(FolderViewTest, DeleteKeyInTheListAndTheTree)
{
    PixOrganizerFolder* empty = sub(a, u"Empty");
    PixOrganizerFolder* full = sub(a, u"Full");
    // One item is enough to make the folder count as not empty.
    full->addItem(9);
    face->addRootFolder(a);
    show(a);
    auto* listUser = dynamic_cast<PixGuiElementListViewUser*>(face);
    // Position 0 is "Empty" and position 1 "Full". Both are selected, so the controller hears of 2
    // entries although only one folder is then removed.
    list->setSelected(0);
    list->setSelected(1);
    listUser->onListViewDeleteKey();
    // The controller is told; only the folder without children goes.
    EXPECT_EQ(controller.log.back(), "delete 2");
    EXPECT_EQ(treeText(), "A(Full)");
    // Only marks the variable as used; its folder has just been taken out of the tree.
    static_cast<void>(empty);

    // In the tree only when allowed, and only an empty sub-folder.
    auto* treeUser = dynamic_cast<PixGuiElementTreeViewUser*>(face);
    tree->selectItem(treeItem("Full"));
    EXPECT_FALSE(treeUser->onTreeViewDeleteKey(OrganizerDeleteKey));
    view->setAllowTreeDelete(true);
    // True says that the key was handled, not that something was deleted: "Full" still holds item
    // 9 and stays.
    EXPECT_TRUE(treeUser->onTreeViewDeleteKey(OrganizerDeleteKey));
    EXPECT_EQ(treeText(), "A(Full)");
    // With its only item gone the folder is empty, and the same key now removes it.
    PixOrganizerFolderIterator* nine = full->findItem(9, false);
    full->deleteItem(nine);
    nine->release();
    tree->selectItem(treeItem("Full"));
    EXPECT_TRUE(treeUser->onTreeViewDeleteKey(OrganizerDeleteKey));
    EXPECT_EQ(treeText(), "A");
    // The selection passes from the deleted folder to its parent.
    EXPECT_EQ(tree->selectedItem(), treeItem("A"));
}

TEST_F(FolderViewTest, SortPutsFoldersFirstThenLabelsAndStoresTheOrder)
{
    controller.labels = {{1, "b"}, {2, "a"}};
    a->addItem(1);
    sub(a, u"z");
    a->addItem(2);
    face->addRootFolder(a);
    show(a);
    // Item 2 was added later and so stands in front of item 1, with the folder behind both.
    ASSERT_EQ(listText(), "a|b|z");
    face->sortList();
    EXPECT_EQ(listText(), "z|a|b");
    // Tree() prints item ids and puts folders in brackets. Ids 2 and 1 carry the labels "a" and
    // "b", so the folder itself now holds the order the list shows.
    EXPECT_EQ(Tree(a), "[z] 2 1");
}

TEST_F(FolderViewTest, DropsWithinAndAcrossRoots)
{
    PixOrganizerFolder* x = sub(a, u"X");
    PixOrganizerFolder* inner = sub(x, u"Inner");
    PixOrganizerFolder* y = sub(a, u"Y");
    a->addItem(1);
    face->addRootFolder(a);
    face->addRootFolder(b);
    IteratorList dragged;
    // The list is given the iterator and the test does not release it, unlike the three targets
    // below.
    dragged.items.push_back(a->findFolder(x, false));
    PixOrganizerFolderIterator* innerAt = x->findFolder(inner, false);
    PixOrganizerFolderIterator* yAt = a->findFolder(y, false);
    PixOrganizerFolderIterator* bSelf = b->selfIterator();
    // Not into its own sub-folder; across roots only when allowed.
    EXPECT_FALSE(view->acceptsDrop(&dragged, innerAt));
    // acceptsDrop() only answers and moves nothing, so the same dragged entry can be tried on one
    // target after another.
    EXPECT_TRUE(view->acceptsDrop(&dragged, yAt));
    EXPECT_FALSE(view->acceptsDrop(&dragged, bSelf));
    face->setAcceptCrossRootDrops(true);
    EXPECT_TRUE(view->acceptsDrop(&dragged, bSelf));
    // A maximum depth: Y is at depth 2, X (with Inner) has depth 1.
    face->setMaxDepth(3);
    // Below Y the levels would be A 1, Y 2, X 3, Inner 4, so a limit of 3 refuses the drop and 4
    // allows it.
    EXPECT_FALSE(view->acceptsDrop(&dragged, yAt));
    face->setMaxDepth(4);
    EXPECT_TRUE(view->acceptsDrop(&dragged, yAt));

    // This call does the move, and X takes Inner along.
    EXPECT_TRUE(view->dropOnTree(&dragged, yAt, OrganizerTreeDropOnto));
    EXPECT_EQ(Tree(a), "1 [Y [X [Inner]]]");
    EXPECT_EQ(treeText(), "A(Y(X(Inner))) B");
    innerAt->release();
    yAt->release();
    bSelf->release();
}

TEST_F(FolderViewTest, TheRefreshAfterDropsIsOneEventThatSelectsTheFirstItem)
{
    a->addItem(1);
    a->addItem(2);
    sub(a, u"X");
    face->addRootFolder(a);
    // show() is not called here, so nothing is selected and the selection made by the later
    // refresh can be seen.
    ASSERT_EQ(tree->selectedItem(), 0u);
    IteratorList dragged;
    dragged.items.push_back(a->findItem(1, false));
    PixOrganizerFolderIterator* target = a->findItem(2, false);
    // The order starts as 2 1 [X]. Dropping item 1 before item 2 gives 1 2 [X], and dropping it
    // after item 2 gives 2 1 [X] again.
    EXPECT_TRUE(view->dropOnTree(&dragged, target, OrganizerTreeDropBefore));
    EXPECT_TRUE(view->dropOnTree(&dragged, target, OrganizerTreeDropAfter));
    // The folders have already changed, but the refresh still waits in the queue.
    EXPECT_EQ(tree->selectedItem(), 0u);
    // Two drops, one refresh: one report of the list selection.
    const size_t before = controller.selections.size();
    // Advancing by zero runs what is already due without moving the clock.
    vq.advance(0.0);
    EXPECT_EQ(tree->selectedItem(), treeItem("A"));
    EXPECT_EQ(controller.selections.size(), before + 1);
    EXPECT_EQ(Tree(a), "2 1 [X]");
    target->release();
}

}  // namespace

namespace {

TEST_F(FolderViewTest, ListDropsGoBeforeTheTargetOrToTheEnd)
{
    // Each new item goes to the front, so adding 3, 2, 1 gives the order 1 2 3.
    a->addItem(3);
    a->addItem(2);
    a->addItem(1);
    face->addRootFolder(a);
    show(a);
    ASSERT_EQ(Tree(a), "1 2 3");
    IteratorList dragged;
    dragged.items.push_back(a->findItem(1, false));
    // A null target means the end of the shown folder.
    EXPECT_TRUE(view->dropOnList(&dragged, nullptr));
    EXPECT_EQ(Tree(a), "2 3 1");
    EXPECT_EQ(listText(), "item 2|item 3|item 1");
    PixOrganizerFolderIterator* three = a->findItem(3, false);
    dragged.clear();
    dragged.items.push_back(a->findItem(1, false));
    // Item 1 goes in front of the target: 2 3 1 becomes 2 1 3.
    EXPECT_TRUE(view->dropOnList(&dragged, three));
    EXPECT_EQ(Tree(a), "2 1 3");
    PixOrganizerFolderIterator* two = a->findItem(2, false);
    dragged.clear();
    dragged.items.push_back(a->findItem(3, false));
    // Here the entry moves towards the front: 2 1 3 becomes 3 2 1.
    EXPECT_TRUE(view->dropOnList(&dragged, two));
    EXPECT_EQ(Tree(a), "3 2 1");
    three->release();
    two->release();
}

// Dragging with the mouse: the tree at (0, 0) and the list at (200, 0), rows of 16 pixels; the
// pointer's moves and the release reach the window, which hands them to the control dragged from.
class MouseDragTest : public FolderViewTest
{
protected:
    // The elements exist only after the base SetUp(), so they can be placed only then.
    void SetUp() override
    {
        FolderViewTest::SetUp();
        place(tree->guiElementBasicAttributes(), 0);
        place(list->guiElementBasicAttributes(), 200);
    }
    // At a width of 150 the tree covers x 0 to 149 and the list 200 to 349, so x 20 always hits
    // the tree and x 220 the list. A height of 200 has room for twelve full rows of 16.
    static void place(PiGuiElementBasicAttributes* basic, int x)
    {
        basic->setPosition(x, 0);
        basic->setWidth(150);
        basic->setHeight(200);
    }
    // Moves to the point (window coordinates) and lets the button go there.
    void dropAt(int x, int y)
    {
        // The pointer moves to the point before the button is released there, and both messages
        // carry the same position.
        desktop.send(window->nativeWindow(), Win32Msg::MouseMove, 0, Win32PointLParam(x, y));
        desktop.send(window->nativeWindow(), Win32Msg::LButtonUp, 0, Win32PointLParam(x, y));
    }
    // Returns the tree control made last, which is the fixture's own; the desktop keeps ownership.
    FakeNativeTree* fakeTree() { return desktop.trees.back().get(); }
    FakeNativeListView* fakeList() { return desktop.listViews.back().get(); }
};

TEST_F(MouseDragTest, ATreeDragMovesTheFolderWhereItIsDropped)
{
    PixOrganizerFolder* x = sub(a, u"X");
    sub(a, u"Y");
    sub(b, u"Z");
    face->addRootFolder(a);
    face->addRootFolder(b);
    // Rows are counted over visible items, so the children need their parents expanded to have a
    // row to hit.
    tree->expandItem(treeItem("A"), true);
    tree->expandItem(treeItem("B"), true);
    // Rows: A 0, X 16, Y 32, B 48, Z 64.
    ASSERT_EQ(treeText(), "A(X Y) B(Z)");

    // Y onto the middle of X's row.
    fakeTree()->beginDrag(treeItem("Y"), 20, 40);
    // X's row covers 16 to 31, and 24 is its middle, which means onto the folder rather than
    // before or after it.
    dropAt(20, 24);
    EXPECT_EQ(Tree(a), "[X [Y]]");
    EXPECT_EQ(treeText(), "A(X(Y)) B(Z)");

    // A root is not dragged; nothing moves.
    fakeTree()->beginDrag(treeItem("A"), 20, 8);
    dropAt(20, 24);
    EXPECT_EQ(Tree(a), "[X [Y]]");

    // Across roots: refused unless allowed.
    tree->expandItem(treeItem("X"), true);
    // Rows: A 0, X 16, Y 32, B 48, Z 64.
    fakeTree()->beginDrag(treeItem("Z"), 20, 72);
    // 72 is the middle of Z's row (64 to 79) and 24 again that of X, so only the missing
    // permission stops this drop.
    dropAt(20, 24);
    EXPECT_EQ(Tree(b), "[Z]");
    face->setAcceptCrossRootDrops(true);
    // The same gesture is repeated with nothing but the permission changed.
    fakeTree()->beginDrag(treeItem("Z"), 20, 72);
    dropAt(20, 24);
    EXPECT_EQ(Tree(b), "");
    // Onto a folder: first in it.
    EXPECT_EQ(Tree(x), "[Z] [Y]");
}

TEST_F(MouseDragTest, AListDragMovesTheSelectedEntriesBeforeTheTargetOrIntoAFolder)
{
    // Added in reverse, because each new item goes to the front.
    a->addItem(3);
    a->addItem(2);
    a->addItem(1);
    PixOrganizerFolder* x = sub(a, u"X");
    face->addRootFolder(a);
    show(a);
    ASSERT_EQ(listText(), "item 1|item 2|item 3|X");

    // Item 3 dropped at the top edge of item 1's row: before it.
    list->clearSelection();
    // Position 2 is item 3. It is selected before the drag because the selected entries are what
    // the drag moves.
    list->setSelected(2);
    fakeList()->beginDrag(2, 220, 40);
    // Row 0 covers 0 to 15, and y 1 is close enough to its top to mean before the item.
    dropAt(220, 1);
    EXPECT_EQ(Tree(a), "3 1 2 [X]");
    EXPECT_EQ(listText(), "item 3|item 1|item 2|X");

    // Item 1 dropped onto the middle of X's row (48 to 63): into X.
    list->clearSelection();
    // After the first drop item 1 stands at position 1, whose row covers 16 to 31; the drag starts
    // at its middle, 24.
    list->setSelected(1);
    fakeList()->beginDrag(1, 220, 24);
    dropAt(220, 53);
    EXPECT_EQ(Tree(a), "3 2 [X 1]");
    EXPECT_EQ(Tree(x), "1");
}

}  // namespace
