/*
 * Keeps a tree of folders and buddies in step with a buddy group, and a list of ignored users in
 * step with an ignore group. Adding or removing a buddy is first asked of the group, and the node
 * appears or goes when the group reports the change; folder edits change the tree directly. A
 * builder request loads the tree through each folder's storage face, and synchronise matches the
 * result with the group once the load and the groups are both ready. Answers from the name lookups
 * fill in, create or drop records. Nodes enter themselves in indexes of the organizer that owns
 * them, so it must outlive them.
 */
#include "ImOrganizer/ImOrganizer.h"

#include "AvCust/PixAvCustManager.h"
#include "Group/Group.h"
#include "ImOrganizer/BuddyDoidToName.h"
#include "LogApi/Log.h"
#include "Organizer/PixOrganizerFolder.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/Utf8Strings.h"

#include <list>
#include <string>
#include <unordered_map>

namespace {

// Level 5 carries the tree dumps around each change; level 3 reports doids that are given up or
// pruned.
LogFacilityHandle sLog(u"ImOrganizer");

// Gives the %llu arguments exactly the type that the format names, whichever integer type u64
// stands for.
unsigned long long Llu(u64 v)
{
    return v;
}

class ImOrganizer;
class FolderZamta;

// What both node kinds share: identity and the sibling links of the parent's child list.
class NodeBase : public PixImOrganizerNode
{
public:
    // Entered in and left from the owner's node-id index.
    NodeBase(ImOrganizer* owner, u64 id);
    virtual ~NodeBase();

    u64 nodeId() override { return id_; }
    PixImOrganizerNode* nextSibling() override { return next_; }
    PixImOrganizerNode* previousSibling() override { return previous_; }
    PixImOrganizerNode* parentFolder() override;
    // The node passed to either insert must be detached already: link overwrites its parent and
    // sibling pointers without taking it out of an old list. Called on a node that has no parent,
    // both inserts do nothing.
    void insertBefore(PixImOrganizerNode* node) override;
    void insertAfter(PixImOrganizerNode* node) override;

    NodeBase* next_ = nullptr;
    NodeBase* previous_ = nullptr;
    // Null for the root and for a detached node. NodeIndex climbs these pointers to tell whether a
    // node belongs to the tree.
    FolderZamta* parent_ = nullptr;
    ImOrganizer* owner_;
    u64 id_;
    // A node starts out as changed; the folder constructor and the two loading methods clear the
    // flag again.
    bool dirty_ = true;
};

// A leaf for one buddy. Group reports, presence and name answers find it by doid, while its node
// id names its entry in storage.
class BuddyZamta final : public NodeBase
{
public:
    // Entered in and left from the owner's doid index.
    BuddyZamta(ImOrganizer* owner, u64 id, u64 doid, double number, std::string name);
    ~BuddyZamta() override;
    void deleteMe() override { delete this; }
    const char* name() override { return name_.c_str(); }
    int kind() override { return ImOrganizerNodeBuddy; }
    void detach() override;
    PixImOrganizerNode* firstChild() override { return nullptr; }
    void appendChild(PixImOrganizerNode*) override {}
    const char* secondText() override { return nullptr; }
    // childInfo does not hand the status to storage, so a new status leaves the dirty flags alone.
    void setStatus(int status) override { status_ = status; }
    int status() override { return status_; }
    u64 doid() override { return doid_; }

    // Sets the flag and the folder's subtree flag up to the root.
    void setDirty();
    void setName(const char* name)
    {
        name_ = name != nullptr ? name : "";
        setDirty();
    }

    // Handed to storage as the entry's time by childInfo. A loaded buddy keeps the value it was
    // loaded with; buddies made in this session get 0.0.
    double number_;
    std::string name_;
    int status_ = StatusOffline;
    u64 doid_;
    // Set by synchronise for buddies that the group contains, and at once for buddies made from a
    // group member. Those still without it when synchronise prunes the tree are deleted.
    bool inBuddyGroup_ = false;
};

// An inner node that owns its children: deleting a folder deletes everything below it. Detach
// whatever must survive first.
class FolderZamta final : public NodeBase
{
public:
    FolderZamta(ImOrganizer* owner, u64 id, const std::string& name) : NodeBase(owner, id), face_(this)
    {
        // setNameUtf8 leaves the flags alone, so the folder ends up clean here. Code that makes a
        // new folder, as addFolder does, has to mark it dirty afterwards.
        setNameUtf8(name);
        dirty_ = false;
    }
    ~FolderZamta() override
    {
        // A child's destructor does not take it out of this list, so it is unlinked first;
        // otherwise first_ would point at a deleted node and the loop would go on using it.
        while (first_ != nullptr) {
            NodeBase* child = first_;
            unlink(child);
            child->deleteMe();
        }
    }
    void deleteMe() override { delete this; }
    const char* name() override { return nameUtf8_.c_str(); }
    int kind() override { return ImOrganizerNodeFolder; }
    void detach() override
    {
        // unlink clears parent_, so the former parent is remembered and the marks are made while
        // the way up to the root still exists.
        FolderZamta* former = parent_;
        dirty_ = true;
        setSubtreeDirty();
        if (former != nullptr) {
            former->unlink(this);
            former->dirty_ = true;
            former->setSubtreeDirty();
        }
    }
    PixImOrganizerNode* firstChild() override { return first_; }
    void appendChild(PixImOrganizerNode* node) override
    {
        // The cast holds because the nodes of this tree all derive from NodeBase; a node of
        // another implementation must not be passed in.
        link(static_cast<NodeBase*>(node), last_, nullptr);
        dirty_ = true;
        setSubtreeDirty();
    }
    const char* secondText() override { return nullptr; }
    void setStatus(int) override {}
    int status() override { return 0; }
    u64 doid() override { return 0; }

