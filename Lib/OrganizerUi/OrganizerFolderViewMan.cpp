/*
 * Shows root folders and their contents in a tree control and the entries of one folder in either
 * of two list controls, and turns edits, deletes and drops made there into calls on the folders
 * and the controller. Each tree item and list entry carries an integer key, through which the view
 * finds its own iterator clone. A tree selection picks the shown folder and fills the list, while
 * folder notifications insert, remove or relabel single entries. Drops are checked first, then
 * carried out as a chain of moves. The environment and image list have to be set before operation
 * starts, and the tree before root folders are added.
 */
#include "OrganizerUi/OrganizerFolderViewMan.h"

#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "GuiElement/GuiElementImageList.h"
#include "GuiElement/GuiElementNativeListView1.h"
#include "GuiElement/GuiElementNativeTreeView1.h"
#include "LogApi/Log.h"
#include "Organizer/PixOrganizerFolder.h"
#include "OrganizerUi/PixOrganizerFolderView.h"
#include "UnicodeApi/StdlibU.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Organizer");

constexpr const WChar* kFolderOpen = u"organizer/small_folder_open.png";
constexpr const WChar* kFolderOpenMask = u"organizer/small_folder_open_mask.png";
constexpr const WChar* kFolderClosed = u"organizer/small_folder_closed.png";
constexpr const WChar* kFolderClosedMask = u"organizer/small_folder_closed_mask.png";

// Iterator clones owned by the list.
class EntryList final : public PixOrganizerEntryEnumeration
{
public:
    EntryList() = default;
    EntryList(const EntryList&) = delete;
    EntryList& operator=(const EntryList&) = delete;
    ~EntryList() { clear(); }
    // The cast narrows the vector's size to the interface's 32-bit count.
    u32 count() override { return static_cast<u32>(items_.size()); }
    // The list keeps ownership of the iterator it hands out, and an index past the end gives null.
    PixOrganizerFolderIterator* nth(u32 index) override { return index < items_.size() ? items_[index] : nullptr; }
    PixOrganizerEntryEnumeration* clone() override
    {
        auto* copy = new EntryList();
        // Only clones are marked as owned. This lets release() free a heap copy yet do nothing to
        // lists that live on the stack or as members.
        copy->owned_ = true;
        for (PixOrganizerFolderIterator* it : items_)
            copy->add(it);
        return copy;
    }
    void release() override
    {
        if (owned_)
            delete this;
    }
    // Stores a clone, so the caller's iterator may be released or moved on right after the call.
    void add(PixOrganizerFolderIterator* at) { items_.push_back(at->clone()); }
    void clear()
    {
        for (PixOrganizerFolderIterator* it : items_)
            it->release();
        items_.clear();
    }

private:
    std::vector<PixOrganizerFolderIterator*> items_;
    bool owned_ = false;
};

// The folder an entry shows: its sub-folder, or the folder itself for a folder's own iterator.
PixOrganizerFolder* FolderOf(PixOrganizerFolderIterator* at)
{
    // Null and plain items both give null, so callers use this as the test for "is a folder"
    // without checking the iterator first.
    return at != nullptr && at->type() == OrganizerNodeFolder ? at->subfolder() : nullptr;
}

bool SameEntry(PixOrganizerFolderIterator* a, PixOrganizerFolderIterator* b)
{
    // A null on either side matches nothing, not even another null, so a lookup with a null entry
    // finds no item.
    if (a == nullptr || b == nullptr)
        return false;
    if (a->equals(b))
        return true;
    // A root's own iterator and a node's iterator of the same folder.
    PixOrganizerFolder* fa = FolderOf(a);
    // Two plain items both give a null folder here, so the null test keeps different items from
    // counting as the same entry.
    return fa != nullptr && fa == FolderOf(b);
}

// Whether inner is folder or lies below it.
bool Within(PixOrganizerFolder* inner, PixOrganizerFolder* folder)
{
    // The walk starts at inner itself, so a folder counts as lying within itself; acceptsDrop
    // relies on this to refuse dropping a folder onto itself.
    for (PixOrganizerFolder* f = inner; f != nullptr; f = f->parent())
        if (f == folder)
            return true;
    return false;
}

PixOrganizerFolder* RootOf(PixOrganizerFolder* folder)
{
    // A null folder comes back as null, and a folder without a parent is its own root.
    while (folder != nullptr && folder->parent() != nullptr)
        folder = folder->parent();
    return folder;
}

