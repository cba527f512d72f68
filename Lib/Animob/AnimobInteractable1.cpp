/*
 * Builds, once per step, the list of interactions an object offers an avatar: the standard slots
 * first, then whatever the product's hook adds or changes. Menu queries read that list by index,
 * and executing an entry only records a code and an avatar. step() later lets the product take the
 * recorded choice and performs it itself if it is a standard one still pending. The same step
 * hands the product the last chat line heard and its chance to give orientation advice, and the UI
 * helpers for tools and vehicles are engaged and asked for input here too.
 */
#include "Animob/AnimobInteractable1.h"

#include "Animob/AnimobAction.h"
#include "Animob/AnimobProductParts.h"
#include "Animob/AnimobSeat.h"
#include "Env/EnvAccessors.h"
#include "Group/Group.h"
#include "Env/PixEnvironment.h"
#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarriable.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PiWobRider.h"
#include "LogApi/Log.h"
#include "Swob/SwobToolUiHelper.h"
#include "Swob/SwobVehicleUiHelper.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

LogFacilityHandle sLog(u"Animob");

// Show flags: offered in menu kind 0, in menu kind 1.
constexpr u32 ShowKind0 = 1;
constexpr u32 ShowKind1 = 2;
// Passed to setInteraction() to rename an entry and leave its flags as they are.
constexpr u32 KeepFlags = 255;

// The standard slots.
constexpr s32 SlotLeaveSeat = 0;
constexpr s32 SlotFirstSeat = 1;
constexpr s32 SlotFirstAction = 6;
// Pick up, put away, take out and drop: the grab helper's commands 0, 2, 3 and 1.
constexpr s32 SlotFirstGrab = 10;
constexpr s32 GrabCommands[4] = {0, 2, 3, 1};
// The avatar's privilege that lets it pick up what a lock keeps for its owner.
constexpr u32 CarryLockedPrivilege = 0x100000;
constexpr s32 SlotAbout = 14;
constexpr s32 SlotLock = 15;
constexpr s32 StandardSlots = 16;

const StringId& UseName()
{
    static const StringId use(u"use");
    return use;
}

PiWobPresence* PresenceOf(PiWobAvatar* avatar)
{
    return avatar != nullptr ? avatar->avatarMainPresence() : nullptr;
}

PiWobRider* RiderOf(PiWobAvatar* avatar)
{
    PiWobPresence* p = PresenceOf(avatar);
    return p != nullptr ? static_cast<PiWobRider*>(p->presenceQueryInterface(InterfaceStringId<PiWobRider>(), -1))
                        : nullptr;
}

std::u16string Text(const StringId& id)
{
    // A null id has no characters, and a string must not be constructed from a null pointer.
    return id.chars() != nullptr ? std::u16string(id.chars()) : std::u16string();
}


}  // namespace

AnimobInteractable1::AnimobInteractable1(PixAnimobInteractableRoot* root) : root_(root) {}

AnimobInteractable1::~AnimobInteractable1()
{
    // Listener and UI registrations are undone while the helpers still exist; each call does
    // nothing when there is nothing to undo.
    stopListeningToChat();
    deactivateToolUi();
    deactivateVehicleUi();
}

void AnimobInteractable1::startOperating(PixAnimobProductInteractable* hooks)
{
    // Requests left from an earlier run are dropped, so the new hooks do not receive a choice made
    // for the old ones. A tool helper that already exists is kept.
    hooks_ = hooks;
    chosenCode_ = -1;
    chosenAvatar_ = nullptr;
    lastStepped_ = 0;
    namedInteraction_ = StringId();
    namedAvatar_ = nullptr;
    if (root_->isTool() && toolUi_ == nullptr) {
        toolUi_ = std::make_unique<SwobToolUiHelper>();
        toolUi_->setEnvironment(root_->interactableEnvironment());
        toolUi_->setDoid(root_->interactableDoid());
        toolUi_->startOperating();
    }
}

void AnimobInteractable1::activateToolUi(PixWobUiEventManager* manager)
{
    if (toolUi_ == nullptr)
        return;
    toolUi_->engage(manager);
    toolUiActive_ = true;
}

