/*
 * Runs one seat of an experience, from the request to join until the last trace of the avatar is
 * gone. Two ids carry the state: occupant_ is who the seat belongs to, riderDoid_ is whose avatar
 * the seat is driving, and the two differ while someone arrives or leaves. setOccupant() changes
 * the first at once; step(), called as time passes, brings the second after it through takeRider()
 * and clearRider(). Outside objects are looked up again at use and mostly called through
 * FidGuardedCall, so preset locals decide what a failed call means. Requests to join or leave go
 * out as events through the owner.
 */
#include "Experience/ExperienceSlot.h"

#include "Experience/ExperienceFramework1.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PiWobRider.h"
#include "Acc/PixAccChatMates.h"
#include "Av3/PixAvatarLooks.h"
#include "ControlPanel/SpeedControlPanelManager.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Emoticon/EmoticonAssetManager.h"
#include "Env/EnvAccessors.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"
#include "Swob/SwobVehicleUiHelper.h"
#include "Experience/ExperienceTexts.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Experience/ExperienceLog.h"
#include "TimeApi/WobClock.h"
#include "World/PixWobPresenceDirectory.h"
#include "Zamta/InterfaceStringId.h"

namespace {
using namespace experience_log;
LogFacilityHandle sLog(u"Experience");
}

ExperienceSlot::ExperienceSlot(ExperienceFramework1* owner, int index) : owner_(owner), index_(index)
{
    // The instance holds two members, the rider and the reference it is placed against. The slot
    // owns it until the destructor calls deleteMe().
    animation_ = NewAnimationInstance();
    riderMember_ = animation_->addMember();
    referenceMember_ = animation_->addMember();
    animation_->setUser(&animationUser_);
}

ExperienceSlot::~ExperienceSlot()
{
    unregisterChatMate();
    // The pointer is cleared before deleteMe(), so anything that reaches back into the slot during
    // the deletion finds no animation. The emoticon below is let go in the same way.
    if (PixAnimationInstance* animation = animation_) {
        animation_ = nullptr;
        animation->deleteMe();
    }
    detachVehicleUi();
    dropPresence();
    if (PixEmoticonAsset* e = emoticon_) {
        emoticon_ = nullptr;
        FidGuardedCall(e, [&] { e->releaseEmoticonAsset(); });
    }
}

namespace {
// A null or empty text takes the fallback, and a null fallback gives an empty string. The result
// keeps at most NameUnits - 1 units, which leaves room for a terminator in a buffer of NameUnits.
std::u16string CutName(const WChar* text, const WChar* fallback)
{
    std::u16string out = text && text[0] ? text : (fallback ? fallback : u"");
    if (out.size() > ExperienceSlot::NameUnits - 1)
        out.resize(ExperienceSlot::NameUnits - 1);
    return out;
}
}  // namespace

void ExperienceSlot::setJoinAnimName(const WChar* prefix, const WChar* name)
{
    joinAnimPrefix_ = CutName(prefix, u"av");
    joinAnimName_ = CutName(name, nullptr);
}

void ExperienceSlot::setLeaveAnimName(const WChar* prefix, const WChar* name)
{
    leaveAnimPrefix_ = CutName(prefix, u"av");
    leaveAnimName_ = CutName(name, nullptr);
}

// Only drops the old asset and notes the names. The load needs a rider to resolve the file name,
// so it waits for the next step() that has one.
void ExperienceSlot::setEmoticonFileName(const WChar* category, const WChar* file)
{
    if (PixEmoticonAsset* e = emoticon_) {
        emoticon_ = nullptr;
        FidGuardedCall(e, [&] { e->releaseEmoticonAsset(); });
    }
    emoticonCategory_ = CutName(category, u"experience");
    emoticonFile_ = CutName(file, nullptr);
    emoticonPending_ = true;
}