// One object plays every role: the controls, the folders and the event queue all call back into
// it. Its own changes to folders or controls can therefore re-enter it, which is why iterators are
// cloned before such calls and why suspended_ exists.
class FolderViewMan final : public OrganizerFolderViewMan,
                            public PixOrganizerFolderView,
                            public PixOrganizerFolderUser,
                            public PixGuiElementTreeViewUser,
                            public PixGuiElementListViewUser,
                            public PiEventHandler
{
public:
    // Releases iterators only. Leaving the folders' user lists and cancelling the pending event is
    // the work of stopOperating, which has to run before this.
    ~FolderViewMan() override
    {
        takeDragged(nullptr);
        releaseEntries();
    }

    // RunModeMixIn
    void startOperating() override
    {
        // Without an environment there is no queue, and the delayed refresh after a drop is then
        // not scheduled.
        queue_ = env_ != nullptr ? static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName)) : nullptr;
        // Icons are loaded once here, so the image list must be set by now; otherwise both indexes
        // stay at -1 and folders get no icon.
        folderOpen_ = loadIcon(kFolderOpen, kFolderOpenMask);
        folderClosed_ = loadIcon(kFolderClosed, kFolderClosedMask);
    }
    void stopOperating() override
    {
        // This ends with a selection report, so a controller that is still set must be alive at
        // this point.
        removeAllRootFolders();
        // The queue holds a pointer to this object, so a refresh still waiting is taken back
        // before the view goes away.
        if (queue_ != nullptr && refreshEvent_ != EventIdNull)
            queue_->removeEvent(refreshEvent_);
        refreshEvent_ = EventIdNull;
    }

    // OrganizerFolderViewMan
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    void setTree(PixGuiElementTreeView* tree) override
    {
        tree_ = tree;
        if (tree != nullptr)
            tree->setGuiElementTreeViewUser(this);
    }
    void setLists(PixGuiElementListView* first, PixGuiElementListView* second) override
    {
        // The position in the array matters: the second list is the owner-drawn one, and
        // setListMode chooses between the two by index.
        lists_[0] = first;
        lists_[1] = second;
        for (PixGuiElementListView* list : lists_)
            if (list != nullptr)
                list->setGuiElementListViewUser(this);
    }
    void setImageList(PixGuiElementImageList* list) override { images_ = list; }
    void setAllowTreeDelete(bool allow) override { allowTreeDelete_ = allow; }
    // Only later insertions look at this flag; items already in the tree, or left out of it, stay
    // as they are until they are inserted again.
    void setShowItemsInTree(bool show) override { showItemsInTree_ = show; }
    bool showItemsInTree() override { return showItemsInTree_; }
    PixOrganizerFolderView* folderViewFace() override { return this; }
    bool acceptsDrop(PixOrganizerEntryEnumeration* entries, PixOrganizerFolderIterator* target) override;
    bool dropOnTree(PixOrganizerEntryEnumeration* entries, PixOrganizerFolderIterator* target,
                    OrganizerTreeDrop where) override;
    bool dropOnList(PixOrganizerEntryEnumeration* entries, PixOrganizerFolderIterator* target) override;

    // PixOrganizerFolderView
    void addRootFolder(PixOrganizerFolder* folder) override
    {
        if (folder == nullptr || tree_ == nullptr)
            return;
        // Roots appear in the order they were added, as each goes after the item of the one
        // before; 0 stands for the first place.
        UiTreeViewItemId after = roots_.empty() ? 0 : roots_.back().item;
        PixOrganizerFolderIterator* self = folder->selfIterator();
        const UiTreeViewItemId item = insertTreeItem(0, after, self);
        // The tree item holds its own clone, so the iterator made for the call is released at
        // once.
        self->release();
        roots_.push_back({folder, item});
        fillTree(item, folder);
        folder->addUser(this);
        reportListSelection();
    }
    void removeAllRootFolders() override
    {
        // The folders are told first, so none of them reports to the view while its items and
        // iterators are being taken down.
        for (const RootCell& cell : roots_)
            cell.folder->removeUser(this);
        roots_.clear();
        forgetShown();
        // Emptying the tree can change its selection; suspended, the view does not answer by
        // filling the list from an item about to vanish.
        suspended_ = true;
        if (tree_ != nullptr)
            tree_->removeAllItems();
        suspended_ = false;
        clearList();
        // The iterators go only after the tree is empty, because until then an item's key may
        // still be looked up.
        releaseTreeEntries();
        // With the list empty this reports an empty selection, so the controller drops what it
        // knew of the old one.
        reportListSelection();
    }
    PixOrganizerEntryEnumeration* treeSelection() override
    {
        // The result lives in a member that the next call refills. A caller that needs it longer
        // has to clone it.
        treeSelection_.clear();
        if (PixOrganizerFolderIterator* at = treeEntry(tree_ != nullptr ? tree_->selectedItem() : 0))
            treeSelection_.add(at);
        return &treeSelection_;
    }
    PixOrganizerEntryEnumeration* tickedItems() override
    {
        ticked_.clear();
        if (tree_ != nullptr)
            collectTicked(0);
        return &ticked_;
    }
    PixOrganizerEntryEnumeration* listSelection() override
    {
        // Each selection report refills this same member, so code that triggers reports while
        // walking the result must work on a copy, as onListViewDeleteKey does.
        listSelection_.clear();
        PixGuiElementListView* list = shownList();
        for (int i = 0; list != nullptr && i < list->numSelected(); ++i)
            if (PixOrganizerFolderIterator* at = listEntry(list->nthSelected(i)))
                listSelection_.add(at);
        return &listSelection_;
    }
    int loadIcon(const WChar* asset, const WChar* mask) override
    {
        ZLOG(sLog, 5, u"OrganizerFolderViewMan::loadIcon assetName = %s, maskName = %s\n", asset, mask);
        // Gives -1 without an image list, the same value that label() uses for "no icon".
        return images_ != nullptr ? images_->addImage(StringId(asset), StringId(mask), 0) : -1;
    }
    void refreshEntry(PixOrganizerFolderIterator* entry) override
    {
        // An entry can be shown in the tree, in the list, in both or in neither, so each place is
        // looked up on its own.
        if (UiTreeViewItemId item = treeItemOf(entry); item != 0)
            labelTreeItem(item, entry);
        if (UiListViewItemId item = listItemOf(entry); item != 0)
            labelListItem(item, entry);
    }
    void setController(PixOrganizerViewController* controller) override { controller_ = controller; }
    void selectInTree(PixOrganizerFolderIterator* entry) override
    {
        // The item is resolved before anything changes, because entry may belong to the list,
        // which the selection below refills, releasing its iterators.
        const UiTreeViewItemId item = tree_ != nullptr ? treeItemOf(entry) : 0;
        if (item == 0)
            return;
        const UiTreeViewItemId old = tree_->selectedItem();
        // The control's own report is held back: the view reacts once, as to the user's choice.
        const bool suspended = suspended_;
        suspended_ = true;
        tree_->selectItem(item);
        suspended_ = suspended;
        onTreeViewSelectionChanged(item, old);
    }
    bool editLabel(PixOrganizerFolderIterator* entry, bool inList) override
    {
        if (inList) {
            PixGuiElementListView* list = shownList();
            const UiListViewItemId item = listItemOf(entry);
            if (list == nullptr || item == 0)
                return false;
            list->clearSelection();
            // Selection works by position and label editing by item id, so the position is
            // searched for; the entry ends up as the only one selected.
            for (int i = 0; i < list->numItems(); ++i)
                if (list->itemAt(i) == item)
                    list->setSelected(i);
            list->editItemLabel(item);
            return true;
        }
        const UiTreeViewItemId item = treeItemOf(entry);
        if (tree_ == nullptr || item == 0)
            return false;
        // The control's report is not held back here, so choosing a folder to rename also shows it
        // in the list.
        tree_->selectItem(item);
        tree_->editItemLabel(item);
        return true;
    }
    void sortList() override;
    void setViewValue(int value) override { viewValue_ = value; }
    void setEntryRenderer(PixOrganizerEntryRenderer* renderer) override
    {
        renderer_ = renderer;
        // The owner-drawn list measures its entries when owner drawing is turned on.
        if (lists_[1] != nullptr) {
            lists_[1]->setOwnerDraw(false);
            lists_[1]->setOwnerDraw(true);
        }
    }
    void setListMode(bool second) override
    {
        // Nothing happens when the mode stays the same, which keeps the list's selection.
        if (second == secondList_)
            return;
        // Must come before the switch: the list keys belong to the list shown so far, and
        // shownList() answers with the other one from the next line on.
        clearList();
        secondList_ = second;
        for (int i = 0; i < 2; ++i)
            if (lists_[i] != nullptr)
                lists_[i]->guiElementBasicAttributes()->setVisible((i == 1) == second);
        if (PixGuiElementListView* list = shownList()) {
            auto* placement = static_cast<PixGuiElementWindowPlacement*>(
                list->guiElementBasicAttributes()->getInterface(GuiElementWindowPlacementName(), 0));
            if (placement != nullptr)
                placement->moveToTop();
        }
        if (shown_ != nullptr)
            showInList(shown_);
    }
    void setSuspended(bool suspended) override { suspended_ = suspended; }
    void setAcceptCrossRootDrops(bool accept) override { crossRootDrops_ = accept; }
    void setMaxDepth(u32 depth) override { maxDepth_ = depth; }
    void selectFirstIfNone() override
    {
        // Item 0 stands for "none", both as a selection and as a first child, so an empty tree is
        // left alone.
        if (tree_ != nullptr && tree_->selectedItem() == 0 && tree_->firstChild(0) != 0)
            tree_->selectItem(tree_->firstChild(0));
    }
    void redraw(bool tree, bool list) override
    {
        if (tree && tree_ != nullptr)
            tree_->guiElementBasicAttributes()->redraw();
        if (list && shownList() != nullptr)
            shownList()->guiElementBasicAttributes()->redraw();
    }

    // PixOrganizerFolderUser
    void itemAdded(PixOrganizerFolderIterator* at, bool visible) override;
    void itemMoved(PixOrganizerFolderIterator* from, PixOrganizerFolderIterator* to, u32 sequence) override
    {
        // The same move may be reported more than once, and doing it twice would rebuild the entry
        // needlessly. For example, after a report with sequence 7, a second report with 7 is
        // ignored, and one with 8 is carried out.
        if (haveMove_ && sequence == lastMove_)
            return;
        // lastMove_ starts at 0, so without this flag a first move numbered 0 would be mistaken
        // for a repeat.
        haveMove_ = true;
        lastMove_ = sequence;
        // Read before the removal, since the tree item and its expanded state are gone afterwards.
        const bool expanded = tree_ != nullptr && treeItemOf(from) != 0 && tree_->itemExpanded(treeItemOf(from));
        // A move is a removal followed by an insertion, so the entry gets new items and new keys
        // in both controls.
        itemRemoved(from);
        itemAdded(to, !to->isHidden());
        if (expanded && tree_ != nullptr && treeItemOf(to) != 0)
            tree_->expandItem(treeItemOf(to), true);
    }
    void itemRemoved(PixOrganizerFolderIterator* at) override
    {
        // The control's entry goes first and its iterator second, so a report from the control
        // during the removal still finds a live iterator.
        if (UiListViewItemId item = listItemOf(at); item != 0 && shownList() != nullptr) {
            shownList()->removeItem(item);
            dropListEntry(item);
        }
        if (UiTreeViewItemId item = treeItemOf(at); item != 0)
            removeTreeItem(item);
        reportListSelection();
    }
    void itemChanged(PixOrganizerFolderIterator* at) override { refreshEntry(at); }
    void folderDestroyed(PixOrganizerFolder* folder) override
    {
        // Once the folder is forgotten, removeAllRootFolders no longer calls removeUser on it.
        std::erase_if(roots_, [folder](const RootCell& cell) { return cell.folder == folder; });
    }

    // PixGuiElementTreeViewUser
    void onTreeViewSelectionChanged(UiTreeViewItemId item, UiTreeViewItemId) override
    {
        if (suspended_)
            return;
        PixOrganizerFolderIterator* at = treeEntry(item);
        // Selecting a plain item in the tree leaves the list on the folder it shows.
        if (FolderOf(at) != nullptr)
            showInList(at);
    }
    void onTreeViewItemExpanding(UiTreeViewItemId) override {}
    bool onTreeViewBeginLabelEdit(UiTreeViewItemId item) override
    {
        PixOrganizerFolderIterator* at = treeEntry(item);
        // Without a controller every entry the view knows can be edited; with one, it decides.
        return at != nullptr && (controller_ == nullptr || controller_->canEdit(at));
    }
    bool onTreeViewEndLabelEdit(UiTreeViewItemId item, const WChar* text) override
    {
        return labelEdited(treeEntry(item), text);
    }
    bool onTreeViewDeleteKey(int key) override;
    // Dragging: the control being dragged from describes each drop with its target as the control
    // under the pointer gives it; that control's own user reads the description as its kind says.
    UiDropDescription treeViewDragSourceQuery(UiTreeViewItemId target, int second, int third) override
    {
        return describeDrop(target, second, third);
    }
    int treeViewCanBeginDrag(UiTreeViewItemId item) override
    {
        PixOrganizerFolderIterator* at = treeEntry(item);
        // A root folder stays where it is.
        if (at == nullptr || (FolderOf(at) != nullptr && FolderOf(at)->parent() == nullptr))
            return 0;
        // The drag outlives this call, so it gets an owned clone of the list, not the list on the
        // stack.
        EntryList one;
        one.add(at);
        takeDragged(one.clone());
        return 1;
    }
    int treeViewCanDrop(UiDropDescription description) override
    {
        auto* d = static_cast<DropDescription*>(description);
        // The description points to the record that describeDrop filled in, and its target is read
        // here as a tree item.
        return d != nullptr && acceptsDrop(dragged_, treeEntry(d->target)) ? 1 : 0;
    }
    int treeViewDrop(UiDropDescription description) override
    {
        auto* d = static_cast<DropDescription*>(description);
        if (d == nullptr)
            return 0;
        // Any position other than before or after counts as onto.
        const OrganizerTreeDrop where = d->second == UiTreeViewDropPositionBefore  ? OrganizerTreeDropBefore
                                        : d->second == UiTreeViewDropPositionAfter ? OrganizerTreeDropAfter
                                                                                   : OrganizerTreeDropOnto;
        PixOrganizerEntryEnumeration* entries = dragged_;
        PixOrganizerFolderIterator* target = treeEntry(d->target);
        // The action returned is a move, because the entries are taken from their old place by
        // moveItem and not copied.
        return target != nullptr && dropOnTree(entries, target, where) ? static_cast<int>(UiDropActionMove) : 0;
    }
    // Ends the drag. The null left in dragged_ also lets the next list drag pick up its own
    // selection.
    void onTreeViewDragSourceDone(UiTreeViewItemId, int) override { takeDragged(nullptr); }
    int onTreeViewItemDoubleClicked(UiTreeViewItemId) override { return 0; }
    int onTreeViewItemClicked(UiTreeViewItemId) override { return 0; }

    // PixGuiElementListViewUser
    void onListViewSelectionChanged() override { reportListSelection(); }
    bool onListViewBeginLabelEdit(UiListViewItemId item) override
    {
        PixOrganizerFolderIterator* at = listEntry(item);
        return at != nullptr && (controller_ == nullptr || controller_->canEdit(at));
    }
    bool onListViewEndLabelEdit(UiListViewItemId item, const WChar* text) override
    {
        return labelEdited(listEntry(item), text);
    }
    void onListViewDeleteKey() override;
    void onListViewItemDoubleClicked(UiListViewItemId item) override
    {
        PixOrganizerFolderIterator* at = listEntry(item);
        // A false answer from the controller ends the matter; true, or no controller, lets the
        // view open a folder itself.
        if (at == nullptr || (controller_ != nullptr && !controller_->entryActivated(at)))
            return;
        if (FolderOf(at) != nullptr)
            selectInTree(at);
    }
    UiDropDescription listViewDragCallback(UiListViewItemId target, int second, bool third) override
    {
        // The list asks first when a drag of its selected entries starts.
        if (dragged_ == nullptr) {
            PixOrganizerEntryEnumeration* selection = listSelection();
            if (selection->count() == 0)
                return nullptr;
            // The selection list is a member that gets refilled during the drag, so an owned clone
            // is carried instead.
            takeDragged(selection->clone());
        }
        return describeDrop(target, second, third ? 1 : 0);
    }
    int listViewCanDrop(UiDropDescription description) override
    {
        auto* d = static_cast<DropDescription*>(description);
        if (d == nullptr)
            return 0;
        PixOrganizerFolderIterator* target = listEntry(d->target);
        // Over empty space the drop is meant for the shown folder itself, so shown_ stands in as
        // the target.
        return acceptsDrop(dragged_, target != nullptr ? target : shown_) ? 1 : 0;
    }
    int listViewDrop(UiDropDescription description) override
    {
        auto* d = static_cast<DropDescription*>(description);
        if (d == nullptr)
            return 0;
        PixOrganizerFolderIterator* target = listEntry(d->target);
        // Only a folder can take entries into itself; over a plain item, or between entries, the
        // drop becomes an insertion before the target.
        const bool onto = d->third != 0 && FolderOf(target) != nullptr;
        const bool done = onto ? dropIntoListFolder(dragged_, target) : dropOnList(dragged_, target);
        return done ? static_cast<int>(UiDropActionMove) : 0;
    }
    void onListViewDragSourceDone(UiListViewItemId, int) override { takeDragged(nullptr); }
    void drawListViewItem(GrasterDesc* raster, UiListViewItemId item, u32 flags) override
    {
        PixOrganizerFolderIterator* at = listEntry(item);
        if (renderer_ != nullptr && raster != nullptr && at != nullptr)
            renderer_->drawEntry(raster, at, flags);
    }
    void listViewLabelEditPosition(UiListViewItemId, int left, int top, int, int, int* x, int* y) override
    {
        *x = left;
        *y = top;
    }
    // Without a renderer the height is 0; setEntryRenderer makes the list ask again once there is
    // one.
    int listViewItemHeight() override { return renderer_ != nullptr ? renderer_->entryHeight() : 0; }

    // PiEventHandler: the refresh after a drop.
    void onEvent(unsigned) override
    {
        // The event has fired, so its id is forgotten first: a later drop can then queue a new
        // one, and stopOperating does not try to remove this one.
        refreshEvent_ = EventIdNull;
        // A selection made in the meantime, by the user or by code, is kept.
        if (tree_ == nullptr || tree_->selectedItem() != 0)
            return;
        selectFirstIfNone();
        reportListSelection();
    }
    Name name() override { return Name(u"OrganizerFolderViewMan"); }

