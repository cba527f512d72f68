/*
 * Keeps the items an avatar carries and the purchase actions waiting for objects not yet carried.
 * A carriable enters through the carrier face, which makes an item, runs a waiting action for its
 * doid and then tells the listeners; it leaves when carrying ends or when its domain terminates.
 * The carrier and registry faces hold just a pointer to the inventory and work on its lists. Calls
 * into a carriable go through FidGuardedCall, and since such a call can change the lists, the code
 * copies or unlinks what it needs beforehand.
 */
#include "Swob/SwobInventory.h"

#include "Dira/PoxSubthobMan.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarriable.h"
#include "HostApi/PiWobCarrier.h"
#include "HostApi/PiWobInteractable.h"
#include "LogApi/Log.h"

#include <algorithm>
#include <list>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Inventory");

unsigned long long Ull(u64 v)
{
    return v;
}

constexpr u32 PrivilegeCarry = 0x40;

class SwobInventory;

// One carried object. Its carriable is dropped, and the item removed, when the carriable's
// fault-isolation domain ends.
class InventoryItem final : private FidTerminationWatch::Context
{
public:
    InventoryItem(SwobInventory* inventory, PiWobCarriable* carriable, u64 doid)
        : inventory_(inventory), carriable_(carriable), doid_(doid)
    {
        // The context is set before the watch starts, so a termination has somewhere to be
        // reported.
        watch_.setContext(this);
        watch_.watch(carriable);
    }
    // Ends the watch, so that a later termination does not reach a deleted item.
    ~InventoryItem() { watch_.watch(nullptr); }
    InventoryItem(const InventoryItem&) = delete;
    InventoryItem& operator=(const InventoryItem&) = delete;

    PiWobCarriable* carriable() const { return carriable_; }
    u64 doid() const { return doid_; }
    void processPurchaseAction(const WChar* action);

    // Both flags belong to the item, not to the carriable: an object that is dropped and carried
    // again starts with them cleared.
    bool firstFlag = false;
    u8 secondFlag = 0;

private:
    void onWatchedFidTerminated() override;

    SwobInventory* inventory_;
    PiWobCarriable* carriable_;
    u64 doid_;
    FidTerminationWatch watch_;
};

struct InventoryPurchaseAction
{
    u64 doid = 0;
    // One place more than the longest name, for the terminator.
    WChar action[SwobInventoryActionMaxChars + 1] = {};
};

// Owns its items and pending actions. The user, the environment and the listeners are borrowed
// pointers that it does not delete, so they must stay alive while they are set or registered.
class SwobInventory final : public PoSwobInventory
{
public:
    SwobInventory() = default;
    ~SwobInventory() override { freeAll(); }