    void setNameUtf8(const std::string& name)
    {
        // Both spellings of the name are kept so that name() on either face can return a pointer
        // without converting. No flag is set here: a caller that really changes the name marks the
        // folder itself, as renameFolder does.
        nameUtf8_ = name;
        nameWide_ = Utf8ToU16String(name.c_str());
    }
    void setNameWide(const WChar* name)
    {
        nameWide_ = name != nullptr ? name : u"";
        // The narrow name is derived from the stored wide one, so a null argument leaves both
        // empty.
        nameUtf8_ = U16ToUtf8String(nameWide_.c_str());
        dirty_ = true;
    }
    void setSubtreeDirty()
    {
        // Marks this folder and each one above it, so that a walk from the root can follow the
        // flags down to a change.
        for (FolderZamta* f = this; f != nullptr; f = f->parent_)
            f->subtreeDirty_ = true;
    }
    NodeBase* childAt(u32 index)
    {
        // Counts from 0 along the sibling links, so the cost grows with the index; an index at or
        // past count_ gives null.
        NodeBase* n = first_;
        for (u32 i = 0; n != nullptr && i < index; ++i)
            n = n->next_;
        return n;
    }
    // Puts node between before and after (either may be null), with no flag changes.
    void link(NodeBase* node, NodeBase* before, NodeBase* after)
    {
        // With A and C in the list, link(B, A, C) makes B the next of A and the previous of C.
        // Where a neighbour is null, first_ or last_ takes the node instead, so link(B, nullptr,
        // nullptr) is right for an empty folder only.
        node->parent_ = this;
        node->previous_ = before;
        node->next_ = after;
        (before != nullptr ? before->next_ : first_) = node;
        (after != nullptr ? after->previous_ : last_) = node;
        ++count_;
    }
    void unlink(NodeBase* node)
    {
        (node->previous_ != nullptr ? node->previous_->next_ : first_) = node->next_;
        (node->next_ != nullptr ? node->next_->previous_ : last_) = node->previous_;
        // The links are cleared so that the node counts as outside the tree. From here on the
        // caller must link it again or delete it.
        node->previous_ = node->next_ = nullptr;
        node->parent_ = nullptr;
        --count_;
    }

    // The face that the organizer storage and the tree builder use.
    class StorageFace final : public OrganizerStorageFolder
    {
    public:
        explicit StorageFace(FolderZamta* folder) : f_(folder) {}
        const WChar* name() override { return f_->nameWide_.c_str(); }
        void setName(const WChar* text) override { f_->setNameWide(text); }
        u64 nodeId() override { return f_->id_; }
        void setNodeId(u64 id) override;
        PixOrganizerFolder* addLoadedFolder(const WChar* name, u64 nodeId) override;
        bool addLoadedItem(u64 nodeId, u64 itemId, double time) override;
        // addLoadedFolder has already linked the folder it made, so nothing is left to attach.
        bool attachLoadedFolder(PixOrganizerFolder*) override { return true; }
        bool entryDirty() override { return f_->dirty_; }
        void setEntryDirty() override
        {
            // The folder's own entry is marked, but the subtree flag is raised from the parent
            // upwards; this folder's subtree flag stays as it is.
            f_->dirty_ = true;
            if (f_->parent_ != nullptr)
                f_->parent_->setSubtreeDirty();
        }
        void clearEntryDirty() override { f_->dirty_ = false; }
        void setSubtreeDirty() override { f_->setSubtreeDirty(); }
        void clearSubtreeDirty() override { f_->subtreeDirty_ = false; }
        void clearChildDirty(u32 index) override
        {
            // A child folder keeps its flag here, since it is cleared through that folder's own
            // face with clearEntryDirty.
            NodeBase* child = f_->childAt(index);
            if (child != nullptr && child->kind() == ImOrganizerNodeBuddy)
                child->dirty_ = false;
        }
        bool childInfo(u32 index, PixOrganizerFolder** folder, u64* itemId, u64* nodeId, double* time,
                       bool* dirty) override
        {
            // An index past the end returns false and leaves the outputs untouched. Each output
            // pointer may be null when the caller has no use for the value.
            NodeBase* child = f_->childAt(index);
            if (child == nullptr)
                return false;
            const bool isFolder = child->kind() == ImOrganizerNodeFolder;
            if (folder != nullptr)
                *folder = isFolder ? &static_cast<FolderZamta*>(child)->face_ : nullptr;
            // For a buddy the item id is its doid; a folder reports 0 here and is told apart by
            // its non-null folder pointer.
            if (itemId != nullptr)
                *itemId = isFolder ? 0 : static_cast<BuddyZamta*>(child)->doid_;
            if (nodeId != nullptr)
                *nodeId = child->id_;
            if (time != nullptr)
                *time = isFolder ? 0.0 : static_cast<BuddyZamta*>(child)->number_;
            if (dirty != nullptr)
                *dirty = child->dirty_;
            return true;
        }
        // The organizer removes stored entries itself, as each node goes.
        void flushRemovedEntries(const WChar*, PixAvCustKeyTable*) override {}
        void release() override { f_->deleteMe(); }
        // This is the flag for the folder and what lies below it, while entryDirty speaks for the
        // folder's own entry.
        bool isDirty() override { return f_->subtreeDirty_; }
        // The argument makes no difference: folders and buddies are counted together, which
        // matches the indexes that childInfo takes.
        u32 childCount(bool) override { return f_->count_; }
        u32 depth() override
        {
            // The root has depth 0, a folder directly below it 1, and so on.
            u32 d = 0;
            for (FolderZamta* p = f_->parent_; p != nullptr; p = p->parent_)
                ++d;
            return d;
        }
        PixOrganizerFolder* parent() override { return f_->parent_ != nullptr ? &f_->parent_->face_ : nullptr; }

    private:
        FolderZamta* f_;
    };

