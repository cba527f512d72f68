/*
 * Plays emotions on a fixed number of tracks: slot t holds a track's active event, slot t +
 * EmotionInstanceTracks the one queued behind it. Commands fill slots through startEvent(), step()
 * moves events from pending load through waiting and ready to finishing, and stopSlot() frees
 * them. The expression, gesture and moodicloud parts advance separately, and an event ends once
 * the three are done. When an active event ends, promote() puts the queued one in its place, which
 * is also how auto-replay works. The name provider and asset source must be attached before
 * commands arrive, or nothing starts.
 */
#include "Emotion/EmotionInstance.h"

#include "Emotion/EmotionGestureEngine.h"
#include "Emotion/EmotionMorphWeights.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Rnd/LxRandom.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"
#include "Zamta/InterfaceStringId.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

namespace {

LogFacilityHandle sLog(u"Emotion");

// Floor for the speed drawn in chooseGroup(); at a speed of zero the event clock would stand
// still.
constexpr float MinPlaybackSpeed = 1.0f / 512.0f;
constexpr int FadeSteps = 10;
constexpr u32 MaxMoodicons = 10;
constexpr u32 SparkleTrailBytes = 3072;
// Steps after which a clock that jumped is moved back to one step since its last use.
constexpr u64 ClockJumpSteps = 30;

const WChar* StateName(int state)
{
    switch (state) {
    case EmotionEventPendingLoad:
        return u"pending load";
    case EmotionEventWaiting:
        return u"waiting";
    case EmotionEventReady:
        return u"ready";
    case EmotionEventFinishing:
        return u"finishing";
    default:
        return u"free";
    }
}

const WChar* Chars(const StringId& id)
{
    return id.isNull() ? u"" : id.chars();
}

bool Occupied(const EmotionEvent* e)
{
    return e->state != EmotionEventFree;
}

// True once begin() has run. Loading and waiting events occupy a slot but do not count, so they
// affect neither gaze nor timeouts.
bool Playing(const EmotionEvent* e)
{
    return e->state == EmotionEventReady || e->state == EmotionEventFinishing;
}

}  // namespace

EmotionInstance::EmotionInstance()
{
    // Slots are pointers into events_, so promoting an event or swapping tracks exchanges pointers
    // and leaves the events where they are.
    for (int i = 0; i < EmotionInstanceEventQueueMax; ++i)
        slots_[i] = &events_[i];
    // Spreads the instances' periodic slot reports over the 512-step cycle.
    logPhase_ = static_cast<u32>(reinterpret_cast<uintptr_t>(this) >> 4) & 511u;
}

// Slots are stopped first because stopSlot() still calls the part players, the moodicloud group
// and the requesters. Players set as raw pointers must therefore outlive this instance. Leaving
// the name provider's user list keeps it from calling back into a destroyed object.
EmotionInstance::~EmotionInstance()
{
    FidObjectScope entry(this);
    for (int i = 0; i < EmotionInstanceEventQueueMax; ++i)
        if (Occupied(slots_[i]))
            stopSlot(i, true);
    if (morphWeights_)
        morphWeights_->setSkinSet(nullptr);
    if (names_)
        names_->removeSkuteAssetNameInfoUser(this);
    if (moodiclouds_)
        moodiclouds_->deleteMe();
}

// Takes over the group: an earlier one is deleted here, the last one in the destructor. Null just
// detaches. The skeleton is remembered, so it may be set before or after the group.
void EmotionInstance::setMoodicloudGroup(PixMoodicloudGroup* group)
{
    FidObjectScope entry(this);
    if (moodiclouds_)
        moodiclouds_->deleteMe();
    moodiclouds_ = group;
    if (!group)
        return;
    group->setMaxMoodicons(MaxMoodicons);
    group->setSparkleTrailSize(SparkleTrailBytes);
    group->setUser(this);
    if (moodicloudSkeleton_)
        group->setSkeleton(moodicloudSkeleton_);
}

// Without a group the record is dropped, not remembered, so set the group first. The same holds
// for the render context.
void EmotionInstance::setMoodicloudRenderRecord(ViewerSubviewableDescNode* record)
{
    FidObjectScope entry(this);
    if (moodiclouds_)
        moodiclouds_->setRenderRecord(record);
}

void EmotionInstance::setMoodicloudRenderContext(const RenderSettingsBlock& context)
{
    FidObjectScope entry(this);
    if (moodiclouds_)
        moodiclouds_->setRenderContext(context);
}

void EmotionInstance::setMoodicloudSkeleton(PixSkeletonControlPoints* skeleton)
{
    FidObjectScope entry(this);
    moodicloudSkeleton_ = skeleton;
    if (moodiclouds_)
        moodiclouds_->setSkeleton(skeleton);
}

