/*
 * Runs one shared experience: it seats avatars in numbered slots, loads the script whose
 * controller steers it and keeps both in line with replicated state. The warehouse is the shared
 * record. Setters change and mark its members, and step() later turns the marks into
 * memberChanged() calls and, on the server, into outgoing records. Joins, leaves, removals and
 * avatar data reach the server as events, which end in new warehouse values when they are
 * accepted. The controller is called through guarded calls, and on the server the membership can
 * also be copied into object properties.
 */
#include "Experience/ExperienceFramework1.h"

#include "Dob/DobFunctions.h"
#include "Fid/Fid.h"
#include "Fid/FidExceptFilter.h"
#include "HostApi/PiWobRider.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/WobClock.h"
#include "Acc/PixAccManager.h"
#include "AppApi/PixAccAvatarTracker.h"
#include "AppApi/PixGuiManCursorPreferences.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "Label/PixLabelHelperTagManager.h"
#include "ZoneApi/PixSatCam.h"
#include "Label/PixLabelManager.h"
#include "Math/MathFunc.h"
#include "Som/Som1.h"
#include "Som/SomRenderable.h"
#include "Env/EnvAccessors.h"
#include "Experience/ExperienceGeometry.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Experience/ExperienceTexts.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Roviv/RovivContact.h"
#include "Roviv/RovivSingleBall.h"
#include "UnicodeApi/StdlibU.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaProcessApi/LocalPath.h"
#include "ZamtaCore/PixOidpropManager.h"

#include <algorithm>

namespace {

LogFacilityHandle sLog(u"Experience");

constexpr int PriorityError = 3;
constexpr int PriorityRoutine = 4;
constexpr int PriorityDetail = 5;

// Gives the %llu in the log calls an argument of exactly that type, whatever u64 is underneath.
unsigned long long Ull(u64 value)
{
    return value;
}

// A slot index or datum carried as a real number.
u32 WireIndex(double value)
{
    // Rounds to the nearest whole number: 2.4 becomes 2 and 2.5 becomes 3, while zero and anything
    // below it become 0. The upper end is left to the callers, which compare the result with
    // numSlots_ or cut it down themselves.
    return value <= 0.0 ? 0u : static_cast<u32>(value + 0.5);
}

// Script names come from replicated state: they stay below the script root.
bool SafeScriptName(const std::u16string& name)
{
    return LocalPathNameStaysBelow(name.c_str(), name.size());
}

// Replaces the first occurrence of what and no later one. Text without it comes back unchanged.
std::u16string Replace(std::u16string text, const std::u16string& what, const std::u16string& with)
{
    const size_t at = text.find(what);
    if (at != std::u16string::npos)
        text.replace(at, what.size(), with);
    return text;
}

}  // namespace

ExperienceFramework1* NewExperienceFramework1()
{
    auto* framework = new ExperienceFramework1();
    framework->setUpResources();
    return framework;
}

ExperienceFramework1::ExperienceFramework1()
{
    // Both watches get this framework as their context before anything is watched, because
    // onWatchedFidTerminated() has to run in the framework's own domain.
    holderWatch_.setContext(this);
    userWatch_.setContext(this);
    // This call deletes whatever slots_ holds, so the array must already be null when the
    // constructor's body starts.
    clearConfiguredState();
}

ExperienceFramework1::~ExperienceFramework1()
{
    cameras_.giveViewBack();
    // The spa leave controller keeps a pointer to this framework as its user. Taking it back here
    // keeps that controller from calling spaLeave() on a destroyed object.
    endSpaLeaveRegistration();
    holderWatch_.watch(nullptr);
    userWatch_.watch(nullptr);
    dropPresenceRegistration();
    // Deleting a null entry does nothing, so unused places need no test.
    for (int i = 0; i < ExperienceMaxSlots; ++i)
        delete slots_[i];
}

void ExperienceFramework1::setUpResources()
{
    banned_.clear();
}

void ExperienceFramework1::clearConfiguredState()
{
    for (int i = 0; i < ExperienceMaxSlots; ++i) {
        delete slots_[i];
        slots_[i] = nullptr;
    }
    numSlots_ = 0;
    pilotSlot_ = -1;
    carriedState_ = 1;
    enabled_ = false;
    configChanged_ = false;
    controller_ = nullptr;
    scriptLoaded_ = scriptLoading_ = false;
    scriptFailures_ = 0;
    // The marker stands for "no value yet". installController() skips it, so a new controller is
    // not told about experience data that was never set.
    reportedExperienceData_.fill(ExperienceGenericDataUninitialized);
    for (auto& values : localAvatarData_)
        values.fill(ExperienceGenericDataUninitialized);
    pilotDirty_.fill(false);
    pilotAnyDirty_ = pilotSendPending_ = false;
    // -1 means that nothing has been sent yet, and sendPilotGenericData() then skips its waiting
    // time.
    pilotLastSend_ = -1;
    gaze_ = ExperienceGaze{};
    hostDoid_ = 0;
    hostSlot_ = -1;
    experienceIsHosted_ = false;
    banned_.clear();
}

// Two clocks are in use. now() counts steps, for joins and send intervals, and platformTime()
// gives seconds, for timers, bans and property syncs. The two must not be mixed, and each reads as
// 0 without its service.
s64 ExperienceFramework1::now() const
{
    return services_.clock ? services_.clock->currentStepNumber : 0;
}

double ExperienceFramework1::platformTime() const
{
    return services_.platformClock ? services_.platformClock->time() : 0.0;
}

void ExperienceFramework1::startOperating()
{
    // Gives the first step() a time from this run to compare the slot timers with.
    previousStepTime_ = platformTime();
    startOidpropFetch();
}

void ExperienceFramework1::stopOperating()
{
    ZLOG(sLog, PriorityRoutine, u"ExperienceFramework::stopOperating - removing all members of sobOnlyBannedAvatarTable_\n");
    banned_.clear();
    cancelOidprops();
    // Also ends the spa leave registration, while the pilot's slot still exists.
    setPilotSlot(-1);
    for (int i = 0; i < ExperienceMaxSlots; ++i)
        removeSlot(i);
    numSlots_ = 0;
    removeHelperTag();
    dropPresenceRegistration();
    dropController();
    if (services_.scripts)
        services_.scripts->release();
    scriptLoaded_ = scriptLoading_ = false;
    if (scriptHolder_) {
        if (isServer()) {
            setScriptFileName(u"");
            // Has to come before warehouse_.clear(), because the outgoing records are built from
            // the warehouse. This sends the emptied slots that removeSlot() marked above together
            // with the empty script name.
            sendPendingState();
        }
        warehouse_.clear();
    }
}

void ExperienceFramework1::removeSlot(int index)
{
    ExperienceSlot* s = slots_[index];
    if (!s)
        return;
    // The server empties the replicated seat and its data along with the local slot, so that no
    // occupant outlives its seat in the shared state. A client drops just its own slot object.
    if (isServer()) {
        setWarehouseSlot(index, 0, static_cast<u64>(now()));
        warehouse_.avatarGenericData[index].clear();
        warehouse_.mark(ExperienceCodeAvatarGeneric + index, true);
    }
    s->release();
    // The entry is null before the delete, so code reached from the slot's destructor finds an
    // empty place rather than a half-destroyed slot.
    slots_[index] = nullptr;
    delete s;
}

void* ExperienceFramework1::queryPartInterface(const StringId& name, s32 partId)
{
    // Each slot answers for its own part: its presence, its action menu (an empty seat of an
    // automatic chat group has none: avatars join through the prop's own "Join"), its floating
    // join or leave action and the chat prop's group.
    for (int i = 0; i < numSlots_; ++i) {
        ExperienceSlot* s = slots_[i];
        if (!s || s->partId() != partId)
            continue;
        void* face = s->queryInterface(name, partId);
        if (name == InterfaceStringId<PixGuiManNotifierSource>())
            face = static_cast<PixGuiManNotifierSource*>(s->menu());
        else if (name == InterfaceStringId<PixChatgroupProvider>())
            face = chatgroupProvider();
        if (face)
            return face;
        // The part has been found but has no such interface. The tests below then answer null as
        // well, unless the slot shares the framework's own part id or the caller passed -1.
        break;
    }
    // From here on the experience itself answers, for its own part or for -1, which names no part
    // in particular.
    if (partId != partId_ && partId != -1)
        return nullptr;
    if (name == InterfaceStringId<PiWobInteractable>())
        return static_cast<PiWobInteractable*>(&join_);
    if (name == InterfaceStringId<PixWobPositionAdjustmentAdvisor>())
        return static_cast<PixWobPositionAdjustmentAdvisor*>(&adjustmentAdvisor_);
    // The join action and the adjustment advisor are offered in both modes. The presence and the
    // chat group further down exist just for automatic chat groups.
    if (!isAutoChatGroup_)
        return nullptr;
    if (name == InterfaceStringId<PiWobPresence>())
        return static_cast<PiWobPresence*>(&presence_);
    if (name == InterfaceStringId<PixChatgroupProvider>())
        return static_cast<PixChatgroupProvider*>(&chatgroup_);
    return nullptr;
}

void ExperienceFramework1::callController(const std::function<void(PixExperienceController*)>& call, bool mark)
{
    // The local copy keeps the guarded call on one controller, even if controller_ changes while
    // the call runs.
    PixExperienceController* c = controller_;
    if (!c)
        return;
    FidGuardedCall(c, [&] { call(c); });
    // Callers can leave out the camera re-evaluation here, while notifyController() asks for it
    // after every notice it delivers.
    if (mark)
        cameras_.markReevaluation();
}

void ExperienceFramework1::requestPilotLookAt(u64 doid)
{
    // Without a pilot pilotSlot_ is -1. The code relies on slot() giving null for it, and the
    // request then ends quietly.
    ExperienceSlot* s = slot(pilotSlot_);
    if (PixAccExperienceControls* controls = s ? s->avatarControls() : nullptr)
        FidGuardedCall(controls, [&] { controls->lookAtDoid(doid); });
}

void ExperienceFramework1::setSpaTreatmentsEnabled(u32 slot, bool on)
{
    ExperienceSlot* s = this->slot(static_cast<int>(slot));
    if (!s)
        return;
    s->setSpaEnabled(on);
    // The pilot's seat leaves through the spa leave controller while the treatment runs.
    if (!on || static_cast<int>(slot) != pilotSlot_ || spaLeave_)
        return;
    auto* controller = static_cast<PixExperienceSpaLeaveController*>(
        environment_ ? environment_->variable(ExperienceSpaLeaveControllerEnvName) : nullptr);
    if (!controller)
        return;
    // Remembered before the call, so that endSpaLeaveRegistration() can undo the registration.
    // While it is set, the test above keeps a repeated request from registering a second time.
    spaLeave_ = controller;
    FidGuardedCall(controller, [&] { controller->setSpaLeaveControllerUser(this); });
}

void ExperienceFramework1::setSlotJoinAnimName(u32 slot, const WChar* prefix, const WChar* name)
{
    if (ExperienceSlot* s = this->slot(static_cast<int>(slot)))
        s->setJoinAnimName(prefix, name);
}

void ExperienceFramework1::setSlotLeaveAnimName(u32 slot, const WChar* prefix, const WChar* name)
{
    if (ExperienceSlot* s = this->slot(static_cast<int>(slot)))
        s->setLeaveAnimName(prefix, name);
}

void ExperienceFramework1::setSlotEmoticonFileName(u32 slot, const WChar* category, const WChar* file)
{
    if (ExperienceSlot* s = this->slot(static_cast<int>(slot)))
        s->setEmoticonFileName(category, file);
}

void ExperienceFramework1::suppressSmileyGestures(u32 slot, bool on)
{
    if (ExperienceSlot* s = this->slot(static_cast<int>(slot)))
        s->setSuppressSmileyGestures(on);
}

void ExperienceFramework1::setModelSource(PixExperienceModel* model)
{
    model_ = model;
    recomputeSlots();
    // Makes the next step() install the current controller again, so that it gets the controls,
    // the data and the riders anew for the changed model.
    configChanged_ = true;
}

void ExperienceFramework1::setUser(PixSubthobUser* user)
{
    user_ = user;
    userWatch_.watch(user);
}

void ExperienceFramework1::onWatchedFidTerminated()
{
    // One handler serves both watches, so it lets go of the holder and the user together without
    // asking which of the two domains ended.
    holderWatch_.watch(nullptr);
    userWatch_.watch(nullptr);
    scriptHolder_ = nullptr;
    user_ = nullptr;
    ZLOG(sLog, PriorityDetail, u"ExperienceFramework1 %llu: the script holder's or the user's domain ended\n",
         Ull(doid_));
    // Called after the pointers have been cleared, so code reached from the release sees no holder
    // and no user and does not call into a domain that is gone.
    releaseSubthob();
    // Still inside the framework's own domain (the watch entered it): that domain ends too.
    FidExit();
}

