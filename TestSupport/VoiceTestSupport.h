// Buffers from bytes and back, recording channel and message sinks, a spoken-like test signal,
// and the sound system, ducking handles, real-time registrar and objects the voice chain is given,
// for the tests of the voice code and of its users.
#pragma once

#include "Tbuf/PoTbuf.h"
#include "Voice/VoiceFaces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Turns sample and byte vectors into buffers and back, and supplies doubles that write down what
// the voice code does to them. Samples travel as little-endian byte pairs in both directions. A
// test sets public fields before the run, such as buffered times or the capture queue, and reads
// the recorded vectors, counters and flags afterwards. Some doubles stay owned by the factory that
// made them, while channel sinks, recorders and capture settings are deleted through their own
// interface or by whoever received them.
inline PoTbuf* VoiceTbuf(const std::vector<u8>& bytes)
{
    PoTbuf* t = NewTbuf();
    if (!bytes.empty()) {
        u8* p = t->extend(static_cast<u32>(bytes.size()), TBUF_HERE);
        std::memcpy(p, bytes.data(), bytes.size());
    }
    return t;
}

inline std::vector<u8> VoiceBytes(const PoTbuf* t)
{
    // The buffer is only read here, so it stays with the caller.
    std::vector<u8> out(t->length());
    t->copyData(0, out.data(), static_cast<u32>(out.size()));
    return out;
}

inline std::vector<s16> VoiceSamples(const PoTbuf* t)
{
    const std::vector<u8> b = VoiceBytes(t);
    // The integer division drops an odd trailing byte: 5 bytes give 2 samples.
    std::vector<s16> out(b.size() / 2);
    // The low byte comes first: 0x34, 0x12 becomes 0x1234, and 0xFE, 0xFF becomes -2 through the
    // final signed cast.
    for (size_t k = 0; k < out.size(); ++k)
        out[k] = static_cast<s16>(static_cast<u16>(b[2 * k] | (b[2 * k + 1] << 8)));
    return out;
}

inline PoTbuf* VoicePcmTbuf(const std::vector<s16>& samples)
{
    std::vector<u8> b(samples.size() * 2);
    // Going through u16 makes the split work on the bit pattern, so a negative sample needs no
    // special case: -2 is 0xFFFE and is stored as 0xFE, 0xFF.
    for (size_t k = 0; k < samples.size(); ++k) {
        b[2 * k] = static_cast<u8>(static_cast<u16>(samples[k]) & 0xFF);
        b[2 * k + 1] = static_cast<u8>(static_cast<u16>(samples[k]) >> 8);
    }
    return VoiceTbuf(b);
}

// A voiced-speech-like signal at 32 kHz: a 140 Hz glottal pulse train through two formant
// resonances, its loudness rising and falling every 0.3 s.
inline std::vector<s16> VoiceSpeechSamples(size_t count, double loudness = 9000.0)
{
    std::vector<s16> out(count);
    const double rate = 32000.0;
    for (size_t n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) / rate;
        double v = 0;
        // Twenty harmonics cover 140 Hz to 2800 Hz.
        for (int h = 1; h <= 20; ++h) {
            const double f = 140.0 * h;
            // Two resonance curves weight the harmonic. At h = 5, f is 700 Hz, so the first term
            // is at its peak of 1 and the second adds 0.6 / 7.25, about 0.08.
            const double gain = 1.0 / (1.0 + std::pow((f - 700.0) / 150.0, 2)) + 0.6 / (1.0 + std::pow((f - 1200.0) / 200.0, 2));
            // The fixed phase offset h keeps the harmonics from all starting at zero together, and
            // the signal is the same on every run.
            v += gain * std::sin(2.0 * M_PI * f * t + h);
        }
        // Swings between 0.1 and 1.0, so the signal grows quiet but is not silenced by the
        // envelope. The peak is at 0.15 s and the low point at 0.45 s.
        const double envelope = 0.55 + 0.45 * std::sin(2.0 * M_PI * t / 0.6);
        // The clamp comes before the cast because a large loudness could otherwise leave the s16
        // range.
        out[n] = static_cast<s16>(std::lround(std::clamp(v * loudness * envelope / 2.0, -32000.0, 32000.0)));
    }
    return out;
}

// The same signal cut into count blocks.
inline std::vector<std::vector<s16>> VoiceSpeechBlocks(size_t count)
{
    // The whole signal is made once and then cut, so phase and loudness run on across block
    // borders instead of restarting in each block.
    const std::vector<s16> speech = VoiceSpeechSamples(count * VoiceBlockSamples);
    std::vector<std::vector<s16>> blocks;
    for (size_t k = 0; k < count; ++k)
        blocks.emplace_back(speech.begin() + k * VoiceBlockSamples, speech.begin() + (k + 1) * VoiceBlockSamples);
    return blocks;
}

