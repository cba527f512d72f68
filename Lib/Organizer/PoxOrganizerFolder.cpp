/*
 * Keeps a tree of folders as doubly linked lists of nodes, where a node stands for an item id or
 * for a sub-folder, and mirrors that tree into menus and a key/value table. A root owns one hash
 * table of all the item ids below it, which finds items fast and refuses a second node for an id.
 * Changes go through a few steps that relink nodes, flag the stored entries they affect, adjust
 * menu entries and then tell the users of the folder and of its ancestors. Dirty flags climb to
 * the root, whose listener hears of the change, and a later save writes entries and removes
 * dropped ones. Loading runs through a request that appends folders and items without flagging or
 * announcing them. Callers hold positions as iterators, which they must release.
 */
#include "Organizer/PoxOrganizerFolder.h"

#include "AvCustResourceApi/PixAvCustResource.h"
#include "Env/EnvAccessors.h"
#include "GuiMenuApi/PixGuiMenu.h"
#include "LogApi/Log.h"
#include "Organizer/OrganizerStorage.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/KeyedIdHash.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaRequestApi/Request.h"

#include <cstdint>
#include <string>
#include <vector>

static LogFacilityHandle sLog(u"OrganizerFolder");

namespace {

// The log format's %llu needs exactly unsigned long long, whatever type u64 is on the platform.
unsigned long long Ull(u64 v)
{
    return v;
}

// Items hidden longer than this (180 days) are dropped at load.
constexpr double kPruneAge = 15552000.0;
constexpr int kSanityCheckLimit = 100;

// One counter for every move notification of the process.
u32 gMoveSequence = 0;
// Set once a sanity check stopped at its limit.
bool gSanityCheckStopped = false;

// An item's time doubles as its state: 0 means visible, and a clock time means hidden since that
// moment. The tiny threshold keeps a rounded zero on the visible side.
bool IsHidden(double time)
{
    return time > OrganizerHiddenTime;
}

const WChar* TypeWord(u32 type)
{
    return type == OrganizerNodeItem ? u"item" : u"folder";
}

// Drops the upper half of a 64-bit pointer to fit the %x of the log lines, so the result can label
// a folder in the log but can't be turned back into an address.
u32 Addr32(const void* p)
{
    return static_cast<u32>(reinterpret_cast<uintptr_t>(p));
}

class OrganizerFolder1;

// What a menu entry's data does: its choice, and the opening of its submenu.
class OrganizerMenuEntryData
{
public:
    virtual void choose() = 0;
    virtual void open(PixGuiMenu* submenu, PixGuiMenu* menu, u32 entryId) = 0;

protected:
    ~OrganizerMenuEntryData() = default;
};

// One child of a folder. For an item, record.id is the item id and the node belongs to the list
// that holds it; for a sub-folder, record.id is the address of the folder's face and the node
// belongs to that sub-folder, so removing it from a list must not delete it. A menuEntryId of 0
// means that no menu entry exists, and a nodeId of 0 that no storage id has been given yet.
struct OrganizerFolderNode final : OrganizerMenuEntryData
{
    OrganizerFolderNode* next = nullptr;
    OrganizerFolderNode* prev = nullptr;
    OrganizerFolderRecord record;
    OrganizerFolder1* subfolder = nullptr;
    // The folder whose list holds the node.
    OrganizerFolder1* folder = nullptr;
    PixOrganizerFolderTranslator* translator = nullptr;
    u32 menuEntryId = 0;
    u64 nodeId = 0;
    // Says that the stored entry of this node no longer matches, either because the record changed
    // or because another node now follows it.
    bool dirty = false;

    bool isItem() const { return record.type == OrganizerNodeItem; }
    // Sub-folders have no hidden state, so only items are tested.
    bool visible() const { return !isItem() || !IsHidden(record.time); }
    void choose() override
    {
        if (translator != nullptr)
            translator->itemChosen(record.id);
    }
    void open(PixGuiMenu* submenu, PixGuiMenu* menu, u32 entryId) override
    {
        if (translator != nullptr)
            translator->itemSubmenuOpening(record.id, submenu, menu, entryId);
    }
};

// The root's table of item nodes, keyed by item id (a node knows its folder): open addressing
// with linear probing over a power-of-two array, grown at seven eighths full. Beside the slots a
// byte per slot holds 0 for an empty slot, else seven bits of the id's hash with the top bit set,
// so a probe reads the small byte array and looks at a slot only when its byte matches. A removal
// shifts the following members back, so no marks are left behind.
class OrganizerFolderNodeTable
{
public:
    // The marks tell empty slots from used ones, not the ids, so an item id of 0 can be stored
    // like another.
    OrganizerFolderNodeTable() : marks_(kFirstSlots, 0), slots_(kFirstSlots) {}