// step() does not advance the group, so the owner has to call this as well.
void EmotionInstance::stepMoodiclouds(u64 step)
{
    FidObjectScope entry(this);
    if (moodiclouds_)
        moodiclouds_->step(step);
}

// Returns a void pointer that the caller casts back to the named interface. Each base is therefore
// cast explicitly before the conversion, since with several bases their addresses can differ. The
// morph data entry is null while no morph weights are set.
void* EmotionInstance::queryInterface(const StringId& name, int version)
{
    static const StringId morphs = InterfaceStringIdFromTypeInfo(typeid(PixSkuteMorphDataProvider));
    static const StringId user = InterfaceStringIdFromTypeInfo(typeid(PixMoodicloudGroupUser));
    static const StringId sink = InterfaceStringIdFromTypeInfo(typeid(PixEmotionSink));
    static const StringId index = InterfaceStringIdFromTypeInfo(typeid(PixMorphIndexProvider));
    if (version > 0)
        return nullptr;
    if (name == morphs)
        return morphDataProvider();
    if (name == index)
        return static_cast<PixMorphIndexProvider*>(this);
    if (name == user)
        return static_cast<PixMoodicloudGroupUser*>(this);
    if (name == sink)
        return static_cast<PixEmotionSink*>(this);
    return nullptr;
}

void EmotionInstance::setAssetNameProvider(PixSkuteAssetNameInfo* provider, u32 value)
{
    FidObjectScope entry(this);
    if (names_)
        names_->removeSkuteAssetNameInfoUser(this);
    names_ = provider;
    if (names_)
        names_->addSkuteAssetNameInfoUser(this, value);
}

// Snapshots the occupied slots, empties them, then restarts each snapshot at its old index, so
// active events stay active and queued ones stay queued. A snapshot for which the new provider
// state gives no file name leaves its slot free.
void EmotionInstance::onSkuteAssetNameInfoChanged(PixSkuteAssetNameInfo*, u32)
{
    FidObjectScope entry(this);
    // Every occupied slot starts again from now with the new names.
    EmotionStartInfo copies[EmotionInstanceEventQueueMax];
    bool occupied[EmotionInstanceEventQueueMax] = {};
    for (int i = 0; i < EmotionInstanceEventQueueMax; ++i) {
        EmotionEvent* e = slots_[i];
        if (!Occupied(e))
            continue;
        occupied[i] = true;
        copies[i] = e->info;
        // Keeps the time allowed for loading: with start 400, deadline 460 and the clock at 500,
        // the deadline becomes 560. The min() stops the unsigned subtraction from wrapping when
        // the start lies in the future. A deadline of 0 means none and stays 0.
        if (copies[i].loadDeadlineStep)
            copies[i].loadDeadlineStep += step_ - std::min(step_, copies[i].startStep);
        copies[i].startStep = step_;
        // Restarted as a plain play, so a queued event that carried command 2 does not cut off its
        // track's active event in step().
        copies[i].command = 0;
    }
    // Stops everything, protected tracks included, and notifies the requesters of active events.
    // The command is refused while a notification is running; the loop below then empties the
    // slots silently.
    emotionCommandForAll(4, 7, true);
    for (int i = 0; i < EmotionInstanceEventQueueMax; ++i)
        if (Occupied(slots_[i]))
            stopSlot(i, false);
    if (morphWeights_) {
        morphWeights_->setSkinSet(nullptr);
        morphWeights_->setSkinSet(skinSet_);
    }
    for (int i = 0; i < EmotionInstanceEventQueueMax; ++i)
        if (occupied[i])
            startEvent(i, copies[i]);
}

// The players are not owned. setGestureEngine() and setMorphWeights() write the same two pointers,
// so the latest call decides. A null player makes step() mark that part done at once.
void EmotionInstance::setPartPlayers(PixEmotionPartPlayer* expressions, PixEmotionPartPlayer* gestures)
{
    expressionPlayer_ = expressions;
    gesturePlayer_ = gestures;
}

void EmotionInstance::setGestureEngine(EmotionGestureEngine* engine)
{
    gestureEngine_ = engine;
    gesturePlayer_ = engine;
}

PixAnimationPoseSource* EmotionInstance::gestureLayer()
{
    return gestureEngine_ ? gestureEngine_->gestureLayer(this) : nullptr;
}

// Takes ownership of the weights and also makes them the expression player. The skin set is handed
// over by setSkinSet(), so set the weights first.
void EmotionInstance::setMorphWeights(EmotionMorphWeights* weights)
{
    morphWeights_.reset(weights);
    expressionPlayer_ = weights;
}

