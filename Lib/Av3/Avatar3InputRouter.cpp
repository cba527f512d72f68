/*
 * Decides which registered key table may answer a UI event and passes the event to that table's
 * source. Adding or removing a source runs resolve, which writes the granted flags into the tables
 * themselves and rebuilds the index that find reads. Sources whose grants changed are only marked
 * at that point; notifyChangedSlots tells them later. Tools, sources and action key targets are
 * held through watched refs that share one flag, and dropEnded clears the ended ones before an
 * event or a change to the tools or sources is handled.
 */
#include "Av3/Avatar3InputRouter.h"

namespace {

bool IsKeyEvent(s32 type) { return type == UiEventTypeKeyDown || type == UiEventTypeKeyUp; }

// Two entries claim the same event: kind, key for key events, and modifiers.
bool SameEvent(const WobUiBinding& a, const WobUiBinding& b)
{
    // The modifier mask and the wanted value must both be equal. Entries with masks 1 and 3 that
    // both want 1 are no conflict here, although an event with flags 1 fits both; find then takes
    // the one in the lower slot.
    return a.eventType == b.eventType && (!IsKeyEvent(a.eventType) || a.keyCode == b.keyCode) &&
           a.category == b.category && a.category2 == b.category2;
}

bool Claims(const WobUiBinding& entry, const UiEvent& event)
{
    // category is the mask and category2 the value wanted under it: with 3 and 1, flags 1 and 5
    // fit, but 3 does not.
    return entry.granted != 0 && entry.eventType == event.type &&
           (static_cast<s32>(event.modifierFlags) & entry.category) == entry.category2 &&
           (!IsKeyEvent(event.type) || entry.keyCode == event.value0);
}

s32 EntryCount(const WobUiKeyTable* table)
{
    // The count comes from the source's table, so it is held between 0 and the size limit before
    // any loop relies on it.
    return table->count < 0 ? 0 : (table->count > static_cast<s32>(WobUiMaxBindings) ? WobUiMaxBindings : table->count);
}

u64 IndexKey(s32 type, s32 key)
{
    // The event type fills the upper half and the key the lower: type 2 with key 65 gives
    // 0x200000041. The casts through u32 keep a negative key from spilling into the type. Other
    // events use 0 for the key, as their value is not part of the claim.
    return (static_cast<u64>(static_cast<u32>(type)) << 32) | (IsKeyEvent(type) ? static_cast<u32>(key) : 0u);
}

const void* Watched(const WobUiKeyTable* table)
{
    // A table without a source is watched by its own address.
    return table->source != nullptr ? static_cast<const void*>(table->source) : static_cast<const void*>(table);
}

}  // namespace

void Avatar3InputRouter::Ref::set(void* o)
{
    object = o;
    ended = false;
    watch.setContext(this);
    watch.watch(o);
}

Avatar3InputRouter::Avatar3InputRouter(PixAv3InputOwner* owner) : owner_(owner)
{
    // The refs share one flag, so dropEnded costs a single test while nothing has ended.
    for (Ref& r : tools_)
        r.anyEnded = &anyEnded_;
    for (Ref& r : sourceRefs_)
        r.anyEnded = &anyEnded_;
    for (Ref& r : targets_)
        r.anyEnded = &anyEnded_;
}

Avatar3InputRouter::~Avatar3InputRouter()
{
    for (Ref& r : tools_)
        r.watch.watch(nullptr);
    for (Ref& r : sourceRefs_)
        r.watch.watch(nullptr);
    for (Ref& r : targets_)
        r.watch.watch(nullptr);
}

void Avatar3InputRouter::dropEnded()
{
    if (!anyEnded_)
        return;
    anyEnded_ = false;
    for (int i = 0; i < Avatar3ToolSlots; ++i) {
        if (tools_[i].ended) {
            tools_[i].set(nullptr);
            if (active_ == i)
                active_ = Avatar3NoActiveTool;
        }
    }
    for (Ref& t : targets_) {
        if (t.ended)
            t.set(nullptr);
    }
    bool removed = false;
    // Runs downwards because removeSlot moves the later slots down by one. Running upwards,
    // removing slot 2 would bring slot 3 into its place and the loop would pass over it.
    for (int i = Avatar3UiSourceSlots - 1; i >= 0; --i) {
        if (sourceRefs_[i].ended) {
            removeSlot(i);
            removed = true;
        }
    }
    // Grants the ended sources held may now fall to others, so conflicts are settled once after
    // all removals.
    if (removed)
        resolve(true);
}