    StorageFace face_;
    std::u16string nameWide_;
    std::string nameUtf8_;
    bool subtreeDirty_ = false;
    NodeBase* first_ = nullptr;
    NodeBase* last_ = nullptr;
    // Kept by link and unlink alone; removeItem relies on it to refuse folders that still have
    // children.
    u32 count_ = 0;
};

// Nodes by key (node id or doid) for lookups that would otherwise walk the tree. Several nodes may
// share a key, and nodes outside the tree stay entered until they are deleted.
template <typename N>
class NodeIndex
{
public:
    void enter(u64 key, N* node) { map_.emplace(key, node); }
    void leave(u64 key, N* node)
    {
        // Nodes can share a key, so the entry is found by its pointer and not by the key alone.
        // The return right after the erase matters, because the iterator is no longer valid then.
        auto [at, end] = map_.equal_range(key);
        for (; at != end; ++at)
            if (at->second == node) {
                map_.erase(at);
                return;
            }
    }
    // The one node of the key in root's tree, or null; several is set (with null) when more match.
    N* only(u64 key, const NodeBase* root, bool& several) const
    {
        // The cost depends on the number of nodes with this key and on their depth, not on the
        // size of the tree.
        several = false;
        N* found = nullptr;
        auto [at, end] = map_.equal_range(key);
        for (; at != end; ++at) {
            // Climbs to the topmost ancestor. A detached node, or one below a detached folder,
            // ends somewhere other than root and is passed over; the root itself matches when its
            // own key is asked for.
            const NodeBase* top = at->second;
            while (top->parent_ != nullptr)
                top = top->parent_;
            if (top != root)
                continue;
            if (found != nullptr) {
                // The index has no order among equal keys, so it does not choose. The caller walks
                // the tree instead, which gives a repeatable first match.
                several = true;
                return nullptr;
            }
            found = at->second;
        }
        return found;
    }

private:
    std::unordered_multimap<u64, N*> map_;
};

PixImOrganizerNode* NodeBase::parentFolder()
{
    return parent_;
}

void NodeBase::insertBefore(PixImOrganizerNode* node)
{
    if (parent_ != nullptr)
        parent_->link(static_cast<NodeBase*>(node), previous_, this);
}

void NodeBase::insertAfter(PixImOrganizerNode* node)
{
    if (parent_ != nullptr) {
        parent_->link(static_cast<NodeBase*>(node), this, next_);
        dirty_ = true;
    }
}

void BuddyZamta::setDirty()
{
    dirty_ = true;
    if (parent_ != nullptr)
        parent_->setSubtreeDirty();
}

void BuddyZamta::detach()
{
    // The marks come before unlink, which clears the parent_ they climb by. Afterwards the node
    // belongs to the caller, which links it elsewhere or calls deleteMe.
    setDirty();
    if (FolderZamta* folder = parent_) {
        folder->dirty_ = true;
        folder->setSubtreeDirty();
        folder->unlink(this);
    }
}

// An addition in waiting: in requested_ for the group's report, in unnamed_ for the buddy's name.
// folderId is the node id of the wanted folder.
struct AddBuddy
{
    std::string name;
    u64 doid;
    u64 folderId;
};

// One ignored user. A record made by ignoreUser starts with a name and no doid; one made by
// synchronise starts with a doid and no name. The lookups fill in the other half.
struct IgnoreUser
{
    // Tells a known name from one still awaited. Without it, the empty name of a waiting record
    // would count as a prefix of any name in findIgnore.
    bool named = false;
    std::string name;
    // 0 until the lookup has answered; unignoreUser does nothing for such a record.
    u64 doid = 0;
};

// The setters store bare pointers and the organizer deletes none of the objects behind them. What
// it does own is the tree under root_.
class ImOrganizer final : public PixImOrganizerComponent,
                          public PixImOrganizer,
                          public PiAvCustGroupsUser,
                          public PixGroupUser,
                          public PixBuddyNameUser,
                          public PixRequester
{
public:
    // The tree must go while the members still exist, because each node takes itself out of byId_
    // and byDoid_ in its destructor.
    ~ImOrganizer() override { dropTree(); }

    PixOrganizerStorage* storage() { return storage_; }

    // RunModeMixIn
    void startOperating() override
    {
        if (names_ != nullptr)
            names_->setUser(this);
        if (groups_ != nullptr)
            groups_->registerAvCustGroupsUser(this);
        // The root starts with node id 0 and no name. The tree has to exist before loadTree is
        // called, which returns without a request when there is no root.
        root_ = ZAMTA_NEW(FolderZamta)(this, 0, std::string());
        // Groups that were ready before the organizer started report no readiness again.
        if (groups_ != nullptr && groups_->ready())
            onAvCustGroupsReady();
    }
    void stopOperating() override
    {
        if (names_ != nullptr) {
            // Name answers and group reports are shut off first, so that none of them reaches the
            // tree while it is being deleted.
            names_->cancelAll();
            names_->setUser(nullptr);
        }
        if (groups_ != nullptr)
            groups_->unregisterAvCustGroupsUser(this);
        forgetGroups();
        dropTree();
    }
    void clearConfiguredState() override
    {
        if (PixTaskRequest* r = loadRequest_) {
            // The field is emptied before the cancel, so whatever the cancel sets off already sees
            // no pending request.
            loadRequest_ = nullptr;
            r->cancelRequest();
        }
        loadRetries_ = 0;
        storage_ = nullptr;
        builder_ = nullptr;
        store_ = nullptr;
        key_.clear();
        treeListener_ = nullptr;
        forgetGroups();
        names_ = nullptr;
        watcher_ = nullptr;
        groups_ = nullptr;
        // Only the pointer is cleared. stopOperating deletes the tree through dropTree, so it has
        // to run before this.
        root_ = nullptr;
        folderListener_ = nullptr;
        loaded_ = false;
        synchronised_ = false;
    }

    // PixImOrganizerComponent
    PixImOrganizer* organizer() override { return this; }
    void setOrganizerStorage(PixOrganizerStorage* storage) override { storage_ = storage; }
    void setFolderTreeBuilder(PixOrganizerFolderTreeBuilder* builder) override { builder_ = builder; }
    void setTimeClock(PiTimeClock* clock) override { clock_ = clock; }
    void setBuddyDoidToName(PixBuddyDoidToName* names) override { names_ = names; }
    void setAvCustGroups(PixAvCustGroups* groups) override { groups_ = groups; }
    void setFolderListener(PixImOrganizerFolderListener* listener) override { folderListener_ = listener; }
    void setBuddyListener(PixImOrganizerBuddyListener* listener) override { buddyListener_ = listener; }
    void setIgnoreListener(PixImOrganizerIgnoreListener* listener) override { ignoreListener_ = listener; }
    void setPresenceWatcher(PixImPresenceWatcher* watcher) override { watcher_ = watcher; }

    // PixImOrganizer
    void setTreeChangeListener(PixImOrganizerTreeListener* listener) override { treeListener_ = listener; }
    void setStorageStore(PixAvCustKeyTable* store) override { store_ = store; }
    void setStorageKey(const WChar* key) override { key_ = key != nullptr ? key : u""; }
    PixImOrganizerNode* root() override { return root_; }

    void loadTree() override
    {
        if (builder_ == nullptr || root_ == nullptr)
            return;
        // The builder fills the tree through the root's storage face, which makes the nodes with
        // addLoadedFolder and addLoadedItem.
        PixTaskRequest* request = builder_->newRequest(&root_->face_, store_, key_.c_str());
        if (request == nullptr)
            return;
        // Stored before the start: a request that finishes inside startRequest then clears the
        // field, and it is not left pointing at a finished request.
        loadRequest_ = request;
        request->setRequester(this);
        request->startRequest();
    }
    void onRequestComplete() override
    {
        loadRequest_ = nullptr;
        loaded_ = true;
        // The listener is shown the tree as it was loaded; synchronise may then delete buddies
        // from it that the group does not contain.
        if (folderListener_ != nullptr)
            folderListener_->onTreeLoaded(root_);
        synchronise();
    }
    void onRequestError(int, const WChar*) override
    {
        loadRequest_ = nullptr;
        // Errors one to four each start the load again, so a load is tried five times in all. The
        // count goes back to 0 in clearConfiguredState, not after a load that succeeds.
        if (loadRetries_ < 4) {
            ++loadRetries_;
            loadTree();
            return;
        }
        // After the fifth error the session goes on with the tree it has and a default root name.
        // loaded_ is still set, since synchronise would otherwise wait for ever and the group's
        // members would get no nodes.
        root_->setNameWide(ImOrganizerFolderName(OrganizerFolderTypeBuddies, true));
        loaded_ = true;
        synchronise();
        if (folderListener_ != nullptr)
            folderListener_->onTreeLoaded(root_);
    }

    void saveTree() override
    {
        if (root_ == nullptr || storage_ == nullptr)
            return;
        // Without a root or a storage nothing is written and the flags stay set, so the changes
        // remain marked for a later save.
        storage_->saveToStorage(&root_->face_, store_, key_.c_str());
        root_->subtreeDirty_ = false;
    }

    void setBuddyStatus(u64 doid, int status) override
    {
        if (BuddyZamta* buddy = findBuddy(doid)) {
            buddy->setStatus(status);
            if (buddyListener_ != nullptr)
                buddyListener_->onBuddyChanged(buddy);
        }
    }
    void resetBuddyStatuses() override
    {
        forEachBuddy(root_, [this](BuddyZamta* buddy) {
            buddy->setStatus(StatusOffline);
            if (buddyListener_ != nullptr)
                buddyListener_->onBuddyChanged(buddy);
        });
    }

    void addBuddy(const char* name, u64 doid, u64 folderId) override
    {
        // No node is made yet. The name and the folder wait here, because the group reports back
        // no more than the doid; onMemberAdded joins the two again.
        requested_.push_back({name != nullptr ? name : "", doid, folderId});
        if (groups_ != nullptr)
            groups_->addMember(AvCustGroupTypeBuddy, doid);
    }
    void removeBuddy(u64 doid) override
    {
        // The node stays in the tree until the group confirms with onMemberRemoved.
        if (groups_ != nullptr)
            groups_->removeMember(AvCustGroupTypeBuddy, doid);
    }

    void addFolder(const char* name, u64 parentId) override
    {
        const std::string text = name != nullptr ? name : "";
        dump(u"Tree before addFolder( %a, %llu )\n", text.c_str(), Llu(parentId));
        NodeBase* parent = findNode(parentId);
        if (parent == nullptr || parent->kind() != ImOrganizerNodeFolder || storage_ == nullptr)
            return;
        FolderZamta* folder = static_cast<FolderZamta*>(parent);
        FolderZamta* made = ZAMTA_NEW(FolderZamta)(this, storage_->newNodeId(), text);
        // insert has already deleted the new folder when it returns false, so made must not be
        // used after that.
        if (!insert(folder, made))
            return;
        folder->dirty_ = true;
        folder->setSubtreeDirty();
        dump(u"Tree after addFolder( %a, %llu )\n", text.c_str(), Llu(parentId));
        if (folderListener_ != nullptr)
            folderListener_->onFolderAdded(made);
        // The constructor left the folder clean. It is marked once it has a parent, so that the
        // mark also climbs to the root.
        made->face_.setEntryDirty();
        treeChanged();
    }

    void renameFolder(const char* name, u64 folderId) override
    {
        NodeBase* node = findNode(folderId);
        if (node == nullptr || node->kind() != ImOrganizerNodeFolder)
            return;
        FolderZamta* folder = static_cast<FolderZamta*>(node);
        folder->setNameUtf8(name != nullptr ? name : "");
        folder->face_.setEntryDirty();
        if (folderListener_ != nullptr)
            folderListener_->onFolderRenamed(folder);
        // A rename is saved at once, whereas addFolder and moveNode mark the nodes and tell the
        // tree listener.
        saveTree();
        treeChanged();
    }

    void removeItem(u64 nodeId) override
    {
        NodeBase* node = findNode(nodeId);
        if (node == nullptr)
            return;
        if (node->kind() == ImOrganizerNodeBuddy) {
            // The group decides about buddies, so the node, its presence watch and its stored
            // entry go later, in onMemberRemoved.
            removeBuddy(node->doid());
            return;
        }
        FolderZamta* folder = static_cast<FolderZamta*>(node);
        // A folder must be empty before it can go, and the root stays in any case. This check also
        // guarantees a parent for the lines below.
        if (folder->count_ != 0 || folder == root_)
            return;
        dump(u"Tree before removeItem( %lld )\n", static_cast<long long>(nodeId));
        folder->parent_->dirty_ = true;
        folder->detach();
        // The listener gets the folder after it has left the tree but before it is deleted, and
        // must not keep the pointer.
        if (folderListener_ != nullptr)
            folderListener_->onFolderRemoved(folder);
        folder->deleteMe();
        dump(u"Tree after removeItem( %lld )\n", static_cast<long long>(nodeId));
        if (storage_ != nullptr)
            storage_->removeEntry(store_, nodeId, key_.c_str());
        treeChanged();
    }

    void moveNode(u64 nodeId, u64 parentId, int childIndex) override
    {
        NodeBase* node = findNode(nodeId);
        NodeBase* target = findNode(parentId);
        if (node == nullptr || target == nullptr || target->kind() != ImOrganizerNodeFolder || node == root_)
            return;
        FolderZamta* parent = static_cast<FolderZamta*>(target);
        // A folder never goes below itself.
        for (FolderZamta* p = parent; p != nullptr; p = p->parent_)
            if (p == node)
                return;
        dump(u"Tree before moveNode( node=%llu, parent=%llu, childIndex=%d )\n", Llu(nodeId), Llu(parentId), childIndex);
        // The root was refused above and findNode returns nodes of the tree alone, so parent_ is
        // not null here.
        node->parent_->dirty_ = true;
        // Detaching comes before the position is worked out, so childIndex counts the target's
        // children without the moved node.
        node->detach();
        if (parent->first_ == nullptr) {
            parent->link(node, nullptr, nullptr);
        } else if (childIndex <= 0) {
            parent->first_->insertBefore(node);
        } else {
            // Stops at child number childIndex - 1, or at the last child if there are fewer. With
            // B, C left and index 2, the walk ends at C and the node becomes the third child; with
            // index 1 it goes between B and C.
            NodeBase* at = parent->first_;
            for (int i = 1; i < childIndex && at->next_ != nullptr; ++i)
                at = at->next_;
            at->insertAfter(node);
        }
        parent->dirty_ = true;
        parent->setSubtreeDirty();
        dump(u"Tree after moveNode( node=%llu, parent=%llu, childIndex=%d )\n", Llu(nodeId), Llu(parentId), childIndex);
        treeChanged();
    }

    void ignoreUser(const char* name) override
    {
        // The record goes in before the lookup starts, so that the answer finds it. From there
        // onDoidFound stores the doid and asks the group, and onMemberAdded tells the listener.
        IgnoreUser record;
        record.named = true;
        record.name = name != nullptr ? name : "";
        ignores_.push_back(record);
        if (names_ != nullptr) {
            names_->addNameLookup(record.name.c_str());
            names_->startNameLookups();
        }
    }
    void unignoreUser(const char* name) override
    {
        // The record is kept until the group reports the removal. One without a doid has nothing
        // that could be removed from the group.
        IgnoreUser* record = findIgnore(name);
        if (record != nullptr && record->doid != 0 && groups_ != nullptr)
            groups_->removeMember(AvCustGroupTypeIgnore, record->doid);
    }

    void clearTree() override
    {
        // Leaves an empty root and no groups. synchronise then runs again only after a new load
        // has ended and onAvCustGroupsReady has fetched the groups.
        forgetGroups();
        loaded_ = false;
        synchronised_ = false;
        dropTree();
        root_ = ZAMTA_NEW(FolderZamta)(this, 0, std::string());
        ignores_.clear();
    }

    // PiAvCustGroupsUser
    void onAvCustGroupsReady() override
    {
        if (groups_ == nullptr)
            return;
        // Leaves the groups held so far, so that a second report of readiness does not register
        // this object twice.
        forgetGroups();
        buddyGroup_ = groups_->group(AvCustGroupTypeBuddy);
        ignoreGroup_ = groups_->group(AvCustGroupTypeIgnore);
        if (buddyGroup_ != nullptr)
            buddyGroup_->addGroupUser(this);
        if (ignoreGroup_ != nullptr)
            ignoreGroup_->addGroupUser(this);
        synchronise();
    }

    // PixGroupUser
    void onMemberAdded(PixGroup* group, u64 doid) override
    {
        if (group == nullptr)
            return;
        if (group == buddyGroup_) {
            auto it = findAddition(requested_, doid);
            if (it == requested_.end()) {
                // The member was not requested here, so its name is missing. The record is stored
                // before the lookup, as onNameFound recognises such a member by it; folder id 0 is
                // the id a new root is given.
                unnamed_.push_back({std::string(), doid, 0});
                askName(doid);
                return;
            }
            // Copied because the erase destroys the list element.
            AddBuddy record = *it;
            requested_.erase(it);
            confirmAddition(record);
        } else if (group == ignoreGroup_) {
            for (IgnoreUser& record : ignores_)
                if (record.doid == doid) {
                    if (ignoreListener_ != nullptr)
                        ignoreListener_->onIgnoredUserAdded(record.name.c_str());
                    break;
                }
        }
    }
    void onMemberRemoved(PixGroup* group, u64 doid) override
    {
        if (group == nullptr)
            return;
        if (group == buddyGroup_) {
            dump(u"Tree before onGroupMemberRemoved( %lld )\n", static_cast<long long>(doid));
            BuddyZamta* buddy = findBuddy(doid);
            if (buddy == nullptr)
                return;
            // The id is needed for the stored entry after the node has been deleted.
            const u64 id = buddy->id_;
            buddy->setStatus(StatusOffline);
            // The listener is told while the buddy is still in its folder, already offline, and
            // can still read its place and name.
            if (buddyListener_ != nullptr)
                buddyListener_->onBuddyRemoved(buddy);
            if (watcher_ != nullptr)
                watcher_->unwatch(doid);
            buddy->parent_->dirty_ = true;
            buddy->parent_->setSubtreeDirty();
            buddy->detach();
            buddy->deleteMe();
            dump(u"Tree after onGroupMemberRemoved( %lld )\n", static_cast<long long>(doid));
            if (storage_ != nullptr)
                storage_->removeEntry(store_, id, key_.c_str());
            treeChanged();
        } else if (group == ignoreGroup_) {
            for (auto it = ignores_.begin(); it != ignores_.end(); ++it)
                if (it->doid == doid) {
                    // Copied because the listener needs the name after the record has gone.
                    const std::string name = it->name;
                    ignores_.erase(it);
                    if (ignoreListener_ != nullptr)
                        ignoreListener_->onIgnoredUserRemoved(name.c_str());
                    break;
                }
        }
    }
    // A group that stops or goes is deleted by its manager: it is not touched again.
    void onGroupRemoved(PixGroup* group, u64) override { forgetGroup(group); }
    void onGroupStopped(PixGroup* group, u64) override { forgetGroup(group); }
    void forgetGroup(PixGroup* group)
    {
        if (group == buddyGroup_)
            buddyGroup_ = nullptr;
        if (group == ignoreGroup_)
            ignoreGroup_ = nullptr;
    }

    // PixBuddyNameUser
    void onNameFound(const char* name, u64 doid) override
    {
        // An answer is matched in a fixed order: an unrequested member waiting for its name, then
        // an ignore record, then a buddy in the tree.
        auto it = findAddition(unnamed_, doid);
        if (it != unnamed_.end()) {
            AddBuddy record = *it;
            unnamed_.erase(it);
            record.name = name;
            // With its name known, the record is treated like a requested addition, and the
            // group's report is replayed to make the node through confirmAddition.
            requested_.push_back(record);
            onMemberAdded(buddyGroup_, doid);
            return;
        }
        for (IgnoreUser& record : ignores_)
            if (record.doid == doid) {
                record.named = true;
                record.name = name;
                if (ignoreListener_ != nullptr)
                    ignoreListener_->onIgnoredUserAdded(name);
                return;
            }
        BuddyZamta* buddy = findBuddy(doid);
        // synchronise asks for the name of each group member, including those that the loaded tree
        // lacks. Such a member gets its node here, directly under the root.
        if (buddy == nullptr && root_ != nullptr && storage_ != nullptr) {
            buddy = ZAMTA_NEW(BuddyZamta)(this, storage_->newNodeId(), doid, 0.0, std::string());
            buddy->inBuddyGroup_ = true;
            if (!insert(root_, buddy))
                return;
            if (buddyListener_ != nullptr)
                buddyListener_->onBuddyAdded(buddy);
        }
        if (buddy == nullptr)
            return;
        // A loaded buddy has an empty name until this point, and a buddy typed in by name takes on
        // the spelling that the lookup returns.
        buddy->setName(name);
        if (buddyListener_ != nullptr)
            buddyListener_->onBuddyChanged(buddy);
    }
    void onDoidFound(const char* name, u64 doid) override
    {
        if (IgnoreUser* record = findIgnore(name))
            record->doid = doid;
        if (groups_ != nullptr)
            groups_->addMember(AvCustGroupTypeIgnore, doid);
    }
    void onDoidNotFound(const char* name) override
    {
        // Drops the record that findIgnore picks; the loop serves to turn its address into the
        // iterator that erase needs. The listener hears nothing, as it was not told of the user
        // before.
        for (auto it = ignores_.begin(); it != ignores_.end(); ++it)
            if (&*it == findIgnore(name)) {
                ignores_.erase(it);
                return;
            }
    }
    void onNameNotFound(u64 doid) override
    {
        // The first failure enters 0 and later ones add 1. Failures one to four therefore ask
        // again, and the fifth, with the count at 4, gives up.
        auto [entry, fresh] = nameFailures_.try_emplace(doid, 0);
        if (!fresh)
            ++entry->second;
        if (entry->second < 4) {
            askName(doid);
            return;
        }
        ZLOG(sLog, 3, u"After four retries to find name for doid, giving up on Doid: %lld\n", static_cast<long long>(doid));
        auto it = findAddition(unnamed_, doid);
        // A member without a name is dropped from the waiting list and gets no node. A buddy
        // already in the tree is left there with the name it has.
        if (it != unnamed_.end()) {
            unnamed_.erase(it);
            return;
        }
        for (auto i = ignores_.begin(); i != ignores_.end(); ++i)
            if (i->doid == doid) {
                ignores_.erase(i);
                return;
            }
    }

    // What the tests and the window read: pending records.
    size_t requestedCount() const { return requested_.size(); }

    NodeIndex<NodeBase>& byId() { return byId_; }
    NodeIndex<BuddyZamta>& byDoid() { return byDoid_; }

private:
    template <typename F>
    static void forEachBuddy(NodeBase* node, F&& f)
    {
        if (node == nullptr)
            return;
        if (node->kind() == ImOrganizerNodeBuddy) {
            f(static_cast<BuddyZamta*>(node));
            return;
        }
        for (NodeBase* c = static_cast<FolderZamta*>(node)->first_; c != nullptr;) {
            // Read before f runs, because synchronise deletes the visited buddy from inside it.
            NodeBase* next = c->next_;
            forEachBuddy(c, f);
            c = next;
        }
    }
    static NodeBase* findIn(NodeBase* node, u64 id)
    {
        // A folder is compared before its children, and children in sibling order, so of several
        // nodes with one id the first in that order wins.
        if (node == nullptr)
            return nullptr;
        if (node->id_ == id)
            return node;
        if (node->kind() == ImOrganizerNodeFolder)
            for (NodeBase* c = static_cast<FolderZamta*>(node)->first_; c != nullptr; c = c->next_)
                if (NodeBase* found = findIn(c, id))
                    return found;
        return nullptr;
    }
    // The first match of a walk; a single match comes from the index.
    NodeBase* findNode(u64 id)
    {
        // The walk is needed only when the tree holds the id more than once; otherwise the index
        // gives the answer, null included.
        bool several = false;
        NodeBase* only = byId_.only(id, root_, several);
        return several ? findIn(root_, id) : only;
    }
    static BuddyZamta* findBuddyIn(NodeBase* node, u64 doid)
    {
        if (node == nullptr)
            return nullptr;
        if (node->kind() == ImOrganizerNodeBuddy)
            return static_cast<BuddyZamta*>(node)->doid_ == doid ? static_cast<BuddyZamta*>(node) : nullptr;
        for (NodeBase* c = static_cast<FolderZamta*>(node)->first_; c != nullptr; c = c->next_)
            if (BuddyZamta* found = findBuddyIn(c, doid))
                return found;
        return nullptr;
    }
    BuddyZamta* findBuddy(u64 doid)
    {
        bool several = false;
        BuddyZamta* only = byDoid_.only(doid, root_, several);
        return several ? findBuddyIn(root_, doid) : only;
    }
    static std::list<AddBuddy>::iterator findAddition(std::list<AddBuddy>& list, u64 doid)
    {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->doid == doid)
                return it;
        return list.end();
    }
    // Ignore records by name: an exact match first; else the first record whose name is a prefix
    // of the given one. Records still waiting for their names match nothing.
    IgnoreUser* findIgnore(const char* name)
    {
        const std::string given = name != nullptr ? name : "";
        for (IgnoreUser& record : ignores_)
            if (record.named && record.name == given)
                return &record;
        // With the records "Ann" and "Anna" in that order, "Anna" is found by the exact pass,
        // while "Annabel" gives "Ann", the first record that it begins with.
        for (IgnoreUser& record : ignores_)
            if (record.named && given.compare(0, record.name.size(), record.name) == 0)
                return &record;
        return nullptr;
    }