void EmotionInstance::setSkinSet(const SkuteAggregateSkinConfig* config)
{
    FidObjectScope entry(this);
    skinSet_ = config;
    if (morphWeights_)
        morphWeights_->setSkinSet(config);
}

PixSkuteMorphDataProvider* EmotionInstance::morphDataProvider()
{
    return morphWeights_.get();
}

PixEmotionTimeVaryingWeights* EmotionInstance::timeVaryingWeights()
{
    return morphWeights_.get();
}

int EmotionInstance::morphIndex(u32 component, const WChar* name, int* index)
{
    FidObjectScope entry(this);
    if (!morphWeights_) {
        *index = -1;
        return 1;
    }
    return morphWeights_->morphIndex(component, name, index);
}

// Tracks below this one are left alone by play(), which neither fills nor reorders them. With a
// value of 2, tracks 0 and 1 are filled through emotionCommandAtSlot().
void EmotionInstance::setFirstPlaySlot(int slot)
{
    firstPlaySlot_ = std::clamp(slot, 0, EmotionInstanceTracks - 1);
}

// The command's own matchByTag decides between tag and key; the flag stored in the event is not
// looked at.
bool EmotionInstance::matches(const EmotionEvent* event, const EmotionStartInfo& info) const
{
    return info.matchByTag == 1 ? event->info.tag == info.tag : event->info.key == info.key;
}

// While notifying_ is above zero, commands are refused. It is a counter rather than a flag so that
// nested notifications unwind correctly.
void EmotionInstance::tellStarted(EmotionEvent* event)
{
    PixEmotionRequester* requester = event->info.requester;
    if (!requester)
        return;
    ++notifying_;
    FidGuardedCall(requester, [&] { requester->emotionStarted(event->info); });
    --notifying_;
}

// Also answers requests that found no free track or could not be started, so a requester may hear
// of a stop without a start before it.
void EmotionInstance::tellStopped(const EmotionStartInfo& info)
{
    PixEmotionRequester* requester = info.requester;
    if (!requester)
        return;
    // The slot is cleared after this call; the requester sees a copy.
    const EmotionStartInfo copy = info;
    ++notifying_;
    FidGuardedCall(requester, [&] { requester->emotionStopped(copy); });
    --notifying_;
}

// Notifications are sent in the middle of slot changes; stopSlot(), for instance, notifies while
// the slot is still occupied. A command accepted then would rearrange slots that the caller is
// still working on.
bool EmotionInstance::refusedInNotification()
{
    if (notifying_ == 0)
        return false;
    ZLOG(sLog, 3, u"Emotion instance 0x%08x: command from a requester's notification refused.\n",
         static_cast<u32>(reinterpret_cast<uintptr_t>(this)));
    return true;
}

// Fills a slot with a fresh event in the pending load state. The slot must be free, because the
// old asset pointer is overwritten without being released. On failure the slot is left untouched.
// True does not mean the asset is loaded: step() passes over the event until it is.
bool EmotionInstance::startEvent(int slot, const EmotionStartInfo& info)
{
    EmotionEvent* e = slots_[slot];
    WChar name[EmotionEventNameUnits];
    int n = 0;
    for (const WChar* c = Chars(info.emotionName); *c && n < EmotionEventNameUnits - 1; ++c)
        name[n++] = *c;
    name[n] = 0;
    if (!names_ || !assets_)
        return false;
    // Named for the record's skeleton (its library); null leaves the provider's own.
    const WChar* library = info.skeletonName.isNull() ? nullptr : info.skeletonName.chars();
    WChar file[SkuteAssetNameUnits] = {};
    if (names_->emotionFileName(library, name, file) != 0)
        return false;
    // Tries the variant named by the pair first, then falls back to the plain file when there is
    // no pair, no variant name or no variant asset.
    PixEmotionAsset* asset = nullptr;
    if (!info.assetNamePair[0].isNull() || !info.assetNamePair[1].isNull()) {
        const SkuteVariantPair pair{info.assetNamePair[0].isNull() ? nullptr : info.assetNamePair[0].chars(),
                                    info.assetNamePair[1].isNull() ? nullptr : info.assetNamePair[1].chars()};
        WChar variant[SkuteAssetNameUnits] = {};
        if (names_->emotionFileName(library, name, &pair, variant) == 0)
            asset = assets_->getEmotionAsset(StringId(variant), StringId(file));
    }
    if (!asset)
        asset = assets_->getEmotionAsset(StringId(file));
    std::copy(name, name + n + 1, e->name);
    e->asset = asset;
    e->info = info;
    // Stores the name as cut to the buffer, so later comparisons with the event's name, as in
    // setEmotionBlendParameter(), use the cut form.
    e->info.emotionName = StringId(e->name);
    e->previousGroup = -1;
    // -1 means no group chosen yet; step() picks one once the asset is loaded, since the groups
    // are read from it.
    e->group = -1;
    e->playbackSpeed = 1.0f;
    e->amplitude = 1.0f;
    e->actualStartStep = 0;
    e->lastStep = 0;
    e->startAnnounced = false;
    e->durationSteps = 0;
    e->moodicloudIds.clear();
    e->state = EmotionEventPendingLoad;
    e->gazeEnabled = true;
    // Bit 1 is expression, 2 gesture, 4 moodicloud. With parts 5 the gesture counts as done from
    // the outset and does not hold up the end of the event.
    e->expressionPart = (info.parts & 1) ? EmotionPartToStart : EmotionPartDone;
    e->gesturePart = (info.parts & 2) ? EmotionPartToStart : EmotionPartDone;
    e->moodicloudPart = (info.parts & 4) ? EmotionPartToStart : EmotionPartDone;
    return true;
}