void Avatar3InputRouter::addTool(PixWobTool* tool)
{
    dropEnded();
    if (tool == nullptr)
        return;
    for (const Ref& r : tools_) {
        // A tool already held is left as it is and does not become the active one.
        if (r.object == tool)
            return;
    }
    int slot = -1;
    for (int i = 0; i < Avatar3ToolSlots; ++i) {
        if (tools_[i].object == nullptr) {
            slot = i;
            break;
        }
    }
    // With every slot taken, the new tool replaces the active one, or the one in slot 0 when none
    // is active.
    if (slot < 0)
        slot = active_ != Avatar3NoActiveTool ? active_ : 0;
    tools_[slot].set(tool);
    active_ = slot;
    // Targets 1 and 3 are the second choices of the two action keys; a new tool starts without
    // them.
    targets_[1].set(nullptr);
    targets_[3].set(nullptr);
}

void Avatar3InputRouter::removeTool(PixWobTool* tool)
{
    dropEnded();
    for (int i = 0; i < Avatar3ToolSlots; ++i) {
        if (tool != nullptr && tools_[i].object == tool) {
            tools_[i].set(nullptr);
            if (active_ == i)
                active_ = Avatar3NoActiveTool;
        }
    }
}

PixWobTool* Avatar3InputRouter::activeTool()
{
    dropEnded();
    if (active_ != Avatar3NoActiveTool && tools_[active_].object != nullptr)
        return static_cast<PixWobTool*>(tools_[active_].object);
    // Without an active tool the router itself stands in, so the caller gets a tool in either
    // case.
    return this;
}

bool Avatar3InputRouter::addSource(WobUiKeyTable* table, u32 id)
{
    for (int i = 0; i < Avatar3UiSourceSlots; ++i) {
        if (slots_[i].table == nullptr) {
            // Grants left in the table from earlier use would otherwise count as held when resolve
            // compares entries.
            for (s32 e = 0; e < EntryCount(table); ++e)
                table->bindings[e].granted = 0;
            slots_[i].table = table;
            slots_[i].id = id;
            sourceRefs_[i].set(const_cast<void*>(Watched(table)));
            return true;
        }
    }
    return false;
}

void Avatar3InputRouter::removeSlot(int i)
{
    // Closing the gap keeps the slots in order of arrival, which resolve depends on to tell a
    // later source from an earlier one.
    for (int j = i; j + 1 < Avatar3UiSourceSlots; ++j) {
        slots_[j] = slots_[j + 1];
        sourceRefs_[j].set(slots_[j].table != nullptr ? const_cast<void*>(Watched(slots_[j].table)) : nullptr);
        // A source whose domain ended while it sat in the later slot stays marked for removal.
        sourceRefs_[j].ended = sourceRefs_[j + 1].ended;
    }
    slots_[Avatar3UiSourceSlots - 1] = Slot{};
    sourceRefs_[Avatar3UiSourceSlots - 1].set(nullptr);
}

u32 Avatar3InputRouter::registerUiSource(WobUiKeyTable* table)
{
    dropEnded();
    if (table == nullptr)
        return 0;
    const u32 id = nextId_++;
    // Id 0 is kept for failure and for probes, so the counter goes from its highest value back to
    // 1.
    if (nextId_ == 0)
        nextId_ = 1;
    if (!addSource(table, id))
        return 0;
    resolve(true);
    return id;
}

void Avatar3InputRouter::unregisterUiSource(u32 id)
{
    dropEnded();
    if (id == 0)
        return;
    for (int i = 0; i < Avatar3UiSourceSlots; ++i) {
        if (slots_[i].table != nullptr && slots_[i].id == id) {
            removeSlot(i);
            resolve(true);
            return;
        }
    }
}

