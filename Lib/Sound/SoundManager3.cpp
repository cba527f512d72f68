/*
 * Shares a fixed set of driver players among any number of sound sources, half for one-shots and
 * half for looping sounds, with the nearest sources served first. A source forwards play, stop and
 * looping changes to the manager, which moves it between intrusive lists; the other setters just
 * store values that the next update copies to the player. step() drives everything: it counts down
 * delayed requests, then updates one-shots and loops, lending out players and starting each sound
 * once its asset has loaded. startOperating() must have filled the player pools before anything
 * can be heard. Sources live by reference count, and the manager frees those that remain when it
 * goes.
 */
#include "Sound/SoundManager3.h"

#include "Asset/PoxNonPurgableAssetManager.h"
#include "Env/PixEnvironment.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "FidRefCounter/PoxFidRefCounter.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "SoundDriver/MilesSoundDriver.h"
#include "SoundDriver/PlayableSoundFile.h"
#include "SoundDriver/SoundDrivers.h"
#include "Sound/UISoundPlayer.h"
#include "Tbuf/PoTbufChain.h"

#include <algorithm>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Sound");

constexpr u32 LiveTag = 0x12347777;
// Limits the one-shot requests that are waiting or playing at the same time; with ten under way,
// queueRequest() drops the eleventh.
constexpr u32 MaxRequestSources = 10;
// Counts update passes, both for the wait before a looping source gets a player back and for the
// fade-in that follows.
constexpr int FadeSteps = 30;
constexpr double DefaultRange = 40;

class SoundManager;

// An intrusive list: each element links to the next and to the previous element's next field.
struct SourceList;

class SampleSource final : public PixSoundSampleSource, public PixFidRefCounterOwner
{
public:
    explicit SampleSource(SoundManager* manager) : manager_(manager), refs_(NewFidRefCounter())
    {
        refs_->setOwner(this);
    }
    ~SampleSource() { refs_->deleteMe(); }

    void setSampleName(const StringId& name) override;
    StringId sampleName() override { const FidInnerScope in(this); return name_; }
    // The player is given the mode in startIfReady() while the source is starting, whereas
    // distance() uses the new mode at once.
    void setSoundMode(SoundMode mode) override { const FidInnerScope in(this); mode_ = mode; }
    SoundMode soundMode() override { const FidInnerScope in(this); return mode_; }
    // Also resets the velocity to zero and the range to DefaultRange. To move a source and keep
    // its range, use setPosition().
    void set3dPosition(const Triple& pos) override { const FidInnerScope in(this); set3dPositionAndRange(pos, Triple(0, 0, 0), DefaultRange); }
    void set3dPositionAndRange(const Triple& pos, const Triple& vel, double range) override
    {
        const FidInnerScope in(this);
        geometry_.pos = pos;
        geometry_.vel = vel;
        setAudibleRange(range);
    }
    void set3dGeometry(const Sound3dGeometryDesc& geometry) override { const FidInnerScope in(this); geometry_ = geometry; }
    Sound3dGeometryDesc get3dGeometry() override { const FidInnerScope in(this); return geometry_; }
    void setPosition(const Triple& pos) override { const FidInnerScope in(this); geometry_.pos = pos; }
    void setVelocity(const Triple& vel) override { const FidInnerScope in(this); geometry_.vel = vel; }
    void setPositionAndVelocity(const Triple& pos, const Triple& vel) override
    {
        const FidInnerScope in(this);
        geometry_.pos = pos;
        geometry_.vel = vel;
    }
    // Replaces the whole range part of the geometry: both ambient radii become 0, and the height
    // follows the range.
    void setAudibleRange(double range) override
    {
        const FidInnerScope in(this);
        geometry_.innerAmbientRadius = 0;
        geometry_.outerAmbientRadius = 0;
        geometry_.outerAudibleRadius = range;
        geometry_.audibleHeight = range;
    }
    void setVolume(double volume) override { const FidInnerScope in(this); volume_ = volume; }
    double volume() override { const FidInnerScope in(this); return volume_; }
    void setPitchBend(double octaves) override { const FidInnerScope in(this); pitchBend_ = octaves; }
    double pitchBend() override { const FidInnerScope in(this); return pitchBend_; }
    void setPan(double pan) override { const FidInnerScope in(this); pan_ = pan; }
    double pan() override { const FidInnerScope in(this); return pan_; }
    void setLooping(bool looping) override;
    bool looping() override { const FidInnerScope in(this); return looping_; }
    void play() override { const FidInnerScope in(this); setPlayState(SoundPlayStateStarting); }
    void stop() override { const FidInnerScope in(this); setPlayState(SoundPlayStateStopped); }
    SoundPlayState playState() override { const FidInnerScope in(this); return state_; }
    void setPlayState(SoundPlayState state) override;
    void setAttributes(const SoundSampleSourceAttrDesc& a) override
    {
        const FidInnerScope in(this);
        // Goes through the manager so that a playing source is stopped and moved to the list for
        // its new kind. If looping_ were assigned first, this call would see no change and the
        // source would stay on the wrong list.
        setLooping(a.looping);
        setSampleName(a.assetName);
        mode_ = a.soundMode;
        volume_ = a.volume;
        looping_ = a.looping;
        pitchBend_ = a.pitchBend;
        pan_ = a.pan;
    }
    SoundSampleSourceAttrDesc attributes() override
    {
        const FidInnerScope in(this);
        SoundSampleSourceAttrDesc a;
        a.soundMode = mode_;
        a.volume = volume_;
        a.looping = looping_;
        a.pitchBend = pitchBend_;
        a.pan = pan_;
        a.assetName = name_;
        return a;
    }
    void releaseSource() override;
    void setMasterVolumeGroup(SoundMasterVolumeGroup group) override { const FidInnerScope in(this); group_ = group; }
    SoundMasterVolumeGroup masterVolumeGroup() override { const FidInnerScope in(this); return group_; }

