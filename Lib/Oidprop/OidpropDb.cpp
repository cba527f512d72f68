/*
 * Holds per-oid trees of properties, loads them on request and tells a subtree's users of changes.
 * A request finds or makes the oid's record; unless the subtree is already synced there, the
 * request can wait in loads_ while a subscription goes to the source, one at a time per oid. The
 * answers come back as oidprop events on OidpropDb, which build the tree, mark it synced and
 * complete the waiting loads. Local changes alter the tree first and then go to the store one by
 * one, the next leaving when the last is answered. Reference counts decide when a subtree or a
 * record may go, so code that calls out holds what it still needs afterwards.
 */
#include "Oidprop/OidpropDbInternal.h"

#include "Oidprop/OVPMessage.h"

#include "LogApi/Log.h"
#include "Causality/CausalityScopes.h"
#include "Causality/CausalityTaskRequestAdapter.h"
#include "Counters/PoxCausalityCounters.h"
#include "OidpropCommon/OidpropCommon.h"
#include "TimeApi/PiTimeClock.h"
#include "TxmlSources/PoXmlElement.h"

#include <algorithm>
#include <cmath>

namespace {

LogFacilityHandle sLog(u"Oidprop");

unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

unsigned long long Ptr(const void* p)
{
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p));
}

using View = std::u16string_view;

// A null id and an empty one both give an empty view, so callers that must tell them apart have to
// test isNull() themselves. The view borrows the id's characters and copies nothing.
View ViewOf(const StringId& s)
{
    return s.isNull() ? View() : View(s.chars());
}

// Goes through a string because a view cut out of a longer path has no terminator at its end, and
// c_str() supplies one.
StringId Id(View v)
{
    return GetStringId(std::u16string(v).c_str(), static_cast<int>(v.size()));
}

// A node's full name: its parent's joined with its own name.
StringId JoinName(const StringId& parent, View name)
{
    std::u16string full(ViewOf(parent));
    // One slash is put between the parts unless the parent already ends in one: "/a" with "b" and
    // "/a/" with "b" both give "/a/b". An empty or null parent gives "/b".
    if (full.empty() || full.back() != u'/')
        full += u'/';
    full += name;
    return Id(full);
}

bool IsSubtreeRoot(const StringId& name, bool* transient)
{
    return OidpropNameIsSubtreeRoot(name, transient);
}

} // namespace

// --- Nodes -----------------------------------------------------------------------------------

OidpropDbNode::OidpropDbNode(OidpropDbSubtree* subtree, OidpropDbNode* parent, const StringId& name,
                             const StringId& fullName)
    : subtree_(subtree), parent_(parent), name_(name), fullName_(fullName),
      deleteTimer_(u"OidpropDbNode::deleteTimer", this, [](void* owner) {
          // Runs from the queue, after the change that emptied the node has returned to its
          // caller. The root has no parent and ends the walk, which it must, since it is a member
          // of its subtree and not separately allocated.
          auto* node = static_cast<OidpropDbNode*>(owner);
          OidpropDbSubtree* subtree = node->subtree_;
          // Delete the node and every ancestor left without content, unqueued and childless.
          while (node->parent_ != nullptr && node->deletable()) {
              // Read before deleteChild, which frees the node. The loop then tests the parent,
              // which may have become deletable by losing this child.
              OidpropDbNode* parent = node->parent_;
              parent->deleteChild(node);
              node = parent;
          }
          (void)subtree;
      })
{
}

// Frees the whole branch by recursion. It updates no content counts and tells no user; while the
// tree is in use, nodes are removed through deleteChild, which keeps the counts right.
OidpropDbNode::~OidpropDbNode()
{
    for (auto& [name, child] : children_)
        delete child;
}

u64 OidpropDbNode::oid()
{
    return subtree_->oid();
}

// Gives the path that resolve() on the subtree's root takes back to this node. In subtree "/a/b"
// the node "/a/b/c/d" gives "c/d", and the root itself gives the empty id.
StringId OidpropDbNode::nameRelativeToSubtree()
{
    const View full = ViewOf(fullName_);
    const View sub = ViewOf(subtree_->name_);
    if (full.size() <= sub.size())
        return StringIdEmpty;
    View rest = full.substr(sub.size());
    if (!rest.empty() && rest.front() == u'/')
        rest.remove_prefix(1);
    return Id(rest);
}

// The index runs over children with content; the others stay in the map but are skipped and not
// counted. Content is what contentCount_ tracks, so an index at or past it is refused without a
// walk.
bool OidpropDbNode::getChild(u32 index, StringId* name, PixOidpropNode** node)
{
    FidInnerScope scope(subtree_->db());
    if (index >= contentCount_)
        return false;
    auto it = children_.begin();
    u32 count = 0;
    // Asking for 0, 1, 2 and so on continues from the last hit and walks the map once in all; a
    // smaller index than the cached one starts again at the beginning. The saved iterator and its
    // count hold only while the set of children with content stays the same, so code that changes
    // it must call dropCache().
    if (cacheValid_ && index >= cacheIndex_) {
        it = cacheIt_;
        count = cacheIndex_;
    }
    for (; it != children_.end(); ++it) {
        if (!it->second->hasContent())
            continue;
        if (count == index) {
            cacheValid_ = true;
            cacheIndex_ = index;
            cacheIt_ = it;
            if (name)
                *name = it->second->name_;
            // A child subtree is reported by name with a null node: its values belong to another
            // OidpropDbSubtree, which has to be requested separately.
            if (node)
                *node = it->second->childSubtree_ ? nullptr : it->second;
            return true;
        }
        ++count;
    }
    return false;
}

// Looks up without creating. An empty path finds this node itself, and a path that ends at a child
// subtree gives null, just as getChild gives no node for one.
PixOidpropNode* OidpropDbNode::child(const StringId& path)
{
    FidInnerScope scope(subtree_->db());
    OidpropDbNode* found = resolve(ViewOf(path), false);
    return found != nullptr && !found->childSubtree_ ? found : nullptr;
}

// The caller receives a reference of its own and has to release it.
PixOidpropSubtree* OidpropDbNode::subtree()
{
    subtree_->hold();
    return subtree_;
}

void OidpropDbNode::convertToXml(PoXmlElement* element)
{
    FidInnerScope scope(subtree_->db());
    ZLOG(sLog, 5, u"%s: Node::convertToXml: oid %llu, %s\n", subtree_->dbName(), Ull(oid()), fullName_);
    if (!name_.isNull())
        element->setTag(name_);
    // Children without content are written too. A child subtree becomes an element with a tag and
    // nothing inside, since its content is not part of this tree. The root has a null name, so the
    // element keeps whatever tag the caller gave it.
    for (auto& [childName, child] : children_) {
        PoXmlElement* sub = NewXmlElement_(__FILE__, __LINE__);
        if (child->childSubtree_)
            sub->setTag(child->name_);
        else
            child->convertToXml(sub);
        element->appendChild(sub);
    }
    if (!value_.isNull())
        element->setStringIdValue(value_);
}

// Carries a change of content up the tree. The caller passes what hasContent() said before its
// change; a parent's count moves by one if the state flipped, and the climb ends at the first
// ancestor whose state did not. If b has the only content under a, clearing b takes a's
// contentCount_ from 1 to 0, and a is then checked against its own parent in the same way.
void OidpropDbNode::contentChanged(bool had)
{
    // Comes before the early return because a child's flip alters what getChild counts here even
    // if this node's own state stays the same.
    dropCache();
    const bool now = hasContent();
    if (had == now || parent_ == nullptr)
        return;
    OidpropDbNode* parent = parent_;
    const bool parentHad = parent->hasContent();
    if (now)
        ++parent->contentCount_;
    else
        --parent->contentCount_;
    parent->contentChanged(parentHad);
}

