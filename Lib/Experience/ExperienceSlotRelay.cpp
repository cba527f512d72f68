/*
 * Turns calls from a seated avatar's controls into controller calls made through the framework's
 * callController, and answers questions about membership, doid and emoticons from the slot and its
 * owner. Reports made while passing() is false are mostly dropped, not queued for later. The four
 * emotion entry points meet in emotion(), which calls the controller first and then the emotion
 * listener. Only the slot pointer is kept here, so index, rider and pilot flag are read from the
 * slot when a report needs them.
 */
#include "Experience/ExperienceSlotRelay.h"

#include "Emoticon/EmoticonAssetManager.h"
#include "Experience/ExperienceFramework1.h"
#include "Fid/Fid.h"
#include "Experience/ExperienceLog.h"

namespace {
using namespace experience_log;
LogFacilityHandle sLog(u"Experience");
}

bool ExperienceSlotRelay::passing() const
{
    return !slot_->joining() && slot_->owner()->controller() != nullptr;
}

ExperienceSlotRelay::Identity ExperienceSlotRelay::identity() const
{
    // The values follow the member order of Identity. Callers copy them before entering the
    // controller, so a callback that changes the slot can't alter what the rest of the same report
    // says.
    return {static_cast<u32>(slot_->index()), slot_->riderDoid(), slot_->pilot()};
}

u32 ExperienceSlotRelay::targetSlot(u64 doid) const
{
    // slotOfRider can be negative for a doid without a slot, and the cast wraps that: -1 arrives
    // at the controller as 4294967295, never as slot 0.
    return static_cast<u32>(slot_->owner()->slotOfRider(doid));
}

void ExperienceSlotRelay::avatarControlsLeave()
{
    // Goes to the slot itself, not to the controller, so it works while joining and with no
    // controller too.
    slot_->avatarControlsLeft();
}

void ExperienceSlotRelay::lookAtChanged(u64 target)
{
    if (!passing())
        return;
    ExperienceFramework1* f = slot_->owner();
    const int t = f->slotOfRider(target);
    ExperienceSlot* ts = f->slot(t);
    const Identity id = identity();
    // A target outside the experience has no slot to ask, so it counts as not the pilot, while its
    // doid is still passed on.
    const bool targetPilot = ts ? ts->pilot() : false;
    f->callController([&](PixExperienceController* c) {
        c->onAvatarLookAtChange(id.index, id.rider, id.pilot, static_cast<u32>(t), target, targetPilot);
    });
}

void ExperienceSlotRelay::targetNotViewable(u64 target)
{
    // Passed on while joining too.
    ExperienceFramework1* f = slot_->owner();
    if (!f->controller())
        return;
    const Identity id = identity();
    const u32 t = targetSlot(target);
    f->callController([&](PixExperienceController* c) { c->onPilotCanNotViewDistributedTarget(id.index, id.rider, t, target); },
                      false);
}

void ExperienceSlotRelay::mouseIdle()
{
    if (passing())
        slot_->owner()->callController([](PixExperienceController* c) { c->onMouseIdle(); });
}

void ExperienceSlotRelay::emotionRequested(u32 emotion, u64 requester)
{
    ExperienceFramework1* f = slot_->owner();
    // Logged ahead of the checks, so a request that is then dropped still shows in the log.
    ZLOG(sLog, PriorityDetail, u"Chatprop %llu Slot %d User Requests Emotion %d\n", Ull(f->doid()), slot_->index(),
         static_cast<int>(emotion));
    if (!passing())
        return;
    const int from = f->slotOfRider(requester);
    // An avatar without a slot can't ask for an emotion; stopping here also keeps the cast of from
    // below from wrapping.
    if (from < 0)
        return;
    const Identity id = identity();
    f->callController([&](PixExperienceController* c) {
        c->onAvatarRequestEmotion(id.index, id.rider, id.pilot, emotion, requester, static_cast<u32>(from));
    });
}

