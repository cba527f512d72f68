// The MIDI mixer on a recording MIDI driver, over MIDI files in a scratch installation root:
// players kept across frames, fade-in and fade-out ramps, the silent wait before a player is
// freed, eviction of a silent player, missing files and the request list's limit.
#include "Sound/SoundMidiMixer.h"

#include "Os/OsClock.h"
#include "RecordingSoundDriver.h"
#include "TestLogCapture.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace {

class SoundMidiMixerTest : public ::testing::Test
{
protected:
    SoundMidiMixerTest() : driver(SoundMidiDriverTypeGm, 3)
    {
        previousRoot_ = ZamtaRootPath();
        root_ = std::filesystem::temp_directory_path() / ("zamta-midi-" + std::to_string(OsMonotonicNanoseconds()));
        std::filesystem::create_directories(root_ / "Resources");
        for (const char* name : {"a.mid", "b.mid", "c.mid", "d.mid"})
            std::ofstream(root_ / "Resources" / name, std::ios::binary) << "MThd image of " << name;
        const std::string narrow = root_.string();
        EXPECT_TRUE(SetZamtaRootPath(std::u16string(narrow.begin(), narrow.end()).c_str()));
        mixer = NewSoundMidiMixer();
        mixer->setMidiDriver(&driver);
    }
    ~SoundMidiMixerTest() override
    {
        mixer->deleteMe();
        SetZamtaRootPath(previousRoot_.c_str());
        std::filesystem::remove_all(root_);
    }

    void start(u32 players = 3)
    {
        mixer->setPlayListMax(players);
        mixer->setRunMode(RunModeOperating);
    }

    struct Request
    {
        const char16_t* name;
        double volume = 1.0;
        double rampInTime = 0;
        SoundMode mode = SoundModeDirect;
    };

    // One frame: the mixer steps on the previous frame's requests, then takes these.
    void frame(std::initializer_list<Request> requests, const Sound3dGeometryDesc& geometry = Sound3dGeometryDesc())
    {
        mixer->step();
        mixer->beginRequests();
        for (const Request& r : requests) {
            SoundMixedMidiDesc d;
            d.assetName = StringId(r.name);
            d.volume = r.volume;
            d.rampInTime = r.rampInTime;
            d.soundMode = r.mode;
            d.looping = true;
            mixer->addRequest(d, geometry);
        }
        mixer->endRequests();
    }

    RecordingMidiPlayer& player(u32 i) { return driver.at(i); }
    int startsOfAll() { return player(0).starts + player(1).starts + player(2).starts; }

    RecordingMidiDriver driver;
    PoxSoundMidiMixer* mixer = nullptr;

private:
    std::filesystem::path root_;
    std::u16string previousRoot_;
};

TEST_F(SoundMidiMixerTest, ARepeatedRequestKeepsOnePlayerRisingToFullInThirtyStepsASecond)
{
    // rampInTime and the steps from silence to full volume (rampInTime x 30; 0 jumps at once).
    const struct
    {
        double rampInTime;
        int steps;
    } cases[] = {{1.0, 30}, {0.5, 15}, {0.1, 3}, {0.0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rampInTime);
        RecordingMidiDriver fresh(SoundMidiDriverTypeGm, 3);
        mixer->deleteMe();
        mixer = NewSoundMidiMixer();
        mixer->setMidiDriver(&fresh);
        mixer->setMasterVolume(0.5);
        start();
        const Request music{u"a.mid", 0.8, c.rampInTime};
        frame({music});
        frame({music});
        // The new sequence starts silent, with the file's sequence, name and the request's looping.
        RecordingMidiPlayer& p = fresh.at(0);
        ASSERT_EQ(p.starts, 1);
        EXPECT_EQ(p.attributes.volume, 0.0);
        EXPECT_EQ(p.attributes.midiSequenceId, 1u);
        EXPECT_EQ(p.attributes.annotation, StringId(u"a.mid"));
        EXPECT_EQ(p.attributes.soundMode, SoundModeDirect);
        EXPECT_TRUE(p.attributes.looping);
        ASSERT_EQ(fresh.converted.size(), 1u);
        EXPECT_EQ(fresh.converted[0], "MThd image of a.mid");
        for (int k = 1; k <= c.steps; ++k) {
            frame({music});
            if (k < c.steps) {
                EXPECT_NEAR(p.attributes.volume, 0.5 * 0.8 * k / c.steps, 1e-12) << k;
            }
        }
        EXPECT_EQ(p.attributes.volume, 0.5 * 0.8);
        for (int k = 0; k < 40; ++k)
            frame({music});
        EXPECT_EQ(p.attributes.volume, 0.5 * 0.8);
        EXPECT_EQ(p.starts, 1);
        EXPECT_EQ(fresh.at(1).starts + fresh.at(2).starts, 0);
        EXPECT_EQ(fresh.converted.size(), 1u);
        mixer->setRunMode(RunModeFrozen);
    }
}