// Walks down one path part at a time: "a/b" looks up "a", then "b". An empty path returns the node
// itself. Without create the first missing part gives null; with it the missing nodes are made
// along the way, without values, and users are not told.
OidpropDbNode* OidpropDbNode::resolve(View path, bool create)
{
    OidpropDbNode* node = this;
    while (!path.empty()) {
        const size_t slash = path.find(u'/');
        const View head = path.substr(0, slash);
        path = slash == View::npos ? View() : path.substr(slash + 1);
        auto it = node->children_.find(std::u16string(head));
        if (it == node->children_.end()) {
            if (!create)
                return nullptr;
            const StringId headId = Id(head);
            auto* made = new OidpropDbNode(subtree_, node, headId, JoinName(node->fullName_, head));
            // The mark is set before the node joins the map, so contentChanged() has not seen it.
            // That is why the parent's count is raised by hand below if the new node already has
            // content.
            made->childSubtree_ = IsSubtreeRoot(headId, nullptr);
            // Has to be read before the count goes up, or contentChanged() would see no flip and
            // the ancestors would keep stale counts.
            const bool had = node->hasContent();
            it = node->children_.emplace(std::u16string(head), made).first;
            node->childrenChanged_ = true;
            node->dropCache();
            if (made->hasContent()) {
                ++node->contentCount_;
                node->contentChanged(had);
            }
        }
        node = it->second;
    }
    return node;
}

// Takes the first child anew each time, because deleteChild erases the entry and would invalidate
// an iterator kept across the call.
void OidpropDbNode::deleteAllChildren()
{
    while (!children_.empty())
        deleteChild(children_.begin()->second);
}

// Works from the leaves up. The child's value and subtree mark are cleared while it is still
// linked, so that contentChanged() can correct the counts of the ancestors; afterwards it leaves
// the write queue and the map and is freed. Pointers to the child or anything below it are invalid
// on return.
void OidpropDbNode::deleteChild(OidpropDbNode* child)
{
    child->deleteAllChildren();
    const bool had = child->hasContent();
    child->value_ = StringIdNull;
    child->childSubtree_ = false;
    child->contentChanged(had);
    // The queue holds plain node pointers, and writeNextItem() would otherwise reach the freed
    // child.
    auto& queue = subtree_->writeQueue_;
    queue.erase(std::remove(queue.begin(), queue.end(), child), queue.end());
    children_.erase(std::u16string(ViewOf(child->name_)));
    // Tells a sweepDeletePending() running on this node that its map iterator may no longer be
    // valid.
    childrenChanged_ = true;
    dropCache();
    delete child;
}

// Marks the branch when a synced subtree is about to be sent again. Values and child subtrees that
// arrive clear the mark on their nodes, and sweepDeletePending() then clears what the source did
// not repeat.
void OidpropDbNode::markDeletePending()
{
    deletePending_ = true;
    for (auto& [name, child] : children_)
        child->markDeletePending();
}

// Treats the children first and then this node. Sweeping a child can remove it from children_, and
// user callbacks can change the map as well, so after such a change the walk starts again from the
// first child. The restart does not repeat finished work, because a node loses its mark before it
// is acted on.
void OidpropDbNode::sweepDeletePending()
{
    int passes = 0;
    bool restart = true;
    while (restart) {
        restart = false;
        for (auto it = children_.begin(); it != children_.end(); ++it) {
            // Reset before each child so that the test below reports just what this child's sweep
            // did to the map.
            childrenChanged_ = false;
            it->second->sweepDeletePending();
            if (childrenChanged_) {
                if (++passes == 100)
                    ZLOG(sLog, 3,
                         u"OidpropDbNode::recursivelyDeleteDeletePendingNodes just did 100th pass through child "
                         u"iteration of node %s\n",
                         fullName_);
                restart = true;
                break;
            }
        }
    }
    if (!deletePending_)
        return;
    deletePending_ = false;
    // Removing a child subtree deletes its node, which is this object, so nothing may use the node
    // after the call. A plain node stays and has its value set to null through the ordinary event,
    // so users get the same onNodeValueChanged as for a null sent by the source.
    if (childSubtree_) {
        subtree_->info_->childSubtreeAddedOrRemoved(fullName_, false);
    } else {
        OidpropDb* db = subtree_->db();
        db->oidpropSetValue(subtree_->oid(), subtree_->name_, nameRelativeToSubtree(), StringIdNull, 0);
    }
}

// Returns false if value and version are both unchanged. Neither users nor the store hear of the
// change from here; the callers see to that.
bool OidpropDbNode::store(const StringId& value, u32 version)
{
    if (value == value_ && version == version_)
        return false;
    const bool had = hasContent();
    version_ = version;
    value_ = value;
    contentChanged(had);
    return true;
}

// An empty children_ is asked for besides missing content because children without content may
// still be there. A queued node must stay, as writeQueue_ points to it.
bool OidpropDbNode::deletable() const
{
    return !hasContent() && !queued_ && children_.empty();
}

// The removal is left to the queue even with a delay of 0.0, because callers still use the node:
// setValueByPath() returns it after setValue() has run.
void OidpropDbNode::scheduleDeletionCheck()
{
    if (parent_ != nullptr && deletable())
        deleteTimer_.schedule(subtree_->db()->queue_, 0.0);
}

// Changes the tree at once, then tells users, then starts the write. Without a local store it logs
// and leaves the value alone, and setting the present value again does nothing.
void OidpropDbNode::setValue(const StringId& value)
{
    OidpropDb* db = subtree_->db();
    FidInnerScope scope(db);
    ZLOG(sLog, 5, u"%s: Node::setValue: oid %llu, %s, value %s, recursive %d\n", subtree_->dbName(), Ull(oid()),
         fullName_, value, int(valueWritten_));
    if (!db->isLocal()) {
        ZLOG(sLog, 3, u"%s: Node::setValue: oid %llu, subtree %s, %s: no local store, write through an update "
                      u"request\n",
             subtree_->dbName(), Ull(oid()), subtree_->name_, fullName_);
        return;
    }
    if (value == value_)
        return;
    OidpropDbSubtree* subtree = subtree_;
    // A user's callback may release the subtree, and this node lives inside it.
    subtree->hold();
    ++subtree->version_;
    // The subtree's version goes up by one and the node takes the new number: from 7, both become
    // 8. A null value gets version 0 instead, though the subtree still moves to 8.
    store(value, value.isNull() ? 0 : subtree->version_);
    // Queued before users are told. If a callback sets this node again, queueWrite() finds it
    // already queued, and the single write sends the value the node has by then.
    if (subtree->kind_ == OidpropDbSubtree::KindSubscribed)
        subtree->queueWrite(this);
    subtree->notifyUsers([&](PixOidpropSubtreeUser* user) { user->onNodeValueChanged(subtree, this); });
    if (subtree->kind_ == OidpropDbSubtree::KindLocal)
        scheduleDeletionCheck();
    else
        subtree->writeNextItem();
    subtree->release();
}

// Makes the missing nodes on the way and returns the last one, or null without a local store or if
// the path is itself a subtree root name. The caller gets no reference: the pointer is good only
// as long as the node stays in the tree.
PixOidpropNode* OidpropDbNode::setValueByPath(const StringId& path, const StringId& value)
{
    OidpropDb* db = subtree_->db();
    FidInnerScope scope(db);
    if (!db->isLocal()) {
        ZLOG(sLog, 3, u"%s: Node::setValueByPath: oid %llu, subtree %s, %s/%s: no local store, write through an "
                      u"update request\n",
             subtree_->dbName(), Ull(oid()), subtree_->name_, fullName_, path);
        return nullptr;
    }
    if (IsSubtreeRoot(path, nullptr))
        return nullptr;
    OidpropDbNode* node = resolve(ViewOf(path), true);
    node->setValue(value);
    return node;
}

