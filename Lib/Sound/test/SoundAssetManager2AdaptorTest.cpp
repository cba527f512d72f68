// The script sound faces over the sound manager and a recording sample driver: instances, their
// play requests and states, the microphone, the environment and the listener frame.
#include "Sound/PixSoundAssetManager2.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "HostApi/PiWobPresence.h"
#include "MemFileSystem.h"
#include "RecordingSoundDriver.h"
#include "Sound/SoundManager3.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes the value low byte first, as RIFF files store numbers: 22050 is 0x5622 and gives the
// bytes 22 56 00 00.
std::string Le32(u32 v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return s;
}

// A 16-bit mono WAVE image of four samples at 22,050 Hz.
std::string TickWave()
{
    // The literals hold zero bytes, so their lengths are passed; without them the string would end
    // at the first zero. The fields are PCM, one channel, 22,050 samples and 44,100 bytes a
    // second, 2 bytes a frame and 16 bits a sample.
    const std::string fmt = std::string("\x01\x00\x01\x00", 4) + Le32(22050) + Le32(44100) + std::string("\x02\x00\x10\x00", 4);
    const std::string chunks = "fmt " + Le32(16) + fmt + "data" + Le32(8) + std::string("\x10\x00\x20\x00\x30\x00\x40\x00", 8);
    // The RIFF size counts what follows it: 4 bytes of "WAVE" and 40 bytes of chunks make 44.
    return "RIFF" + Le32(static_cast<u32>(4 + chunks.size())) + "WAVE" + chunks;
}

// Builds the real sound manager over a recording driver, a memory file system and a virtual queue,
// then puts the adaptor on top. Playback reaches the driver when a test calls manager->step(), so
// the tests decide when voices appear.
class SoundAdaptorTest : public ::testing::Test
{
protected:
    SoundAdaptorTest() : driver(20)
    {
        fs.putFile(u"/Resources/tick.wav", TickWave());
        store = NewHashingEnvironment();
        env = store->environment();
        manager = NewSoundManager3(&driver, vq.queue(), &fs, env);
        assets = MakeAndPutSoundAssetManager2Adaptor(manager->soundManager3(), nullptr, env, env);
    }
    ~SoundAdaptorTest() override
    {
        // Taken down in the reverse order of making: the adaptor goes before the manager it was
        // made from, and the store goes last because the adaptor's release still uses its
        // environment.
        ReleaseSoundAssetManager2Adaptor(assets, env);
        manager->deleteMe();
        store->deleteMe();
    }

    // Voices are found by position, so a test has to place its instance before stepping and then
    // ask for that same position.
    RecordingSoundPlayer* voiceOf(const Triple& pos) { return driver.at(pos); }

    // The queue, the file system and the driver are members by value, so they still exist while
    // the destructor's body deletes the manager that uses them.
    VirtualQueue vq;
    MemFileSystem fs;
    PoxHashingEnvironment* store;
    PixEnvironment* env;
    RecordingSoundDriver driver;
    PoxSoundManager3* manager;
    PixSoundAssetManager2* assets;
};

// Publishing means that the environment holds the adaptor's pointer under a fixed name, which the
// getter reads back; a null environment yields null.
TEST_F(SoundAdaptorTest, TheAdaptorIsPublishedUnderItsNameAndTheOtherMakerGivesNone)
{
    EXPECT_EQ(GetSoundAssetManager2(env), assets);
    EXPECT_EQ(env->variable(StringId(u"soundAssetManager2")), static_cast<void*>(assets));
    EXPECT_EQ(NewSoundAssetManager2(), nullptr);
    EXPECT_EQ(GetSoundAssetManager2(nullptr), nullptr);
}

TEST_F(SoundAdaptorTest, ANewInstanceStartsStoppedAtRangeOneHundredWithItsName)
{
    PixSoundInstance* sound = assets->makeSoundInstance(StringId(u"tick.wav"));
    EXPECT_EQ(sound->soundName(), StringId(u"tick.wav"));
    EXPECT_EQ(sound->audibleRange(), 100.0);
    EXPECT_EQ(sound->sensoryImportance(), 0);
    EXPECT_EQ(sound->soundState(), SoundStateStopped);
    sound->setSensoryImportance(SoundInstanceSensoryImportance2dSustained);
    EXPECT_EQ(sound->sensoryImportance(), 3);
    sound->setVolume(0.25);
    sound->setPitchBend(-0.5);
    sound->setSoundMode(SoundModeDirect);
    // 0.25 and -0.5 are exact in binary, so plain equality holds whatever floating type stores
    // them.
    EXPECT_EQ(sound->volume(), 0.25);
    EXPECT_EQ(sound->pitchBend(), -0.5);
    EXPECT_EQ(sound->soundMode(), SoundModeDirect);
    sound->releaseSound();
}