// Without an argument the seat's present rider is used; acceptsRider() passes one that is not
// seated yet. On every early return the emoticon already held stays in place.
void ExperienceSlot::loadEmoticon(PiWobRider* rider)
{
    auto* manager = static_cast<PixEmoticonAssetManager*>(
        owner_->environment() ? owner_->environment()->variable(EmoticonAssetManagerEnvName()) : nullptr);
    PixExperienceRiders* riders = owner_->services().riders;
    if (!rider)
        rider = riderDoid_ != 0 && riders ? riders->riderOf(riderDoid_) : nullptr;
    if (!manager || !rider || emoticonCategory_.empty() || emoticonFile_.empty())
        return;
    WChar name[SkuteAssetNameUnits] = {};
    // Only 0 counts as success. Starting from another value makes a missing presence, a missing
    // name face or a failed call end as no name made.
    int made = 3;
    FidGuardedCall(rider, [&] {
        PiWobPresence* presence = rider->riderPresence();
        auto* names = presence ? static_cast<PixSkuteAssetNameInfo*>(presence->presenceQueryInterface(
                                     InterfaceStringId<PixSkuteAssetNameInfo>(), -1))
                               : nullptr;
        if (names)
            made = names->emoticonFileName(emoticonCategory_.c_str(), emoticonFile_.c_str(), name);
    });
    if (made != 0)
        return;
    name[SkuteAssetNameUnits - 1] = 0;
    PixEmoticonAsset* asset = nullptr;
    FidGuardedCall(manager, [&] { asset = manager->getEmoticonAsset(name); });
    if (!asset)
        return;
    // The new asset is stored before the old one is released, so emoticon_ never points to a
    // released asset.
    PixEmoticonAsset* previous = emoticon_;
    emoticon_ = asset;
    if (previous)
        FidGuardedCall(previous, [&] { previous->releaseEmoticonAsset(); });
}

// Null gives an empty string, and a text of 40 units keeps its first 31.
std::u16string ExperienceSlot::Cut(const WChar* text)
{
    std::u16string out = text ? text : u"";
    if (out.size() > 31)
        out.resize(31);
    return out;
}

s64 ExperienceSlot::now() const
{
    return owner_->now();
}

void ExperienceSlot::setOccupant(u64 doid, u64 step)
{
    // The same avatar and step may be reported repeatedly; without this test each repeat would
    // restart the turn and reset the join step.
    if (doid == occupant_ && step == occupantStep_)
        return;
    const bool sob = owner_->diraType() == ExperienceSob;
    const bool avatarChanged = doid != occupant_;
    // A newcomer does not inherit the generic data of the avatar before it. The same avatar with a
    // new step keeps its data.
    if (sob && doid != occupant_ && doid != 0)
        owner_->resetAvatarGenericData(index_);
    // The leave is announced while occupant_ still names the old avatar, and wasPilot is read
    // before the pilot slot is cleared, since afterwards the answer would be lost.
    if (occupant_ != 0 && doid != occupant_) {
        quietRejoin_ = false;
        const u64 old = occupant_;
        const bool wasPilot = owner_->seatedPilotSlot() == index_;
        owner_->notifyLeave(index_, old, wasPilot);
        if (wasPilot)
            owner_->setPilotSlot(-1);
        owner_->requestBalloonRefresh();
    }
    // Compared with the old occupant_, so this must come before the assignment below. The watch
    // survives only when the same avatar gets a new step.
    if (doid == 0 || doid != occupant_)
        riderWatched_ = false;
    occupant_ = doid;
    occupantStep_ = step;
    // A leaveStep_ of 0 means that no leave is under way; step() plays the leave animation only
    // for a value other than 0.
    if (doid != 0) {
        joinStep_ = static_cast<s64>(step);
        leaveStep_ = 0;
    } else {
        leaveStep_ = static_cast<s64>(step);
    }
    blurKind_ = BlurNone;
    beginTurn(ExperienceTurnShortest, true, TurnResetSteps, 0, 0.0);
    occupiedSince_ = owner_->platformTime();
    lookUpName();
    if (sob && avatarChanged)
        owner_->maybeSyncMembershipWithOidprops();
}

void ExperienceSlot::lookUpName()
{
    // The placeholder stays for an empty seat, without a directory, or while the name is unknown.
    occupantName_ = u"???";
    PixExperienceMessages* directory = owner_->services().messages;
    WChar name[32];
    if (occupant_ != 0 && directory && directory->avatarName(occupant_, name, 32))
        occupantName_ = name;
}