void AnimobInteractable1::deactivateToolUi()
{
    // Disengages only after an engage, so this can be called repeatedly and from the destructor.
    if (toolUi_ != nullptr && toolUiActive_)
        toolUi_->disengage();
    toolUiActive_ = false;
}

void AnimobInteractable1::activateVehicleUi(PixWobUiEventManager* manager)
{
    if (vehicleUi_ == nullptr)
        return;
    vehicleUi_->engage(manager);
    vehicleUiActive_ = true;
}

void AnimobInteractable1::deactivateVehicleUi()
{
    if (vehicleUi_ != nullptr && vehicleUiActive_)
        vehicleUi_->disengage();
    vehicleUiActive_ = false;
}

void AnimobInteractable1::forgetVehicleUi()
{
    // Unlike deactivateVehicleUi() this does not disengage. With the flag cleared, a later
    // deactivation or the destructor leaves the manager alone as well.
    if (vehicleUi_ != nullptr && vehicleUiActive_)
        vehicleUi_->forgetManager();
    vehicleUiActive_ = false;
}

void AnimobInteractable1::onBindingsGranted(bool granted)
{
    if (!granted)
        deactivateVehicleUi();
}

// Answers for exactly one bit, as 0 or 1; a combination such as 3 gives 0. While the vehicle UI is
// active it alone answers, even for bit 64, and the tool UI is not asked. Note the order of the
// alternate pair: 16 is right and 32 is left.
u32 AnimobInteractable1::uiInput(u32 bit)
{
    if (vehicleUiActive_ && vehicleUi_ != nullptr) {
        SwobVehicleUiHelper& v = *vehicleUi_;
        switch (bit) {
        case 1: return v.forwardHeld() ? 1 : 0;
        case 2: return v.backHeld() ? 1 : 0;
        case 4: return v.leftHeld() ? 1 : 0;
        case 8: return v.rightHeld() ? 1 : 0;
        case 32: return v.alternateLeftHeld() ? 1 : 0;
        case 16: return v.alternateRightHeld() ? 1 : 0;
        case 64: return v.pointerHeld(0) ? 1 : 0;
        case 128: return v.pointerHeld(1) ? 1 : 0;
        default: return 0;
        }
    }
    if (bit == 64 && toolUiActive_ && toolUi_ != nullptr)
        return toolUi_->pointerHeld(0) ? 1 : 0;
    return 0;
}

void AnimobInteractable1::runHook(const char* name, void (*call)(PixAnimobProductInteractable*))
{
    if (hooks_ == nullptr)
        return;
    // Each product call is bracketed by enterHook() and leaveHook(); step() writes the pair out
    // itself because its bracket also covers the standard actions.
    root_->enterHook(name);
    call(hooks_);
    root_->leaveHook();
}

// ---- the list ---------------------------------------------------------------------------------

bool AnimobInteractable1::addEntry(s32 slot, u32 flags, const StringId& name, bool quick, u8 extra)
{
    // A quick entry needs room in both the table and the quick list, a plain one only in the
    // table. The message is logged once per build, since updateInteractions() resets fullLogged_.
    const bool tableFull = entryCount_ >= AnimobInteractionEntriesMax;
    if (tableFull || (quick && quickCount_ >= AnimobQuickEntriesMax)) {
        if (!fullLogged_)
            ZLOG(sLog, 3, u"AnimobInteractable: doid %llu, the %ls is full; slot %d and any further entries are not added\n",
                 static_cast<unsigned long long>(root_->interactableDoid()),
                 tableFull ? u"interaction table" : u"quick list", static_cast<int>(slot));
        fullLogged_ = true;
        return false;
    }
    // The quick list holds positions in entries_, so the position is noted before entryCount_
    // moves on.
    if (quick)
        quickList_[quickCount_++] = entryCount_;
    // The limit is the highest slot plus one, not a count: slot 14 alone makes it 15. Negative
    // slots do not raise it, and entryAt() reaches them only through the quick list.
    if (slot >= 0 && static_cast<u32>(slot) + 1 > slotLimit_)
        slotLimit_ = static_cast<u32>(slot) + 1;
    Entry& e = entries_[entryCount_++];
    // The list is built every step, mostly with the names of the step before.
    if (!(e.name == name))
        e.name = name;
    e.flags = flags;
    e.slot = slot;
    e.quick = quick;
    e.extra = extra;
    return true;
}

