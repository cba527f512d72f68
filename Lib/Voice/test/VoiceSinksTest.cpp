/*
 * Checks the sinks that play received voices, one for speakers placed in the world and one for
 * calls, against recording players, backgrounds, ducking and status callbacks. Blocks go straight
 * to a channel, while its start and the clean-up after closing run on the main thread's queue, so
 * the tests advance the virtual queue after making, closing or destroying. Volume and position
 * reach the player with every second block only, which is why many checks pass two blocks after a
 * change.
 */
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "FakeClientPreferences.h"
#include "Sound/SoundCaptureDeviceSettings.h"
#include "TestLogCapture.h"
#include "Voice/CallVoiceSink.h"
#include "Voice/WobVoiceSink.h"
#include "VirtualQueue.h"
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The handles are held by pointer, so the addresses given out stay valid as the list grows.
// Releasing only sets a flag, which lets a test read a handle afterwards.
struct RecordingBackground final : PixVoiceBackgroundSource
{
    struct Handle final : PixVoiceBackgroundHandle
    {
        void setLevel(double l) override { levels.push_back(l); }
        void release() override { released = true; }
        std::vector<double> levels;
        bool released = false;
    };
    PixVoiceBackgroundHandle* newBackgroundHandle() override
    {
        handles.push_back(std::make_unique<Handle>());
        return handles.back().get();
    }
    std::vector<std::unique_ptr<Handle>> handles;
};

struct RecordingStatus final : PixVoiceStatusCallback
{
    void onTalkReleasedChanged(bool released) override { events.push_back(released ? "released" : "pressed"); }
    void onUserSpeaking(const WChar* text) override
    {
        // Each UTF-16 unit is narrowed to a char, which is enough for the plain English text
        // compared here.
        events.push_back(std::string(text, text + std::char_traits<char16_t>::length(text)));
    }
    void onUserStopped() override { events.push_back("user stopped"); }
    void onSpeakerStarted(u64 doid) override { events.push_back("speaking " + std::to_string(doid)); }
    void onSpeakerStopped(u64 doid) override { events.push_back("stopped " + std::to_string(doid)); }
    std::vector<std::string> events;
};

// Holds what the sinks are given by pointer. Each test must destroy its sinks and run the queue
// before it ends, because they refer to these members.
class VoiceSinksTest : public ::testing::Test
{
protected:
    VoiceSinksTest()
    {
        store = NewHashingEnvironment();
        env = store->environment();
        // Has to be in place before a sink is made, as the sinks take the environment and hear
        // preference changes through it.
        SetClientPreferencesManager(env, &prefs);
        // With the microphone at the origin, a speaker's position is also its offset from the
        // listener.
        sound.micStateValue.position = Triple(0, 0, 0);
    }
    ~VoiceSinksTest() override { store->deleteMe(); }

    static PoTbuf* Block(s16 peak)
    {
        // Near silence with a single peak, so the peak of the block is exactly the value asked
        // for.
        std::vector<s16> b(VoiceBlockSamples, 10);
        b[100] = peak;
        return VoicePcmTbuf(b);
    }
    static double Receive(PixVoiceChannelSink* c, s16 peak)
    {
        PoTbuf* t = Block(peak);
        const double r = c->receive(t);
        // A channel only reads the buffer; unlike a packet given to the interpreter, it stays with
        // the caller.
        t->deleteMe(TBUF_HERE);
        return r;
    }

    PoxHashingEnvironment* store;
    PixEnvironment* env;
    FakeClientPreferences prefs;
    VirtualQueue vq;
    VoiceSoundSystem sound;
};

