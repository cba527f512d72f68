/*
 * Builds the action menu of one seat, answers the highlight and notifier queries about it, and
 * turns chosen items, clicks and keys into requests. Item indices form one range: those below
 * OwnItems belong to the seat, those from OwnItems up are passed to the occupant's own
 * interactable with OwnItems subtracted. Decisions rest on two doids of the slot, the replicated
 * occupant and the rider whose seat control is held, and a doid of 0 means nobody for both. The
 * seat's state is not changed directly here: joins and leaves go through the slot's request
 * methods, pilot look-at and arrow keys through the framework.
 */
#include "Experience/ExperienceSlotMenu.h"

#include "AppApi/PixActivityFlagClientManager.h"
#include "Env/EnvAccessors.h"
#include "Experience/ExperienceFramework1.h"
#include "Experience/ExperienceTexts.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PiWobRider.h"
#include "Roviv/RovivSingleBall.h"
#include "TimeApi/WobClock.h"
#include "Zamta/InterfaceStringId.h"

#include <cstring>

// True when the avatar holds any seat of this experience, not just this one; the slot number found
// is dropped.
bool ExperienceSlotMenu::seated(u64 doid)
{
    int slot = -1;
    return doid != 0 && slot_->owner()->slotOfAvatar(doid, &slot);
}

// A null user gives 0, which the callers treat as no avatar, so they need no null test of their
// own.
u64 ExperienceSlotMenu::userDoid(PiWobAvatar* user)
{
    u64 doid = 0;
    if (user)
        FidGuardedCall(user, [&] { doid = user->doid(); });
    return doid;
}

// Looks up the replicated occupant rather than the rider under control. Null for an empty seat or
// without a riders service, so callers must test the result.
PiWobInteractable* ExperienceSlotMenu::occupantInteractable()
{
    PixExperienceRiders* riders = slot_->owner()->services().riders;
    return riders && slot_->occupant() != 0 ? riders->interactableOf(slot_->occupant()) : nullptr;
}

int ExperienceSlotMenu::numInteractions(PiWobAvatar* user)
{
    PiWobInteractable* occupant = occupantInteractable();
    // The occupant's items are not counted for the pilot's seat, nor between a sent leave and the
    // emptying of the seat.
    if (!occupant || slot_->pilot() || slot_->leaving())
        return OwnItems;
    int n = 0;
    FidGuardedCall(occupant, [&] { n = occupant->numInteractions(user); });
    return OwnItems + n;
}

bool ExperienceSlotMenu::usersRiderIsCurrent(PiWobAvatar* user)
{
    const u64 doid = userDoid(user);
    // The test against 0 matters: an empty seat has rider doid 0 and would otherwise match a null
    // user.
    return doid != 0 && slot_->riderDoid() == doid;
}

bool ExperienceSlotMenu::otherRiderPresent(PiWobAvatar* user)
{
    return slot_->riderDoid() != 0 && slot_->riderDoid() != userDoid(user);
}

bool ExperienceSlotMenu::shown(int item, PiWobAvatar* user)
{
    ExperienceFramework1* f = slot_->owner();
    const u64 doid = userDoid(user);
    if (doid == 0)
        return false;
    const s64 now = f->now();
    const bool current = slot_->riderDoid() == doid;
    // Seated somewhere in this experience, but not the occupant of this seat. At an empty seat
    // nobody qualifies, which hides look-at, remove and ban there.
    const bool member = slot_->occupant() != 0 && seated(doid) && doid != slot_->occupant();
    switch (item) {
    case Join: {
        if (slot_->occupant() != 0 || f->isAutoChatGroup())
            return false;
        PixExperienceRiders* riders = f->services().riders;
        PiWobRider* rider = riders ? riders->riderOf(doid) : nullptr;
        return rider && slot_->acceptsRider(now, rider);
    }
    case Leave:
        // Hidden while a join, leave or node move blur is running at this step.
        return current && !slot_->teleblurActiveAt(now);
    case ListConversation:
        return current;
    case LookAt:
        // This item and the checked one test opposite answers of the same question, so at most one
        // of them is shown.
        return member && !slot_->isLookedAtByPilot();
    case LookAtChecked:
        return member && slot_->isLookedAtByPilot();
    case Remove:
    case Ban:
        return member && doid == f->calculateHostDoid() && f->experienceIsHosted();
    default:
        return false;
    }
}