// One speaker's channel as the interpreter drives it: "r<first byte>" per block, "c" per
// concealment, "x" when closed.
struct RecordingChannelSink final : PixVoiceChannelSink
{
    // The log is borrowed and must outlive the sink.
    explicit RecordingChannelSink(std::vector<std::string>* log) : log(log) {}
    double bufferedTime() override { return buffered; }
    // An empty block is logged as "r-" and still adds an empty entry to blocks, so blocks has one
    // entry per call. The returned time is the preset one and does not grow with what was
    // received.
    double receive(PoTbuf* block) override
    {
        const std::vector<u8> b = VoiceBytes(block);
        log->push_back("r" + (b.empty() ? std::string("-") : std::to_string(b[0])));
        blocks.push_back(b);
        return buffered;
    }
    double conceal() override
    {
        log->push_back("c");
        return concealResult;
    }
    // The sink deletes itself, so it must have been made with new and nobody may use the pointer
    // afterwards. The log and the count live outside it and can still be read. closed has to be
    // set before this call, as makeChannelSink does.
    void close() override
    {
        log->push_back("x");
        *closed += 1;
        delete this;
    }
    std::vector<std::string>* log;
    std::vector<std::vector<u8>> blocks;
    double buffered = 1.0;
    double concealResult = 0.0;
    int* closed = nullptr;
};

// The channels made here write to this object's log and closed count, so it must outlive them. One
// shared log also shows the order of events across several speakers.
struct RecordingMessageSink final : PixVoiceMessageSink
{
    PixVoiceChannelSink* makeChannelSink(u64 doid, const VoiceFormat& format) override
    {
        made.push_back({doid, format});
        auto* s = new RecordingChannelSink(&log);
        // These values are copied at creation. A later change to the fields here reaches new
        // channels, not those already open; change those through last.
        s->buffered = buffered;
        s->concealResult = concealResult;
        s->closed = &closed;
        last = s;
        log.push_back("open " + std::to_string(doid));
        return s;
    }
    void negativeAcknowledgement() override { ++naks; }
    // Just sets a flag, so the test keeps the object and can inspect it after the voice code has
    // let go of it.
    void destroy() override { destroyed = true; }
    struct Made
    {
        u64 doid;
        VoiceFormat format;
    };
    std::vector<Made> made;
    std::vector<std::string> log;
    // The newest channel, valid until that channel is closed; closing does not reset it.
    RecordingChannelSink* last = nullptr;
    double buffered = 1.0;
    double concealResult = 0.0;
    int naks = 0;
    int closed = 0;
    bool destroyed = false;
};

#include "Sound/PixSoundAssetManager2.h"
#include "Sound/SoundCaptureDeviceSettings.h"

#include <atomic>
#include <deque>
#include <memory>

// A streaming player that keeps what it is given.
struct RecordingStreamingPlayer final : PiStreamingSoundPlayer
{
    void set3d(const Triple& position, const Triple& velocity, double volume, double range) override
    {
        placements.push_back({position, velocity, volume, range});
    }
    void setVolumeAndPan(double volume, double pan) override { volumes.push_back({volume, pan}); }
    // Samples of successive writes are joined into one run, while writes keeps the number of
    // calls. bufferedTime is not affected and stays at what the test set.
    int write(PoTbuf* pcm) override
    {
        const std::vector<s16> s = VoiceSamples(pcm);
        samples.insert(samples.end(), s.begin(), s.end());
        ++writes;
        return 0;
    }
    double bufferedTime() override { return buffered; }
    double finish() override
    {
        finished = true;
        return buffered;
    }
    struct Placement
    {
        Triple position;
        Triple velocity;
        double volume;
        double range;
    };
    std::vector<Placement> placements;
    std::vector<std::pair<double, double>> volumes;
    std::vector<s16> samples;
    int writes = 0;
    double buffered = 0.1;
    bool finished = false;
};