// More than a question: when there is a controller, a yes also prepares the join animation and the
// emoticon and asks for a new look at the camera.
bool ExperienceSlot::acceptsRider(s64 step, PiWobRider* rider)
{
    if (!owner_->enabled() || !rider)
        return false;
    if (riderDoid_ != 0 && static_cast<s64>(occupantStep_) <= step)
        return false;
    if (occupant_ != 0)
        return false;
    const u64 doid = rider->riderDoid();
    // Both ids of the other slots are compared, so an avatar that has given up another seat but is
    // still being released from it is refused too.
    for (int i = 0; i < owner_->slotCount(); ++i) {
        ExperienceSlot* other = owner_->slot(i);
        if (other != this && other && (other->occupant() == doid || other->riderDoid() == doid))
            return false;
    }
    // Made ready ahead of the join; a rider still leaving keeps his own animation and emoticon
    // until his seat is released (the join makes them ready again).
    if (owner_->controller()) {
        if (riderDoid_ == 0) {
            prepareAnimation(rider, joinAnimPrefix_, joinAnimName_);
            loadEmoticon(rider);
        }
        owner_->markCameraReevaluation();
    }
    return true;
}

// Nothing changes in the slot here. The seat is taken only when setOccupant() is called with the
// avatar.
void ExperienceSlot::requestJoin(PiWobRider* rider)
{
    if (!rider)
        return;
    ExperienceFrameworkDeve e{};
    e.code = ExperienceFrameworkDeveCodeJoin;
    e.join.slot = index_;
    e.join.who = rider->riderDoid();
    const WobClock* clock = owner_->services().clock;
    const s32 latency = clock ? clock->uiLead : 0;
    // The latency is held to 0 to 31: a lead of 40 steps goes out as 31 and a negative one as 0.
    e.join.latency = static_cast<u32>(latency < 0 ? 0 : latency > 31 ? 31 : latency);
    owner_->sendEvent(e);
}

void ExperienceSlot::requestLeave(bool remove, bool ban)
{
    // The waiting time holds back only repeats for a seat that is already empty here. While there
    // is an occupant the request always goes out.
    if (occupant_ == 0 && now() < nextLeaveResend_)
        return;
    const WobClock* clock = owner_->services().clock;
    // The leave lies far enough ahead for the latency allowance and the leave lead. With now at
    // 5000, a uiLead of 4 and a leave lead of 20 it is step 5025; the events below carry its low
    // 12 bits, 929.
    const s64 leaveStep = now() + (clock ? clock->uiLead : 0) + leaveLead() + 1;
    ExperienceFrameworkDeve e{};
    // A removal is only asked for, and the occupant stays until the answer changes the slot. An
    // ordinary leave, below, empties the seat here without waiting.
    if (remove) {
        e.code = ExperienceFrameworkDeveCodeRemove;
        e.remove.slot = index_;
        e.remove.step = static_cast<u32>(leaveStep) & 0xFFF;
        e.remove.ban = ban ? 1 : 0;
        owner_->sendEvent(e);
        return;
    }
    e.code = ExperienceFrameworkDeveCodeLeave;
    e.leave.slot = index_;
    e.leave.step = static_cast<u32>(leaveStep) & 0xFFF;
    owner_->sendEvent(e);
    nextLeaveResend_ = now() + LeaveResendSteps;
    // Takes the full step, not the 12 bits of the event. Since it lies ahead, step() keeps driving
    // the rider and plays the leave until it is reached.
    setOccupant(0, static_cast<u64>(leaveStep));
}

void ExperienceSlot::takeRider(PiWobRider* rider)
{
    // On failure riderDoid_ is left alone and so still differs from occupant_, which makes step()
    // try again.
    if (!acquireRiderControl(rider))
        return;
    // Must be set before avatarControls() and registerChatMate(), which both find the avatar
    // through it.
    riderDoid_ = rider->riderDoid();
    pilot_ = riderDoid_ == owner_->services().pilotDoid && riderDoid_ != 0;
    joining_ = true;
    if (PixAccExperienceControls* controls = avatarControls()) {
        const s64 idle = owner_->mouseIdleTime();
        FidGuardedCall(controls, [&] {
            controls->setExperienceController(&relay_);
            controls->setMouseIdleTime(idle);
        });
        registerChatMate();
    }
    // A seat set standing before its rider came stands the rider on the floor now.
    if (standing())
        updateSeatPoint();
    if (pilot_) {
        adviseBalloons();
        owner_->showLeaveHelperTag();
    }
    if (owner_->controller())
        loadEmoticon();
    owner_->notifyStartJoin(index_, riderDoid_, pilot_);
    startJoinAnimation(rider);
}