// Frees a slot at once and does not move a queued event up; that is promote()'s work. The
// requester is told first, while info is intact, and the players let go of the event before its
// asset is released. Callers pass notify as false when an event is replaced or restarted silently.
void EmotionInstance::stopSlot(int slot, bool notify)
{
    EmotionEvent* e = slots_[slot];
    if (notify)
        tellStopped(e->info);
    if (gesturePlayer_)
        gesturePlayer_->releasePart(this, e);
    if (expressionPlayer_)
        expressionPlayer_->releasePart(this, e);
    if (moodiclouds_)
        for (int id : e->moodicloudIds)
            if (id >= 0)
                moodiclouds_->stopMoodicloud(id);
    e->moodicloudIds.clear();
    if (e->asset)
        e->asset->releaseEmotionAsset();
    e->asset = nullptr;
    e->state = EmotionEventFree;
    e->info.startStep = 0;
}

// Ends an event gently. One that has not begun is removed right away; a ready one turns to
// finishing and keeps its slot until its parts are done and step() removes it. Free and finishing
// slots are unchanged.
void EmotionInstance::finishSlot(int slot)
{
    EmotionEvent* e = slots_[slot];
    if (e->state == EmotionEventPendingLoad || e->state == EmotionEventWaiting)
        stopSlot(slot, true);
    else if (e->state == EmotionEventReady)
        e->state = EmotionEventFinishing;
}

// Sets the origin of the event clock, so time spent loading or queued does not count as playing
// time. Any state but waiting is ignored, which lets callers try this without checking.
void EmotionInstance::begin(int slot)
{
    EmotionEvent* e = slots_[slot];
    if (e->state != EmotionEventWaiting)
        return;
    e->state = EmotionEventReady;
    e->actualStartStep = step_;
    e->lastStep = step_;
    if (e->info.requester && !e->startAnnounced) {
        e->startAnnounced = true;
        tellStarted(e);
    }
}

// The swap puts the old active event into the waiting slot, where it is stopped silently. The new
// one inherits startAnnounced, so a repetition is not announced again; queueOnTrack() clears the
// flag beforehand when a new request is queued.
void EmotionInstance::promote(int track)
{
    std::swap(slots_[track], slots_[track + EmotionInstanceTracks]);
    EmotionEvent* active = slots_[track];
    active->startAnnounced = slots_[track + EmotionInstanceTracks]->startAnnounced;
    stopSlot(track + EmotionInstanceTracks, false);
    if (active->info.loadDeadlineStep)
        active->info.loadDeadlineStep += step_ - active->info.startStep;
    active->info.startStep = step_;
    // A loaded event gets its own repetition queued right away. Otherwise the group stays unset,
    // and step() chooses it and queues the repetition after loading.
    if (active->asset && active->asset->isLoaded())
        prepareRepetition(track);
    else
        active->group = -1;
}

