/*
 * Plays decoded voice through one streaming player per speaker and carries channel starts, channel
 * stops and the sink's own end over to the main thread. Blocks go straight from receive to the
 * player. The other work is listed in pending_ under lock_, with one queue event to run it, and
 * onEvent handles the list in the order it was queued. The voice volume follows a client
 * preference and is written under the same lock that channels hold while they update.
 */
#include "Voice/StreamingSoundVoiceSink.h"

#include "Env/EnvAccessors.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "Tbuf/PoTbuf.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace {

// The queue's present, for events due at once.
double Now(PiEventQueue* queue)
{
    PiTimeClock* clock = queue->timeClock();
    return clock != nullptr ? clock->time() : 0.0;
}
LogFacilityHandle sLog(u"Voice");

const StringId& VoiceVolumeName()
{
    static const StringId name(u"VoiceVolume");
    return name;
}
}  // namespace

bool StreamingVoiceVolumeFromPreference(const WChar* text, double* volume)
{
    std::string narrow;
    // Reads at most 64 characters; those outside ASCII become a question mark, which cannot be
    // part of a number.
    for (const WChar* t = text; t != nullptr && *t != 0 && narrow.size() < 64; ++t)
        narrow.push_back(*t < 128 ? static_cast<char>(*t) : '?');
    double v = 0;
    const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v);
    // The range test is written as a negation so that NaN is refused too. On false, *volume is
    // left as it was.
    if (narrow.empty() || error != std::errc() || !(v >= 0.0 && v <= 1.0)) {
        ZLOG(sLog, 3, u"tag=8da46a25 StreamingVoiceSink::onPreferenceChanged - invalid preference %f.\n", v);
        return false;
    }
    *volume = v;
    return true;
}

// ---- channel

StreamingVoiceChannel::~StreamingVoiceChannel() = default;

double StreamingVoiceChannel::bufferedTime()
{
    return player_ != nullptr ? player_->bufferedTime() : 0.0;
}

double StreamingVoiceChannel::receive(PoTbuf* block)
{
    // Updates on the first block and then on every second one, as the counter runs 0, 1, 0, 1.
    if (counter_ == 0) {
        LockHolder hold(sink_->lock());
        update();
    }
    counter_ = (counter_ + 1) % 2;
    u8 bytes[VoiceBlockBytes];
    const u32 n = block->copyData(0, bytes, VoiceBlockBytes) / 2;
    // Held in 32 bits because the magnitude of -32768 is 32768, which does not fit a 16-bit
    // sample; it is stored as 32767. The peak is kept even when there is no player.
    s32 peak = 0;
    for (u32 k = 0; k < n; ++k) {
        const s32 s = static_cast<s16>(static_cast<u16>(bytes[2 * k] | (bytes[2 * k + 1] << 8)));
        peak = std::max(peak, std::abs(s));
    }
    peak_ = static_cast<s16>(std::min(peak, 32767));
    if (player_ == nullptr)
        return 0.0;
    player_->write(block);
    return player_->bufferedTime();
}

double StreamingVoiceChannel::conceal()
{
    // Makes the first block after a gap update the player.
    counter_ = 0;
    return bufferedTime();
}

void StreamingVoiceChannel::close()
{
    {
        LockHolder hold(sink_->lock());
        if (player_ != nullptr)
            player_->finish();
        player_ = nullptr;
    }
    // Queued after the lock is released, since queue takes it itself. The main thread may delete
    // the channel from here on, so neither this method nor the caller may touch it again.
    sink_->queueStop(this);
}

// ---- sink