void ExperienceFramework1::setScriptHolder(PixExperienceScriptHolder* holder)
{
    scriptHolder_ = holder;
    holderWatch_.watch(holder);
    if (!holder)
        return;
    const WChar* name = holder->experienceScriptFileName();
    // A null name counts as empty. Comparing first avoids marking an unchanged name, and a client
    // leaves the script member alone here.
    if (isServer() && warehouse_.script != (name ? name : u""))
        setScriptFileName(name ? name : u"");
    // The second test matters when both flags are false: they agree, but the member still has to
    // be marked once so that it counts as set. setEnabled() looks at exactly that.
    if (holder->isAutoChatGroup() != warehouse_.isAutoChatGroup || !warehouse_.isSet(ExperienceCodeAutoChat)) {
        warehouse_.isAutoChatGroup = holder->isAutoChatGroup();
        warehouse_.mark(ExperienceCodeAutoChat, isServer());
    }
}

void ExperienceFramework1::setEnabled(bool on)
{
    // Enabling twice keeps the running configuration. Disabling goes on below, where
    // recomputeSlots() finds no slots while enabled_ is false and so removes the existing ones.
    if (on && enabled_) {
        ZLOG(sLog, PriorityRoutine, u"Experience framework enabled... was already enabled.. huh?");
        return;
    }
    enabled_ = on;
    recomputeSlots();
    if (isServer()) {
        // A script name that is already set wins. The holder's name fills the gap when there is
        // none, and without a holder the name becomes empty.
        if (!warehouse_.isSet(ExperienceCodeScript)) {
            const WChar* name = scriptHolder_ ? scriptHolder_->experienceScriptFileName() : nullptr;
            warehouse_.script = name ? name : u"";
            warehouse_.mark(ExperienceCodeScript, true);
        }
        // The chat group flag follows the same rule: once set, it is not overwritten from the
        // holder.
        if (warehouse_.isSet(ExperienceCodeAutoChat)) {
            configChanged_ = true;
            return;
        }
        warehouse_.isAutoChatGroup = scriptHolder_ ? scriptHolder_->isAutoChatGroup() : false;
    } else {
        // A client without a holder has nothing to copy and leaves the warehouse as it is.
        if (!scriptHolder_) {
            configChanged_ = true;
            return;
        }
        const WChar* name = scriptHolder_->experienceScriptFileName();
        // The client stores the name without marking the script member. It is still picked up,
        // because step() calls loadScript() as long as there is no controller, and loadScript()
        // reads the name from here.
        warehouse_.script = name ? name : u"";
        warehouse_.isAutoChatGroup = scriptHolder_->isAutoChatGroup();
    }
    warehouse_.mark(ExperienceCodeAutoChat, isServer());
    configChanged_ = true;
}

bool ExperienceFramework1::setScriptFileName(const WChar* name)
{
    // Null changes nothing and reports failure. An empty name is a real value: once the change is
    // noticed, loadScript() drops the running script and loads no other.
    if (!name)
        return false;
    warehouse_.script = name;
    warehouse_.mark(ExperienceCodeScript, isServer());
    return true;
}

void ExperienceFramework1::setAutoChatGroup(bool on)
{
    warehouse_.isAutoChatGroup = on;
    warehouse_.mark(ExperienceCodeAutoChat, isServer());
}

void ExperienceFramework1::setExcludeOutsiders(bool on)
{
    warehouse_.excludeOutsiders = on;
    warehouse_.mark(ExperienceCodeExclude, isServer());
}

// Matches the slots to the nodes of the model. It counts up from 0 and stops at the first missing
// node, so the slots have no gaps: with slot00, slot01 and slot03 in the model there are two
// slots. Existing slot objects are kept, missing ones are made, and those past the count are
// removed at the end.
void ExperienceFramework1::recomputeSlots()
{
    int found = 0;
    if (enabled_ && model_) {
        for (int i = 0; i < ExperienceMaxSlots; ++i) {
            WChar name[32];
            // The node name depends on the mode. Index 2 looks for slot3p02 in an automatic chat
            // group and for slot02 otherwise.
            if (isAutoChatGroup_)
                SnprintfU(name, 32, u"slot%dp%02d", i + 1, i);
            else
                SnprintfU(name, 32, u"slot%02d", i);
            const s32 node = model_->findNode(name);
            // The first seat of an automatic chat group needs no node, so such a group gets at
            // least one slot from any model.
            if (node < 0 && !(isAutoChatGroup_ && i == 0))
                break;
            const bool made = slots_[i] == nullptr;
            if (made) {
                slots_[i] = new ExperienceSlot(this, i);
                // Without a holder the part ids follow the framework's own: with partId_ 0, slot 3
                // becomes part 4. The cast keeps the low 8 bits.
                slots_[i]->setPartId(scriptHolder_ ? scriptHolder_->partIdForNewSlot()
                                                   : static_cast<u8>(partId_ + i + 1));
            }
            // Seats of an automatic chat group are not tied to their node here. Their places come
            // from the slot map.
            if (!isAutoChatGroup_) {
                slots_[i]->setNodeIndex(node);
                slots_[i]->placeAtModelNode();
            }
            found = i + 1;
            // A member set before its slot existed had no slot to tell, so the notice is given
            // now. numSlots_ is raised first, so that the new slot already counts while the notice
            // runs.
            if (made && warehouse_.isSet(ExperienceCodeSlot + i)) {
                numSlots_ = std::max(numSlots_, found);
                memberChanged(ExperienceCodeSlot + i);
            }
        }
    }
    // While this is set, maybeSyncMembershipWithOidprops() puts its work off and leaves a request
    // in syncRequested_. Otherwise it could copy a membership with half of its seats gone. The
    // request is served at the end, once the new count stands.
    rebuilding_ = true;
    // The pilot's seat may be among those that go, so it is forgotten first. onSlotJoined() sets
    // it again when the pilot is reported in a slot.
    setPilotSlot(-1);
    for (int i = found; i < ExperienceMaxSlots; ++i)
        removeSlot(i);
    numSlots_ = found;
    rebuilding_ = false;
    if (isServer() && syncRequested_)
        maybeSyncMembershipWithOidprops();
}

void ExperienceFramework1::setPilotSlot(int slot)
{
    // The registration belongs to the seat the pilot is giving up, so it ends before the number
    // changes, even if the same number comes back.
    endSpaLeaveRegistration();
    pilotSlot_ = slot;
}

void ExperienceFramework1::showLeaveHelperTag()
{
    PixLabelHelperTagManager* tags = environment_ ? GetLabelHelperTagManager(environment_) : nullptr;
    if (!tags)
        return;
    // The formatter takes its arguments from a query object, so it gets an empty one, which is
    // released as soon as the text is ready.
    PoxHttpQuery* none = NewHttpQuery();
    WChar text[256] = {};
    DataDrivenSnprintfU(text, 256, ExperienceTexts().helperTagLeave, *none);
    none->deleteMe();
    // helperTag_ has room for one key. An earlier tag has to come down first, or its key would be
    // lost and the tag could not be removed.
    removeHelperTag();
    // Stays -1 if the guarded call fails, and then no tag is remembered.
    int key = -1;
    FidGuardedCall(tags, [&] { key = tags->addHelperTag(text); });
    helperTag_ = key;
}

void ExperienceFramework1::tellHowToLeaveChatGroup(u64 avatar)
{
    PixGuiManCursorPreferenceManager* cursor = environment_ ? GetGuiManCursorPreferenceManager(environment_) : nullptr;
    if (!cursor || !services_.messages)
        return;
    int mode = 0;
    // The hint is sent just when the cursor is known to be in action mode. A failed guarded call
    // counts as not being in it.
    if (!FidGuardedCall(cursor, [&] { mode = cursor->cursorMode(); }) || mode != GuiManCursorModeAction)
        return;
    PoxHttpQuery* none = NewHttpQuery();
    WChar text[256] = {};
    DataDrivenSnprintfU(text, 256, ExperienceTexts().holdCtrlToLeave, *none);
    none->deleteMe();
    services_.messages->sendSystemMessage(avatar, text);
}

void ExperienceFramework1::removeHelperTag()
{
    const int key = helperTag_;
    // Forgotten before the call, so that a nested call or a failure does not make the same key be
    // removed twice.
    helperTag_ = -1;
    PixLabelHelperTagManager* tags = environment_ ? GetLabelHelperTagManager(environment_) : nullptr;
    if (key >= 0 && tags)
        FidGuardedCall(tags, [&] { tags->removeHelperTag(key, false); });
}

void ExperienceFramework1::endSpaLeaveRegistration()
{
    if (PixExperienceSpaLeaveController* c = spaLeave_) {
        // Cleared before the guarded call, so a nested call finds no registration left to end.
        spaLeave_ = nullptr;
        FidGuardedCall(c, [&] { c->setSpaLeaveControllerUser(nullptr); });
    }
}

void ExperienceFramework1::spaLeave()
{
    // Called back by the spa leave controller. It takes the same path as the leave key in the menu
    // of the pilot's slot.
    if (ExperienceSlot* s = slot(pilotSlot_))
        s->menu()->leaveKey();
}

void ExperienceFramework1::spaLooksChangeCameraCut(int value)
{
    if (ExperienceSlot* s = slot(pilotSlot_))
        s->relay()->looksChangeCameraCut(value);
}

void ExperienceFramework1::notifyController(const auto& call)
{
    // The controller lives in the hosting object's domain (a script's trampoline, or a part of it).
    if (PixExperienceController* c = controller_) {
        FidGuardedCall(c, [&] { call(c); });
        // Set whether or not the guarded call succeeded, since even a call that was cut short may
        // have changed what the cameras depend on.
        cameras_.markReevaluation();
    }
}

void ExperienceFramework1::notifyStartJoin(int slot, u64 avatar, bool pilot)
{
    notifyController([&](PixExperienceController* c) { c->onAvatarStartJoin(static_cast<u32>(slot), avatar, pilot); });
}

void ExperienceFramework1::notifyLeave(int slot, u64 avatar, bool pilot)
{
    notifyController([&](PixExperienceController* c) { c->onAvatarLeave(static_cast<u32>(slot), avatar, pilot); });
}

void ExperienceFramework1::notifyMoveComplete(int slot, u64 avatar, bool pilot)
{
    notifyController(
        [&](PixExperienceController* c) { c->onMoveAvatarToNodeTeleblurComplete(static_cast<u32>(slot), avatar, pilot); });
}

void ExperienceFramework1::setController(PixExperienceController* controller)
{
    installController(controller);
}

// Brings a controller up to date with an experience that may have been running for a while. step()
// also uses it after a configuration change and passes in the controller it already has, so one
// controller can receive this whole sequence several times.
void ExperienceFramework1::installController(PixExperienceController* controller)
{
    controller_ = controller;
    if (!controller)
        return;
    // The gaze settings are read before setControls(), so they are in place when the controller
    // gets its first chance to call back.
    readGaze();
    notifyController([this](PixExperienceController* c) { c->setControls(this); });
    for (int i = 0; i < ExperienceGenericCount; ++i) {
        const u32 v = warehouse_.experienceGenericData.at(i);
        if (v == ExperienceGenericDataUninitialized)
            continue;
        // Stored before the notice, so that experienceGenericData() already returns the new value
        // when the controller asks from inside it, and memberChanged() does not report the same
        // value again.
        reportedExperienceData_[i] = v;
        notifyController([&](PixExperienceController* c) { c->onExperienceGenericDataChange(static_cast<u32>(i), v); });
    }
    // Riders who took their seats before this controller came are announced as if they were
    // starting to join now.
    for (int i = 0; i < numSlots_; ++i)
        if (slots_[i]->riderDoid() != 0)
            notifyController([&](PixExperienceController* c) {
                c->onAvatarStartJoin(static_cast<u32>(i), slots_[i]->riderDoid(), slots_[i]->pilot());
            });
}

void ExperienceFramework1::dropController()
{
    controller_ = nullptr;
    // The cameras are set up through the controller's calls, so they start afresh when it goes.
    cameras_.reset();
}