// Draws a group by adding up probabilities until the sum passes r. A previous group that may not
// replay immediately is left out, and r is scaled to the remaining share. With 0.5, 0.3 and 0.2,
// group 0 excluded and a draw of 0.8, r becomes 0.4; the sums 0.3 and 0.5 select group 2. If no
// sum passes r, group 0 is used. The asset must be loaded.
void EmotionInstance::chooseGroup(EmotionEvent* e)
{
    const u32 groups = e->asset->numGroups();
    double r = LxRandom::getRandomDouble();
    int excluded = -1;
    if (e->previousGroup >= 0 && groups >= 2 && static_cast<u32>(e->previousGroup) < groups) {
        const EmotionGroupData& previous = e->asset->group(static_cast<u32>(e->previousGroup))->groupData;
        if (!previous.canImmediatelyReplay) {
            excluded = e->previousGroup;
            r *= 1.0 - previous.probPlaying;
        }
    }
    int chosen = 0;
    double sum = 0.0;
    for (u32 g = 0; g < groups; ++g) {
        if (static_cast<int>(g) == excluded)
            continue;
        sum += e->asset->group(g)->groupData.probPlaying;
        if (r < sum) {
            chosen = static_cast<int>(g);
            break;
        }
    }
    e->group = chosen;
    const EmotionGroupData& group = e->asset->group(static_cast<u32>(chosen))->groupData;
    const float lo = group.minPlayBackSpeed, hi = group.maxPlayBackSpeed;
    e->playbackSpeed = std::max(MinPlaybackSpeed, static_cast<float>(lo + LxRandom::getRandomDouble() * (hi - lo)));
    const float minA = std::clamp(e->info.minAmplitude, 0.0f, 7.0f);
    const float maxA = std::clamp(e->info.maxAmplitude, 0.0f, 7.0f);
    e->amplitude = maxA > minA ? static_cast<float>(minA + LxRandom::getRandomDouble() * (maxA - minA)) : minA;
    // Fits the requested range into the group's timeouts: a request of 10 to 500 against 30 to 200
    // gives 30 to 200, and a draw of 0.5 gives 115 steps. The inner max() keeps std::clamp's
    // bounds in order, without which its behaviour is undefined. A result of 0 means no timeout in
    // step().
    const u32 lower = std::clamp(e->info.minDurationSteps, group.minTimeoutSteps, std::max(group.minTimeoutSteps, group.maxTimeoutSteps));
    const u32 upper = std::clamp(e->info.maxDurationSteps, group.minTimeoutSteps, std::max(group.minTimeoutSteps, group.maxTimeoutSteps));
    e->durationSteps = lower;
    if (upper > lower)
        e->durationSteps += static_cast<u32>(LxRandom::getRandomDouble() * (upper - lower));
    e->gazeEnabled = group.gazeEnabled != 0;
}

// Queues a copy of the active request behind it if the asset replays and the waiting slot is free,
// so the next round can load and choose its group early. previousGroup lets chooseGroup() avoid an
// immediate repeat.
void EmotionInstance::prepareRepetition(int track)
{
    EmotionEvent* active = slots_[track];
    const int waiting = track + EmotionInstanceTracks;
    if (!active->asset || !active->asset->autoReplay() || Occupied(slots_[waiting]))
        return;
    const EmotionStartInfo copy = active->info;
    if (startEvent(waiting, copy))
        slots_[waiting]->previousGroup = active->group;
}

// Returns the steps since begin() scaled by the playback speed. After a jump the origin moves so
// that one step has passed since the last use: with start 100, last use 140 and step 1000, the
// origin becomes 959 and the clock reads 41 steps before scaling.
float EmotionInstance::eventClock(EmotionEvent* e)
{
    if (step_ == 0)
        return 0.0f;
    if (step_ < e->actualStartStep || step_ > e->lastStep + ClockJumpSteps) {
        ZLOG(sLog, 3, u"Emotion Event %s adjusted since vsn went from from %lld to %lld.\n", e->name,
             static_cast<long long>(e->lastStep), static_cast<long long>(step_));
        // Exactly one step has passed since the last use.
        const u64 elapsed = e->lastStep >= e->actualStartStep ? e->lastStep - e->actualStartStep : 0;
        e->actualStartStep = step_ - std::min(step_, elapsed + 1);
    }
    const float clock = static_cast<float>(step_ - e->actualStartStep) * e->playbackSpeed;
    e->lastStep = step_;
    return clock;
}

// Restarts the fade countdown only if the part was not yet done, so repeated calls do not prolong
// a fade.
void EmotionInstance::setPartFadeDone(int* part)
{
    if (*part != EmotionPartDone)
        fade_ = FadeSteps;
    *part = EmotionPartDone;
}