private:
    struct RootCell
    {
        PixOrganizerFolder* folder;
        UiTreeViewItemId item;
    };

    PixGuiElementListView* shownList() { return lists_[secondList_ ? 1 : 0]; }
    // The entry behind a tree item or list entry (owned by the view), or null.
    UiDropDescription describeDrop(u64 target, int second, int third)
    {
        // Null tells the control that no drag of this view is running.
        if (dragged_ == nullptr)
            return nullptr;
        // There is a single record, overwritten by each query, so a returned description holds
        // only until the next one.
        drop_ = {target, second, third};
        return &drop_;
    }
    void takeDragged(PixOrganizerEntryEnumeration* entries)
    {
        // The view owns what it is given here and releases the previous clone; passing null simply
        // ends the drag.
        if (dragged_ != nullptr)
            dragged_->release();
        dragged_ = entries;
    }
    bool dropIntoListFolder(PixOrganizerEntryEnumeration* entries, PixOrganizerFolderIterator* target);
    PixOrganizerFolderIterator* treeEntry(UiTreeViewItemId item)
    {
        if (tree_ == nullptr || item == 0)
            return nullptr;
        // The item's value is the key given out by keep(). An unknown key gives null instead of
        // creating a map entry.
        auto it = entries_.find(tree_->itemValue(item));
        return it != entries_.end() ? it->second : nullptr;
    }
    PixOrganizerFolderIterator* listEntry(UiListViewItemId item)
    {
        PixGuiElementListView* list = shownList();
        if (list == nullptr || item == 0)
            return nullptr;
        // Looks only in the list now shown; ids from the other list have no meaning here.
        auto it = entries_.find(list->itemValue(item));
        return it != entries_.end() ? it->second : nullptr;
    }
    int keep(PixOrganizerFolderIterator* at)
    {
        // Keys start at 1 and count upwards without being handed out again, so a stale value left
        // in a control finds nothing instead of another entry.
        const int key = ++nextKey_;
        entries_[key] = at->clone();
        return key;
    }
    void dropKey(int key)
    {
        auto it = entries_.find(key);
        if (it == entries_.end())
            return;
        it->second->release();
        entries_.erase(it);
    }
    void dropListEntry(UiListViewItemId item)
    {
        // The key pair and its iterator are dropped together, because the lookups below expect an
        // iterator for every listed key.
        std::erase_if(listKeys_, [&](const std::pair<UiListViewItemId, int>& p) {
            if (p.first != item)
                return false;
            dropKey(p.second);
            return true;
        });
    }
    UiTreeViewItemId treeItemOf(PixOrganizerFolderIterator* at)
    {
        // A linear search, since iterators are compared by what they point to. Using [] on the map
        // relies on every key in treeKeys_ also being in entries_; a missing one would be added as
        // a null.
        for (const auto& [item, key] : treeKeys_)
            if (SameEntry(entries_[key], at))
                return item;
        return 0;
    }
    UiListViewItemId listItemOf(PixOrganizerFolderIterator* at)
    {
        for (const auto& [item, key] : listKeys_)
            if (SameEntry(entries_[key], at))
                return item;
        return 0;
    }
    UiTreeViewItemId treeItemOfFolder(PixOrganizerFolder* folder)
    {
        // The folder must not be null: FolderOf gives null for plain items, so a null argument
        // would match the first of those.
        for (const auto& [item, key] : treeKeys_)
            if (FolderOf(entries_[key]) == folder)
                return item;
        return 0;
    }
    // The label and icons of an entry: the controller's, else a folder's name and icons.
    std::u16string label(PixOrganizerFolderIterator* at, bool inList, int* icon, int* selected)
    {
        WChar text[OrganizerEntryLabelSize] = {};
        *icon = -1;
        *selected = -1;
        // False from the controller means it has supplied the label and icons; true asks for the
        // default below.
        if (controller_ != nullptr && !controller_->entryLabel(at, inList, text, icon, selected)) {
            // Terminates the buffer in case the controller filled it to the last character.
            text[OrganizerEntryLabelSize - 1] = 0;
            return text;
        }
        if (PixOrganizerFolder* folder = FolderOf(at)) {
            *icon = folderClosed_;
            *selected = inList ? folderClosed_ : folderOpen_;
            return folder->name() != nullptr ? folder->name() : u"";
        }
        return u"";
    }
    UiTreeViewItemId insertTreeItem(UiTreeViewItemId parent, UiTreeViewItemId after, PixOrganizerFolderIterator* at)
    {
        int icon = -1, selected = -1;
        const std::u16string text = label(at, false, &icon, &selected);
        // The control stores the key as the item's value, so the key must exist before the
        // insertion; it is taken back when the insertion fails.
        const int key = keep(at);
        const UiTreeViewItemId item = tree_->insertItem(text.c_str(), icon, selected, parent, key, after);
        if (item == 0) {
            dropKey(key);
            return 0;
        }
        treeKeys_.emplace_back(item, key);
        return item;
    }
    void labelTreeItem(UiTreeViewItemId item, PixOrganizerFolderIterator* at)
    {
        int icon = -1, selected = -1;
        const std::u16string text = label(at, false, &icon, &selected);
        tree_->setItemText(item, text.c_str());
        tree_->setItemImages(item, icon, selected);
    }
    UiListViewItemId insertListItem(UiListViewItemId before, PixOrganizerFolderIterator* at)
    {
        PixGuiElementListView* list = shownList();
        if (list == nullptr)
            return 0;
        int icon = -1, selected = -1;
        const std::u16string text = label(at, true, &icon, &selected);
        const int key = keep(at);
        const UiListViewItemId item = list->insertItem(before, text.c_str(), icon, key);
        // A failed insertion leaves neither an iterator nor a key pair behind.
        if (item == 0) {
            dropKey(key);
            return 0;
        }
        listKeys_.emplace_back(item, key);
        return item;
    }
    void labelListItem(UiListViewItemId item, PixOrganizerFolderIterator* at)
    {
        int icon = -1, selected = -1;
        const std::u16string text = label(at, true, &icon, &selected);
        shownList()->setItemText(item, text.c_str());
        // The renderer draws more than the label (the status, the picture).
        if (secondList_)
            shownList()->guiElementBasicAttributes()->redraw();
    }
    bool showsInTree(PixOrganizerFolderIterator* at)
    {
        // Folders are shown even when hidden, whereas plain items need the setting and must be
        // visible.
        return at->type() == OrganizerNodeFolder || (showItemsInTree_ && !at->isHidden());
    }
    void fillTree(UiTreeViewItemId parent, PixOrganizerFolder* folder)
    {
        PixOrganizerFolderIterator* it = folder->firstChild();
        if (it == nullptr)
            return;
        UiTreeViewItemId after = 0;
        // record() gives the first child without stepping and next() moves on. In an empty folder
        // the first record is null and the loop body does not run.
        for (const OrganizerFolderRecord* r = it->record(); r != nullptr; r = it->next()) {
            if (!showsInTree(it))
                continue;
            const UiTreeViewItemId item = insertTreeItem(parent, after, it);
            if (item == 0)
                continue;
            // Only entries that got an item become the anchor, so skipped ones do not disturb the
            // order of the rest.
            after = item;
            if (PixOrganizerFolder* sub = FolderOf(it))
                fillTree(item, sub);
        }
        it->release();
    }
    void removeTreeItem(UiTreeViewItemId item)
    {
        // Children go first, so that the iterators of the whole subtree are released. The next
        // sibling is read before the removal, since a removed item can no longer lead to it.
        for (UiTreeViewItemId child = tree_->firstChild(item); child != 0;) {
            const UiTreeViewItemId next = tree_->nextSibling(child);
            removeTreeItem(child);
            child = next;
        }
        std::erase_if(treeKeys_, [&](const std::pair<UiTreeViewItemId, int>& p) {
            if (p.first != item)
                return false;
            dropKey(p.second);
            return true;
        });
        // Removing the selected item can make the control select another; that must not switch the
        // list in the middle of an update.
        suspended_ = true;
        tree_->removeItem(item);
        suspended_ = false;
    }
    void clearList()
    {
        // Both lists are emptied before any iterator is released, so a selection report sent
        // meanwhile still finds live entries.
        for (PixGuiElementListView* list : lists_)
            if (list != nullptr)
                list->removeAllItems();
        for (const auto& [item, key] : listKeys_)
            dropKey(key);
        listKeys_.clear();
    }
    void releaseTreeEntries()
    {
        for (const auto& [item, key] : treeKeys_)
            dropKey(key);
        treeKeys_.clear();
    }
    void releaseEntries()
    {
        // Covers tree and list entries alike, as both keep their iterators in this one map.
        for (auto& [key, at] : entries_)
            at->release();
        entries_.clear();
        treeKeys_.clear();
        listKeys_.clear();
        forgetShown();
    }
    void forgetShown()
    {
        if (shown_ != nullptr)
            shown_->release();
        shown_ = nullptr;
    }
    void showInList(PixOrganizerFolderIterator* folderEntry)
    {
        // This releases the list's iterators, so folderEntry must not be one of them; callers pass
        // a tree entry, shown_ or a clone of their own.
        clearList();
        // Cloned before forgetShown, because folderEntry may be shown_ itself, as it is when
        // setListMode refills the list.
        PixOrganizerFolderIterator* shown = folderEntry->clone();
        forgetShown();
        shown_ = shown;
        PixOrganizerFolder* folder = FolderOf(shown_);
        PixOrganizerFolderIterator* it = folder != nullptr ? folder->firstChild() : nullptr;
        if (it != nullptr) {
            for (const OrganizerFolderRecord* r = it->record(); r != nullptr; r = it->next())
                if (r->type == OrganizerNodeFolder || !it->isHidden())
                    insertListItem(0, it);
            it->release();
        }
        if (controller_ != nullptr) {
            // The list given to the controller lives on the stack and is valid only during the
            // call.
            EntryList one;
            one.add(shown_);
            controller_->folderShown(&one);
        }
    }
    void reportListSelection()
    {
        if (controller_ != nullptr)
            controller_->selectionChanged(listSelection());
    }
    bool labelEdited(PixOrganizerFolderIterator* at, const WChar* text)
    {
        // A null text changes nothing and is reported to the control as not accepted.
        if (at == nullptr || text == nullptr)
            return false;
        // When the controller answers false, the folder's name is not touched and the control gets
        // false as well.
        if (controller_ != nullptr && !controller_->labelEdited(at, text))
            return false;
        // A folder's label is its name, so the view can set it; for a plain item its holding
        // folder is only asked to refresh it.
        if (PixOrganizerFolder* folder = FolderOf(at))
            folder->setName(text);
        else if (PixOrganizerFolder* holder = at->folder())
            holder->refreshItem(at);
        refreshEntry(at);
        return true;
    }
    void collectTicked(UiTreeViewItemId parent)
    {
        for (UiTreeViewItemId item = tree_->firstChild(parent); item != 0; item = tree_->nextSibling(item)) {
            PixOrganizerFolderIterator* at = treeEntry(item);
            // Ticks on folders are not collected, but the search still goes below them, giving the
            // items in the tree's order from top to bottom.
            if (at != nullptr && at->type() == OrganizerNodeItem && tree_->itemChecked(item))
                ticked_.add(at);
            collectTicked(item);
        }
    }
    void moveEntries(PixOrganizerEntryEnumeration* entries, PixOrganizerFolder* folder,
                     PixOrganizerFolderIterator* after);

    PixEnvironment* env_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    // Set while a refresh is waiting in the queue, so several drops in a row queue only one.
    unsigned refreshEvent_ = EventIdNull;
    PixGuiElementTreeView* tree_ = nullptr;
    PixGuiElementListView* lists_[2] = {};
    PixGuiElementImageList* images_ = nullptr;
    PixOrganizerViewController* controller_ = nullptr;
    // Used to place the next root after the last and to leave each folder's users; entries vanish
    // through folderDestroyed.
    std::vector<RootCell> roots_;
    // An owned clone of the entry whose folder fills the list, or null before any folder was
    // shown.
    PixOrganizerFolderIterator* shown_ = nullptr;
    // Owns the iterators of both controls by key. treeKeys_ and listKeys_ say which control item
    // uses which key and must change together with this map.
    std::map<int, PixOrganizerFolderIterator*> entries_;
    std::vector<std::pair<UiTreeViewItemId, int>> treeKeys_;
    std::vector<std::pair<UiListViewItemId, int>> listKeys_;
    // Refilled by each query, so the three enumerations returned to callers need no release.
    EntryList treeSelection_;
    EntryList ticked_;
    EntryList listSelection_;
    // What a running drag carries (an owned clone), and the description of its current target.
    struct DropDescription
    {
        u64 target = 0;
        int second = 0;
        int third = 0;
    };
    PixOrganizerEntryEnumeration* dragged_ = nullptr;
    DropDescription drop_;
    int nextKey_ = 0;
    int folderOpen_ = -1;
    int folderClosed_ = -1;
    int viewValue_ = 0;
    PixOrganizerEntryRenderer* renderer_ = nullptr;
    // The limit that acceptsDrop sets on nesting; 0 means no limit.
    u32 maxDepth_ = 0;
    u32 lastMove_ = 0;
    bool haveMove_ = false;
    bool secondList_ = false;
    // While set, selection changes in the tree do not refill the list.
    bool suspended_ = false;
    bool crossRootDrops_ = false;
    bool showItemsInTree_ = false;
    bool allowTreeDelete_ = false;
};