    // A node whose id is already in the tree is refused and deleted.
    bool insert(FolderZamta* folder, NodeBase* node)
    {
        // Keeps node ids unique among the nodes inserted here. On false the node no longer exists;
        // on true the folder owns it. No dirty flag is set, so the callers do that.
        if (findNode(node->id_) != nullptr) {
            node->deleteMe();
            return false;
        }
        folder->link(node, folder->last_, nullptr);
        return true;
    }

    void confirmAddition(const AddBuddy& record)
    {
        dump(u"Tree before onGroupMemberAdded( %lld )\n", static_cast<long long>(record.doid));
        // The wanted folder may have been removed while the group was asked, or the id may belong
        // to a buddy; the new buddy then goes under the root.
        NodeBase* target = findNode(record.folderId);
        if (target == nullptr || target->kind() != ImOrganizerNodeFolder)
            target = root_;
        if (target == nullptr || storage_ == nullptr)
            return;
        FolderZamta* folder = static_cast<FolderZamta*>(target);
        folder->dirty_ = true;
        folder->setSubtreeDirty();
        BuddyZamta* buddy = ZAMTA_NEW(BuddyZamta)(this, storage_->newNodeId(), record.doid, 0.0, record.name);
        buddy->inBuddyGroup_ = true;
        if (!insert(folder, buddy))
            return;
        dump(u"Tree after onGroupMemberAdded( %lld )\n", static_cast<long long>(record.doid));
        if (buddyListener_ != nullptr)
            buddyListener_->onBuddyAdded(buddy);
        if (watcher_ != nullptr)
            watcher_->watch(record.doid);
        // Asked after the node is in the tree: an answer that found no node for the doid would
        // make onNameFound create one under the root.
        askName(record.doid);
        treeChanged();
    }