// Gives back everything takeRider() and the steps after it set up. riderPresent tells whether the
// rider object still exists; without it the avatar's controls are not called.
void ExperienceSlot::clearRider(bool riderPresent)
{
    unregisterChatMate();
    if (riderPresent)
        avatarControlsLeft();
    releaseBalloons();
    detachVehicleUi();
    // Has to run while riderDoid_ is still set: with 0 it would change the flag but neither clear
    // the spa in the avatar's looks nor report the stop.
    setSpaEnabled(false);
    killDinRequests(riderPresent);
    riderDoid_ = 0;
    pilot_ = false;
    joining_ = false;
}

namespace {
PixAccChatMates* ChatMates(PixEnvironment* environment)
{
    return environment ? static_cast<PixAccChatMates*>(environment->variable(ExperienceWordsInstance().chatMateManager))
                       : nullptr;
}
}  // namespace

// Exclusion mode 1 keeps outsiders out of the seated avatars' chat, 2 lets them in; otherwise the
// experience's own setting holds.
void ExperienceSlot::registerChatMate()
{
    PixAccChatMates* mates = ChatMates(owner_->environment());
    if (!mates || riderDoid_ == 0)
        return;
    const int mode = owner_->exclusionMode();
    const bool exclusive = mode == 1 ? true : mode == 2 ? false : owner_->warehouse().excludeOutsiders;
    const u64 doid = riderDoid_;
    const void* experience = owner_;
    FidGuardedCall(mates, [&] { mates->setAttachedObject(doid, experience, exclusive); });
    // The id is kept apart from riderDoid_, so that unregisterChatMate() takes back exactly the
    // avatar that was registered.
    chatMate_ = doid;
}

void ExperienceSlot::unregisterChatMate()
{
    const u64 doid = chatMate_;
    if (doid == 0)
        return;
    // Cleared first, which makes a second call do nothing; the destructor and clearRider() can
    // both come here.
    chatMate_ = 0;
    PixAccChatMates* mates = ChatMates(owner_->environment());
    const void* experience = owner_;
    if (mates)
        FidGuardedCall(mates, [&] { mates->clearAttachedObject(doid, experience); });
}

void ExperienceSlot::adviseBalloons()
{
    PixAccChatBalloons* balloons = owner_->chatBalloons();
    if (!balloons)
        return;
    FidGuardedCall(balloons, [&] { balloons->setVisibilitySource(owner_->balloonAdvisor()); });
    balloonsAdvised_ = true;
}

// The balloons keep no advice of a seat the pilot left.
void ExperienceSlot::releaseBalloons()
{
    // Every departing rider passes here, but only the seat that set the visibility source may
    // clear it. Otherwise a passenger getting up would take the pilot's advice away.
    if (!balloonsAdvised_)
        return;
    balloonsAdvised_ = false;
    if (PixAccChatBalloons* balloons = owner_->chatBalloons())
        FidGuardedCall(balloons, [&] { balloons->setVisibilitySource(nullptr); });
}

void ExperienceSlot::finishJoin()
{
    owner_->requestBalloonRefresh();
    joining_ = false;
    // The flag is set by step() when the rider object vanished outside a join. It is used up by
    // this join, so the next one is announced normally.
    const bool quiet = quietRejoin_;
    quietRejoin_ = false;
    owner_->onSlotJoined(index_, riderDoid_, pilot_, quiet);
}

void ExperienceSlot::release()
{
    if (occupant_ != 0 && owner_->seatedPilotSlot() == index_)
        owner_->setPilotSlot(-1);
    PixExperienceRiders* riders = owner_->services().riders;
    clearRider(riderDoid_ != 0 && riders && riders->riderOf(riderDoid_));
}

// --- The seat's own faces ----------------------------------------------------------------------

