// The sound manager on a recording sample driver: which sources get voices each step, requests,
// delays, fades, volumes and missing files.
#include "Sound/SoundManager3.h"

#include "DomainRun.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/test/FidTestSupport.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Env/PoxHashingEnvironment.h"
#include "MemFileSystem.h"
#include "NullSoundManager3.h"
#include "RecordingSoundDriver.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A 16-bit mono WAVE image of a few samples at 22,050 Hz.
std::string ClickWave()
{
    auto u32le = [](u32 v) {
        std::string s;
        for (int i = 0; i < 4; ++i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        return s;
    };
    const std::string fmt = std::string("\x01\x00\x01\x00", 4) + u32le(22050) + u32le(44100) + std::string("\x02\x00\x10\x00", 4);
    const std::string data("\x10\x00\x20\x00\x30\x00\x40\x00", 8);
    const std::string chunks = "fmt " + u32le(16) + fmt + "data" + u32le(8) + data;
    return "RIFF" + u32le(static_cast<u32>(4 + chunks.size())) + "WAVE" + chunks;
}

class SoundManagerTest : public ::testing::Test
{
protected:
    explicit SoundManagerTest(u32 voices = 20) : driver(voices)
    {
        fs.putFile(u"/Resources/click.wav", ClickWave());
        store = NewHashingEnvironment();
        env = store->environment();
        manager = NewSoundManager3(&driver, vq.queue(), &fs, env);
        sounds = manager->soundManager3();
    }
    ~SoundManagerTest() override
    {
        manager->deleteMe();
        store->deleteMe();
    }

    PixSoundSampleSource* source(SoundMode mode, const Triple& pos, bool looping = false,
                                 const char16_t* name = u"click.wav")
    {
        PixSoundSampleSource* s = sounds->makeSoundSampleSource();
        s->setSampleName(StringId(name));
        s->setSoundMode(mode);
        s->set3dPosition(pos);
        s->setLooping(looping);
        return s;
    }

    VirtualQueue vq;
    MemFileSystem fs;
    PoxHashingEnvironment* store;
    PixEnvironment* env;
    RecordingSoundDriver driver;
    PoxSoundManager3* manager;
    PixSoundManager3* sounds;
};

TEST_F(SoundManagerTest, TheNearestTenOneShotsGetTheOneShotVoicesAndDirectOnesCountAsNearest)
{
    // Ten positioned one-shots at 1 .. 10 m, started in a mixed order, and two direct ones.
    std::vector<PixSoundSampleSource*> positioned(11, nullptr);
    for (int d : {7, 3, 10, 1, 9, 5, 2, 8, 6, 4}) {
        positioned[d] = source(SoundMode3d, Triple(0, 0, -d));
        positioned[d]->play();
    }
    PixSoundSampleSource* direct[2];
    for (PixSoundSampleSource*& s : direct) {
        s = source(SoundModeDirect, Triple(0, 0, -50));
        s->play();
    }
    manager->step();
    for (int d = 1; d <= 8; ++d)
        EXPECT_EQ(positioned[d]->playState(), SoundPlayStatePlaying) << d;
    EXPECT_EQ(positioned[9]->playState(), SoundPlayStateStopped);
    EXPECT_EQ(positioned[10]->playState(), SoundPlayStateStopped);
    for (PixSoundSampleSource* s : direct)
        EXPECT_EQ(s->playState(), SoundPlayStatePlaying);
    // The one-shot voices are the driver's first ten.
    EXPECT_EQ(driver.playing(), 10);
    for (u32 i = 10; i < 20; ++i)
        EXPECT_EQ(driver.players[i]->starts, 0) << i;
    // Each voice plays its source's file at master volume x volume x one-shot volume.
    RecordingSoundPlayer* nearest = driver.at(Triple(0, 0, -1));
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(nearest->volume(), 0.5);
    EXPECT_EQ(nearest->attrs().soundSampleDataInfo.dataFormat, SoundSampleDataFormatPcmData);
    EXPECT_EQ(nearest->attrs().soundSampleDataInfo.sampleRate, 22050u);
    EXPECT_EQ(nearest->attrs().soundMode, SoundMode3d);
    EXPECT_FALSE(nearest->attrs().looping);
}

TEST_F(SoundManagerTest, AnEndedOneShotStopsAndPlayOnAPlayingOneRestartsIt)
{
    PixSoundSampleSource* s = source(SoundModeDirect, Triple(0, 0, 0));
    s->play();
    s->play();
    EXPECT_EQ(s->playState(), SoundPlayStateStarting) << "play on a starting one-shot does nothing";
    manager->step();
    RecordingSoundPlayer* p = driver.players[0].get();
    EXPECT_EQ(p->starts, 1);
    EXPECT_EQ(s->playState(), SoundPlayStatePlaying);
    p->finish();
    manager->step();
    EXPECT_EQ(s->playState(), SoundPlayStateStopped);
    s->play();
    manager->step();
    EXPECT_EQ(s->playState(), SoundPlayStatePlaying);
    EXPECT_EQ(p->starts, 2);
    s->play();
    EXPECT_EQ(p->state, SoundPlayStateStopped) << "restarting stops the voice first";
    manager->step();
    EXPECT_EQ(p->starts, 3);
    s->releaseSource();
    EXPECT_EQ(p->state, SoundPlayStateStopped) << "the last reference ends the source";
}

TEST_F(SoundManagerTest, ALoopingSourcePushedOutIsSilencedWaitsThirtyStepsAndFadesBackIn)
{
    std::vector<PixSoundSampleSource*> loops;
    for (int d = 1; d <= 11; ++d) {
        loops.push_back(source(SoundMode3d, Triple(0, 0, -d), true));
        loops.back()->play();
    }
    manager->step();
    EXPECT_EQ(driver.playing(), 10);
    // A newly started looping source plays at its first update at full level.
    RecordingSoundPlayer* tenth = driver.at(Triple(0, 0, -10));
    ASSERT_NE(tenth, nullptr);
    EXPECT_EQ(tenth->volume(), 0.5);
    EXPECT_EQ(driver.at(Triple(0, 0, -11)), nullptr);
    for (u32 i = 0; i < 10; ++i)
        EXPECT_EQ(driver.players[i]->starts, 0) << "looping sources use the second half";

    // The tenth moves behind the eleventh: one pass swaps them and it is silenced at once.
    loops[9]->set3dPosition(Triple(0, 0, -12));
    manager->step();
    EXPECT_EQ(tenth->state, SoundPlayStateStopped);
    EXPECT_EQ(driver.playing(), 9);
    EXPECT_EQ(loops[9]->playState(), SoundPlayStatePlaying) << "it stays in the playing list";
    // The eleventh waits thirty steps among the ten, then takes the voice at level 0.
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(driver.at(Triple(0, 0, -11)), nullptr) << i;
        manager->step();
    }
    RecordingSoundPlayer* eleventh = driver.at(Triple(0, 0, -11));
    ASSERT_NE(eleventh, nullptr);
    EXPECT_EQ(eleventh, tenth) << "the voice given back is the one taken";
    EXPECT_EQ(eleventh->volume(), 0.0);
    for (int level = 1; level <= 30; ++level) {
        manager->step();
        EXPECT_DOUBLE_EQ(eleventh->volume(), 0.5 * level / 30) << level;
    }
    manager->step();
    EXPECT_EQ(eleventh->volume(), 0.5);
}