    void askName(u64 doid)
    {
        if (names_ != nullptr) {
            names_->addDoidLookup(doid);
            names_->startDoidLookups();
        }
    }

    void synchronise()
    {
        // The load and the groups become ready in either order, so both paths call this and the
        // one that comes second does the work. synchronised_ keeps later calls from adding the
        // ignore records twice.
        if (!loaded_ || buddyGroup_ == nullptr || synchronised_ || groups_ == nullptr || !groups_->ready())
            return;
        synchronised_ = true;
        const u32 members = buddyGroup_->memberCount();
        for (u32 i = 0; i < members; ++i) {
            const u64 doid = buddyGroup_->nthMember(i);
            if (names_ != nullptr)
                names_->addDoidLookup(doid);
            if (watcher_ != nullptr)
                watcher_->watch(doid);
            // Members found in the tree are marked here; those without a node wait for their names
            // and are made in onNameFound.
            if (BuddyZamta* buddy = findBuddy(doid))
                buddy->inBuddyGroup_ = true;
        }
        // What is still unmarked was loaded from storage but is no longer in the group. detach
        // marks the folder as changed, so the loss is noted for saving.
        forEachBuddy(root_, [](BuddyZamta* buddy) {
            if (!buddy->inBuddyGroup_) {
                ZLOG(sLog, 3, u"Doid found that is not in the buddy group, removing from the tree.  Doid: %lld\n",
                     static_cast<long long>(buddy->doid_));
                buddy->detach();
                buddy->deleteMe();
            }
        });
        if (names_ != nullptr)
            names_->startDoidLookups();
        if (ignoreGroup_ != nullptr) {
            const u32 ignored = ignoreGroup_->memberCount();
            for (u32 i = 0; i < ignored; ++i) {
                IgnoreUser record;
                record.doid = ignoreGroup_->nthMember(i);
                // Members of the ignore group are known by doid alone at this point; the listener
                // hears of each when its name arrives in onNameFound.
                ignores_.push_back(record);
                if (names_ != nullptr)
                    names_->addDoidLookup(record.doid);
            }
        }
        if (names_ != nullptr)
            names_->startDoidLookups();
    }

