// The pilot's input as the avatar routes it: the ten tool slots with the active tool, the ten
// user-interface source slots with the resolution of their conflicting key claims, the two
// action-key pairs, and the event sink that handles the avatar's own events and hands every other
// one to the source whose claim wins. Every slot forgets its object when the object's
// fault-isolation domain ends, before the next event is routed.
#pragma once

#include "Fid/Fid.h"
#include "HostApi/PixWobUiSource.h"
#include "Ui/UiEvent.h"
#include "ZamtaCore/StringId.h"

#include <unordered_map>
#include <utility>
#include <vector>

class PiWobPresence;

// A tool the pilot uses through the avatar.
class PixWobTool
{
public:
    virtual void* toolInterface(const StringId& name, int index) = 0;
    virtual int toolOperation() = 0;

protected:
    ~PixWobTool() = default;
};

// The avatar's tool slots as tools see them.
class PixWobToolUser
{
public:
    virtual void addTool(PixWobTool* tool) = 0;
    virtual void removeTool(PixWobTool* tool) = 0;

protected:
    ~PixWobToolUser() = default;
};

// A target of an action key (173: first pair, 174: second pair).
class PixAv3ActionKeyTarget
{
public:
    // Non-zero when the target takes the key now.
    virtual int actionKeyCheck() = 0;
    // The avatar's presence with 1 (key 173) or 2 (key 174).
    virtual void actionKey(PiWobPresence* presence, int which) = 0;

protected:
    ~PixAv3ActionKeyTarget() = default;
};

// What the router asks of the avatar it belongs to.
class PixAv3InputOwner
{
public:
    virtual void zoomRequest(s32 value) = 0;
    virtual void orientationAdvice() = 0;
    virtual void lookAround(const UiEvent& event) = 0;
    // The out-of-world transition manager's state; -1 without one.
    virtual int outOfWorldTransitionState() = 0;
    virtual PiWobPresence* actionKeyPresence() = 0;
    // The avatar's own tool's interface look-up.
    virtual void* defaultToolInterface(const StringId& name, int index) = 0;

protected:
    ~PixAv3InputOwner() = default;
};

constexpr int Avatar3ToolSlots = 10;
constexpr int Avatar3UiSourceSlots = 10;
constexpr int Avatar3NoActiveTool = 10;
constexpr s32 Avatar3InWorldBit = 32;
constexpr s32 Avatar3ActionKeyFirst = 173;
constexpr s32 Avatar3ActionKeySecond = 174;

class Avatar3InputRouter final : public PixWobUiEventManager,
                                 public PixWobToolUser,
                                 public PiUiEventSink,
                                 private PixWobTool
{
public:
    explicit Avatar3InputRouter(PixAv3InputOwner* owner);
    ~Avatar3InputRouter();
    Avatar3InputRouter(const Avatar3InputRouter&) = delete;
    Avatar3InputRouter& operator=(const Avatar3InputRouter&) = delete;

    // PixWobToolUser
    void addTool(PixWobTool* tool) override;
    void removeTool(PixWobTool* tool) override;
    // The tool of the active slot, else the avatar's own tool.
    PixWobTool* activeTool();
    int activeSlot() const { return active_; }
    PixWobTool* toolInSlot(int i) const { return tools_[i].object != nullptr ? static_cast<PixWobTool*>(tools_[i].object) : nullptr; }
    bool isDefaultTool(PixWobTool* tool) const { return tool == static_cast<const PixWobTool*>(this); }

    // PixWobUiEventManager: add (resolving with marks; 0 when all slots are used), remove, resolve.
    u32 registerUiSource(WobUiKeyTable* table) override;
    void unregisterUiSource(u32 id) override;
    void refreshUiSources() override { resolve(true); }
    // Leaves in the table's entries the flags they would have if it were added; changes nothing else.
    void probeUiSource(WobUiKeyTable* table);
    WobUiKeyTable* sourceInSlot(int i) const { return slots_[i].table; }
    bool slotChanged(int i) const { return slots_[i].changed; }
    bool someSlotChanged() const { return someChanged_; }
    // The drawing's notice: the marked slots' sources hear that their entries changed.
    void notifyChangedSlots();
    // The source of the first slot with an enabled entry that claims the event.
    PixWobUiSource* find(const UiEvent& event);
    // Each slot's first granted entry of the category hears the category's new state.
    void notify(s32 bit, bool value);

    // The two action-key pairs: targets 0 and 1 for key 173, 2 and 3 for key 174.
    void setActionKeyTarget(int i, PixAv3ActionKeyTarget* target);
    PixAv3ActionKeyTarget* actionKeyTarget(int i) const { return static_cast<PixAv3ActionKeyTarget*>(targets_[i].object); }
    // The user-interface focus: the next event is captured.
    PiUiEventSink* captureFocus()
    {
        capture_ = true;
        return this;
    }
    bool captured() const { return capture_; }
    bool shift() const { return shift_; }
    bool secondModifier() const { return second_; }

    // PiUiEventSink: the pilot's input.
    void onUiEvent(UiEvent& event) override;

private:
    struct Ref : FidTerminationWatch::Context
    {
        void onWatchedFidTerminated() override
        {
            ended = true;
            if (anyEnded != nullptr)
                *anyEnded = true;
        }
        void set(void* o);
        void* object = nullptr;
        bool ended = false;
        // The router's mark that some slot's object ended.
        bool* anyEnded = nullptr;
        FidTerminationWatch watch;
    };
    struct Slot
    {
        WobUiKeyTable* table = nullptr;
        u32 id = 0;
        bool changed = false;
    };

    // PixWobTool: the avatar's own.
    void* toolInterface(const StringId& name, int index) override { return owner_->defaultToolInterface(name, index); }
    int toolOperation() override { return 0; }

    bool addSource(WobUiKeyTable* table, u32 id);
    void removeSlot(int i);
    void resolve(bool mark);
    void deliver(PixWobUiSource* source, UiEvent& event);
    void actionKey(int pair);
    // Slots whose object's domain ended lose it.
    void dropEnded();
    // The enabled entries by event kind and key, in slot order, made again after each resolution.
    void rebuildIndex();

    PixAv3InputOwner* owner_;
    Ref tools_[Avatar3ToolSlots];
    int active_ = Avatar3NoActiveTool;
    Slot slots_[Avatar3UiSourceSlots];
    Ref sourceRefs_[Avatar3UiSourceSlots];
    bool someChanged_ = false;
    bool anyEnded_ = false;
    std::unordered_map<u64, std::vector<std::pair<int, int>>> index_;
    u32 nextId_ = 1;
    Ref targets_[4];
    bool capture_ = false;
    bool shift_ = false;
    bool second_ = false;
};