void FolderViewMan::itemAdded(PixOrganizerFolderIterator* at, bool visible)
{
    PixOrganizerFolder* folder = at->folder();
    if (folder == nullptr)
        return;
    if (tree_ != nullptr && (at->type() == OrganizerNodeFolder || (visible && showItemsInTree_))) {
        UiTreeViewItemId parent = treeItemOfFolder(folder);
        // When the holding folder has no tree item, the new entry has no place in the tree either;
        // the list is still handled below.
        if (parent != 0) {
            // After the tree item of the nearest earlier sibling that has one.
            UiTreeViewItemId after = 0;
            PixOrganizerFolderIterator* prev = at->clone();
            // previous() steps the clone back, so at itself stays where it is. With A shown, x not
            // shown and B added behind them, x yields 0, A yields its item, and B goes after A.
            for (const OrganizerFolderRecord* r = prev->previous(); r != nullptr && after == 0; r = prev->previous())
                after = treeItemOf(prev);
            prev->release();
            const UiTreeViewItemId item = insertTreeItem(parent, after, at);
            if (PixOrganizerFolder* sub = FolderOf(at); sub != nullptr && item != 0)
                fillTree(item, sub);
        }
    }
    if (shown_ != nullptr && FolderOf(shown_) == folder && (at->type() == OrganizerNodeFolder || visible)) {
        // Before the list entry of the nearest later sibling that has one (the end when none).
        UiListViewItemId before = 0;
        PixOrganizerFolderIterator* next = at->clone();
        // Here the search runs forwards, because the list inserts before an entry while the tree
        // inserts after one.
        for (const OrganizerFolderRecord* r = next->next(); r != nullptr && before == 0; r = next->next())
            before = listItemOf(next);
        next->release();
        insertListItem(before, at);
    }
}