    OrganizerFolderNode* find(u64 id) const
    {
        const Slot* s = slotOf(id);
        return s != nullptr ? s->node : nullptr;
    }
    // A new id gets node; a known one keeps its node unless rebind.
    void enter(OrganizerFolderNode* node, bool rebind = false)
    {
        // Without rebind the first node entered for an id wins. moveItem passes rebind because
        // hidden repeats of the id may just have been dropped, and the table must then point to
        // the node that stayed.
        if (Slot* s = const_cast<Slot*>(slotOf(node->record.id))) {
            if (rebind)
                s->node = node;
            return;
        }
        // Growing before the table is full guarantees at least one empty slot, which is what ends
        // the probe loops. With 2048 slots the limit is 1792 members: for the 1793rd, 1793 * 8 =
        // 14344 exceeds 2048 * 7 = 14336 and the table doubles first.
        if ((count_ + 1) * 8 > slots_.size() * 7)
            grow();
        place(node->record.id, node);
        ++count_;
    }
    void remove(u64 id)
    {
        const u64 h = hash(id);
        const u8 mark = markOf(h);
        size_t hole = homeOf(h);
        for (;; hole = (hole + 1) & mask()) {
            if (marks_[hole] == 0)
                return;
            if (marks_[hole] == mark && slots_[hole].id == id)
                break;
        }
        // Moves back every later member of the run that may sit in the hole.
        for (size_t i = (hole + 1) & mask(); marks_[i] != 0; i = (i + 1) & mask()) {
            const size_t want = homeOf(hash(slots_[i].id));
            // A member may move into the hole only if the hole does not lie before its home slot,
            // as a probe starts at the home and would miss it. With the hole at 6 and a member at
            // 8 whose home is 5, 3 >= 2 holds and it moves; with home 7, 1 >= 2 fails and it
            // stays. Masking the differences keeps this right when a run wraps from the last slot
            // to slot 0.
            if (((i - want) & mask()) >= ((i - hole) & mask())) {
                slots_[hole] = slots_[i];
                marks_[hole] = marks_[i];
                // The moved member leaves a new hole behind, so the scan goes on from there until
                // the run ends at an empty slot.
                hole = i;
            }
        }
        slots_[hole] = Slot();
        marks_[hole] = 0;
        --count_;
    }

private:
    // Must be a power of two, since mask() is the size minus one and serves as a bit mask; grow()
    // doubles the size and so keeps this true.
    static constexpr size_t kFirstSlots = 2048;
    struct Slot
    {
        u64 id = 0;
        OrganizerFolderNode* node = nullptr;
    };
    // Item ids come from the server: keyed, so that no sender can choose ids that share a run.
    static u64 hash(u64 id) { return KeyedIdHash(id); }
    // The top seven bits, apart from the bits that pick the home slot.
    static u8 markOf(u64 h) { return static_cast<u8>(0x80u | (h >> 57)); }
    size_t mask() const { return slots_.size() - 1; }
    // Takes the hash bits from 32 upwards, 32 to 42 for 2048 slots, while the mark uses bits 57 to
    // 63. Members that crowd around one home slot therefore still tend to differ in their marks.
    size_t homeOf(u64 h) const { return static_cast<size_t>(h >> 32) & mask(); }
    const Slot* slotOf(u64 id) const
    {
        const u64 h = hash(id);
        const u8 mark = markOf(h);
        for (size_t i = homeOf(h);; i = (i + 1) & mask()) {
            const u8 m = marks_[i];
            if (m == 0)
                return nullptr;
            if (m == mark && slots_[i].id == id)
                return &slots_[i];
        }
    }
    // Needs an id that is not in the table and a free slot, both seen to by the callers. It leaves
    // count_ alone, because grow() uses it to put existing members into the larger array.
    void place(u64 id, OrganizerFolderNode* node)
    {
        const u64 h = hash(id);
        size_t i = homeOf(h);
        while (marks_[i] != 0)
            i = (i + 1) & mask();
        marks_[i] = markOf(h);
        slots_[i].id = id;
        slots_[i].node = node;
    }
    void grow()
    {
        // After the swap, slots_ is the doubled array and old holds the members. The marks are
        // sized from slots_.size() afterwards, so the order of the two swaps matters. Members must
        // be placed anew, since the wider mask gives many of them another home slot.
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        std::vector<u8> oldMarks(slots_.size(), 0);
        oldMarks.swap(marks_);
        for (size_t i = 0; i < old.size(); ++i)
            if (oldMarks[i] != 0)
                place(old[i].id, old[i].node);
    }
    std::vector<u8> marks_;
    std::vector<Slot> slots_;
    size_t count_ = 0;
};

class OrganizerFolderIterator;

// Yields an iterator's implementation.
class PixOrganizerFolderIteratorPrivate
{
public:
    virtual OrganizerFolderIterator* implementation() = 0;

protected:
    ~PixOrganizerFolderIteratorPrivate() = default;
};

// The name is made on first use and never deleted, so it stays usable for iterators that are still
// handled while the process shuts down.
const StringId& IteratorPrivateName()
{
    static const StringId* name = new StringId(InterfaceStringIdFromTypeInfo(typeid(PixOrganizerFolderIteratorPrivate)));
    return *name;
}

const StringId& FolderInterfaceName()
{
    static const StringId* name = new StringId(InterfaceStringIdFromTypeInfo(typeid(PoxOrganizerFolder)));
    return *name;
}

// One folder, either a root or a sub-folder. A sub-folder owns ownNode_, the node that stands for
// it in its parent's list, while a root has none and owns the item table and the spare iterator
// instead. A null ownNode_ is how several methods recognise a root. Each list owns its item nodes,
// and cleanUp releases the sub-folders it still finds in the list.
class OrganizerFolder1 final : public PoxOrganizerFolder,
                               public PixOrganizerFolder,
                               public PixGuiMenuUser,
                               public OrganizerMenuEntryData,
                               public PixRequester
{
public:
    explicit OrganizerFolder1(bool root)
    {
        if (!root) {
            ownNode_ = new OrganizerFolderNode();
            ownNode_->record.type = OrganizerNodeFolder;
            // The folder is its own record: its id is its address as a PixOrganizerFolder, which
            // insertItemInternal and deleteItem turn back into a pointer.
            ownNode_->record.id = faceId();
            ownNode_->subfolder = this;
        } else {
            spare_ = makeSpareIterator();
        }
    }
    ~OrganizerFolder1() override
    {
        cleanUp();
        delete ownNode_;
        dropSpareIterator();
    }

    // The cast to PixOrganizerFolder comes before the cast to an integer because the class has
    // several bases at different addresses. Casting the number back to another base would give a
    // wrong pointer.
    u64 faceId() { return static_cast<u64>(reinterpret_cast<uintptr_t>(static_cast<PixOrganizerFolder*>(this))); }

    // RunModeMixIn
    void startOperating() override
    {
        // Without an environment there is no clock, so now() gives 0. No item then looks old
        // enough to be pruned at load, and only deferMenu_ decides whether menu entries are made.
        if (env_ != nullptr) {
            clock_ = GetClusterTimeClock(env_);
            transition_ = static_cast<PixOutZamtaTransitionManager*>(env_->variable(OutZamtaTransitionManagerEnvName));
        }
        setName(u"New Folder");
    }
    void stopOperating() override { cleanUp(); }

    // PoxOrganizerFolder
    void setEnvironment(PixEnvironment* env) override { env_ = env; }
    void setParent(PoxOrganizerFolder* parent) override;
    PixOrganizerFolder* folderFace() override { return this; }
    void* menuEntryFace() override { return static_cast<OrganizerMenuEntryData*>(this); }
    void setChangeListener(PixOrganizerChangeListener* listener) override { listener_ = listener; }
    void setTranslator(PixOrganizerFolderTranslator* translator) override { translator_ = translator; }
    void setStorage(PixOrganizerStorage* storage) override { storage_ = storage; }
    void setTreeBuilder(PixOrganizerFolderTreeBuilder* builder) override { builder_ = builder; }
    void notifyItemAdded(PixOrganizerFolderIterator* at, bool visible) override
    {
        // Tells this folder's users first and then those of each ancestor up to the root, so a
        // user of the root hears of changes at all depths. Walking a copy of the list lets a user
        // add or remove users meanwhile; one that is removed during the walk of its folder's list
        // is still told in that round.
        for (OrganizerFolder1* f = this; f != nullptr; f = f->parent_)
            for (PixOrganizerFolderUser* u : std::vector<PixOrganizerFolderUser*>(f->users_))
                u->itemAdded(at, visible);
    }
    void notifyItemRemoved(PixOrganizerFolderIterator* at) override
    {
        for (OrganizerFolder1* f = this; f != nullptr; f = f->parent_)
            for (PixOrganizerFolderUser* u : std::vector<PixOrganizerFolderUser*>(f->users_))
                u->itemRemoved(at);
    }
    void notifyItemChanged(PixOrganizerFolderIterator* at) override
    {
        for (OrganizerFolder1* f = this; f != nullptr; f = f->parent_)
            for (PixOrganizerFolderUser* u : std::vector<PixOrganizerFolderUser*>(f->users_))
                u->itemChanged(at);
    }
    void notifyItemMoved(PixOrganizerFolderIterator* from, PixOrganizerFolderIterator* to) override;
    PixGuiMenuUser* menuUserFace() override { return this; }

    // PixOrganizerFolder
    const WChar* name() override { return name_.c_str(); }
    void setName(const WChar* text) override;
    u64 nodeId() override
    {
        // A root's id is fixed at 0, which gives its entry the key prefix + "0". Other folders get
        // an id from the storage when first asked, so a folder that has never been saved may still
        // have none.
        if (ownNode_ == nullptr)
            return 0;
        if (ownNode_->nodeId == 0 && storage_ != nullptr)
            ownNode_->nodeId = storage_->newNodeId();
        return ownNode_->nodeId;
    }
    void setNodeId(u64 id) override
    {
        if (ownNode_ != nullptr)
            ownNode_->nodeId = id;
    }
    PixOrganizerFolder* addLoadedFolder(const WChar* name, u64 nodeId) override
    {
        // Reports the id as taken, so that the storage can keep it apart from those newNodeId()
        // gives out later.
        if (storage_ != nullptr)
            storage_->noteNodeId(nodeId);
        OrganizerFolder1* sub = makeSubfolder();
        // The name is set while parent_ is still null, so it does not flag the parent as changed.
        // parent_ must then be set before children are loaded, because table() finds the root's
        // item table through it and duplicates are looked for in the whole tree. The folder joins
        // the list only in attachLoadedFolder.
        sub->setName(name);
        sub->parent_ = this;
        sub->setNodeId(nodeId);
        return sub;
    }
    bool addLoadedItem(u64 nodeId, u64 itemId, double time) override;
    bool attachLoadedFolder(PixOrganizerFolder* folder) override
    {
        PoxOrganizerFolder* pox = OrganizerFolderFromFace(folder);
        if (pox == nullptr)
            return false;
        OrganizerFolder1* sub = static_cast<OrganizerFolder1*>(pox);
        // Closes the load of this sub-folder before it joins the list: naming it had flagged its
        // entry dirty although it matches what is stored.
        sub->onRequestComplete();
        return addChildToEnd(sub->ownNode_);
    }
    bool entryDirty() override { return entryDirty_; }
    void setEntryDirty() override
    {
        entryDirty_ = true;
        if (parent_ != nullptr)
            parent_->setSubtreeDirty();
    }
    void clearEntryDirty() override { entryDirty_ = false; }
    void setSubtreeDirty() override
    {
        // Flags this folder and all its ancestors, so a save can skip branches without the flag.
        // Only the root's listener is called, once per call, however deep the change was.
        OrganizerFolder1* f = this;
        for (;; f = f->parent_) {
            f->subtreeDirty_ = true;
            if (f->parent_ == nullptr)
                break;
        }
        if (f->listener_ != nullptr)
            f->listener_->onOrganizerFolderChanged();
    }
    void clearSubtreeDirty() override { subtreeDirty_ = false; }
    void clearChildDirty(u32 index) override
    {
        OrganizerFolderNode* node = nodeAt(index);
        // Leaves a sub-folder's node flagged; saveToStorage clears those with clearNodesDirty when
        // the whole save is done.
        if (node != nullptr && node->isItem())
            node->dirty = false;
    }
    bool childInfo(u32 index, PixOrganizerFolder** folder, u64* itemId, u64* nodeId, double* time,
                   bool* dirty) override;
    void flushRemovedEntries(const WChar* prefix, PixAvCustKeyTable* backend) override
    {
        for (u64 id : removed_)
            if (storage_ != nullptr)
                storage_->removeEntry(backend, id, prefix);
        removed_.clear();
        subtreeDirty_ = false;
    }
    void release() override { deleteMe(); }
    // Only a root adds entryDirty_ here, as it has no parent to carry the flag: a renamed root has
    // just that flag set. A sub-folder's changed entry shows up in its parent's subtreeDirty_
    // instead.
    bool isDirty() override { return parent_ == nullptr && ownNode_ == nullptr ? subtreeDirty_ || entryDirty_ : subtreeDirty_; }
    u32 childCount(bool visibleOnly) override
    {
        if (!visibleOnly)
            return count_;
        u32 n = 0;
        for (OrganizerFolderNode* node = first_; node != nullptr; node = node->next)
            if (node->visible())
                ++n;
        return n;
    }
    u32 depth() override
    {
        // An empty folder has depth 0, one with just items or empty sub-folders has 1, and one
        // whose sub-folder holds an item has 2.
        if (first_ == nullptr)
            return 0;
        u32 deepest = 0;
        for (OrganizerFolderNode* node = first_; node != nullptr; node = node->next)
            if (node->subfolder != nullptr) {
                u32 d = node->subfolder->depth();
                if (d > deepest)
                    deepest = d;
            }
        return deepest + 1;
    }
    bool loadFromStorage(PixAvCustKeyTable* backend, const WChar* prefix, int kind) override;
    int sanityCheckStorage(PixAvCustKeyTable* backend, const WChar* const* prefixes, int count) override;
    void saveToStorage(PixAvCustKeyTable* backend, const WChar* prefix) override
    {
        ZLOG(sLog, 5, u"OrganizerFolder::saveToStorage( %s )\n", prefix);
        // The storage must write before the flags are cleared, since it reads them through
        // childInfo and entryDirty to pick the entries to write. Entries of removed nodes go last.
        if (storage_ != nullptr)
            storage_->saveToStorage(this, backend, prefix);
        entryDirty_ = false;
        clearNodesDirty();
        flushRemovedEntries(prefix, backend);
        subtreeDirty_ = false;
    }
    PixOrganizerFolderIterator* selfIterator() override;
    PixOrganizerFolderIterator* firstChild() override;
    PixOrganizerFolderIterator* lastChild() override;
    bool contains(PixOrganizerFolderIterator* at, bool recursive) override;
    PixOrganizerFolderIterator* findFolder(PixOrganizerFolder* folder, bool recursive) override;
    PixOrganizerFolderIterator* findItem(u64 itemId, bool recursive) override;
    bool insertItem(u64 itemId, PixOrganizerFolderIterator* after) override;
    void addItem(u64 itemId) override;
    PixOrganizerFolder* newFolder(PixOrganizerFolderIterator* after) override;
    void moveItem(PixOrganizerFolderIterator* from, PixOrganizerFolderIterator* to) override;
    OrganizerFolderRecord removeItem(PixOrganizerFolderIterator* at) override;
    void deleteItem(PixOrganizerFolderIterator* at) override
    {
        // The removed sub-folder keeps its parent_ link, and cleanUp needs it: through it the
        // folder finds the root's table and takes its items out before it goes. A refused removal
        // gives type 0, and nothing is released.
        OrganizerFolderRecord removed = removeItem(at);
        if (removed.type == OrganizerNodeFolder)
            reinterpret_cast<PixOrganizerFolder*>(static_cast<uintptr_t>(removed.id))->release();
    }
    // Puts the newest user in front, so it is told first. A user added twice is told twice, and
    // removeUser takes away one of the two.
    void addUser(PixOrganizerFolderUser* user) override { users_.insert(users_.begin(), user); }
    void removeUser(PixOrganizerFolderUser* user) override
    {
        for (auto it = users_.begin(); it != users_.end(); ++it)
            if (*it == user) {
                users_.erase(it);
                return;
            }
    }
    PixOrganizerFolder* parent() override { return parent_; }
    void attachMenu(PixGuiMenu* menu, PixGuiMenu* parentMenu, u32 entryId) override;
    void announceMenu() override
    {
        if (translator_ != nullptr)
            translator_->menuOpened(this, menu_);
    }
    void detachMenu() override;
    void setDeferMenu(bool defer) override { deferMenu_ = defer; }
    void setMenuAnchor(u32 entryId) override { menuAnchor_ = entryId; }
    u32 menuAnchor() override { return menuAnchor_; }
    void refreshItem(PixOrganizerFolderIterator* at) override;
    void setItemRecordTable(PixOrganizerItemRecordTable* table, bool attach) override
    {
        // The first table attached stays until the same table is detached; attaching a second one
        // meanwhile, or detaching a table that is not the current one, changes nothing. Iterators
        // ask the root's table, so one set on a sub-folder is not used by them.
        if (attach && itemRecordTable_ == nullptr)
            itemRecordTable_ = table;
        else if (!attach && itemRecordTable_ == table)
            itemRecordTable_ = nullptr;
    }
    PixOrganizerItemRecordTable* itemRecordTable() override { return itemRecordTable_; }
    u32 ownerValue() override { return ownerValue_; }
    void setOwnerValue(u32 value) override { ownerValue_ = value; }
    void* getInterface(const StringId& name, int version) override
    {
        if (name == FolderInterfaceName() && version <= 0)
            return static_cast<PoxOrganizerFolder*>(this);
        // The translator's faces, such as how far its items have loaded.
        return translator_ != nullptr ? translator_->translatorInterface(name, version) : nullptr;
    }

    // PixGuiMenuUser
    void onMenuOpening(PixGuiMenu*) override {}
    void activateChoice(PixGuiMenu* menu, u32 entryId) override
    {
        // The entry's data is a plain void pointer. Entries are given their data as
        // OrganizerMenuEntryData pointers, and the same type must be used here, because that base
        // does not sit at the start of a folder object. One call then serves items and sub-folders
        // alike.
        auto* data = static_cast<OrganizerMenuEntryData*>(menu->widgetAppData(entryId));
        if (data != nullptr)
            data->choose();
    }
    void onSubMenuOpening(PixGuiMenu* submenu, PixGuiMenu* menu, u32 entryId) override
    {
        auto* data = static_cast<OrganizerMenuEntryData*>(menu->widgetAppData(entryId));
        if (data != nullptr)
            data->open(submenu, menu, entryId);
    }
    void onMenuDestroyed(PixGuiMenu* menu) override
    {
        // detachMenu clears menu_, so the menu to leave is taken from the argument.
        detachMenu();
        menu->removeGuiMenuUser(this);
    }
    void onMenuClosed(PixGuiMenu*) override {}

    // The menu-entry face of a sub-folder's entry.
    void choose() override {}
    void open(PixGuiMenu* submenu, PixGuiMenu*, u32) override
    {
        // A submenu is filled when it first opens, not when its entry is made, so large trees cost
        // nothing until someone looks. Later openings find menu_ set and only tell the translator.
        if (menu_ == nullptr && submenu != nullptr) {
            menu_ = submenu;
            menu_->setEmptyText(StringId(u"Folder is Empty"));
            fillMenu();
        }
        if (translator_ != nullptr)
            translator_->menuOpened(this, menu_);
    }

    // The requester face of the tree builder's request.
    void onRequestComplete() override
    {
        entryDirty_ = false;
        // Items dropped for their age are still in the stored table, so the folder stays dirty and
        // a save can bring the two into line. After a plain load it matches the storage and starts
        // unflagged.
        if (pruned_)
            setSubtreeDirty();
        else
            subtreeDirty_ = false;
        pruned_ = false;
    }
    void onRequestError(int, const WChar*) override
    {
        // Runs when there is nothing to load from: the root becomes a fresh one, named for the
        // kind that loadFromStorage kept. newFolder(nullptr) inserts at the head each time, so the
        // favourite places end up in the order Spas, Activities, Meeting Places.
        if (kind_ == OrganizerFolderTypeFavoritePlaces) {
            static const WChar* const kNames[] = {u"Meeting Places", u"Activities", u"Spas"};
            for (const WChar* n : kNames)
                newFolder(nullptr)->setName(n);
        }
        setName(OrganizerFolderTypeName(kind_));
    }

    // For iterators.
    OrganizerFolder1* root()
    {
        OrganizerFolder1* f = this;
        while (f->parent_ != nullptr)
            f = f->parent_;
        return f;
    }
    double now() { return clock_ != nullptr ? clock_->time() : 0.0; }
    void setItemTime(OrganizerFolderNode* node, double time, PixOrganizerFolderIterator* at);
    OrganizerFolderNode* firstNode() { return first_; }
    OrganizerFolder1* parentFolder() { return parent_; }
    // A folder counts as below itself. contains() relies on this for positions directly in the
    // folder, and moveItem to refuse moving a folder into itself.
    bool isBelow(const OrganizerFolder1* folder) const
    {
        for (const OrganizerFolder1* f = this; f != nullptr; f = f->parent_)
            if (f == folder)
                return true;
        return false;
    }

    static OrganizerFolderIterator* iteratorOn(OrganizerFolder1* folder, OrganizerFolderNode* node, bool self = false);
    static OrganizerFolderIterator* implOf(PixOrganizerFolderIterator* at);
    // This root's spare iterator, or a new one while the spare is out, on folder and no node.
    OrganizerFolderIterator* lendIterator(OrganizerFolder1* folder, bool self);
    // A released spare iterator comes back to its root for the next caller.
    void takeBackSpare() { spareOut_ = false; }

private:
    OrganizerFolder1* makeSubfolder()
    {
        OrganizerFolder1* sub = new OrganizerFolder1(false);
        // The environment must be set before the run mode, since startOperating reads it to fetch
        // the clock and the transition manager. The other settings are copied too, so the whole
        // tree shares one listener, translator, storage and builder.
        sub->setEnvironment(env_);
        sub->setChangeListener(listener_);
        sub->setTranslator(translator_);
        sub->setStorage(storage_);
        sub->setTreeBuilder(builder_);
        sub->setRunMode(RunModeOperating);
        return sub;
    }
    // The table lives at the root and is made when first needed. Folders find it by climbing
    // parent_, so one not yet linked to a parent would use a table of its own.
    OrganizerFolderNodeTable* table()
    {
        OrganizerFolder1* r = root();
        if (r->itemTable_ == nullptr)
            r->itemTable_ = new OrganizerFolderNodeTable();
        return r->itemTable_;
    }
    OrganizerFolderNode* nodeAt(u32 index)
    {
        // The cursor remembers the last place asked for, so asking for 0, 1, 2 and so on takes one
        // step per call. For 1000 children that is 999 steps in all, against 499500 when starting
        // from the head each time. An index before the cursor starts over, and one past the end
        // gives null.
        if (cursorNode_ == nullptr || index < cursorIndex_) {
            cursorNode_ = first_;
            cursorIndex_ = 0;
        }
        while (cursorNode_ != nullptr && cursorIndex_ < index) {
            cursorNode_ = cursorNode_->next;
            ++cursorIndex_;
        }
        return cursorNode_;
    }
    // Must follow each change of the links: the cursor could otherwise point to a deleted node or
    // stand at a wrong index.
    void listChanged() { cursorNode_ = nullptr; }
    void flagNodeDirty(OrganizerFolderNode* node)
    {
        // A sub-folder and its node share one stored entry, so both flags are set and a save sees
        // the change whichever of them it asks.
        node->dirty = true;
        if (node->subfolder != nullptr)
            node->subfolder->entryDirty_ = true;
    }
    // The folder's own entry stores the node id of its first child, so a new first child means
    // rewriting that entry and no sibling's.
    void flagFirstChanged()
    {
        entryDirty_ = true;
        if (parent_ != nullptr)
            parent_->setSubtreeDirty();
    }
    // Inserts behind after, or at the head when after is null. In an empty list last_ is null as
    // well, so the test against after also makes the first node the last one. Counting, flagging
    // and the table are left to the callers.
    void link(OrganizerFolderNode* node, OrganizerFolderNode* after)
    {
        node->folder = this;
        node->prev = after;
        node->next = after != nullptr ? after->next : first_;
        if (node->next != nullptr)
            node->next->prev = node;
        if (after != nullptr)
            after->next = node;
        else
            first_ = node;
        if (last_ == after)
            last_ = node;
        listChanged();
    }
    void unlink(OrganizerFolderNode* node)
    {
        if (node->prev != nullptr)
            node->prev->next = node->next;
        else
            first_ = node->next;
        if (node->next != nullptr)
            node->next->prev = node->prev;
        else
            last_ = node->prev;
        node->next = node->prev = nullptr;
        listChanged();
    }
    bool addChildToEnd(OrganizerFolderNode* node);
    bool insertItemInternal(const OrganizerFolderRecord& record, PixOrganizerFolderIterator* after);
    // With deferMenu_ set, entries are made only while the client is in the InZamta state; without
    // it they are made in every state.
    bool mayMakeEntries()
    {
        return (transition_ != nullptr && transition_->outZamtaClientState() == OutZamtaClientStateInZamta) ||
               !deferMenu_;
    }
    u32 entryBefore(OrganizerFolderNode* node)
    {
        // Hidden items have no entry, so the search goes back to the nearest sibling that has one.
        // With A as entry 11 and a hidden B between, a new C goes after 11; if no earlier sibling
        // has an entry, it goes after the anchor.
        for (OrganizerFolderNode* p = node->prev; p != nullptr; p = p->prev)
            if (p->menuEntryId != 0)
                return p->menuEntryId;
        return menuAnchor_;
    }
    void makeEntry(OrganizerFolderNode* node, u32 after);
    void removeEntry(OrganizerFolderNode* node)
    {
        if (node->menuEntryId != 0 && menu_ != nullptr)
            menu_->removeWidget(node->menuEntryId);
        node->menuEntryId = 0;
    }
    void fillMenu()
    {
        if (translator_ != nullptr)
            translator_->beginMenuItems(this, menu_);
        if (mayMakeEntries()) {
            u32 after = menuAnchor_;
            for (OrganizerFolderNode* node = first_; node != nullptr; node = node->next) {
                if (!node->visible())
                    continue;
                makeEntry(node, after);
                // Moves the insertion point along, so the menu keeps the order of the list. A
                // child without an entry leaves it where it was, and the next one follows the last
                // real entry.
                if (node->menuEntryId != 0)
                    after = node->menuEntryId;
            }
        }
        if (translator_ != nullptr)
            translator_->endMenuItems(this, menu_);
        menu_->setMaxClientSize(0, 450);
    }
    void clearNodesDirty()
    {
        for (OrganizerFolderNode* node = first_; node != nullptr; node = node->next) {
            node->dirty = false;
            if (node->subfolder != nullptr)
                node->subfolder->clearNodesDirty();
        }
    }
    // Removes hidden item nodes of the whole tree that repeat keep's type and id.
    void dropHiddenRepeats(OrganizerFolderNode* keep)
    {
        OrganizerFolderNode* node = first_;
        while (node != nullptr) {
            // Taken before the node may be deleted.
            OrganizerFolderNode* next = node->next;
            if (node != keep && node->isItem() && node->record.id == keep->record.id && IsHidden(node->record.time))
                dropNode(node);
            else if (node->subfolder != nullptr)
                node->subfolder->dropHiddenRepeats(keep);
            node = next;
        }
    }
    // removeItem without notification.
    void dropNode(OrganizerFolderNode* node)
    {
        // Leaves the item table alone on purpose of order: moveItem binds the id to the kept node
        // at its end, and removing the id here would drop the entry of that node.
        removeEntry(node);
        handOnNodeId(node);
        unlink(node);
        --count_;
        delete node;
    }
    void handOnNodeId(OrganizerFolderNode* node)
    {
        // The entry before a removed node still stores that node's id as its next, so the follower
        // takes over the id and only it is rewritten. With A(5), B(6), C(7), removing B gives C
        // the id 6 and B the 7: A's entry stays right, C is flagged, and 7 goes to removed_. If B
        // was never saved its id is 0, and C gets a new id at the next save.
        if (node->next != nullptr) {
            std::swap(node->nodeId, node->next->nodeId);
            flagNodeDirty(node->next);
        }
        if (node->nodeId != 0)
            removed_.push_back(node->nodeId);
        setSubtreeDirty();
    }
    void cleanUp();
    // A root lends one iterator at a time instead of making one per call (lookups hand out and
    // release an iterator each); it is made with the root, so it lives in the root's heap.
    OrganizerFolderIterator* makeSpareIterator();
    void dropSpareIterator();

    PixOrganizerChangeListener* listener_ = nullptr;
    PixEnvironment* env_ = nullptr;
    OrganizerFolder1* parent_ = nullptr;
    std::u16string name_;
    u32 count_ = 0;
    OrganizerFolderNode* first_ = nullptr;
    OrganizerFolderNode* last_ = nullptr;
    // Storage ids whose entries must be deleted at the next save. They come from former children
    // of this folder only; each sub-folder keeps its own list.
    std::vector<u64> removed_;
    std::vector<PixOrganizerFolderUser*> users_;
    OrganizerFolderNodeTable* itemTable_ = nullptr;
    bool subtreeDirty_ = false;
    bool entryDirty_ = false;
    PixGuiMenu* menu_ = nullptr;
    PixGuiMenu* parentMenu_ = nullptr;
    u32 parentEntry_ = 0;
    PixOrganizerFolderTranslator* translator_ = nullptr;
    bool deferMenu_ = false;
    PixOutZamtaTransitionManager* transition_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    PixOrganizerStorage* storage_ = nullptr;
    PixOrganizerFolderTreeBuilder* builder_ = nullptr;
    u32 menuAnchor_ = 0;
    PixOrganizerItemRecordTable* itemRecordTable_ = nullptr;
    u32 ownerValue_ = 0;
    // Set when addLoadedItem drops an old hidden item, and read once by onRequestComplete.
    bool pruned_ = false;
    OrganizerFolderNode* ownNode_ = nullptr;
    int kind_ = OrganizerFolderTypeNone;
    // Sequential access by index (childInfo during a save).
    OrganizerFolderNode* cursorNode_ = nullptr;
    u32 cursorIndex_ = 0;
    OrganizerFolderIterator* spare_ = nullptr;
    bool spareOut_ = false;
};

// A position in one of three states: on the folder itself (self_), on a child node, or past the
// end with no node. It does not follow changes of the list, so after its item has been removed it
// may only be released.
class OrganizerFolderIterator final : public PixOrganizerFolderIterator, public PixOrganizerFolderIteratorPrivate
{
public:
    OrganizerFolderIterator(OrganizerFolder1* folder, OrganizerFolderNode* node, bool self)
        : folder_(folder), self_(self)
    {
        standOn(node);
    }