TEST_F(VoiceSinksTest, BackgroundFactorFallsFromOneAt400ToZeroBeyond1600)
{
    // The input is a squared distance, so the fade runs from 20 to 40 units. It is linear in the
    // square: 1000 gives 1 - (1000 - 400) / 1200 = 0.5, and 1300 gives 0.25.
    const std::pair<double, double> cases[] = {{0, 1}, {400, 1}, {1000, 0.5}, {1300, 0.25}, {1600, 0}, {1600.5, 0}, {5000, 0}};
    for (const auto& [d2, factor] : cases)
        EXPECT_DOUBLE_EQ(WobVoiceBackgroundFactor(d2), factor) << d2;
}

TEST_F(VoiceSinksTest, WorldVoiceIsPlacedAtTheScaledDistanceAndSplitWithTheBackground)
{
    env->setDoubleVariable(StringId(u"soundVolumeVoiceWobBackground"), 0.8);
    VoiceDirectory directory;
    TestPresence speakerObject;
    TestVoiceWob voiceWob;
    // The speaker is registered both as an object and with a voice object; the sink listens to the
    // latter for position and mix.
    directory.put<PiWobPresence>(9, &speakerObject);
    directory.put<PixVoiceWob>(9, &voiceWob);
    RecordingBackground background;
    PixVoiceMessageSink* sink = NewWobVoiceSink(vq.queue(), &directory, &sound, &background, env);
    PixVoiceChannelSink* channel = sink->makeChannelSink(9, {800, SoundFormatPcmUWB, 2});
    ASSERT_EQ(sound.playerRequests.size(), 1u);
    EXPECT_EQ(sound.playerRequests[0].format, static_cast<u32>(SoundFormatPcmUWB));
    EXPECT_EQ(sound.playerRequests[0].mode, SoundMode3d);
    // 0.02 s for each step of jitter, here two.
    EXPECT_DOUBLE_EQ(sound.playerRequests[0].startDelay, 0.04);
    vq.advance(0.001);  // the channel starts on the main thread
    ASSERT_NE(voiceWob.listener, nullptr);
    ASSERT_EQ(background.handles.size(), 1u);

    // 20 units in front of the listener, placed 40 away (falloff 2), z turned for the player.
    voiceWob.listener->onVoicePosition(Triple(0, 0, 20), FastOri::identity(), 0.75);
    Receive(channel, 1000);
    RecordingStreamingPlayer* player = sound.players[0].get();
    ASSERT_EQ(player->placements.size(), 1u);
    EXPECT_DOUBLE_EQ(player->placements[0].position.z(), -40.0);
    EXPECT_DOUBLE_EQ(player->placements[0].position.x(), 0.0);
    // 0.5 is the voice volume as long as no preference change has been heard, and 0.75 is the mix,
    // the voice's share against the background.
    EXPECT_DOUBLE_EQ(player->placements[0].volume, 0.5 * 1.0 * 0.75);
    EXPECT_DOUBLE_EQ(player->placements[0].range, 40.0);
    // 1,600 squared units once scaled: no background.
    EXPECT_DOUBLE_EQ(background.handles[0]->levels.back(), 0.0);
    // A squared distance of 1,000 after scaling: half the background, split by the mix.
    voiceWob.listener->onVoicePosition(Triple(std::sqrt(250.0), 0, 0), FastOri::identity(), 0.75);
    // The distance doubles, so its square is 4 * 250 = 1000 and the factor 0.5. The background
    // gets the rest of the mix, 1 - 0.75 = 0.25, times its volume of 0.8, which makes 0.1.
    EXPECT_NEAR(background.handles[0]->levels.back(), 0.5 * 0.25 * 0.8, 1e-12);
    voiceWob.listener->onVoicePosition(Triple(5, 0, 0), FastOri::identity(), 0.0);
    // At 10 units once scaled the factor is 1, and a mix of 0 leaves everything to the background.
    // A new position changes the background at once, without waiting for a block.
    EXPECT_DOUBLE_EQ(background.handles[0]->levels.back(), 0.8);
    // Every second block places the player.
    Receive(channel, 1000);
    Receive(channel, 1000);
    // Blocks one and three have placed the player; the second was played without moving it.
    EXPECT_EQ(player->placements.size(), 2u);
    EXPECT_DOUBLE_EQ(player->placements[1].position.x(), 10.0);
    EXPECT_EQ(player->samples.size(), 3 * VoiceBlockSamples);

    channel->close();
    // The player is finished straight from close, but releasing the background and leaving the
    // voice object wait for the queue.
    EXPECT_TRUE(player->finished);
    vq.advance(0.001);
    EXPECT_TRUE(background.handles[0]->released);
    EXPECT_EQ(voiceWob.listener, nullptr);
    sink->destroy();
    vq.advance(0.001);
}