StringId ExperienceSlotMenu::interaction(int index, PiWobAvatar* user, bool* shown)
{
    u8 extra = 0;
    return nthInteraction(0, index, user, shown, &extra);
}

// Both outputs are cleared first, so each early return reports a hidden item. For the seat's own
// items the name is returned even when the item is hidden; callers must go by the shown flag.
StringId ExperienceSlotMenu::nthInteraction(int context, int index, PiWobAvatar* user, bool* shown, u8* extra)
{
    *extra = 0;
    *shown = false;
    if (index >= OwnItems) {
        PiWobInteractable* occupant = occupantInteractable();
        // Only users seated in the experience get the occupant's items from here. Index OwnItems +
        // 2, for example, asks the occupant for its item 2.
        if (!occupant || !seated(userDoid(user)))
            return StringId();
        StringId name;
        FidGuardedCall(occupant,
                       [&] { name = occupant->nthInteraction(context, index - OwnItems, user, shown, extra); });
        return name;
    }
    const ExperienceWords& w = ExperienceWordsInstance();
    StringId name;
    switch (index) {
    case Join: name = StringId(slot_->joinText().c_str()); break;
    case Leave: name = GuiConstantsCommonWordLeave.stringId(); break;
    case ListConversation: name = w.listConversation; break;
    case LookAt: name = w.lookAt; break;
    case LookAtChecked: name = w.lookAtChecked; break;
    case Remove: name = GuiConstantsCommonWordRemove.stringId(); break;
    case Ban: name = GuiConstantsCommonWordBan.stringId(); break;
    default: return StringId();
    }
    *shown = this->shown(index, user);
    return name;
}

// Does not consult shown(); each case tests its own conditions again, as the seat may have changed
// since the menu was read. The result says whether the item was acted on, not that a join or leave
// has taken place.
bool ExperienceSlotMenu::executeNthInteraction(int index, PiWobAvatar* user)
{
    ExperienceFramework1* f = slot_->owner();
    if (index >= OwnItems) {
        PiWobInteractable* occupant = occupantInteractable();
        bool done = false;
        if (occupant)
            FidGuardedCall(occupant, [&] { done = occupant->executeNthInteraction(index - OwnItems, user); });
        return done;
    }
    const u64 doid = userDoid(user);
    PixExperienceRiders* riders = f->services().riders;
    PiWobRider* rider = doid != 0 && riders ? riders->riderOf(doid) : nullptr;
    if (!rider)
        return false;
    const bool current = slot_->riderDoid() == doid;
    switch (index) {
    case Join:
        if (!slot_->acceptsRider(f->now(), rider))
            return false;
        slot_->requestJoin(rider);
        return true;
    case Leave:
        if (!current)
            return false;
        // When a spa leave controller exists it handles the leave, and no leave is requested from
        // the slot here.
        if (PixExperienceSpaLeaveController* spa = f->spaLeaveController())
            FidGuardedCall(spa, [&] { spa->leaveSpa(); });
        else
            slot_->requestLeave(false, false);
        return true;
    case ListConversation:
        if (!current)
            return false;
        if (PixActivityFlagClientManager* flags = GetActivityFlagClientManager(f->environment()))
            FidGuardedCall(flags, [&] { flags->onPilotRequestsActivityFlag(); });
        return true;
    case LookAt:
    case LookAtChecked: {
        // Starts as 0 so that the test below refuses unless the avatar reports mode 2.
        int mode = 0;
        FidGuardedCall(user, [&] { mode = user->pilotMode(); });
        if (mode != 2 || slot_->riderDoid() == 0)
            return false;
        // The unchecked item names this seat's rider as the target; the checked one passes 0
        // instead of a doid.
        f->requestPilotLookAt(index == LookAt ? slot_->riderDoid() : 0);
        return true;
    }
    case Remove:
    case Ban:
        if (doid != f->calculateHostDoid() || !f->experienceIsHosted())
            return false;
        // Both items request a removal; only Ban sets the second flag as well.
        slot_->requestLeave(true, index == Ban);
        return true;
    default:
        return false;
    }
}