void Avatar3InputRouter::probeUiSource(WobUiKeyTable* table)
{
    dropEnded();
    if (table == nullptr || !addSource(table, 0))
        return;
    // The grants written into the probed table now are the answer: it is taken out again below and
    // keeps them. Neither pass marks a slot, so the other sources are not told of the brief
    // change.
    resolve(false);
    for (int i = 0; i < Avatar3UiSourceSlots; ++i) {
        if (slots_[i].table == table && slots_[i].id == 0) {
            removeSlot(i);
            break;
        }
    }
    resolve(false);
}

// Settles each conflict by level, going from the newest source to the oldest. The lower level
// wins, and on equal levels the newer source does: with level 5 in slots 0 and 1, slot 1 gets the
// event; with level 3 in slot 0, slot 0 takes it back.
void Avatar3InputRouter::resolve(bool mark)
{
    for (int i = Avatar3UiSourceSlots - 1; i >= 0; --i) {
        WobUiKeyTable* table = slots_[i].table;
        if (table == nullptr)
            continue;
        for (s32 e = 0; e < EntryCount(table); ++e) {
            WobUiBinding& entry = table->bindings[e];
            bool enabled = true;
            // Only later slots are compared, so two equal entries within one table do not block
            // each other.
            for (int j = i + 1; j < Avatar3UiSourceSlots && enabled; ++j) {
                const WobUiKeyTable* later = slots_[j].table;
                if (later == nullptr)
                    continue;
                for (s32 f = 0; f < EntryCount(later); ++f) {
                    const WobUiBinding& other = later->bindings[f];
                    if (other.granted != 0 && SameEvent(entry, other) && other.level <= entry.level) {
                        enabled = false;
                        break;
                    }
                }
            }
            if (enabled) {
                // An entry that gets this far has a lower level than each granted rival in the
                // later slots, so it takes the grant from all of them.
                for (int j = i + 1; j < Avatar3UiSourceSlots; ++j) {
                    WobUiKeyTable* later = slots_[j].table;
                    if (later == nullptr)
                        continue;
                    for (s32 f = 0; f < EntryCount(later); ++f) {
                        WobUiBinding& other = later->bindings[f];
                        if (other.granted != 0 && SameEvent(entry, other)) {
                            other.granted = 0;
                            if (mark) {
                                slots_[j].changed = true;
                                someChanged_ = true;
                            }
                        }
                    }
                }
            }
            if ((entry.granted != 0) != enabled) {
                entry.granted = enabled ? 1 : 0;
                if (mark) {
                    slots_[i].changed = true;
                    someChanged_ = true;
                }
            }
        }
    }
    rebuildIndex();
}

void Avatar3InputRouter::rebuildIndex()
{
    for (auto& [key, entries] : index_)
        entries.clear();
    for (int i = 0; i < Avatar3UiSourceSlots; ++i) {
        const WobUiKeyTable* table = slots_[i].table;
        if (table == nullptr)
            continue;
        for (s32 e = 0; e < EntryCount(table); ++e) {
            const WobUiBinding& entry = table->bindings[e];
            // Slot and entry numbers are stored, not pointers, and they go in by ascending slot,
            // the order in which find tries them.
            if (entry.granted != 0)
                index_[IndexKey(entry.eventType, entry.keyCode)].emplace_back(i, static_cast<int>(e));
        }
    }
}

void Avatar3InputRouter::notifyChangedSlots()
{
    dropEnded();
    if (!someChanged_)
        return;
    someChanged_ = false;
    for (Slot& slot : slots_) {
        if (!slot.changed)
            continue;
        // Both flags are cleared before the source is called, so a change it causes from inside
        // the call is marked afresh and not lost.
        slot.changed = false;
        if (PixWobUiSource* source = slot.table != nullptr ? slot.table->source : nullptr)
            FidGuardedCall(source, [&] { source->uiBindingsChanged(); });
    }
}

void Avatar3InputRouter::notify(s32 bit, bool value)
{
    for (const Slot& slot : slots_) {
        if (slot.table == nullptr || slot.table->source == nullptr)
            continue;
        for (s32 e = 0; e < EntryCount(slot.table); ++e) {
            const WobUiBinding& entry = slot.table->bindings[e];
            if (entry.granted != 0 && (entry.category & bit) != 0) {
                PixWobUiSource* source = slot.table->source;
                FidGuardedCall(source, [&] { source->uiCategoryChanged(bit, value); });
                // One granted entry with the bit is enough; a source hears of the change once per
                // table.
                break;
            }
        }
    }
}