TEST_F(SoundMidiMixerTest, ASequenceNoLongerRequestedFadesOutAndFreesItsPlayerThreeHundredStepsLater)
{
    start();
    const Request music{u"a.mid", 1.0, 0.1};
    for (int k = 0; k < 6; ++k)
        frame({music});
    // The step of this frame still acts on the last request.
    frame({});
    ASSERT_EQ(player(0).attributes.volume, 1.0);
    // Three steps down (0.1 s x 30); silence is reached on the third.
    frame({});
    EXPECT_NEAR(player(0).attributes.volume, 2.0 / 3, 1e-12);
    frame({});
    EXPECT_NEAR(player(0).attributes.volume, 1.0 / 3, 1e-12);
    frame({});
    EXPECT_EQ(player(0).attributes.volume, 0.0);
    for (int k = 1; k < 300; ++k)
        frame({});
    EXPECT_TRUE(player(0).playing());
    EXPECT_EQ(player(0).stops, 0);
    frame({});
    EXPECT_FALSE(player(0).playing());
    EXPECT_EQ(player(0).stops, 1);
    // The freed player takes the next new sequence.
    frame({{u"b.mid"}});
    frame({});
    EXPECT_EQ(player(0).starts, 2);
    EXPECT_EQ(player(0).attributes.annotation, StringId(u"b.mid"));
}

TEST_F(SoundMidiMixerTest, AFourthSequenceEvictsTheSilentOneAndWaitsWhileNoneIsSilent)
{
    start();
    frame({{u"a.mid"}, {u"b.mid"}, {u"c.mid"}});
    frame({{u"a.mid"}, {u"b.mid"}, {u"c.mid"}});
    ASSERT_EQ(startsOfAll(), 3);
    // Every player busy and audible: the fourth waits.
    frame({{u"a.mid"}, {u"b.mid"}, {u"c.mid"}, {u"d.mid"}});
    frame({{u"a.mid"}, {u"b.mid"}, {u"c.mid"}, {u"d.mid"}});
    EXPECT_EQ(startsOfAll(), 3);
    EXPECT_EQ(player(0).stops + player(1).stops + player(2).stops, 0);
    // b is no longer requested: it falls silent at once (ramp time 0) and gives d its player.
    frame({{u"a.mid"}, {u"c.mid"}, {u"d.mid"}});
    frame({{u"a.mid"}, {u"c.mid"}, {u"d.mid"}});
    EXPECT_EQ(player(1).stops, 1);
    EXPECT_EQ(player(1).starts, 2);
    EXPECT_EQ(player(1).attributes.annotation, StringId(u"d.mid"));
    EXPECT_EQ(player(0).starts + player(2).starts, 2);
    frame({{u"a.mid"}, {u"c.mid"}, {u"d.mid"}});
    EXPECT_EQ(player(1).attributes.volume, 1.0);
}

TEST_F(SoundMidiMixerTest, AnEndedSequenceFreesItsPlayerAndARepeatedRequestStartsItAgain)
{
    start();
    frame({{u"a.mid"}});
    frame({{u"a.mid"}});
    ASSERT_EQ(player(0).starts, 1);
    player(0).finish();
    frame({{u"a.mid"}});
    EXPECT_EQ(player(0).starts, 2);
    EXPECT_TRUE(player(0).playing());
}