void* ExperienceSlot::queryInterface(const StringId& name, s32 index)
{
    // The presence answers only to the seat's own part id, whereas the seat and collider faces
    // accept 0 or any negative index.
    if (name == InterfaceStringId<PiWobPresence>())
        return index == static_cast<s32>(partId_) ? static_cast<PiWobPresence*>(&presence_) : nullptr;
    if (name == InterfaceStringId<PiWobSeat>())
        return index <= 0 ? static_cast<PiWobSeat*>(&seat_) : nullptr;
    if (name == InterfaceStringId<PixGuiManNotifierSource>())
        return index == 0 ? static_cast<PixGuiManNotifierSource*>(&menu_) : nullptr;
    // In an automatic chat group an empty seat offers nothing to click. In all other cases the
    // menu answers, whatever the index.
    if (name == InterfaceStringId<PiWobInteractable>())
        return owner_->isAutoChatGroup() && occupant_ == 0 ? nullptr : static_cast<PiWobInteractable*>(&menu_);
    if (name == InterfaceStringId<PixRovivCollTester>())
        return index <= 0 ? static_cast<PixRovivCollTester*>(&collider_) : nullptr;
    if (void* advice = riderAdviceInterface(name, index))
        return advice;
    if (InterfaceQueryMatches<PixActivityFlagPositioner>(name, index))
        return static_cast<PixActivityFlagPositioner*>(&flagPositioner_);
    // The prop's other faces stay the prop's: answered here, its collision testers would meet
    // everything near the seat a second time.
    return nullptr;
}

u64 ExperienceSlot::SlotPresence::presenceDoid()
{
    return slot_->owner_->doid();
}

// Doid 0 gets the origin, no radius and the result 1. Any other doid gets the world position,
// PresenceRadius and 0; which one it is makes no difference.
int ExperienceSlot::SlotPresence::presencePositionAt(u64 doid, Triple* position, double* radius)
{
    if (doid == 0) {
        *position = Triple(0, 0, 0);
        *radius = 0.0;
        return 1;
    }
    *position = slot_->worldPosition_;
    *radius = PresenceRadius;
    return 0;
}

int ExperienceSlot::SlotPresence::presenceOrientationAt(u64 doid, FastOri* orientation)
{
    if (doid == 0) {
        *orientation = FastOri::identity();
        return 1;
    }
    *orientation = slot_->worldOrientation_;
    return 0;
}

PiWobRider* ExperienceSlot::Seat::localRider()
{
    PixExperienceRiders* riders = slot_->owner_->services().riders;
    // The rider may be held before its join step. With joinStep_ at 200 the answer is still null
    // at step 199 and the rider from step 200 on.
    if (slot_->riderDoid_ == 0 || slot_->now() < slot_->joinStep_ || !riders)
        return nullptr;
    return riders->riderOf(slot_->riderDoid_);
}

void ExperienceSlot::updatePresence()
{
    if (!poseChanged_)
        return;
    PixWobPresenceDirectory* space = owner_->services().presences;
    // poseChanged_ stays set on this return, so the pose is still entered once a directory is
    // available.
    if (owner_->isAutoChatGroup() || !space)
        return;
    if (!presenceNode_)
        FidGuardedCall(space, [&] { presenceNode_ = space->addPresence(&presence_); });
    if (presenceNode_)
        FidGuardedCall(space, [&] { space->updatePresence(presenceNode_, worldPosition_, DirectoryRadius); });
    poseChanged_ = false;
}

void ExperienceSlot::dropPresence()
{
    // The node is forgotten before it is removed, so repeated calls are harmless; step() makes one
    // each time in an automatic chat group.
    WobPresenceNode* node = presenceNode_;
    presenceNode_ = nullptr;
    PixWobPresenceDirectory* space = owner_->services().presences;
    if (node && space)
        FidGuardedCall(space, [&] { space->removePresence(node); });
}

