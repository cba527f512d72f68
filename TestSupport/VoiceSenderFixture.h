// The voice sender's surroundings: an environment with preferences and a system-message sender
// that records the data-driven messages, a pilot notifier, a virtual event queue, a fixture
// capture source and capture settings of a chosen stage.
#pragma once

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "FakeClientPreferences.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TextSysMesgSender.h"
#include "Tvp/TvpDasp.h"
#include "Voice/SpeexVoiceSender.h"
#include "Voice/VoiceMessageSender.h"
#include "VirtualQueue.h"
#include "VoiceTestSupport.h"

#include <string>

// Drives a voice sender by hand and keeps what it hands out, so a test can compare plain vectors.
// The fixture passes the sender its sound system, pilot notifier, queue and environment, then a
// packet target and a control listener. Test blocks go into the sound system's capture list, a
// direct service call on the test's own thread runs the sender, and the recorders append packets,
// control events and system messages in call order.
struct RecordingSysMesgSender final : TextSysMesgSender
{
    void sendSysMesg(u64, int, const WChar*) override {}
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    void sendDataDrivenSysMesg(_dataDrivenSysMesgHandle* handle, DataDrivenFormatter*, u64 target, u64 initiator,
                               int) override
    {
        // Each 16-bit character is narrowed to one byte, so only ASCII names come through
        // unchanged. A message "a" to 42 from 7 is kept as "a@42/7".
        const WChar* n = handle->shortName.chars();
        sent.push_back(std::string(n, n + std::char_traits<char16_t>::length(n)) + "@" + std::to_string(target) + "/" +
                       std::to_string(initiator));
    }
    std::vector<std::string> sent;
};

struct RecordingPilots final : PixVoicePilotNotifier
{
    void addVoicePilotListener(PixVoicePilotListener* l) override
    {
        listeners.push_back(l);
        // A new listener hears the current pilot at once, 0 before any login, so registering late
        // misses nothing.
        l->onVoicePilot(pilot);
    }
    void removeVoicePilotListener(PixVoicePilotListener* l) override { std::erase(listeners, l); }
    void setPilot(u64 doid)
    {
        pilot = doid;
        // Listeners must not register or unregister from inside this callback, since that would
        // change the vector during the loop.
        for (PixVoicePilotListener* l : listeners)
            l->onVoicePilot(doid);
    }
    std::vector<PixVoicePilotListener*> listeners;
    u64 pilot = 0;
};

// A target that keeps the raw packets (headers and PCM payloads) it is sent.
struct RecordingTarget final : PoxSpeexVoiceSender
{
    explicit RecordingTarget(int* destroyed = nullptr) : destroyed(destroyed) {}
    bool sendVoicePacket(TvpVoiceHeader& header, PoTbuf* tbuf, u64 doid) override
    {
        headers.push_back(header);
        // The samples are read out before the buffer is deleted below; this target takes ownership
        // of the buffer.
        payloads.push_back(VoiceSamples(tbuf));
        doids.push_back(doid);
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    void destroy() override
    {
        // Only counts the call and frees nothing, because the fixture holds its target as a plain
        // member.
        if (destroyed != nullptr)
            ++*destroyed;
    }
    std::vector<TvpVoiceHeader> headers;
    std::vector<std::vector<s16>> payloads;
    std::vector<u64> doids;
    int* destroyed;
};

struct RecordingVoiceListener final : PixVoiceControlListener
{
    void onTalkReleasedChanged(bool released) override { events.push_back(released ? "released" : "pressed"); }
    bool onVoiceStarted() override
    {
        events.push_back("started");
        return allowStart;
    }
    void onVoiceStopped() override { events.push_back("stopped"); }
    std::vector<std::string> events;
    bool allowStart = true;
};

inline std::vector<s16> VoicedBlock(s16 peak = 9000)
{
    std::vector<s16> b = VoiceSpeechSamples(VoiceBlockSamples);
    // Starting at 1 keeps the division below valid for a block with no positive sample.
    s16 top = 1;
    for (s16 s : b)
        top = std::max<s16>(top, s);
    // Scales by the highest positive sample: with top 12000 and peak 9000, a sample of 6000
    // becomes 4500. The product is computed as int, so it does not overflow 16 bits before the
    // division.
    for (s16& s : b)
        s = static_cast<s16>(s * peak / top);
    return b;
}
inline std::vector<s16> QuietBlock()
{
    return VoicedBlock(300);
}
// A block held at 20,000 for its second half: above the threshold with a long plateau.
inline std::vector<s16> ClippedBlock()
{
    std::vector<s16> b = VoicedBlock(9000);
    for (size_t k = b.size() / 2; k < b.size(); ++k)
        b[k] = 20000;
    return b;
}

class VoiceSenderFixture
{
public:
    static constexpr u64 Pilot = 42;

    explicit VoiceSenderFixture(u32 stage = 3, const char* handsFree = "0")
        : stage_(stage)
    {
        store = NewHashingEnvironment();
        env = store->environment();
        prefs.values["VoiceHandsFree"] = handsFree;
        SetClientPreferencesManager(env, &prefs);
        SetSysMesgSender(env, &messages);
        // The lambda reads stage_ at each call, so setStage affects the settings created after it.
        sender = NewVoiceMessageSender(&sound, &pilots, vq.queue(), env,
                                       [this] { return new FixedCaptureSettings(stage_, 200, 1000, 1.0f); });
        sender->init(&world, &ui);
    }
    ~VoiceSenderFixture()
    {
        // The sender goes first, while the environment and the members it was given still exist.
        sender->destroy();
        store->deleteMe();
    }
    // One service pass that captures the given blocks.
    void pass(std::initializer_list<std::vector<s16>> blocks)
    {
        for (const auto& b : blocks)
            sound.capture.push_back(b);
        // An empty list still runs a pass, which login relies on. The virtual clock does not move
        // here.
        sender->serviceFace()->serviceVoice();
    }
    void setStage(u32 stage) { stage_ = stage; }
    // The pilot logs in; the sender takes its doid on its next pass.
    void login()
    {
        pilots.setPilot(Pilot);
        pass({});
    }

    u32 stage_;
    PoxHashingEnvironment* store;
    PixEnvironment* env;
    FakeClientPreferences prefs;
    RecordingSysMesgSender messages;
    RecordingPilots pilots;
    // Queued events run only when the test calls advance on this.
    VirtualQueue vq;
    VoiceSoundSystem sound;
    RecordingTarget world;
    RecordingVoiceListener ui;
    PoxVoiceMessageSender* sender;
};