    void forgetGroups()
    {
        // Used while the groups still exist. When a group itself stops or goes, forgetGroup drops
        // the pointer without calling it.
        if (buddyGroup_ != nullptr)
            buddyGroup_->removeGroupUser(this);
        if (ignoreGroup_ != nullptr)
            ignoreGroup_->removeGroupUser(this);
        buddyGroup_ = nullptr;
        ignoreGroup_ = nullptr;
    }

    void dropTree()
    {
        // Makes a second call harmless, as when the destructor follows stopOperating.
        if (root_ == nullptr)
            return;
        // Listeners and presence watches are settled for all buddies first, while each node can
        // still be read; the delete below then takes the whole tree.
        forEachBuddy(root_, [this](BuddyZamta* buddy) {
            if (buddyListener_ != nullptr)
                buddyListener_->onBuddyRemoved(buddy);
            if (watcher_ != nullptr)
                watcher_->unwatch(buddy->doid_);
        });
        root_->deleteMe();
        root_ = nullptr;
    }

    void treeChanged()
    {
        if (treeListener_ != nullptr)
            treeListener_->onOrganizerTreeChanged();
    }

    template <typename... A>
    void dump(const WChar* heading, const A&... args)
    {
        // Checked first, so that the tree is not walked when these messages are switched off.
        if (!sLog.enabled(5))
            return;
        LogWrite(sLog, 5, heading, args...);
        dumpFolder(root_, 0);
    }
    void dumpFolder(FolderZamta* folder, int depth)
    {
        if (folder == nullptr)
            return;
        // Two spaces for each level below the root.
        const std::u16string indent(static_cast<size_t>(depth) * 2, u' ');
        LogWrite(sLog, 5, u";; %s%a : (node %llu, folder, %s)\n", indent.c_str(), folder->nameUtf8_.c_str(),
                 Llu(folder->id_), static_cast<const WChar*>(folder->dirty_ ? u"dirty" : u"clean"));
        for (NodeBase* c = folder->first_; c != nullptr; c = c->next_) {
            if (c->kind() == ImOrganizerNodeFolder)
                dumpFolder(static_cast<FolderZamta*>(c), depth + 1);
            else
                LogWrite(sLog, 5, u";; %s  %a : (node %lld, buddy)\n", indent.c_str(), c->name(),
                         static_cast<long long>(c->id_));
        }
    }