    PixOrganizerFolder* folder() override { return self_ ? nullptr : home(); }
    PixOrganizerFolder* subfolder() override
    {
        if (self_)
            return home();
        return node_ != nullptr && node_->subfolder != nullptr ? node_->subfolder : nullptr;
    }
    u32 type() override
    {
        if (self_)
            return OrganizerNodeFolder;
        return node_ != nullptr ? node_->record.type : OrganizerNodeNone;
    }
    u64 itemId() override { return self_ ? 0 : itemId_; }
    void* itemRecord() override
    {
        // Records are kept at the root for the whole tree. Sub-folders and positions without a
        // node have no record.
        PixOrganizerItemRecordTable* table = home()->root()->itemRecordTable();
        if (table == nullptr || !isItem())
            return nullptr;
        return table->findRecord(DoidHash(node_->record.id), node_->record.id);
    }
    double time() override { return isItem() ? node_->record.time : 0.0; }
    bool isHidden() override { return IsHidden(time()); }
    void setTime(double t) override
    {
        if (isItem())
            home()->setItemTime(node_, t, this);
    }
    // With a clock running this hides the item as of now, because any real clock time is above the
    // threshold.
    void touch() override { setTime(home()->now()); }
    const OrganizerFolderRecord* record() override { return node_ != nullptr ? &node_->record : nullptr; }
    bool isValid() override { return self_ || node_ != nullptr; }
    const OrganizerFolderRecord* next() override
    {
        self_ = false;
        // An iterator lent by findItem may not know its folder yet and learns it from its node.
        // This must happen before stepping, since past the end there is no node left to ask.
        home();
        if (node_ != nullptr)
            standOn(node_->next);
        return record();
    }
    const OrganizerFolderRecord* previous() override
    {
        self_ = false;
        home();
        if (node_ != nullptr)
            standOn(node_->prev);
        return record();
    }
    // The copy never is the root's spare, so it lives until its own release, whatever happens to
    // the one it came from.
    PixOrganizerFolderIterator* clone() override { return new OrganizerFolderIterator(home(), node_, self_); }
    bool equals(PixOrganizerFolderIterator* other) override
    {
        OrganizerFolderIterator* o = OrganizerFolder1::implOf(other);
        return o != nullptr && o->home() == home() && o->node_ == node_ && o->self_ == self_;
    }
    void release() override
    {
        if (lender_ != nullptr)
            lender_->takeBackSpare();
        else
            delete this;
    }
    void* getInterface(const StringId& name, int) override
    {
        if (name == IteratorPrivateName())
            return static_cast<PixOrganizerFolderIteratorPrivate*>(this);
        return nullptr;
    }
    OrganizerFolderIterator* implementation() override { return this; }

