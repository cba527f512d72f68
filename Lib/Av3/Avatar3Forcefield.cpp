// The avatar's forcefield and automatic chat groups: the permission check, what every copy does when
// the state changes, and the local feedback of a stopped hit.
#include "Av3/Avatar3.h"
#include "Acc/PixChatgroupProvider.h"
#include "Av3/Av3Brain.h"
#include "Av3/Avatar3Texts.h"
#include "ContentVp/ContentVp1.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Label/PixLabelHelperTagManager.h"
#include "Label/PixLabelManager.h"
#include "LogApi/Log.h"
#include "Perm/PermMan.h"
#include "Ren/PixRenderer.h"
#include "SoundDriver/PixSoundManager3.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "Viewer/ViewableHelper1.h"
#include "LogApi/PixSysMesgSender.h"
#include "ZoneApi/PixZone.h"
#include "ZoneApi/PixZoneMan.h"
#include "ZsAvInfo/PixZsAvInfoManager.h"

#include "Math/MathFunc.h"

namespace {

// A hit sounds only when more than this many steps lie between it and the last sound: after a
// sound at step 1000, hits up to 1060 are silent and one at 1061 is heard.
constexpr u64 kForcefieldSoundSteps = 60;
// The name tag's glow while the forcefield is on (0xRRGGBB).
constexpr u32 kForcefieldGlow = 0x00FF00;
// The fact of an avatar turned away by a full chat group, sent by its number.
constexpr u32 kChatgroupFullFact = 63;

_dataDrivenSprintfHandle* const ChatgroupFullText = RegisterDataDrivenSprintfHandle(
    u"System Message: This ChatGroup is currently full.\nTry to join a smaller group.", u"");

}  // namespace

// Both results start as null and stay null when the environment or a manager is absent, or when a
// guarded call does not get through. The caller binds them to the permission check either way.
void Avatar3::permissionSubjects(const Triple& where, void** avatarInfo, void** zone)
{
    *avatarInfo = nullptr;
    *zone = nullptr;
    PixZoneMan* zones = environment_ != nullptr ? GetZoneMan(environment_) : nullptr;
    auto* avatars =
        environment_ != nullptr ? static_cast<PixZsAvInfoManager*>(environment_->variable(ZsAvInfoManEnvName)) : nullptr;
    if (avatars != nullptr)
        FidGuardedCall(avatars, [&] { *avatarInfo = avatars->getZsAvInfo(doid_); });
    if (zones != nullptr)
        FidGuardedCall(zones, [&] {
            // The first zone the iterator yields stands for the place. The iterator is released
            // here, while the zone pointer is handed on to the caller.
            PixZoneIterator* it = zones->zonesAt(where);
            *zone = it != nullptr ? it->next() : nullptr;
            if (it != nullptr)
                it->release();
        });
}

// Answers no whenever the question cannot be put: no environment, one of the three managers
// absent, no body at the step, or an answer that is not a number.
bool Avatar3::canUseForcefield(s64 step)
{
    FidInnerScope inside(this);
    PixEnvironment* env = environment_;
    if (env == nullptr)
        return false;
    auto* perms = static_cast<PixPermMan*>(env->variable(PermManEnvName));
    PixZoneMan* zones = GetZoneMan(env);
    auto* avatars = static_cast<PixZsAvInfoManager*>(env->variable(ZsAvInfoManEnvName));
    if (perms == nullptr || zones == nullptr || avatars == nullptr)
        return false;
    Triple where(0, 0, 0);
    Triple velocity(0, 0, 0);
    if (!bodyAt(step, &where, &velocity))
        return false;
    void* av = nullptr;
    void* zone = nullptr;
    permissionSubjects(where, &av, &zone);
    const PermissionBinding bindings[] = {{"av", ScriptValue(av)}, {"zone", ScriptValue(zone)}};
    ScriptValue answer;
    FidGuardedCall(perms, [&] { answer = perms->checkPerm(u"ForcefieldAllowed", where, 2, bindings, ScriptValue(0), false); });
    if (!answer.isNumber())
        return false;
    const double value = static_cast<double>(answer);
    // The whole part of the answer decides: 1 and 1.7 allow the forcefield, while 0.9, 2 and -1
    // refuse it, as do infinities and NaN.
    return std::isfinite(value) && std::trunc(value) == 1.0;
}