    PixOrganizerStorage* storage_ = nullptr;
    PixOrganizerFolderTreeBuilder* builder_ = nullptr;
    PiTimeClock* clock_ = nullptr;  // kept, not used
    PixBuddyDoidToName* names_ = nullptr;
    PixAvCustGroups* groups_ = nullptr;
    PixImOrganizerFolderListener* folderListener_ = nullptr;
    PixImOrganizerBuddyListener* buddyListener_ = nullptr;
    PixImOrganizerIgnoreListener* ignoreListener_ = nullptr;
    PixImPresenceWatcher* watcher_ = nullptr;
    PixImOrganizerTreeListener* treeListener_ = nullptr;
    PixAvCustKeyTable* store_ = nullptr;
    std::u16string key_;
    FolderZamta* root_ = nullptr;
    PixGroup* buddyGroup_ = nullptr;
    PixGroup* ignoreGroup_ = nullptr;
    // Additions asked of the group but not yet reported by it, in the order of the requests. The
    // oldest one for a doid is confirmed first.
    std::list<AddBuddy> requested_;
    // Group members that nobody requested here, held back until onNameFound or the last failed
    // lookup.
    std::list<AddBuddy> unnamed_;
    std::list<IgnoreUser> ignores_;
    std::unordered_map<u64, int> nameFailures_;
    NodeIndex<NodeBase> byId_;
    NodeIndex<BuddyZamta> byDoid_;
    // Set when a load ends, also after the last failed try; it lets synchronise go ahead.
    bool loaded_ = false;
    bool synchronised_ = false;
    int loadRetries_ = 0;
    // The running load, kept so that clearConfiguredState can cancel it; null when no load is
    // under way.
    PixTaskRequest* loadRequest_ = nullptr;
};