void ExperienceFramework1::readGaze()
{
    // Starts from the defaults, so that a global set by the previous script but absent from this
    // one does not linger.
    gaze_ = ExperienceGaze{};
    PixExperienceScriptLoader* s = services_.scripts;
    if (!s || !scriptLoaded_)
        return;
    double v[3];
    // Writes a field just when the global gives a number, cast to the field's own type. Otherwise
    // the default stays.
    auto one = [&](const char* name, auto* out) {
        if (s->numberGlobal(name, v, 1) == 1)
            *out = static_cast<std::remove_pointer_t<decltype(out)>>(v[0]);
    };
    one("MinHeadPitch", &gaze_.minHeadPitch);
    one("MaxHeadPitch", &gaze_.maxHeadPitch);
    one("MinHeadHeading", &gaze_.minHeadHeading);
    one("MaxHeadHeading", &gaze_.maxHeadHeading);
    one("AvatarGravityWellHorizontalDistance", &gaze_.wellHorizontal);
    one("AvatarGravityWellVerticalDistance", &gaze_.wellVertical);
    one("AvatarGravityWellClosestDistance", &gaze_.wellClosest);
    // Room for a fourth number lets a list that is too long be told from one of exactly three. The
    // offset is taken over just when the count is 3.
    double offset[4];
    if (s->numberGlobal("AvatarGravityWellOffsetRightUpBack", offset, 4) == 3)
        std::copy(offset, offset + 3, gaze_.wellOffset);
    one("AvatarGazeSensitivityX", &gaze_.sensitivityX);
    one("AvatarGazeSensitivityY", &gaze_.sensitivityY);
    one("AvatarGazeMomentumMultiplier", &gaze_.momentum);
    if (s->numberGlobal("SlotMappingIgnoresPos", v, 1) == 1)
        gaze_.slotMappingIgnoresPos = v[0] != 0.0;
}

void ExperienceFramework1::loadScript()
{
    const std::u16string& name = warehouse_.script;
    // step() comes here on every pass while there is no controller, so this return keeps a load
    // that is still under way from being started over.
    if ((scriptLoaded_ || scriptLoading_) && name == scriptName_)
        return;
    if (scriptLoaded_ || scriptLoading_) {
        // Another script: the old one goes with its controller.
        dropController();
        if (services_.scripts)
            services_.scripts->release();
        scriptLoaded_ = scriptLoading_ = false;
    }
    // Nothing is loaded before the experience is enabled and has a model and at least one slot.
    // The failure limit ends the retries, which would otherwise go on with each step. The count
    // carries over to other script names until clearConfiguredState() resets it.
    if (!enabled_ || !model_ || numSlots_ == 0 || scriptFailures_ >= MaxScriptFailures || name.empty() ||
        !services_.scripts)
        return;
    if (!SafeScriptName(name)) {
        ZLOG(sLog, PriorityError, u"ExperienceFramework1 %llu: refusing script name \"%s\" outside the script root\n",
             Ull(doid_), name.c_str());
        // A refusal counts as a failure, so the log line above repeats until the limit is reached
        // and then stops.
        ++scriptFailures_;
        return;
    }
    dropController();
    scriptName_ = name;
    // Set before load(), because a loader that answers at once calls onScriptLoaded() or
    // onScriptLoadFailed() before load() returns, and their values must be the ones that stay.
    scriptLoading_ = true;
    services_.scripts->load(name.c_str(), this);
}

void ExperienceFramework1::onScriptLoaded()
{
    scriptLoading_ = false;
    // Must be set before installController(), because readGaze() asks the script for its globals
    // just when it counts as loaded.
    scriptLoaded_ = true;
    installController(services_.scripts ? services_.scripts->experienceController() : nullptr);
}

void ExperienceFramework1::onScriptLoadFailed()
{
    scriptLoading_ = false;
    scriptLoaded_ = false;
    // With scriptLoading_ false and no controller, the next step() tries again, until
    // MaxScriptFailures is reached.
    ++scriptFailures_;
    dropController();
}

void ExperienceFramework1::onScriptReloaded()
{
    // A reload hands over a new controller under the same script name, so the old one and its
    // cameras are dropped by hand. loadScript() would see no change.
    dropController();
    onScriptLoaded();
}

void ExperienceFramework1::setDiraType(u32 type)
{
    if (type == diraType_)
        return;
    diraType_ = type;
    if (type == ExperienceSob)
        startOidpropFetch();
    else
        cancelOidprops();
}

void ExperienceFramework1::daspSink(const ExperienceFrameworkDasp& record)
{
    warehouse_.apply(record);
}

void ExperienceFramework1::receiveStateBytes(const u8* bytes, u32 length)
{
    ExperienceFrameworkDasp record{};
    unsigned used = 0;
    // A record that cannot be read is dropped as a whole, so the warehouse does not take over part
    // of it.
    if (ExperienceFrameworkDaspDemarshal(bytes, length, &record, &used) != Ok) {
        ZLOG(sLog, PriorityError, u"ExperienceFramework1 %llu: dropped an unreadable state record (%u bytes)\n",
             Ull(doid_), length);
        return;
    }
    daspSink(record);
}

void ExperienceFramework1::receiveEventBytes(u64 sender, const u8* bytes, u32 length)
{
    ExperienceFrameworkDeve event{};
    unsigned used = 0;
    if (ExperienceFrameworkDeveDemarshal(bytes, length, &event, &used) != Ok) {
        ZLOG(sLog, PriorityError, u"ExperienceFramework1 %llu: dropped an unreadable event (%u bytes)\n", Ull(doid_),
             length);
        return;
    }
    receiveExperienceFrameworkDeve(sender, event);
}

void ExperienceFramework1::sendEvent(const ExperienceFrameworkDeve& event)
{
    if (!services_.link)
        return;
    ExperienceFrameworkDeve e = event;
    // The low 8 bits carry the event's own code and the base fills the bits above: a base of 0x300
    // and code 2 give 0x302. The receiving side masks with 0xFF to get the 2 back.
    e.code = recordCodeBase_ | (event.code & 0xFF);
    u8 bytes[256];
    const unsigned n = ExperienceFrameworkDeveMarshal(e, bytes, sizeof(bytes));
    // A marshalled length of 0 means there is nothing to send.
    if (n > 0)
        services_.link->sendEvent(bytes, n);
}

void ExperienceFramework1::sendPendingState()
{
    if (!isServer() || !warehouse_.anySend())
        return;
    // Makes a property sync that is asked for during the sending wait until the whole batch has
    // gone through.
    rebuilding_ = true;
    // Marked members go out one record each, in the order of their codes, so the script name comes
    // before the slots.
    for (u32 code = ExperienceCodeScript; code <= ExperienceCodeLast; ++code) {
        if (!warehouse_.takeSend(code))
            continue;
        ExperienceFrameworkDasp r = warehouse_.record(code);
        r.code = recordCodeBase_ | code;
        u8 bytes[256];
        const unsigned n = ExperienceFrameworkDaspMarshal(r, bytes, sizeof(bytes));
        if (n > 0 && services_.link)
            services_.link->sendState(bytes, n);
    }
    rebuilding_ = false;
}

// Changes who holds a seat in the shared state; who is 0 for an empty seat, and step is the step
// at which the change counts. The slot object is not told here but by memberChanged() later. Until
// then the warehouse is ahead of the slots, so code that hands out seats has to look at the
// warehouse too.
void ExperienceFramework1::setWarehouseSlot(int slot, u64 who, u64 step)
{
    if (slot < 0 || slot >= ExperienceMaxSlots)
        return;
    warehouse_.slot[slot] = {who, step};
    warehouse_.mark(ExperienceCodeSlot + slot, true);
    if (isAutoChatGroup_ && isServer())
        remapSlot(slot, who, step);
}

void ExperienceFramework1::resetAvatarGenericData(int slot)
{
    if (slot < 0 || slot >= ExperienceMaxSlots)
        return;
    warehouse_.avatarGenericData[slot].clear();
    warehouse_.mark(ExperienceCodeAvatarGeneric + slot, true);
}

bool ExperienceFramework1::slotOfAvatar(u64 doid, int* slot)
{
    // Goes by the occupant, while slotOfRider() goes by the rider. A doid of 0 would match the
    // first empty seat, so a caller has to rule it out beforehand, as calculateHostDoid() does.
    for (int i = 0; i < numSlots_; ++i) {
        if (slots_[i] && slots_[i]->occupant() == doid) {
            if (slot)
                *slot = i;
            return true;
        }
    }
    if (slot)
        *slot = -1;
    return false;
}

int ExperienceFramework1::slotOfRider(u64 doid)
{
    // An empty seat has rider 0, so without this test a doid of 0 would find one.
    if (doid == 0)
        return -1;
    for (int i = 0; i < numSlots_; ++i)
        if (slots_[i] && slots_[i]->riderDoid() == doid)
            return i;
    return -1;
}

// Carries one changed member over to the slots, the script or the controller. The tests lean on
// the order of the codes: script and chat group are picked out by value first, whatever else lies
// below the slot map is a slot, and what is left at the end is avatar data. A new code has to fit
// into this order, or it lands in the wrong branch.
void ExperienceFramework1::memberChanged(u32 code)
{
    if (code == ExperienceCodeScript) {
        loadScript();
    } else if (code == ExperienceCodeAutoChat) {
        if (isAutoChatGroup_ != warehouse_.isAutoChatGroup) {
            isAutoChatGroup_ = warehouse_.isAutoChatGroup;
            // The node names depend on this flag, so the slots have to be matched to the model
            // again.
            recomputeSlots();
        }
    } else if (code < ExperienceCodeSlotMap) {
        const int i = static_cast<int>(code - ExperienceCodeSlot);
        ExperienceSlot* s = slot(i);
        if (!s)
            return;
        const ExperienceSlotMember m = warehouse_.slot[i];
        s->setOccupant(m.who, m.step);
        s->clearControlLost();
        // A join may lie ahead of the current step by the clock's window plus JoinWindowSteps. If
        // the two add up to 100, then at step 1000 a join step of 1100 stands and 1101 is emptied.
        const s64 bound = now() + (services_.clock ? services_.clock->stateWindowHigh : 0) + JoinWindowSteps;
        if (isServer() && static_cast<s64>(m.step) > bound && m.who != 0) {
            ZLOG(sLog, PriorityRoutine, u"ExperienceFramework1 %llu: slot %d join step %llu beyond %lld, emptied\n",
                 Ull(doid_), i, Ull(m.step), static_cast<long long>(bound));
            // Empties the seat through the warehouse, which marks the member again. The slot then
            // hears of the vacancy like of any other change.
            setWarehouseSlot(i, 0, static_cast<u64>(bound));
        }
    } else if (code == ExperienceCodeSlotMap) {
        notifyController([this](PixExperienceController* c) { c->onModelIndexSlotMapChanged(warehouse_.slotMap.inUse); });
    } else if (code == ExperienceCodeExclude) {
    } else if (code == ExperienceCodeGeneric) {
        for (int i = 0; i < ExperienceGenericCount; ++i) {
            const u32 v = warehouse_.experienceGenericData.at(i);
            if (v == reportedExperienceData_[i])
                continue;
            reportedExperienceData_[i] = v;
            notifyController([&](PixExperienceController* c) { c->onExperienceGenericDataChange(i, static_cast<int>(v)); });
        }
    } else {
        const int slotIndex = static_cast<int>(code - ExperienceCodeAvatarGeneric);
        const ExperienceGenericList& incoming = warehouse_.avatarGenericData[slotIndex];
        auto& local = localAvatarData_[slotIndex];
        // While the pilot's own changes are still on their way, an incoming record may be older
        // than the local values and would undo them. So it is compared and not applied. Once it
        // agrees at every index, the changes have come back and the waiting ends.
        if (slotIndex == pilotSlot_ && pilotSendPending_) {
            bool same = true;
            for (int k = 0; k < ExperienceGenericCount; ++k)
                same = same && incoming.at(k) == local[k];
            if (same)
                pilotSendPending_ = false;
            return;
        }
        ExperienceSlot* s = slot(slotIndex);
        for (int k = 0; k < ExperienceGenericCount; ++k) {
            const u32 v = incoming.at(k);
            if (v == local[k])
                continue;
            // Kept for an empty seat as well, without a notice. onSlotJoined() passes the stored
            // values on when an avatar sits down.
            local[k] = v;
            if (s && s->occupant() != 0)
                notifyController([&](PixExperienceController* c) {
                    c->onAvatarGenericDataChange(slotIndex, s->occupant(), slotIndex == pilotSlot_, k, static_cast<int>(v));
                });
        }
    }
}

void ExperienceFramework1::onSlotJoined(int slot, u64 avatar, bool pilot, bool quiet)
{
    // Comes first, so that callbacks from the notices below already find the pilot's seat.
    if (pilot)
        setPilotSlot(slot);
    if (!quiet)
        ZLOG(sLog, PriorityRoutine, u"%s Avatar %lld joined slot %u of experience doid: %lld.\n",
             pilot ? u"Pilot" : u"Non-pilot", static_cast<long long>(avatar), static_cast<unsigned>(slot),
             static_cast<long long>(doid_));
    if (!quiet && pilot && isAutoChatGroup_)
        tellHowToLeaveChatGroup(avatar);
    auto& local = localAvatarData_[slot];
    // Reports every stored value, changed or not, since the controller has not seen this avatar in
    // this slot before. For the pilot this also settles the changes that were waiting for
    // reportPilotGenericData(), so their marks are dropped.
    for (int k = 0; k < ExperienceGenericCount; ++k) {
        if (pilot)
            pilotDirty_[k] = false;
        notifyController([&](PixExperienceController* c) {
            c->onAvatarGenericDataChange(slot, avatar, pilot, k, static_cast<int>(local[k]));
        });
    }
    if (pilot)
        pilotAnyDirty_ = false;
    // The join is announced after the data, so the controller knows the avatar's values by then. A
    // quiet join leaves out this notice, the log line and the leaving hint, but still repeats the
    // data.
    if (!quiet)
        notifyController([&](PixExperienceController* c) { c->onAvatarJoin(slot, avatar, pilot); });
}