TEST_F(SoundManagerTest, TheEleventhRequestIsDroppedUntilARequestSourceStops)
{
    for (int i = 0; i < 11; ++i)
        sounds->playOneShotDirect(StringId(u"click.wav"), 0.8, 0, 0, 0);
    // A request at delay 0 whose sound is loaded starts in the same call.
    EXPECT_EQ(driver.playing(), 10);
    // Master of the group 0.5 x request volume 0.8 x effective one-shot volume 1.0, once.
    EXPECT_DOUBLE_EQ(driver.players[0]->volume(), 0.5 * 0.8 * 1.0);
    manager->step();
    EXPECT_EQ(driver.playing(), 10);
    driver.players[3]->finish();
    manager->step();
    manager->step();
    EXPECT_EQ(driver.playing(), 9) << "the eleventh request was dropped, not kept";
    sounds->playOneShot3d(StringId(u"click.wav"), 1.0, 0.5, Triple(1, 2, 3), 25, 0);
    EXPECT_EQ(driver.playing(), 10);
    RecordingSoundPlayer* placed = driver.at(Triple(1, 2, 3));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->geometry.outerAudibleRadius, 25.0);
    EXPECT_EQ(placed->attrs().pitchBend, 0.5);
    EXPECT_EQ(placed->attrs().soundMode, SoundMode3d);
}

TEST_F(SoundManagerTest, DelayedRequestsWaitTheirStepsCountedDown)
{
    sounds->playOneShotDirect(StringId(u"click.wav"), 1.0, 0, -0.5, 3);
    EXPECT_EQ(driver.playing(), 0);
    // Each step takes one from a positive delay while the request waits; at 0 it plays.
    for (int i = 0; i < 3; ++i) {
        manager->step();
        EXPECT_EQ(driver.playing(), 0) << i;
    }
    manager->step();
    EXPECT_EQ(driver.playing(), 1);
    EXPECT_EQ(driver.players[0]->attrs().pan, -0.5);
}