    bool isItem() const { return !self_ && node_ != nullptr && node_->isItem(); }
    // The folder of the position; an iterator lent on a found node learns it from the node when
    // first asked.
    OrganizerFolder1* home()
    {
        if (folder_ == nullptr && node_ != nullptr)
            folder_ = node_->folder;
        return folder_;
    }
    // A node's type and id never change, so the iterator keeps the id of the item it stands on.
    void standOn(OrganizerFolderNode* node, u64 knownItemId)
    {
        node_ = node;
        itemId_ = knownItemId;
    }
    void standOn(OrganizerFolderNode* node) { standOn(node, node != nullptr && node->isItem() ? node->record.id : 0); }

    // Null until home() is asked when the iterator was lent on a found node.
    OrganizerFolder1* folder_;
    OrganizerFolderNode* node_;
    bool self_;
    // The item id of node_, 0 when it is no item.
    u64 itemId_ = 0;
    // The root whose spare this is; null for an iterator of its own, which release deletes.
    OrganizerFolder1* lender_ = nullptr;
};

OrganizerFolderIterator* OrganizerFolder1::lendIterator(OrganizerFolder1* folder, bool self)
{
    // A lookup usually releases its iterator before the next one, so the spare serves most calls
    // without an allocation, and a nested one gets a new object. The spare still holds the node of
    // its last use, so the caller must call standOn before handing it out.
    if (spare_ == nullptr || spareOut_)
        return new OrganizerFolderIterator(folder, nullptr, self);
    spareOut_ = true;
    OrganizerFolderIterator* it = spare_;
    it->folder_ = folder;
    it->self_ = self;
    return it;
}

OrganizerFolderIterator* OrganizerFolder1::iteratorOn(OrganizerFolder1* folder, OrganizerFolderNode* node, bool self)
{
    OrganizerFolderIterator* it = folder->root()->lendIterator(folder, self);
    it->standOn(node);
    return it;
}

OrganizerFolderIterator* OrganizerFolder1::makeSpareIterator()
{
    auto* it = new OrganizerFolderIterator(this, nullptr, true);
    it->lender_ = this;
    return it;
}

// An iterator still out when its root goes becomes its holder's own.
void OrganizerFolder1::dropSpareIterator()
{
    if (spare_ == nullptr)
        return;
    // Cutting the link to the root makes a later release delete the iterator instead of reporting
    // back to a root that is gone.
    if (spareOut_)
        spare_->lender_ = nullptr;
    else
        delete spare_;
    spare_ = nullptr;
}

OrganizerFolderIterator* OrganizerFolder1::implOf(PixOrganizerFolderIterator* at)
{
    if (at == nullptr)
        return nullptr;
    // Iterators arrive as interfaces, and one from another implementation need not know this name.
    // Asking by name gives null for it, which the callers treat as a refusal.
    auto* priv = static_cast<PixOrganizerFolderIteratorPrivate*>(at->getInterface(IteratorPrivateName(), 0));
    return priv != nullptr ? priv->implementation() : nullptr;
}

void OrganizerFolder1::setParent(PoxOrganizerFolder* parent)
{
    if (parent_ != nullptr && ownNode_ != nullptr) {
        // Takes the folder out of the old parent's list through the usual removal, so that users,
        // menu and stored entries follow. The new parent is only noted here; the folder is not put
        // into its list.
        OrganizerFolderIterator at(parent_, ownNode_, false);
        parent_->removeItem(&at);
    }
    parent_ = static_cast<OrganizerFolder1*>(parent);
}

void OrganizerFolder1::setName(const WChar* text)
{
    name_ = text != nullptr ? text : u"";
    entryDirty_ = true;
    if (parent_ != nullptr)
        parent_->setSubtreeDirty();
    if (parentMenu_ != nullptr && parentEntry_ != 0)
        parentMenu_->setWidgetText(parentEntry_, name_.c_str());
    // For a folder in a tree this is its position in the parent's list, for a root the root
    // itself, so users get a usable position in both cases.
    PixOrganizerFolderIterator* self = selfIterator();
    notifyItemChanged(self);
    self->release();
}

bool OrganizerFolder1::addLoadedItem(u64 nodeId, u64 itemId, double time)
{
    if (storage_ != nullptr)
        storage_->noteNodeId(nodeId);
    double current = now();
    if (time < OrganizerHiddenTime)
        time = current;
    // An item hidden for more than 15552000 seconds is not brought back: hidden at 1000000 with
    // the clock at 17000000, its age is 16000000 and it is skipped. The result is still true,
    // since a skipped item is no error that should stop the load.
    if (IsHidden(time) && current - time > kPruneAge) {
        pruned_ = true;
        return true;
    }
    auto* node = new OrganizerFolderNode();
    node->record = {OrganizerNodeItem, itemId, time};
    node->translator = translator_;
    node->nodeId = nodeId;
    return addChildToEnd(node);
}

// The last step of a load for items and sub-folders. It takes over the node and deletes it when
// the item id is already in the tree, so the caller must not use it after a false. No flag is set,
// no menu entry made and no user told, because loading is not a change.
bool OrganizerFolder1::addChildToEnd(OrganizerFolderNode* node)
{
    double start = now();
    if (node->isItem() && table()->find(node->record.id) != nullptr) {
        ZLOG(sLog, 2, u"tag=f932a12e Cyclic dependency found for %s (id:%llu,addr:%x), skipping...\n",
             TypeWord(node->record.type), Ull(node->record.id), Addr32(this));
        delete node;
        return false;
    }
    double tested = now();
    bool wasEmpty = first_ == nullptr;
    ++count_;
    link(node, last_);
    if (node->subfolder != nullptr)
        node->subfolder->parent_ = this;
    if (node->isItem())
        table()->enter(node);
    ZLOG(sLog, 4, u"addChildToEnd adding OrganizerFolderNode: type: %s, id: %llu, folder: %x\n",
         TypeWord(node->record.type), Ull(node->record.id), Addr32(this));
    if (!wasEmpty) {
        double end = now();
        ZLOG(sLog, 4, u"OrganizerFolder::addChildToEnd completed entry %d in %0.5f msec, with %0.5f msec to test time.",
             static_cast<int>(count_), (end - start) * 1000.0, (tested - start) * 1000.0);
    }
    return true;
}

bool OrganizerFolder1::childInfo(u32 index, PixOrganizerFolder** folder, u64* itemId, u64* nodeId, double* time,
                                 bool* dirty)
{
    OrganizerFolderNode* node = nodeAt(index);
    if (node == nullptr)
        return false;
    if (node->subfolder != nullptr) {
        if (folder != nullptr)
            *folder = node->subfolder;
        if (itemId != nullptr)
            *itemId = 0;
        if (nodeId != nullptr)
            *nodeId = node->subfolder->nodeId();
        if (time != nullptr)
            *time = 0.0;
    } else {
        // A save asks for the ids of a child and of its follower through this method, so a node
        // without an id gets one here and keeps it from then on.
        if (node->nodeId == 0 && storage_ != nullptr)
            node->nodeId = storage_->newNodeId();
        if (folder != nullptr)
            *folder = nullptr;
        if (itemId != nullptr)
            *itemId = node->record.id;
        if (nodeId != nullptr)
            *nodeId = node->nodeId;
        if (time != nullptr)
            *time = node->record.time;
    }
    if (dirty != nullptr)
        *dirty = node->dirty;
    return true;
}

bool OrganizerFolder1::loadFromStorage(PixAvCustKeyTable* backend, const WChar* prefix, int kind)
{
    pruned_ = false;
    kind_ = kind;
    ZLOG(sLog, 5, u"OrganizerFolder::loadFromStorage( %s )\n", prefix);
    // Without a builder the folder is set up as a fresh root. The result is true in both cases, so
    // it does not tell whether anything was loaded.
    if (builder_ == nullptr) {
        onRequestError(1, u"Folder load failed.");
        return true;
    }
    PixTaskRequest* request = builder_->newRequest(this, backend, prefix);
    request->setRequester(this);
    request->startRequest();
    ZLOG(sLog, 5, u"OrganizerFolder::loadFromStorage( '%s' ) - Done\n", prefix);
    return true;
}

int OrganizerFolder1::sanityCheckStorage(PixAvCustKeyTable* backend, const WChar* const* prefixes, int count)
{
    if (env_ != nullptr && env_->integerVariable(StringId(u"skipFolderSanityCheck")) == 1) {
        ZLOG(sLog, 4,
             u"OrganizerFolder::sanityCheckStorage skipping sanity check because of env variable 'skipFolderSanityCheck'");
        return 0;
    }
    // The flag holds for the whole process: once a check has deleted 100 entries, later checks of
    // other folders do nothing either. A check that ends below the limit leaves it unset, and the
    // next one counts from 0 again.
    if (gSanityCheckStopped)
        return 0;
    ZLOG(sLog, 4, u"OrganizerFolder::sanityCheckStorage - Starting Folder Sanity Check");
    // Deleting may reorder the table: walk a copy of its keys.
    std::vector<std::u16string> keys;
    int all = backend->count();
    for (int i = 0; i < all; ++i) {
        const WChar* k = backend->key(i);
        keys.emplace_back(k != nullptr ? k : u"");
    }
    std::vector<int> seen(count > 0 ? count : 0, 0);
    std::vector<int> bogus(count > 0 ? count : 0, 0);
    int deleted = 0;
    int examined = 0;
    for (const std::u16string& key : keys) {
        if (deleted >= kSanityCheckLimit) {
            ZLOG(sLog, 4,
                 u"OrganizerFolder::sanityCheckStorage() - Sanity Check stopping after %d bogus entries found in first %d of %d oidprops",
                 deleted, examined, all);
            gSanityCheckStopped = true;
            break;
        }
        ++examined;
        int match = -1;
        for (int p = 0; p < count && match < 0; ++p) {
            const std::u16string prefix = prefixes[p];
            // A one-letter prefix matches on the key's first letter, while the "s" prefixes need
            // their two digits too: "s0412" belongs to "s04" and not to "s05". The first matching
            // prefix wins, and keys that match none are left alone.
            if (prefix.empty() || key.empty() || key[0] != prefix[0])
                continue;
            if (prefix.size() == 1)
                match = p;
            else if (prefix[0] == u's' && prefix.size() >= 3 && key.size() >= 3 && key[1] == prefix[1] &&
                     key[2] == prefix[2])
                match = p;
        }
        if (match < 0)
            continue;
        ++seen[match];
        const WChar* value = backend->value(key.c_str());
        if (value == nullptr)
            continue;
        bool isBogus;
        if (*value == 0) {
            // An empty value counts as bogus only under "g"; other prefixes keep theirs. For a
            // value with text the backend's wasRead decides.
            isBogus = std::u16string(prefixes[match]) == u"g";
        } else {
            std::u16string text = value;
            OrganizerParseEntry(text.c_str());
            isBogus = !backend->wasRead(key.c_str());
        }
        if (isBogus) {
            backend->setValue(key.c_str(), nullptr);
            ++bogus[match];
            ++deleted;
        }
    }
    // The test inside the loop runs before a key is looked at, so it misses the case where the
    // last key brought the count to 100. This catches it and sets the flag all the same.
    if (deleted >= kSanityCheckLimit && !gSanityCheckStopped) {
        ZLOG(sLog, 4,
             u"OrganizerFolder::sanityCheckStorage() - Sanity Check stopping after %d bogus entries found in first %d of %d oidprops",
             deleted, examined, all);
        gSanityCheckStopped = true;
    }
    int allSeen = 0;
    for (int p = 0; p < count; ++p) {
        ZLOG(sLog, 4, u"OrganizerFolder::sanityCheckStorage() - Sanity Check found %d bogus '%s' entries in %d of %d oidprops",
             bogus[p], prefixes[p], seen[p], all);
        allSeen += seen[p];
    }
    ZLOG(sLog, 4, u"OrganizerFolder::sanityCheckStorage() - Sanity Check Complete, %d bogus entries found in %d of %d oidprops",
         deleted, allSeen, all);
    return deleted;
}

PixOrganizerFolderIterator* OrganizerFolder1::selfIterator()
{
    // A folder with a parent is described as a child there, so folder() gives the parent and
    // subfolder() the folder. Otherwise the self form is used, where folder() is null.
    if (parent_ != nullptr && ownNode_ != nullptr)
        return iteratorOn(parent_, ownNode_);
    return iteratorOn(this, nullptr, true);
}

PixOrganizerFolderIterator* OrganizerFolder1::firstChild()
{
    return iteratorOn(this, first_);
}

PixOrganizerFolderIterator* OrganizerFolder1::lastChild()
{
    return iteratorOn(this, last_);
}

bool OrganizerFolder1::contains(PixOrganizerFolderIterator* at, bool recursive)
{
    OrganizerFolderIterator* it = implOf(at);
    if (it == nullptr)
        return false;
    return recursive ? it->home()->isBelow(this) : it->home() == this;
}

PixOrganizerFolderIterator* OrganizerFolder1::findFolder(PixOrganizerFolder* folder, bool recursive)
{
    for (OrganizerFolderNode* node = first_; node != nullptr; node = node->next) {
        if (node->subfolder == nullptr)
            continue;
        if (static_cast<PixOrganizerFolder*>(node->subfolder) == folder)
            return iteratorOn(this, node);
        if (recursive) {
            PixOrganizerFolderIterator* found = node->subfolder->findFolder(folder, true);
            if (found != nullptr)
                return found;
        }
    }
    return nullptr;
}

PixOrganizerFolderIterator* OrganizerFolder1::findItem(u64 itemId, bool recursive)
{
    OrganizerFolder1* r = root();
    if (r->itemTable_ != nullptr) {
        // The table covers the whole tree of the root, so the position found may lie in another
        // folder, also when recursive is false; its folder() tells which. The walk below runs when
        // the table has no node for the id.
        if (OrganizerFolderNode* node = r->itemTable_->find(itemId)) {
            // The table knows the node's id and the node its folder: the iterator need not read
            // the node until asked for more.
            OrganizerFolderIterator* it = r->lendIterator(nullptr, false);
            it->standOn(node, itemId);
            return it;
        }
    }
    for (OrganizerFolderNode* node = first_; node != nullptr; node = node->next) {
        if (node->isItem() && node->record.id == itemId)
            return iteratorOn(this, node);
        if (recursive && node->subfolder != nullptr) {
            PixOrganizerFolderIterator* found = node->subfolder->findItem(itemId, true);
            if (found != nullptr)
                return found;
        }
    }
    return nullptr;
}

bool OrganizerFolder1::insertItem(u64 itemId, PixOrganizerFolderIterator* after)
{
    // A second node for an id would break the item table: refuse it as a load would.
    if (table()->find(itemId) != nullptr) {
        ZLOG(sLog, 2, u"tag=f932a12e Cyclic dependency found for %s (id:%llu,addr:%x), skipping...\n", u"item",
             Ull(itemId), Addr32(this));
        return false;
    }
    return insertItemInternal({OrganizerNodeItem, itemId, 0.0}, after);
}

bool OrganizerFolder1::insertItemInternal(const OrganizerFolderRecord& record, PixOrganizerFolderIterator* after)
{
    OrganizerFolderNode* afterNode = nullptr;
    if (after != nullptr) {
        OrganizerFolderIterator* it = implOf(after);
        if (it == nullptr)
            return false;
        // No position, the folder itself or a position past the end all mean the head of the list.
        if (!it->self_ && it->node_ != nullptr) {
            // Only a place in this folder can take the node.
            if (it->home() != this)
                return false;
            afterNode = it->node_;
        }
    }
    OrganizerFolderNode* node;
    if (record.type == OrganizerNodeFolder) {
        auto* sub = static_cast<OrganizerFolder1*>(
            OrganizerFolderFromFace(reinterpret_cast<PixOrganizerFolder*>(static_cast<uintptr_t>(record.id))));
        if (sub == nullptr || sub->ownNode_ == nullptr)
            return false;
        // The sub-folder brings its own node along, so none is made and its storage id is kept.
        node = sub->ownNode_;
        sub->parent_ = this;
    } else {
        node = new OrganizerFolderNode();
        node->record = record;
    }
    node->translator = translator_;
    ZLOG(sLog, 4, u"insertItemInternal adding OrganizerFolderNode: type: %s, id: %llu, folder: %p\n",
         TypeWord(node->record.type), Ull(node->record.id), static_cast<const void*>(this));
    link(node, afterNode);
    // The entry before the new node must store a new next id, and the new node's entry must be
    // written as well. With nothing before it, the folder's own entry changes instead.
    if (afterNode != nullptr)
        flagNodeDirty(afterNode);
    else
        flagFirstChanged();
    flagNodeDirty(node);
    if (node->isItem())
        table()->enter(node);
    setSubtreeDirty();
    // Comes after link(), because entryBefore looks back through the node's siblings.
    if (menu_ != nullptr && node->visible() && mayMakeEntries())
        makeEntry(node, entryBefore(node));
    ++count_;
    if (node->visible()) {
        OrganizerFolderIterator at(this, node, false);
        notifyItemAdded(&at, true);
    }
    return true;
}

void OrganizerFolder1::addItem(u64 itemId)
{
    // Adding an id that exists makes the item visible again where it stands, possibly in another
    // folder of the tree; it is not moved. An unknown id goes to the head of this folder.
    if (OrganizerFolderNode* node = table()->find(itemId)) {
        OrganizerFolderIterator at(node->folder, node, false);
        at.setTime(0.0);
        return;
    }
    insertItem(itemId, nullptr);
}

PixOrganizerFolder* OrganizerFolder1::newFolder(PixOrganizerFolderIterator* after)
{
    OrganizerFolder1* sub = makeSubfolder();
    sub->parent_ = this;
    if (!insertItemInternal({OrganizerNodeFolder, sub->faceId(), 0.0}, after)) {
        // The sub-folder never got into the list, so its link to this folder is taken back before
        // it is released.
        sub->parent_ = nullptr;
        sub->release();
        return nullptr;
    }
    return sub;
}

void OrganizerFolder1::setItemTime(OrganizerFolderNode* node, double time, PixOrganizerFolderIterator* at)
{
    bool wasHidden = IsHidden(node->record.time);
    node->record.time = time;
    flagNodeDirty(node);
    setSubtreeDirty();
    bool hidden = IsHidden(time);
    // Users see hiding as a removal and showing as an addition, although the node stays in the
    // list and in the table. A change from one hidden time to another only flags the entry. The
    // false passed to itemAdded sets a returning item apart from a new one, which passes true.
    if (!wasHidden && hidden) {
        removeEntry(node);
        notifyItemRemoved(at);
    } else if (wasHidden && !hidden) {
        notifyItemAdded(at, false);
        if (menu_ != nullptr && mayMakeEntries())
            makeEntry(node, entryBefore(node));
    }
}

void OrganizerFolder1::notifyItemMoved(PixOrganizerFolderIterator* from, PixOrganizerFolderIterator* to)
{
    OrganizerFolderIterator* fromIt = implOf(from);
    OrganizerFolderIterator* toIt = implOf(to);
    u32 sequence = gMoveSequence;
    if (fromIt != nullptr) {
        // Climbs from the old folder up to the first one that also contains the new place, then
        // from the new folder to the root. For a move from A to B below one root, the users of A,
        // the root, B and the root again are told. Both calls carry the same sequence, by which a
        // user can recognise the repeat.
        for (OrganizerFolder1* f = fromIt->home(); f != nullptr; f = f->parent_) {
            for (PixOrganizerFolderUser* u : std::vector<PixOrganizerFolderUser*>(f->users_))
                u->itemMoved(from, to, sequence);
            if (f->contains(to, true))
                break;
        }
    }
    OrganizerFolder1* start = toIt != nullptr ? toIt->home() : this;
    for (OrganizerFolder1* f = start; f != nullptr; f = f->parent_)
        for (PixOrganizerFolderUser* u : std::vector<PixOrganizerFolderUser*>(f->users_))
            u->itemMoved(from, to, sequence);
    ++gMoveSequence;
}

void OrganizerFolder1::moveItem(PixOrganizerFolderIterator* from, PixOrganizerFolderIterator* to)
{
    OrganizerFolderIterator* fromIt = implOf(from);
    if (fromIt == nullptr || fromIt->self_ || fromIt->node_ == nullptr)
        return;
    OrganizerFolderIterator* toIt = implOf(to);
    if (to != nullptr && toIt == nullptr)
        return;
    OrganizerFolderNode* node = fromIt->node_;
    // home() must be asked before link() below changes the node's folder. The iterator then keeps
    // the old folder, and notifyItemMoved starts its first climb there.
    OrganizerFolder1* old = fromIt->home();
    OrganizerFolder1* dest = this;
    OrganizerFolderNode* afterNode = nullptr;
    if (toIt != nullptr && !toIt->self_ && toIt->node_ != nullptr) {
        dest = toIt->home();
        afterNode = toIt->node_;
    }
    // Nothing to do when the first node is to go to the head of its own folder, or a node behind
    // itself. Linking a node behind itself would cut it off from the list.
    if (afterNode == nullptr && dest == old && old->first_ == node)
        return;
    if (afterNode == node)
        return;
    // A folder never goes into itself or below itself.
    if (node->subfolder != nullptr && dest->isBelow(node->subfolder))
        return;
    // Done before unlink(), which clears prev. A move keeps the node's storage id, so the entries
    // on both sides change: with A(5), B(6), C(7), moving A behind C rewrites the folder's entry
    // to start at 6, C to point to 5, and A.
    if (node->prev != nullptr)
        old->flagNodeDirty(node->prev);
    else
        old->flagFirstChanged();
    old->removeEntry(node);
    old->unlink(node);
    --old->count_;
    old->setSubtreeDirty();
    ZLOG(sLog, 4, u"Moving OrganizerFolderNode: type: %s, id: %llu, folder: %x\n", TypeWord(node->record.type),
         Ull(node->record.id), Addr32(dest));
    dest->link(node, afterNode);
    if (afterNode != nullptr)
        dest->flagNodeDirty(afterNode);
    else
        dest->flagFirstChanged();
    if (dest->menu_ != nullptr && node->visible() && dest->mayMakeEntries())
        dest->makeEntry(node, dest->entryBefore(node));
    ++dest->count_;
    dest->flagNodeDirty(node);
    dest->setSubtreeDirty();
    if (node->subfolder != nullptr)
        node->subfolder->parent_ = dest;
    // Hidden nodes with the same id anywhere in the tree go, so the moved one is the one left for
    // the table entry made below.
    if (node->isItem())
        root()->dropHiddenRepeats(node);
    OrganizerFolderIterator at(dest, node, false);
    dest->notifyItemMoved(from, &at);
    if (node->isItem())
        table()->enter(node, true);
}

OrganizerFolderRecord OrganizerFolder1::removeItem(PixOrganizerFolderIterator* at)
{
    OrganizerFolderIterator* it = implOf(at);
    if (it == nullptr || it->self_ || it->node_ == nullptr)
        return {};
    if (it->home() != this) {
        if (!it->home()->isBelow(this))
            return {};
        // A position deeper in the tree is passed on to the folder that owns it, so a caller can
        // remove through the root. One outside this folder's tree gives an empty record.
        return it->home()->removeItem(at);
    }
    OrganizerFolderNode* node = it->node_;
    if (node->isItem())
        table()->remove(node->record.id);
    removeEntry(node);
    // Users are told while the node is still in the list, so they can read the position and its
    // neighbours. The record is copied next because the node may be deleted, and handOnNodeId
    // needs node->next, so it comes before unlink().
    notifyItemRemoved(at);
    OrganizerFolderRecord removed = node->record;
    handOnNodeId(node);
    unlink(node);
    --count_;
    // A sub-folder's own node stays with the sub-folder.
    if (node->subfolder == nullptr)
        delete node;
    return removed;
}

void OrganizerFolder1::makeEntry(OrganizerFolderNode* node, u32 after)
{
    if (menu_ == nullptr)
        return;
    if (node->subfolder != nullptr) {
        OrganizerFolder1* sub = node->subfolder;
        u32 id = 0;
        // The submenu starts empty and has the sub-folder as its user; its content is made on
        // first opening. The widget is then moved to its place, as addSubmenu takes no position.
        PixGuiMenu* submenu = menu_->addSubmenu(sub->name(), id);
        sub->parentMenu_ = menu_;
        sub->parentEntry_ = id;
        if (submenu != nullptr)
            submenu->addGuiMenuUser(sub);
        menu_->setWidgetAppData(id, static_cast<OrganizerMenuEntryData*>(sub));
        menu_->reorderWidgetRelative(id, after);
        node->menuEntryId = id;
        return;
    }
    if (node->translator == nullptr)
        return;
    // The translator decides how an item looks and may answer 0 for no entry. The node is then
    // passed over when later entries look for their place.
    u32 id = node->translator->addMenuEntry(node->record.id, menu_, after);
    if (id != 0)
        menu_->setWidgetAppData(id, static_cast<OrganizerMenuEntryData*>(node));
    node->menuEntryId = id;
}

void OrganizerFolder1::attachMenu(PixGuiMenu* menu, PixGuiMenu* parentMenu, u32 entryId)
{
    menu_ = menu;
    parentMenu_ = parentMenu;
    parentEntry_ = entryId;
    if (menu_ == nullptr)
        return;
    menu_->setEmptyText(StringId(u"Folder is Empty"));
    menu_->addGuiMenuUser(this);
    // Lets the parent menu's entry lead to this folder, in the same way as makeEntry does for
    // sub-folders.
    if (parentMenu_ != nullptr && parentEntry_ != 0)
        parentMenu_->setWidgetAppData(parentEntry_, static_cast<OrganizerMenuEntryData*>(this));
    fillMenu();
}

void OrganizerFolder1::detachMenu()
{
    // The translator is told while menu_ is still known; for a sub-folder whose submenu never
    // opened it is null. The entry ids are only forgotten and no widgets are removed, as this also
    // runs when the menu is being destroyed.
    if (translator_ != nullptr)
        translator_->menuDetached(this, menu_);
    menu_ = nullptr;
    parentMenu_ = nullptr;
    parentEntry_ = 0;
    for (OrganizerFolderNode* node = first_; node != nullptr; node = node->next) {
        node->menuEntryId = 0;
        if (node->subfolder != nullptr)
            node->subfolder->detachMenu();
    }
}

void OrganizerFolder1::refreshItem(PixOrganizerFolderIterator* at)
{
    OrganizerFolderIterator* it = implOf(at);
    if (it == nullptr || !it->isItem() || it->home() != this || menu_ == nullptr || !it->node_->visible())
        return;
    // The entry is made again at the same place, because entryBefore looks only at earlier
    // siblings.
    removeEntry(it->node_);
    makeEntry(it->node_, entryBefore(it->node_));
}

// Empties the folder and can run twice, on leaving operation and from the destructor; the second
// run finds nothing left to free and no users to tell, unless some were added between.
void OrganizerFolder1::cleanUp()
{
    if (parentMenu_ != nullptr && parentEntry_ != 0)
        parentMenu_->removeWidget(parentEntry_);
    parentMenu_ = nullptr;
    parentEntry_ = 0;
    // A root drops its table before its children go, so the sub-folders find no table and do not
    // take out their items one by one. A sub-folder that goes alone finds the root's table through
    // parent_ and removes its items from it, which would otherwise keep pointers to deleted nodes.
    delete itemTable_;
    itemTable_ = nullptr;
    name_.clear();
    OrganizerFolderNodeTable* rootTable = parent_ != nullptr ? root()->itemTable_ : nullptr;
    OrganizerFolderNode* node = first_;
    // The list is cut off first, so code called while the children go sees an empty folder and not
    // a half-deleted list.
    first_ = last_ = nullptr;
    count_ = 0;
    listChanged();
    while (node != nullptr) {
        // Releasing a sub-folder can free its node too, so the follower is read before.
        OrganizerFolderNode* next = node->next;
        node->next = node->prev = nullptr;
        if (node->subfolder != nullptr) {
            node->subfolder->release();
        } else {
            removeEntry(node);
            if (rootTable != nullptr)
                rootTable->remove(node->record.id);
            delete node;
        }
        node = next;
    }
    removed_.clear();
    std::vector<PixOrganizerFolderUser*> users;
    // Swapping the list away first means a user may call removeUser from folderDestroyed without
    // disturbing the loop, and none is told again by a second run. At this point the folder has no
    // children and no name.
    users.swap(users_);
    for (PixOrganizerFolderUser* u : users)
        u->folderDestroyed(this);
}

}  // namespace