// Builds the subtree by calling the same events a source would send: begin, synced, child added.
// Users and waiting loads are thus served by one path. The caller gets a reference to release, or
// null if the name is no subtree root, is empty, ends in a slash or already exists, or if it needs
// a local store and there is none.
PixOidpropSubtree* OidpropDbNode::newSubtree(const StringId& relative, u32 flags)
{
    OidpropDb* db = subtree_->db();
    FidInnerScope scope(db);
    OidpropDbOidInfo* info = subtree_->info_;
    const StringId full = JoinName(fullName_, ViewOf(relative));
    bool transient = false;
    if (!IsSubtreeRoot(full, &transient)) {
        ZLOG(sLog, 3, u"%s: Node::newSubtree: oid %llu, %s is not a subtree root name\n", subtree_->dbName(),
             Ull(oid()), full);
        return nullptr;
    }
    if (!db->isLocal() && !transient) {
        ZLOG(sLog, 3, u"%s: Node::newSubtree: oid %llu, subtree %s, %s: no local store, create it through an "
                      u"update request\n",
             subtree_->dbName(), Ull(oid()), subtree_->name_, full);
        return nullptr;
    }
    const View rel = ViewOf(relative);
    if (rel.empty() || rel.back() == u'/' || info->findSubtree(full) != nullptr)
        return nullptr;
    // Makes the plain nodes above the new subtree: for "x/y/z" these are x and y. A name without a
    // slash needs none.
    const size_t slash = rel.rfind(u'/');
    if (slash != View::npos)
        resolve(rel.substr(0, slash), true);
    // Thirty steps to the second, fraction dropped: a clock at 100.05 gives version 3001. Without
    // a clock the version is 0.
    const u32 version = static_cast<u32>(std::trunc(db->clockSeconds() * 30.0));
    // Keeps the oid's record through the events below, which may each call users and end with a
    // check whether the record can go.
    ++info->refCount_;
    db->oidpropBeginSubscriptionSync(info->oid_, full, version, flags);
    OidpropDbSubtree* made = info->findSubtree(full);
    // Taken before oidpropSubscriptionSynced(), whose first run for a subtree gives up the
    // reference that the subtree was made with. Without this hold a transient subtree would be
    // deleted there and made would dangle. This is the reference handed to the caller.
    made->hold();
    if (db->store_ != nullptr && !transient)
        db->store_->newSubtree(made, info->oid_, full, version, flags);
    db->oidpropSubscriptionSynced(info->oid_, full, version, flags);
    db->oidpropChildSubtreeAdded(info->oid_, full);
    --info->refCount_;
    return made;
}

// --- Users -----------------------------------------------------------------------------------

OidpropDbSubtreeUser::OidpropDbSubtreeUser(OidpropDbSubtree* subtree, PixOidpropSubtreeUser* user)
    : subtree_(subtree), user_(user)
{
    watch_.setContext(this);
    watch_.watch(user);
}

// A user that ends without releasing can no longer do so, so its reference is given back here. The
// emptied record stays in users_, because a notification may be walking the list;
// dropRemovedUsers() frees it later.
void OidpropDbSubtreeUser::onWatchedFidTerminated()
{
    if (user_ == nullptr)
        return;
    user_ = nullptr;
    subtree_->release();
}

// --- Subtrees --------------------------------------------------------------------------------

OidpropDbSubtree::OidpropDbSubtree(OidpropDbOidInfo* info, const StringId& name, int kind)
    : info_(info), name_(name), kind_(kind), root_(this, nullptr, StringIdNull, name),
      deleteTimer_(u"OidpropDbSubtree::deleteTimer", this, [](void* owner) {
          auto* subtree = static_cast<OidpropDbSubtree*>(owner);
          if (subtree->refCount_ == 0)
              subtree->deleteMe();
      })
{
}

OidpropDbSubtree::~OidpropDbSubtree()
{
    for (OidpropDbSubtreeUser* record : users_)
        delete record;
}

OidpropDb* OidpropDbSubtree::db() const
{
    return info_->db_;
}

const WChar* OidpropDbSubtree::dbName() const
{
    return info_->db_->name_.c_str();
}

u64 OidpropDbSubtree::oid() const
{
    return info_->oid_;
}

bool OidpropDbSubtree::isLocal()
{
    return db()->isLocal();
}

// Also stops a pending deletion, so a subtree taken up again during its waiting time is used as it
// stands, without a new subscription.
void OidpropDbSubtree::hold()
{
    FidInnerScope scope(db());
    ZLOG(sLog, 5, u"%s: Subtree::hold: oid %llu, subtreeName %s, refCount_ = %d (before incrementing)\n", dbName(),
         Ull(oid()), name_, refCount_);
    deleteTimer_.cancel();
    ++refCount_;
}

// May delete the subtree, so a caller without another reference must not use it afterwards.
void OidpropDbSubtree::release()
{
    FidInnerScope scope(db());
    ZLOG(sLog, 5, u"%s: Subtree::release: oid %llu, subtreeName %s, refCount_ = %d (before decrementing)\n",
         dbName(), Ull(oid()), name_, refCount_);
    if (--refCount_ != 0)
        return;
    bool transient = false;
    IsSubtreeRoot(name_, &transient);
    // A transient subtree goes at once, and so does one that has no queue to wait on. The others
    // stay for the timer's delay, still synced, so that a request in the meantime can be answered
    // immediately.
    if (transient || db()->queue_ == nullptr) {
        deleteMe();
        return;
    }
    // The delete timer belongs to no caller's causality.
    SuspendCausalityIf suspend(true);
    deleteTimer_.schedule(db()->queue_, 60.0);
}

// Calls f for each current user. Walking by index and reading the size anew lets a callback add
// users, who are then called in the same round. While depth_ is above zero no record is taken out,
// so the indexes stay right; removed users have a null user_ and are skipped. The hold keeps the
// subtree up to the final release, after which it may be gone, so callers that go on using it need
// their own.
template <class F>
void OidpropDbSubtree::notifyUsers(F f)
{
    hold();
    ++depth_;
    for (size_t i = 0; i < users_.size(); ++i) {
        PixOidpropSubtreeUser* user = users_[i]->user_;
        if (user == nullptr)
            continue;
        FidGuardedCall(user, [&] { f(user); });
    }
    if (--depth_ == 0)
        dropRemovedUsers();
    release();
}

// Does nothing while a notification is under way. The predicate frees the records it reports as
// removed, which works because remove_if tests each element exactly once.
void OidpropDbSubtree::dropRemovedUsers()
{
    if (depth_ != 0)
        return;
    auto removed = std::remove_if(users_.begin(), users_.end(), [](OidpropDbSubtreeUser* record) {
        if (record->user_ != nullptr)
            return false;
        delete record;
        return true;
    });
    users_.erase(removed, users_.end());
}

// The returned id is the record's own address. No reference is taken here: the user is expected to
// have one, which onWatchedFidTerminated() gives back if the user ends first.
OidpropUserId OidpropDbSubtree::addUser(PixOidpropSubtreeUser* user)
{
    FidInnerScope scope(db());
    dropRemovedUsers();
    auto* record = new OidpropDbSubtreeUser(this, user);
    users_.push_back(record);
    ZLOG(sLog, 5, u"%s: Subtree::addUser: oid %llu, subtreeName %s, user 0x%llx, userId 0x%llx\n", dbName(),
         Ull(oid()), name_, Ptr(user), Ptr(record));
    return record;
}

