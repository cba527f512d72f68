// The action menu of one seat of an experience, its titles and the seated pilot's keys.
#pragma once

#include "GuiMenuApi/PixGuiManNotifierSource.h"
#include "HostApi/PiWobInteractable.h"
#include "Swob/SwobVehicleUiHelper.h"
#include "ZamtaBase/ZamtaBase.h"

class ExperienceSlot;
class PiWobAvatar;
class PiWobRider;

// Also the seat's floating join or leave action, and the user of the pilot's vehicle UI helper.
class ExperienceSlotMenu final : public PiWobInteractable,
                                 public PixGuiManNotifierSource,
                                 private PixSwobVehicleUiHelperUser
{
public:
    // Items 0 to 6 are the seat's own; from 7 on the occupant avatar's, moved by 7.
    static constexpr int OwnItems = 7;
    static constexpr double PointShiftSeated = 0.4;
    static constexpr double PointShiftEmpty = 0.75;
    enum Item { Join, Leave, ListConversation, LookAt, LookAtChecked, Remove, Ban };

    explicit ExperienceSlotMenu(ExperienceSlot* slot) : slot_(slot) {}

    // PiWobInteractable.
    int numInteractions(PiWobAvatar* user) override;
    StringId interaction(int index, PiWobAvatar* user, bool* shown) override;
    StringId nthInteraction(int context, int index, PiWobAvatar* user, bool* shown, u8* extra) override;
    bool executeNthInteraction(int index, PiWobAvatar* user) override;
    void* interactableQueryInterface(const StringId& name, s32 index) override;
    char* interactableName(char* buffer, u32 length) override;
    int defaultInteraction(PiWobAvatar* user) override { return defaultInteractionIndex(0, user); }
    // The label highlights' titles and anchor: the seat's titles by kind, and its interaction point
    // for the pilot.
    StringId highlightTitle(int index, PiWobAvatar* user) override;
    bool highlightAnchor(int mode, PixWobHighlightContext* context, Triple* point) override;

    // The first shown item; when none, the occupant's own default moved into this numbering, or
    // -1.
    int defaultInteractionIndex(int context, PiWobAvatar* user);
    // The title of a kind (0 the name over the seat, 2 the action, 3 and 4 the chat prop's lines);
    // false for none.
    bool interactionTitle(int kind, PiWobAvatar* user, StringId* out);
    // Where the action stands over the seat.
    bool interactionPoint(int mode, PiWobAvatar* user, Triple* point);
    bool usersRiderIsCurrent(PiWobAvatar* user);
    bool otherRiderPresent(PiWobAvatar* user);

    // PixGuiManNotifierSource.
    static constexpr double NotifierRange = 5.0;
    bool notifier(PiWobAvatar* user, GuiManNotifierRecord* record) override;
    void clicked(PiWobAvatar* user) override;
    Triple notifierPosition() override;

    // The pilot's keys: arrows 0 up, 1 down, 2 left, 3 right.
    void arrowKey(int arrow, bool down);
    void exitKey(bool down);
    void leaveKey();
    // What the vehicle UI helper passes the keys to: the arrows, the bindings lost as the exit key
    // released, the action key as leave.
    PixSwobVehicleUiHelperUser* keyInput() { return this; }

private:
    // PixSwobVehicleUiHelperUser.
    void onPointerEvent(bool, bool) override {}
    void onForwardKey(bool down) override { arrowKey(0, down); }
    void onBackKey(bool down) override { arrowKey(1, down); }
    void onLeftKey(bool down) override { arrowKey(2, down); }
    void onRightKey(bool down) override { arrowKey(3, down); }
    void onBindingsGranted(bool granted) override { exitKey(granted); }
    void onActionKey() override { leaveKey(); }
    void onAlternateActionKey() override {}
    void onControlGained() override {}
    void onControlLost() override {}
    void onActivated() override {}

    bool shown(int item, PiWobAvatar* user);
    PiWobInteractable* occupantInteractable();
    // The pilot's own avatar, null when it is not found.
    PiWobAvatar* pilotAvatar();
    u64 userDoid(PiWobAvatar* user);
    PiWobRider* userRider(PiWobAvatar* user);
    // Whether the seat takes the rider, allowing for the step clock's latency.
    bool acceptsAhead(PiWobRider* rider);
    // The avatar holds a slot of this experience.
    bool seated(u64 doid);

    ExperienceSlot* slot_;
};