PiWobAvatar* AnimobInteractable1::interactingAvatar()
{
    // The local avatar wins over whichever avatar last asked for the list.
    PiWobAvatar* local = root_->localAvatar();
    return local != nullptr ? local : rememberedAvatar_;
}

s32 AnimobInteractable1::seatRiddenBy(PiWobAvatar* avatar, s64 step)
{
    // Step 0 is treated as having no state to ask. The result is a seat index, so 0 is a valid
    // answer and callers compare with >= 0.
    if (avatar == nullptr || step == 0)
        return -1;
    const u64 doid = avatar->doid();
    for (u32 i = 0; i < root_->interactableSeatCount(); ++i)
        if (AnimobSeat* seat = root_->interactableSeat(i); seat != nullptr && seat->riderAt(step) == doid)
            return static_cast<s32>(i);
    return -1;
}

bool AnimobInteractable1::avatarActs(PiWobAvatar* avatar, s64 step)
{
    // Dereferences the avatar without a test; the caller has checked it.
    for (u32 i = 0; i < root_->interactableActionCount(); ++i)
        if (AnimobAction* action = root_->interactableAction(i); action != nullptr && action->actorAt(step) == avatar->doid())
            return true;
    return false;
}

bool AnimobInteractable1::ownerOnlySeatRefused(u32 seat, PiWobAvatar* avatar)
{
    // A missing avatar is refused like a stranger. The menu uses this to choose the title, and
    // perform() uses it to refuse the seat.
    return root_->locked() && root_->lockable() && root_->seatOwnerOnly(seat) &&
           (avatar == nullptr || avatar->doid() != root_->interactableOwner());
}

// A locked, lockable object is picked up only by its owner or an avatar with the privilege.
bool AnimobInteractable1::mayPickUpLocked(PiWobAvatar* avatar)
{
    const u64 doid = avatar->doid();
    if (!root_->locked() || !root_->lockable() || doid == root_->interactableOwner() || DoidIsAdministrator(doid))
        return true;
    // The privileges are fetched only when ownership and lock state have not already settled the
    // answer.
    u32 words[2] = {0, 0};
    avatar->privileges(words);
    return (words[0] & CarryLockedPrivilege) != 0;
}