    void releaseAsset();

    // PixFidRefCounterOwner
    void onNoFidRefs() override;
    void onFidRefsTerminated(unsigned) override {}


    SoundManager* manager_;
    SoundPlayState state_ = SoundPlayStateStopped;
    SoundMode mode_ = SoundModeDirect;
    double volume_ = 1.0;
    bool looping_ = false;
    double pitchBend_ = 0;
    double pan_ = 0;
    StringId name_;
    Sound3dGeometryDesc geometry_;
    NonPurgableAsset* asset_ = nullptr;
    // The id under which asset_ was requested; releaseAsset() has to hand back the same one.
    unsigned assetFid_ = 0;
    // Borrowed from one of the manager's two pools, chosen by looping_, and null while the source
    // has no player.
    PixSoundSamplePlayer* player_ = nullptr;
    // True once the player has been given the sample data and told to start. It differs from
    // state_, which can already be playing while the asset is still loading.
    bool started_ = false;
    bool pooled_ = false;
    u32 liveTag_ = LiveTag;
    int fadeWait_ = 0;
    int fadeLevel_ = 0;
    SampleSource* next_ = nullptr;
    // Address of the pointer that points at this source, either a list head or the previous
    // source's next_; null when the source is on no list.
    SampleSource** prevNext_ = nullptr;
    SoundMasterVolumeGroup group_ = SoundMasterVolumeGroupZaruv;
    PoxFidRefCounter* refs_;
};

struct SourceList
{
    SampleSource* head = nullptr;
};

// Needs no list argument, because prevNext_ leads straight to the pointer to patch, even at the
// head. Clearing both links makes a second call do nothing.
void Unlink(SampleSource* s)
{
    if (s->prevNext_ == nullptr)
        return;
    *s->prevNext_ = s->next_;
    if (s->next_ != nullptr)
        s->next_->prevNext_ = s->prevNext_;
    s->next_ = nullptr;
    s->prevNext_ = nullptr;
}

// Puts s in front of whatever *slot points at. The source must be unlinked first, or its old
// neighbours would go on pointing at it.
void InsertAt(SampleSource** slot, SampleSource* s)
{
    s->next_ = *slot;
    if (*slot != nullptr)
        (*slot)->prevNext_ = &s->next_;
    *slot = s;
    s->prevNext_ = slot;
}

void PushFront(SourceList& list, SampleSource* s)
{
    InsertAt(&list.head, s);
}

// A one-shot request waiting for its delay.
struct DelayedRequest
{
    // 1 for a positioned sound that uses pos and radius, 2 for a direct one that uses pan.
    int kind = 1;
    double pan = 0;
    Triple pos{0, 0, 0};
    double radius = 0;
    double volume = 1;
    double pitchBend = 0;
    StringId name;
    s32 delay = 0;
    DelayedRequest* next = nullptr;
};