// Hands out blocks of a fixture, one per read, while any are left.
struct FixtureRecorder final : PiStreamingSoundRecorder
{
    // All three pointers are borrowed. The alive count rises here and falls in the destructor,
    // which lets a test see whether a recorder was given up.
    FixtureRecorder(std::deque<std::vector<s16>>* blocks, int* alive, std::atomic<int>* reads)
        : blocks(blocks), alive(alive), reads(reads)
    {
        ++*alive;
    }
    ~FixtureRecorder() override { --*alive; }
    bool read(PoTbuf* pcm, double* wait) override
    {
        *wait = 0.04;
        // The wait time is already set at this point, so the caller gets it even when no block is
        // left.
        if (blocks->empty())
            return false;
        const std::vector<s16> b = blocks->front();
        blocks->pop_front();
        // Atomic, so a thread other than the reading one can watch the progress.
        reads->fetch_add(1);
        // The shorter side decides. A block of 3 samples is 6 bytes, so an 8-byte buffer keeps its
        // last 2 bytes as they were. A block longer than the buffer loses its tail, because it has
        // already left the queue.
        const u32 n = std::min<u32>(pcm->length(), static_cast<u32>(b.size() * 2));
        for (u32 k = 0; k < n; k += 2) {
            u8* p = pcm->rwData(k, 2, TBUF_HERE);
            p[0] = static_cast<u8>(static_cast<u16>(b[k / 2]) & 0xFF);
            p[1] = static_cast<u8>(static_cast<u16>(b[k / 2]) >> 8);
        }
        return true;
    }
    std::deque<std::vector<s16>>* blocks;
    int* alive;
    std::atomic<int>* reads;
};

// The sound system as the voice code uses it: recording players, a fixture recorder and a fixed
// microphone.
struct VoiceSoundSystem final : PixSoundAssetManager2, PixSoundMic
{
    PixSoundInstance* makeSoundInstance(const StringId&) override { return nullptr; }
    PixSoundInstance* makeSoundInstance2(const StringId&) override { return nullptr; }
    SoundMicId addMic() override { return SoundMicIdNull; }
    void setPreferredMicHint(SoundMicId) override {}
    void removeMic(SoundMicId) override {}
    void setMicVolume(SoundMicId, double) override {}
    void setMic3dPosition(SoundMicId, const Triple&, const Triple&, const FastOri&) override {}
    // The system is its own microphone and answers with micStateValue.
    PixSoundMic* mic() override { return this; }
    void micState(SoundMicState* state) override { *state = micStateValue; }
    // The player belongs to this object. The vector holds pointers, so a returned player stays
    // where it is when more are added.
    PiStreamingSoundPlayer* makeStreamingSoundPlayer(u32 format, SoundMode mode, double startDelay) override
    {
        playerRequests.push_back({format, mode, startDelay});
        players.push_back(std::make_unique<RecordingStreamingPlayer>());
        players.back()->buffered = playerBuffered;
        return players.back().get();
    }
    PiStreamingSoundRecorder* makeStreamingSoundRecorder(u32 format, float gain) override
    {
        // Logged before the availability check, so refused attempts can be counted too.
        recorderRequests.push_back({format, gain});
        if (!recordersAvailable)
            return nullptr;
        // Nothing here keeps the recorder, so the receiver has to delete it, and before this
        // object goes, since it points at the fields below.
        return new FixtureRecorder(&capture, &recordersAlive, &blocksRead);
    }
    void set3dSoundsSuppressed(bool) override {}

    struct PlayerRequest
    {
        u32 format;
        SoundMode mode;
        double startDelay;
    };
    std::vector<PlayerRequest> playerRequests;
    std::vector<std::unique_ptr<RecordingStreamingPlayer>> players;
    std::vector<std::pair<u32, float>> recorderRequests;
    // One queue for all recorders: a block read by one is gone for the others.
    std::deque<std::vector<s16>> capture;
    int recordersAlive = 0;
    std::atomic<int> blocksRead{0};
    bool recordersAvailable = true;
    double playerBuffered = 0.1;
    SoundMicState micStateValue;
};

// Capture-device settings of a given stage, silence level, activation level and gain.
struct FixedCaptureSettings final : PoxSoundCaptureDeviceSettings
{
    FixedCaptureSettings(u32 stage, s16 silence, s16 activation, float gain)
        : stage(stage), silence(silence), activation(activation), gain(gain)
    {
    }
    u32 settingsLevel() override { return stage; }
    bool preprocessSupported() override { return true; }
    u32 preprocess() override { return 0; }
    bool setPreprocess(u32) override { return false; }
    s16 silenceLevel() override { return silence; }
    bool setSilenceLevel(s16) override { return false; }
    // Below stage 3 the given activation and gain are withheld. With activation 500 and gain 2,
    // stage 2 answers 0 and 1, stage 3 answers 500 and 2. The silence level has no such condition.
    void activationLevelAndGain(s16* level, float* g) override
    {
        *level = stage >= 3 ? activation : 0;
        *g = stage >= 3 ? gain : 1.0f;
    }
    bool setActivationLevelAndGain(s16, float) override { return false; }
    double voiceLevel(s32, bool) override { return 0; }
    u32 lastError() override { return 0; }
    // An instance on which this is called must come from new.
    void destroy() override { delete this; }
    u32 stage;
    s16 silence;
    s16 activation;
    float gain;
};

