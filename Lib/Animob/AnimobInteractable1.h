// The interactable part of an animated object: the list of interactions an avatar is offered
// (built at most once per step from the object's seats, actions, identity and lock, and the
// product's own entries), the chosen or named interaction performed at the object's next step, the
// product's interactable hooks, and the chat the product listens to.
#pragma once

#include "Acc/PixAccManager.h"
#include "HostApi/PiWobInteractable.h"
#include "Math/Triple.h"
#include "Sui/PixSuiGoalOrientationAdvisor.h"
#include "Swob/SwobVehicleUiHelper.h"
#include "ZamtaCore/StringId.h"

#include <memory>
#include <string>

class AnimobAction;
class AnimobSeat;
class PiWobAvatar;
class PiWobCarriable;
class PixAnimobProductInteractable;
class PixEnvironment;
class PixWobUiEventManager;
class SwobToolUiHelper;

// What the interactable asks of its animated object.
class PixAnimobInteractableRoot
{
public:
    // The object's current simulation step (0: none yet).
    virtual s64 interactableStep() = 0;
    // The local user's avatar, null when this client has no local user.
    virtual PiWobAvatar* localAvatar() = 0;
    // The object's file is read and its settings applied.
    virtual bool interactableConfigured() = 0;
    // Interactions may be offered now.
    virtual bool interactionsAvailable() = 0;
    virtual u32 interactableSeatCount() = 0;
    virtual AnimobSeat* interactableSeat(u32 index) = 0;
    virtual u32 interactableActionCount() = 0;
    virtual AnimobAction* interactableAction(u32 index) = 0;
    // The product id and owner of the object's replicated state; its lock.
    virtual u64 interactableProductId() = 0;
    virtual u64 interactableOwner() = 0;
    virtual bool locked() = 0;
    virtual bool lockable() = 0;
    virtual bool doesUnlock() = 0;
    // Whether the seat may be taken only by the owner while the object is locked.
    virtual bool seatOwnerOnly(u32 seat) = 0;
    // Asks the source of truth to lock (1) or unlock (0) the object.
    virtual void requestLock(u32 isLocked) = 0;
    // Shows the product's About page for the object; false without an assistant.
    virtual bool showAbout(u64 doid) = 0;
    virtual u64 interactableDoid() = 0;
    // The object is held or carried.
    virtual bool interactableHeld() = 0;
    // The object's position at the current step, and another object's.
    virtual bool interactablePosition(Triple* position) = 0;
    virtual bool positionOfDoid(u64 doid, Triple* position) = 0;
    // The object's name.
    virtual std::u16string interactableName() = 0;
    // The object is a tool (its object kind is 2).
    virtual bool isTool() = 0;
    // The object's environment, which its UI helpers work with (null: none).
    virtual PixEnvironment* interactableEnvironment() { return nullptr; }
    // The grab helper's menu face (its four commands: 0 pick up, 1 drop, 2 put away, 3 take out)
    // and its carriable face; null without a grab helper.
    virtual PiWobInteractable* grabInteractable() { return nullptr; }
    virtual PiWobCarriable* grabCarriable() { return nullptr; }
    // This copy shows the object in the hand (the grab helper's local state 2).
    virtual bool grabShownInHand() { return false; }
    // Has a driver seat.
    virtual bool hasDriverSeat() = 0;
    // The product's hooks run inside the object's call context of that name (mode word 3).
    // Whether the step lies inside the object's step window (true without a clock).
    virtual bool stepInWindow(s64 step)
    {
        (void)step;
        return true;
    }
    virtual void enterHook(const char* name) = 0;
    virtual void leaveHook() = 0;

protected:
    ~PixAnimobInteractableRoot() = default;
};

constexpr u32 AnimobInteractionEntriesMax = 36;
constexpr u32 AnimobQuickEntriesMax = 20;
constexpr u32 AnimobChatLengthMax = 255;
// Product interactions: slot n (16 or more) has the code n + 84.
constexpr s32 AnimobProductCodeOffset = 84;