void Avatar3::forcefieldMemberChanged()
{
    const int member = table_.forcefieldPresent && table_.forcefield.on != 0 ? 1 : 0;
    // The message goes out only from the operating copy in pilot mode 2, and only when the state
    // differs from the one last recorded, so a repeated call with the same state stays quiet.
    if (runMode_ == RunModeOperating && member != shownForcefield_ && pilotMode_ == 2 && sysMesg_ != nullptr) {
        _dataDrivenSysMesgHandle* message = member != 0 ? Avatar3ForcefieldOnMessage : Avatar3ForcefieldOffMessage;
        PixSysMesgSender* sender = sysMesg_;
        FidGuardedCall(sender, [&] {
            sender->sendDataDrivenSysMesg(message, sender->messageBodyFormatter(message), doid_, doid_, 0);
        });
    }
    // Recorded even when no message went out, so a change that arrives while the avatar is not
    // operating is not announced afterwards.
    shownForcefield_ = member;
    // Set on every call and not just on a change, so a call with the same state also puts the glow
    // right on the label.
    if (PixLabelManager* labels = environment_ != nullptr ? GetLabelManager(environment_) : nullptr)
        FidGuardedCall(labels, [&] { labels->setGlow(doid_, member != 0, kForcefieldGlow); });
}

void Avatar3::autoChatGroupMemberChanged()
{
    FidInnerScope inside(this);
    // An absent member counts as off, the same rule the forcefield member follows.
    accHelper_->avatarHelper()->setAutoChatGroups(table_.autoChatGroupPresent && table_.autoChatGroup.on != 0);
}

// The pilot sees a tip for every hit the forcefield stops, half across the view and 120 down.
void Avatar3::showFirstForcefieldHitTag()
{
    // Expects an environment; notifyLocalForcefieldStoppedDamage checks for one before it calls.
    PixLabelHelperTagManager* tags = GetLabelHelperTagManager(environment_);
    if (tags == nullptr || pilotMode_ != 2)
        return;
    WChar text[256];
    DataDrivenFormatter(Avatar3FirstForcefieldHitText).format(text, 256);
    // Stays 0 without a viewable or a renderer, which puts the tip at the left edge. A view 1920
    // wide puts it at 960.
    int width = 0;
    if (viewable_ != nullptr) {
        RenderSettingsBlock settings;
        viewable_->renderSettings(&settings);
        if (PixRenderer* renderer = settings.rendererHandle)
            FidGuardedCall(renderer, [&] { width = renderer->viewportWidth(); });
    }
    FidGuardedCall(tags, [&] {
        const int key = tags->addHelperTag(text);
        // A negative key stands for no tag, so there is nothing to place.
        if (key >= 0)
            tags->placeHelperTag(key, static_cast<float>(width) / 2.0f, 120.0f);
    });
}

void Avatar3::notifyLocalForcefieldStoppedDamage(const Triple& position, const Triple&)
{
    FidInnerScope inside(this);
    if (environment_ == nullptr)
        return;
    // Comes before the viewer check and the sound gap, so a hit whose sound is held back still
    // shows its tip.
    showFirstForcefieldHitTag();
    if (GetViewer(environment_) == nullptr)
        return;
    const u64 now = static_cast<u64>(worldStep());
    // The steps are unsigned, so a last sound ahead of now would wrap to a huge gap and play at
    // once. With the last sound at 500 and now at 100, the mark drops to 100, this hit is silent
    // and sound returns from step 161.
    if (lastForcefieldSoundStep_ > now)
        lastForcefieldSoundStep_ = now;
    if (now - lastForcefieldSoundStep_ <= kForcefieldSoundSteps)
        return;
    // Taken before the sound manager is looked up, so a hit without one uses up the gap too.
    lastForcefieldSoundStep_ = now;
    if (PixSoundManager3* sounds = GetSoundManager3(environment_))
        FidGuardedCall(sounds, [&] { sounds->playOneShot3d(StringId(u"Av/forcefield.ogg"), 0.75, 0.0, position, 15.0, 0); });
}