// Ducking handles whose levels are recorded.
struct RecordingDucking final : PixVoiceDuckingSource
{
    struct Handle final : PixVoiceDuckingHandle
    {
        void setLevel(double l) override
        {
            level = l;
            isActive = true;
            history.push_back(l);
        }
        // level keeps the last value set; isActive tells whether it still applies.
        void restore() override
        {
            isActive = false;
            ++restores;
        }
        bool active() override { return isActive; }
        // The handle stays in the source's list, so its history can be read after release.
        void release() override { released = true; }
        double level = 1.0;
        bool isActive = false;
        bool released = false;
        int restores = 0;
        std::vector<double> history;
    };
    PixVoiceDuckingHandle* newDuckingHandle() override
    {
        handles.push_back(std::make_unique<Handle>());
        return handles.back().get();
    }
    std::vector<std::unique_ptr<Handle>> handles;
};

// Keeps the registered real-time services; nothing runs them.
struct RecordingVoiceRegistrar final : PixVoiceRealtimeRegistrar
{
    void registerVoiceService(PixVoiceRealtimeService* s) override { services.push_back(s); }
    // Removes all entries equal to s, so one call undoes a double registration.
    void unregisterVoiceService(PixVoiceRealtimeService* s) override { std::erase(services, s); }
    std::vector<PixVoiceRealtimeService*> services;
};

#include "HostApi/PiWobPresence.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Voice/PixVoiceWob.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaRequestApi/Request.h"

#include <map>
#include <typeinfo>

// Objects by doid and interface type; requests answer when started.
struct VoiceDirectory final : PixDoidDiraMap
{
    struct Request final : PixRequest
    {
        // The answer arrives inside this call, before it returns.
        void startRequest() override { owner->answer(this); }
        void cancelRequest() override
        {
            ++owner->cancelled;
            // The request must leave the list before it is deleted, or the directory's destructor
            // would delete it again.
            std::erase(owner->requests, this);
            delete this;
        }
        VoiceDirectory* owner;
        u64 doid;
        StringId name;
        PixDoidDiraMapRequester* requester;
    };
    ~VoiceDirectory()
    {
        // Answered requests stay listed until cancelled, so they are freed here as well.
        for (Request* r : requests)
            delete r;
    }
    // The interface name comes from the static type of the argument. To file a TestVoiceWob under
    // PixVoiceWob, pass a PixVoiceWob pointer; otherwise it is stored under its own type and a
    // lookup by interface misses it. A second put for the same pair replaces the first.
    template <class Face>
    void put(u64 doid, Face* face)
    {
        faces[{doid, std::u16string(InterfaceStringIdFromTypeInfo(typeid(Face)).chars())}] = face;
    }
    PixRequest* interfaceOf(u64 doid, const StringId& name, PixDoidDiraMapRequester* requester) override
    {
        return interfaceOf(doid, name, -1, requester);
    }
    PixRequest* interfaceOf(u64 doid, const StringId& name, int, PixDoidDiraMapRequester* requester) override
    {
        auto* r = new Request;
        r->owner = this;
        r->doid = doid;
        r->name = name;
        r->requester = requester;
        requests.push_back(r);
        return r;
    }
    bool addListener(PixDoidDiraMapListener*) override { return false; }
    void removeListener(PixDoidDiraMapListener*) override {}
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        // The key holds a copy of the characters, so names match by content and not by address.
        // Null characters count as an empty name, since a string cannot be built from null.
        auto it = faces.find({doid, std::u16string(name.chars() != nullptr ? name.chars() : u"")});
        return it == faces.end() ? nullptr : it->second;
    }
    // An unknown pair is still answered, with null. The request is not touched after the callback,
    // so the requester can cancel it from inside.
    void answer(Request* r) { r->requester->onDoidInterface(r->doid, interfaceOfDoid(r->doid, r->name, -1)); }

    std::map<std::pair<u64, std::u16string>, void*> faces;
    std::vector<Request*> requests;
    int cancelled = 0;
};

// A speaker's voice object that keeps its listener and answers a fixed permission.
struct TestVoiceWob final : PixVoiceWob
{
    bool voiceAllowed(bool forCall) override
    {
        // Keeps the kind of each query in order; the answer does not depend on it.
        asked.push_back(forCall);
        return allowed;
    }
    void setVoiceListener(PixVoicePositionListener* l) override { listener = l; }
    void releaseVoiceWob() override { released = true; }
    bool hasVoiceListener() override { return listener != nullptr; }
    PixVoicePositionListener* listener = nullptr;
    bool allowed = true;
    bool released = false;
    std::vector<bool> asked;
};

struct TestPresence final : PiWobPresence
{
    Triple presencePosition() override { return position; }
    Triple position{0, 0, 0};
};