// The order matters: a lost control empties the seat first, then the place is brought up to date,
// and only then are occupant_ and riderDoid_ compared. An occupied seat gains or keeps its rider;
// an empty one that still has a rider winds it down.
void ExperienceSlot::step()
{
    const bool sob = owner_->diraType() == ExperienceSob;
    const s64 current = now();
    if (emoticonPending_ && riderDoid_ != 0) {
        loadEmoticon();
        emoticonPending_ = false;
    }
    if (controlLostStep_ != 0 && occupant_ != 0) {
        // Taken and cleared before acting, so one loss empties the seat once. For ExperienceSob
        // the change goes through the owner's slot record, otherwise straight to this slot.
        const u64 at = controlLostStep_;
        controlLostStep_ = 0;
        if (sob)
            owner_->setWarehouseSlot(index_, 0, at);
        else
            setOccupant(0, at);
    }
    if (owner_->isAutoChatGroup()) {
        dropPresence();
        applySlotMap(current);
    }
    updatePresence();
    PixExperienceRiders* riders = owner_->services().riders;
    PiWobRider* rider = occupant_ != 0 && riders ? riders->riderOf(occupant_) : nullptr;
    if (occupant_ != 0) {
        if (!rider) {
            // The rider object is gone (or never came): its channels went with it.
            if (riderWatched_) {
                // A value below 1.0 means that the clock is not running, so the first step without
                // the rider starts it and later ones leave it alone. Finding the rider again sets
                // it back to 0.
                if (sob && riderLostTime_ < 1.0)
                    riderLostTime_ = owner_->platformTime();
                // An avatar that was not in the middle of joining when its object vanished will
                // not be announced as a new arrival when it returns.
                if (!joining_)
                    quietRejoin_ = true;
                riderWatched_ = false;
            }
            if (riderDoid_ != 0 || skeleton_)
                clearRider(false);
        } else {
            if (!riderWatched_) {
                riderWatched_ = true;
                riderLostTime_ = 0.0;
            }
            if (riderDoid_ != occupant_) {
                // The former rider has to be let go first, because takeRider() overwrites
                // riderDoid_, the only way to find it.
                if (riderDoid_ != 0)
                    clearRider(riders->riderOf(riderDoid_) != nullptr);
                s64 shown = current;
                if (PiWobPresence* presence = rider->riderPresence())
                    shown = static_cast<s64>(presence->presenceStep());
                // Waits until the avatar, by its own presence step, has come near the join. With
                // occupantStep_ at 500 and a margin of 10, for instance, it is refused at 490 and
                // taken at 491.
                if (shown > static_cast<s64>(occupantStep_) - PresenceMarginSteps)
                    takeRider(rider);
            }
            if (riderDoid_ == occupant_) {
                if (pilot_ && !vehicleUiAttached_)
                    attachVehicleUi(rider);
                if (winkedOut_)
                    hideRiderForOneStep(rider);
                if (joining_ && current > joinStep_)
                    advanceTransition(rider, current);
                nodeMoveAt(current);
                // The floor under a standing rider may change, so the point is worked out again at
                // growing intervals. After a shift of more than 0.01 the counter returns to 1 and
                // the waits are 1, 2, 4 and 8 times StandingRecheckSteps. When the counter reaches
                // 5 the recheck step becomes 0, which ends the checks.
                if (standingCounter_ > 0 && standingRecheck_ != 0 && current > standingRecheck_) {
                    const Triple before = nodePoint_;
                    updateSeatPoint();
                    if (standingCounter_ < 255)
                        ++standingCounter_;
                    if (Triple::distanceSquared(before, nodePoint_) > 0.0001)
                        standingCounter_ = 1;
                    standingRecheck_ = standingCounter_ < 5 ? current + (StandingRecheckSteps << (standingCounter_ - 1)) : 0;
                }
            }
        }
    } else if (riderDoid_ != 0) {
        // The rider leaves: its requests end at the leave step and go once it lies behind the window.
        PiWobRider* leaving = riders ? riders->riderOf(riderDoid_) : nullptr;
        if (!leaving) {
            clearRider(false);
        } else {
            // The leave animation starts once and advances up to and including leaveStep_; the
            // seat is released on the step after.
            if (leaveStep_ != 0 && current <= leaveStep_) {
                if (!leaveStarted_)
                    startLeaveAnimation(leaving, current);
                if (leaveStarted_ && transition_ == TransitionLeaveAnimation)
                    advanceTransition(leaving, current);
            }
            if (current > leaveStep_)
                releaseSeat();
            // requestsEnd_ differs from occupantStep_ until the end has been set, and again if a
            // repeated leave moves the step.
            if (requestsEnd_ != occupantStep_)
                endDinRequestsAt(occupantStep_, 0);
            if (pilot_ && requestsEnd_ != 0 && current > static_cast<s64>(requestsEnd_))
                pilot_ = false;
            const WobClock* clock = owner_->services().clock;
            // The rider is held past its leave step until that step drops below the state window.
            // If stateWindowLow were -30, a leave at step 1000 would be cleared at step 1031.
            if (static_cast<s64>(occupantStep_) < current + (clock ? clock->stateWindowLow : 0))
                clearRider(true);
        }
    }
    // The pilot's keys are given back as soon as the seat is empty, while the leaving rider may
    // still be held for its animation.
    if (occupant_ == 0 && vehicleUi_)
        detachVehicleUi();
    // An occupant whose rider object stays away longer than RiderLostSeconds loses the seat, so a
    // vanished avatar does not block it.
    if (sob && occupant_ != 0 && !rider && owner_->platformTime() - riderLostTime_ > RiderLostSeconds)
        owner_->setWarehouseSlot(index_, 0, static_cast<u64>(current));
    if (speedPanelRenew_ != 0 && current >= speedPanelRenew_)
        holdSpeedPanel(current);
}