class SoundManagerOnSilentDriverTest : public SoundManagerTest
{
protected:
    SoundManagerOnSilentDriverTest() : SoundManagerTest(0) {}
};

TEST_F(SoundManagerOnSilentDriverTest, OneShotsStopAtTheirFirstUpdateAndLoopingSourcesPlayOnWithoutSound)
{
    PixSoundSampleSource* once = source(SoundModeDirect, Triple(0, 0, 0));
    PixSoundSampleSource* loop = source(SoundModeDirect, Triple(0, 0, 0), true);
    once->play();
    loop->play();
    manager->step();
    EXPECT_EQ(once->playState(), SoundPlayStateStopped);
    EXPECT_EQ(loop->playState(), SoundPlayStatePlaying);
    manager->step();
    EXPECT_EQ(loop->playState(), SoundPlayStatePlaying);
}

TEST_F(SoundManagerTest, AMissingFileIsLoggedOncePerName)
{
    TestLogCapture log(u"Sound");
    std::vector<PixSoundSampleSource*> sources;
    for (int i = 0; i < 3; ++i) {
        sources.push_back(source(SoundModeDirect, Triple(0, 0, 0), false, u"missing.wav"));
        sources.back()->play();
    }
    manager->step();
    manager->step();
    EXPECT_EQ(log.count(u"Error: missing sound file: missing.wav.\n", 3), 1);
    for (PixSoundSampleSource* s : sources)
        EXPECT_EQ(s->playState(), SoundPlayStateStopped);
    EXPECT_EQ(driver.playing(), 0);
}

TEST_F(SoundManagerTest, NamesLeavingTheResourcesAreRefused)
{
    TestLogCapture log(u"Asset");
    for (const char16_t* name : {u"../secret.wav", u"/etc/passwd.wav", u"sounds/../../x.wav"}) {
        PixSoundSampleSource* s = source(SoundModeDirect, Triple(0, 0, 0), false, name);
        s->play();
        manager->step();
        EXPECT_EQ(driver.playing(), 0) << "nothing is loaded or played";
        s->stop();
    }
    EXPECT_EQ(log.count(u"Refused asset name outside the resources"), 3);
}

TEST_F(SoundManagerTest, MasterVolumesAreClampedPerGroup)
{
    sounds->setMasterVolume(1.5, SoundMasterVolumeGroupUI);
    EXPECT_EQ(sounds->masterVolume(SoundMasterVolumeGroupUI), 1.0);
    sounds->setMasterVolume(-1, SoundMasterVolumeGroupSoundScape);
    EXPECT_EQ(sounds->masterVolume(SoundMasterVolumeGroupSoundScape), 0.0);
    sounds->setMasterVolume(0.7, 3);
    EXPECT_EQ(sounds->masterVolume(3), 0.0);
    EXPECT_EQ(sounds->masterVolume(SoundMasterVolumeGroupZaruv), 0.5);

    // A source follows the master volume of its group.
    PixSoundSampleSource* s = source(SoundModeDirect, Triple(0, 0, 0));
    s->setMasterVolumeGroup(SoundMasterVolumeGroupUI);
    s->setVolume(0.4);
    s->play();
    manager->step();
    EXPECT_DOUBLE_EQ(driver.players[0]->volume(), 1.0 * 0.4);
}

// A one-shot request sounds at the level a source of the same volume gets: the environment
// volume and the one-shot scales apply once, when the voice is mixed, not also to the request.
TEST_F(SoundManagerTest, OneShotRequestsTakeTheMasterAndOneShotVolumesOnce)
{
    struct Case
    {
        double master, scale, request, expected;
    };
    // expected = master x scale x request.
    const Case cases[] = {{0.5, 1.0, 0.8, 0.4}, {1.0, 1.0, 0.8, 0.8}, {0.25, 0.5, 1.0, 0.125}, {0.0, 1.0, 1.0, 0.0}};
    for (const Case& c : cases) {
        sounds->setMasterVolume(c.master, SoundMasterVolumeGroupZaruv);
        sounds->setOneShotVolumeScale(c.scale);
        manager->step();
        sounds->playOneShotDirect(StringId(u"click.wav"), c.request, 0, 0, 0);
        RecordingSoundPlayer* voice = driver.at(Triple(0, 0, 0));
        ASSERT_NE(voice, nullptr) << c.master;
        EXPECT_DOUBLE_EQ(voice->volume(), c.expected) << c.master << " " << c.scale;
        manager->step();
        EXPECT_DOUBLE_EQ(voice->volume(), c.expected) << "the next mix keeps it";
        voice->finish();
        manager->step();
        manager->step();
        ASSERT_EQ(driver.playing(), 0);
    }
}