// Blanks the record and stops its watch, so that this is allowed inside a callback. The id is
// compared with the list and not followed, so an unknown one has no effect. The user's reference
// is not released; that stays with the user.
void OidpropDbSubtree::removeUser(OidpropUserId id)
{
    FidInnerScope scope(db());
    for (OidpropDbSubtreeUser* record : users_) {
        if (record == id) {
            record->user_ = nullptr;
            record->watch_.watch(nullptr);
        }
    }
}

PixTaskRequest* OidpropDbSubtree::newUpdateRequest(const OidpropUpdate* updates, int count)
{
    FidInnerScope scope(db());
    ZLOG(sLog, 5, u"%s: Subtree::newUpdateRequest: oid %llu, subtreeName %s, numUpdates %d\n", dbName(), Ull(oid()),
         name_, count);
    return NewOidpropDbUpdateRequest(this, updates, count);
}

void OidpropDbSubtree::setFlags(u32 flags)
{
    FidInnerScope scope(db());
    // Before the sync the flags are not settled: oidpropSubscriptionSynced() sets them and would
    // overwrite a change made now.
    if (!synced_) {
        ZLOG(sLog, 3, u"%s: Subtree::setFlags: oid %llu, subtreeName %s, flags 0x%x, error, subtree not synced yet!\n",
             dbName(), Ull(oid()), name_, flags);
        return;
    }
    if (kind_ == KindSubscribed && !db()->isLocal()) {
        ZLOG(sLog, 3, u"%s: Subtree::setFlags: oid %llu, subtreeName %s, flags 0x%x: no local store, write through "
                      u"an update request\n",
             dbName(), Ull(oid()), name_, flags);
        return;
    }
    if (flags == flags_ && !flagsWritePending_)
        return;
    flags_ = flags;
    hold();
    if (kind_ == KindSubscribed) {
        // One pending mark and one reference stand for however many changes come before the write,
        // which sends the latest flags_. The reference is given back in onOidpropSinkResult().
        if (!flagsWritePending_) {
            flagsWritePending_ = true;
            hold();
        }
        notifyUsers([&](PixOidpropSubtreeUser* user) { user->onSubtreeFlagsChanged(this); });
        writeNextItem();
    } else {
        notifyUsers([&](PixOidpropSubtreeUser* user) { user->onSubtreeFlagsChanged(this); });
    }
    release();
}

// A node has at most one entry in the queue, however often it changes before its turn. Each entry
// holds the subtree so that it outlives the write; onOidpropSinkResult() releases that hold.
void OidpropDbSubtree::queueWrite(OidpropDbNode* node)
{
    if (node->queued_)
        return;
    node->queued_ = true;
    writeQueue_.push_back(node);
    hold();
}

// Starts at most one write, and none while another is unanswered. Pending flags go before values,
// and the values go in the order in which their nodes were first queued. Without a store the items
// stay where they are.
void OidpropDbSubtree::writeNextItem()
{
    PixOidpropStore* store = db()->store_;
    if (writeInFlight_ || store == nullptr)
        return;
    if (flagsWritePending_) {
        // Both marks are set before the store is called. A store that answers inside the call can
        // then clear writeInFlight_ properly, and a flag change made during the write asks for
        // another one.
        flagsWritePending_ = false;
        writeInFlight_ = true;
        store->setFlags(this, oid(), name_, flags_);
        return;
    }
    if (writeQueue_.empty())
        return;
    OidpropDbNode* node = writeQueue_.front();
    writeQueue_.pop_front();
    // Cleared before the write so that a change made while it is under way queues the node again.
    node->queued_ = false;
    writeInFlight_ = true;
    // Tells the store whether the value it last had for this node was not null. Writing "a" to a
    // new node passes false, then "b" passes true, then null passes true, and a value after that
    // passes false again.
    const bool recursive = node->valueWritten_;
    node->valueWritten_ = !node->value_.isNull();
    store->setValue(this, oid(), name_, node->nameRelativeToSubtree(), node->value_, node->version_, recursive);
}

// The store's answer to one write. The next write is started first and the reference taken for the
// finished one is released last, since that release may end the subtree.
void OidpropDbSubtree::onOidpropSinkResult()
{
    FidInnerScope scope(db());
    writeInFlight_ = false;
    writeNextItem();
    release();
}

// Takes the subtree apart in an order that lets callbacks run: out of the record, unsubscribed,
// nodes freed, users told, then the object itself. Node pointers that users kept are already
// invalid when onSubtreeReleased() arrives.
void OidpropDbSubtree::deleteMe()
{
    OidpropDbOidInfo* info = info_;
    OidpropDb* db = info->db_;
    ZLOG(sLog, 5, u"%s: Subtree::deleteMe: oid %llu, subtreeName %s, synced_ %d, parent 0x%llx\n", dbName(),
         Ull(oid()), name_, int(synced_), Ptr(nullptr));
    // Parked first: a release from a user's callback below cannot start a second deletion.
    refCount_ = DeletedRefCount;
    deleting_ = true;
    deleteTimer_.cancel();
    // Out of the oid's record before anyone is told, so a new request starts afresh.
    auto& list = info->subtrees_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Keeps the record, which may just have lost its last subtree, until the end of this method; a
    // callback would otherwise be able to delete it.
    ++info->refCount_;
    dropRemovedUsers();
    // Only a synced subscription is ended at the source. KindLocal subtrees were not subscribed
    // to.
    if (kind_ == KindSubscribed && synced_ && db->source_ != nullptr)
        db->source_->oidpropUnsubscribe(oid(), name_);
    const bool had = root_.hasContent();
    root_.value_ = StringIdNull;
    root_.deleteAllChildren();
    (void)had;
    writeQueue_.clear();
    // Makes dropRemovedUsers() wait, so that a callback cannot shift the list under this loop.
    ++depth_;
    for (size_t i = 0; i < users_.size(); ++i) {
        PixOidpropSubtreeUser* user = users_[i]->user_;
        if (user == nullptr)
            continue;
        // Blanked and unwatched before the call, so a user that ends or removes itself in its
        // callback is not dealt with twice.
        users_[i]->user_ = nullptr;
        users_[i]->watch_.watch(nullptr);
        FidGuardedCall(user, [&] { user->onSubtreeReleased(this); });
    }
    --depth_;
    // Takes the name of a KindLocal subtree out of its parent's tree, if the parent is loaded. A
    // KindSubscribed one leaves its name there, so it can still be seen and requested again.
    if (kind_ == KindLocal) {
        StringId parent, child;
        OidpropSplitSubtreeIntoParentAndChild(name_, &parent, &child);
        if (!parent.isNull() && info->findSubtree(parent) != nullptr)
            db->oidpropChildSubtreeRemoved(info->oid_, name_);
    }
    // From here on only the local copies may be used. The record goes too if nothing else needs
    // it.
    delete this;
    --info->refCount_;
    info->maybeDeleteMe();
}

// --- Oid records -----------------------------------------------------------------------------

OidpropDbOidInfo::OidpropDbOidInfo(OidpropDb* db, u64 oid) : db_(db), oid_(oid)
{
    if (db->causalities_ != nullptr) {
        // The no-cancel adapter tells the serialiser's cancel state of a cut-short caller.
        PixCancelState* cancelState = nullptr;
        serialize_ = NewSerializeCausalityTaskRequestAdapter(db->causalities_, this, PixCancelState::null(),
                                                             &cancelState);
        noCancel_ = NewNoCancelTaskRequestAdapter(cancelState != nullptr ? cancelState : PixCancelState::null());
        return;
    }
    serialize_ = NewSerializeTaskRequestAdapter(this);
    noCancel_ = NewNoCancelTaskRequestAdapter(PixCancelState::null());
}

OidpropDbOidInfo::~OidpropDbOidInfo()
{
    if (serialize_)
        serialize_->deleteMe();
    if (noCancel_)
        noCancel_->deleteMe();
}