// Walks the fixed slots: 0 leaves a seat, 1 to 5 are seats 0 to 4, 6 to 9 are actions 0 to 3, 10
// to 13 are the grab commands, then come about and lock. A slot that is not offered leaves a gap
// instead of moving the later ones up, so a slot number keeps its meaning from step to step.
// Further seats and actions get no standard slot.
void AnimobInteractable1::addStandardSlots(PiWobAvatar* avatar)
{
    const s64 step = root_->interactableStep();
    const bool owner = avatar != nullptr && avatar->doid() == root_->interactableOwner();
    const s32 ridden = seatRiddenBy(avatar, step);
    // Whether the avatar performs one of the actions, asked once for all four action slots.
    const bool acting = avatar != nullptr && step != 0 && root_->interactableActionCount() > 0 && avatarActs(avatar, step);
    // It lives outside the branches because name may point at it until addEntry() has copied the
    // text.
    StringId made;  // a name made for this build (a command's text)
    for (s32 slot = 0; slot < StandardSlots; ++slot) {
        const StringId* name = nullptr;
        u8 extra = 0;
        bool offered = false;
        if (slot == SlotLeaveSeat) {
            if (ridden >= 0) {
                AnimobSeat* seat = root_->interactableSeat(static_cast<u32>(ridden));
                bool shown = false;
                // Asked even when the seat has a title of its own, because the call also tells
                // whether leaving is offered.
                made = seat->seatHelper()->interactable()->interaction(1, avatar, &shown);
                offered = shown;
                name = !seat->getOffTitleId().isNull() ? &seat->getOffTitleId() : &made;
            }
        } else if (slot >= SlotFirstSeat && slot < SlotFirstAction) {
            const u32 index = static_cast<u32>(slot - SlotFirstSeat);
            AnimobSeat* seat = index < root_->interactableSeatCount() ? root_->interactableSeat(index) : nullptr;
            // Sitting down is offered only to an avatar that has a rider interface and is not
            // already in one of this object's seats.
            if (seat != nullptr && seat->seatHelper() != nullptr && RiderOf(avatar) != nullptr && ridden < 0) {
                // The seat's command word is needed only for a seat without a title of its own.
                DswobSeatHelper* helper = seat->seatHelper();
                offered = helper->interactionShown(0, avatar);
                name = &seat->getOnTitleId();
                // A seat kept for the owner stays in the menu under its locked title, marked by
                // extra 1; perform() is what refuses it. Without a locked title it looks like any
                // other seat.
                if (ownerOnlySeatRefused(index, avatar) && !seat->lockedTitleId().isNull()) {
                    name = &seat->lockedTitleId();
                    extra = 1;
                }
                if (name->isNull()) {
                    bool shown = false;
                    made = helper->interactable()->interaction(0, avatar, &shown);
                    // The command and the seat's name, as "%s %s" makes them, in at most 255 characters.
                    std::u16string joined = Text(made) + u" " + seat->name();
                    if (joined.size() > 255)
                        joined.resize(255);
                    made = StringId(joined.c_str());
                    name = &made;
                }
            }
        } else if (slot >= SlotFirstAction && slot < SlotFirstAction + 4) {
            const u32 index = static_cast<u32>(slot - SlotFirstAction);
            AnimobAction* action = index < root_->interactableActionCount() ? root_->interactableAction(index) : nullptr;
            PiWobPresence* presence = PresenceOf(avatar);
            // An action is offered only while nobody performs it, the avatar performs none of the
            // others, and the action itself agrees to start. Slot 7, for example, is action 1.
            if (action != nullptr && presence != nullptr && step != 0 && !acting && action->actorAt(step) == 0 &&
                action->mayStart(step, presence)) {
                offered = true;
                name = &action->menuName();
            }
        } else if (slot >= SlotFirstGrab && slot < SlotFirstGrab + 4) {
            PiWobInteractable* grab = root_->grabInteractable();
            // The lock restricts only picking up; the other three grab commands are left to the
            // grab helper's own answer.
            if (grab != nullptr && avatar != nullptr && (slot != SlotFirstGrab || mayPickUpLocked(avatar))) {
                bool shown = false;
                // Slot 12, for example, asks for GrabCommands[2], which is command 3.
                made = grab->interaction(GrabCommands[slot - SlotFirstGrab], avatar, &shown);
                offered = shown;
                name = &made;
            }
        } else if (slot == SlotAbout) {
            if (root_->interactableProductId() != 0) {
                offered = true;
                static const StringId about(u"About");
                name = &about;
            }
        } else if (slot == SlotLock) {
            AnimobSeat* first = root_->interactableSeatCount() > 0 ? root_->interactableSeat(0) : nullptr;
            // Only the owner sees this entry, and only on an object with a first seat, since that
            // seat supplies both titles.
            if (first != nullptr && root_->doesUnlock() && owner && (root_->locked() || root_->lockable())) {
                offered = true;
                name = root_->locked() ? &first->unlockTitleId() : &first->lockTitleId();
            }
        }
        if (!offered)
            continue;
        addEntry(slot, ShowKind0 | ShowKind1, name != nullptr ? *name : StringIdNull, false, extra);
    }
}

void AnimobInteractable1::updateInteractions(PiWobAvatar* avatar)
{
    const s64 step = root_->interactableStep();
    // The first caller in a step decides the avatar the list is built for; later calls in that
    // step get the same list whatever avatar they pass.
    if (step == lastUpdated_)
        return;
    if (root_->localAvatar() == nullptr)
        rememberedAvatar_ = avatar;
    // Set before the hook runs, so a product that queries its own list while building it does not
    // start a second build. It also means that a list left empty below stays empty for the rest of
    // the step.
    lastUpdated_ = step;
    ++builds_;
    entryCount_ = 0;
    quickCount_ = 0;
    slotLimit_ = 0;
    fullLogged_ = false;
    menuTitle_.clear();
    if (!initialized_ || !root_->interactionsAvailable())
        return;
    addStandardSlots(interactingAvatar());
    // Runs after the standard slots are in place, so the product can rename or reflag them with
    // setInteraction().
    runHook("updateInteractions", [](PixAnimobProductInteractable* h) { h->updateInteractions(); });
}