PixWobUiSource* Avatar3InputRouter::find(const UiEvent& event)
{
    auto it = index_.find(IndexKey(event.type, event.value0));
    if (it == index_.end())
        return nullptr;
    for (const auto& [slot, e] : it->second) {
        const WobUiKeyTable* table = slots_[slot].table;
        // The index covers only type and key, so the modifiers are checked here. The entry is also
        // tested against the table's present count and contents, which may have changed since the
        // index was built.
        if (table != nullptr && e < EntryCount(table) && Claims(table->bindings[e], event))
            return table->source;
    }
    return nullptr;
}

void Avatar3InputRouter::setActionKeyTarget(int i, PixAv3ActionKeyTarget* target)
{
    if (i >= 0 && i < 4)
        targets_[i].set(target);
}

void Avatar3InputRouter::deliver(PixWobUiSource* source, UiEvent& event)
{
    if (source == nullptr)
        return;
    FidGuardedCall(source, [&] {
        if (PiUiEventSink* sink = source->uiEventSink())
            sink->onUiEvent(event);
    });
}

void Avatar3InputRouter::actionKey(int pair)
{
    const int which = pair + 1;
    for (int k = 0; k < 2; ++k) {
        // Pair 0 asks targets 0 and 1 and reports key 1; pair 1 asks targets 2 and 3 and reports
        // key 2. The first target whose check is not 0 takes the key.
        auto* target = static_cast<PixAv3ActionKeyTarget*>(targets_[pair * 2 + k].object);
        if (target == nullptr)
            continue;
        // Stays 0 if the guarded call fails, and the second target is then asked.
        int check = 0;
        FidGuardedCall(target, [&] { check = target->actionKeyCheck(); });
        if (check != 0) {
            PiWobPresence* presence = owner_->actionKeyPresence();
            FidGuardedCall(target, [&] { target->actionKey(presence, which); });
            return;
        }
    }
}

void Avatar3InputRouter::onUiEvent(UiEvent& event)
{
    FidInnerScope inside(this);
    dropEnded();
    if (event.type == UiEventTypeMouseWheel) {
        owner_->zoomRequest(event.value0);
        capture_ = false;
        return;
    }
    if (event.type == UiEventTypeAllUiProcessed) {
        owner_->orientationAdvice();
        capture_ = false;
        return;
    }
    // A capture lasts for one event: whatever arrives is used or dropped here, reaches no source,
    // and ends the capture.
    if (capture_) {
        if (event.type == UiEventTypeMouseDelta)
            owner_->lookAround(event);
        else if (IsKeyEvent(event.type) && event.value0 == Avatar3ActionKeyFirst)
            actionKey(0);
        else if (IsKeyEvent(event.type) && event.value0 == Avatar3ActionKeySecond)
            actionKey(1);
        capture_ = false;
        return;
    }
    if (IsKeyEvent(event.type)) {
        if (event.value0 == 16) {
            const bool now = (event.modifierFlags & 1u) != 0;
            // The state is read from the event's flags, and sources hear of it only when it flips,
            // so a repeated key down is not reported again.
            if (now != shift_) {
                shift_ = now;
                notify(1, now);
            }
        } else if (event.value0 == 17 || event.value0 == 145) {
            const bool now = (event.modifierFlags & 2u) != 0;
            if (now != second_) {
                second_ = now;
                notify(2, now);
            }
        }
        const int state = owner_->outOfWorldTransitionState();
        if ((event.modifierFlags & Avatar3InWorldBit) == 0 && (state < 0 || state == 2)) {
            // The added bit goes into a copy, so the caller's event keeps its flags, and what the
            // sink writes does not come back. On the other path the sink gets the caller's own
            // event.
            UiEvent copy = event;
            copy.modifierFlags |= Avatar3InWorldBit;
            deliver(find(copy), copy);
        } else {
            deliver(find(event), event);
        }
        return;
    }
    // Events other than keys are matched with the flags they came with; the in-world bit is not
    // added for them.
    deliver(find(event), event);
}
