/*
 * Records the microphone, decides when the user is talking and sends the blocks to the chosen
 * target as monologues. The main thread sets talk, focus, target and settings; the real-time pass
 * in serviceVoice reads them, captures, and hands blocks to the builder. The two sides share
 * atomics, plus a locked list of targets and notifications. The pass does not call listeners
 * itself: it queues starts and stops, which an event delivers on the queue. A change of target or
 * pilot takes effect when idle, or after a terminal packet has ended the current monologue.
 */
#include "Voice/VoiceMessageSender.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "TimeApi/PiTimeClock.h"
#include "LogApi/Log.h"
#include "Settings/ClientPreferencesManager.h"
#include "Sound/PixSoundAssetManager2.h"
#include "Sound/SoundCaptureDeviceSettings.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "Tbuf/PoTbuf.h"
#include "Voice/SpeexVoiceSender.h"
#include "Voice/VoiceMessageBuilder.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/Lock.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <vector>

namespace {

// The queue's present, for events due at once.
double Now(PiEventQueue* queue)
{
    PiTimeClock* clock = queue->timeClock();
    return clock != nullptr ? clock->time() : 0.0;
}

LogFacilityHandle sLog(u"Voice");

// Half a block's length, so that passes come more often than blocks fill.
constexpr double ServicePeriod = 0.02;
constexpr double SettingsPeriod = 2.0;
constexpr u32 ClippedLevel = 22000;
constexpr u32 ClipPlateau = 64;
// A clipped voice block adds 2 and a clean one takes 1 away. The limit is passed after 76 clipped
// blocks in a row (152), about three seconds of voice.
constexpr u32 ClipLimit = 150;
// Hysteresis of voice activation, in blocks of 40 ms: two loud blocks in a row (80 ms) start it
// and six quiet ones (240 ms) stop it, so short pauses do not cut a sentence.
constexpr int StopChanges = 6;
constexpr int StartChanges = 2;

_dataDrivenSysMesgHandle* Message(int which)
{
    // The first call registers all three messages, which is why the start-up line below needs to
    // ask for just one of them.
    static _dataDrivenSysMesgHandle* handles[3] = {
        RegisterDataDrivenSysMesg(u"VoiceNoSse", u"This computer does not support SSE, voice features will not work.",
                                  u""),
        RegisterDataDrivenSysMesg(
            u"VoiceNoTrainer",
            u"You have not yet run the voice trainer, this is require to use voice features.", u""),
        RegisterDataDrivenSysMesg(u"VoiceBadClipping", u"The sounds quality is poor, run the voice trainer?.", u""),
    };
    return handles[which];
}
// Registered at start-up.
[[maybe_unused]] _dataDrivenSysMesgHandle* const sMessages = Message(0);

const StringId& HandsFreeName()
{
    static const StringId name(u"VoiceHandsFree");
    return name;
}

// On when any character differs from 0: null, empty, "0" and "00" are off, "1" and "10" are on.
bool PreferenceOn(const StringId& value)
{
    const WChar* t = value.chars();
    if (t == nullptr || t[0] == 0)
        return false;
    for (; *t != 0; ++t)
        if (*t != u'0')
            return true;
    return false;
}

PoTbuf* NewCaptureBuffer()
{
    PoTbuf* t = NewTbuf();
    // Sized to a full block before the recorder reads into it.
    t->extend(VoiceBlockBytes, TBUF_HERE);
    return t;
}

// A removed target goes in three steps. removeTarget clears the listener, a service pass destroys
// the target once it is no longer in use, and the main thread's event erases the node when both
// are null.
struct TargetNode
{
    PoxSpeexVoiceSender* target = nullptr;
    PixVoiceControlListener* listener = nullptr;
};

struct Notification
{
    TargetNode* node;
    bool started;
};

class VoiceMessageSender final : public PoxVoiceMessageSender,
                                 public PixVoiceRealtimeService,
                                 public PixVoicePilotListener,
                                 public PixClientPreferencesNotify
{
public:
    VoiceMessageSender(PixSoundAssetManager2* sound, PixVoicePilotNotifier* pilots, PiEventQueue* queue,
                       PixEnvironment* environment, VoiceCaptureSettingsMaker settings)
        : sound_(sound), pilots_(pilots), queue_(queue), environment_(environment),
          settingsMaker_(settings ? std::move(settings) : VoiceCaptureSettingsMaker(NewSoundCaptureDeviceSettings)),
          notifyEvent_(this), settingsEvent_(this)
    {
        prefs_ = environment_ != nullptr ? GetClientPreferencesManager(environment_) : nullptr;
        if (prefs_ != nullptr) {
            // Stored directly, without the check in setHandsFree, so starting up with the
            // preference on sends no message to the user.
            handsFree_ = PreferenceOn(prefs_->preference(HandsFreeName()));
            prefs_->addClientPreferencesNotify(this);
        }
        // Run here so that gain and threshold are set before the first pass, not two seconds
        // later.
        readSettings();
        if (queue_ != nullptr)
            settingsEventId_ = queue_->addEventWithDelay(&settingsEvent_, SettingsPeriod);
        if (pilots_ != nullptr)
            pilots_->addVoicePilotListener(this);
    }

    // ---- voice control (main thread)
    void init(PoxSpeexVoiceSender* defaultTarget, PixVoiceControlListener* ui) override
    {
        // The default node stands outside the target list, so it is never erased and serves as the
        // fallback. No lock is taken: call this before the service passes start.
        default_.target = defaultTarget;
        default_.listener = ui;
        ui_ = ui;
    }
    void addTarget(PoxSpeexVoiceSender* target, PixVoiceControlListener* listener) override
    {
        LockHolder hold(&lock_);
        // Takes ownership of the target. It is destroyed after its listener is removed, or with
        // this sender.
        targets_.push_back({target, listener});
    }
    void removeTarget(PixVoiceControlListener* listener) override
    {
        LockHolder hold(&lock_);
        for (TargetNode& n : targets_)
            if (n.listener == listener) {
                // The target is left in place, because the real-time thread may be sending through
                // it right now. Falling back to the default target makes the next capture end any
                // monologue still running on this one.
                n.listener = nullptr;
                if (requested_.load() == &n)
                    requested_.store(&default_);
            }
    }
    void setTalkReleased(bool released) override
    {
        if (released == talkReleased_.load() || ui_ == nullptr)
            return;
        talkReleased_.store(released);
        if (released)
            displayed_.store(0);
        ui_->onTalkReleasedChanged(released);
        // Listeners are collected under the lock and called outside it, so that one of them can
        // add or remove targets from its callback.
        std::vector<PixVoiceControlListener*> listeners;
        {
            LockHolder hold(&lock_);
            for (TargetNode& n : targets_)
                if (n.listener != nullptr)
                    listeners.push_back(n.listener);
        }
        for (PixVoiceControlListener* l : listeners)
            l->onTalkReleasedChanged(released);
    }
    bool talkReleased() override { return talkReleased_.load(); }
    void setVoiceFocus(bool focus) override
    {
        ZLOG(sLog, 4, u"VoiceMessageSender::setVoiceFocus (%d).\n", focus ? 1 : 0);
        focus_.store(focus);
    }
    void setVoiceDouble(double value) override { double_ = value; }
    void setHandsFree(bool on) override
    {
        // Turning off, or being on already, needs no check. A refused attempt writes the
        // preference back to 0, so the stored setting agrees with the real state.
        if (!on || handsFree_.load() || checkVoiceUse())
            handsFree_.store(on);
        else if (prefs_ != nullptr)
            prefs_->setPreference(HandsFreeName(), StringId(u"0"));
    }
    void selectTarget(PixVoiceControlListener* listener) override
    {
        LockHolder hold(&lock_);
        // A null listener marks a removed node, so null must not match. An unknown listener leaves
        // the choice as it was.
        for (TargetNode& n : targets_)
            if (n.listener == listener && listener != nullptr)
                requested_.store(&n);
    }
    void selectDefaultTarget() override { requested_.store(&default_); }
    void clipCheck() override
    {
        if (clips_.load() > ClipLimit) {
            clips_.store(0);
            SysMesgSendDataDrivenSysMesg(environment_, Message(2), pilot_.load(), 1);
        }
    }
    bool hasOtherTarget() override { return requested_.load() != &default_; }
    bool checkVoiceUse() override
    {
        const u64 pilot = pilot_.load();
        if (pilot == 0)
            return false;
        if (!VoiceCpuHasSse()) {
            SysMesgSendDataDrivenSysMesg(environment_, Message(0), pilot, 1);
            return false;
        }
        // One success is remembered, so later calls skip the settings check. The pilot and SSE
        // checks above still run each time.
        if (usePassed_)
            return true;
        if (settings_ != nullptr && settings_->settingsLevel() > 2) {
            usePassed_ = true;
            return true;
        }
        SysMesgSendDataDrivenSysMesg(environment_, Message(1), pilot, 1);
        return false;
    }

    PixVoiceRealtimeService* serviceFace() override { return this; }
    u32 displayedLevel() override { return displayed_.load(); }
    u32 clipCounter() override { return clips_.load(); }
    void destroy() override { delete this; }

    // ---- pilot face
    void onVoicePilot(u64 doid) override { pilot_.store(doid); }

    // ---- preferences
    void onPreferenceChanged(const StringId& name, const StringId& value, int) override
    {
        if (name == HandsFreeName())
            setHandsFree(PreferenceOn(value));
    }
    void onPreferencesReady(bool) override {}

    // ---- service pass (real-time thread)
    double serviceVoice() override
    {
        const bool focus = focus_.load();
        const bool silent = talkReleased_.load() || !focus;
        const bool activation = handsFree_.load() && focus;
        // A running monologue keeps the pass capturing after talk is released, because its
        // terminal packet still has to go out. Without a pilot the pass stays idle; a new pilot is
        // picked up there, and capture can begin on the following pass.
        if (!((monologue_ || activation || !silent) && doid_ != 0)) {
            inUse_.store(requested_.load());
            doid_ = pilot_.load();
            monologue_ = false;
            releaseRecorder();
            // A call let go while nobody talks ends its stream now, not at the next monologue.
            releaseClearedTargets();
            return ServicePeriod;
        }
        // When no recorder can be made, the next pass tries again. The gain is fixed at this
        // point, so a later change reaches the next recorder.
        if (recorder_ == nullptr)
            recorder_ = sound_ != nullptr ? sound_->makeStreamingSoundRecorder(SoundFormatPcmUWB, gain_.load()) : nullptr;
        if (recorder_ != nullptr) {
            capture(silent, activation);
        }
        releaseClearedTargets();
        return ServicePeriod;
    }

private:
    class Event final : public PiEventHandler
    {
    public:
        explicit Event(VoiceMessageSender* owner) : owner_(owner) {}
        void onEvent(unsigned id) override { owner_->onEvent(this, id); }
        Name name() override { return Name(u"VoiceMessageSender"); }

    private:
        VoiceMessageSender* owner_;
    };

    // The service face is not unregistered here, so its owner must have ended the passes before
    // calling destroy: the recorder and the targets are freed without waiting for one.
    ~VoiceMessageSender()
    {
        // The events go first, since they point into this object.
        if (queue_ != nullptr) {
            queue_->removeEvent(settingsEventId_);
            LockHolder hold(&lock_);
            if (notifyEventId_ != EventIdNull)
                queue_->removeEvent(notifyEventId_);
        }
        if (prefs_ != nullptr)
            prefs_->removeClientPreferencesNotify(this);
        if (pilots_ != nullptr)
            pilots_->removeVoicePilotListener(this);
        releaseRecorder();
        if (capture_ != nullptr)
            capture_->deleteMe(TBUF_HERE);
        for (TargetNode& n : targets_)
            if (n.target != nullptr)
                n.target->destroy();
        if (default_.target != nullptr)
            default_.target->destroy();
        if (settings_ != nullptr)
            settings_->destroy();
    }

    void capture(bool silent, bool activation)
    {
        // The exchange takes each settings change once. The level is held at 0 or above because
        // converting a negative float to an unsigned value is undefined. A silence level of 400 at
        // gain 1.5 gives 600, which the header carries as 75.
        if (formatChanged_.exchange(0) == 1)
            builder_.setFormat(static_cast<u32>(std::max(0.0f, silence_.load() * gain_.load())), SoundFormatPcmUWB,
                               jitterHint_);
        if (capture_ == nullptr)
            capture_ = NewCaptureBuffer();
        int blocks = 0;
        double wait = 0;
        // Reads every block that is ready, so a late pass catches up.
        while (capture_ != nullptr && recorder_->read(capture_, &wait)) {
            ++blocks;
            const bool voice = measure(capture_);
            if (activation && silent) {
                // A block that agrees with the current state restarts the count, so only unbroken
                // runs of loud or quiet blocks switch it.
                if (voice == transmitting_) {
                    changes_ = 0;
                } else if (transmitting_) {
                    if (++changes_ >= StopChanges) {
                        // The last quiet block is still packed, which guarantees something pending
                        // to carry the terminal mark below. The builder owns the buffer now, and
                        // the next pass makes a new one.
                        builder_.addBlock(capture_, inUse_.load()->target, doid_);
                        capture_ = nullptr;
                        transmitting_ = false;
                        changes_ = 0;
                        break;
                    }
                } else if (++changes_ >= StartChanges) {
                    transmitting_ = true;
                    changes_ = 0;
                    // The held loud block becomes a real part of the packet and the current one is
                    // joined behind it, so the first 40 ms of speech are not lost.
                    preRoll_ = false;
                } else {
                    // A first loud block is held in the builder's pending place but not sent. If
                    // another was held from an earlier false start, its buffer is reused for
                    // recording.
                    PoTbuf* previous = builder_.swapPending(capture_);
                    capture_ = previous != nullptr ? previous : NewCaptureBuffer();
                    preRoll_ = true;
                }
            } else if (!silent) {
                transmitting_ = true;
            }
            if (transmitting_) {
                if (preRoll_) {
                    // Here talk was pressed while a block was held from voice activation. That
                    // block is old, so the current one takes its place and the old buffer is
                    // recorded over.
                    capture_ = builder_.swapPending(capture_);
                    preRoll_ = false;
                    if (capture_ == nullptr)
                        capture_ = NewCaptureBuffer();
                } else {
                    builder_.addBlock(capture_, inUse_.load()->target, doid_);
                    capture_ = NewCaptureBuffer();
                }
            }
            // Talk has been released: this one last block is kept, and clearing transmitting_
            // leads to the terminal packet below. If no block was ready, the monologue stays open
            // and the next pass tries again.
            if (silent && !activation) {
                transmitting_ = false;
                break;
            }
        }
        // A held block alone is not speech yet, so it must not go out.
        if (!builder_.hasPending() || preRoll_)
            return;
        // Several blocks in one pass mean that passes run late: one block gives 0, two give 2,
        // three or more give 4. The highest hint is kept and reaches the header when the settings
        // are next read.
        const u32 hint = blocks == 0 ? 4u : static_cast<u32>(std::clamp(2 * blocks - 2, 0, 4));
        jitterHint_ = std::max(jitterHint_, hint);
        // Target and pilot must be the ones the monologue began with. If either changed, the
        // terminal packet still goes to the old target under the old pilot, and the new pair is
        // adopted afterwards.
        if (inUse_.load() == requested_.load() && doid_ == pilot_.load() && transmitting_) {
            if (!monologue_) {
                monologue_ = true;
                queueNotification(inUse_.load(), true);
            }
            builder_.send(inUse_.load()->target, doid_);
        } else {
            queueNotification(inUse_.load(), false);
            builder_.markTerminal();
            builder_.send(inUse_.load()->target, doid_);
            transmitting_ = false;
            monologue_ = false;
            // With voice activation the recorder stays open, as it has to listen for the next
            // start.
            if (!activation)
                releaseRecorder();
            inUse_.store(requested_.load());
            doid_ = pilot_.load();
        }
    }

    // Peak and plateau of a block; true when it holds voice.
    bool measure(const PoTbuf* block)
    {
        u8 bytes[VoiceBlockBytes];
        const u32 n = block->copyData(0, bytes, VoiceBlockBytes) / 2;
        s32 peak = 0;
        u32 plateau = 0;
        // Tracks the positive peak and how often it is reached again. Many samples at exactly the
        // peak mean a flattened wave, so 65 repeats show as the clipped level even if the peak
        // itself is lower.
        for (u32 k = 0; k < n; ++k) {
            // Samples are put together from bytes, low byte first, and then given their sign.
            const s32 s = static_cast<s16>(static_cast<u16>(bytes[2 * k] | (bytes[2 * k + 1] << 8)));
            if (s > peak) {
                peak = s;
                plateau = 0;
            } else if (s == peak && peak > 0) {
                ++plateau;
            }
        }
        const bool voice = static_cast<double>(peak) > threshold_.load();
        const u32 shown = voice && plateau > ClipPlateau ? ClippedLevel : static_cast<u32>(peak);
        displayed_.store(shown);
        if (voice) {
            if (shown >= ClippedLevel) {
                clips_.fetch_add(2);
            } else {
                // The main thread may set the counter to 0 at any moment. The loop rechecks the
                // value on each attempt, where a plain subtraction could wrap below 0.
                u32 c = clips_.load();
                while (c > 0 && !clips_.compare_exchange_weak(c, c - 1)) {
                }
            }
        }
        return voice;
    }

    void releaseRecorder()
    {
        delete recorder_;
        recorder_ = nullptr;
    }

    void releaseClearedTargets()
    {
        LockHolder hold(&lock_);
        // Runs on the thread that sends, so no packet is under way in the target being destroyed.
        // For a call's sender this also closes the call's stream. Clearing the pointer keeps the
        // destructor from destroying it twice.
        for (TargetNode& n : targets_)
            if (n.listener == nullptr && n.target != nullptr && &n != inUse_.load()) {
                n.target->destroy();
                n.target = nullptr;
            }
    }

    void queueNotification(TargetNode* node, bool started)
    {
        LockHolder hold(&lock_);
        notifications_.push_back({node, started});
        // One event serves all notifications queued before it runs. The id is stored under the
        // lock that onEvent takes, so the handler cannot clear it before it has been written. If
        // adding the event fails, the next notification tries again.
        if (notifyEventId_ == EventIdNull && queue_ != nullptr) {
            unsigned id = EventIdNull;
            if (queue_->addEventThreadSafe(&notifyEvent_, Now(queue_), StringId(u"VoiceMessageSender"), &id) == Ok)
                notifyEventId_ = id;
        }
    }

    void onEvent(Event* which, unsigned)
    {
        if (which == &settingsEvent_) {
            readSettings();
            // A delayed event fires once, so each reading queues the next.
            settingsEventId_ = queue_->addEventWithDelay(&settingsEvent_, SettingsPeriod);
            return;
        }
        std::vector<Notification> pending;
        {
            LockHolder hold(&lock_);
            pending.swap(notifications_);
            notifyEventId_ = EventIdNull;
        }
        // The listener is looked up again for every entry, because an earlier callback may have
        // removed it. It is called without the lock, so it can use the voice control itself.
        for (const Notification& n : pending) {
            PixVoiceControlListener* listener = nullptr;
            {
                LockHolder hold(&lock_);
                if (registered(n.node))
                    listener = n.node->listener;
            }
            if (listener == nullptr)
                continue;
            if (n.started) {
                // A listener that refuses the start stops the talking by releasing talk.
                if (!listener->onVoiceStarted())
                    setTalkReleased(true);
            } else {
                listener->onVoiceStopped();
            }
        }
        LockHolder hold(&lock_);
        // Nodes still in use are kept for a later event, since the real-time thread holds a
        // pointer to them.
        targets_.remove_if([this](const TargetNode& n) {
            return n.listener == nullptr && n.target == nullptr && &n != inUse_.load();
        });
    }

    bool registered(const TargetNode* node)
    {
        if (node == &default_)
            return true;
        // Compares addresses without reading through node, which may have been erased since the
        // notification was queued.
        for (const TargetNode& n : targets_)
            if (&n == node)
                return n.listener != nullptr;
        return false;
    }

    void readSettings()
    {
        if (settings_ != nullptr)
            settings_->destroy();
        settings_ = settingsMaker_();
        if (settings_ != nullptr) {
            s16 level = 0;
            float gain = 1.0f;
            settings_->activationLevelAndGain(&level, &gain);
            // The threshold is compared with recorded samples, which already include the gain, so
            // the level is scaled by it too: 500 at gain 2 gives 1000. When no settings could be
            // made, the previous values stay.
            silence_.store(settings_->settingsLevel() >= 2 ? settings_->silenceLevel() : 0);
            gain_.store(gain);
            threshold_.store(static_cast<double>(level) * gain);
        }
        formatChanged_.store(1);
    }

    PixSoundAssetManager2* sound_;
    PixVoicePilotNotifier* pilots_;
    PiEventQueue* queue_;
    PixEnvironment* environment_;
    PixClientPreferencesManager* prefs_ = nullptr;
    VoiceCaptureSettingsMaker settingsMaker_;
    PoxSoundCaptureDeviceSettings* settings_ = nullptr;

    TargetNode default_;
    // A list, because requested_, inUse_ and queued notifications hold pointers to nodes, which
    // must not move when others are added or erased.
    std::list<TargetNode> targets_;
    PixVoiceControlListener* ui_ = nullptr;
    std::atomic<TargetNode*> requested_{&default_};
    std::atomic<TargetNode*> inUse_{&default_};
    // The pilot the current monologue is sent under, used by the real-time thread; pilot_ is the
    // latest one announced.
    u64 doid_ = 0;
    std::atomic<u64> pilot_{0};

    std::atomic<bool> talkReleased_{true};
    std::atomic<bool> focus_{true};
    std::atomic<bool> handsFree_{false};
    bool usePassed_ = false;
    double double_ = 0;

    PiStreamingSoundRecorder* recorder_ = nullptr;
    PoTbuf* capture_ = nullptr;
    VoiceMessageBuilder builder_;
    bool transmitting_ = false;
    int changes_ = 0;
    bool preRoll_ = false;
    bool monologue_ = false;
    u32 jitterHint_ = 0;

    std::atomic<float> silence_{0};
    std::atomic<float> gain_{1.0f};
    std::atomic<double> threshold_{0};
    std::atomic<int> formatChanged_{1};
    std::atomic<u32> displayed_{0};
    std::atomic<u32> clips_{0};

    // Guards targets_, notifications_ and notifyEventId_.
    Lock lock_{u"VoiceMessageSender"};
    std::vector<Notification> notifications_;
    Event notifyEvent_;
    Event settingsEvent_;
    unsigned notifyEventId_ = EventIdNull;
    unsigned settingsEventId_ = EventIdNull;
};

}  // namespace

PoxVoiceMessageSender* NewVoiceMessageSender(PixSoundAssetManager2* sound, PixVoicePilotNotifier* pilots,
                                             PiEventQueue* queue, PixEnvironment* environment,
                                             VoiceCaptureSettingsMaker settings)
{
    return ZAMTA_NEW_TAG("VoiceMessageSender", SystemNew, false)
        VoiceMessageSender(sound, pilots, queue, environment, std::move(settings));
}