// Maps a menu index to an entry: quick entries come first, then the slots by number. With two
// quick entries, index 1 is the second of them, index 2 is slot 0 and index 16 is slot 14. A slot
// without a plain entry gives null.
const AnimobInteractable1::Entry* AnimobInteractable1::entryAt(int index) const
{
    if (index < 0)
        return nullptr;
    if (static_cast<u32>(index) < quickCount_)
        return &entries_[quickList_[index]];
    // Quick entries are passed over in the search below, so they do not appear a second time under
    // their slot.
    const s32 slot = index - static_cast<s32>(quickCount_);
    for (u32 i = 0; i < entryCount_; ++i)
        if (entries_[i].slot == slot && !entries_[i].quick)
            return &entries_[i];
    return nullptr;
}

void AnimobInteractable1::setInteraction(s32 slot, u32 flags, const StringId& name)
{
    // The first entry with the slot is changed, quick or not; only when there is none is a new
    // plain entry added.
    for (u32 i = 0; i < entryCount_; ++i) {
        if (entries_[i].slot != slot)
            continue;
        entries_[i].name = name;
        if (flags != KeepFlags)
            entries_[i].flags = flags;
        return;
    }
    // There are no flags to keep for an entry that does not exist, so a pure rename adds nothing.
    if (flags == KeepFlags)
        return;
    addEntry(slot, flags, name, false, 0);
}

void AnimobInteractable1::addInteraction(s32 code, u32 flags, const StringId& name, bool quick)
{
    if (flags == 0)
        return;
    // Product codes are stored as slots with the offset taken off, and executeNthInteraction()
    // puts it back for slots from 16 up. A code that lands below 16 comes back as a standard code.
    addEntry(code - AnimobProductCodeOffset, flags, name, quick, 0);
}

// ---- PiWobInteractable --------------------------------------------------------------------------

int AnimobInteractable1::numInteractions(PiWobAvatar* avatar)
{
    updateInteractions(avatar);
    // This is the range of valid indices, not the number of entries. One quick entry in slot 20
    // gives 1 + 21 = 22, and callers must expect most of those to be gaps.
    return static_cast<int>(quickCount_ + slotLimit_);
}

StringId AnimobInteractable1::nthInteraction(int menuKind, int index, PiWobAvatar* avatar, bool* offered, u8* extra)
{
    updateInteractions(avatar);
    *offered = false;
    *extra = 0;
    const Entry* e = entryAt(index);
    if (e == nullptr)
        return StringId();
    // Menu kinds 0 and 1 test bits 1 and 2; any other kind is offered nothing. The extra value is
    // filled in even when the entry is not offered.
    const u32 wanted = menuKind == 0 ? ShowKind0 : menuKind == 1 ? ShowKind1 : 0;
    *offered = wanted != 0 && (e->flags & wanted) != 0;
    *extra = e->extra;
    return *offered ? e->name : StringId();
}

StringId AnimobInteractable1::interaction(int index, PiWobAvatar* avatar, bool* shown)
{
    u8 extra = 0;
    return nthInteraction(0, index, avatar, shown, &extra);
}

bool AnimobInteractable1::executeNthInteraction(int index, PiWobAvatar* avatar)
{
    updateInteractions(avatar);
    const Entry* e = entryAt(index);
    if (e == nullptr)
        return false;
    // Slot 14 is recorded as 14, while slot 16 becomes 16 plus the product offset, which perform()
    // ignores. True means the choice was recorded, not that it was carried out.
    chosenCode_ = e->slot < StandardSlots ? e->slot : e->slot + AnimobProductCodeOffset;
    chosenAvatar_ = avatar;
    // Chosen after this step ran: the component steps again, so it is performed in this very step.
    if (lastStepped_ == root_->interactableStep())
        step();
    return true;
}