// Gives back one reference and may delete this record, so nothing can follow it.
void OidpropDbOidInfo::onContainerIdle()
{
    --refCount_;
    maybeDeleteMe();
}

OidpropDbSubtree* OidpropDbOidInfo::findSubtree(const StringId& name) const
{
    for (OidpropDbSubtree* subtree : subtrees_) {
        if (subtree->name_ == name)
            return subtree;
    }
    return nullptr;
}

std::list<OidpropDbOidInfoSubscription>::iterator OidpropDbOidInfo::findSubscription(const StringId& name)
{
    return std::find_if(subscriptions_.begin(), subscriptions_.end(),
                        [&](const OidpropDbOidInfoSubscription& s) { return s.name == name; });
}

// Skips null entries, which completePendingLoads() puts into the list as end marks while it runs.
bool OidpropDbOidInfo::loadWantsMake(const StringId& name) const
{
    for (OidpropDbGetSubtreeRequest* load : loads_) {
        if (load != nullptr && load->name_ == name && load->makeIfNecessary_)
            return true;
    }
    return false;
}

// Sends the first subscription of the list unless it is already out. The next one follows after
// the first has been erased, which the synced and cancelled events do before calling this again.
void OidpropDbOidInfo::maybeSendNextSubscription()
{
    if (subscriptions_.empty() || subscriptions_.front().sent)
        return;
    OidpropDbOidInfoSubscription& first = subscriptions_.front();
    // Looks at the waiting loads as well, because a request that wants the subtree made may have
    // joined after the subscription was listed by one that does not.
    const bool make = first.makeIfNecessary || loadWantsMake(first.name);
    // Set before the call, since a source that answers inside it may erase the entry; first is not
    // used after that.
    first.sent = true;
    if (db_->source_ != nullptr)
        db_->source_->oidpropSubscribe(oid_, first.name, make);
}

// Calls complete for the loads waiting on one name, up to a null mark put at the end. With loads
// for "/x", "/y", "/x" the first and third are completed and "/y" stays. Loads added meanwhile
// land behind the mark and wait for their own answer. The mark also keeps loads_ from being empty,
// so a finishing request cannot delete this record during the loop. complete must take its load
// out of the list, or it would be found again.
template <class F>
void OidpropDbOidInfo::completePendingLoads(const StringId& name, F complete)
{
    // Each completion may add or remove loads: start again from the head until the sentinel.
    loads_.push_back(nullptr);
    for (;;) {
        auto it = loads_.begin();
        while (*it != nullptr && (*it)->name_ != name)
            ++it;
        if (*it == nullptr) {
            loads_.erase(it);
            break;
        }
        complete(*it);
    }
}

void OidpropDbOidInfo::notifyPendingLoadsOfSuccess(OidpropDbSubtree* subtree)
{
    completePendingLoads(subtree->name_, [&](OidpropDbGetSubtreeRequest* load) { load->onLoaded(subtree); });
}

void OidpropDbOidInfo::notifyPendingLoadsOfError(const StringId& name, int code, const WChar* text)
{
    completePendingLoads(name, [&](OidpropDbGetSubtreeRequest* load) { load->onLoadedFailed(code, text); });
}

// A load that has already left the list is ignored, so callers need not check first.
void OidpropDbOidInfo::removeLoad(OidpropDbGetSubtreeRequest* load)
{
    auto it = std::find(loads_.begin(), loads_.end(), load);
    if (it != loads_.end())
        loads_.erase(it);
}

// Keeps the parent's tree in step with the subtrees below it: each appears there as a node marked
// by resolve(), named relative to the parent. The parent has to be loaded; otherwise the event is
// logged and dropped.
void OidpropDbOidInfo::childSubtreeAddedOrRemoved(const StringId& fullName, bool added)
{
    const WChar* dbName = db_->name_.c_str();
    const View full = ViewOf(fullName);
    if (full.empty() || full.front() != u'/') {
        ZLOG(sLog, 3, u"%s: childSubtreeAddedOrRemoved oid %llu adding '%s' which doesn't look like a proper subtree "
                      u"root\n",
             dbName, Ull(oid_), fullName);
        return;
    }
    StringId parentName, childName;
    OidpropSplitSubtreeIntoParentAndChild(fullName, &parentName, &childName);
    OidpropDbSubtree* parent = parentName.isNull() ? nullptr : findSubtree(parentName);
    if (parent == nullptr) {
        ZLOG(sLog, 3,
             u"%s: OidInfo::childSubtreeAddedOrRemoved: oid %llu, subtreeName %s, added %d, error, the containing "
             u"subtree %s should exist!\n",
             dbName, Ull(oid_), fullName, int(added), parentName);
        return;
    }
    if (added) {
        OidpropDbNode* node = parent->root_.resolve(ViewOf(childName), true);
        // A child subtree announced again after a resync must survive the sweep that follows.
        node->deletePending_ = false;
    } else {
        OidpropDbNode* node = parent->root_.resolve(ViewOf(childName), false);
        if (node != nullptr && node->parent_ != nullptr) {
            node->parent_->deleteChild(node);
        } else {
            ZLOG(sLog, 3,
                 u"%s: OidInfo::childSubtreeAddedOrRemoved: oid %llu, subtreeName %s, added %d, error, node %s "
                 u"doesn't exist in subtree %s!\n",
                 dbName, Ull(oid_), fullName, int(added), childName, parentName);
        }
    }
    // Users are told after the tree has changed, so they can already read the new state, and they
    // get the child's name relative to the parent.
    if (added)
        parent->notifyUsers([&](PixOidpropSubtreeUser* user) { user->onChildSubtreeAdded(parent, childName); });
    else
        parent->notifyUsers([&](PixOidpropSubtreeUser* user) { user->onChildSubtreeRemoved(parent, childName); });
}

// Deletes the record once it has no subtrees, loads, subscriptions or references. It is called
// wherever one of these may have been the last, and after true the record must not be touched.
bool OidpropDbOidInfo::maybeDeleteMe()
{
    ZLOG(sLog, 5, u"%s: OidInfo::maybeDeleteMe: oid %llu, subtrees %d, loads %d, subscriptions %d, refs %d\n",
         db_->name_.c_str(), Ull(oid_), int(subtrees_.size()), int(loads_.size()), int(subscriptions_.size()),
         refCount_);
    if (!subtrees_.empty() || !loads_.empty() || !subscriptions_.empty() || refCount_ != 0)
        return false;
    ZLOG(sLog, 5, u"%s: OidInfo::maybeDeleteMe: oid %llu, actually deleting OidInfo\n", db_->name_.c_str(),
         Ull(oid_));
    db_->removeOid(this);
    return true;
}

PixTaskRequest* OidpropDbOidInfo::newGetSubtreeRequest(const StringId& name, const StringId& extra,
                                                       bool makeIfNecessary, PixOidpropSubtree** out)
{
    ZLOG(sLog, 5, u"%s: OidInfo::newGetSubtreeRequest: oid %llu, name %s, makeIfNecessary %d\n", db_->name_.c_str(),
         Ull(oid_), name, int(makeIfNecessary));
    return new OidpropDbGetSubtreeRequest(this, name, extra, makeIfNecessary, out);
}

// --- Get requests ----------------------------------------------------------------------------

OidpropDbGetSubtreeRequest::OidpropDbGetSubtreeRequest(OidpropDbOidInfo* info, const StringId& name,
                                                       const StringId& extra, bool makeIfNecessary,
                                                       PixOidpropSubtree** out)
    : info_(info), name_(name), extra_(extra), makeIfNecessary_(makeIfNecessary), out_(out)
{
    // Keeps the oid's record while the request lives.
    ++info_->refCount_;
    if (out_ != nullptr)
        outWatch_.watch(out_);
}

