/*
 * Shares the core's managed lights among the registered lights and fades them in and out.
 * registerLight and unregisterLight edit entries_, with positions_ kept in step, while
 * updateLights removes entries whose owner ended, moves the fades one step, hands out slots and
 * sends the result to the sink. An entry and its slot refer to each other until the fade-out ends
 * or the entry is removed. A slot keeps its own copy of the light, so it can go on fading after
 * its entry is gone.
 */
#include "Ren/LightManager1.h"

#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Ren/PixRenderSystem.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A removal can turn a fade-in straight into a fade-out, but a fade-out is never turned back: a
// light wanted again waits until its slot is off.
enum SlotState
{
    SlotOff = 0,
    SlotFadingIn = 1,
    SlotFadingOut = 2,
    SlotOn = 3,
};

// Red, green and blue scaled by fifteenths/15 and truncated, in exact integer arithmetic (a
// factor such as 1 - 14/15 in floating point lands just below 1/15); the alpha byte stays.
u32 scaleColor(u32 color, int fifteenths)
{
    u32 out = color & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const u32 byte = (color >> shift) & 0xFF;
        // The division comes before the shift, so each channel is truncated on its own: 200 at 7
        // fifteenths is 1400 / 15 = 93. With fifteenths from 0 to 15 a channel cannot spill into
        // the next.
        out |= byte * static_cast<u32>(fifteenths) / 15u << shift;
    }
    return out;
}

LightDesc scaled(const LightDesc& light, int fifteenths)
{
    LightDesc out = light;
    out.ambient = scaleColor(light.ambient, fifteenths);
    out.diffuse = scaleColor(light.diffuse, fifteenths);
    out.specular = scaleColor(light.specular, fifteenths);
    return out;
}

// Slots and the watch hold bare pointers to an entry, so it must not move; entries_ keeps it
// behind a unique_ptr for that reason.
struct Entry final : public FidTerminationWatch::Context
{
    explicit Entry(bool* anyEnded) : anyEnded(anyEnded) {}
    void onWatchedFidTerminated() override
    {
        // Only marks the entry; updateLights removes it later, so entries_ does not change inside
        // the callback.
        ended = true;
        *anyEnded = true;
    }

    FidTerminationWatch watch;
    u64 doid = 0;
    int lightId = 0;
    LightDesc light;
    int slot = -1;   // 0-6, or -1
    int index = 0;   // in the registration order, which breaks distance ties
    bool ended = false;
    bool* anyEnded;  // the manager's note that some entry has ended
};

// The default value is the off state. The owner is also null while the slot fades out a light
// whose entry was removed.
struct Slot
{
    int state = SlotOff;
    int counter = 0;
    LightDesc light;
    Entry* owner = nullptr;
};

// Squared distance and registration index: ordered by distance, ties by index.
using SortedLight = std::pair<double, int>;

// A lit entry that may be faded out for a nearer one, with its place in the full distance order
// (its index among the nearest, or past them).
struct Evictable
{
    SortedLight key;
    Entry* entry;
    int rank;
};

