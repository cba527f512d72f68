#include "FidRefCounter/PoxFidRefCounter.h"

#include "Fid/Fid.h"
#include "ZamtaCore/Heap.h"

namespace {

class FidRefCounter final : public PoxFidRefCounter
{
public:
    void setOwner(PixFidRefCounterOwner* owner) override { owner_ = owner; }

    void addRef(unsigned fidId, const StringId& tag) override
    {
        FidRefCounterListNode* node = find(fidId);
        if (node != nullptr) {
            ++node->count;
        } else {
            void* handle = nullptr;
            if (fidId != FidIdSystem) {
                handle = DefaultFidTerminationNotifier()->addFidNotify(fidId, this);
                if (handle == nullptr)
                    return;
            }
            // The list outlives the domains it counts: its nodes are the system domain's, never
            // the heap of the domain whose code took the reference.
            {
                FidSystemScope system;
                node = ZAMTA_NEW(FidRefCounterListNode){nullptr, nullptr, fidId, StringId(), handle, 1};
            }
            node->next = head_;
            if (head_ != nullptr)
                head_->previous = node;
            head_ = node;
        }
        node->tag = tag;
        ++total_;
    }

    void release(unsigned fidId) override { drop(fidId, false); }

    int totalRefs() override { return total_; }

    int userFidRefs() override
    {
        FidRefCounterListNode* system = find(FidIdSystem);
        return system != nullptr ? total_ - system->count : total_;
    }

    void nthRef(unsigned index, unsigned* fidId, StringId* tag) override
    {
        for (FidRefCounterListNode* n = head_; n != nullptr; n = n->next) {
            const unsigned count = static_cast<unsigned>(n->count);
            if (index < count) {
                *fidId = n->fidId;
                if (tag != nullptr)
                    *tag = n->tag;
                return;
            }
            index -= count;
        }
        *fidId = 0;
        if (tag != nullptr)
            *tag = StringId();
    }

    void deleteMe() override
    {
        // Registrations left behind would point at the freed counter.
        while (FidRefCounterListNode* n = head_) {
            if (n->handle != nullptr)
                DefaultFidTerminationNotifier()->removeNotify(n->handle);
            unlink(n);
            delete n;
        }
        delete this;
    }

    void fidTerminated(unsigned fidId, void*) override
    {
        if (FidRefCounterListNode* n = find(fidId))
            n->handle = nullptr;  // the registration is gone already
        if (owner_ != nullptr)
            owner_->onFidRefsTerminated(fidId);
        drop(fidId, true);
    }

private:
    FidRefCounterListNode* find(unsigned fidId)
    {
        for (FidRefCounterListNode* n = head_; n != nullptr; n = n->next)
            if (n->fidId == fidId)
                return n;
        return nullptr;
    }

    void unlink(FidRefCounterListNode* n)
    {
        if (n->previous != nullptr)
            n->previous->next = n->next;
        else
            head_ = n->next;
        if (n->next != nullptr)
            n->next->previous = n->previous;
    }

    void drop(unsigned fidId, bool all)
    {
        FidRefCounterListNode* n = find(fidId);
        if (n == nullptr)
            return;
        if (all) {
            total_ -= n->count;
            n->count = 0;
        } else {
            --total_;
            --n->count;
        }
        if (n->count == 0) {
            if (fidId != FidIdSystem && !all && n->handle != nullptr)
                DefaultFidTerminationNotifier()->removeNotify(n->handle);
            unlink(n);
            n->tag = StringId();
            delete n;
            if (head_ == nullptr && owner_ != nullptr)
                owner_->onNoFidRefs();
        }
    }

    FidRefCounterListNode* head_ = nullptr;
    PixFidRefCounterOwner* owner_ = nullptr;
    int total_ = 0;
};

}  // namespace

PoxFidRefCounter* NewFidRefCounter()
{
    return ZAMTA_NEW_TAG("FidRefCounter", SystemNew, false) FidRefCounter;
}