TEST_F(SoundMidiMixerTest, AMissingFileIsLoggedOnceAndNeverSounds)
{
    TestLogCapture log(u"Sound");
    start();
    for (int k = 0; k < 4; ++k)
        frame({{u"missing.mid"}, {u"../a.mid"}});
    EXPECT_EQ(log.count(u"tag=7a3ecd43 MIDI file not found: Resources/missing.mid\n", 2), 1);
    // A name leaving the folder is not read, however often it is asked for.
    EXPECT_EQ(log.count(u"tag=7a3ecd43 MIDI file not found: Resources/../a.mid\n", 2), 1);
    EXPECT_EQ(startsOfAll(), 0);
    EXPECT_TRUE(driver.converted.empty());
}

TEST_F(SoundMidiMixerTest, RequestsBeyondTwiceThePlayListAreDroppedAndOnlyThatManyPlayersAreUsed)
{
    start(2);
    // Four request entries: four unknown files fill them and the fifth request is dropped.
    frame({{u"x1.mid"}, {u"x2.mid"}, {u"x3.mid"}, {u"x4.mid"}, {u"a.mid"}});
    frame({});
    EXPECT_EQ(startsOfAll(), 0);
    frame({{u"a.mid"}, {u"b.mid"}, {u"c.mid"}});
    frame({{u"a.mid"}, {u"b.mid"}, {u"c.mid"}});
    EXPECT_EQ(player(0).starts, 1);
    EXPECT_EQ(player(1).starts, 1);
    EXPECT_EQ(player(2).starts, 0);
}

TEST_F(SoundMidiMixerTest, ThreeDimensionalRequestsAreNeverPairedAndCarryTheirGeometry)
{
    start();
    Sound3dGeometryDesc g;
    g.pos = Triple(1, 2, 3);
    g.outerAudibleRadius = 25;
    frame({{u"a.mid", 1.0, 0, SoundMode3d}}, g);
    frame({{u"a.mid", 1.0, 0, SoundMode3d}}, g);
    ASSERT_EQ(player(0).starts, 1);
    EXPECT_EQ(player(0).attributes.soundMode, SoundMode3d);
    // The same request again starts a second sequence; the first, unpaired, gets its geometry.
    frame({{u"a.mid", 1.0, 0, SoundMode3d}}, g);
    EXPECT_EQ(player(1).starts, 1);
    EXPECT_EQ(player(0).geometry.pos.z(), 3.0);
    EXPECT_EQ(player(0).geometry.outerAudibleRadius, 25.0);
    EXPECT_EQ(player(0).attributes.volume, 0.0);
}

TEST_F(SoundMidiMixerTest, SilencingAllDropsEveryPlayingSequenceToZeroAtOnce)
{
    start();
    // A one-second ramp would otherwise take 30 steps down.
    for (int k = 0; k < 40; ++k)
        frame({{u"a.mid", 1.0, 1.0}, {u"b.mid", 0.5, 1.0}});
    ASSERT_EQ(player(0).attributes.volume, 1.0);
    ASSERT_EQ(player(1).attributes.volume, 0.5);
    frame({});
    ASSERT_EQ(player(0).attributes.volume, 1.0);
    mixer->silenceAll();
    frame({});
    EXPECT_EQ(player(0).attributes.volume, 0.0);
    EXPECT_EQ(player(1).attributes.volume, 0.0);
}

TEST(SoundMixedMidiIds, TheNullIdIsOneSharedRecordOfZeros)
{
    EXPECT_EQ(&SoundMixedMidiIdNull(), &SoundMixedMidiIdNull());
    EXPECT_EQ(SoundMixedMidiIdNull().address, nullptr);
    EXPECT_EQ(SoundMixedMidiIdNull().index, 0u);
    PoxSoundMidiMixer* mixer = NewSoundMidiMixer();
    EXPECT_EQ(mixer->mixedMidiIdNull().address, nullptr);
    EXPECT_EQ(mixer->mixedMidiIdNullRef().index, 0u);
    EXPECT_EQ(mixer->masterVolume(), 1.0);
    mixer->deleteMe();
}

}  // namespace