bool FolderViewMan::onTreeViewDeleteKey(int key)
{
    // False leaves the key to the control; from here on the key counts as handled even when
    // nothing can be deleted.
    if (key != OrganizerDeleteKey || !allowTreeDelete_ || tree_ == nullptr)
        return false;
    PixOrganizerFolderIterator* at = treeEntry(tree_->selectedItem());
    PixOrganizerFolder* folder = FolderOf(at);
    PixOrganizerFolder* parent = folder != nullptr ? folder->parent() : nullptr;
    // Plain items and roots have no parent here and are left alone, as is a folder that still has
    // children. The parent test comes first because folder may be null.
    if (parent == nullptr || folder->childCount(true) != 0)
        return true;
    if (controller_ != nullptr) {
        EntryList one;
        one.add(at);
        controller_->deleteEntries(&one);
    }
    // Deleting can make the folder report the removal, which releases the view's own iterator at;
    // the clone keeps the call's argument alive.
    PixOrganizerFolderIterator* doomed = at->clone();
    parent->deleteItem(doomed);
    doomed->release();
    // Moves the selection to the parent, so the list does not stay on the deleted folder.
    if (UiTreeViewItemId item = treeItemOfFolder(parent))
        tree_->selectItem(item);
    return true;
}

void FolderViewMan::onListViewDeleteKey()
{
    // Copied because the controller call and the deletions below can report a selection, which
    // refills the member that listSelection() returns.
    EntryList selected;
    PixOrganizerEntryEnumeration* current = listSelection();
    for (u32 i = 0; i < current->count(); ++i)
        selected.add(current->nth(i));
    // False from the controller means that the view deletes nothing itself.
    if (controller_ != nullptr && !controller_->deleteEntries(&selected))
        return;
    PixOrganizerFolder* shown = FolderOf(shown_);
    for (u32 i = 0; shown != nullptr && i < selected.count(); ++i) {
        PixOrganizerFolder* folder = FolderOf(selected.nth(i));
        // Only folders without children are deleted here; plain items are left to the controller's
        // deleteEntries.
        if (folder != nullptr && folder->childCount(false) == 0) {
            // The folder is looked up directly in the shown one and skipped when no longer found.
            // The iterator returned belongs to this code and is released after use.
            PixOrganizerFolderIterator* doomed = shown->findFolder(folder, false);
            if (doomed != nullptr) {
                shown->deleteItem(doomed);
                doomed->release();
            }
        }
    }
}