// Also covers a request deleted before it was answered, which leaves the waiting loads here. The
// record is let go last because removeLoad() still needs it.
OidpropDbGetSubtreeRequest::~OidpropDbGetSubtreeRequest()
{
    requesterWatch_.stop();
    outWatch_.stop();
    if (causality_ != nullptr)
        causality_->release();
    if (inLoads_)
        info_->removeLoad(this);
    --info_->refCount_;
    info_->maybeDeleteMe();
}

const WChar* OidpropDbGetSubtreeRequest::name(Name& buffer)
{
    buffer.sprintf(u"%s", u"OidpropDbOidInfoGetSubtreeRequest");
    return buffer.text();
}

// inLoads_ has to match the list: the destructor relies on it to leave no dangling pointer there.
void OidpropDbGetSubtreeRequest::joinLoads()
{
    info_->loads_.push_back(this);
    inLoads_ = true;
}

// Answers at once if it can, else joins a subscription that is already listed, else starts one.
// Errors found along the way are sent immediately. Most ways out delete the request, and even the
// last step may do so, which is why nothing follows any of them.
void OidpropDbGetSubtreeRequest::startRequest()
{
    OidpropDb* db = info_->db_;
    FidInnerScope scope(db);
    ZLOG(sLog, 5, u"%s: GetSubtreeRequest::startRequest: oid %llu, fullName %s, this 0x%llx\n", db->name_.c_str(),
         Ull(info_->oid_), name_, Ptr(this));
    if (db->closing_) {
        sendErrorThenDeleteMe(OidpropErrorUnknown, OidpropDbDeletedText);
        return;
    }
    if (db->source_ == nullptr && !db->isLocal()) {
        sendErrorThenDeleteMe(OidpropErrorNoSource, u"not configured with an oidprop source");
        return;
    }
    // A subtree that exists but is not yet synced does not count, since its values may still be
    // arriving; the request then waits like the others.
    if (OidpropDbSubtree* subtree = info_->findSubtree(name_); subtree != nullptr && subtree->synced_) {
        sendSuccessThenDeleteMe(subtree);
        return;
    }
    // From here on the request may wait: its answer comes in the caller's causality.
    causality_ = db->currentCausalityRef(u"OidpropDbOidInfoGetSubtreeRequest::reallyStartRequest");
    bool transient = false;
    if (!IsSubtreeRoot(name_, &transient)) {
        sendErrorThenDeleteMe(OidpropErrorUnknown, u"not a subtree name");
        return;
    }
    if (!OVPPathIsWritable(name_)) {
        sendErrorThenDeleteMe(OidpropErrorUnknown, u"subtree name cannot be sent");
        return;
    }
    // The name is already being asked for, so one answer from the source will serve this request
    // too.
    if (info_->findSubscription(name_) != info_->subscriptions_.end()) {
        joinLoads();
        return;
    }
    // A transient subtree of a local database is not asked for at the source. It is found above
    // or, if the request allows it, made under its loaded parent with the parent's flags.
    if (db->isLocal() && transient) {
        StringId parentName, childName;
        OidpropSplitSubtreeIntoParentAndChild(name_, &parentName, &childName);
        OidpropDbSubtree* parent = parentName.isNull() ? nullptr : info_->findSubtree(parentName);
        if (makeIfNecessary_ && parent != nullptr) {
            PixOidpropSubtree* made = parent->root_.newSubtree(childName, parent->flags_);
            if (made != nullptr) {
                auto* subtree = static_cast<OidpropDbSubtree*>(made);
                sendSuccessThenDeleteMe(subtree);
                // newSubtree() returned a reference and sendSuccessThenDeleteMe() took a separate
                // one for the caller's out pointer, so this one is given back. The request is
                // already deleted here; only locals are used.
                subtree->release();
                return;
            }
        }
        sendErrorThenDeleteMe(OidpropErrorNoSubtree, u"this transient subtree does not exist");
        return;
    }
    ZLOG(sLog, 5, u"%s: GetSubtreeRequest::startSubscription: oid %llu, fullName %s, this 0x%llx\n",
         db->name_.c_str(), Ull(info_->oid_), name_, Ptr(this));
    // The request joins before the subscription is sent, because a source that answers inside the
    // call must find it waiting.
    joinLoads();
    OidpropDbOidInfoSubscription subscription;
    subscription.name = name_;
    subscription.makeIfNecessary = makeIfNecessary_;
    info_->subscriptions_.push_back(subscription);
    info_->maybeSendNextSubscription();
}

void OidpropDbGetSubtreeRequest::onLoaded(OidpropDbSubtree* subtree)
{
    // Out of the list before the requester is called, as completePendingLoads() starts from the
    // head again and would otherwise complete this load twice.
    info_->removeLoad(this);
    inLoads_ = false;
    sendSuccessThenDeleteMe(subtree);
}

void OidpropDbGetSubtreeRequest::onLoadedFailed(int code, const WChar* text)
{
    info_->removeLoad(this);
    inLoads_ = false;
    sendErrorThenDeleteMe(code, text);
}

// Empties the request's members and stops its watches before calling out, so that nothing that
// happens in the callback can reach them. The out pointer is filled before onRequestComplete(),
// with a reference the caller must release.
void OidpropDbGetSubtreeRequest::sendSuccessThenDeleteMe(OidpropDbSubtree* subtree)
{
    ZLOG(sLog, 5, u"%s: GetSubtreeRequest::sendSuccessThenDeleteMe: oid %llu, fullName %s\n",
         info_->db_->name_.c_str(), Ull(info_->oid_), name_);
    PixOidpropSubtree** out = out_;
    PixRequester* requester = requester_;
    out_ = nullptr;
    requester_ = nullptr;
    requesterWatch_.stop();
    outWatch_.stop();
    CompleteCausality inCallersCausality(causality_);
    if (out != nullptr) {
        subtree->hold();
        *out = subtree;
    }
    if (requester != nullptr)
        FidGuardedCall(requester, [&] { requester->onRequestComplete(); });
    delete this;
}

// Works like the success case, except that the out pointer is left unwritten and no reference is
// taken.
void OidpropDbGetSubtreeRequest::sendErrorThenDeleteMe(int code, const WChar* text)
{
    ZLOG(sLog, 4, u"%s: GetSubtreeRequest::sendErrorThenDeleteMe: oid %llu, fullName %s, error %d, %s\n",
         info_->db_->name_.c_str(), Ull(info_->oid_), name_, code, text);
    PixRequester* requester = requester_;
    requester_ = nullptr;
    out_ = nullptr;
    requesterWatch_.stop();
    outWatch_.stop();
    CompleteCausality inCallersCausality(causality_);
    if (requester != nullptr)
        FidGuardedCall(requester, [&] { requester->onRequestError(code, text); });
    delete this;
}

// --- The database ----------------------------------------------------------------------------

OidpropDb::OidpropDb() : oids_(0) {}

// Deletes subtrees directly and not through deleteMe(), so nothing is unsubscribed and no user is
// called during destruction. Their timers are cancelled first so that none can fire afterwards.
OidpropDb::~OidpropDb()
{
    if (counting_ != nullptr)
        counting_->deleteMe();
    for (unsigned i = oids_.members(); i > 0; --i) {
        OidpropDbOidInfo* info = oids_.nthMember(i - 1)->value;
        for (OidpropDbSubtree* subtree : info->subtrees_) {
            subtree->deleteTimer_.cancel();
            delete subtree;
        }
        info->subtrees_.clear();
        delete info;
    }
    oids_.removeAllMembers();
}

void OidpropDb::startOperating()
{
    // Operating again after Frozen keeps the records.
    if (oids_.members() == 0)
        oids_.setBuckets(1024);
}