TEST_F(SoundManagerTest, TheEnvironmentsOneShotVolumeTakesEffectWithinEightSteps)
{
    PixSoundSampleSource* s = source(SoundModeDirect, Triple(0, 0, 0));
    s->play();
    manager->step();
    EXPECT_EQ(driver.players[0]->volume(), 0.5);
    env->setDoubleVariable(StringId(u"soundVolumeOneShot"), 0.5);
    int steps = 0;
    while (driver.players[0]->volume() != 0.25 && steps < 20) {
        manager->step();
        ++steps;
    }
    EXPECT_GE(steps, 1);
    EXPECT_LE(steps, 8);
    sounds->setOneShotVolumeScale(0.5);
    manager->step();
    EXPECT_EQ(driver.players[0]->volume(), 0.125);
}

}  // namespace

namespace {

TEST_F(SoundManagerTest, TheMakersAndTheAttributesOfASource)
{
    EXPECT_EQ(MakeSoundSampleSource3d(nullptr, StringId(u"click.wav"), 0.5), nullptr);
    NullSoundManager3 none;
    EXPECT_EQ(MakeSoundSampleSource3d(&none, StringId(u"click.wav"), 0.5), nullptr);
    EXPECT_EQ(MakeSoundSampleSourceDirect(&none, StringId(u"click.wav"), 0.5), nullptr);
    PixSoundSampleSource* placed = MakeSoundSampleSource3d(sounds, StringId(u"click.wav"), 0.25);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->soundMode(), SoundMode3d);
    EXPECT_EQ(placed->volume(), 0.25);
    EXPECT_EQ(placed->sampleName(), StringId(u"click.wav"));
    EXPECT_EQ(placed->playState(), SoundPlayStateStopped);
    EXPECT_EQ(placed->masterVolumeGroup(), SoundMasterVolumeGroupZaruv);
    EXPECT_EQ(placed->get3dGeometry().outerAudibleRadius, 40.0);

    PixSoundSampleSource* direct = MakeSoundSampleSourceDirect(sounds, StringId(u"click.wav"), 0.75);
    SoundSampleSourceAttrDesc a;
    a.soundMode = SoundMode3d;
    a.volume = 0.3;
    a.looping = true;
    a.pitchBend = -1;
    a.pan = 0.25;
    a.assetName = StringId(u"other.wav");
    direct->setAttributes(a);
    const SoundSampleSourceAttrDesc back = direct->attributes();
    EXPECT_EQ(back.soundMode, SoundMode3d);
    EXPECT_EQ(back.volume, 0.3);
    EXPECT_TRUE(back.looping);
    EXPECT_EQ(back.pitchBend, -1.0);
    EXPECT_EQ(back.pan, 0.25);
    EXPECT_EQ(back.assetName, StringId(u"other.wav"));

    // A looping source that is given its range plays in the second half of the voices.
    direct->setAudibleRange(12);
    direct->setSampleName(StringId(u"click.wav"));
    direct->play();
    manager->step();
    EXPECT_EQ(driver.players[10]->starts, 1);
    EXPECT_EQ(driver.players[10]->geometry.outerAudibleRadius, 12.0);
    EXPECT_TRUE(driver.players[10]->attrs().looping);
    // Turning it into a one-shot stops it.
    direct->setLooping(false);
    EXPECT_EQ(direct->playState(), SoundPlayStateStopped);
    EXPECT_EQ(driver.players[10]->state, SoundPlayStateStopped);
    placed->releaseSource();
    direct->releaseSource();
}

}  // namespace