// Clouds are launched as soon as the group is known, possibly while the event is still queued, and
// are released once it is ready. A group must have been chosen, which step() ensures.
void EmotionInstance::updateMoodiclouds(EmotionEvent* e)
{
    switch (e->moodicloudPart) {
    case EmotionPartToStart: {
        u32 count = 0;
        const EmotionMoodicloudData* clouds = e->asset->moodiclouds(static_cast<u32>(e->group), &count);
        if (count == 0 || !moodiclouds_) {
            e->moodicloudPart = EmotionPartDone;
            break;
        }
        PixSkeletonControlPoints* target = nullptr;
        if (e->info.moodicloudTargetDoid != 0 && targets_)
            target = targets_->moodicloudTarget(e->info.moodicloudTargetDoid);
        e->moodicloudIds.assign(count, -1);
        for (u32 i = 0; i < count; ++i)
            e->moodicloudIds[i] = moodiclouds_->launchMoodicloud(clouds[i], target);
        e->moodicloudPart = EmotionPartPlaying;
        break;
    }
    case EmotionPartPlaying:
        if (e->state == EmotionEventReady) {
            for (int id : e->moodicloudIds) {
                if (id < 0)
                    continue;
                // Live clouds are released together in one pass, so finding the first of them
                // already released means an earlier step did the work.
                if (moodiclouds_->moodicloudReleased(id))
                    break;
                moodiclouds_->releaseMoodicloud(id, step_);
            }
        } else if (e->state == EmotionEventFinishing) {
            e->moodicloudPart = EmotionPartDone;
        }
        break;
    case EmotionPartDone:
        break;
    default:
        ZLOG(sLog, 3, u"Invalid Moodicloud State.\n");
        break;
    }
}

// Clears the ended cloud's id; the part is done when its last live id goes. With ids 4 and 7, the
// end of 4 leaves the part playing and the end of 7 finishes it. The found test keeps events that
// do not own the id unchanged.
void EmotionInstance::moodicloudEnded(int id)
{
    FidObjectScope entry(this);
    for (int i = 0; i < EmotionInstanceTracks; ++i) {
        EmotionEvent* e = slots_[i];
        bool live = false, found = false;
        for (int& cloud : e->moodicloudIds) {
            if (cloud == id && id >= 0) {
                cloud = -1;
                found = true;
            }
            live = live || cloud >= 0;
        }
        if (found && e->moodicloudPart == EmotionPartPlaying && !live)
            e->moodicloudPart = EmotionPartDone;
    }
}

void EmotionInstance::step(u64 stepNumber)
{
    FidObjectScope entry(this);
    step_ = stepNumber;
    if (fade_ > 0)
        --fade_;
    // First pass: loaded events, queued ones included, choose a group and update their parts.
    // State changes wait for the second pass, which thus sees the parts of every slot up to date.
    for (int i = 0; i < EmotionInstanceEventQueueMax; ++i) {
        EmotionEvent* e = slots_[i];
        if (!Occupied(e) || !e->asset || !e->asset->isLoaded())
            continue;
        if (e->group < 0) {
            chooseGroup(e);
            if (i < EmotionInstanceTracks)
                prepareRepetition(i);
        }
        if (expressionPlayer_)
            expressionPlayer_->updatePart(this, e);
        else if (e->expressionPart != EmotionPartDone)
            e->expressionPart = EmotionPartDone;
        if (gesturePlayer_)
            gesturePlayer_->updatePart(this, e);
        else if (e->gesturePart != EmotionPartDone)
            e->gesturePart = EmotionPartDone;
        updateMoodiclouds(e);
    }
    // Recomputed per step: gaze stays on unless a playing event's group disables it.
    gaze_ = true;
    for (int i = 0; i < EmotionInstanceEventQueueMax; ++i) {
        EmotionEvent* e = slots_[i];
        if (!Occupied(e))
            continue;
        if ((step_ & 511u) == logPhase_)
            ZLOG(sLog, 5, u"0x%08x: slot %u playing %s status %s.", static_cast<u32>(reinterpret_cast<uintptr_t>(this)),
                 static_cast<u32>(i), e->name, StateName(e->state));
        const bool partsStarted = e->expressionPart >= EmotionPartPlaying && e->gesturePart >= EmotionPartPlaying &&
                                  e->moodicloudPart >= EmotionPartPlaying;
        if (e->state == EmotionEventPendingLoad && partsStarted && step_ >= e->info.startStep)
            e->state = EmotionEventWaiting;
        const bool active = i < EmotionInstanceTracks;
        // An event ends when it is still loading past its deadline, or when its three parts are
        // done.
        bool ends = (e->state == EmotionEventPendingLoad && e->info.loadDeadlineStep && step_ > e->info.loadDeadlineStep) ||
                    (e->expressionPart == EmotionPartDone && e->gesturePart == EmotionPartDone &&
                     e->moodicloudPart == EmotionPartDone);
        if (active && !ends) {
            const EmotionEvent* w = slots_[i + EmotionInstanceTracks];
            // Command 2 cuts the active event off as soon as the queued one is ready to begin.
            // Equal names are exempt, so a repetition, which copies the command of its original,
            // does not cut that original short.
            ends = w->state == EmotionEventWaiting && w->info.command == 2 &&
                   std::u16string_view(w->name) != std::u16string_view(e->name);
        }
        if (ends) {
            if (active) {
                if (Occupied(slots_[i + EmotionInstanceTracks]))
                    promote(i);
                else
                    stopSlot(i, true);
            } else {
                // A queued event that ends before its turn starts over in place, so the track
                // keeps its successor. The copy is needed because stopSlot() alters the info. With
                // start 100, deadline 160 and step 170, the new deadline is 230.
                EmotionStartInfo copy = e->info;
                if (copy.loadDeadlineStep)
                    copy.loadDeadlineStep = copy.loadDeadlineStep + step_ - copy.startStep;
                copy.startStep = step_;
                stopSlot(i, false);
                startEvent(i, copy);
            }
        } else if (Playing(e)) {
            if (e->group >= 0 && !e->gazeEnabled)
                gaze_ = false;
            if (e->state == EmotionEventReady && e->durationSteps && step_ > e->actualStartStep + e->durationSteps) {
                // A timed-out event plays on while its successor is still loading, so the track
                // has no gap.
                const int waitingState = active ? slots_[i + EmotionInstanceTracks]->state : EmotionEventFree;
                if (waitingState == EmotionEventFree || waitingState == EmotionEventWaiting)
                    finishSlot(i);
            }
        }
        // Reads the slot again instead of using e, because promote() may have swapped it; a
        // promoted event that is waiting thus begins in this same step.
        if (active && slots_[i]->state == EmotionEventWaiting)
            begin(i);
    }
}