TEST_F(SoundAdaptorTest, PlayRequestsRepeatedChangeNothingAndLoopingRestartsAOneShot)
{
    PixSoundInstance* sound = assets->makeSoundInstance2(StringId(u"tick.wav"));
    sound->set3dPosition(Triple(0, 0, -2), Triple(0, 0, 0));
    // The instance's state changes at once, but its voice can be looked up only after the
    // manager's step.
    sound->notifyToPlay(0);
    EXPECT_EQ(sound->soundState(), SoundStateOneShot);
    manager->step();
    RecordingSoundPlayer* voice = voiceOf(Triple(0, 0, -2));
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->starts, 1);
    EXPECT_FALSE(voice->attrs().looping);

    // The different time of 5 does not make this a new request while the one-shot is still asked
    // for.
    sound->notifyToPlay(5);
    manager->step();
    EXPECT_EQ(voice->starts, 1) << "a second one-shot request while one is asked plays once";
    EXPECT_EQ(voice->state, SoundPlayStatePlaying);

    sound->notifyToPlayLooping(0);
    EXPECT_EQ(sound->soundState(), SoundStateLooping);
    // Checked before the next step: the old voice is stopped by the request itself.
    EXPECT_EQ(voice->state, SoundPlayStateStopped) << "the one-shot is stopped for the looping sound";
    manager->step();
    // Looked up again, because the looping sound need not be played by the voice of the one-shot.
    RecordingSoundPlayer* loop = voiceOf(Triple(0, 0, -2));
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->attrs().looping);
    // Compared with a saved count rather than with 1, as this voice may have been started before.
    const int loopStarts = loop->starts;
    sound->notifyToPlayLooping(0);
    manager->step();
    EXPECT_EQ(loop->starts, loopStarts);
    EXPECT_EQ(loop->state, SoundPlayStatePlaying);

    sound->notifyToStop();
    EXPECT_EQ(sound->soundState(), SoundStateStopped);
    EXPECT_EQ(loop->state, SoundPlayStateStopped);
    // After a stop the same request plays again.
    sound->notifyToPlay(0);
    EXPECT_EQ(sound->soundState(), SoundStateOneShot);
    sound->releaseSound();
}

TEST_F(SoundAdaptorTest, PositionAndRangeReachTheSourceAndTheLastReleaseEndsIt)
{
    PixSoundInstance* sound = assets->makeSoundInstance(StringId(u"tick.wav"));
    sound->setAudibleRange(4);
    sound->set3dPosition(Triple(0, 0, -2), Triple(1, 0, 0));
    sound->notifyToPlayLooping(0);
    manager->step();
    RecordingSoundPlayer* voice = voiceOf(Triple(0, 0, -2));
    ASSERT_NE(voice, nullptr);
    // One audible range feeds both the outer radius and the height of the source's geometry.
    EXPECT_EQ(voice->geometry.outerAudibleRadius, 4.0);
    EXPECT_EQ(voice->geometry.audibleHeight, 4.0);
    EXPECT_EQ(voice->geometry.vel.x(), 1.0);
    // Changing the range of a playing sound must reach its voice at the next step without
    // disturbing the position given earlier.
    sound->setAudibleRange(8);
    manager->step();
    EXPECT_EQ(voice->geometry.outerAudibleRadius, 8.0);
    EXPECT_EQ(voice->geometry.pos.z(), -2.0);
    sound->releaseSound();
    // The voice is inspected after the instance is gone, so the pointer must come from the driver
    // and not from the instance.
    EXPECT_EQ(voice->state, SoundPlayStateStopped) << "the instance's source ends with it";
    manager->step();
    EXPECT_EQ(driver.playing(), 0);
}