void OidpropDb::setCounters(PixCounters* counters)
{
    if (counting_ != nullptr)
        counting_->deleteMe();
    counting_ = counters != nullptr ? NewIncrementCountersTaskRequestAdapter(counters, StringId(u"oidprops/getsubtree"))
                                    : nullptr;
}

// Drops what was configured but leaves the oid records and their subtrees alone.
void OidpropDb::clearConfiguredState()
{
    setCounters(nullptr);
    queue_ = nullptr;
    source_ = nullptr;
    store_ = nullptr;
    clock_ = nullptr;
    clients_ = nullptr;
    fibers_ = nullptr;
    homeDoid_ = false;
    causalities_ = nullptr;
}

void OidpropDb::setName(const WChar* name)
{
    name_.assign(name != nullptr ? name : u"");
    if (name_.size() > 128)
        name_.resize(128);
}

bool OidpropDb::knowsOid(u64 oid)
{
    FidInnerScope scope(this);
    return findOid(oid) != nullptr;
}

PixCausalityRef* OidpropDb::currentCausalityRef(const WChar* name)
{
    return causalities_ != nullptr ? causalities_->currentRef(name) : GetGlobalCausalityRef(name);
}

// A count of 1 means that this call gives up the last reference. The waiting requests are ended
// now, while the database is still whole, because their callbacks may use it. closing_ makes this
// happen once.
bool OidpropDb::unlockMe()
{
    if (refCount() == 1 && !closing_)
        endPendingRequests();
    return RunModeMixIn::unlockMe();
}

void OidpropDb::endPendingRequests()
{
    FidInnerScope scope(this);
    // Set first, so that a request started from one of the callbacks below is refused by
    // startRequest() and does not join the lists being emptied.
    closing_ = true;
    // The oids are copied because ending a load may remove its record from the table, which would
    // upset a walk by position.
    std::vector<u64> oids;
    for (unsigned i = 0; i < oids_.members(); ++i)
        oids.push_back(oids_.nthMember(i)->value->oid_);
    // Requests on fibers first (their fibers must not wake after the database), then the loads.
    // Each end may call back, release subtrees or drop records: look again after each.
    while (!updateRequests_.empty())
        OidpropDbEndUpdateRequest(updateRequests_.front(), OidpropErrorUnknown, OidpropDbDeletedText);
    while (!getOrMakeRequests_.empty())
        OidpropDbEndGetOrMakeRequest(getOrMakeRequests_.front(), OidpropErrorUnknown, OidpropDbDeletedText);
    for (u64 oid : oids) {
        for (;;) {
            OidpropDbOidInfo* info = findOid(oid);
            if (info == nullptr)
                break;
            auto load = std::find_if(info->loads_.begin(), info->loads_.end(),
                                     [](OidpropDbGetSubtreeRequest* r) { return r != nullptr; });
            if (load == info->loads_.end())
                break;
            (*load)->onLoadedFailed(OidpropErrorUnknown, OidpropDbDeletedText);
        }
    }
}

// The configured clock comes first, then the queue's own, and with neither the time is 0.0.
double OidpropDb::clockSeconds()
{
    PiTimeClock* clock = clock_ != nullptr ? clock_ : (queue_ != nullptr ? queue_->timeClock() : nullptr);
    return clock != nullptr ? clock->time() : 0.0;
}

OidpropDbOidInfo* OidpropDb::findOid(u64 oid) const
{
    OidpropDbOidInfo* const* found = oids_.lookup(oid);
    return found ? *found : nullptr;
}

// A new record has nothing to keep it, so the caller must give it a request or a reference before
// maybeDeleteMe() is next called on it.
OidpropDbOidInfo* OidpropDb::findOrMakeOid(u64 oid)
{
    if (OidpropDbOidInfo* info = findOid(oid))
        return info;
    auto* info = new OidpropDbOidInfo(this, oid);
    oids_.add(oid, info);
    return info;
}

void OidpropDb::removeOid(OidpropDbOidInfo* info)
{
    oids_.remove(info->oid_);
    delete info;
}

// The record is made here, before the request starts, and the request holds it from its
// construction. The wrappers go around it from the inside out: no-cancel, then serialising, then
// counting if counters are set.
PixTaskRequest* OidpropDb::newGetSubtreeRequest(u64 oid, const StringId& name, const StringId& extra,
                                                PixOidpropSubtree** out)
{
    FidInnerScope scope(this);
    ZLOG(sLog, 5, u"%s::newGetSubtreeRequest: oid %llu, name %s\n", name_.c_str(), Ull(oid), name);
    OidpropDbOidInfo* info = findOrMakeOid(oid);
    PixTaskRequest* request = info->newGetSubtreeRequest(name, extra, false, out);
    request = info->serialize_->adaptTaskRequest(info->noCancel_->adaptTaskRequest(request));
    return counting_ != nullptr ? counting_->adaptTaskRequest(request) : request;
}

PixTaskRequest* OidpropDb::newGetOrMakeSubtreeRequest(u64 oid, const StringId& name, const StringId& extra,
                                                      PixOidpropSubtree** out)
{
    FidInnerScope scope(this);
    ZLOG(sLog, 5, u"%s::newGetOrMakeSubtreeRequest: oid %llu, subtree %s\n", name_.c_str(), Ull(oid), name);
    OidpropDbOidInfo* info = findOrMakeOid(oid);
    ZLOG(sLog, 5, u"%s: OidInfo::newGetOrMakeSubtreeRequest: oid %llu, name %s, %s\n", name_.c_str(), Ull(oid), name,
         extra);
    // Without fibers the request is a get request that asks for the subtree to be made.
    if (fibers_ == nullptr)
        return info->newGetSubtreeRequest(name, extra, true, out);
    return NewOidpropDbGetOrMakeRequest(info, name, extra, out);
}

// Finds the record without making one, so an event for an oid nobody asked about is dropped. A
// result that is not null carries a reference, to be given back with releaseOidForEvent(), so that
// callbacks during the event cannot delete the record.
OidpropDbOidInfo* OidpropDb::holdOidForEvent(u64 oid, const WChar* event)
{
    OidpropDbOidInfo* info = findOid(oid);
    if (info == nullptr) {
        ZLOG(sLog, 4, u"%s::%s: oid %llu has no record, event ignored\n", name_.c_str(), event, Ull(oid));
        return nullptr;
    }
    ++info->refCount_;
    return info;
}

void OidpropDb::releaseOidForEvent(OidpropDbOidInfo* info)
{
    --info->refCount_;
    info->maybeDeleteMe();
}

// Opens the sending of a subtree: oidpropSetValue() fills it in and oidpropSubscriptionSynced()
// closes it. A new subtree stays unsynced until then, and requests for it keep waiting.
void OidpropDb::oidpropBeginSubscriptionSync(u64 oid, const StringId& name, u32 version, u32 flags)
{
    FidInnerScope scope(this);
    ZLOG(sLog, 5, u"%s::oidpropBeginSubscriptionSync: oid %llu, subtreeName %s, flags 0x%x\n", name_.c_str(),
         Ull(oid), name, flags);
    OidpropDbOidInfo* info = holdOidForEvent(oid, u"oidpropBeginSubscriptionSync");
    if (info == nullptr)
        return;
    OidpropDbSubtree* subtree = info->findSubtree(name);
    if (subtree == nullptr) {
        bool transient = false;
        IsSubtreeRoot(name, &transient);
        // Transient names in a local database live in memory alone and skip the write queue; the
        // rest are tied to the source and store.
        const int kind = transient && isLocal() ? OidpropDbSubtree::KindLocal : OidpropDbSubtree::KindSubscribed;
        subtree = new OidpropDbSubtree(info, name, kind);
        info->subtrees_.push_back(subtree);
    }
    subtree->flags_ = flags;
    subtree->version_ = version;
    // The subtree is being sent a second time. Its nodes keep their values for now, and those not
    // sent again are cleared after the sync.
    if (!isLocal() && subtree->synced_)
        subtree->root_.markDeletePending();
    releaseOidForEvent(info);
}

