// The streaming stage of the receiving side: one streaming player per speaker, fed the decoded
// PCM; channel starts and stops and the sink's own destruction run on the main thread through
// the event queue.
#pragma once

#include "Sound/PixSoundAssetManager2.h"
#include "Settings/ClientPreferencesManager.h"
#include "Voice/VoiceFaces.h"
#include "ZamtaCore/Lock.h"
#include "EventApi/PiEventQueue.h"

#include <thread>
#include <vector>

class PixEnvironment;
class StreamingVoiceSink;

// One speaker's player.
class StreamingVoiceChannel : public PixVoiceChannelSink
{
public:
    StreamingVoiceChannel(StreamingVoiceSink* sink, PiStreamingSoundPlayer* player, const VoiceFormat& format)
        : sink_(sink), player_(player), baseVolume_(format.baseVolume)
    {
    }
    virtual ~StreamingVoiceChannel();

    double bufferedTime() override;
    double receive(PoTbuf* block) override;
    double conceal() override;
    void close() override;

    // Main thread.
    virtual void onStart() = 0;
    // Main thread; deletes the channel.
    virtual void onStop() = 0;
    // Under the sink's lock, every second block: places or sets the volume of the player.
    virtual void update() = 0;

    s16 peak() const { return peak_; }
    u32 baseVolume() const { return baseVolume_; }
    PiStreamingSoundPlayer* player() const { return player_; }

protected:
    StreamingVoiceSink* sink_;
    PiStreamingSoundPlayer* player_;

private:
    s16 peak_ = 0;
    u32 baseVolume_;
    int counter_ = 0;
};

class StreamingVoiceSink : public PixVoiceMessageSink, public PiEventHandler, public PixClientPreferencesNotify
{
public:
    StreamingVoiceSink(PiEventQueue* queue, PixSoundAssetManager2* sound, PixEnvironment* environment,
                       SoundMode mode);

    PixVoiceChannelSink* makeChannelSink(u64 doid, const VoiceFormat& format) override;
    void negativeAcknowledgement() override {}
    void destroy() override;

    void onEvent(unsigned id) override;
    Name name() override { return Name(u"WobVoiceSink"); }
    void onPreferenceChanged(const StringId& name, const StringId& value, int reason) override;
    void onPreferencesReady(bool) override {}

    double voiceVolume() const { return voiceVolume_; }
    Lock* lock() { return &lock_; }
    PixSoundAssetManager2* sound() const { return sound_; }
    PixEnvironment* environment() const { return environment_; }
    // Queues the channel's stop (from its close).
    void queueStop(StreamingVoiceChannel* channel);

protected:
    virtual ~StreamingVoiceSink();
    virtual StreamingVoiceChannel* newChannel(u64 doid, PiStreamingSoundPlayer* player, const VoiceFormat& format) = 0;

private:
    enum Operation
    {
        Start,
        Stop,
        Destroy
    };
    struct Pending
    {
        StreamingVoiceChannel* channel;
        Operation operation;
    };
    void queue(StreamingVoiceChannel* channel, Operation operation);

    PiEventQueue* queue_;
    PixSoundAssetManager2* sound_;
    PixEnvironment* environment_;
    PixClientPreferencesManager* prefs_ = nullptr;
    SoundMode mode_;
    Lock lock_{u"StreamingVoiceSink"};
    unsigned eventId_ = EventIdNull;
    // The main thread: the sink is made there.
    std::thread::id mainThread_ = std::this_thread::get_id();
    double voiceVolume_ = 0.5;
    std::vector<Pending> pending_;
};

// The voice volume a preference text gives: false (logged) outside 0 to 1.
bool StreamingVoiceVolumeFromPreference(const WChar* text, double* volume);
