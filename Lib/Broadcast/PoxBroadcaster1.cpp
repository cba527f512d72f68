/*
 * Delivers two-word messages to a linked list of listeners, newest first, and stays correct when
 * the list changes in the middle of a delivery. Each delivery keeps a record on its stack of the
 * node it visits next, and nested deliveries chain these records. Removal corrects every record in
 * the chain before it deletes the node. Explicit removal, the end of a listener's domain and a
 * run-mode change all go through removeListener.
 */
#include "Broadcast/PoxBroadcaster1.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/Heap.h"

#include <cstdint>

static LogFacilityHandle sLog(u"Broadcast");

class PoxBroadcaster1Impl;

struct ListenerInfoNode final : FidTerminationWatch::Context
{
    ListenerInfoNode(PoxBroadcaster1Impl* owner, PixBroadcastListener* l) : broadcaster(owner), listener(l)
    {
        watch.setContext(this);
    }

    void onWatchedFidTerminated() override;

    ListenerInfoNode* prev = nullptr;
    ListenerInfoNode* next = nullptr;
    PoxBroadcaster1Impl* broadcaster;
    PixBroadcastListener* listener;
    FidTerminationWatch watch;
};

namespace {

// Gives the log a type that matches %llx whatever the pointer size.
unsigned long long Address(const void* p)
{
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

class PoxBroadcaster1Impl final : public PoxBroadcaster1
{
public:
    void broadcastMessage(u32 a, u32 b) override
    {
        FidInnerScope domain(this);
        Walk walk;
        walk.outer = walks_;
        walks_ = &walk;
        // The successor is saved before the call because the listener may remove its own node. New
        // nodes go in at the head, behind the walk, so a listener added during a message does not
        // hear that message.
        for (ListenerInfoNode* node = head_; node != nullptr; node = walk.next) {
            walk.next = node->next;
            ZLOG(sLog, 4, u"TRY Broadcaster1::broadcastMessage i = 0x%llx, next = 0x%llx\n", Address(node),
                 Address(walk.next));
            // Copied out of the node, which may be deleted during the call; afterwards only its
            // address is logged.
            PixBroadcastListener* listener = node->listener;
            const bool completed =
                FidGuardedCall(listener, [listener, a, b] { listener->onBroadcastMessage(a, b); });
            // A walk nested inside an abandoned call never unlinked itself.
            walks_ = &walk;
            if (!completed)
                ZLOG(sLog, 4, u"CATCH Broadcaster1::broadcastMessage i = 0x%llx, next = 0x%llx\n", Address(node),
                     Address(walk.next));
        }
        walks_ = walk.outer;
    }

    ListenerInfoNode* addListener(PixBroadcastListener* listener) override
    {
        FidInnerScope domain(this);
        if (listener == nullptr) {
            ZLOG(sLog, 3, u"Broadcaster1::addListener - null listener refused\n");
            return nullptr;
        }
        ListenerInfoNode* node = ZAMTA_NEW(ListenerInfoNode)(this, listener);
        node->next = head_;
        if (head_ != nullptr)
            head_->prev = node;
        head_ = node;
        node->watch.watch(listener);
        return node;
    }

    void removeListener(ListenerInfoNode* node) override
    {
        FidInnerScope domain(this);
        if (node == nullptr)
            return;
        // Walks under way skip the registration that leaves.
        for (Walk* w = walks_; w != nullptr; w = w->outer)
            if (w->next == node)
                w->next = node->next;
        if (node->prev != nullptr)
            node->prev->next = node->next;
        else
            head_ = node->next;
        if (node->next != nullptr)
            node->next->prev = node->prev;
        // A deleted node must not stay the context of a live watch, so a watch that still has a
        // handle is cleared first.
        if (node->watch.handle() != nullptr)
            node->watch.watch(nullptr);
        delete node;
    }

    void startOperating() override { removeAll(); }
    void stopOperating() override { removeAll(); }

private:
    // A message being handed out: the registration it calls next.
    struct Walk
    {
        ListenerInfoNode* next = nullptr;
        Walk* outer = nullptr;
    };

    void removeAll()
    {
        // Each removal moves head_ on, so the loop ends. Walks under way have their next node
        // moved along to null and stop after the current call.
        while (head_ != nullptr)
            removeListener(head_);
    }

    ListenerInfoNode* head_ = nullptr;
    Walk* walks_ = nullptr;
};

// Defined here because it needs the complete broadcaster class. The node is deleted inside the
// call, so nothing may use it afterwards.
void ListenerInfoNode::onWatchedFidTerminated()
{
    broadcaster->removeListener(this);
}

PoxBroadcaster1* NewBroadcaster1()
{
    static PoxBroadcaster1* broadcaster = [] {
        FidSystemScope system;
        return static_cast<PoxBroadcaster1*>(ZAMTA_NEW_TAG("Broadcaster1", SystemNew, true) PoxBroadcaster1Impl());
    }();
    return broadcaster;
}

// Null hashes like the empty text.
u32 BroadcastTextWord(const WChar* text)
{
    return StringHash(text != nullptr ? text : u"");
}