void ExperienceSlotRelay::emotion(Phase phase, u32 emotion, u64 doid, const WChar* text)
{
    if (!passing())
        return;
    // Smileys travel with their name; annotations are for emotions only.
    const bool isSmiley = emotion == ExperienceEmotionSmiley && phase != Annotation;
    // The limit applies to annotations as well, even one carrying ExperienceEmotionSmiley, because
    // isSmiley is false in that phase.
    if (!isSmiley && emotion >= ExperienceEmotionLimit)
        return;
    ExperienceFramework1* f = slot_->owner();
    const Identity id = identity();
    const u32 t = targetSlot(doid);
    // A null text becomes an empty string, so neither the controller nor the listener is handed a
    // null name.
    const WChar* name = text ? text : u"";
    f->callController(
        [&](PixExperienceController* c) {
            switch (phase) {
            case Starting:
                if (isSmiley)
                    c->onAvatarSmileyStarting(id.index, id.rider, id.pilot, name, doid, t);
                else
                    c->onAvatarEmotionStarting(id.index, id.rider, id.pilot, emotion, doid, t);
                break;
            case Annotation:
                c->onAvatarEmotionAnnotation(id.index, id.rider, id.pilot, emotion, doid, t, name);
                break;
            case Stopping:
                if (isSmiley)
                    c->onAvatarSmileyStopping(id.index, id.rider, id.pilot, name, doid, t);
                else
                    c->onAvatarEmotionStopping(id.index, id.rider, id.pilot, emotion, doid, t);
                break;
            case Stopped:
                if (isSmiley)
                    c->onAvatarSmileyStopped(id.index, id.rider, id.pilot, name, doid, t);
                else
                    c->onAvatarEmotionStopped(id.index, id.rider, id.pilot, emotion, doid, t);
                break;
            }
        },
        phase != Annotation);
    PixExperienceEmotionListener* l = f->emotionListener();
    if (isSmiley || !l)
        return;
    FidGuardedCall(l, [&] {
        switch (phase) {
        case Starting: l->emotionStarting(id.index, id.rider, id.pilot, emotion, doid, t); break;
        case Annotation: l->emotionAnnotation(id.index, id.rider, id.pilot, emotion, doid, t, name); break;
        case Stopping: l->emotionStopping(id.index, id.rider, id.pilot, emotion, doid, t); break;
        case Stopped: l->emotionStopped(id.index, id.rider, id.pilot, emotion, doid, t); break;
        }
    });
}

void ExperienceSlotRelay::emotionStarting(u32 e, u64 doid, const WChar* smiley)
{
    emotion(Starting, e, doid, smiley);
}

void ExperienceSlotRelay::emotionStopping(u32 e, u64 doid, const WChar* smiley)
{
    emotion(Stopping, e, doid, smiley);
}

void ExperienceSlotRelay::emotionStopped(u32 e, u64 doid, const WChar* smiley)
{
    emotion(Stopped, e, doid, smiley);
}

void ExperienceSlotRelay::emotionAnnotation(u32 e, u64 doid, u32 unused, const WChar* annotation)
{
    (void)unused;
    emotion(Annotation, e, doid, annotation);
}

void ExperienceSlotRelay::prepareLeaveAnimation()
{
    slot_->prepareLeaveAnimation();
}

void ExperienceSlotRelay::looksChangeCameraCut(int value)
{
    if (!passing())
        return;
    const Identity id = identity();
    slot_->owner()->callController(
        [&](PixExperienceController* c) { c->requestLooksChangeCameraCut(id.index, id.rider, id.pilot, value); }, false);
}

bool ExperienceSlotRelay::isMember(u64 doid)
{
    ExperienceFramework1* f = slot_->owner();
    // Zero stands for nobody, and is refused here so that it can't match a slot without an avatar.
    for (int i = 0; i < f->slotCount(); ++i)
        if (doid != 0 && f->avInSlot(static_cast<u32>(i)) == doid)
            return true;
    return false;
}

u64 ExperienceSlotRelay::experienceDoid()
{
    return slot_->owner()->doid();
}

void ExperienceSlotRelay::timer(u32 argument)
{
    if (passing())
        slot_->owner()->callController([&](PixExperienceController* c) { c->onTimer(argument); });
}

const AccEmoticonNode* ExperienceSlotRelay::findEmoticon(const WChar* word, int unused, bool restricted)
{
    PixEmoticonAsset* asset = slot_->emoticon();
    // Stays null when there is no asset or the guarded lookup sets nothing, so the caller sees
    // both as no match.
    const AccEmoticonNode* found = nullptr;
    if (asset)
        FidGuardedCall(asset, [&] { found = asset->findEmoticon(word, unused, restricted); });
    return found;
}