void ExperienceFramework1::reportPilotGenericData()
{
    if (!pilotAnyDirty_)
        return;
    ExperienceSlot* s = slot(pilotSlot_);
    // While the pilot is still joining, the marks stay set and nothing is reported. onSlotJoined()
    // then reports all values in one go.
    if (!s || s->joining())
        return;
    for (int k = 0; k < ExperienceGenericCount; ++k) {
        if (!pilotDirty_[k])
            continue;
        pilotDirty_[k] = false;
        const int v = static_cast<int>(localAvatarData_[pilotSlot_][k]);
        notifyController([&](PixExperienceController* c) { c->onAvatarGenericDataChange(pilotSlot_, s->occupant(), true, k, v); });
    }
    pilotAnyDirty_ = false;
}

void ExperienceFramework1::sendPilotGenericData()
{
    if (!pilotSendPending_ || pilotSlot_ < 0)
        return;
    // Keeps the sends apart: if GenericSendSteps were 10, a send at step 100 would be followed by
    // the next one at step 111 at the earliest. A last send of -1 skips the wait.
    if (pilotLastSend_ >= 0 && now() - pilotLastSend_ <= GenericSendSteps)
        return;
    ExperienceFrameworkDeve e{};
    e.code = ExperienceFrameworkDeveCodeAvatarGenericData;
    e.avatarGenericData.slot = pilotSlot_;
    // The replicated values are what the server last gave out, so the event carries just the
    // indices where the pilot's own values differ.
    const ExperienceGenericList& replicated = warehouse_.avatarGenericData[pilotSlot_];
    for (int k = 0; k < ExperienceGenericCount; ++k) {
        const u32 v = localAvatarData_[pilotSlot_][k];
        if (v == replicated.at(k))
            continue;
        ExperienceFrameworkUpdate& u = e.avatarGenericData.update[e.avatarGenericData.numUpdates++];
        u.dataIndex = static_cast<u32>(k);
        u.data = v;
    }
    // No difference is left, so the server has everything and the repeated sending stops.
    if (e.avatarGenericData.numUpdates == 0) {
        pilotSendPending_ = false;
        return;
    }
    // pilotSendPending_ stays set after the send. The event is repeated after the interval until
    // the replicated data matches, which makes up for one that got lost.
    pilotLastSend_ = now();
    sendEvent(e);
}

bool ExperienceFramework1::namedInAMember(u64 who) const
{
    for (int i = 0; i < numSlots_; ++i)
        if (warehouse_.slot[i].who == who)
            return true;
    return false;
}

void ExperienceFramework1::receiveExperienceFrameworkDeve(u64 sender, const ExperienceFrameworkDeve& event)
{
    // Seats and shared data are decided on the server, so other sides ignore these events.
    if (!isServer())
        return;
    const u32 code = event.code & 0xFF;
    const s64 current = now();
    const s32 latency = services_.clock ? services_.clock->uiLead : 0;
    if (code == ExperienceFrameworkDeveCodeJoin) {
        const ExperienceFrameworkJoin& j = event.join;
        if (sender != j.who) {
            ZLOG(sLog, PriorityError, u"Dropping join deve because authDoid is %llu and who doid is %llu\n", Ull(sender),
                 Ull(j.who));
            return;
        }
        PiWobRider* rider = services_.riders ? services_.riders->riderOf(j.who) : nullptr;
        const u32 index = WireIndex(j.slot);
        // The join takes effect twice the sender's latency from now: at step 500 with a latency of
        // 6 it is step 512.
        const s64 joinStep = current + 2 * static_cast<s64>(j.latency);
        // The index is tested before slots_ is read with it, and acceptsRider() judges the seat
        // for the future join step and not for the present one.
        if (!rider || index >= static_cast<u32>(numSlots_) || !slots_[index]->acceptsRider(joinStep, rider))
            return;
        // A member set since the last step has not reached its slot yet: that seat is taken, and
        // an avatar named in any member has its seat already.
        if (warehouse_.slot[index].who != 0 || namedInAMember(j.who))
            return;
        // Asked after the tests for a free seat, so a banned avatar gets the message just when it
        // could otherwise have sat down.
        if (isOnBannedListSobOnly(j.who)) {
            if (services_.messages)
                services_.messages->sendSystemMessage(j.who, u"System Message: You've been banned from the experience.");
            return;
        }
        setWarehouseSlot(static_cast<int>(index), j.who, static_cast<u64>(joinStep));
    } else if (code == ExperienceFrameworkDeveCodeLeave) {
        const u32 index = WireIndex(event.leave.slot);
        if (index >= static_cast<u32>(numSlots_)) {
            ZLOG(sLog, PriorityDetail, u"ExperienceFramework1 %llu: refusing leave deve for slot %u of %d\n", Ull(doid_),
                 index, numSlots_);
            return;
        }
        // Compared with the warehouse and not with the slot, so an avatar can also give up a seat
        // that its slot object has not heard of yet.
        if (sender != warehouse_.slot[index].who) {
            ZLOG(sLog, PriorityError,
                 u"Dropping leave deve because authDoid is %llu and warehouse_.slot[slotId].who is %llu\n", Ull(sender),
                 Ull(warehouse_.slot[index].who));
            return;
        }
        // The event carries the low 12 bits of the step number. DobExpandStepNumber() completes
        // them with the current step as its reference.
        setWarehouseSlot(static_cast<int>(index), 0, DobExpandStepNumber(event.leave.step & 0xFFF, static_cast<u64>(current)));
    } else if (code == ExperienceFrameworkDeveCodeJoinAutoChatGroup) {
        const ExperienceFrameworkJoinAutoChatGroup& j = event.joinAutoChatGroup;
        PiWobRider* rider = services_.riders ? services_.riders->riderOf(j.who) : nullptr;
        // The current step, the clock's lead, the requested delay and one more: 500 + 4 + 10 + 1
        // gives step 515.
        const s64 joinStep = current + latency + static_cast<s64>(j.delay) + 1;
        ZLOG(sLog, PriorityRoutine, u"AUTOPROP: join request to %llu from %llu at step %llu\n", Ull(doid_), Ull(j.who),
             Ull(static_cast<u64>(joinStep)));
        if (!rider) {
            ZLOG(sLog, PriorityError,
                 u"ExperienceFramework1::receiveExperienceFrameworkDeve ExperienceFrameworkDeveCodeJoinAutoChatGroup "
                 u"requestedRider %llu is NULL!\n",
                 Ull(j.who));
            return;
        }
        // A member set since the last step has not reached its slot yet: that slot is taken, and
        // an avatar named in any member has its seat already.
        if (namedInAMember(j.who))
            return;
        // The lowest slot that is free in the warehouse and accepts the rider wins. If there is
        // none, the request ends without an answer.
        for (int i = 0; i < numSlots_; ++i) {
            if (warehouse_.slot[i].who == 0 && slots_[i]->acceptsRider(joinStep, rider)) {
                setWarehouseSlot(i, j.who, static_cast<u64>(joinStep));
                // The avatar hears which group seated it.
                if (PixChatgroupParticipant* participant = services_.riders->participantOf(j.who))
                    FidGuardedCall(participant, [&] { participant->setChatgroupProvider(chatgroupProvider()); });
                return;
            }
        }
    } else if (code == ExperienceFrameworkDeveCodeAvatarGenericData) {
        const ExperienceFrameworkAvatarUpdate& a = event.avatarGenericData;
        const u32 index = WireIndex(a.slot);
        if (index >= static_cast<u32>(numSlots_)) {
            ZLOG(sLog, PriorityDetail, u"ExperienceFramework1 %llu: refusing generic data deve for slot %u of %d\n",
                 Ull(doid_), index, numSlots_);
            return;
        }
        // avInSlot() gives 0 for an occupant without a rider. The occupant's own number is then
        // used, so its data is still taken while the rider is missing.
        u64 avatar = avInSlot(static_cast<int>(index));
        if (avatar == 0)
            avatar = slots_[index]->occupant();
        if (sender != avatar) {
            ZLOG(sLog, PriorityError, u"ExpFW %lld Generic Data Deve forgery: authDoid %lld != doid %lld\n",
                 static_cast<long long>(doid_), static_cast<long long>(sender), static_cast<long long>(avatar));
            return;
        }
        const u32 count = std::min<u32>(a.numUpdates, ExperienceGenericCount);
        // All indices are checked before anything is stored, so an event with one bad index
        // changes nothing.
        for (u32 u = 0; u < count; ++u) {
            if (a.update[u].dataIndex >= static_cast<u32>(ExperienceGenericCount)) {
                ZLOG(sLog, PriorityDetail, u"ExperienceFramework1 %llu: refusing generic data index %u from %llu\n",
                     Ull(doid_), a.update[u].dataIndex, Ull(sender));
                return;
            }
        }
        // Values arrive as real numbers, are rounded, and are cut down to
        // ExperienceGenericDataUninitialized if they are larger.
        for (u32 u = 0; u < count; ++u)
            warehouse_.avatarGenericData[index].store(static_cast<int>(a.update[u].dataIndex),
                                                      std::min<u32>(WireIndex(a.update[u].data), ExperienceGenericDataUninitialized));
        warehouse_.mark(ExperienceCodeAvatarGeneric + index, true);
    } else if (code == ExperienceFrameworkDeveCodeRemove) {
        removeMember(event.remove, sender);
    } else {
        ZLOG(sLog, PriorityError, u"ExperienceFramework1: Unsupported DeveCode! (Ignoring it)");
    }
}

void ExperienceFramework1::removeMember(const ExperienceFrameworkRemove& remove, u64 sender)
{
    const u32 index = WireIndex(remove.slot);
    if (index >= static_cast<u32>(numSlots_)) {
        ZLOG(sLog, PriorityDetail, u"ExperienceFramework1 %llu: refusing remove deve for slot %u of %d\n", Ull(doid_),
             index, numSlots_);
        return;
    }
    // Works the host out anew for the present seating. The call also sets hostSlot_, which is used
    // for the host's name further down.
    const u64 host = calculateHostDoid();
    if (sender != host) {
        ZLOG(sLog, PriorityError, u"Dropping remove deve because authDoid is %llu and calculateHostDoid() is %llu\n",
             Ull(sender), Ull(host));
        return;
    }
    if (!experienceIsHosted_) {
        ZLOG(sLog, PriorityError, u"Dropping remove deve because experienceIsHosted_ is false\n");
        return;
    }
    const u64 victim = slots_[index]->occupant();
    if (victim == sender) {
        ZLOG(sLog, PriorityError, u"Dropping remove deve because victim was same as authDoid, %llu\n", Ull(sender));
        return;
    }
    const std::u16string hostName = hostSlot_ >= 0 ? slots_[hostSlot_]->occupantName() : u"Unknown Host";
    std::u16string text = remove.ban ? u"System Message: $hostName banned $avName from the experience."
                                     : u"System Message: $hostName removed $avName from the experience.";
    text = Replace(Replace(text, u"$hostName", hostName), u"$avName", slots_[index]->occupantName());
    // Everyone with a seat is told, including the avatar being removed, whose slot still names it
    // at this point.
    for (int i = 0; i < numSlots_; ++i)
        if (slots_[i]->occupant() != 0 && services_.messages)
            services_.messages->sendSystemMessage(slots_[i]->occupant(), text.c_str());
    setWarehouseSlot(static_cast<int>(index), 0, DobExpandStepNumber(remove.step & 0xFFF, static_cast<u64>(now())));
    // A removal aimed at an empty seat has 0 as its victim, which must not get onto the list.
    if (remove.ban && victim != 0)
        addToBannedListSobOnly(victim);
}

u64 ExperienceFramework1::calculateHostDoid()
{
    // The holder's choice comes first, or the owner if there is no holder, but just while that
    // avatar has a seat here.
    const u64 preferred = scriptHolder_ ? scriptHolder_->hostDoid() : ownerDoid_;
    int seated = -1;
    if (preferred != 0 && slotOfAvatar(preferred, &seated)) {
        hostSlot_ = seated;
        hostDoid_ = preferred;
        return hostDoid_;
    }
    hostSlot_ = -1;
    // Otherwise the avatar seated longest is the host: with times of 30.0, 12.5 and 20.0 in slots
    // 0 to 2 it is the one in slot 1. With equal times the lower slot stays. A kept time of 0.0
    // gives way to the next occupied seat, whatever its time.
    double kept = 0.0;
    for (int i = 0; i < numSlots_; ++i) {
        if (slots_[i]->occupant() == 0)
            continue;
        const double since = slots_[i]->occupiedSince();
        if (hostSlot_ < 0 || kept == 0.0 || since < kept) {
            hostSlot_ = i;
            kept = since;
        }
    }
    // 0 when no seat is taken.
    hostDoid_ = hostSlot_ >= 0 ? slots_[hostSlot_]->occupant() : 0;
    return hostDoid_;
}