class SoundManager final : public PoxSoundManager3, public PixSoundManager3, public PiNonPurgableAssetLoader
{
public:
    ~SoundManager() override { releaseAll(); }

    // PoxSoundManager3
    void setSampleDriver(PixSoundSampleDriver* driver) override { driver_ = driver; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setResourcesFileSystem(PiTfsFileSystem* fs) override { fs_ = fs; }
    void setEnvironment(PixEnvironment* env) override { env_ = env; }
    PixSoundManager3* soundManager3() override { return this; }
    void setUiSoundClock(PiTimeClock* clock) override { uiClock_ = clock; }
    void setListenerPosition(const Triple& position) override { listener_ = position; }
    void step() override;

    // RunModeMixIn
    void startOperating() override;
    void clearConfiguredState() override
    {
        continuousScale_ = oneShotScale_ = envContinuous_ = envOneShot_ = 1.0;
        effectiveContinuous_ = effectiveOneShot_ = 1.0;
        steps_ = 0;
    }

    // PixSoundManager3
    PixTypingSoundPlayer* typingSoundPlayer() override { return ui_; }
    PixUISoundPlayer* uiSoundPlayer() override { return ui_; }
    PixSoundSampleSource* makeSoundSampleSource() override
    {
        // Read before the system scope is entered, so the reference added below belongs to whoever
        // asked for the source.
        const unsigned caller = FidActiveFidId();
        SampleSource* s = nullptr;
        {
            // Sources and the manager's lists live in the system domain; the caller holds a
            // reference.
            const FidSystemScope system;
            s = new SampleSource(this);
            sources_.push_back(s);
        }
        s->refs_->addRef(caller, StringId(u"SoundSampleSource"));
        PushFront(stoppedOneShots_, s);
        return s;
    }
    void playOneShot3dDesc(const OneShot3dSoundSampleDesc& d) override
    {
        playOneShot3d(d.libAndFilename, d.volume, d.pitchBend, d.pos, d.audibleRadius, d.delaySteps);
    }
    void playOneShot3d(const StringId& name, double volume, double pitchBend, const Triple& pos, double radius,
                       s32 delaySteps) override
    {
        // A request is the manager's, whoever asked: it may wait beyond the asker's domain.
        const FidSystemScope system;
        auto* r = new DelayedRequest;
        r->kind = 1;
        r->pos = pos;
        r->radius = radius;
        queueRequest(r, name, volume, pitchBend, delaySteps);
    }
    // A query without a sound name plays nothing. Numbers that are missing or cannot be read fall
    // back to full volume, centre pan, no pitch bend and no delay.
    void playOneShotDirectQuery(const PoxHttpQuery* query) override
    {
        if (query == nullptr)
            return;
        const WChar* name = query->value(u"libAndFilename");
        if (name == nullptr || *name == 0)
            return;
        OneShotDirectSoundSampleDesc d;
        d.libAndFilename = StringId(name);
        if (!query->doubleNumericValue(u"volume", &d.volume))
            d.volume = 1.0;
        if (!query->doubleNumericValue(u"pan", &d.pan))
            d.pan = 0;
        if (!query->doubleNumericValue(u"pitchBend", &d.pitchBend))
            d.pitchBend = 0;
        int delay = 0;
        d.delaySteps = query->signedNumericValue(u"delaySteps", &delay) ? delay : 0;
        playOneShotDirectDesc(d);
    }
    void playOneShotDirectDesc(const OneShotDirectSoundSampleDesc& d) override
    {
        playOneShotDirect(d.libAndFilename, d.volume, d.pitchBend, d.pan, d.delaySteps);
    }
    void playOneShotDirect(const StringId& name, double volume, double pitchBend, double pan, s32 delaySteps) override
    {
        const FidSystemScope system;
        auto* r = new DelayedRequest;
        r->kind = 2;
        r->pan = pan;
        queueRequest(r, name, volume, pitchBend, delaySteps);
    }
    void preloadSound(const StringId& name) override
    {
        // One entry per name is enough, since its reference is held until releaseAll().
        for (const Preload& p : preloads_)
            if (p.name == name)
                return;
        const unsigned caller = FidActiveFidId();
        auto* asset = assets_ != nullptr ? assets_->getAsset(name.chars(), caller) : nullptr;
        const FidSystemScope system;
        preloads_.push_back({name, asset, caller});
    }
    void setMasterVolume(double volume, u32 group) override
    {
        if (group >= SoundMasterVolumeGroupCount)
            return;
        volume = std::clamp(volume, 0.0, 1.0);
        master_[group] = volume;
        // This group also covers MIDI music, which the MIDI drivers play outside the sample
        // players, so they are told directly. Both pointers are null until startOperating().
        if (group == SoundMasterVolumeGroupSoundScape) {
            for (PixSoundMidiDriver* midi : {gm_, dls_})
                if (midi != nullptr)
                    midi->setMasterVolume(volume);
        }
    }
    double masterVolume(u32 group) override { return group < SoundMasterVolumeGroupCount ? master_[group] : 0.0; }
    void setOneShotVolumeScale(double scale) override { oneShotScale_ = scale; }
    void setContinuousVolumeScale(double scale) override { continuousScale_ = scale; }

    // PiNonPurgableAssetLoader: sound files become playable records.
    int convertChain(PoTbufChain* chain, const WChar* givenName, void** data, u32* length) override
    {
        const u32 size = chain->chainLength();
        std::vector<u8> image(size);
        chain->copyChainData(0, image.data(), size);
        PlayableSoundFile* record = nullptr;
        u32 recordLength = 0;
        NewPlayableSoundFileFromFileImageAndName(image.data(), size, StringId(givenName), 2, &record, &recordLength);
        TbufChainDelete(chain, __FILE__, __LINE__);
        *data = record;
        *length = recordLength;
        return 0;
    }
    void freeData(void* data, u32) override { ReleasePlayableSoundFile(static_cast<PlayableSoundFile*>(data)); }

    // Used by the sources.
    NonPurgableAsset* requestAsset(const StringId& name, unsigned fid)
    {
        return assets_ != nullptr ? assets_->getAsset(name.chars(), fid) : nullptr;
    }
    void changePlayState(SampleSource* s, SoundPlayState state);
    void changeLooping(SampleSource* s, bool looping);
    void destroy(SampleSource* s);

private:
    struct Preload
    {
        StringId name;
        NonPurgableAsset* asset;
        unsigned fid;
    };

    // Returns the squared distance, which is enough for ordering: a source 3 and 4 units away on
    // two axes gives 25. Direct sounds count as 0 and so sort ahead of distant ones when players
    // are scarce.
    double distance(SampleSource* s) const
    {
        if (s->mode_ == SoundModeDirect)
            return 0.0;
        const Triple& p = s->geometry_.pos;
        return Triple(p.x() - listener_.x(), p.y() - listener_.y(), p.z() - listener_.z()).lengthSquared();
    }
    // Goes behind sources at the same distance, so among equals the one that came first keeps its
    // claim to a player.
    void insertByDistance(SourceList& list, SampleSource* s)
    {
        const double d = distance(s);
        SampleSource** slot = &list.head;
        while (*slot != nullptr && distance(*slot) <= d)
            slot = &(*slot)->next_;
        InsertAt(slot, s);
    }
    // An empty slot stands for a player on loan. The pools keep their size, so each player taken
    // has a slot to go back to, provided it returns to the pool it came from.
    static PixSoundSamplePlayer* TakePlayer(std::vector<PixSoundSamplePlayer*>& pool)
    {
        for (PixSoundSamplePlayer*& p : pool) {
            if (p != nullptr) {
                PixSoundSamplePlayer* taken = p;
                p = nullptr;
                return taken;
            }
        }
        return nullptr;
    }
    static void ReturnPlayer(std::vector<PixSoundSamplePlayer*>& pool, PixSoundSamplePlayer* player)
    {
        for (PixSoundSamplePlayer*& p : pool) {
            if (p == nullptr) {
                p = player;
                return;
            }
        }
    }
    // The player is stopped before it goes back, because startIfReady() sets mode and looping on a
    // player that is stopped. Clearing started_ makes the next start hand over the sample data
    // again.
    void dropPlayer(SampleSource* s, std::vector<PixSoundSamplePlayer*>& pool)
    {
        if (s->player_ != nullptr) {
            s->player_->stop();
            ReturnPlayer(pool, s->player_);
            s->player_ = nullptr;
        }
        s->started_ = false;
    }
    void queueRequest(DelayedRequest* r, const StringId& name, double volume, double pitchBend, s32 delaySteps)
    {
        if (requestSources_ >= MaxRequestSources) {
            delete r;
            return;
        }
        // The slot stays taken through the delay and the playing; changePlayState() gives it back
        // when the pooled source stops.
        ++requestSources_;
        r->name = name;
        r->volume = volume;
        r->pitchBend = pitchBend;
        r->delay = delaySteps;
        r->next = requests_;
        requests_ = r;
        // Lets a request without delay start at once instead of at the next step. Passing false
        // keeps the delays of the other waiting requests from being shortened by this call.
        processRequests(false);
        updateOneShots();
    }
    void processRequests(bool countDown);
    void updateOneShots();
    void updateLooping();
    void startIfReady(SampleSource* s);
    void releaseAll();

    PixSoundSampleDriver* driver_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiTfsFileSystem* fs_ = nullptr;
    PixEnvironment* env_ = nullptr;
    PoxNonPurgableAssetManager* assets_ = nullptr;
    PixSoundMidiDriver* gm_ = nullptr;
    PixSoundMidiDriver* dls_ = nullptr;
    double master_[SoundMasterVolumeGroupCount] = {0.5, 0.5, 0.5};
    double continuousScale_ = 1.0;
    double oneShotScale_ = 1.0;
    double envContinuous_ = 1.0;
    double envOneShot_ = 1.0;
    double effectiveContinuous_ = 1.0;
    double effectiveOneShot_ = 1.0;
    Triple listener_{0, 0, 0};
    u32 steps_ = 0;
    u32 oneShotPlayers_ = 0;
    u32 loopingPlayers_ = 0;
    std::vector<PixSoundSamplePlayer*> oneShotPool_;
    std::vector<PixSoundSamplePlayer*> loopingPool_;
    // Outside a move, a source is on exactly one of these six lists. New one-shots wait on their
    // own list until updateOneShots() sorts them in by distance, and pooled_ holds the manager's
    // idle request sources for reuse.
    SourceList playingOneShots_;
    SourceList newOneShots_;
    SourceList stoppedOneShots_;
    SourceList pooled_;
    SourceList playingLooping_;
    SourceList stoppedLooping_;
    DelayedRequest* requests_ = nullptr;
    u32 requestSources_ = 0;
    std::vector<Preload> preloads_;
    // Names already reported as missing, so that a sound requested over and over is logged once.
    std::vector<StringId> missing_;
    PoxUISoundPlayer* ui_ = nullptr;
    PiTimeClock* uiClock_ = nullptr;
    // Every source made, so that the manager can free what is left when it goes.
    std::vector<SampleSource*> sources_;
};

void SampleSource::setSampleName(const StringId& name)
{
    const FidInnerScope in(this);
    // The same name again keeps the asset and lets the sound play on, which also spares a reused
    // pooled source from requesting it anew.
    if (name == name_)
        return;
    // Stopping comes first because the player was started with data from the asset that is
    // released next.
    stop();
    releaseAsset();
    name_ = name;
    if (!name_.isNull()) {
        assetFid_ = FidActiveFidId();
        asset_ = manager_->requestAsset(name_, assetFid_);
    }
}

void SampleSource::releaseAsset()
{
    if (asset_ != nullptr)
        asset_->releaseAsset(assetFid_);
    asset_ = nullptr;
}

void SampleSource::setLooping(bool looping)
{
    const FidInnerScope in(this);
    manager_->changeLooping(this, looping);
}

void SampleSource::setPlayState(SoundPlayState state)
{
    const FidInnerScope in(this);
    manager_->changePlayState(this, state);
}

void SampleSource::releaseSource()
{
    // Taken before the inner scope is entered, since the reference was added under the caller's
    // id.
    const unsigned caller = FidActiveFidId();
    const FidInnerScope in(this);
    // Giving up the last reference leads through onNoFidRefs() to destroy(), which deletes this
    // source, so no member may be used after this call.
    refs_->release(caller);
}

void SampleSource::onNoFidRefs()
{
    manager_->destroy(this);
}

void SoundManager::startOperating()
{
    const u32 n = driver_ != nullptr ? driver_->numPlayers() : 0;
    // An odd player goes to the looping half: of 17 players, numbers 0 to 7 serve one-shots and 8
    // to 16 serve loops.
    oneShotPlayers_ = n / 2;
    loopingPlayers_ = n - n / 2;
    oneShotPool_.assign(oneShotPlayers_, nullptr);
    loopingPool_.assign(loopingPlayers_, nullptr);
    for (u32 i = 0; i < oneShotPlayers_; ++i)
        oneShotPool_[i] = driver_->player(i);
    for (u32 i = 0; i < loopingPlayers_; ++i)
        loopingPool_[i] = driver_->player(oneShotPlayers_ + i);
    requestSources_ = 0;
    listener_ = Triple(0, 0, 0);
    assets_ = NewNonPurgableAssetManager();
    assets_->setEventQueue(queue_);
    assets_->setFileSystem(fs_);
    assets_->setRoot(u"Resources/", false);
    assets_->setEnvironment(env_);
    assets_->setAssetLoader(this);
    assets_->setName(u"SoundAssetManager");
    const WChar* extensions[] = {u"wav", u"ogg"};
    assets_->setExtensions(extensions, 2);
    // The asset manager is switched to operating after its file system, root, loader and
    // extensions have been set.
    assets_->setRunMode(RunModeOperating);
    for (double& m : master_)
        m = 0.5;
    gm_ = GetGmSoundMidiDriver(env_);
    dls_ = GetDlsSoundMidiDriver(env_);
    delete ui_;
    ui_ = NewUISoundPlayer(uiClock_);
    ui_->setSoundManager(this);
    ui_->setEnvironment(env_);
    ui_->loadSounds();
}

// Acts on requests to start or stop; other states are ignored here, because the update passes set
// the playing state themselves. Starting a one-shot that is already playing restarts it from the
// new list, while starting a looping source that is already active changes nothing.
void SoundManager::changePlayState(SampleSource* s, SoundPlayState state)
{
    if (state == SoundPlayStateStarting) {
        if (!s->looping_) {
            if (s->state_ == SoundPlayStateStarting)
                return;
            dropPlayer(s, oneShotPool_);
            Unlink(s);
            PushFront(newOneShots_, s);
            s->state_ = SoundPlayStateStarting;
        } else if (s->state_ != SoundPlayStateStarting && s->state_ != SoundPlayStatePlaying) {
            Unlink(s);
            insertByDistance(playingLooping_, s);
            // A full wait and a full level let a freshly started loop take a player on the next
            // update and sound at full volume, without the fade used for loops that come back into
            // range.
            s->fadeWait_ = FadeSteps;
            s->fadeLevel_ = FadeSteps;
            s->state_ = SoundPlayStateStarting;
        }
    } else if (state == SoundPlayStateStopped) {
        if (!s->looping_) {
            if (s->state_ == SoundPlayStateStopped)
                return;
            dropPlayer(s, oneShotPool_);
            Unlink(s);
            if (s->pooled_) {
                PushFront(pooled_, s);
                // startOperating() resets the count to 0, so a pooled source that stops later must
                // not wrap the unsigned value.
                if (requestSources_ > 0)
                    --requestSources_;
            } else {
                PushFront(stoppedOneShots_, s);
            }
        } else {
            dropPlayer(s, loopingPool_);
            Unlink(s);
            PushFront(stoppedLooping_, s);
        }
        s->state_ = SoundPlayStateStopped;
    }
}

void SoundManager::changeLooping(SampleSource* s, bool looping)
{
    if (looping == s->looping_)
        return;
    // Must run before looping_ changes: dropPlayer() picks the pool by the old value, and the
    // player has to return to the pool it was taken from.
    if (s->state_ == SoundPlayStateStarting || s->state_ == SoundPlayStatePlaying)
        changePlayState(s, SoundPlayStateStopped);
    s->looping_ = looping;
    Unlink(s);
    PushFront(looping ? stoppedLooping_ : stoppedOneShots_, s);
}

void SoundManager::destroy(SampleSource* s)
{
    // Returns the player and frees the request slot while the source is still intact. It leaves
    // the source on a stopped or pooled list, hence the Unlink() that follows.
    s->stop();
    Unlink(s);
    s->releaseAsset();
    s->liveTag_ = 0;
    sources_.erase(std::remove(sources_.begin(), sources_.end(), s), sources_.end());
    delete s;
}

void SoundManager::step()
{
    const u32 before = steps_++;
    // True on the eighth step and every eighth after it, so the environment's volume variables are
    // not looked up on each step.
    if ((before & 7) == 7 && env_ != nullptr) {
        envContinuous_ = env_->doubleVariable(StringId(u"soundVolumeContinuous"), 1.0);
        envOneShot_ = env_->doubleVariable(StringId(u"soundVolumeOneShot"), 1.0);
    }
    effectiveContinuous_ = continuousScale_ * envContinuous_;
    effectiveOneShot_ = oneShotScale_ * envOneShot_;
    // Comes before updateOneShots(), so a request that falls due can get its player within the
    // same step.
    processRequests(true);
    if (driver_ != nullptr)
        driver_->setListenerPosition(listener_);
    updateOneShots();
    updateLooping();
    if (ui_ != nullptr)
        ui_->step();
}

// Plays the requests whose delay has run out. With a delay of 2, two counting passes bring it to
// 0, and the next pass of either kind plays it.
void SoundManager::processRequests(bool countDown)
{
    DelayedRequest** slot = &requests_;
    while (*slot != nullptr) {
        DelayedRequest* r = *slot;
        if (r->delay > 0) {
            if (countDown)
                --r->delay;
            slot = &r->next;
            continue;
        }
        // Reuses an idle source if there is one. play() moves it off pooled_, so another request
        // due in the same pass gets a different source.
        SampleSource* s = pooled_.head;
        if (s == nullptr) {
            // The manager's own reference, whoever asked.
            const FidSystemScope system;
            s = static_cast<SampleSource*>(makeSoundSampleSource());
            s->pooled_ = true;
            Unlink(s);
            PushFront(pooled_, s);
        }
        s->setSampleName(r->name);
        s->setSoundMode(r->kind == 1 ? SoundMode3d : SoundModeDirect);
        s->setLooping(false);
        if (r->kind == 2)
            s->setPan(r->pan);
        else
            s->set3dPositionAndRange(r->pos, Triple(0, 0, 0), r->radius);
        s->setPitchBend(r->pitchBend);
        // The master and one-shot volumes are applied when the voice is mixed, not here as well.
        s->setVolume(r->volume);
        s->play();
        *slot = r->next;
        delete r;
    }
}

void SoundManager::updateOneShots()
{
    // The successor is saved first because stop() moves the source to another list and overwrites
    // its next_.
    for (SampleSource *s = playingOneShots_.head, *next = nullptr; s != nullptr; s = next) {
        next = s->next_;
        // The started_ test is needed because a player still waiting for its asset also reports
        // stopped, and such a source must not be taken for finished.
        if (s->player_ != nullptr && s->player_->playState() == SoundPlayStateStopped && s->started_) {
            s->stop();
        } else if (!s->started_ && s->asset_ != nullptr && s->asset_->failed()) {
            if (std::find(missing_.begin(), missing_.end(), s->name_) == missing_.end()) {
                missing_.push_back(s->name_);
                ZLOG(sLog, 3, u"Error: missing sound file: %s.\n", s->name_);
            }
            s->stop();
        }
    }
    while (SampleSource* s = newOneShots_.head) {
        Unlink(s);
        insertByDistance(playingOneShots_, s);
    }
    u32 index = 0;
    for (SampleSource *s = playingOneShots_.head, *next = nullptr; s != nullptr; s = next, ++index) {
        next = s->next_;
        // One-shots beyond the number of players are stopped for good, not muted. With 8 players
        // and 9 sources the last in the list ends here, and any player it held is back in the pool
        // before the next loop hands them out.
        if (index >= oneShotPlayers_)
            s->stop();
    }
    for (SampleSource* s = playingOneShots_.head; s != nullptr; s = s->next_) {
        if (s->player_ == nullptr)
            s->player_ = TakePlayer(oneShotPool_);
        if (s->player_ == nullptr)
            continue;
        // Copied on every pass, so changes made through the setters are heard without the setters
        // touching the player.
        s->player_->set3dGeometry(s->geometry_);
        s->player_->setVolume(master_[s->group_] * s->volume_ * effectiveOneShot_);
        s->player_->setPitchBend(s->pitchBend_);
        s->player_->setPan(s->pan_);
        startIfReady(s);
    }
}

void SoundManager::updateLooping()
{
    // One partial sorting pass per step, enough as positions change gradually. Squared distances
    // 9, 4, 1 become 4, 9, 1, then 4, 1, 9, and in the third step 1, 4, 9.
    for (SampleSource* s = playingLooping_.head; s != nullptr && s->next_ != nullptr;) {
        SampleSource* successor = s->next_;
        if (distance(s) > distance(successor)) {
            // successor takes s's place; the pass goes on after the pair.
            Unlink(successor);
            InsertAt(s->prevNext_, successor);
            s = s->next_;
        } else {
            s = successor;
        }
    }
    u32 index = 0;
    for (SampleSource* s = playingLooping_.head; s != nullptr; s = s->next_, ++index) {
        if (index >= loopingPlayers_) {
            if (s->player_ != nullptr) {
                s->player_->stop();
                ReturnPlayer(loopingPool_, s->player_);
                s->player_ = nullptr;
                s->started_ = false;
            }
            // A loop out of range stays on the list without a player. Once back in range it waits
            // 30 passes, takes a player on the next one and fades in from 0, so a source hovering
            // at the limit does not keep switching on and off.
            s->fadeWait_ = 0;
            s->fadeLevel_ = 0;
        } else if (s->player_ != nullptr) {
            s->fadeLevel_ = std::min(s->fadeLevel_ + 1, FadeSteps);
        } else if (s->fadeWait_ == FadeSteps) {
            // The pool can be empty in this pass, as sources further down the list have yet to
            // give theirs back. fadeWait_ stays full, so the next pass tries again and then fades
            // in from 0.
            s->player_ = TakePlayer(loopingPool_);
            s->fadeLevel_ = s->state_ == SoundPlayStateStarting ? FadeSteps : 0;
            s->state_ = SoundPlayStateStarting;
        } else {
            ++s->fadeWait_;
        }
    }
    for (SampleSource* s = playingLooping_.head; s != nullptr; s = s->next_) {
        if (s->player_ != nullptr) {
            s->player_->set3dGeometry(s->geometry_);
            // Multiplying by the double first keeps the division from being done in integers: 0.5
            // * 15 / 30 gives 0.25, while 15 / 30 by itself would be 0.
            s->player_->setVolume(master_[s->group_] * s->fadeLevel_ / FadeSteps * effectiveContinuous_ * s->volume_);
            s->player_->setPitchBend(s->pitchBend_);
            s->player_->setPan(s->pan_);
            startIfReady(s);
        }
        s->state_ = SoundPlayStatePlaying;
    }
}

// Called on each update for a source that has a player. Mode and looping are set while the source
// is starting, and the sample data follows on whichever later pass finds the asset loaded, so a
// sound may be requested before its file has been read.
void SoundManager::startIfReady(SampleSource* s)
{
    PixSoundSamplePlayer* player = s->player_;
    if (s->state_ == SoundPlayStateStarting) {
        if (player->playState() == SoundPlayStateStopped) {
            player->setSoundMode(s->mode_);
            player->setLooping(s->looping_);
        }
        s->state_ = SoundPlayStatePlaying;
    }
    if (!s->started_ && s->asset_ != nullptr && s->asset_->state() == NonPurgableAssetLoaded) {
        u32 length = 0;
        const void* data = s->asset_->data(&length);
        // The header must be complete before the data is read as a PlayableSoundFile.
        if (data == nullptr || length < PlayableSoundFileHeaderSize)
            return;
        player->setSampleDataInfo(static_cast<const PlayableSoundFile*>(data)->info);
        player->setPlayState(SoundPlayStateStarting);
        s->started_ = true;
    }
}

void SoundManager::releaseAll()
{
    delete ui_;
    ui_ = nullptr;
    // Frees sources even if callers still hold references, so their pointers end with the manager.
    // destroy() removes each from sources_, which ends the loop, and releases its asset while
    // assets_ still exists.
    while (!sources_.empty())
        destroy(sources_.back());
    while (DelayedRequest* r = requests_) {
        requests_ = r->next;
        delete r;
    }
    // Each preload is released under the id that requested it, before the asset manager is shut
    // down below.
    for (Preload& p : preloads_)
        if (p.asset != nullptr)
            p.asset->releaseAsset(p.fid);
    preloads_.clear();
    if (assets_ != nullptr) {
        assets_->setRunMode(RunModeFrozen);
        assets_->deleteMe();
        assets_ = nullptr;
    }
}

}  // namespace

PoxSoundManager3* NewSoundManager3(PixSoundSampleDriver* driver, PiEventQueue* queue, PiTfsFileSystem* fs,
                                   PixEnvironment* env)
{
    // The driver, queue, file system and environment are set ahead of the run mode, because
    // startOperating() reads all four.
    auto* manager = new SoundManager;
    manager->setSampleDriver(driver);
    manager->setEventQueue(queue);
    manager->setResourcesFileSystem(fs);
    manager->setEnvironment(env);
    manager->setRunMode(RunModeOperating);
    SetSoundManager3(env, manager->soundManager3());
    return manager;
}