bool AnimobInteractable1::executeNamedInteraction(const StringId& name, PiWobAvatar* avatar)
{
    if (!(name == UseName())) {
        ZLOG(sLog, 3, u"AnimobInteractable::executeNamedInteraction does not take interaction %ls\n",
             name.chars() != nullptr ? name.chars() : u"");
        return false;
    }
    // Only recorded here; unlike a chosen entry it does not run step() again, and a second request
    // before then replaces the first.
    namedInteraction_ = name;
    namedAvatar_ = avatar;
    return true;
}

bool AnimobInteractable1::highlightAnchor(int kind, PixWobHighlightContext* context, Triple* point)
{
    if (root_->interactableStep() == 0 || (kind != 0 && kind != 1))
        return false;
    Triple at;
    if (!root_->interactablePosition(&at))
        return false;
    // Kind 0 moves the point half the direction vector along: (1, 2, 3) with direction (0, 0, 1)
    // gives (1, 2, 3.5). Kind 1, or a missing context or direction, keeps the object's position.
    if (kind == 0 && context != nullptr) {
        if (PixWobHighlightDirection* direction = context->direction()) {
            const Triple v = direction->highlightDirection();
            at = Triple(at.x() + 0.5 * v.x(), at.y() + 0.5 * v.y(), at.z() + 0.5 * v.z());
        }
    }
    *point = at;
    return true;
}

int AnimobInteractable1::defaultInteraction(PiWobAvatar* avatar)
{
    updateInteractions(avatar);
    if (entryCount_ == 0)
        return -1;
    // The result is a menu index. With quick entries it is 0, the first of them; without any,
    // index and slot are the same number, so the first entry's slot serves.
    return quickCount_ == 0 ? entries_[0].slot : 0;
}

StringId AnimobInteractable1::objectName(bool flag)
{
    if (flag) return StringId();
    return StringId(!menuTitle_.empty() ? menuTitle_.c_str() : root_->interactableName().c_str());
}

char* AnimobInteractable1::interactableName(char* buffer, u32 length)
{
    // With no room at all not even the terminator is written.
    if (length == 0)
        return buffer;
    const std::u16string name = root_->interactableName();
    u32 n = 0;
    for (char16_t c : name) {
        // Keeps one place for the terminator and stops at 128 characters: a length of 4 turns
        // "Lamp" into "Lam".
        if (n + 1 >= length || n >= 128)
            break;
        buffer[n++] = c < 0x80 ? static_cast<char>(c) : '?';
    }
    buffer[n] = 0;
    return buffer;
}

// ---- requests ---------------------------------------------------------------------------------

s32 AnimobInteractable1::takeChosenInteraction(PiWobAvatar** avatar)
{
    const s32 code = chosenCode_;
    PiWobAvatar* who = chosenAvatar_;
    // Cleared on every call, so the choice is handed out once. A product that takes it in its own
    // step thereby keeps step() from performing it.
    chosenCode_ = -1;
    chosenAvatar_ = nullptr;
    if (code < 0 || who == nullptr) {
        *avatar = nullptr;
        return -1;
    }
    *avatar = who;
    return code;
}

bool AnimobInteractable1::acceptNamedInteraction(const StringId& name)
{
    if (!(name == UseName()))
        return false;
    // Only the name is set. If no avatar is recorded, the name still makes the product's step run,
    // but step() then drops the request.
    namedInteraction_ = name;
    return true;
}

StringId AnimobInteractable1::takeNamedInteraction(PiWobAvatar** avatar)
{
    const StringId name = namedInteraction_;
    PiWobAvatar* who = namedAvatar_;
    // Taking the request also stops step() from acting on "use" afterwards.
    namedInteraction_ = StringId();
    namedAvatar_ = nullptr;
    *avatar = who;
    return who != nullptr ? name : StringId();
}

void AnimobInteractable1::avatarDeleted(PiWobAvatar* avatar)
{
    // The stored pointers must not outlive the avatar. The code or name may stay behind, because
    // without an avatar it is discarded when taken or performed.
    if (chosenAvatar_ == avatar)
        chosenAvatar_ = nullptr;
    if (namedAvatar_ == avatar)
        namedAvatar_ = nullptr;
    if (rememberedAvatar_ == avatar)
        rememberedAvatar_ = nullptr;
}

// ---- chat -------------------------------------------------------------------------------------