// --- Chat groups -----------------------------------------------------------------------------

bool Avatar3::ParticipantFace::participantPose(Triple* position, FastOri* orientation)
{
    FidInnerScope inside(a);
    return a->stateAtStep(static_cast<s64>(a->physicsStep()), position, orientation);
}

void Avatar3::ParticipantFace::setChatgroupProvider(PixChatgroupProvider* provider)
{
    FidInnerScope inside(a);
    group_ = provider;
    // chatgroupFull compares this time with the moment the group filled up.
    attemptTime_ = PlatformDefaultTimeClock()->time();
}

PixAnimatableSkeleton* Avatar3::ParticipantFace::participantSkeleton()
{
    return static_cast<PixAnimatableSkeleton*>(&a->skeletonFace_);
}

double Avatar3::ParticipantFace::participantMotion()
{
    FidInnerScope inside(a);
    const Av3BrainState* state = a->brain_ != nullptr ? a->brain_->stateAt(static_cast<s64>(a->physicsStep())) : nullptr;
    // The sign is dropped, so stepping backwards counts as much motion as stepping forwards.
    // Without a brain or a state for the step the avatar counts as still.
    return state != nullptr ? std::fabs(state->stepRate) : 0.0;
}

void Avatar3::ParticipantFace::chatgroupFull(PixChatgroupProvider* group)
{
    FidInnerScope inside(a);
    if (group == nullptr)
        return;
    double fullSince = 0.0;
    // A group already full before the attempt is passed over: with the attempt at 100, full since
    // 90 returns here and full since 105 goes on to the message. If the guarded call fails, the
    // message is sent as well.
    if (group == group_ && FidGuardedCall(group, [&] { fullSince = group->fullSince(); }) && fullSince < attemptTime_)
        return;
    group_ = group;
    // Moving the attempt to now also silences repeats: the next report from this group finds its
    // full time earlier than the attempt and returns above.
    attemptTime_ = PlatformDefaultTimeClock()->time();
    // Already seated by that group: nothing to tell.
    if (a->controllerInterface(InterfaceStringId<PixChatgroupProvider>(), -1) == group)
        return;
    PoxHttpQuery none;
    WChar text[DataDrivenFormatBufferSize];
    DataDrivenSnprintfU(text, DataDrivenFormatBufferSize, ChatgroupFullText, none);
    a->sendMessageToPilot(text, 0);
    PixDataWarehouseFactSender* facts = a->factSender_;
    if (facts == nullptr)
        return;
    // Stays 0 in the fact if the group cannot be asked; likewise the position stays at the origin
    // without a presence.
    u32 slots = 0;
    FidGuardedCall(group, [&] { slots = group->slotCount(); });
    Triple position(0, 0, 0);
    if (auto* presence = static_cast<PiWobPresence*>(a->getInterface(InterfaceStringId<PiWobPresence>(), 0)))
        position = presence->presencePosition();
    const float where[3] = {static_cast<float>(position.x()), static_cast<float>(position.y()),
                            static_cast<float>(position.z())};
    PoxHttpQuery query;
    query.setNumericValue(u"av3NumSlots", slots, true);
    FidGuardedCall(facts, [&] {
        facts->sendDataWarehouseFact(kChatgroupFullFact, a->doid_, where, PlatformDefaultTimeClock()->time(), &query);
    });
}