void FolderViewMan::sortList()
{
    PixGuiElementListView* list = shownList();
    PixOrganizerFolder* folder = FolderOf(shown_);
    if (list == nullptr || folder == nullptr)
        return;
    struct Row
    {
        bool isFolder;
        std::u16string text;
        PixOrganizerFolderIterator* at;
    };
    std::vector<Row> rows;
    for (int i = 0; i < list->numItems(); ++i)
        if (PixOrganizerFolderIterator* at = listEntry(list->itemAt(i))) {
            const WChar* text = list->itemText(list->itemAt(i));
            // The rows hold their own clones, since each move below can remove and insert list
            // entries and so release the view's iterators.
            rows.push_back({at->type() == OrganizerNodeFolder, text != nullptr ? text : u"", at->clone()});
        }
    // Folders first, then by label (case-sensitive).
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.isFolder != b.isFolder)
            return a.isFolder;
        return a.text < b.text;
    });
    PixOrganizerFolderIterator* after = nullptr;
    for (Row& row : rows) {
        // The first row moves with a null anchor to the front, and each later one goes behind the
        // row before it. Rows b, folder z and a thus end up as z, a, b.
        folder->moveItem(row.at, after);
        if (after != nullptr)
            after->release();
        // The row's clone becomes the next anchor and is released only once the following row has
        // been placed; the last one is released after the loop.
        after = row.at;
    }
    if (after != nullptr)
        after->release();
    // The folder's tree item is built again, and the folder shown again.
    if (UiTreeViewItemId item = treeItemOfFolder(folder); item != 0 && tree_ != nullptr) {
        // Only the children are replaced; the folder's own item stays, so the tree's selection can
        // remain on it.
        for (UiTreeViewItemId child = tree_->firstChild(item); child != 0;) {
            const UiTreeViewItemId next = tree_->nextSibling(child);
            removeTreeItem(child);
            child = next;
        }
        fillTree(item, folder);
    }
    PixOrganizerFolderIterator* shown = shown_->clone();
    showInList(shown);
    shown->release();
}