// Both halves move together, so a queued event stays behind its active one.
void EmotionInstance::swapTracks(int a, int b)
{
    std::swap(slots_[a], slots_[b]);
    std::swap(slots_[a + EmotionInstanceTracks], slots_[b + EmotionInstanceTracks]);
}

// Starts a request on a new track. With tracks 0 and 2 occupied, 2 moves to 1 and the new event
// goes to 2; it then moves down past tracks with a later start step. Track numbers therefore do
// not stay fixed for an event across calls.
void EmotionInstance::play(const EmotionStartInfo& info)
{
    // Close the gaps: occupied tracks move down into the first free ones.
    int free = firstPlaySlot_;
    for (int t = firstPlaySlot_; t < EmotionInstanceTracks; ++t) {
        if (!Occupied(slots_[t]))
            continue;
        if (t != free)
            swapTracks(t, free);
        ++free;
    }
    if (free >= EmotionInstanceTracks || !startEvent(free, info)) {
        tellStopped(info);
        return;
    }
    // Keep tracks ordered by start step; equal start steps keep the older one first.
    for (int t = free; t > firstPlaySlot_ && slots_[t - 1]->info.startStep > slots_[t]->info.startStep; --t)
        swapTracks(t, t - 1);
}

// Queues a request behind the track's active event, or starts it there directly if the track is
// free.
void EmotionInstance::queueOnTrack(const EmotionStartInfo& info, int track)
{
    EmotionEvent* active = slots_[track];
    const int waiting = track + EmotionInstanceTracks;
    if (!Occupied(active)) {
        if (!startEvent(track, info))
            tellStopped(info);
        return;
    }
    // The active event is already on its way out, so the queued one takes over now and its place
    // goes to the new request instead of being overwritten.
    if (info.command != 0 && active->state == EmotionEventFinishing && Occupied(slots_[waiting])) {
        promote(track);
        begin(track);
    }
    // Checked afresh, since promote() may have put a repetition here.
    if (Occupied(slots_[waiting]))
        stopSlot(waiting, true);
    if (!startEvent(waiting, info))
        tellStopped(info);
    active = slots_[track];
    // Clearing the flag makes promote() pass on false, so the queued request gets its own start
    // notification. The slot is read again because promote() may have changed it.
    active->startAnnounced = false;
    // Commands 1 and 2 let the timeout in step() finish the active event once its successor is
    // ready; command 0 leaves its duration alone.
    if (info.command == 1 || info.command == 2)
        active->durationSteps = 1;
}

// Command 0 plays, 1 and 2 queue on the first matching track or play if there is none, 3 finishes
// matches and 4 stops them at once with a fade.
void EmotionInstance::emotionCommand(const EmotionStartInfo& info)
{
    FidObjectScope entry(this);
    if (refusedInNotification())
        return;
    switch (info.command) {
    case 0:
        play(info);
        break;
    case 1:
    case 2:
        for (int i = 0; i < EmotionInstanceEventQueueMax; ++i)
            if (Occupied(slots_[i]) && matches(slots_[i], info)) {
                // A match in a waiting slot is a match of its track.
                queueOnTrack(info, i % EmotionInstanceTracks);
                return;
            }
        play(info);
        break;
    case 3:
        for (int i = 0; i < EmotionInstanceEventQueueMax; ++i)
            if (Occupied(slots_[i]) && matches(slots_[i], info))
                finishSlot(i);
        break;
    case 4:
        for (int i = 0; i < EmotionInstanceEventQueueMax; ++i)
            if (Occupied(slots_[i]) && matches(slots_[i], info)) {
                fade_ = FadeSteps;
                stopSlot(i, true);
            }
        break;
    default:
        ZLOG(sLog, 3, u"Invalid emotion instance command!\n");
        break;
    }
}