// A camera sequence winks the seated avatar out: it is hidden one step at a time.
void ExperienceSlot::hideRiderForOneStep(PiWobRider* rider)
{
    FidGuardedCall(rider, [&] {
        PiWobPresence* presence = rider->riderPresence();
        if (auto* avatar = presence ? static_cast<PiWobAvatar*>(presence->presenceQueryInterface(
                                          InterfaceStringId<PiWobAvatar>(), -1))
                                    : nullptr)
            avatar->hideForOneStep();
    });
}

// --- The pilot's vehicle UI ----------------------------------------------------------------------

void ExperienceSlot::attachVehicleUi(PiWobRider* rider)
{
    // The helper is made once and kept if the avatar has no input manager yet. vehicleUiAttached_
    // then stays false and step() tries again.
    if (!vehicleUi_) {
        vehicleUi_ = std::make_unique<SwobVehicleUiHelper>();
        // Cruise never switches on in a seat; the action key stays bound (it leaves).
        vehicleUi_->setCruiseMode(1);
        vehicleUi_->setOption(false);
        vehicleUi_->setAlternateAction(false);
        vehicleUi_->setUser(menu_.keyInput());
        vehicleUi_->setEnvironment(owner_->environment());
        vehicleUi_->startOperating();
    }
    PixWobUiEventManager* input = nullptr;
    FidGuardedCall(rider, [&] {
        if (PiWobPresence* presence = rider->riderPresence())
            input = static_cast<PixWobUiEventManager*>(
                presence->presenceQueryInterface(InterfaceStringId<PixWobUiEventManager>(), -1));
    });
    if (!input)
        return;
    SwobVehicleUiHelper* helper = vehicleUi_.get();
    FidGuardedCall(input, [&] { helper->engage(input); });
    vehicleUiAttached_ = true;
    // Remembered because detaching may come when the rider has gone: the id tells whether the
    // input can still be called.
    vehicleUiRider_ = rider->riderDoid();
    vehicleUiInput_ = input;
    holdSpeedPanel(now());
}

void ExperienceSlot::detachVehicleUi()
{
    if (vehicleUiAttached_) {
        vehicleUiAttached_ = false;
        // The input it is engaged with goes with its avatar.
        PixExperienceRiders* riders = owner_->services().riders;
        SwobVehicleUiHelper* helper = vehicleUi_.get();
        PixWobUiEventManager* input = vehicleUiInput_;
        if (riders && riders->riderOf(vehicleUiRider_))
            FidGuardedCall(input, [&] { helper->disengage(); });
        else
            helper->forgetManager();
        vehicleUiRider_ = 0;
        vehicleUiInput_ = nullptr;
        releaseSpeedPanel();
    }
    // Comes last, since the branch above still uses the helper through a raw pointer. It also
    // drops a helper that was never engaged.
    vehicleUi_.reset();
}

namespace {
PixSpeedControlPanelManager* SpeedGauge(PixEnvironment* environment)
{
    return environment ? static_cast<PixSpeedControlPanelManager*>(
                             environment->variable(SpeedControlPanelManagerEnvName, nullptr))
                       : nullptr;
}
}  // namespace

void ExperienceSlot::holdSpeedPanel(s64 step)
{
    PixSpeedControlPanelManager* gauge = SpeedGauge(owner_->environment());
    // Cleared first, so without a gauge or after a failed call no renewal is due.
    speedPanelRenew_ = 0;
    if (!gauge)
        return;
    s64 until = 0;
    if (FidGuardedCall(gauge, [&] { until = gauge->holdSpeedGauge(step); }))
        speedPanelRenew_ = until - 10;
}