void ExperienceFramework1::addToBannedListSobOnly(u64 doid)
{
    ZLOG(sLog, PriorityRoutine, u"ExperienceFramework::addToBannedListSobOnly - looking for %llu\n", Ull(doid));
    if (banned_.find(doid) == banned_.end())
        ZLOG(sLog, PriorityRoutine, u"ExperienceFramework::addToBannedListSobOnly - did not find %llu, adding it\n",
             Ull(doid));
    const double at = platformTime();
    // Overwrites an earlier time, so a second ban starts the period anew.
    banned_[doid] = at;
    ZLOG(sLog, PriorityRoutine, u"ExperienceFramework::addToBannedListSobOnly - setting %llu to be banned at time %f\n",
         Ull(doid), at);
}

bool ExperienceFramework1::isOnBannedListSobOnly(u64 doid)
{
    ZLOG(sLog, PriorityDetail, u"isOnBannedListSobOnly, checking %llu\n", Ull(doid));
    const auto it = banned_.find(doid);
    if (it == banned_.end()) {
        ZLOG(sLog, PriorityDetail, u"isOnBannedListSobOnly - %llu not found, not a member\n", Ull(doid));
        return false;
    }
    const double t = platformTime();
    ZLOG(sLog, PriorityDetail, u"isOnBannedListSobOnly - %llu found, banned at time %f, now is %f\n", Ull(doid),
         it->second, t);
    // The ban is over exactly BanSeconds after the stored time. There is no timer for this: an
    // expired entry goes when someone asks for it, and until then it just takes up room.
    if (t < it->second + BanSeconds) {
        ZLOG(sLog, PriorityDetail, u"%llu is banned\n", Ull(doid));
        return true;
    }
    banned_.erase(it);
    ZLOG(sLog, PriorityDetail, u"%llu is not banned\n", Ull(doid));
    return false;
}

// --- Chat balloons ---------------------------------------------------------------------------

PixAccChatBalloons* ExperienceFramework1::chatBalloons()
{
    return environment_ ? static_cast<PixAccChatBalloons*>(environment_->variable(AccChatBalloonsEnvName)) : nullptr;
}

int ExperienceFramework1::balloonAdvice(u64 doid)
{
    // The advice is looked for in three places: the seat of a rider, then the hotspots around the
    // experience, then the setting for everyone else. A rider's seat wins even inside a hotspot.
    if (ExperienceSlot* s = slot(slotOfRider(doid)))
        return s->balloonVisibility();
    auto* tracker = hotspotsConfigured_ && environment_ ? static_cast<PixAccAvatarTracker*>(
                                                              environment_->variable(StringId(AccAvatarTrackerEnvName)))
                                                        : nullptr;
    if (tracker) {
        // Stays null if the guarded call fails, and the hotspots are then passed over.
        const AccAvatarInfo* info = nullptr;
        FidGuardedCall(tracker, [&] { info = &tracker->avatarInfo(doid); });
        // Squared distances save the square root: a radius of 3 covers a squared distance up to
        // and including 9. Where hotspots overlap, the one with the lowest id decides.
        if (info && info->valid)
            for (const Hotspot& h : hotspots_)
                if (h.configured && h.radius > 0.0 && Triple::distanceSquared(info->pos, h.centre) <= h.radiusSquared)
                    return h.visibility;
    }
    return nonmemberBalloonVisibility_;
}

// After a change of the advice, and every 16 steps while hotspots are set, the balloons ask again,
// while the pilot's seat has given them this experience's advice.
void ExperienceFramework1::refreshBalloons()
{
    const s64 t = now();
    if (!balloonRefresh_ && !(hotspotsConfigured_ && t - lastBalloonRefresh_ > HotspotRefreshSteps))
        return;
    balloonRefresh_ = false;
    lastBalloonRefresh_ = t;
    ExperienceSlot* pilot = slot(pilotSlot_);
    PixAccChatBalloons* balloons = pilot && pilot->balloonsAdvised() ? chatBalloons() : nullptr;
    if (balloons)
        FidGuardedCall(balloons, [&] { balloons->refreshVisibility(); });
}

// One pass of the experience. Changed configuration is settled first, then the script is started
// if there is no controller. The pilot's own data is reported and sent before the warehouse
// notices, because a notice may show that the data has arrived. Sending state comes after the
// notices, so a change made by one of them leaves in the same step. The slots, the presence and
// the cameras follow once the membership is settled.
int ExperienceFramework1::step()
{
    if (slotMapRecompute_ && model_) {
        slotMapRecompute_ = false;
        recomputeSlotMapHeights();
    }
    // The flag stays set until there is a model, so a change made before that is not lost. Without
    // a controller there is nobody to bring up to date, and loadScript() below takes over.
    if (configChanged_ && model_) {
        configChanged_ = false;
        PixExperienceController* c = controller_;
        if (c)
            installController(c);
    }
    if (!controller_)
        loadScript();
    reportPilotGenericData();
    sendPilotGenericData();
    refreshBalloons();
    // Goes through the codes once in rising order. A member that a handler marks again after its
    // code has been passed waits for the next step.
    for (u32 code = ExperienceCodeScript; code <= ExperienceCodeLast; ++code)
        if (warehouse_.takeNotify(code))
            memberChanged(code);
    sendPendingState();
    // A syncAt_ of 0.0 means that no sync is planned. syncRequested_ asks for one at once, after
    // an earlier one was put off.
    if (isServer() && (syncRequested_ || (syncAt_ != 0.0 && platformTime() >= syncAt_)))
        maybeSyncMembershipWithOidprops();
    const double previous = previousStepTime_;
    // Copied and cleared before the loop, so a move that is flagged while the slots run is kept
    // for the next step.
    const bool moved = rootMoved_;
    rootMoved_ = false;
    for (int i = 0; i < numSlots_; ++i) {
        ExperienceSlot* s = slots_[i];
        if (!s)
            continue;
        if (moved)
            s->updateWorldPose();
        s->step();
        // Compared with the time at the end of the step before, not with the present. With steps
        // ending at 10.0, 10.1 and 10.2, a timer for 10.05 goes off in the third step, where
        // previous is 10.1.
        if (s->timer() != 0.0 && s->timer() < previous) {
            // Cleared before the notice, so that the controller can set a new timer from inside
            // onTimer().
            s->setTimer(0.0);
            notifyController([&](PixExperienceController* c) { c->onTimer(i); });
        }
    }
    // The helper tag tells the pilot how to leave, so it comes down as soon as no slot holds the
    // pilot.
    if (helperTag_ >= 0) {
        bool held = false;
        for (int i = 0; i < numSlots_ && !held; ++i)
            held = slots_[i] && slots_[i]->pilot();
        if (!held)
            removeHelperTag();
    }
    // The second test keeps this running when a presence is still registered after the chat group
    // flag has gone off.
    if (isAutoChatGroup_ || presenceNode_)
        refreshPresenceRegistration();
    cameras_.step();
    previousStepTime_ = platformTime();
    return 0;
}

// The cameras' view of the experience.

bool ExperienceFramework1::modelJointOffsetPosition(const WChar* node, const Triple& offset, Triple* out)
{
    // The joint's pose is relative to the model. The offset is turned by the joint and then by the
    // root, the joint's position by the root alone, and the root's position is added last. With
    // nothing rotated, a root at (10, 0, 0), a joint at (1, 2, 0) and an offset of (0, 0, 1) give
    // (11, 2, 1). On failure out is left alone.
    const s32 index = node ? modelNodeIndex(node) : -1;
    Triple p;
    FastOri o;
    if (index < 0 || !modelNodePose(index, &p, &o)) {
        ZLOG(sLog, PriorityError, u"tag=437c116c computeSkelJointOffsetPos attempted to use nonexistent Joint: %s",
             node ? node : u"");
        return false;
    }
    *out = TripleSum(TripleSum(ExperienceRotated(p, rootOrientation_),
                               ExperienceRotated(ExperienceRotated(offset, o), rootOrientation_)),
                     rootPosition_);
    return true;
}

bool ExperienceFramework1::avatarJointPose(int slot, const WChar* joint, Triple* position, FastOri* orientation)
{
    ExperienceSlot* s = this->slot(slot);
    const u64 avatar = s ? avInSlot(static_cast<u32>(slot)) : 0;
    return avatar != 0 && services_.riders && joint &&
           services_.riders->avatarJointPose(avatar, joint, position, orientation);
}

bool ExperienceFramework1::avatarJointOffsetPosition(int slot, const WChar* joint, const Triple& offset, Triple* out)
{
    if (!this->slot(slot)) {
        ZLOG(sLog, PriorityError, u"tag=5d37d988 Invalid slot (%d) passed to computeAvJointOffsetPos", slot);
        return false;
    }
    // avatarJointPose() would fail for an empty seat as well. The separate test gives that case
    // its own log line.
    if (avInSlot(static_cast<u32>(slot)) == 0) {
        ZLOG(sLog, PriorityError, u"tag=9bf325fd No skeleton for Avatar or no Avatar in slot %d", slot);
        return false;
    }
    // An avatar's joint pose is used as a world pose, so no root transform is applied, unlike in
    // modelJointOffsetPosition().
    Triple p;
    FastOri o;
    if (!avatarJointPose(slot, joint, &p, &o)) {
        ZLOG(sLog, PriorityError, u"tag=ca3de95c Script attempted to use nonexistent av joint: %s", joint ? joint : u"");
        return false;
    }
    *out = TripleSum(p, ExperienceRotated(offset, o));
    return true;
}

bool ExperienceFramework1::seatPosition(int slot, Triple* out)
{
    ExperienceSlot* s = this->slot(slot);
    if (!s)
        return false;
    *out = s->worldPosition();
    return true;
}

bool ExperienceFramework1::modelNodePosition(const WChar* node, Triple* out)
{
    const s32 index = node ? modelNodeIndex(node) : -1;
    return index >= 0 && nodeWorld(index, out, nullptr);
}

Triple ExperienceFramework1::upAt(const Triple& where)
{
    // Up is the plain y axis when there is no compass to ask.
    Triple up(0, 1, 0);
    if (PixRovivCompass* compass = services_.compass)
        compass->upAt(&up, where, now());
    return up;
}

PiWobAvatar* ExperienceFramework1::pilotAvatar()
{
    // seatedPilotSlot() has already checked the slot, so a result of 0 or more can index slots_
    // directly.
    const int s = seatedPilotSlot();
    return s >= 0 && services_.riders ? services_.riders->avatarOf(slots_[s]->occupant()) : nullptr;
}

PixCameraAdvisorManager* ExperienceFramework1::cameraAdvisorManager()
{
    // A manager set directly wins. Otherwise the source is asked on every call and the answer is
    // not kept, so a change of the current manager is noticed.
    if (services_.cameraAdvisors != nullptr)
        return services_.cameraAdvisors;
    return services_.cameraAdvisorSource != nullptr ? services_.cameraAdvisorSource->currentCameraAdvisors() : nullptr;
}

// The first collider of the experience's space on the segment, at the current step.
bool ExperienceFramework1::rayCast(const Triple& from, const Triple& to, Triple* hit)
{
    const double length = Triple::distance(from, to);
    // Written as a negation so that a length that is not a number is refused along with 0. Either
    // would spoil the division below.
    if (services_.presences == nullptr || !(length > 0.0))
        return false;
    RovivHitRecord h;
    bool found = false;
    const double step = static_cast<double>(now());
    // The direction is brought to unit length and the length handed over separately: from (0, 0,
    // 0) to (0, 0, 5) the ray runs along (0, 0, 1) with length 5.
    RovivRayCast(services_.presences, nullptr, from, TripleScaled(TripleDifference(to, from), 1.0 / length), &h,
                 &found, step, step, length, 0.0);
    if (found)
        *hit = h.point;
    return found;
}

void ExperienceFramework1::setSlotWinkedOut(int slot, bool out)
{
    if (ExperienceSlot* s = this->slot(slot))
        s->setWinkedOut(out);
}

void ExperienceFramework1::cameraSequenceRunning(bool running)
{
    ExperienceSlot* s = slot(pilotSlot_);
    if (PixAccExperienceControls* controls = s ? s->avatarControls() : nullptr)
        FidGuardedCall(controls, [&] { controls->setCameraSequenceRunning(running); });
}