// True means the command was accepted, not that an event started; a failed start is reported to
// the requester by queueOnTrack().
bool EmotionInstance::emotionCommandAtSlot(const EmotionStartInfo& info, int track)
{
    FidObjectScope entry(this);
    if (refusedInNotification())
        return false;
    if (track < 0 || track >= EmotionInstanceTracks) {
        ZLOG(sLog, 3, u"Emotion instance: track %d refused.\n", track);
        return false;
    }
    switch (info.command) {
    case 0:
    case 1:
    case 2:
        queueOnTrack(info, track);
        return true;
    case 3:
        // The queued slot is finished too, or it would be promoted when the active event ends.
        finishSlot(track);
        finishSlot(track + EmotionInstanceTracks);
        return true;
    case 4:
        fade_ = FadeSteps;
        if (Occupied(slots_[track]))
            stopSlot(track, true);
        if (Occupied(slots_[track + EmotionInstanceTracks]))
            stopSlot(track + EmotionInstanceTracks, false);
        return true;
    default:
        ZLOG(sLog, 3, u"Invalid emotion instance command!\n");
        return false;
    }
}

// Skips protected tracks entirely unless forced. On the others the queued event is dropped
// silently, whatever the command, so nothing follows the active one; commands 0 to 2 do no more
// than that.
void EmotionInstance::emotionCommandForAll(int command, u32 parts, bool force)
{
    FidObjectScope entry(this);
    if (refusedInNotification())
        return;
    if (command < 0 || command > 4) {
        ZLOG(sLog, 3, u"Invalid emotion instance command!\n");
        return;
    }
    for (int t = 0; t < EmotionInstanceTracks; ++t) {
        EmotionEvent* e = slots_[t];
        if (e->info.protectedFromAll && !force && Occupied(e))
            continue;
        if (Occupied(slots_[t + EmotionInstanceTracks]))
            stopSlot(t + EmotionInstanceTracks, false);
        if (!Occupied(e))
            continue;
        if (command == 3) {
            finishSlot(t);
        } else if (command == 4) {
            if (parts == 7) {
                fade_ = FadeSteps;
                stopSlot(t, true);
            } else {
                // Marks just the selected parts done. The event keeps its slot until step() finds
                // the three parts done.
                if (parts & 1)
                    setPartFadeDone(&e->expressionPart);
                if (parts & 2)
                    setPartFadeDone(&e->gesturePart);
                if (parts & 4)
                    e->moodicloudPart = EmotionPartDone;
            }
        }
    }
}

// Loading and queued events count as playing here. A null tag switches the comparison to the key.
bool EmotionInstance::isEmotionPlaying(u32 key, const StringId& tag)
{
    FidObjectScope entry(this);
    for (EmotionEvent* e : slots_)
        if (Occupied(e) && (tag.isNull() ? e->info.key == key : e->info.tag == tag))
            return true;
    return false;
}

// The result is true when no occupied slot has this name, and false when the value was stored or
// the axis refused. Queued events are updated as well, so a repetition already waiting gets the
// value too.
bool EmotionInstance::setEmotionBlendParameter(const StringId& emotionName, int axis, float value)
{
    FidObjectScope entry(this);
    if (axis != 0 && axis != 1) {
        ZLOG(sLog, 3, u"Emotion instance: blend axis %d refused.\n", axis);
        return false;
    }
    bool none = true;
    for (EmotionEvent* e : slots_)
        if (Occupied(e) && e->info.emotionName == emotionName) {
            e->info.blendParameters[axis] = value;
            none = false;
        }
    return none;
}

bool EmotionInstance::changeEmotionAssetNames(int track, const StringId pair[2])
{
    FidObjectScope entry(this);
    if (refusedInNotification())
        return false;
    if (track < 0 || track >= EmotionInstanceTracks) {
        ZLOG(sLog, 3, u"Emotion instance: track %d refused.\n", track);
        return false;
    }
    EmotionEvent* e = slots_[track];
    e->info.assetNamePair[0] = pair[0];
    e->info.assetNamePair[1] = pair[1];
    if (Occupied(e)) {
        // Queues the same request with the new names behind the running one. It is copied because
        // queueOnTrack() can stop or swap the event that holds the original.
        const EmotionStartInfo copy = e->info;
        queueOnTrack(copy, track);
    }
    return true;
}