// Only the object is registered, so the position comes from the object itself and the mix is a
// fixed 0.5. A null background source is accepted as well.
TEST_F(VoiceSinksTest, SpeakerWithoutVoiceObjectIsFollowedByTheDefaultOne)
{
    VoiceDirectory directory;
    TestPresence speakerObject;
    speakerObject.position = Triple(3, 0, 0);
    directory.put<PiWobPresence>(9, &speakerObject);
    PixVoiceMessageSink* sink = NewWobVoiceSink(vq.queue(), &directory, &sound, nullptr, env);
    PixVoiceChannelSink* channel = sink->makeChannelSink(9, {800, SoundFormatPcmUWB, 1});
    vq.advance(0.001);
    Receive(channel, 1000);
    RecordingStreamingPlayer* player = sound.players[0].get();
    ASSERT_EQ(player->placements.size(), 1u);
    // The 3 units are doubled, as for any voice in the world.
    EXPECT_DOUBLE_EQ(player->placements[0].position.x(), 6.0);
    EXPECT_DOUBLE_EQ(player->placements[0].volume, 0.5 * 0.5);  // mix 0.5
    // It follows the object every 0.1 s.
    speakerObject.position = Triple(5, 0, 0);
    vq.advance(0.1);
    Receive(channel, 1000);
    // The second block of the channel does not place the player, so it takes the third to show the
    // new position.
    Receive(channel, 1000);
    EXPECT_DOUBLE_EQ(player->placements.back().position.x(), 10.0);
    channel->close();
    vq.advance(0.001);
    sink->destroy();
    // Goes beyond another 0.1 s step, so that anything still queued runs while the directory and
    // the object exist.
    vq.advance(0.2);
}

TEST_F(VoiceSinksTest, VoiceVolumeOutsideZeroToOneIsLoggedAndIgnored)
{
    TestLogCapture log(u"Voice");
    // A second sink without a status callback, there to show that each sink hears the preference
    // for itself.
    PoxCallMessageSink* call = NewCallMessageSink(vq.queue(), &sound, nullptr, nullptr, env);
    RecordingStatus status;
    PoxCallMessageSink* live = NewCallMessageSink(vq.queue(), &sound, &status, nullptr, env);
    prefs.change("VoiceVolume", "0.8");
    // Both values lie outside the range and must leave the 0.8 set before them in force, which the
    // player's volume confirms below.
    prefs.change("VoiceVolume", "1.5");
    prefs.change("VoiceVolume", "-0.1");
    PixVoiceChannelSink* channel = live->messageSink()->makeChannelSink(5, {800, SoundFormatPcmUWB, 1});
    vq.advance(0.001);
    Receive(channel, 1000);
    RecordingStreamingPlayer* player = sound.players[0].get();
    ASSERT_EQ(player->volumes.size(), 1u);
    EXPECT_DOUBLE_EQ(player->volumes[0].first, 0.8 * 1.0 * 1.0);
    int invalid = 0;
    for (const auto& l : log.lines)
        if (l.message.find(u"tag=8da46a25 StreamingVoiceSink::onPreferenceChanged - invalid preference") == 0)
            ++invalid;
    EXPECT_EQ(invalid, 4);  // 1.5 and -0.1, heard by both sinks
    channel->close();
    vq.advance(0.001);
    call->messageSink()->destroy();
    live->messageSink()->destroy();
    vq.advance(0.001);
}