void AnimobInteractable1::enableChat()
{
    // step() starts listening right after the initialize hook if chat is enabled by then. It also
    // keeps the product's step running without any other reason.
    chatEnabled_ = true;
    chatBuffer_.clear();
    chatSpeaker_ = 0;
    // Squared, to spare a square root: a range of 50, so a speaker 30 and 40 away on two axes is
    // just within it.
    chatRangeSquared_ = 2500.0;
}

void AnimobInteractable1::onChat(u64 speaker, const std::u16string& text)
{
    if (!chatEnabled_ || root_->interactableHeld())
        return;
    Triple here, there;
    if (!root_->interactablePosition(&here) || !root_->positionOfDoid(speaker, &there))
        return;
    Triple d;
    d.setToDifference(there, here);
    // Lines from too far away leave the previous line in place; an accepted one replaces it, so
    // only the latest line in a step is kept.
    if (d.lengthSquared() > chatRangeSquared_)
        return;
    // The line is kept as text, never read as a format; room for 254 characters and the end.
    chatBuffer_ = text.substr(0, AnimobChatLengthMax - 1);
    chatSpeaker_ = speaker;
}

void AnimobInteractable1::onAccMessageLine(u64 pilotDoid, const WChar* line)
{
    if (line != nullptr)
        onChat(pilotDoid, std::u16string(line));
}

void AnimobInteractable1::listenToChat()
{
    PixEnvironment* environment = root_->interactableEnvironment();
    if (chatSender_ != nullptr || environment == nullptr)
        return;
    auto* sender = static_cast<PixAccMessageSender*>(environment->variable(AccMessageSenderEnvName));
    if (sender == nullptr)
        return;
    sender->addMessageListener(this);
    // Both are set together, because stopListeningToChat() reads the environment whenever a sender
    // is set.
    chatSender_ = sender;
    chatEnvironment_ = environment;
}

void AnimobInteractable1::stopListeningToChat()
{
    // A sender the environment no longer publishes is gone or going: nothing to tell it.
    if (chatSender_ != nullptr && chatEnvironment_->variable(AccMessageSenderEnvName) == chatSender_)
        chatSender_->removeMessageListener(this);
    chatSender_ = nullptr;
    chatEnvironment_ = nullptr;
}

bool AnimobInteractable1::heardChat(std::u16string* text, u64* speaker) const
{
    // The speaker doubles as the mark that a line is waiting. step() zeroes it after the product's
    // step, so each line is heard in one such step.
    if (chatSpeaker_ == 0)
        return false;
    *text = chatBuffer_;
    *speaker = chatSpeaker_;
    return true;
}

// ---- the step ---------------------------------------------------------------------------------

void AnimobInteractable1::perform(s32 code, PiWobAvatar* avatar)
{
    // Codes from 16 up belong to the product and end here if it did not take them.
    if (avatar == nullptr || code < 0 || code >= StandardSlots)
        return;
    const s64 step = root_->interactableStep();
    if (code == SlotLeaveSeat) {
        // The seat is looked up again, since the avatar may have left or changed it after the menu
        // was built.
        const s32 ridden = seatRiddenBy(avatar, step);
        if (ridden >= 0)
            root_->interactableSeat(static_cast<u32>(ridden))->seatHelper()->interactable()->executeNthInteraction(1, avatar);
    } else if (code >= SlotFirstSeat && code < SlotFirstAction) {
        const u32 index = static_cast<u32>(code - SlotFirstSeat);
        AnimobSeat* seat = index < root_->interactableSeatCount() ? root_->interactableSeat(index) : nullptr;
        // The menu may have offered this seat under its locked title; the refusal takes effect
        // here.
        if (seat != nullptr && seat->seatHelper() != nullptr && !ownerOnlySeatRefused(index, avatar))
            seat->seatHelper()->interactable()->executeNthInteraction(0, avatar);
    } else if (code >= SlotFirstAction && code < SlotFirstAction + 4) {
        const u32 index = static_cast<u32>(code - SlotFirstAction);
        AnimobAction* action = index < root_->interactableActionCount() ? root_->interactableAction(index) : nullptr;
        if (action != nullptr && action->actionHelper() != nullptr)
            action->actionHelper()->requestStart(0, PresenceOf(avatar));
    } else if (code >= SlotFirstGrab && code < SlotFirstGrab + 4) {
        PiWobInteractable* grab = root_->grabInteractable();
        // The lock is tested again because it may have changed between the menu and the choice.
        if (grab != nullptr && (code != SlotFirstGrab || mayPickUpLocked(avatar)))
            grab->executeNthInteraction(GrabCommands[code - SlotFirstGrab], avatar);
    } else if (code == SlotAbout) {
        root_->showAbout(root_->interactableDoid());
    } else if (code == SlotLock) {
        // Ownership is checked again, and the request is the opposite of the present state: 0 when
        // locked, 1 when not.
        if (avatar->doid() == root_->interactableOwner())
            root_->requestLock(root_->locked() ? 0 : 1);
    }
}