void ExperienceFramework1::cameraChanged(const WChar* name, int type)
{
    ExperienceSlot* s = slot(pilotSlot_);
    PixDataWarehouseFactSender* facts = GetDataWarehouseFactSender(environment_);
    if (!s || s->riderDoid() == 0 || s->occupant() == 0 || !facts)
        return;
    PoxHttpQuery* q = NewHttpQuery();
    q->setCaseSensitive(true);
    q->setNumericValue(u"experienceDoid", doid_, true);
    q->setValue(u"camera", name, true);
    q->setSignedNumericValue(u"cameraType", type, true);
    const Triple& p = s->worldPosition();
    const float where[3] = {static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z())};
    const u64 occupant = s->occupant();
    FidGuardedCall(facts, [&] {
        facts->sendRegisteredFact(ExperienceChangeCameraFact(), occupant, where, platformTime(), q);
    });
    // Released here after the guarded call, whether or not the fact was sent.
    q->deleteMe();
}

// Controls.

void ExperienceFramework1::setJoinText(u32 slot, const WChar* text)
{
    if (ExperienceSlot* s = this->slot(static_cast<int>(slot)))
        s->setJoinText(text);
}

void ExperienceFramework1::setTitleText(u32 slot, const WChar* text)
{
    if (ExperienceSlot* s = this->slot(static_cast<int>(slot)))
        s->setTitleText(text);
}

void ExperienceFramework1::setMoveOnLeave(u32 slot, double x, double y, double z)
{
    if (ExperienceSlot* s = this->slot(static_cast<int>(slot)))
        s->setMoveOnLeave(x, y, z);
}

void ExperienceFramework1::setSlotBalloonVisibility(u32 slot, int value)
{
    ExperienceSlot* s = this->slot(static_cast<int>(slot));
    if (!s || s->balloonVisibility() == value)
        return;
    s->setBalloonVisibility(value);
    // balloonAdvice() reads this value just for the rider of a slot, so a change on a seat without
    // one affects nobody and needs no refresh.
    if (s->riderDoid() != 0)
        balloonRefresh_ = true;
}

void ExperienceFramework1::setNonmemberBalloonVisibility(int value)
{
    if (value == nonmemberBalloonVisibility_)
        return;
    nonmemberBalloonVisibility_ = value;
    balloonRefresh_ = true;
}

u64 ExperienceFramework1::avInSlot(u32 slot)
{
    ExperienceSlot* s = this->slot(static_cast<int>(slot));
    // An occupant without a rider reads as 0, just like an empty seat.
    return s && s->riderDoid() != 0 ? s->occupant() : 0;
}

int ExperienceFramework1::seatedPilotSlot()
{
    ExperienceSlot* s = slot(pilotSlot_);
    return s && s->occupant() != 0 ? pilotSlot_ : -1;
}

u32 ExperienceFramework1::pilotSlot()
{
    // Without a seated pilot the -1 becomes 4294967295, so callers cannot test the result for
    // being negative.
    return static_cast<u32>(seatedPilotSlot());
}

void ExperienceFramework1::setPilotAvatarGenericData(u32 index, u32 value)
{
    // Values run from 0 to 1023, and 1024 is already refused. The pilotSlot_ test also protects
    // the array access below, which uses it as an index.
    if (pilotSlot_ < 0 || index >= ExperienceGenericCount || value >= 1024) {
        ZLOG(sLog, PriorityError,
             u"tag=31f675b7 ExperienceFramework1::setPilotAvatarGenericData Bad request: pilotslot_ %d dataIndex %d newData %d",
             pilotSlot_, index, value);
        return;
    }
    // The first change after a quiet time may go out at once. Changes made while a send is pending
    // join it and keep to the interval.
    if (!pilotSendPending_) {
        pilotSendPending_ = true;
        pilotLastSend_ = -1;
    }
    u32& local = localAvatarData_[pilotSlot_][index];
    // Setting the same value again reports nothing. The pending flag is set even so, and
    // sendPilotGenericData() clears it when it finds no difference.
    if (local != static_cast<u32>(value)) {
        local = static_cast<u32>(value);
        pilotDirty_[index] = true;
        pilotAnyDirty_ = true;
    }
}

void ExperienceFramework1::setExperienceGenericData(u32 index, u32 value)
{
    if (index >= ExperienceGenericCount || value >= 1024 || !isServer()) {
        ZLOG(sLog, PriorityError, u"tag=30dd665a Ignoring bad setExperienceGenericData request.");
        return;
    }
    // Just the warehouse changes here. experienceGenericData() goes on returning the old value
    // until memberChanged() has taken the new one over.
    warehouse_.experienceGenericData.store(index, static_cast<u32>(value));
    warehouse_.mark(ExperienceCodeGeneric, true);
}

u32 ExperienceFramework1::avatarGenericData(u32 slot, u32 index)
{
    if (!this->slot(static_cast<int>(slot)) || index >= ExperienceGenericCount)
        return 0;
    // This is the local copy. For the pilot it can be ahead of the replicated data, so a script
    // reads back at once what it has just set.
    return localAvatarData_[slot][index];
}

u32 ExperienceFramework1::experienceGenericData(u32 index)
{
    if (index >= ExperienceGenericCount)
        return 0;
    return reportedExperienceData_[index];
}

void ExperienceFramework1::setTimer(u32 slot, double seconds)
{
    ExperienceSlot* s = this->slot(static_cast<int>(slot));
    // Times under 0.1 seconds are ignored, and a timer that is already running goes on. A slot has
    // one timer, so a valid call replaces the earlier one.
    if (!s || seconds < 0.1)
        return;
    s->setTimer(platformTime() + seconds);
}

void ExperienceFramework1::cancelTimer(u32 slot)
{
    // 0.0 is the value that step() takes for no timer.
    if (ExperienceSlot* s = this->slot(static_cast<int>(slot)))
        s->setTimer(0.0);
}

void ExperienceFramework1::setExclusionMode(int mode)
{
    if (mode >= 0 && mode <= 2)
        exclusionMode_ = mode;
}

// Membership in object properties.

void ExperienceFramework1::setOidpropLocation(u64 doid, const WChar* path)
{
    // The requests and subtrees belong to the old location, so they go before it changes.
    // startOidpropFetch() would also refuse to start while any main request or subtree is left.
    cancelOidprops();
    oidpropDoid_ = doid;
    oidpropPath_ = path ? path : u"";
    if (runMode() == RunModeOperating)
        startOidpropFetch();
}

void ExperienceFramework1::setExperienceRecordsMembershipInOidprops(bool on)
{
    if (on == recordsMembership_)
        return;
    recordsMembership_ = on;
    // Turning the recording off also cancels a write under way and drops the planned sync.
    if (on)
        startOidpropFetch();
    else
        cancelOidprops();
}

void ExperienceFramework1::startRequest(PixTaskRequest* request, PixRequester* requester)
{
    // The requester is set on the request itself, before an adapter may put another object in its
    // place. The callers keep the pointer they passed in, and that is the one they cancel later.
    request->setRequester(requester);
    if (services_.requestAdapter)
        request = services_.requestAdapter->adaptTaskRequest(request);
    request->startRequest();
}

void ExperienceFramework1::startOidpropFetch()
{
    // Called wherever one of these conditions may have come true, and does nothing until all of
    // them hold. The last two tests keep a repeated call from starting a second fetch.
    if (runMode() != RunModeOperating || !isServer() || oidpropDoid_ == 0 || oidpropPath_.empty() ||
        !recordsMembership_ || !services_.oidprops || mainRequest_ || mainSubtree_)
        return;
    // The request gets the address of this member to put its result in, and oidpropRequestDone()
    // reads it later, so a local variable would not live long enough.
    mainResult_ = nullptr;
    mainRequest_ = services_.oidprops->newGetSubtreeRequest(oidpropDoid_, GetStringId(oidpropPath_.c_str()),
                                                            StringIdNull, &mainResult_);
    if (mainRequest_)
        startRequest(mainRequest_, &mainRequester_);
}

void ExperienceFramework1::cancelOidprops()
{
    for (PixTaskRequest** r : {&mainRequest_, &validRequest_, &writeRequest_}) {
        // The member is cleared before the cancel, so a callback from inside cancelRequest() finds
        // no request any more.
        PixTaskRequest* request = *r;
        *r = nullptr;
        if (request)
            request->cancelRequest();
    }
    // Letting go of the subtrees is what allows startOidpropFetch() to fetch again.
    for (PixOidpropSubtree** t : {&mainSubtree_, &validSubtree_}) {
        if (*t)
            (*t)->release();
        *t = nullptr;
    }
    syncAt_ = 0.0;
    syncRequested_ = false;
}

void ExperienceFramework1::oidpropRequestDone(OidpropRequester::Kind kind, bool ok, int code, const WChar* text)
{
    // A finished write just frees its place, whether it succeeded or not. The next sync compares
    // the seats with the subtree again in any case.
    if (kind == OidpropRequester::Write) {
        writeRequest_ = nullptr;
        return;
    }
    const bool main = kind == OidpropRequester::Main;
    (main ? mainRequest_ : validRequest_) = nullptr;
    if (!ok) {
        ZLOG(sLog, PriorityError, u"ExperienceFramework1::onRequestError - error getting %s for Doid: %llu. Error: %d: %s.\n",
             main ? u"main subtree" : u"validating subtree", Ull(oidpropDoid_), code, text ? text : u"");
        return;
    }
    // The reference picks the member for this kind of request. The old subtree is released before
    // it is replaced, so one of each kind is held at a time.
    PixOidpropSubtree*& held = main ? mainSubtree_ : validSubtree_;
    if (held)
        held->release();
    held = main ? mainResult_ : validResult_;
    if (main) {
        ZLOG(sLog, PriorityRoutine, u"ExperienceFramework1::onRequestComplete - got main subtree for oid %llu", Ull(oidpropDoid_));
        // Having the subtree does not start a sync at once. step() starts it when this time has
        // come.
        syncAt_ = platformTime() + FirstOidpropSyncSeconds;
    } else {
        ZLOG(sLog, PriorityRoutine, u"ExperienceFramework1::onRequestComplete - got validating subtree on oid %llu",
             Ull(oidpropDoid_));
    }
}

// Compares the seats and the host with the fetched subtree and writes just the differences under
// "experience". It can be called at any time: without a subtree it does nothing, and during a
// rebuild it leaves a request for later.
void ExperienceFramework1::maybeSyncMembershipWithOidprops()
{
    if (!isServer()) {
        ZLOG(sLog, PriorityError, u"%llu maybeSyncMembershipWithOidprops called on clob...  perhaps we migrated?\n",
             Ull(doid_));
        return;
    }
    if (!mainSubtree_)
        return;
    if (rebuilding_) {
        syncRequested_ = true;
        return;
    }
    syncRequested_ = false;
    // A write still under way carries an older membership, so it is cancelled in favour of the one
    // put together now.
    if (writeRequest_) {
        PixTaskRequest* request = writeRequest_;
        writeRequest_ = nullptr;
        request->cancelRequest();
    }
    syncAt_ = 0.0;
    const u64 host = calculateHostDoid();

    constexpr int MaxWrites = 22;
    OidpropUpdate ops[MaxWrites];
    int n = 0;
    WChar path[256];
    WChar value[32];
    auto write = [&](const WChar* child, u64 v, bool remove) {
        // Writes beyond the array are left out and nothing is overrun. A later sync compares again
        // and can pick up what is still different.
        if (n >= MaxWrites)
            return;
        SnprintfU(path, 256, u"%s/%s", u"experience", child);
        ops[n].type = 2;
        ops[n].path = GetStringId(path);
        if (!remove) {
            SnprintfU(value, 32, u"%llu", Ull(v));
            ops[n].value = GetStringId(value);
        }
        ++n;
    };
    PixOidpropNode* experience = mainSubtree_->rootNode() ? mainSubtree_->rootNode()->child(GetStringId(u"experience")) : nullptr;
    // The first sync raises a counter that runs from 0 to 63: 63 is followed by 0, and a missing
    // or empty version counts as 0 and becomes 1.
    if (!versionWritten_) {
        u64 counter = 0;
        if (PixOidpropNode* version = experience ? experience->child(GetStringId(u"version")) : nullptr)
            if (!version->value().isNull())
                counter = std::u16string(version->value().chars()).empty() ? 0 : StrtoullU(version->value().chars(), nullptr, 10);
        write(u"version", (counter + 1) % 64, false);
        versionWritten_ = true;
    }
    // Notes the slots whose stored value already names the occupant, so that the loop further down
    // can pass them over.
    std::array<bool, ExperienceMaxSlots> verified{};
    bool hostChild = false;
    const u32 children = experience ? experience->numChildren() : 0;
    for (u32 c = 0; c < children; ++c) {
        StringId name;
        PixOidpropNode* node = nullptr;
        if (!experience->getChild(c, &name, &node) || name.isNull())
            continue;
        const std::u16string childName = name.chars();
        const std::u16string childValue = node && !node->value().isNull() ? node->value().chars() : u"";
        if (childName == u"host") {
            hostChild = true;
            // An entry without a value is written even if the host is 0, since an empty text would
            // otherwise read as the number 0 and seem to match.
            if (childValue.empty() || StrtoullU(childValue.c_str(), nullptr, 10) != host)
                write(u"host", host, false);
            continue;
        }
        // Names of one or two digits are slot numbers, and others such as "version" are passed
        // over. This test is also what keeps std::stoi() from throwing.
        if (childName.empty() || childName.size() > 2 ||
            childName.find_first_not_of(u"0123456789") != std::u16string::npos)
            continue;
        const int index = std::stoi(std::string(childName.begin(), childName.end()));
        if (index >= numSlots_)
            continue;
        const u64 member = slots_[index]->occupant();
        // Nobody sits here any more, so a stored value is removed. An entry that is already empty
        // needs no write.
        if (member == 0) {
            if (!childValue.empty())
                write(childName.c_str(), 0, true);
        }
        else if (!childValue.empty() && StrtoullU(childValue.c_str(), nullptr, 10) == member)
            verified[index] = true;
    }
    // Covers both missing entries and those that name another avatar. In the second case the write
    // goes to the same path and replaces the old value.
    for (int i = 0; i < numSlots_; ++i) {
        if (verified[i] || slots_[i]->occupant() == 0)
            continue;
        WChar child[8];
        SnprintfU(child, 8, u"%d", i);
        write(child, slots_[i]->occupant(), false);
    }
    // The loop found no host entry to compare with, so one is written whatever the host is.
    if (!hostChild)
        write(u"host", host, false);
    if (n > 0) {
        writeRequest_ = mainSubtree_->newUpdateRequest(ops, n);
        if (writeRequest_)
            startRequest(writeRequest_, &writeRequester_);
    }
    // The validating subtree is asked for again with each sync, unless that request or the main
    // one is still running.
    if (!validRequest_ && !mainRequest_ && services_.oidprops) {
        WChar validPath[300];
        SnprintfU(validPath, 300, u"%s/%s/%s", oidpropPath_.c_str(), u"experience", u"n_valid");
        validResult_ = nullptr;
        validRequest_ = services_.oidprops->newGetSubtreeRequest(oidpropDoid_, GetStringId(validPath), StringIdNull,
                                                                 &validResult_);
        if (validRequest_)
            startRequest(validRequest_, &validRequester_);
    }
    // The next sync is planned even if there was nothing to write this time, so later differences
    // are found without a request.
    syncAt_ = platformTime() + SecondsBetweenOidpropSync;
}

