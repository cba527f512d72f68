// The sender's and the interpreters' services on a real-time registrar thread while the main
// thread runs the event queue: notifications and channel starts cross to the main thread.
#include "LoopbackVoiceTransport.h"
#include "Voice/VoiceCallFactory.h"
#include "VoiceRealtimeThread.h"
#include "VoiceSenderFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Runs the loopback delivery as one more service of the registrar thread, so blocks travel to the
// interpreters off the main thread.
struct Relay final : PixVoiceRealtimeService
{
    double serviceVoice() override
    {
        transport->deliverAll();
        return 0.005;
    }
    // Has no default, so it must be set before the thread starts calling serviceVoice.
    LoopbackVoiceTransport* transport;
};

struct CountingStatus final : PixVoiceStatusCallback
{
    void onTalkReleasedChanged(bool) override {}
    void onUserSpeaking(const WChar*) override {}
    void onUserStopped() override {}
    void onSpeakerStarted(u64 doid) override { started.push_back(doid); }
    void onSpeakerStopped(u64) override {}
    // A plain vector without a lock: the test reads it after the registrar thread has stopped.
    std::vector<u64> started;
};

TEST(VoiceThreadTest, ServicesOnTheRealtimeThreadReachTheMainThreadThroughTheQueue)
{
    constexpr u64 Listener = 77;
    constexpr int Blocks = 20;
    VoiceSenderFixture f;
    f.login();
    auto transport = std::make_unique<LoopbackVoiceTransport>();
    VoiceRealtimeThread thread;
    VoiceSoundSystem listenerSound;
    CountingStatus speakerStatus, listenerStatus;
    // Set anew before each call is made. The listener is later expected to report Pilot, not
    // itself, as the speaker.
    transport->setSpeaker(VoiceSenderFixture::Pilot);
    PoxVoiceCallFactory* speakerCalls =
        NewVoiceCallFactory(f.env, f.vq.queue(), &f.sound, &thread, f.sender, transport.get(), nullptr);
    PixCallVoiceSource* speaker = speakerCalls->makeVoiceCall(1, 2, &speakerStatus);
    transport->setSpeaker(Listener);
    // This factory gets no sender, so the second call can only listen.
    PoxVoiceCallFactory* listenerCalls =
        NewVoiceCallFactory(f.env, f.vq.queue(), &listenerSound, &thread, nullptr, transport.get(), nullptr);
    PixCallVoiceSource* listener = listenerCalls->makeVoiceCall(1, 2, &listenerStatus);
    speaker->startTalking();
    f.pass({});
    const std::vector<s16> speech = VoiceSpeechSamples(Blocks * VoiceBlockSamples);
    for (int k = 0; k < Blocks; ++k)
        f.sound.capture.emplace_back(speech.begin() + k * VoiceBlockSamples, speech.begin() + (k + 1) * VoiceBlockSamples);
    // The switch is pressed on the main thread before the registrar thread exists; this is the one
    // "pressed" event expected below.
    f.sender->setTalkReleased(false);

    Relay relay;
    relay.transport = transport.get();
    thread.registerVoiceService(f.sender->serviceFace());
    thread.registerVoiceService(&relay);
    thread.start(4000);
    // Waits for all 20 blocks to be read and for at least 40 passes, and gives up after 4000
    // sleeps of at least 1 ms. The queue has to be run here, because the notifications are carried
    // out on this thread.
    for (int k = 0; k < 4000 && (f.sound.blocksRead.load() < Blocks || thread.passes() < 40); ++k) {
        f.vq.scheduler->runDueEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The thread stops before the plain containers are read; the queue then runs once more for
    // whatever the last passes posted.
    thread.stop();
    f.vq.advance(0.001);
    EXPECT_EQ(f.sound.blocksRead.load(), Blocks);
    EXPECT_EQ(f.ui.events, std::vector<std::string>{"pressed"});
    ASSERT_EQ(listenerSound.players.size(), 1u);
    // Each captured block must come out once: no sample lost, none added.
    EXPECT_EQ(listenerSound.players[0]->samples.size(), static_cast<size_t>(Blocks) * VoiceBlockSamples);
    EXPECT_EQ(listenerStatus.started, std::vector<u64>{VoiceSenderFixture::Pilot});

    // With both services taken off the thread, the passes below can be driven by hand from the
    // main thread.
    thread.unregisterVoiceService(&relay);
    thread.unregisterVoiceService(f.sender->serviceFace());
    speaker->release();
    listener->release();
    // The monologue ends; the released call's sender goes, ending its stream before the
    // transport does.
    f.sender->setTalkReleased(true);
    f.pass({std::vector<s16>(VoiceBlockSamples)});
    f.pass({});
    // Checked before the reset, which destroys the transport and its list of streams.
    EXPECT_TRUE(transport->streams[0]->closed);
    transport.reset();
    // Runs what is still queued while both factories exist; they are destroyed only afterwards.
    f.vq.advance(0.001);
    speakerCalls->destroy();
    listenerCalls->destroy();
}

}  // namespace