TEST_F(VoiceSinksTest, CallVoicesFollowTheGainsDuckOtherSoundAndFallSilentOnRelease)
{
    RecordingStatus status;
    RecordingDucking ducking;
    PoxCallMessageSink* call = NewCallMessageSink(vq.queue(), &sound, &status, &ducking, env);
    PixCallVoiceSource* source = call->voiceSource();
    PixVoiceChannelSink* channel = call->messageSink()->makeChannelSink(5, {800, SoundFormatPcmUWB, 3});
    // Call voices have no place in the world, so they are played directly and get volumes instead
    // of placements.
    EXPECT_EQ(sound.playerRequests[0].mode, SoundModeDirect);
    EXPECT_DOUBLE_EQ(sound.playerRequests[0].startDelay, 0.06);
    vq.advance(0.001);
    EXPECT_EQ(status.events, std::vector<std::string>{"speaking 5"});
    ASSERT_EQ(ducking.handles.size(), 2u);  // the sink's own and the speaker's
    EXPECT_DOUBLE_EQ(ducking.handles[1]->level, 0.8);

    source->setGains(0.5, 1.0);
    Receive(channel, 1000);
    RecordingStreamingPlayer* player = sound.players[0].get();
    // The first number is the voice volume of 0.5 scaled by the second gain.
    EXPECT_EQ(player->volumes.back(), std::make_pair(0.5 * 1.0 * 1.0, 0.5));
    source->setGains(0.5, 0.25);
    Receive(channel, 1000);
    Receive(channel, 1000);
    // Lowering the second gain to 0.25 brings the volume to 0.125, while the other value stays at
    // 0.5 along with the first gain.
    EXPECT_EQ(player->volumes.back(), std::make_pair(0.5 * 1.0 * 0.25, 0.5));

    // Level of the speaker's peak over its base volume: (ln p - ln v) / (ln 21,000 - ln v).
    Receive(channel, 5000);
    // The scale is logarithmic, from 0 at the base volume to 1 at 21,000. A peak of 5,000 over 800
    // gives ln 6.25 / ln 26.25, about 0.56.
    EXPECT_NEAR(source->level(5), (std::log(5000.0) - std::log(800.0)) / (std::log(21000.0) - std::log(800.0)), 1e-9);
    // With a single speaker, asking for 0 gives that speaker's level; an id without a channel
    // gives 0.
    EXPECT_NEAR(source->level(0), source->level(5), 1e-12);
    EXPECT_EQ(source->level(6), 0.0);

    // The user's own monologue in the call.
    PixVoiceControlListener* listener = call->listenerFace();
    // The user's own speech ducks other sound through the sink's own handle and restores it on
    // stopping, apart from the handle of the remote speaker.
    EXPECT_TRUE(listener->onVoiceStarted());
    EXPECT_DOUBLE_EQ(ducking.handles[0]->level, 0.8);
    listener->onVoiceStopped();
    EXPECT_EQ(ducking.handles[0]->restores, 1);

    // After the source is released the channel still accepts blocks but plays them at volume 0,
    // and a new monologue of the user is refused.
    source->release();
    Receive(channel, 1000);
    Receive(channel, 1000);
    EXPECT_EQ(player->volumes.back(), std::make_pair(0.0, 0.0));
    EXPECT_FALSE(listener->onVoiceStarted());
    channel->close();
    vq.advance(0.001);
    EXPECT_TRUE(ducking.handles[1]->released);
    // The channel was closed after the release, so no "stopped 5" is reported.
    EXPECT_EQ(status.events, (std::vector<std::string>{"speaking 5", "You are speaking", "user stopped"}));
    call->messageSink()->destroy();
    vq.advance(0.001);
    // The speaker's handle went with its channel, whereas the sink's own lasts until the sink is
    // destroyed and the queue has run.
    EXPECT_TRUE(ducking.handles[0]->released);
}

}  // namespace