// Geometry.

void ExperienceFramework1::setRootPosition(const Triple& position)
{
    rootPosition_ = position;
    // The heights of the slot map depend on where the group stands. The flag lets step() recompute
    // them once, however often the root moves in between.
    if (isAutoChatGroup_ && isServer())
        slotMapRecompute_ = true;
    for (int i = 0; i < numSlots_; ++i)
        slots_[i]->updateWorldPose();
}

void ExperienceFramework1::setRootOrientation(const FastOri& orientation)
{
    rootOrientation_ = orientation;
    if (isAutoChatGroup_ && isServer())
        slotMapRecompute_ = true;
    for (int i = 0; i < numSlots_; ++i)
        slots_[i]->updateWorldPose();
}

bool ExperienceFramework1::modelNodePose(s32 node, Triple* position, FastOri* orientation)
{
    return model_ && node >= 0 && model_->nodePose(node, position, orientation);
}

s32 ExperienceFramework1::modelNodeIndex(const WChar* name)
{
    return model_ && name ? model_->findNode(name) : -1;
}

void ExperienceFramework1::setStanding(u32 slot, bool standing, bool stand, bool revert)
{
    if (ExperienceSlot* s = this->slot(static_cast<int>(slot)))
        s->setStanding(standing, stand, revert);
}

void ExperienceFramework1::moveAvatarToNode(u32 slot, const WChar* node, double x, double y, double z, double heading,
                                            s64 steps)
{
    // A negative number of steps counts as 0.
    if (ExperienceSlot* s = this->slot(static_cast<int>(slot)))
        s->moveToNode(node, heading, Triple(x, y, z), steps < 0 ? 0 : steps);
}

void ExperienceFramework1::returnAvatarToHomeNode(u32 slot, s64 steps)
{
    if (ExperienceSlot* s = this->slot(static_cast<int>(slot)))
        s->returnToHomeNode(steps < 0 ? 0 : steps);
}

void ExperienceFramework1::beginAvatarTurnToAngle(u32 slot, int direction, bool eased, int steps, int startSteps,
                                                  double heading)
{
    if (ExperienceSlot* s = this->slot(static_cast<int>(slot)))
        s->beginTurn(direction, eased, steps < 0 ? 0 : steps, startSteps, heading);
}

void ExperienceFramework1::beginAvatarTurnToJoint(u32 slot, int direction, bool eased, int steps, int startSteps,
                                                  const WChar* joint, double x, double y, double z)
{
    ExperienceSlot* s = this->slot(static_cast<int>(slot));
    Triple at;
    if (!s || !modelJointOffsetPosition(joint, Triple(x, y, z), &at))
        return;
    Triple relative;
    relative.setToDifference(at, s->worldPosition());
    // The difference between target and seat is turned back into the seat's own frame, so the
    // heading is relative to the way the seat faces.
    const Triple inSeat = ExperienceRotatedBack(relative, s->worldOrientation());
    // Converts to degrees with 0 along the seat's -z axis: a target there gives 0, one along +x
    // gives 90 and one along +z gives 180. requestPilotLookAtAngle() counts its angles the same
    // way.
    const double heading = 90.0 - MathAtan2(-inSeat.z(), inSeat.x()) * 57.29577951308232;
    s->beginTurn(direction, eased, steps < 0 ? 0 : steps, startSteps, heading);
}

double ExperienceFramework1::nodeOffsetX(u32 slot)
{
    ExperienceSlot* s = this->slot(static_cast<int>(slot));
    return s ? s->nodePoint().x() : 0.0;
}

double ExperienceFramework1::nodeOffsetY(u32 slot)
{
    ExperienceSlot* s = this->slot(static_cast<int>(slot));
    // Just the y value has a second part, the slot's height offset. x and z come straight from the
    // node.
    return s ? s->nodePoint().y() + s->heightOffset() : 0.0;
}

double ExperienceFramework1::nodeOffsetZ(u32 slot)
{
    ExperienceSlot* s = this->slot(static_cast<int>(slot));
    return s ? s->nodePoint().z() : 0.0;
}

// Hotspots.

void ExperienceFramework1::clearHotspot(u32 id)
{
    if (id >= Hotspots) {
        ZLOG(sLog, PriorityError, u"tag=c91008c1 Script tried to clear invalid hotspot id (%d).", static_cast<int>(id));
        return;
    }
    // No refresh is asked for here. hotspotsConfigured_ stays true, so refreshBalloons() goes on
    // asking at its interval, and the balloons drop the old advice then.
    hotspots_[id].configured = false;
}

void ExperienceFramework1::setHotspotBalloonVisibility(u32 id, int value)
{
    if (id >= Hotspots) {
        ZLOG(sLog, PriorityError, u"tag=845640be Script used invalid hotspot id (%d).", static_cast<int>(id));
        return;
    }
    Hotspot& h = hotspots_[id];
    if (!h.configured) {
        ZLOG(sLog, PriorityError, u"tag=dcdd4a6e Script used hotspot id %d without configuring it first.",
             static_cast<int>(id));
        return;
    }
    // An unchanged value does not set off a refresh, so scripts may repeat the call freely.
    if (h.visibility != value) {
        h.visibility = value;
        balloonRefresh_ = true;
    }
}

void ExperienceFramework1::configureHotspot(u32 id, int value, double radius, const WChar* joint, double x, double y,
                                            double z)
{
    if (id >= Hotspots) {
        ZLOG(sLog, PriorityError, u"tag=845640be Script used invalid hotspot id (%d).", static_cast<int>(id));
        return;
    }
    Triple centre;
    // The centre is kept as a world position from the moment of the call. It does not follow later
    // moves of the joint or the root until the hotspot is configured again. An unknown joint
    // leaves the earlier settings in place.
    if (!modelJointOffsetPosition(joint, Triple(x, y, z), &centre))
        return;
    Hotspot& h = hotspots_[id];
    h.centre = centre;
    h.radius = radius;
    h.radiusSquared = radius * radius;
    h.visibility = value;
    h.configured = true;
    hotspotsConfigured_ = true;
    balloonRefresh_ = true;
}

// The seated avatars' controls.

PixAccExperienceControls* ExperienceFramework1::controlsOf(u32 slot)
{
    ExperienceSlot* s = this->slot(static_cast<int>(slot));
    return s ? s->avatarControls() : nullptr;
}

// The call does not run if the slot is empty or has no controls, and a failure inside it is caught
// by the guard. Functions that return something through it therefore set a fallback first, such as
// false, 0 or -1.
void ExperienceFramework1::withControls(u32 slot, const std::function<void(PixAccExperienceControls*)>& call)
{
    if (PixAccExperienceControls* c = controlsOf(slot))
        FidGuardedCall(c, [&] { call(c); });
}

void ExperienceFramework1::setMouseIdleTime(s64 time)
{
    if (time < 0 || time == mouseIdleTime_)
        return;
    // Remembered even when no pilot is seated, though the controls are told just when there is
    // one.
    mouseIdleTime_ = time;
    if (seatedPilotSlot() >= 0)
        withControls(static_cast<u32>(pilotSlot_), [&](PixAccExperienceControls* c) { c->setMouseIdleTime(time); });
}

bool ExperienceFramework1::mouseIdle()
{
    bool idle = false;
    if (seatedPilotSlot() >= 0)
        withControls(static_cast<u32>(pilotSlot_), [&](PixAccExperienceControls* c) { idle = c->mouseIdle(); });
    return idle;
}

u32 ExperienceFramework1::avMood(u32 slot)
{
    int mood = -1;
    withControls(slot, [&](PixAccExperienceControls* c) { mood = c->mood(); });
    // Without controls the -1 comes out as 4294967295.
    return static_cast<u32>(mood);
}

u32 ExperienceFramework1::avInterest(u32 slot)
{
    int interest = -1;
    withControls(slot, [&](PixAccExperienceControls* c) { interest = c->interest(); });
    return static_cast<u32>(interest);
}

void ExperienceFramework1::setGazeOverride(u32 slot, bool on, int value)
{
    withControls(slot, [&](PixAccExperienceControls* c) { c->setGazeOverride(on, value); });
}

u32 ExperienceFramework1::addEmotionsBank(const WChar* name, bool flag)
{
    // Banks live in the emotions window, which this experience has not opened.
    (void)name;
    (void)flag;
    return ExperienceEmotionsBankNone;
}

void ExperienceFramework1::setNthBankEmotion(u32 bank, u32 n, const WChar* emotion)
{
    (void)bank;
    (void)n;
    (void)emotion;
}

void ExperienceFramework1::setNthBankEmotionEnabled(u32 bank, u32 n, bool enabled)
{
    (void)bank;
    (void)n;
    (void)enabled;
}

void ExperienceFramework1::setBaseEmotion(u32 slot, const WChar* emotion, int startSteps, s64 a, s64 b, float c,
                                          float d)
{
    ZLOG(sLog, PriorityDetail, u"Chatprop %llu Slot %d requested base emotion '%s' starting %d steps from now. \n",
         Ull(doid_), static_cast<int>(slot), emotion ? emotion : u"", startSteps);
    withControls(slot, [&](PixAccExperienceControls* x) { x->setBaseEmotion(emotion, startSteps, a, b, c, d); });
}

void ExperienceFramework1::sendChatText(u32 slot, const WChar* text)
{
    ZLOG(sLog, PriorityDetail, u"Chatprop %llu Slot %d saying text '%s'. \n", Ull(doid_), static_cast<int>(slot),
         text ? text : u"");
    withControls(slot, [&](PixAccExperienceControls* c) { c->sayText(text); });
}

void ExperienceFramework1::playEmotion(u32 slot, char kind, const WChar* emotion, s64 a, int startSteps, s64 b, s64 c,
                                       s64 d, float e, float f, bool flag)
{
    ZLOG(sLog, PriorityDetail, u"Chatprop %llu Slot %d requested emotion '%s' starting %d steps from now. \n",
         Ull(doid_), static_cast<int>(slot), emotion ? emotion : u"", startSteps);
    withControls(slot, [&](PixAccExperienceControls* x) {
        // Going through u8 keeps codes above 127 positive where char is signed.
        x->playEmotion(static_cast<u8>(kind), emotion, a, startSteps, b, c, d, e, f, flag);
    });
}