bool AnimobInteractable1::goalOrientationAdvice(SuiGoalOrientationOutput* advice)
{
    if (root_ == nullptr || root_->interactableStep() == 0)
        return false;
    // Advice lasts only while the step that produced it is in the root's window; after that it
    // stays invalid until the product advises again.
    if (!root_->stepInWindow(adviceStep_)) {
        adviceValid_ = false;
        return false;
    }
    *advice = advice_;
    return adviceValid_;
}

// Until the object is configured nothing happens; the first step after that only initializes, and
// the product's own step can run from the next call on. It returns 1 on every path.
int AnimobInteractable1::step()
{
    const s64 now = root_->interactableStep();
    if (hooks_ == nullptr) {
        lastStepped_ = now;
        return 1;
    }
    if (!initialized_) {
        if (root_->interactableConfigured()) {
            // Made before the initialize hook, so the helper already exists when the product sets
            // itself up.
            if (root_->hasDriverSeat() && vehicleUi_ == nullptr) {
                vehicleUi_ = std::make_unique<SwobVehicleUiHelper>();
                vehicleUi_->setUser(this);
                vehicleUi_->setCruiseMode(2);
                vehicleUi_->setAlternateAction(false);
                vehicleUi_->setEnvironment(root_->interactableEnvironment());
                vehicleUi_->startOperating();
            }
            runHook("initialize", [](PixAnimobProductInteractable* h) { h->initialize(); });
            // Set after the hook, so a list requested from inside it is still empty.
            initialized_ = true;
            if (chatEnabled_)
                listenToChat();
        }
    } else if (root_->localAvatar() != nullptr && root_->interactionsAvailable()) {
        const bool riding = seatRiddenBy(interactingAvatar(), now) >= 0;
        // A product's step runs while it is shown in a hand, listens to chat, has a choice to
        // perform, or its menu's avatar rides it.
        if (root_->grabShownInHand() || chatEnabled_ || chosenCode_ >= 0 || !namedInteraction_.isNull() || riding) {
            root_->enterHook("step");
            // The product advises anew at each of its steps.
            advice_.clear();
            adviceValid_ = false;
            // Stamped before the hook, so advice given there counts from this step.
            adviceStep_ = now;
            hooks_->step();
            // The product has had its chance to read the line.
            chatSpeaker_ = 0;
            // The product's step ran first and may have taken the choice; what is left is tried
            // once and then dropped, whether or not it did anything.
            if (chosenCode_ >= 0) {
                perform(chosenCode_, chosenAvatar_);
                chosenCode_ = -1;
                chosenAvatar_ = nullptr;
            }
            // "use": the avatar takes a tool into its hand, anything else it picks up.
            if (!namedInteraction_.isNull() && namedAvatar_ != nullptr) {
                if (PiWobCarriable* carriable = root_->grabCarriable()) {
                    if (root_->isTool())
                        carriable->requestToHand(namedAvatar_->doid());
                    else
                        carriable->requestPickUp(namedAvatar_->doid());
                }
            }
            // Dropped even when there was no avatar or nothing to carry, so the request is not
            // retried every step.
            namedInteraction_ = StringId();
            namedAvatar_ = nullptr;
            root_->leaveHook();
        }
    }
    // Written last, so that a choice executed from a hook during the first run of this step finds
    // an older value and does not enter step() again; the code above picks it up instead.
    lastStepped_ = now;
    return 1;
}