    void setUser(PixSwobInventoryUser* user) override { user_ = user; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    PiWobCarrier* carrier() override { return &carrier_; }
    void setFirstValue(u32 value) override { firstValue_ = value; }
    void setSecondValue(u32 value) override { secondValue_ = value; }
    u32 secondValue() override { return secondValue_; }
    void setDiraType(u32 type) override { diraType_ = type; }
    u32 itemCount() override { return static_cast<u32>(items_.size()); }
    PiWobCarriable* carriableAt(u32 index) override { return index < items_.size() ? items_[index]->carriable() : nullptr; }
    void raiseCarriableFlag(PiWobCarriable* carriable) override
    {
        // A carriable that is not in the inventory is ignored.
        if (InventoryItem* item = itemOf(carriable))
            item->firstFlag = true;
    }
    void lowerCarriableFlag(PiWobCarriable* carriable) override
    {
        if (InventoryItem* item = itemOf(carriable))
            item->firstFlag = false;
    }
    // What the inventory keeps lives in its own domain, whoever's code calls it.
    void purchaseAction(u64 doid, const WChar* action) override
    {
        FidInnerScope inside(this);
        for (InventoryItem* item : items_) {
            if (item->doid() == doid) {
                // The copy gives an action that runs at once the same cut to 191 characters as one
                // that waits.
                InventoryPurchaseAction pending;
                keepName(&pending, action);
                item->processPurchaseAction(pending.action);
                // Leave the loop here: the interaction may have removed items, which would
                // invalidate the iteration.
                return;
            }
        }
        // New actions go to the front and beginCarrying takes the first match. If "a" and then "b"
        // are queued for one doid, the first carrying runs "b" and leaves "a" for the next one.
        pending_.emplace_front();
        pending_.front().doid = doid;
        keepName(&pending_.front(), action);
    }
    PixSwobInventoryListenerRegistry* listenerRegistry() override { return &registry_; }
    void setItemFlagAt(u32 index, u8 flag) override
    {
        if (index < items_.size())
            items_[index]->secondFlag = flag;
    }
    u8 itemFlagAt(u32 index) override { return index < items_.size() ? items_[index]->secondFlag : 0; }

    void stopOperating() override { freeAll(); }
    void clearConfiguredState() override
    {
        // Items and pending actions go together with the configuration, while registered listeners
        // stay.
        freeAll();
        user_ = nullptr;
        firstValue_ = 0;
        secondValue_ = 0;
        diraType_ = 0;
        environment_ = nullptr;
    }

    PixSwobInventoryUser* user() const { return user_; }
    // Drops the item (its carriable gone with its domain): no listener is told.
    void forget(InventoryItem* item) { removeItem(item); }

private:
    // The face that carried objects talk to. Identity and interfaces are asked of the user at each
    // call, so a changed user takes effect at once; without a user the answers are 0, null or
    // false.
    class CarrierFace final : public PiWobCarrier
    {
    public:
        explicit CarrierFace(SwobInventory* owner) : owner_(owner) {}
        u64 doid() override { return owner_->user_ ? owner_->user_->doid() : 0; }
        void* queryInterface(const StringId& name, s32 index) override
        {
            return owner_->user_ ? owner_->user_->queryInterface(name, index) : nullptr;
        }
        void* physicsPeer() override { return owner_->user_ ? owner_->user_->physicsPeer() : nullptr; }
        PiWobPresence* presence() override { return owner_->user_ ? owner_->user_->presence() : nullptr; }
        bool carries(PiWobCarriable*) override { return false; }
        void stepNotice(PiWobCarriable*, s64) override {}
        void beginCarrying(PiWobCarriable* carriable) override { owner_->beginCarrying(carriable); }
        void endCarrying(PiWobCarriable* carriable) override
        {
            // An end for a carriable without an item does nothing, so a repeated end is harmless
            // to the list.
            if (InventoryItem* item = owner_->itemOf(carriable))
                owner_->removeItem(item);
        }
        void hideCarriable(PiWobCarriable* carriable, bool hidden) override
        {
            if (owner_->user_)
                owner_->user_->hideCarriable(carriable, hidden);
        }
        bool carryingForDrop(PiWobCarriable*) override { return true; }
        bool reserved10() override { return false; }
        bool proposeDropPose(PiWobCarriable* carriable, s64 step, Triple* position, FastOri* orientation,
                             u32 flags) override
        {
            return owner_->user_ ? owner_->user_->proposeDropPose(carriable, step, position, orientation, flags)
                                 : false;
        }
        void* holdingObject(PiWobCarriable*) override { return nullptr; }
        bool reaches(PiWobCarriable*, s64, double, double, double, double, double, u32) override { return true; }
        bool agreesToTake(PiWobCarriable*, s64) override { return owner_->mayCarry(); }
        bool agreesToRelease(PiWobCarriable*, s64) override { return owner_->mayCarry(); }

    private:
        SwobInventory* owner_;
    };

    class RegistryFace final : public PixSwobInventoryListenerRegistry
    {
    public:
        explicit RegistryFace(SwobInventory* owner) : owner_(owner) {}
        void addListener(PixSwobInventoryListener* listener) override
        {
            FidInnerScope inside(owner_);
            owner_->listeners_.push_back(listener);
        }
        void removeListener(PixSwobInventoryListener* listener) override
        {
            auto& list = owner_->listeners_;
            auto it = std::find(list.begin(), list.end(), listener);
            if (it != list.end())
                list.erase(it);
        }
        PiWobCarriable* carriableByDoid(u64 doid) override
        {
            for (InventoryItem* item : owner_->items_)
                if (item->doid() == doid)
                    return item->carriable();
            return nullptr;
        }

    private:
        SwobInventory* owner_;
    };

    // Copies at most 191 characters; n then is at most 191, the last index of the array, so the
    // terminator fits. A null action gives an empty name, which processPurchaseAction does not
    // execute.
    static void keepName(InventoryPurchaseAction* pending, const WChar* action)
    {
        u32 n = 0;
        if (action != nullptr)
            for (; n < SwobInventoryActionMaxChars && action[n] != 0; ++n)
                pending->action[n] = action[n];
        pending->action[n] = 0;
    }

    InventoryItem* itemOf(PiWobCarriable* carriable) const
    {
        // Null is turned away first, because an item whose domain has just ended holds a null
        // carriable and would otherwise match.
        if (carriable == nullptr)
            return nullptr;
        for (InventoryItem* item : items_)
            if (item->carriable() == carriable)
                return item;
        return nullptr;
    }

    // The carrier takes and releases only for an avatar with the carry privilege (or no avatar).
    bool mayCarry() const
    {
        auto* avatar =
            user_ ? static_cast<PiWobAvatar*>(user_->queryInterface(InterfaceStringId<PiWobAvatar>(), -1)) : nullptr;
        if (avatar == nullptr)
            return true;
        // The words start at zero, so the carry bit is refused unless privileges() sets it. The
        // second word is not looked at.
        u32 words[2] = {0, 0};
        avatar->privileges(words);
        return (words[0] & PrivilegeCarry) != 0;
    }

    void beginCarrying(PiWobCarriable* carriable)
    {
        // One item per carriable: a second begin for the same object changes nothing and tells
        // nobody.
        if (carriable == nullptr || itemOf(carriable) != nullptr)
            return;
        FidInnerScope inside(this);
        // Stays 0 when the guarded call does not deliver a doid.
        u64 doid = 0;
        FidGuardedCall(carriable, [&] { doid = carriable->doid(); });
        auto* item = new InventoryItem(this, carriable, doid);
        // The item is listed before its action runs, so calls coming back from the action can find
        // it or remove it.
        items_.insert(items_.begin(), item);
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->doid == doid) {
                // The action is copied and unlinked before it runs, since it may queue other
                // actions or clear the list. After the call neither the iterator nor the item may
                // be used, because the item may be deleted.
                const InventoryPurchaseAction action = *it;
                pending_.erase(it);
                item->processPurchaseAction(action.action);
                break;
            }
        }
        // The action may have ended the carriable's domain and with it the item.
        if (itemOf(carriable) == nullptr)
            return;
        // A copy is walked, so a listener may add or remove listeners while it is being told.
        const std::vector<PixSwobInventoryListener*> listeners = listeners_;
        for (PixSwobInventoryListener* listener : listeners)
            listener->carriableAdded(carriable);
    }

    void removeItem(InventoryItem* item)
    {
        // The pointer is looked up before it is used, so an item no longer in the list is left
        // alone.
        auto it = std::find(items_.begin(), items_.end(), item);
        if (it == items_.end())
            return;
        // Order matters: the item leaves the list first, so listeners see an inventory without it,
        // and its carriable is read before the item is deleted.
        items_.erase(it);
        PiWobCarriable* carriable = item->carriable();
        delete item;
        // A null carriable means its domain has ended, and there is no object left to report.
        if (carriable == nullptr)
            return;
        const std::vector<PixSwobInventoryListener*> listeners = listeners_;
        for (PixSwobInventoryListener* listener : listeners)
            listener->carriableRemoved(carriable);
    }

    // Drops everything without telling the listeners. Shared by the destructor, stopOperating and
    // clearConfiguredState.
    void freeAll()
    {
        for (InventoryItem* item : items_)
            delete item;
        items_.clear();
        pending_.clear();
    }

    friend class InventoryItem;

    CarrierFace carrier_{this};
    RegistryFace registry_{this};
    PixSwobInventoryUser* user_ = nullptr;
    u32 firstValue_ = 0;
    u32 secondValue_ = 0;
    u32 diraType_ = 0;
    std::vector<InventoryItem*> items_;                // newest first
    std::list<InventoryPurchaseAction> pending_;       // newest first
    PixEnvironment* environment_ = nullptr;
    std::vector<PixSwobInventoryListener*> listeners_;
};