void ExperienceFramework1::stopEmotion(u32 slot, char emotion)
{
    withControls(slot, [&](PixAccExperienceControls* c) { c->stopEmotion(static_cast<u8>(emotion)); });
}

void ExperienceFramework1::finishEmotion(u32 slot, char emotion)
{
    withControls(slot, [&](PixAccExperienceControls* c) { c->finishEmotion(static_cast<u8>(emotion)); });
}

void ExperienceFramework1::clearAllEmotions(u32 slot, bool a, bool b)
{
    withControls(slot, [&](PixAccExperienceControls* c) { c->clearAllEmotions(a, b); });
}

bool ExperienceFramework1::emotionPlaying(u32 slot, char emotion)
{
    bool playing = false;
    withControls(slot, [&](PixAccExperienceControls* c) { playing = c->emotionPlaying(static_cast<u8>(emotion)); });
    return playing;
}

bool ExperienceFramework1::smileyPlaying(u32 slot, const WChar* smiley)
{
    bool playing = false;
    withControls(slot, [&](PixAccExperienceControls* c) { playing = c->smileyPlaying(smiley); });
    return playing;
}

void ExperienceFramework1::pilotLooksAt(const Triple& point)
{
    if (seatedPilotSlot() >= 0)
        withControls(static_cast<u32>(pilotSlot_), [&](PixAccExperienceControls* c) { c->lookAtPoint(point); });
}

void ExperienceFramework1::requestPilotLookAtAngle(double heading, double distance)
{
    ExperienceSlot* s = slot(seatedPilotSlot());
    if (!s)
        return;
    // Degrees become radians here. A heading of 0 points along the seat's -z axis and 90 along +x,
    // so heading 90 with distance 2 gives the local point (2, 0, 0). The height is 0, which keeps
    // the target level with the seat in the seat's own frame.
    const double h = heading / 57.29577951308232;
    const Triple local(MathSin(h) * distance, 0.0, -MathCos(h) * distance);
    pilotLooksAt(TripleSum(ExperienceRotated(local, s->worldOrientation()), s->worldPosition()));
}

void ExperienceFramework1::requestPilotLookAtPosOffModel(const WChar* joint, double x, double y, double z)
{
    Triple at;
    if (modelJointOffsetPosition(joint, Triple(x, y, z), &at))
        pilotLooksAt(at);
}

void ExperienceFramework1::requestPilotLookAtPosOffAvatar(u32 slot, const WChar* joint, double x, double y, double z)
{
    Triple at;
    if (avatarJointOffsetPosition(static_cast<int>(slot), joint, Triple(x, y, z), &at))
        pilotLooksAt(at);
}

u64 ExperienceFramework1::lookAtAv(u32 slot)
{
    u64 target = 0;
    withControls(slot, [&](PixAccExperienceControls* c) { target = c->lookAtTarget(); });
    return target;
}

u32 ExperienceFramework1::lookAtSlot(u32 slot)
{
    const u64 target = lookAtAv(slot);
    // Looking at nobody and looking at an avatar that does not ride here both give -1, which the
    // caller sees as 4294967295.
    return static_cast<u32>(target != 0 ? slotOfRider(target) : -1);
}

void ExperienceFramework1::playSmiley(u32 slot, const WChar* text)
{
    // The smiley goes out through the environment's one message sender and not through the slot's
    // controls, so just the seated pilot's slot qualifies.
    if (static_cast<int>(slot) != seatedPilotSlot() || !controlsOf(slot))
        return;
    auto* sender = static_cast<PixAccMessageSender*>(
        environment_ ? environment_->variable(StringId(u"accMessageSender")) : nullptr);
    if (!sender)
        return;
    // The script's text is an argument, never a format.
    WChar smiley[SmileyUnits];
    SnprintfU(smiley, SmileyUnits, u"%s", text ? text : u"");
    FidGuardedCall(sender, [&] { sender->sendText(smiley, AccMessageTriggerExperienceFramework); });
}

void ExperienceFramework1::stopSmiley(u32 slot, const WChar* name)
{
    if (static_cast<int>(slot) == seatedPilotSlot())
        withControls(slot, [&](PixAccExperienceControls* c) { c->stopSmiley(name); });
}

void ExperienceFramework1::finishSmiley(u32 slot, const WChar* name)
{
    if (static_cast<int>(slot) == seatedPilotSlot())
        withControls(slot, [&](PixAccExperienceControls* c) { c->finishSmiley(name); });
}

StringId ExperienceFramework1::skeletonIdFromSlotId(u32 slot)
{
    const u64 avatar = avInSlot(slot);
    return avatar != 0 && services_.riders ? services_.riders->skeletonIdOf(avatar) : StringId();
}

u32 ExperienceFramework1::numModels()
{
    // Counts by asking for parts 0, 1, 2 and so on until one has no model, so a gap ends the
    // count. The result is kept just when it is above 0, which lets later calls find models that
    // were not there yet. Until then the caller gets the negative start value as a large u32.
    if (numModels_ < 0 && user_) {
        int n = 0;
        while (n < MaxModels && user_->queryInterface(InterfaceStringId<PixSom>(), n))
            ++n;
        if (n > 0)
            numModels_ = n;
    }
    return static_cast<u32>(numModels_);
}

PixMaterial* ExperienceFramework1::modelMaterial(u32 model, StringId* name)
{
    if (!user_ || !name || name->isNull() || model >= static_cast<u32>(MaxModels))
        return nullptr;
    // The model number doubles as the part id, the same numbering that numModels() counts.
    auto* som = static_cast<PixSom*>(user_->queryInterface(InterfaceStringId<PixSom>(), static_cast<s32>(model)));
    PixSomRenderable* r = som ? som->renderable() : nullptr;
    return r ? r->materialByName(name->chars()) : nullptr;
}

Triple* ExperienceFramework1::nodeOffsetFromOrigin(const WChar* joint, int kind)
{
    const s32 node = joint ? modelNodeIndex(joint) : -1;
    Triple p;
    FastOri o;
    if (node < 0 || !modelNodePose(node, &p, &o)) {
        ZLOG(sLog, PriorityError, u"tag=437c116c computeSkelJointOffsetPos attempted to use nonexistent Joint: %s",
             joint ? joint : u"");
        return nullptr;
    }
    // Kind 2 gives the world position, kind 1 the joint's offset turned by the root but not moved,
    // and any other kind the offset as it stands in the model.
    if (kind == 2)
        modelJointOffsetPosition(joint, Triple(0, 0, 0), &nodeOffset_);
    else
        nodeOffset_ = kind == 1 ? ExperienceRotated(p, rootOrientation_) : p;
    // Points at a member that all calls share, so the next call overwrites the result. A caller
    // that needs two offsets has to copy the first.
    return &nodeOffset_;
}

void ExperienceFramework1::setMenuHidden(bool hidden)
{
    PixGuiManMainMenu* menu = GetGuiManMainMenu(environment_);
    PixLabelManager* labels = GetLabelManager(environment_);
    if (!menu || !labels)
        return;
    if (hidden) {
        // Hiding twice would save the label mode set below as the one to go back to, and the
        // user's own mode would be lost.
        if (menuHidden_)
            return;
        // The satellite camera keeps the menu it shows.
        auto* satellite = static_cast<PixSatCam*>(environment_->variable(SatCamEnvName, nullptr));
        bool above = false;
        if (satellite)
            FidGuardedCall(satellite, [&] { above = satellite->active(); });
        // menuHidden_ stays false on this path, so a later call to show the menu has nothing to
        // undo.
        if (above)
            return;
        // Read before setNameTagMode() changes it, and put back when the menu is shown again.
        savedLabelMode_ = labels->nameTagMode();
        menu->suppressMainMenu();
        labels->setNameTagMode(3);
        menuHidden_ = true;
    } else if (menuHidden_) {
        menu->unsuppressMainMenu();
        labels->setNameTagMode(savedLabelMode_);
        menuHidden_ = false;
    }
}

// The controls' camera operations.

void ExperienceFramework1::addCameraOffset(u64 id, double x, double y, double z) { cameras_.addCameraOffset(id, x, y, z); }
// The functions from here on pass straight through to cameras_, which holds the cameras and their
// sequences. What changes on the way is the signedness of slot numbers and argument indices.
void ExperienceFramework1::addCameraLookAtOffset(u64 id, double x, double y, double z) { cameras_.addCameraLookAtOffset(id, x, y, z); }
void ExperienceFramework1::setCameraFov(u64 id, double fov) { cameras_.setCameraFov(id, fov); }
u64 ExperienceFramework1::newFixedCamera() { return cameras_.newFixedCamera(); }
void ExperienceFramework1::setCameraPosOffRoot(u64 id, double x, double y, double z) { cameras_.setCameraPosOffRoot(id, x, y, z); }
void ExperienceFramework1::setCameraPosOffModel(u64 id, const WChar* joint, double x, double y, double z) { cameras_.setCameraPosOffModel(id, joint, x, y, z); }
void ExperienceFramework1::setCameraPosOffAvatar(u64 id, u32 slot, const WChar* joint, double x, double y, double z) { cameras_.setCameraPosOffAvatar(id, static_cast<int>(slot), joint, x, y, z); }
void ExperienceFramework1::setCameraLookAtPosOffRoot(u64 id, double x, double y, double z) { cameras_.setCameraLookAtPosOffRoot(id, x, y, z); }
void ExperienceFramework1::setCameraLookAtPosOffModel(u64 id, const WChar* joint, double x, double y, double z) { cameras_.setCameraLookAtPosOffModel(id, joint, x, y, z); }
void ExperienceFramework1::setCameraLookAtPosOffAvatar(u64 id, u32 slot, const WChar* joint, double x, double y, double z) { cameras_.setCameraLookAtPosOffAvatar(id, static_cast<int>(slot), joint, x, y, z); }
void ExperienceFramework1::setCameraPositionPullTightness(u64 id, double value) { cameras_.setCameraPositionPullTightness(id, value); }
void ExperienceFramework1::setCameraFocusPullTightness(u64 id, double value) { cameras_.setCameraFocusPullTightness(id, value); }
void ExperienceFramework1::setCameraFovTightness(u64 id, double value) { cameras_.setCameraFovTightness(id, value); }
void ExperienceFramework1::setCameraTightnessTightness(u64 id, double value) { cameras_.setCameraTightnessTightness(id, value); }
void ExperienceFramework1::setCameraMaxVelocity(u64 id, double value) { cameras_.setCameraMaxVelocity(id, value); }
void ExperienceFramework1::setCameraNearClipDistance(u64 id, double distance) { cameras_.setCameraNearClipDistance(id, distance); }
void ExperienceFramework1::setCameraUiType(u64 id, int type) { cameras_.setCameraUiType(id, type); }
void ExperienceFramework1::setCameraName(u64 id, const WChar* name) { cameras_.setCameraName(id, name); }
void ExperienceFramework1::setCameraEnsureVisibility(bool on) { cameras_.setCameraEnsureVisibility(on); }
void ExperienceFramework1::setCameraMaxFov(double fov) { cameras_.setCameraMaxFov(fov); }
u64 ExperienceFramework1::newProceduralCamera(const WChar* kind) { return cameras_.newProceduralCamera(kind); }
// The cast turns an index of -1 into 4294967295 before cameras_ sees it.
void ExperienceFramework1::setProceduralCameraStringArg(u64 id, int index, const WChar* text) { cameras_.setProceduralCameraStringArg(id, static_cast<u32>(index), text); }
void ExperienceFramework1::setProceduralCameraNumberArg(u64 id, int index, double value) { cameras_.setProceduralCameraNumberArg(id, static_cast<u32>(index), value); }
void ExperienceFramework1::releaseCamera(u64 id) { cameras_.releaseCamera(id); }
void ExperienceFramework1::delay(s64 steps) { cameras_.delay(steps); }
void ExperienceFramework1::cutTo(u64 id) { cameras_.cutTo(id); }
void ExperienceFramework1::dollyTo(u64 id) { cameras_.dollyTo(id); }
void ExperienceFramework1::winkOutAvatarInSlot(u32 slot, bool out) { cameras_.winkOutAvatarInSlot(static_cast<int>(slot), out); }
void ExperienceFramework1::beginCameraSequence() { cameras_.beginCameraSequence(); }
void ExperienceFramework1::beginTempCameraSequence() { cameras_.beginTempCameraSequence(); }
void ExperienceFramework1::endCameraSequence() { cameras_.endCameraSequence(); }
void ExperienceFramework1::clearCameraSequence() { cameras_.clearCameraSequence(); }
u64 ExperienceFramework1::activeCamera() { return cameras_.activeCamera(); }
u64 ExperienceFramework1::baseCamera() { return cameras_.baseCamera(); }
void ExperienceFramework1::setBaseCamera(u64 id) { cameras_.setBaseCamera(id); }
bool ExperienceFramework1::cameraSequencePlaying() { return cameras_.cameraSequencePlaying(); }