int ExperienceSlotMenu::defaultInteractionIndex(int context, PiWobAvatar* user)
{
    // The seat's own items come first, the lowest shown index winning, so the occupant's default
    // counts only when none of them is shown.
    for (int i = 0; i < OwnItems; ++i) {
        bool on = false;
        u8 extra = 0;
        nthInteraction(context, i, user, &on, &extra);
        if (on)
            return i;
    }
    // The occupant's own default, in this menu's numbering.
    PiWobInteractable* occupant = occupantInteractable();
    if (!occupant || !seated(userDoid(user)))
        return -1;
    int own = -1;
    FidGuardedCall(occupant, [&] { own = occupant->defaultInteraction(user); });
    // Shifts the occupant's index into this menu's range: its item 0 becomes OwnItems, and any
    // negative answer becomes -1.
    return own < 0 ? -1 : own + OwnItems;
}

bool ExperienceSlotMenu::interactionTitle(int kind, PiWobAvatar* user, StringId* out)
{
    ExperienceFramework1* f = slot_->owner();
    const ExperienceWords& w = ExperienceWordsInstance();
    switch (kind) {
    // When the occupant has an interactable, its title is final: a null one returns false and does
    // not fall back to the slot's title text.
    case 0:
        // Over a seated avatar, others see the avatar's own title.
        if (slot_->riderDoid() != 0 && slot_->occupant() != userDoid(user)) {
            if (PiWobInteractable* occupant = occupantInteractable()) {
                StringId title;
                FidGuardedCall(occupant, [&] { title = occupant->highlightTitle(0, user); });
                *out = title;
                return !title.isNull();
            }
        }
        *out = StringId(slot_->titleText().c_str());
        return true;
    case 2:
        if (defaultInteractionIndex(0, user) != Join || f->isAutoChatGroup())
            return false;
        // The spa wording takes precedence over the join text here, while the Join item in
        // nthInteraction keeps the join text.
        if (slot_->spaEnabled())
            *out = w.changeAppearance;
        else if (!slot_->joinText().empty())
            *out = StringId(slot_->joinText().c_str());
        else
            *out = w.sit;
        return true;
    case 3:
        if (!f->isAutoChatGroup())
            return false;
        *out = w.chatPropTitle;
        return true;
    case 4:
        if (!f->isAutoChatGroup())
            return false;
        *out = w.chatPropHint;
        return true;
    default:
        return false;
    }
}

// Mode 1 gives the bare seat position and needs no user. Mode 0 needs a default item and lifts the
// point along the compass's up direction, by an amount that depends on whether a rider is held;
// without a compass it stays unlifted. The point is written even when the result is false.
bool ExperienceSlotMenu::interactionPoint(int mode, PiWobAvatar* user, Triple* point)
{
    *point = slot_->worldPosition();
    if (mode == 1)
        return true;
    if (mode != 0 || defaultInteractionIndex(0, user) < 0)
        return false;
    ExperienceFramework1* f = slot_->owner();
    if (PixRovivCompass* compass = f->services().compass) {
        Triple up(0, 0, 1);
        compass->upAt(&up, *point, f->now());
        point->addScaled(up, slot_->riderDoid() != 0 ? PointShiftSeated : PointShiftEmpty);
    }
    return true;
}

StringId ExperienceSlotMenu::highlightTitle(int index, PiWobAvatar* user)
{
    StringId title;
    return interactionTitle(index, user, &title) ? title : StringId();
}

bool ExperienceSlotMenu::highlightAnchor(int mode, PixWobHighlightContext* context, Triple* point)
{
    (void)context;
    // Judged for the pilot's avatar. If there is none, mode 0 fails because no default item is
    // found for a null user, while mode 1 still answers.
    return interactionPoint(mode, pilotAvatar(), point);
}

PiWobAvatar* ExperienceSlotMenu::pilotAvatar()
{
    const ExperienceServices& services = slot_->owner()->services();
    PiWobRider* rider = services.pilotDoid != 0 && services.riders ? services.riders->riderOf(services.pilotDoid) : nullptr;
    if (!rider)
        return nullptr;
    void* avatar = nullptr;
    FidGuardedCall(rider, [&] {
        if (PiWobPresence* presence = rider->riderPresence())
            avatar = presence->presenceQueryInterface(InterfaceStringId<PiWobAvatar>(), -1);
    });
    // The pointer passed through void*, so the cast is right only if the query returned a
    // PiWobAvatar pointer for that interface name.
    return static_cast<PiWobAvatar*>(avatar);
}