StreamingVoiceSink::StreamingVoiceSink(PiEventQueue* queue, PixSoundAssetManager2* sound, PixEnvironment* environment,
                                       SoundMode mode)
    : queue_(queue), sound_(sound), environment_(environment), mode_(mode)
{
    prefs_ = environment_ != nullptr ? GetClientPreferencesManager(environment_) : nullptr;
    if (prefs_ != nullptr) {
        // An empty or invalid preference leaves the default of 0.5. Registering afterwards brings
        // in later changes.
        const StringId v = prefs_->preference(VoiceVolumeName());
        double volume = 0;
        if (v.chars() != nullptr && v.chars()[0] != 0 && StreamingVoiceVolumeFromPreference(v.chars(), &volume))
            voiceVolume_ = volume;
        prefs_->addClientPreferencesNotify(this);
    }
}

StreamingVoiceSink::~StreamingVoiceSink()
{
    if (queue_ != nullptr && eventId_ != EventIdNull)
        queue_->removeEvent(eventId_);
    if (prefs_ != nullptr)
        prefs_->removeClientPreferencesNotify(this);
}

PixVoiceChannelSink* StreamingVoiceSink::makeChannelSink(u64 doid, const VoiceFormat& format)
{
    // queue takes lock_ again inside this hold, which relies on Lock letting one thread re-enter
    // it.
    LockHolder hold(&lock_);
    PiStreamingSoundPlayer* player =
        sound_ != nullptr ? sound_->makeStreamingSoundPlayer(format.soundFormat, mode_, format.jitter * 0.02) : nullptr;
    StreamingVoiceChannel* channel = newChannel(doid, player, format);
    // Queued before the caller has the channel, so its start always comes ahead of its stop in the
    // list.
    queue(channel, Start);
    return channel;
}

void StreamingVoiceSink::destroy()
{
    // Goes to the end of the list, so channel stops queued earlier still run while the sink
    // exists.
    queue(nullptr, Destroy);
    // On the main thread the queued work runs at once: the queue may not run again (the client
    // is stopping).
    if (std::this_thread::get_id() == mainThread_) {
        {
            LockHolder hold(&lock_);
            if (eventId_ != EventIdNull && queue_ != nullptr)
                queue_->removeEvent(eventId_);
        }
        // Deletes the sink, so nothing may follow that uses a member.
        onEvent(0);
    }
}

void StreamingVoiceSink::queueStop(StreamingVoiceChannel* channel)
{
    queue(channel, Stop);
}

void StreamingVoiceSink::queue(StreamingVoiceChannel* channel, Operation operation)
{
    LockHolder hold(&lock_);
    pending_.push_back({channel, operation});
    // One booked event serves all the work that gathers before it runs. Booking under the lock
    // keeps onEvent from clearing eventId_ before the new id is stored. If booking fails, the work
    // stays listed and the next call tries again.
    if (eventId_ == EventIdNull && queue_ != nullptr) {
        unsigned id = EventIdNull;
        if (queue_->addEventThreadSafe(this, Now(queue_), StringId(u"WobVoiceSink"), &id) == Ok)
            eventId_ = id;
    }
}

void StreamingVoiceSink::onEvent(unsigned)
{
    std::vector<Pending> work;
    {
        LockHolder hold(&lock_);
        // Taking the list over lets the handlers run without the lock, and work they queue goes
        // into a new list with a new event.
        work.swap(pending_);
        eventId_ = EventIdNull;
    }
    bool destroy = false;
    for (const Pending& p : work) {
        switch (p.operation) {
        case Start:
            p.channel->onStart();
            break;
        case Stop:
            p.channel->onStop();
            break;
        case Destroy:
            destroy = true;
            break;
        }
    }
    // Waits until the whole batch is done, because the channels in it still point to this sink.
    if (destroy)
        delete this;
}

void StreamingVoiceSink::onPreferenceChanged(const StringId& name, const StringId& value, int)
{
    if (!(name == VoiceVolumeName()))
        return;
    double volume = 0;
    // A refused value keeps the previous volume.
    if (StreamingVoiceVolumeFromPreference(value.chars(), &volume)) {
        LockHolder hold(&lock_);
        voiceVolume_ = volume;
    }
}