const WChar* OrganizerFolderTypeName(int kind, bool second)
{
    // The order must follow the values of OrganizerFolderType, since the kind is the index.
    static const WChar* const kNames[OrganizerFolderTypeCount] = {
        u"My Things",   u"My Buddies", u"My Ignores", u"My Favorite Places", u"Hair Styles",
        u"Cosmetics",   u"Tops",       u"Bottoms",    u"Footwear",           u"Accessories",
        u"Outfit Favorites", u"Looksets", u"Watched People"};
    if (kind < 0 || kind >= OrganizerFolderTypeCount)
        return u"???";
    if (second && kind == OrganizerFolderTypeCosmetics)
        return u"Grooming";
    if (second && kind == OrganizerFolderTypeAccessories)
        return u"Extras";
    return kNames[kind];
}

PoxOrganizerFolder* NewOrganizerFolder()
{
    return new OrganizerFolder1(false);
}

PoxOrganizerFolder* NewOrganizerRootFolder()
{
    return new OrganizerFolder1(true);
}

PoxOrganizerFolder* OrganizerFolderFromFace(PixOrganizerFolder* face)
{
    // Turns the public face back into the implementation by asking for it by name, as a plain cast
    // between the two unrelated bases would not be valid. It gives null for a folder that does not
    // answer to the name, such as an OrganizerStorageFolder.
    if (face == nullptr)
        return nullptr;
    return static_cast<PoxOrganizerFolder*>(face->getInterface(FolderInterfaceName(), 0));
}