void ExperienceSlot::releaseSpeedPanel()
{
    PixSpeedControlPanelManager* gauge = SpeedGauge(owner_->environment());
    if (gauge)
        FidGuardedCall(gauge, [&] { gauge->releaseSpeedGauge(); });
    speedPanelRenew_ = 0;
}

// Asked for anew at each use instead of being stored, since the avatar can vanish between steps.
// Null when the seat has no rider, its object is gone or it lacks this face.
PixAccExperienceControls* ExperienceSlot::avatarControls()
{
    PixExperienceRiders* riders = owner_->services().riders;
    PiWobRider* rider = riderDoid_ != 0 && riders ? riders->riderOf(riderDoid_) : nullptr;
    if (!rider)
        return nullptr;
    void* face = nullptr;
    FidGuardedCall(rider, [&] {
        if (PiWobPresence* presence = rider->riderPresence())
            face = presence->presenceQueryInterface(InterfaceStringId<PixAccExperienceControls>(), -1);
    });
    return static_cast<PixAccExperienceControls*>(face);
}

void ExperienceSlot::avatarControlsLeft()
{
    if (PixAccExperienceControls* controls = avatarControls())
        FidGuardedCall(controls, [&] { controls->setExperienceController(nullptr); });
}

bool ExperienceSlot::isLookedAtByPilot()
{
    if (riderDoid_ == 0)
        return false;
    ExperienceSlot* pilot = owner_->slot(owner_->pilotSlotIndex());
    PixAccExperienceControls* controls = pilot ? pilot->avatarControls() : nullptr;
    if (!controls)
        return false;
    u64 target = 0;
    FidGuardedCall(controls, [&] { target = controls->lookAtTarget(); });
    // Compared with occupant_, so a rider already leaving, whose occupant_ is 0, does not count as
    // looked at.
    return target != 0 && target == occupant_;
}

void ExperienceSlot::setSpaEnabled(bool on)
{
    if (on == spaEnabled_)
        return;
    // The flag follows even without a rider; only the avatar's looks, the fact and the log line
    // need one.
    spaEnabled_ = on;
    if (riderDoid_ == 0)
        return;
    // The rider's pilot information names the spa it is in.
    PixExperienceRiders* riders = owner_->services().riders;
    if (PiWobRider* rider = riders ? riders->riderOf(riderDoid_) : nullptr) {
        // Doid 0 takes the avatar out of the spa.
        const u64 spa = on ? owner_->doid() : 0;
        FidGuardedCall(rider, [&] {
            PiWobPresence* presence = rider->riderPresence();
            auto* info = presence ? static_cast<PixZsPilotAvatarInfo*>(presence->presenceQueryInterface(
                                        InterfaceStringId<PixZsPilotAvatarInfo>(), -1))
                                  : nullptr;
            if (PixAvatarLooks* looks = info ? info->avatarLooks() : nullptr)
                looks->setSpaDoid(spa);
        });
    }
    PixDataWarehouseFactSender* facts = GetDataWarehouseFactSender(owner_->environment());
    if (owner_->diraType() == ExperienceSob && facts) {
        PoxHttpQuery* q = NewHttpQuery();
        q->setCaseSensitive(true);
        q->setNumericValue(u"experienceDoid", owner_->doid(), true);
        const float where[3] = {static_cast<float>(worldPosition_.x()), static_cast<float>(worldPosition_.y()),
                                static_cast<float>(worldPosition_.z())};
        FidGuardedCall(facts, [&] {
            facts->sendDataWarehouseFact(on ? ExperienceFactSpaStarted : ExperienceFactSpaStopped, riderDoid_, where,
                                         owner_->platformTime(), q);
        });
        // Stands outside the guarded call so that the query is deleted even when sending fails.
        q->deleteMe();
    }
    ZLOG(sLog, PriorityRoutine, u"setSpaEnabled( spaDoid=%lld, avDoid=%lld, %s )\n", static_cast<long long>(owner_->doid()),
         static_cast<long long>(riderDoid_), on ? u"TRUE" : u"FALSE");
}