class LightManager1 final : public PoxLightManager,
                            public PixLightManager,
                            public PixLightRegistrar,
                            public PixLightCountListener
{
public:
    LightManager1() { clearConfiguredState(); }
    ~LightManager1() override
    {
        for (auto& entry : entries_)
            entry->watch.watch(nullptr);
    }

    void setLightCountAdvisor(PixLightCountAdvisor* advisor) override { advisor_ = advisor; }
    void setLightSink(PixRenView* sink) override { sink_ = sink; }
    PixLightManager* lightManager() override { return this; }
    PixLightRegistrar* lightRegistrar() override { return this; }

    // Registrations survive this call, while the fades stop at once without running out.
    void clearConfiguredState() override
    {
        advisor_ = nullptr;
        sink_ = nullptr;
        usable_ = LightManagedSlots;
        sun_ = nullptr;
        for (Slot& slot : slots_)
            slot = Slot();
        // The slots are gone, so no entry holds one; each is lit again once operating.
        for (auto& entry : entries_)
            entry->slot = -1;
    }

    void startOperating() override
    {
        if (advisor_ != nullptr)
            advisor_->addLightCountListener(this);
        // Subscribing may already have set a lower count, so the sink's limit can only reduce
        // usable_.
        if (sink_ != nullptr)
            usable_ = std::min(usable_, sink_->maxLights() - 1);
    }

    void onLightCountChanged(PixLightCountAdvisor* advisor) override
    {
        // One light is kept for the sun: a count of 5 leaves 4, and a sink with 4 lights lowers
        // that to 3. A count of 1 gives 0, and no slots are handed out.
        usable_ = std::min(advisor->lightCount() - 1, LightManagedSlots);
        if (sink_ != nullptr)
            usable_ = std::min(usable_, sink_->maxLights() - 1);
    }

    void setSunLight(PixSunLightProvider* provider) override { sun_ = provider; }
    void clearSunLight() override { sun_ = nullptr; }

    void registerLight(u64 doid, const void* owner, const LightDesc* light, int lightId) override
    {
        FidInnerScope scope(this);
        Entry* entry = find(doid, lightId);
        if (entry != nullptr) {
            entry->light = *light;
            positions_[static_cast<size_t>(entry->index)] = light->position;
            // The old owner may have ended since the last update; without this the renewed light
            // would be swept away.
            entry->ended = false;
            entry->watch.watch(owner);
            // The slot shows its own copy, so that copy must be refreshed too, even during a fade.
            if (entry->slot >= 0)
                slots_[entry->slot].light = *light;
            return;
        }
        auto fresh = std::make_unique<Entry>(&anyEnded_);
        fresh->index = static_cast<int>(entries_.size());
        fresh->doid = doid;
        fresh->lightId = lightId;
        fresh->light = *light;
        fresh->watch.setContext(fresh.get());
        fresh->watch.watch(owner);
        entries_.push_back(std::move(fresh));
        positions_.push_back(light->position);
    }

    void unregisterLight(u64 doid, int lightId) override
    {
        FidInnerScope scope(this);
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const std::unique_ptr<Entry>& e) {
            return e->doid == doid && e->lightId == lightId;
        });
        if (it != entries_.end())
            remove(it);
    }

    void updateLights(int, int, const Triple* viewer) override
    {
        if (anyEnded_) {
            anyEnded_ = false;
            for (auto it = entries_.begin(); it != entries_.end();) {
                if ((*it)->ended)
                    it = remove(it);
                else
                    ++it;
            }
        }
        // Fades step before slots are handed out, so a slot that runs out here can be given away
        // in the same frame.
        for (int i = 0; i < LightManagedSlots; ++i)
            advance(i);
        // The test also keeps a zero or negative usable_ from reaching the sort range in
        // chooseByDistance. When all entries fit, distance plays no part, and an entry that finds
        // every slot still occupied tries again next frame.
        if (usable_ > 0) {
            if (static_cast<int>(entries_.size()) > usable_)
                chooseByDistance(*viewer);
            else
                for (auto& entry : entries_)
                    if (entry->slot < 0) {
                        const int free = freeSlot();
                        if (free >= 0)
                            give(free, entry.get());
                    }
        }
        apply();
    }

    int usableCount() const { return usable_; }