void* ExperienceSlotMenu::interactableQueryInterface(const StringId& name, s32 index)
{
    (void)index;
    // Asked by the slot's part id, not its index; the caller's index plays no part.
    return slot_->owner()->queryPartInterface(name, slot_->partId());
}

char* ExperienceSlotMenu::interactableName(char* buffer, u32 length)
{
    static const char name[] = "Experience";
    if (length > 0) {
        // Cuts the name to fit and still terminates it: length 4 gives "Exp" and the zero. With
        // length 0 the buffer is left untouched.
        const size_t n = std::min<size_t>(length - 1, sizeof name - 1);
        std::memcpy(buffer, name, n);
        buffer[n] = 0;
    }
    return buffer;
}

void ExperienceSlotMenu::arrowKey(int arrow, bool down)
{
    ExperienceFramework1* f = slot_->owner();
    // Acts on the press only, and needs both a held rider and a replicated occupant.
    if (!down || !f->controller() || slot_->riderDoid() == 0 || slot_->occupant() == 0)
        return;
    const u32 index = static_cast<u32>(slot_->index());
    const u64 occupant = slot_->occupant();
    const int ui = f->cameraUiType();
    // The lambda captures locals by reference, so it must be run before this method returns.
    f->callController([&](PixExperienceController* c) {
        switch (arrow) {
        case 0: c->onUserUpArrow(index, occupant, ui); break;
        case 1: c->onUserDownArrow(index, occupant, ui); break;
        case 2: c->onUserLeftArrow(index, occupant, ui); break;
        case 3: c->onUserRightArrow(index, occupant, ui); break;
        default: break;
        }
    });
}

void ExperienceSlotMenu::exitKey(bool down)
{
    // Acts on the release, unlike the arrow keys.
    if (!down)
        leaveKey();
}

void ExperienceSlotMenu::leaveKey()
{
    if (slot_->riderDoid() != 0)
        slot_->requestLeave(false, false);
}

PiWobRider* ExperienceSlotMenu::userRider(PiWobAvatar* user)
{
    const u64 doid = userDoid(user);
    PixExperienceRiders* riders = slot_->owner()->services().riders;
    return doid != 0 && riders ? riders->riderOf(doid) : nullptr;
}

bool ExperienceSlotMenu::acceptsAhead(PiWobRider* rider)
{
    const WobClock* clock = slot_->owner()->services().clock;
    // Asks about a step slightly ahead: at step 1000 with a uiLead of 10 it tests step 1010, and
    // without a clock step 1000.
    return slot_->acceptsRider(slot_->owner()->now() + (clock ? clock->uiLead : 0), rider);
}

bool ExperienceSlotMenu::notifier(PiWobAvatar* user, GuiManNotifierRecord* record)
{
    PiWobRider* rider = userRider(user);
    if (!rider)
        return false;
    *record = GuiManNotifierRecord{};
    record->kind = 2;
    record->range = NotifierRange;
    // Cannot match on 0 at an empty seat, because a rider was found and so the user's doid is not
    // 0.
    if (slot_->riderDoid() == userDoid(user)) {
        record->style = 2;
        record->text = GuiConstantsCommonWordLeave.stringId();
        return true;
    }
    if (slot_->riderDoid() == 0 && acceptsAhead(rider)) {
        record->style = 1;
        record->flag = 1;
        record->text = StringId(slot_->joinText().c_str());
        return true;
    }
    return false;
}

void ExperienceSlotMenu::clicked(PiWobAvatar* user)
{
    PiWobRider* rider = userRider(user);
    if (!rider)
        return;
    // Joining is tried first; a leave is requested only if the seat does not accept the rider and
    // already holds him.
    if (acceptsAhead(rider))
        slot_->requestJoin(rider);
    else if (slot_->riderDoid() == userDoid(user))
        slot_->requestLeave(false, false);
}

Triple ExperienceSlotMenu::notifierPosition()
{
    return slot_->worldPosition();
}