namespace {

TEST_F(SoundManagerTest, TheManagerIsPublishedAndAQueryPlaysADirectOneShot)
{
    EXPECT_EQ(GetSoundManager3(env), sounds);
    PoxHttpQuery query;
    query.setQueryString(u"libAndFilename=click.wav&volume=0.8&pan=-0.5&pitchBend=1&delaySteps=2");
    sounds->playOneShotDirectQuery(&query);
    manager->step();
    manager->step();
    EXPECT_EQ(driver.playing(), 0) << "two steps of delay";
    manager->step();
    ASSERT_EQ(driver.playing(), 1);
    RecordingSoundPlayer* p = driver.players[0].get();
    EXPECT_EQ(p->attrs().pan, -0.5);
    EXPECT_EQ(p->attrs().pitchBend, 1.0);
    EXPECT_EQ(p->attrs().soundMode, SoundModeDirect);
    // The Zaruv master volume (0.5) x the request's volume.
    EXPECT_DOUBLE_EQ(p->volume(), 0.5 * 0.8);

    // Missing numbers: volume 1, pan, bend and delay 0; no name, no sound.
    p->finish();
    manager->step();
    PoxHttpQuery bare;
    bare.setQueryString(u"libAndFilename=click.wav");
    sounds->playOneShotDirectQuery(&bare);
    ASSERT_EQ(driver.playing(), 1);
    EXPECT_EQ(p->attrs().pan, 0.0);
    EXPECT_DOUBLE_EQ(p->volume(), 0.5 * 1.0) << "the master volume x a volume of 1";
    p->finish();
    manager->step();
    PoxHttpQuery nameless;
    nameless.setQueryString(u"volume=1");
    sounds->playOneShotDirectQuery(&nameless);
    sounds->playOneShotDirectQuery(nullptr);
    manager->step();
    EXPECT_EQ(driver.playing(), 0);
}

// A source belongs to the domains holding references on it: another domain's release leaves it,
// and it ends with the last domain that held one.
TEST_F(SoundManagerTest, ASourceEndsWithTheDomainThatMadeIt)
{
    StdFidImpl* fids = Manager();
    TestDomain domain(u"sounds");
    PixSoundSampleSource* s = nullptr;
    {
        const FidObjectScope in(domain.object);
        s = source(SoundModeDirect, Triple(0, 0, 0), true);
        s->play();
    }
    manager->step();
    RecordingSoundPlayer* p = driver.players[10].get();
    ASSERT_EQ(p->state, SoundPlayStatePlaying);
    s->releaseSource();
    manager->step();
    EXPECT_EQ(p->state, SoundPlayStatePlaying) << "the system domain held no reference";
    fids->terminateFid(domain.id);
    EXPECT_EQ(p->state, SoundPlayStateStopped);
    manager->step();
    EXPECT_EQ(driver.playing(), 0);
}

// A world object makes sources, preloads and plays sounds from its own domain, whose heap ends
// with it: what the manager keeps of those calls (its lists, the waiting requests) is its own, so
// the manager goes on after the domain ended (the object's sources end with it).
TEST_F(SoundManagerTest, WhatTheManagerKeepsOfAnEndedDomainsCallsOutlivesItsHeap)
{
    PixSoundSampleSource* kept = source(SoundModeDirect, Triple(0, 0, 0), true);
    kept->play();
    DomainRun avatar;
    avatar([&] {
        for (int i = 0; i < 40; ++i)
            source(SoundMode3d, Triple(0, 0, -i))->play();
        sounds->preloadSound(StringId(u"click.wav"));
        sounds->playOneShotDirect(StringId(u"click.wav"), 1.0, 0.0, 0.0, 3);
    });
    manager->step();
    avatar.end();
    sounds->preloadSound(StringId(u"other.wav"));
    for (int i = 0; i < 4; ++i)
        manager->step();
    // The object's forty sources ended with it; the kept source and the delayed one-shot (the
    // manager's own source) play.
    EXPECT_EQ(driver.playing(), 2);
    EXPECT_EQ(driver.players[10]->state, SoundPlayStatePlaying) << "the kept source took the first looping voice";
    kept->releaseSource();
    manager->step();
    EXPECT_EQ(driver.playing(), 1);
    EXPECT_EQ(driver.players[10]->state, SoundPlayStateStopped);
}

// The interface sounds are sources of the manager: their files are asked for below
// "Resources/uisounds/" and a missing one is logged when it is first played.
TEST_F(SoundManagerTest, TheInterfaceSoundsPlayThroughTheManager)
{
    TestLogCapture log(u"Sound");
    ASSERT_NE(sounds->uiSoundPlayer(), nullptr);
    ASSERT_NE(sounds->typingSoundPlayer(), nullptr);
    sounds->uiSoundPlayer()->playGeneric(0, 1.0, 0);
    sounds->typingSoundPlayer()->playTypingSound('x', 1.0f);
    sounds->uiSoundPlayer()->playUiSound(4096, 1.0, 0);
    manager->step();
    manager->step();
    for (const char16_t* name : {u"uisounds/0/generic/dialog_appear.ogg", u"uisounds/typing/keystroke_1.ogg",
                                 u"uisounds/0/special/zamtamenu_open.ogg"})
        EXPECT_EQ(log.count(u"Error: missing sound file: " + std::u16string(name) + u".\n", 3), 1);
}

}  // namespace
