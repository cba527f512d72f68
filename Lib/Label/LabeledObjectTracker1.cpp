/*
 * Keeps two linked lists, of objects and of users, and tells users as objects come and go. A new
 * user first hears of the objects already present, and a new object is announced to the users
 * already present. Each entry is a node that watches its party's domain, so explicit removal and a
 * domain's end lead to the same forget functions. The public operations that change the lists run
 * inside a TrackerEntry.
 */
#include "Label/LabeledObjectTracker1.h"

#include "Fid/Fid.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"

// One node type serves both lists: object is set in the object list and user in the other. A null
// object is what marks a user node when a watch ends.
class LabelTrackerNode final : public FidTerminationWatch
{
public:
    LabelTrackerNode(LabeledObjectTracker1* tracker, const void* watched) : tracker(tracker)
    {
        setCallback(Ended);
        watch(watched);
    }
    ~LabelTrackerNode() { watch(nullptr); }

    LabeledObjectTracker1* tracker;
    PixLabeledObject* object = nullptr;
    PixLabeledObjectTrackerUser* user = nullptr;
    LabelTrackerNode* prev = nullptr;
    LabelTrackerNode* next = nullptr;
    bool linked = false;

private:
    static void Ended(FidTerminationWatch* watch, const void*)
    {
        auto* node = static_cast<LabelTrackerNode*>(watch);
        node->tracker->watchedEnded(node);
    }
};

namespace {

// Runs the body inside the tracker's fault-isolation entry.
class TrackerEntry
{
public:
    explicit TrackerEntry(const void* tracker) : token_(FidPushEntry(tracker)) {}
    ~TrackerEntry() { FidPopEntry(token_); }
    TrackerEntry(const TrackerEntry&) = delete;
    TrackerEntry& operator=(const TrackerEntry&) = delete;

private:
    void* token_;
};

void linkFirst(LabelTrackerNode** head, LabelTrackerNode* node)
{
    if (node->linked || node == *head)
        ZAMTA_FATAL("label tracker: node already linked");
    node->prev = nullptr;
    node->next = *head;
    if (*head != nullptr)
        (*head)->prev = node;
    *head = node;
    node->linked = true;
}

void unlink(LabelTrackerNode** head, LabelTrackerNode* node)
{
    // A node already out of its list is left alone, so unlinking twice does no harm.
    if (!node->linked)
        return;
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        *head = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    node->prev = node->next = nullptr;
    node->linked = false;
}

}  // namespace

LabeledObjectTracker1::LabeledObjectTracker1() = default;

LabeledObjectTracker1::~LabeledObjectTracker1()
{
    stopOperating();
}

void LabeledObjectTracker1::stopOperating()
{
    TrackerEntry entry(this);
    // The head is read afresh on each pass, as unlinking moves it to the next node.
    while (LabelTrackerNode* n = objects_) {
        unlink(&objects_, n);
        delete n;
    }
    while (LabelTrackerNode* n = users_) {
        unlink(&users_, n);
        delete n;
    }
}

// Emptying the lists frees their nodes (a tracker cleared without stopping would lose them).
void LabeledObjectTracker1::clearConfiguredState()
{
    stopOperating();
}

LabelTrackerNode* LabeledObjectTracker1::addLabeledObjectTrackerUser(PixLabeledObjectTrackerUser* user)
{
    TrackerEntry entry(this);
    // The tracker owns the returned node. It is freed by removal, by stopOperating or when the
    // watched domain ends, and the handle must not be used after that.
    auto* node = ZAMTA_NEW_TAG("LabelTrackerSafeUserList", SystemNew, false) LabelTrackerNode(this, user);
    node->user = user;
    // Linked before the replay, so an object added from inside the callback still reaches this
    // user through addLabeledObject. That object goes in at the head, behind the walk, and is not
    // announced twice.
    linkFirst(&users_, node);
    for (LabelTrackerNode* o = objects_; o != nullptr;) {
        // The successor is read before the call because the callback may remove the current object
        // and free its node.
        LabelTrackerNode* next = o->next;
        user->onLabeledObjectAdded(o->object);
        o = next;
    }
    return node;
}

void LabeledObjectTracker1::removeLabeledObjectTrackerUser(LabelTrackerNode* node)
{
    if (node == nullptr)
        return;
    TrackerEntry entry(this);
    forgetUser(node);
}

LabelTrackerNode* LabeledObjectTracker1::addLabeledObject(PixLabeledObject* object)
{
    TrackerEntry entry(this);
    // Duplicates are not checked: adding the same object twice makes two nodes and two
    // announcements, and each needs its own removal.
    auto* node = ZAMTA_NEW_TAG("LabelTrackerSafeObjectList", SystemNew, false) LabelTrackerNode(this, object);
    node->object = object;
    linkFirst(&objects_, node);
    for (LabelTrackerNode* u = users_; u != nullptr;) {
        LabelTrackerNode* next = u->next;
        u->user->onLabeledObjectAdded(object);
        u = next;
    }
    return node;
}

void LabeledObjectTracker1::removeLabeledObject(LabelTrackerNode* node)
{
    if (node == nullptr)
        return;
    TrackerEntry entry(this);
    forgetObject(node);
}

void LabeledObjectTracker1::watchedEnded(LabelTrackerNode* node)
{
    TrackerEntry entry(this);
    if (node->object != nullptr)
        forgetObject(node);
    else
        forgetUser(node);
}

void LabeledObjectTracker1::forgetObject(LabelTrackerNode* node)
{
    // Unlinked before the announcement, so a user who joins during it is not given the departing
    // object.
    unlink(&objects_, node);
    for (LabelTrackerNode* u = users_; u != nullptr;) {
        LabelTrackerNode* next = u->next;
        u->user->onLabeledObjectRemoved(node->object);
        u = next;
    }
    // Freed last, since the loop reads node->object for each user.
    delete node;
}

void LabeledObjectTracker1::forgetUser(LabelTrackerNode* node)
{
    unlink(&users_, node);
    delete node;
}

LabeledObjectTracker1* NewLabeledObjectTracker1()
{
    auto* tracker = ZAMTA_NEW(LabeledObjectTracker1)();
    tracker->lockMe();
    return tracker;
}