// Applies a value given with a path relative to the subtree, making missing nodes. Repeating the
// same value and version tells nobody, so a resync notifies users just of real differences. The
// new value is not queued for writing.
void OidpropDb::oidpropSetValue(u64 oid, const StringId& name, const StringId& path, const StringId& value,
                                u32 version)
{
    FidInnerScope scope(this);
    ZLOG(sLog, 5, u"%s::oidpropSetValue: oid %llu, subtreeName %s, name %s, value %s, version %u\n", name_.c_str(),
         Ull(oid), name, path, value, version);
    OidpropDbOidInfo* info = holdOidForEvent(oid, u"oidpropSetValue");
    if (info == nullptr)
        return;
    OidpropDbSubtree* subtree = info->findSubtree(name);
    if (subtree != nullptr) {
        OidpropDbNode* node = subtree->root_.resolve(ViewOf(path), true);
        if (!isLocal())
            node->deletePending_ = false;
        if (!(value == node->value_ && version == node->version_)) {
            // A value arriving this way counts as already written, so the next setValue() on the
            // node passes recursive as true to the store, or false if this value was null.
            if (isLocal())
                node->valueWritten_ = !value.isNull();
            node->store(value, version);
            subtree->notifyUsers([&](PixOidpropSubtreeUser* user) { user->onNodeValueChanged(subtree, node); });
        }
    }
    releaseOidForEvent(info);
}

// Closes the sending of a subtree: marks it synced, answers the waiting loads, tells users, clears
// leftovers and lets the next subscription go out.
void OidpropDb::oidpropSubscriptionSynced(u64 oid, const StringId& name, u32 version, u32 flags)
{
    FidInnerScope scope(this);
    ZLOG(sLog, 5, u"%s::oidpropSubscriptionSynced:oid %llu, subtreeName %s, version %u, flags 0x%x\n",
         name_.c_str(), Ull(oid), name, version, flags);
    OidpropDbOidInfo* info = holdOidForEvent(oid, u"oidpropSubscriptionSynced");
    if (info == nullptr)
        return;
    OidpropDbSubtree* subtree = info->findSubtree(name);
    if (subtree != nullptr) {
        subtree->hold();
        // Local child subtrees may have outlived an earlier copy of this parent, and a freshly
        // built tree does not name them. They are added again here. The list is copied first
        // because the callbacks may change it.
        if (isLocal()) {
            const std::vector<OidpropDbSubtree*> subtrees = info->subtrees_;
            for (OidpropDbSubtree* other : subtrees) {
                if (other->kind_ != OidpropDbSubtree::KindLocal)
                    continue;
                StringId parentName, childName;
                OidpropSplitSubtreeIntoParentAndChild(other->name_, &parentName, &childName);
                if (parentName == name)
                    oidpropChildSubtreeAdded(oid, other->name_);
            }
        }
        const bool wasSynced = subtree->synced_;
        // Set before the loads are answered: a callback that asks for the same subtree again then
        // gets it at once.
        subtree->synced_ = true;
        subtree->flags_ = flags;
        subtree->version_ = version;
        auto pending = info->findSubscription(name);
        // The subscription is erased before its loads are told, so that a new request cannot join
        // one that has already been answered.
        if (pending != info->subscriptions_.end()) {
            info->subscriptions_.erase(pending);
            info->notifyPendingLoadsOfSuccess(subtree);
        }
        subtree->notifyUsers([&](PixOidpropSubtreeUser* user) { user->onSubtreeFlagsChanged(subtree); });
        // On a first sync no node is marked, so the sweep changes nothing; it matters after a
        // resync.
        if (!isLocal())
            subtree->root_.sweepDeletePending();
        info->maybeSendNextSubscription();
        // Gives up the reference the subtree was made with. Those who were handed the subtree have
        // taken their own by now, and if nobody did, it starts on its way out. A resync must not
        // do this again.
        if (!wasSynced)
            subtree->release();
        subtree->release();
    }
    releaseOidForEvent(info);
}

void OidpropDb::oidpropSubscriptionCancelled(u64 oid, const StringId& name, u8 reason)
{
    FidInnerScope scope(this);
    ZLOG(sLog, 5, u"%s::oidpropSubscriptionCancelled: oid %llu, subtreeName %s, reason %d\n", name_.c_str(),
         Ull(oid), name, int(reason));
    OidpropDbOidInfo* info = holdOidForEvent(oid, u"oidpropSubscriptionCancelled");
    if (info == nullptr)
        return;
    // A load that wants the subtree made may have joined after a subscription without that wish
    // was sent. It is then asked for again with make set to true, and the entry and its loads stay
    // as they are. Reasons 3 and 4 are final and go on below.
    if (reason != 3 && reason != 4 && info->loadWantsMake(name)) {
        if (source_ != nullptr)
            source_->oidpropSubscribe(oid, name, true);
        releaseOidForEvent(info);
        return;
    }
    auto pending = info->findSubscription(name);
    if (pending != info->subscriptions_.end())
        info->subscriptions_.erase(pending);
    // With reason 3 a subtree already present here answers the loads as a success; if there is
    // none, the code falls through to the unknown error. Reasons 4 and 5 have errors of their own.
    OidpropDbSubtree* existing = reason == 3 ? info->findSubtree(name) : nullptr;
    if (existing != nullptr)
        info->notifyPendingLoadsOfSuccess(existing);
    else if (reason == 4)
        info->notifyPendingLoadsOfError(name, OidpropErrorPermission, u"permission denied");
    else if (reason == 5)
        info->notifyPendingLoadsOfError(name, OidpropErrorNoSubtree, u"subtree does not exist");
    else
        info->notifyPendingLoadsOfError(name, OidpropErrorUnknown, u"unknown error");
    // Called after the failed entry has gone, so that one refused name does not hold up the others
    // waiting behind it.
    info->maybeSendNextSubscription();
    releaseOidForEvent(info);
}

// Takes the flags as given and tells users even if they are the same as before. Nothing is written
// to the store, unlike in OidpropDbSubtree::setFlags().
void OidpropDb::oidpropSetFlags(u64 oid, const StringId& name, u32 flags)
{
    FidInnerScope scope(this);
    ZLOG(sLog, 5, u"%s::oidpropSetFlags: oid %llu, subtreeName %s, flags 0x%x\n", name_.c_str(), Ull(oid), name,
         flags);
    OidpropDbOidInfo* info = holdOidForEvent(oid, u"oidpropSetFlags");
    if (info == nullptr)
        return;
    if (OidpropDbSubtree* subtree = info->findSubtree(name)) {
        subtree->flags_ = flags;
        subtree->notifyUsers([&](PixOidpropSubtreeUser* user) { user->onSubtreeFlagsChanged(subtree); });
    }
    releaseOidForEvent(info);
}

// Shared by the added and removed events. fullName is the child's whole name; its parent is worked
// out in childSubtreeAddedOrRemoved().
void OidpropDb::childSubtreeEvent(u64 oid, const StringId& fullName, bool added)
{
    FidInnerScope scope(this);
    const WChar* event = added ? u"oidpropChildSubtreeAdded" : u"oidpropChildSubtreeRemoved";
    ZLOG(sLog, 5, u"%s::%s: oid %llu, subtreeName %s\n", name_.c_str(), event, Ull(oid), fullName);
    OidpropDbOidInfo* info = holdOidForEvent(oid, event);
    if (info == nullptr)
        return;
    info->childSubtreeAddedOrRemoved(fullName, added);
    releaseOidForEvent(info);
}

PoxOidpropDb* NewOidpropDb()
{
    return new OidpropDb();
}