private:
    Entry* find(u64 doid, int lightId)
    {
        for (auto& entry : entries_)
            if (entry->doid == doid && entry->lightId == lightId)
                return entry.get();
        return nullptr;
    }

    // The slot loses only its owner, so the light fades out by itself. Later entries move down one
    // index to stay matched with positions_: after index 2 of 5 is removed, 3 and 4 become 2 and
    // 3.
    std::vector<std::unique_ptr<Entry>>::iterator remove(std::vector<std::unique_ptr<Entry>>::iterator it)
    {
        Entry* entry = it->get();
        if (entry->slot >= 0) {
            fadeOut(entry->slot);
            slots_[entry->slot].owner = nullptr;
        }
        entry->watch.watch(nullptr);
        const auto at = it - entries_.begin();
        positions_.erase(positions_.begin() + at);
        auto next = entries_.erase(it);
        for (auto later = next; later != entries_.end(); ++later)
            --(*later)->index;
        return next;
    }

    void fadeOut(int slot)
    {
        Slot& s = slots_[slot];
        if (s.state == SlotFadingOut)
            return;
        // A reversed fade-in continues from the brightness on show. A counter of 10 shows 5
        // fifteenths; it becomes 6, and the next advance brings it to 5, which again shows 5
        // fifteenths.
        s.counter = s.state == SlotFadingIn ? LightFadeFrames + 1 - s.counter : LightFadeFrames;
        s.state = SlotFadingOut;
    }

    void advance(int slot)
    {
        Slot& s = slots_[slot];
        if (s.state == SlotFadingIn) {
            if (--s.counter <= 0)
                s.state = SlotOn;
        } else if (s.state == SlotFadingOut) {
            if (--s.counter <= 0) {
                // A surviving entry must learn that it is unlit, or it would never be given a slot
                // again.
                if (s.owner != nullptr)
                    s.owner->slot = -1;
                s = Slot();
            }
        } else if (s.state == SlotOn && slot + 1 > usable_) {
            // usable_ has dropped below this slot. apply no longer sends it, but the fade must
            // still run so that its entry is released and can take a lower slot.
            fadeOut(slot);
        }
    }

    int freeSlot() const
    {
        for (int i = 0; i < usable_ && i < LightManagedSlots; ++i)
            if (slots_[i].state == SlotOff && slots_[i].owner == nullptr)
                return i;
        return -1;
    }

    // Expects a free slot and an entry without one. The light shows at 0 fifteenths in this frame,
    // at 1 in the next, and in full after 15 advances.
    void give(int slot, Entry* entry)
    {
        Slot& s = slots_[slot];
        s.owner = entry;
        s.light = entry->light;
        s.state = SlotFadingIn;
        s.counter = LightFadeFrames;
        entry->slot = slot;
    }

    // Each of the nearest entries without a slot takes a free one, counts on one already being
    // vacated, or makes a farther light fade out. In the last two cases it is lit only in a later
    // frame.
    void chooseByDistance(const Triple& viewer)
    {
        const int count = static_cast<int>(entries_.size());
        sorted_.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            sorted_[static_cast<size_t>(i)] = {Triple::distanceSquared(positions_[static_cast<size_t>(i)], viewer), i};
        // Lights fading out may stay while as many nearer ones wait for a slot.
        int allowance = 0;
        // An evicted light keeps its owner while it fades. Without this count, a waiting light
        // would evict another one in every frame of that fade.
        for (const Slot& s : slots_)
            if (s.owner != nullptr && s.state == SlotFadingOut)
                ++allowance;
        // Only the nearest are needed in order.
        const int nearest = std::min(usable_, count);
        std::partial_sort(sorted_.begin(), sorted_.begin() + nearest, sorted_.end());
        bool evictablesKnown = false;
        size_t nextEvictable = 0;
        for (int i = 0; i < nearest; ++i) {
            Entry* entry = entries_[static_cast<size_t>(sorted_[static_cast<size_t>(i)].second)].get();
            if (entry->slot >= 0)
                continue;
            const int free = freeSlot();
            if (free >= 0) {
                give(free, entry);
                continue;
            }
            if (allowance > 0) {
                --allowance;
                continue;
            }
            if (!evictablesKnown) {
                findEvictables(viewer, nearest);
                evictablesKnown = true;
            }
            // The farthest lit light beyond this place fades out.
            while (nextEvictable < evictables_.size() && evictables_[nextEvictable].rank > i) {
                // Ranks fall along the list. With 3 slots held by places 0 and 2 and by a light
                // past the nearest (rank 3), the light at place 1 evicts rank 3 and place 2 stays
                // lit.
                Entry* far = evictables_[nextEvictable++].entry;
                if (slots_[far->slot].state == SlotOn) {
                    fadeOut(far->slot);
                    break;
                }
            }
        }
    }

    // The fully lit entries, farthest first. Only they can be faded out for a nearer light, and
    // no other entry becomes fully lit while the nearest are placed.
    void findEvictables(const Triple& viewer, int nearest)
    {
        evictables_.clear();
        for (const Slot& s : slots_) {
            if (s.owner == nullptr || s.state != SlotOn)
                continue;
            Evictable e;
            e.entry = s.owner;
            // Built from the same position and viewer as the sorted key, so the exact comparison
            // below can find it.
            e.key = {Triple::distanceSquared(positions_[static_cast<size_t>(s.owner->index)], viewer), s.owner->index};
            e.rank = nearest;
            for (int i = 0; i < nearest; ++i)
                if (sorted_[static_cast<size_t>(i)] == e.key)
                    e.rank = i;
            evictables_.push_back(e);
        }
        std::sort(evictables_.begin(), evictables_.end(),
                  [](const Evictable& a, const Evictable& b) { return b.key < a.key; });
    }

    void apply()
    {
        if (sink_ == nullptr)
            return;
        if (sun_ != nullptr)
            sink_->setLight(0, sun_->sunLight());
        for (int i = 0; i < LightManagedSlots; ++i) {
            const Slot& s = slots_[i];
            LightDesc shown;
            switch (s.state) {
            case SlotFadingIn:
                shown = scaled(s.light, LightFadeFrames - std::max(s.counter, 0));
                break;
            case SlotFadingOut:
                shown = scaled(s.light, std::max(s.counter, 0));
                break;
            case SlotOn:
                shown = s.light;
                break;
            default:
                // An off slot sends a disabled black light, which replaces the last one sent under
                // that number.
                shown = defaultLight();
                break;
            }
            // Slot i is core light i + 1, since the sun has 0.
            if (i + 1 <= usable_)
                sink_->setLight(i + 1, &shown);
        }
    }

    static LightDesc defaultLight()
    {
        LightDesc light;
        light.enabled = false;
        light.ambient = light.diffuse = light.specular = 0;
        light.constantAttenuation = light.linearAttenuation = light.quadraticAttenuation = 0.0;
        light.positional = false;
        light.position = Triple(0, 0, 0);
        light.direction = Triple(0, 0, 0);
        light.spotCutoff = 0.0;
        return light;
    }

    PixLightCountAdvisor* advisor_ = nullptr;
    PixRenView* sink_ = nullptr;
    int usable_ = LightManagedSlots;
    PixSunLightProvider* sun_ = nullptr;
    Slot slots_[LightManagedSlots];
    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<Triple> positions_;  // of entries_, in the same order
    std::vector<SortedLight> sorted_;
    std::vector<Evictable> evictables_;
    bool anyEnded_ = false;
};

}  // namespace

PoxLightManager* NewLightManager1()
{
    return new LightManager1();
}

// The cast back is unchecked, so the variable must hold exactly a PixLightManager pointer, as
// SetLightManager stores it. LightManager1 has several bases, and a pointer to another base would
// not do.
PixLightManager* GetLightManager(PixEnvironment* env)
{
    return static_cast<PixLightManager*>(env->variable(GetStringId(u"LightManager")));
}

void SetLightManager(PixEnvironment* env, PixLightManager* manager)
{
    env->setVariable(GetStringId(u"LightManager"), manager);
}

// The registrar has its own variable because it is a separate base of the manager, with its own
// pointer.
PixLightRegistrar* GetLightRegistrar(PixEnvironment* env)
{
    return static_cast<PixLightRegistrar*>(env->variable(GetStringId(u"LightRegistrar")));
}

void SetLightRegistrar(PixEnvironment* env, PixLightRegistrar* registrar)
{
    env->setVariable(GetStringId(u"LightRegistrar"), registrar);
}