class AnimobInteractable1 final : public PiWobInteractable,
                                  private PixAccMessageListener,
                                  private PixSuiGoalOrientationAdvisor,
                                  private PixSwobVehicleUiHelperUser
{
public:
    explicit AnimobInteractable1(PixAnimobInteractableRoot* root);
    ~AnimobInteractable1();
    AnimobInteractable1(const AnimobInteractable1&) = delete;
    AnimobInteractable1& operator=(const AnimobInteractable1&) = delete;

    // Start of operation: the product's hooks (may be null), nothing chosen.
    void startOperating(PixAnimobProductInteractable* hooks);
    // The advice about the orientation the object's rider steers toward.
    PixSuiGoalOrientationAdvisor* goalAdvisor() { return this; }
    // One object step; returns 1.
    int step();
    bool initialized() const { return initialized_; }

    // Builds the list for the asking avatar, at most once per step.
    void updateInteractions(PiWobAvatar* avatar);
    // The watched avatar is gone: a request it made does nothing.
    void avatarDeleted(PiWobAvatar* avatar);

    // PiWobInteractable
    int numInteractions(PiWobAvatar* avatar) override;
    StringId interaction(int index, PiWobAvatar* avatar, bool* shown) override;
    StringId nthInteraction(int menuKind, int index, PiWobAvatar* avatar, bool* offered, u8* extra) override;
    bool executeNthInteraction(int index, PiWobAvatar* avatar) override;
    bool executeNamedInteraction(const StringId& name, PiWobAvatar* avatar) override;
    int defaultInteraction(PiWobAvatar* avatar) override;
    bool acceptsMenuKind(int kind) override { return kind != 1; }
    StringId objectName(bool flag) override;
    char* interactableName(char* buffer, u32 length) override;
    // Where the highlight stands: at the object (kind 1), or half the highlights' direction beyond
    // it (kind 0); none for other kinds or before the object has a step.
    bool highlightAnchor(int kind, PixWobHighlightContext* context, Triple* point) override;

    // --- What the product's code reaches (its interactable helper) ---------------------------
    // Replaces the entry of the slot (its flags too unless 255), else adds one (not with 255).
    void setInteraction(s32 slot, u32 flags, const StringId& name);
    // Adds an entry for code (slot code - 84) unless flags is 0; a quick one also joins the quick list.
    void addInteraction(s32 code, u32 flags, const StringId& name, bool quick);
    // The chosen interaction and its avatar (-1 and null when either is missing); cleared either way.
    s32 takeChosenInteraction(PiWobAvatar** avatar);
    void chooseInteraction(s32 code) { chosenCode_ = code; }
    void setNamedInteraction(const StringId& name) { namedInteraction_ = name; }
    bool acceptNamedInteraction(const StringId& name);
    StringId takeNamedInteraction(PiWobAvatar** avatar);
    // A taken choice given back: performed by the framework after the product's step.
    void handBackInteraction(s32 code, PiWobAvatar* avatar)
    {
        chosenCode_ = code;
        chosenAvatar_ = avatar;
    }
    // The avatar the list is built for (the local user's, else the one that last asked).
    PiWobAvatar* menuAvatar() { return interactingAvatar(); }
    // The menu's title for the current build of the list; the object's name when none is set.
    void setMenuTitle(const std::u16string& title) { menuTitle_ = title; }
    void enableChat();
    void setChatRange(double range) { chatRangeSquared_ = range * range; }
    bool heardChat(std::u16string* text, u64* speaker) const;
    // The chat listener face. Once the product has asked for chat in its initialisation, the
    // component hears the lines of the chat sender the environment publishes.
    void onChat(u64 speaker, const std::u16string& text);
    bool listensToChat() const { return chatSender_ != nullptr; }
    s64 currentStep() { return root_->interactableStep(); }
    // The input of the active UI helper: the vehicle's keys (1 forward, 2 back, 4 left, 8 right,
    // 32 and 16 the alternate left and right, 64 and 128 its pointer buttons 0 and 1), else the
    // tool's pointer (64); 0 for anything else.
    u32 uiInput(u32 bit);

    // The user interface helpers: the tool's made at the start of operation of a tool, the
    // vehicle's at initialisation of an object with a driver seat; each takes the keyboard while
    // active.
    SwobToolUiHelper* toolUi() const { return toolUi_.get(); }
    SwobVehicleUiHelper* vehicleUi() const { return vehicleUi_.get(); }
    void activateToolUi(PixWobUiEventManager* manager);
    void deactivateToolUi();
    void activateVehicleUi(PixWobUiEventManager* manager);
    void deactivateVehicleUi();
    // The manager the vehicle helper is engaged with went with its owner: forgotten, not told.
    void forgetVehicleUi();

    // For tests and the root: the list as built.
    u32 entryCount() const { return entryCount_; }
    u32 slotLimit() const { return slotLimit_; }
    u32 quickCount() const { return quickCount_; }
    s64 lastUpdated() const { return lastUpdated_; }
    u32 listBuilds() const { return builds_; }
    s32 chosenCode() const { return chosenCode_; }

private:
    // PixSuiGoalOrientationAdvisor: the advice given during the product's latest step
    bool goalOrientationAdvice(SuiGoalOrientationOutput* advice) override;
    struct Entry
    {
        StringId name;
        u32 flags = 0;
        s32 slot = 0;
        bool quick = false;
        u8 extra = 0;
    };

    // Adds an entry; a name equal to the one already in its place is not copied again.
    bool addEntry(s32 slot, u32 flags, const StringId& name, bool quick, u8 extra);
    // The entry an index selects (quick entries first), or null.
    const Entry* entryAt(int index) const;
    PiWobAvatar* interactingAvatar();
    // The seat the avatar rides at step, -1 for none.
    s32 seatRiddenBy(PiWobAvatar* avatar, s64 step);
    bool avatarActs(PiWobAvatar* avatar, s64 step);
    void addStandardSlots(PiWobAvatar* avatar);
    void perform(s32 code, PiWobAvatar* avatar);
    void runHook(const char* name, void (*call)(PixAnimobProductInteractable*));
    bool ownerOnlySeatRefused(u32 seat, PiWobAvatar* avatar);
    bool mayPickUpLocked(PiWobAvatar* avatar);
    // PixSwobVehicleUiHelperUser: the vehicle's keys are read through uiInput, not as events; a
    // helper that lost some of its bindings lets go of the keyboard.
    void onPointerEvent(bool, bool) override {}
    void onForwardKey(bool) override {}
    void onBackKey(bool) override {}
    void onLeftKey(bool) override {}
    void onRightKey(bool) override {}
    void onBindingsGranted(bool granted) override;
    void onActionKey() override {}
    void onAlternateActionKey() override {}
    void onControlGained() override {}
    void onControlLost() override {}
    void onActivated() override {}
    // PixAccMessageListener
    void onAccMessageLine(u64 pilotDoid, const WChar* line) override;
    void listenToChat();
    void stopListeningToChat();

    PixAnimobInteractableRoot* root_;
    PixAnimobProductInteractable* hooks_ = nullptr;
    bool initialized_ = false;
    s64 lastStepped_ = 0;
    s64 lastUpdated_ = -1;
    u32 builds_ = 0;
    Entry entries_[AnimobInteractionEntriesMax];
    u32 entryCount_ = 0;
    u32 slotLimit_ = 0;
    u32 quickList_[AnimobQuickEntriesMax] = {};
    u32 quickCount_ = 0;
    // A full table or quick list is logged once per build of the list.
    bool fullLogged_ = false;
    s32 chosenCode_ = -1;
    PiWobAvatar* chosenAvatar_ = nullptr;
    StringId namedInteraction_;
    PiWobAvatar* namedAvatar_ = nullptr;
    std::u16string menuTitle_;
    PiWobAvatar* rememberedAvatar_ = nullptr;
    bool chatEnabled_ = false;
    std::u16string chatBuffer_;
    u64 chatSpeaker_ = 0;
    // Advice is given per product step (adviceStep_), never kept past the step window.
    SuiGoalOrientationOutput advice_{};
    bool adviceValid_ = false;
    s64 adviceStep_ = 0;
    double chatRangeSquared_ = 0.0;
    // The sender listened to and the environment that published it.
    PixAccMessageSender* chatSender_ = nullptr;
    PixEnvironment* chatEnvironment_ = nullptr;
    std::unique_ptr<SwobToolUiHelper> toolUi_;
    std::unique_ptr<SwobVehicleUiHelper> vehicleUi_;
    bool toolUiActive_ = false;
    bool vehicleUiActive_ = false;
};