// Defined down here because the index belongs to ImOrganizer, whose full definition is needed to
// reach it.
NodeBase::NodeBase(ImOrganizer* owner, u64 id) : owner_(owner), id_(id)
{
    owner_->byId().enter(id_, this);
}

NodeBase::~NodeBase()
{
    // Uses the current id_, which is why setNodeId has to keep the index in step whenever it
    // changes the id.
    owner_->byId().leave(id_, this);
}

BuddyZamta::BuddyZamta(ImOrganizer* owner, u64 id, u64 doid, double number, std::string name)
    : NodeBase(owner, id), number_(number), name_(std::move(name)), doid_(doid)
{
    owner_->byDoid().enter(doid_, this);
}

BuddyZamta::~BuddyZamta()
{
    owner_->byDoid().leave(doid_, this);
}

void FolderZamta::StorageFace::setNodeId(u64 id)
{
    // The entry leaves under the old id before id_ changes. Otherwise leave would search under the
    // wrong key and a pointer to this folder would stay in the index after its deletion.
    f_->owner_->byId().leave(f_->id_, f_);
    f_->id_ = id;
    f_->owner_->byId().enter(f_->id_, f_);
    f_->dirty_ = true;
}

PixOrganizerFolder* FolderZamta::StorageFace::addLoadedFolder(const WChar* name, u64 nodeId)
{
    // The storage also hands out the ids of new nodes, so it is told of each id that a load brings
    // in.
    if (PixOrganizerStorage* storage = f_->owner_->storage())
        storage->noteNodeId(nodeId);
    FolderZamta* folder = ZAMTA_NEW(FolderZamta)(f_->owner_, nodeId, U16ToUtf8String(name));
    f_->appendChild(folder);
    folder->dirty_ = false;
    return &folder->face_;
}

bool FolderZamta::StorageFace::addLoadedItem(u64 nodeId, u64 itemId, double time)
{
    if (PixOrganizerStorage* storage = f_->owner_->storage())
        storage->noteNodeId(nodeId);
    // The item id is the buddy's doid. Names are not loaded, so the buddy is nameless until the
    // lookups of synchronise are answered.
    BuddyZamta* buddy = ZAMTA_NEW(BuddyZamta)(f_->owner_, nodeId, itemId, time, std::string());
    f_->appendChild(buddy);
    // The entry was just read from storage, so it does not count as changed.
    buddy->dirty_ = false;
    return true;
}

}  // namespace

PixImOrganizerComponent* NewImOrganizer()
{
    // The new organizer has no tree yet: the setters come first, then startOperating makes the
    // root.
    return ZAMTA_NEW(ImOrganizer)();
}

const WChar* ImOrganizerFolderName(int type, bool flag)
{
    // The flag is passed on inverted, so true here arrives as false there.
    return OrganizerFolderTypeName(type, !flag);
}

int ImPresenceCodeOfStatus(int status)
{
    switch (status) {
    case StatusOffline: return 4;
    // Idle and away share code 1, so idle does not survive a round trip: ImStatusOfPresenceCode
    // turns 1 back into away.
    case StatusIdle:
    case StatusAway: return 1;
    case StatusActive: return 0;
    case StatusDoNotDisturb: return 2;
    case StatusBuddiesOnly: return 3;
    default: return 5;
    }
}

int ImStatusOfPresenceCode(int code)
{
    switch (code) {
    case 0: return StatusActive;
    case 1: return StatusAway;
    case 2: return StatusDoNotDisturb;
    case 3: return StatusBuddiesOnly;
    case 4: return StatusOffline;
    // Code 5, which stands for a status without a code of its own, gives -1; codes outside 0 to 5
    // are taken as working.
    case 5: return -1;
    default: return StatusWorking;
    }
}