TEST_F(SoundAdaptorTest, AnInstanceOutlivesTheReleasedAdaptor)
{
    PixSoundInstance* sound = assets->makeSoundInstance(StringId(u"tick.wav"));
    ReleaseSoundAssetManager2Adaptor(assets, env);
    // Cleared so that the fixture's destructor does not release the same adaptor a second time.
    assets = nullptr;
    EXPECT_EQ(GetSoundAssetManager2(env), nullptr);
    sound->notifyToPlay(0);
    EXPECT_EQ(sound->soundState(), SoundStateOneShot);
    sound->releaseSound();
    // Releasing nothing does nothing; another adaptor put later stays.
    PixSoundAssetManager2* other = MakeAndPutSoundAssetManager2Adaptor(manager->soundManager3(), nullptr, env, env);
    // A null release must leave the environment's entry alone, even though another adaptor is
    // published there.
    ReleaseSoundAssetManager2Adaptor(nullptr, env);
    EXPECT_EQ(GetSoundAssetManager2(env), other);
    // Hands the second adaptor to the fixture, whose destructor releases it.
    assets = other;
}

TEST_F(SoundAdaptorTest, OnePresencePlaysTheSoundOnceAtItsPosition)
{
    struct Presence final : PiWobPresence
    {
        Triple presencePosition() override { return Triple(3, 0, -4); }
    } presence;
    PixSoundInstance* sound = assets->makeSoundInstance(StringId(u"tick.wav"));
    // Leaving out either the presence or the sound does nothing, so the state below is still
    // stopped.
    PlaySound3dAtPresence(sound, nullptr);
    PlaySound3dAtPresence(nullptr, &presence);
    EXPECT_EQ(sound->soundState(), SoundStateStopped);
    PlaySound3dAtPresence(sound, &presence);
    EXPECT_EQ(sound->soundState(), SoundStateOneShot);
    manager->step();
    RecordingSoundPlayer* voice = voiceOf(Triple(3, 0, -4));
    ASSERT_NE(voice, nullptr);
    EXPECT_FALSE(voice->attrs().looping);
    // A presence supplies only a position, so the sound is played with zero velocity.
    EXPECT_EQ(voice->geometry.vel.length(), 0.0);
    sound->releaseSound();
}

TEST_F(SoundAdaptorTest, TheMicrophoneKeepsTheListenersStateWithTheInverseOrientation)
{
    SoundMicState state;
    assets->mic()->micState(&state);
    // Before any placement the microphone stands at z = 1, at rest, with the identity orientation,
    // whose w is 1.
    EXPECT_EQ(state.position.z(), 1.0);
    EXPECT_EQ(state.velocity.length(), 0.0);
    EXPECT_EQ(state.inverseOrientation.w, 1.0f);
    EXPECT_EQ(assets->addMic(), SoundMicIdNull);

    FastOri turned;
    turned.setHpr(90, 0, 0);
    // The null id addresses the one microphone there is; addMic above answers the same id.
    assets->setMic3dPosition(SoundMicIdNull, Triple(1, 2, 3), Triple(0, 0, -1), turned);
    assets->mic()->micState(&state);
    EXPECT_EQ(state.position.y(), 2.0);
    EXPECT_EQ(state.velocity.z(), -1.0);
    // The inverse turns the listener's front back to -z.
    Triple front;
    // Turning the listener's own front by the inverse must give (0, 0, -1); a state holding the
    // plain orientation would turn it further away.
    FastOri::apply(turned.front(), state.inverseOrientation, &front);
    EXPECT_NEAR(front.x(), 0.0, 1e-6);
    EXPECT_NEAR(front.z(), -1.0, 1e-6);
    // The unit axes stay those of the world although the listener has turned.
    EXPECT_EQ(state.unitX.x(), 1.0);
    EXPECT_EQ(state.unitZ.z(), 1.0);
}

TEST(SoundListenerFrame, ASourceIsTakenRelativeToTheListenerThenTurned)
{
    // A quarter turn about y: (x, y, z) -> (z, y, -x).
    FastOri quarter;
    quarter.setAxisAngle(Triple(0, 1, 0), 90);
    Triple pos, vel;
    // The position offset (2, 1, 1) - (1, 1, 1) = (1, 0, 0) turns into (0, 0, -1), and the
    // velocity difference (0, 0, 3) - (0, 0, 1) = (0, 0, 2) turns into (2, 0, 0). Subtracting
    // after the turn would give other numbers.
    SoundRelativeToListener(Triple(1, 1, 1), Triple(0, 0, 1), quarter, Triple(2, 1, 1), Triple(0, 0, 3), &pos, &vel);
    EXPECT_NEAR(pos.x(), 0.0, 1e-6);
    EXPECT_NEAR(pos.y(), 0.0, 1e-6);
    EXPECT_NEAR(pos.z(), -1.0, 1e-6);
    EXPECT_NEAR(vel.x(), 2.0, 1e-6);
    EXPECT_NEAR(vel.z(), 0.0, 1e-6);
}

} // namespace