bool FolderViewMan::acceptsDrop(PixOrganizerEntryEnumeration* entries, PixOrganizerFolderIterator* target)
{
    // The shown list must exist even for a drop on the tree, and an empty drag is refused, so
    // nth(0) below is valid.
    if (shownList() == nullptr || entries == nullptr || entries->count() == 0 || target == nullptr)
        return false;
    // A plain item stands for the folder that holds it, so dropping on it is judged as dropping
    // beside it.
    PixOrganizerFolder* targetFolder = FolderOf(target) != nullptr ? FolderOf(target) : target->folder();
    if (targetFolder == nullptr)
        return false;
    PixOrganizerFolderIterator* first = entries->nth(0);
    // A drag begun in this view carries one tree entry or entries of one shown folder, so the
    // first entry's root stands for the rest.
    PixOrganizerFolder* firstHolder = first->folder() != nullptr ? first->folder() : FolderOf(first);
    if (!crossRootDrops_ && RootOf(firstHolder) != RootOf(targetFolder))
        return false;
    // Counts the target folder and all its ancestors, so a root gives 1 and its direct sub-folder
    // 2.
    u32 targetDepth = 0;
    for (PixOrganizerFolder* f = targetFolder; f != nullptr; f = f->parent())
        ++targetDepth;
    for (u32 i = 0; i < entries->count(); ++i) {
        PixOrganizerFolder* dragged = FolderOf(entries->nth(i));
        // Plain items cannot contain the target and add no nesting, so only folders are checked.
        if (dragged == nullptr)
            continue;
        // Not into itself or below itself.
        if (Within(targetFolder, dragged))
            return false;
        // The sum has to stay below the limit. With a limit of 4 and a target depth of 2, a folder
        // whose depth() is 1 passes (3), and one whose depth() is 2 is refused (4).
        if (maxDepth_ != 0 && targetDepth + dragged->depth() >= maxDepth_)
            return false;
    }
    return true;
}