void InventoryItem::onWatchedFidTerminated()
{
    // Clearing the pointer first makes removeItem skip the listeners. The next call deletes this
    // item, so nothing may follow it.
    carriable_ = nullptr;
    inventory_->forget(this);
}

// Runs one named interaction on the carried object with the avatar as pilot; the pilot is null
// without a user. An object that offers no PiWobInteractable loses the action silently, as the
// waiting entry is already gone by then.
void InventoryItem::processPurchaseAction(const WChar* action)
{
    PiWobCarriable* carriable = carriable_;
    if (carriable == nullptr)
        return;
    PixSwobInventoryUser* user = inventory_->user();
    auto* pilot =
        user ? static_cast<PiWobAvatar*>(user->queryInterface(InterfaceStringId<PiWobAvatar>(), -1)) : nullptr;
    PiWobInteractable* interactable = nullptr;
    FidGuardedCall(carriable, [&] {
        interactable =
            static_cast<PiWobInteractable*>(carriable->queryInterface(InterfaceStringId<PiWobInteractable>(), -1));
    });
    if (interactable == nullptr)
        return;
    ZLOG(sLog, 4, u"InventoryItem::processPurchaseAction - causing pilot doid %llu to take action %s with doid %llu\n",
         Ull(user ? user->doid() : 0), action, Ull(doid_));
    if (action[0] == 0)
        return;
    const StringId name = GetStringId(action);
    // The call may end the carrying and delete this item, so no member is read after it.
    FidGuardedCall(interactable, [&] { interactable->executeNamedInteraction(name, pilot); });
}

}  // namespace

PoSwobInventory* NewSwobInventory()
{
    return new SwobInventory();
}