void FolderViewMan::moveEntries(PixOrganizerEntryEnumeration* entries, PixOrganizerFolder* folder,
                                PixOrganizerFolderIterator* after)
{
    // Works on its own clone, so the caller still owns and releases after. A null anchor means the
    // front of the folder.
    PixOrganizerFolderIterator* previous = after != nullptr ? after->clone() : nullptr;
    for (u32 i = 0; i < entries->count(); ++i) {
        PixOrganizerFolderIterator* entry = entries->nth(i);
        // An entry that is its own anchor is already in place; it stays as the anchor, so the next
        // entry follows it.
        if (previous != nullptr && SameEntry(entry, previous))
            continue;
        // The controller can refuse single entries; the others still move, and the anchor stays
        // the same.
        if (controller_ != nullptr && !controller_->acceptDrop(entry, previous))
            continue;
        PixOrganizerFolderIterator* moving = entry->clone();
        folder->moveItem(moving, previous);
        if (previous != nullptr)
            previous->release();
        // The moved entry now lies in the folder: the next one follows it.
        previous = nullptr;
        // The anchor is looked up afresh in the target folder, as the clone was made at the old
        // place. With A, B, C, D and the anchor A, moving B and D gives A, B, D, C.
        if (FolderOf(moving) != nullptr)
            previous = folder->findFolder(FolderOf(moving), false);
        else
            previous = folder->findItem(moving->itemId(), false);
        moving->release();
    }
    if (previous != nullptr)
        previous->release();
}

bool FolderViewMan::dropOnTree(PixOrganizerEntryEnumeration* entries, PixOrganizerFolderIterator* target,
                               OrganizerTreeDrop where)
{
    if (!acceptsDrop(entries, target))
        return false;
    if (where == OrganizerTreeDropOnto && FolderOf(target) != nullptr) {
        // Onto a folder in the tree, the entries go to its front, unlike a drop onto a folder in
        // the list, which appends.
        moveEntries(entries, FolderOf(target), nullptr);
    } else if (PixOrganizerFolder* holder = target->folder()) {
        PixOrganizerFolderIterator* after = target->clone();
        // previous() also steps the clone back, so afterwards it is the sibling before the target.
        // Null means the target was first, and the entries go to the front. Onto a plain item is
        // treated like after it.
        if (where == OrganizerTreeDropBefore && after->previous() == nullptr) {
            after->release();
            after = nullptr;
        }
        moveEntries(entries, holder, after);
        if (after != nullptr)
            after->release();
    } else {
        return false;
    }
    // Moving the selected folder takes its item out of the tree and can leave nothing selected.
    // Choosing a new selection is then left to the queued event, which also sends the report.
    if (tree_ != nullptr && tree_->selectedItem() == 0) {
        if (queue_ != nullptr && refreshEvent_ == EventIdNull)
            refreshEvent_ = queue_->addEventWithDelay(this, 0.0);
    } else {
        reportListSelection();
    }
    return true;
}

bool FolderViewMan::dropOnList(PixOrganizerEntryEnumeration* entries, PixOrganizerFolderIterator* target)
{
    PixOrganizerFolder* shown = FolderOf(shown_);
    // Without a target the shown folder itself is tested, which matches the answer given by
    // listViewCanDrop.
    if (shown == nullptr || !acceptsDrop(entries, target != nullptr ? target : shown_))
        return false;
    // Before the target: after its previous sibling (first when it has none); without a target,
    // after the last entry.
    PixOrganizerFolderIterator* after = target != nullptr ? target->clone() : shown->lastChild();
    // The call steps the clone back to the sibling before the target. With A, B, C and C dropped
    // on B, the anchor becomes A and the result is A, C, B.
    if (target != nullptr && after->previous() == nullptr) {
        after->release();
        after = nullptr;
    }
    // An empty folder has no valid last child; the entries then start at the front.
    if (after != nullptr && !after->isValid()) {
        after->release();
        after = nullptr;
    }
    moveEntries(entries, shown, after);
    if (after != nullptr)
        after->release();
    reportListSelection();
    return true;
}

// Onto a sub-folder shown in the list: the entries go to the end of that folder.
bool FolderViewMan::dropIntoListFolder(PixOrganizerEntryEnumeration* entries, PixOrganizerFolderIterator* target)
{
    PixOrganizerFolder* folder = FolderOf(target);
    // Tested again here because a drop can arrive without a preceding query.
    if (folder == nullptr || !acceptsDrop(entries, target))
        return false;
    PixOrganizerFolderIterator* last = folder->lastChild();
    if (!last->isValid()) {
        last->release();
        last = nullptr;
    }
    // The last child serves as the anchor, so the dropped entries follow it in their dragged
    // order.
    moveEntries(entries, folder, last);
    if (last != nullptr)
        last->release();
    reportListSelection();
    return true;
}

}  // namespace

// The new view has no controls, controller or environment yet; the setters supply them, and
// startOperating then loads the icons and finds the queue.
OrganizerFolderViewMan* NewOrganizerFolderViewMan()
{
    return new FolderViewMan();
}
