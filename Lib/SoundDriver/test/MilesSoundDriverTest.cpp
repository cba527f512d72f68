// The driver over a device: start and its failures, 3-D placement, named sample files, and SDL2.
#include "SoundDriver/MemorySoundOutput.h"
#include "SoundDriver/MilesSoundDriver.h"
#include "SoundDriver/PlayableSoundFile.h"
#include "SoundDriver/SoundMixer.h"

#include "Math/FastOri.h"
#include "Os/OsRegistry.h"
#include "DlsTestImage.h"
#include "SoundTestSupport.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

namespace {

using namespace soundtest;

// Switching to the operating mode is what starts the driver. A failed start still returns a
// driver, so callers read errorStatus, and they must pass the driver to End either way.
PoxMilesSoundDriver* StartOn(PixSoundOutput* output)
{
    PoxMilesSoundDriver* driver = NewMilesSoundDriver(output);
    driver->setRunMode(RunModeOperating);
    return driver;
}

// Freezing stops the driver before it deletes itself; the pointer is dead afterwards. A test that
// leaves a driver running would make the next start fail, because one driver runs at a time.
void End(PoxMilesSoundDriver* driver)
{
    driver->setRunMode(RunModeFrozen);
    driver->deleteMe();
}

TEST(MilesSoundDriverTest, AStartedDriverHasTwentyVoicesAndItsMidiPlayers)
{
    // The driver is given the sink, and the test keeps this pointer to pull mixed frames from it.
    // It is used while the driver lives and isn't deleted here.
    auto* sink = new MemorySoundOutput;
    PoxMilesSoundDriver* driver = StartOn(sink);
    EXPECT_EQ(driver->errorStatus(), 0u);
    EXPECT_EQ(sink->opens, 1);
    PixSoundSampleDriver* samples = driver->sampleDriver();
    ASSERT_EQ(samples->numPlayers(), 20u);
    EXPECT_NE(samples->player(19), nullptr);
    EXPECT_EQ(samples->player(20), nullptr);
    PixSoundSamplePlayer* p = samples->player(0);
    // The values of a voice nobody has set up. Looping is on by default, so the tests that wait
    // for a sound to end turn it off.
    const SoundSampleAttrDesc a = p->attributes();
    EXPECT_EQ(a.soundMode, SoundModeDirect);
    EXPECT_EQ(a.volume, 1.0);
    EXPECT_TRUE(a.looping);
    EXPECT_EQ(a.pitchBend, 0.0);
    EXPECT_EQ(a.pan, 0.0);
    EXPECT_EQ(a.soundSampleDataInfo.dataFormat, SoundSampleDataFormatNull);
    EXPECT_EQ(p->get3dGeometry().outerAudibleRadius, 40.0);
    EXPECT_EQ(p->get3dGeometry().audibleHeight, 40.0);
    EXPECT_EQ(driver->gmMidiDriver()->driverType(), SoundMidiDriverTypeGm);
    EXPECT_EQ(driver->dlsMidiDriver()->driverType(), SoundMidiDriverTypeDls);
    EXPECT_EQ(driver->gmMidiDriver()->errorStatus(), 0u);
    EXPECT_EQ(driver->gmMidiDriver()->numPlayers(), 1u);
    EXPECT_EQ(driver->dlsMidiDriver()->numPlayers(), 3u);
    End(driver);
}

TEST(MilesSoundDriverTest, AGeneralMidiSequenceSoundsInTheMixedFrames)
{
    auto* sink = new MemorySoundOutput;
    PoxMilesSoundDriver* driver = StartOn(sink);
    ASSERT_EQ(driver->errorStatus(), 0u);
    // The loudest sample of either side. Widening to int gives -32768 a magnitude, which s16 can't
    // hold.
    auto peak = [](const std::vector<s16>& frames) {
        int p = 0;
        for (s16 v : frames)
            p = std::max(p, std::abs(static_cast<int>(v)));
        return p;
    };
    // The mix is silent before the sequence starts, so the peak below comes from the note.
    EXPECT_EQ(peak(sink->mixFrames(4096)), 0);
    // Program 0 on channel 0: C4 for a quarter note.
    const std::vector<u8> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 15,
                                  0x00, 0xc0, 0x00, 0x00, 0x90, 0x3c, 0x64, 0x60, 0x80, 0x3c, 0x00, 0x00, 0xff, 0x2f,
                                  0x00};
    PixSoundMidiDriver* gm = driver->gmMidiDriver();
    SoundMidiAttrDesc a;
    a.midiSequenceId = gm->convertMidi(file.data(), static_cast<u32>(file.size()));
    ASSERT_NE(a.midiSequenceId, SoundMidiSequenceIdNull);
    a.looping = false;
    gm->player(0)->setAttributes(a);
    gm->player(0)->play();
    // 8,192 frames are about 0.19 seconds, well inside the half second the note is held.
    EXPECT_GT(peak(sink->mixFrames(8192)), 1000);
    End(driver);
}

// The DLS driver is silent until an instrument set is loaded; then its note sounds in the mix.
TEST(MilesSoundDriverTest, ANoteOnTheDlsDriverSoundsInTheMixOnceAnInstrumentSetIsLoaded)
{
    auto* sink = new MemorySoundOutput;
    PoxMilesSoundDriver* driver = StartOn(sink);
    ASSERT_EQ(driver->errorStatus(), 0u);
    // Program 0 on channel 0: C4 for a whole note.
    const std::vector<u8> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 16,
                                  0x00, 0xc0, 0x00, 0x00, 0x90, 0x3c, 0x64, 0x83, 0x00, 0x80, 0x3c, 0x00, 0x00, 0xff,
                                  0x2f, 0x00};
    PixSoundMidiDriver* dls = driver->dlsMidiDriver();
    SoundMidiAttrDesc a;
    a.midiSequenceId = dls->convertMidi(file.data(), static_cast<u32>(file.size()));
    ASSERT_NE(a.midiSequenceId, SoundMidiSequenceIdNull);
    a.looping = false;
    // The last of the three players, so the note goes through the channel mapping as well, from 0
    // to 10.
    dls->player(2)->setAttributes(a);
    dls->player(2)->play();
    EXPECT_EQ(Peak(sink->mixFrames(4096)), 0);

    const std::string image = DlsTestImage();
    dls->loadDls(image.data(), static_cast<u32>(image.size()));
    EXPECT_EQ(dls->errorStatus(), 0u);
    // Loading a set stops the players. The attributes from before still stand, so play is enough.
    dls->player(2)->play();
    EXPECT_GT(Peak(sink->mixFrames(8192)), 500);
    End(driver);
}

// The General MIDI SoundFont a setting names plays; one that does not load gives a line and the
// default SoundFont plays. The named sets are the test's instrument sets (SoundFonts to
// FluidSynth): one whose wave is silent tells the named set from the default one.
TEST(MilesSoundDriverTest, TheGeneralMidiSoundFontASettingNames)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("gm-setting-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    // From here the registry works on the test's folder; the settings below are written there, and
    // the null locations at the end undo it.
    OsRegistrySetLocations(folder.c_str(), nullptr);
    const std::string own = (folder / "own.dls").string();
    const std::string silent = (folder / "silent.dls").string();
    // The two sets differ in amplitude alone, so silence in the mix can come from nothing but the
    // silent set having been chosen.
    for (const auto& [path, amplitude] : {std::pair(own, s16(16000)), std::pair(silent, s16(0))}) {
        const std::string image = DlsTestImage(22050, 2205, 50, amplitude);
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before a driver opens it.
        std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    }
    const std::string missing = (folder / "missing.sf2").string();
    // Widens the path character by character, which is right as long as it is plain ASCII.
    const std::u16string missingLine =
        u"General MIDI SoundFont " + std::u16string(missing.begin(), missing.end()) + u" did not load; the default one plays.\n";
    const struct
    {
        const char* what;
        const std::string* setting;  // null: unset
        bool sounds;
        bool line;
    } cases[] = {
        {"unset: the default", nullptr, true, false},
        {"an audible named set", &own, true, false},
        {"a silent named set", &silent, false, false},
        {"a missing file: the default", &missing, true, true},
    };
    // The setting has to be in place before StartOn, because the SoundFont is loaded during the
    // start, where the line for a missing file also appears.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The size counts the closing zero, as the registry's string type expects.
        if (c.setting != nullptr)
            ASSERT_EQ(OsRegistrySetValue(OsRegistryRoot::CurrentUser, GmSoundFontKey, GmSoundFontValue,
                                         OsRegistryTypeString, c.setting->c_str(),
                                         static_cast<u32>(c.setting->size() + 1)),
                      OsRegistryOk);
        else
            OsRegistryDeleteValue(OsRegistryRoot::CurrentUser, GmSoundFontKey, GmSoundFontValue);
        TestLogCapture log(u"Sound");
        auto* sink = new MemorySoundOutput;
        PoxMilesSoundDriver* driver = StartOn(sink);
        EXPECT_EQ(driver->errorStatus(), 0u);
        // Checked in both directions: a set that loads, or no setting at all, must not give the
        // line.
        EXPECT_EQ(log.has(missingLine, 3), c.line);
        // Program 0 on channel 0, then C4 for a quarter note.
        const std::vector<u8> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0,
                                      15, 0x00, 0xc0, 0x00, 0x00, 0x90, 0x3c, 0x64, 0x60, 0x80, 0x3c, 0x00, 0x00,
                                      0xff, 0x2f, 0x00};
        PixSoundMidiDriver* gm = driver->gmMidiDriver();
        SoundMidiAttrDesc a;
        a.midiSequenceId = gm->convertMidi(file.data(), static_cast<u32>(file.size()));
        // One pass of the quarter note is enough, as the 8,192 frames mixed below end before it
        // does.
        a.looping = false;
        gm->player(0)->setAttributes(a);
        gm->player(0)->play();
        const int peak = Peak(sink->mixFrames(8192));
        if (c.sounds)
            EXPECT_GT(peak, 300);
        else
            EXPECT_EQ(peak, 0);
        End(driver);
    }
    // The registry leaves the folder before the folder is deleted.
    OsRegistrySetLocations(nullptr, nullptr);
    std::filesystem::remove_all(folder);
}

TEST(MilesSoundDriverTest, ASecondDriverFailsWhileOneRunsAndTheFirstCanBeShutDown)
{
    TestLogCapture log(u"Sound");
    PoxMilesSoundDriver* first = StartOn(new MemorySoundOutput);
    auto* secondSink = new MemorySoundOutput;
    PoxMilesSoundDriver* second = StartOn(secondSink);
    EXPECT_EQ(second->errorStatus(), 1u);
    // The running driver is noticed before the output is touched, so the second one never opens
    // its device.
    EXPECT_EQ(secondSink->opens, 0);
    EXPECT_TRUE(log.has(u"Sound driver alread existed according to static variable\n", 3));
    // Ending the failed driver must not disturb the running one, which the shutdown below still
    // finds.
    End(second);

    // Takes no driver and so acts on the one that is running. It freezes the driver and takes its
    // voices away but doesn't delete it: first is still read below and needs its own End.
    ShutdownSound();
    EXPECT_EQ(first->runMode(), RunModeFrozen);
    EXPECT_EQ(first->sampleDriver()->numPlayers(), 0u);
    // With the first shut down a new one starts.
    PoxMilesSoundDriver* third = StartOn(new MemorySoundOutput);
    EXPECT_EQ(third->errorStatus(), 0u);
    End(third);
    // Freezes a driver that is already frozen, after another has come and gone, and then deletes
    // it.
    End(first);
}

TEST(MilesSoundDriverTest, ADriverWithoutADeviceFailsWithStatusOne)
{
    const char* names[] = {"memory", "sdl"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        TestLogCapture log(u"Sound");
        PixSoundOutput* output;
        if (std::string(name) == "memory") {
            auto* sink = new MemorySoundOutput;
            // Makes the sink fail to open, as a machine without a sound card would.
            sink->refuse = true;
            output = sink;
        } else {
            // SDL fails on its own here, since it has no audio driver of that name.
            output = NewSdlSoundOutput("no-such-driver");
        }
        PoxMilesSoundDriver* driver = StartOn(output);
        EXPECT_EQ(driver->errorStatus(), 1u);
        EXPECT_TRUE(log.has(u"ailSampleDriver was returned NULL: sound card might be disabled?\n", 3));
        EXPECT_EQ(driver->sampleDriver()->numPlayers(), 0u);
        End(driver);
        // Nothing of it is left running.
        PoxMilesSoundDriver* next = StartOn(new MemorySoundOutput);
        EXPECT_EQ(next->errorStatus(), 0u);
        End(next);
    }
}

// One source position with the volume and pan expected for it. Pan runs from -1, left, to 1,
// right, and v is the voice's own volume before distance and direction reduce it.
struct PlaceCase
{
    const char* what;
    Triple pos;
    double radius;
    double v;
    double volume;
    double pan;
};

TEST(MilesSoundDriverTest, ThreeDimensionalVolumeAndPan)
{
    // The listener looks along -z, x to the right.
    const PlaceCase cases[] = {
        {"at 99.5 per cent of the radius", Triple(0, 0, -39.8), 40, 1, 0, 0},
        {"beyond the radius", Triple(0, 0, 50), 40, 1, 0, 0},
        {"ahead at half the radius", Triple(0, 0, -20), 40, 1, 0.5, 0},
        {"behind at half the radius", Triple(0, 0, 20), 40, 1, 0.3, 0},
        // rear 0.2, t 0.5, a = 1 - 0.8 * 0.5 = 0.6, p = 0.7, volume 0.8 / 1.3.
        {"right at half the radius", Triple(20, 0, 0), 40, 1, 0.8 / 1.3, 0.7},
        {"left at half the radius", Triple(-20, 0, 0), 40, 1, 0.8 / 1.3, -0.7},
        // Quiet near its edge: a = 1 - 0.8 * 0.05 * 0.1 = 0.996, spread 0.79.
        {"quiet, right, near the edge", Triple(38, 0, 0), 40, 0.1, 2 * 0.004 / (2 - 0.79), 0.79},
        // Loud and near: a = 1 - 0.8 * 0.9 = 0.28, so the spread 0.62 is limited to 2a = 0.56.
        {"loud, right, near", Triple(4, 0, 0), 40, 1, 1, 0.56},
        // a = 1 - 0.8 * 0.9 * 0.01 = 0.9928, spread 0.62 stays below 2a.
        {"very quiet, right, near", Triple(4, 0, 0), 40, 0.01, 2 * (1 - 0.9928) / (2 - 0.62), 0.62},
        {"on the listener, volume 0.4", Triple(0, 0, 0), 40, 0.4, 0.4, 0},
        {"on the listener, volume 3", Triple(1e-13, 0, 0), 40, 3, 1, 0},
        {"on the listener, volume -1", Triple(0, 0, 0), 40, -1, 0, 0},
    };
    // With t the distance over the radius, a side source has the spread p = 0.6 + 0.2 t, limited
    // to 2a, and the volume 2 (1 - a) / (2 - p). At half the radius p is 0.7 and the volume 2 x
    // 0.4 / 1.3. Ahead and behind the pan is 0, which leaves 1 - a: 0.5 in front, and 0.3 behind,
    // where the rear part is 0.4. On the listener the volume is v held to 0..1.
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Neither result can be -9, so a value the function forgot to write fails the comparison.
        double volume = -9;
        double pan = -9;
        SoundVolumeAndPanIn3d(c.pos, c.radius, c.v, &volume, &pan);
        EXPECT_NEAR(volume, c.volume, 1e-12);
        EXPECT_NEAR(pan, c.pan, 1e-12);
    }
}

TEST(MilesSoundDriverTest, ASoundOnTheRightNeverPansFurtherThanTwiceItsAttenuation)
{
    // The source stands one unit ahead and x to the right. The furthest, about 39.01 away, is
    // still inside the 99.5 per cent of the radius at which the sound is cut off, so a pan is
    // always expected.
    for (double v : {1.0, 0.5, 0.1, 0.01, 0.001}) {
        for (double x : {1.0, 5.0, 15.0, 30.0, 39.0}) {
            double volume = 0;
            double pan = 0;
            SoundVolumeAndPanIn3d(Triple(x, 0, -1), 40, v, &volume, &pan);
            const double d = std::sqrt(x * x + 1);
            const double t = d / 40;
            // 1 / d is the cosine of the angle from straight ahead, so the rear part grows from 0
            // in front to 0.2 at the side. For x = 1 and v = 1, a is about 0.092, so the pan may
            // reach 0.184, far less than the spread of about 0.61.
            const double a = 1 - (1 - (0.2 - 0.2 / d)) * (1 - t) * v;
            EXPECT_GT(pan, 0) << v << " " << x;
            // The small allowance is for rounding where the limit itself is the result.
            EXPECT_LE(pan, 2 * a + 1e-15) << v << " " << x;
        }
    }
}

// A 3-D voice placed relative to the listener's position and orientation, heard through the mixer.
TEST(MilesSoundDriverTest, AThreeDimensionalVoiceFollowsTheListener)
{
    // A constant wave, looped, gives the same output wherever the voice has got to, so volume
    // changes show directly in the samples.
    const std::vector<s16> samples(64, 10000);
    PlayableSoundFile* record = nullptr;
    u32 length = 0;
    const std::string wave = Wave16(1, 44100, samples);
    NewPlayableSoundFileFromFileImageAndName(wave.data(), static_cast<u32>(wave.size()), StringId(u"s.wav"), 2, &record,
                                             &length);
    auto* sink = new MemorySoundOutput;
    PoxMilesSoundDriver* driver = StartOn(sink);
    PixSoundSampleDriver* samplesDriver = driver->sampleDriver();
    // The listener at (100, 0, 100), turned a quarter to the left: its -z points to world -x.
    samplesDriver->setListenerPosition(Triple(100, 0, 100));
    FastOri turned;
    turned.setAxisAngle(Triple(0, 1, 0), 90);
    samplesDriver->setListenerOrientation(turned);
    PixSoundSamplePlayer* p = samplesDriver->player(5);
    p->setSampleDataInfo(record->info);
    p->setSoundMode(SoundMode3d);
    p->setLooping(true);
    // Half the radius behind the listener.
    p->set3dPositionAndRange(Triple(120, 0, 100), Triple(0, 0, 0), 40);
    p->play();
    std::vector<s16> got = sink->mixFrames(4);
    // A centred voice puts half its level on each side: 0.5 x 0.3 x 10000 = 1500. The sum is done
    // in float and rounded with lrint so that it comes out to the exact sample.
    EXPECT_EQ(got[0], std::lrint(static_cast<float>(0.5 * 0.3) * 10000.0f));
    EXPECT_EQ(got[1], std::lrint(static_cast<float>(0.5 * 0.3) * 10000.0f));

    // Moved ahead: the next step hands the mixer the new volume.
    p->set3dPositionAndRange(Triple(80, 0, 100), Triple(0, 0, 0), 40);
    samplesDriver->step();
    got = sink->mixFrames(4);
    // Ahead at half the radius the volume is 0.5, so each side gets 2500.
    EXPECT_EQ(got[0], std::lrint(static_cast<float>(0.5 * 0.5) * 10000.0f));

    // Another mode is silent.
    p->setSoundMode(SoundModeNull);
    samplesDriver->step();
    got = sink->mixFrames(4);
    EXPECT_EQ(got, std::vector<s16>(8, 0));
    // The driver goes before the record, whose samples its voice was given.
    End(driver);
    FreePlayableSoundFile(record);
}

TEST(MilesSoundDriverTest, ANamedFileNoReaderUnderstandsIsSilentAfterTwoLines)
{
    TestLogCapture log(u"Sound");
    PlayableSoundFile* record = nullptr;
    u32 length = 0;
    const std::string image = "not a sound";
    NewPlayableSoundFileFromFileImageAndName(image.data(), static_cast<u32>(image.size()), StringId(u"noise.mp3"), 2,
                                             &record, &length);
    // Fatal, because the rest is about files the driver must read by name and makes no sense for
    // another format.
    ASSERT_EQ(record->info.dataFormat, SoundSampleDataFormatNamedSampleFile);
    auto* sink = new MemorySoundOutput;
    PoxMilesSoundDriver* driver = StartOn(sink);
    PixSoundSamplePlayer* p = driver->sampleDriver()->player(0);
    p->setSampleDataInfo(record->info);
    // The first line comes when the voice is given the file, as its frequency is looked up then;
    // the second waits for play.
    EXPECT_TRUE(log.has(u"tag=03000052 Sound file failed to parse for frequency\n", 2));
    p->play();
    EXPECT_TRUE(log.has(u"tag=3ee8ec1a Sound file failed to parse: noise.mp3.\n", 2));
    // A failed play leaves the voice stopped, so code waiting for the end of the sound doesn't
    // wait for ever.
    EXPECT_EQ(p->playState(), SoundPlayStateStopped);
    EXPECT_EQ(sink->mixFrames(16), std::vector<s16>(32, 0));
    End(driver);
    FreePlayableSoundFile(record);
}

TEST(MilesSoundDriverTest, ANamedWaveFilePlaysAtItsOwnRate)
{
    // 22,050 Hz: each source frame lasts two output frames, the second halfway to the next.
    const std::vector<s16> samples = {0, 1000, 2000, 3000};
    const std::string wave = Wave16(1, 22050, samples);
    PlayableSoundFile* record = nullptr;
    u32 length = 0;
    NewPlayableSoundFileFromFileImageAndName(wave.data(), static_cast<u32>(wave.size()), StringId(u"named.wav"), 1,
                                             &record, &length);
    ASSERT_EQ(record->info.dataFormat, SoundSampleDataFormatNamedSampleFile);
    auto* sink = new MemorySoundOutput;
    PoxMilesSoundDriver* driver = StartOn(sink);
    PixSoundSamplePlayer* p = driver->sampleDriver()->player(0);
    p->setSampleDataInfo(record->info);
    // Voices loop by default; without this the last frame below would not be silent.
    p->setLooping(false);
    p->setVolume(1.0);
    // Fully right, so that the right side carries the samples at full level and the left must be
    // zero.
    p->setPan(1.0);
    p->play();
    const std::vector<s16> got = sink->mixFrames(9);
    // Between 0 and 1000 lies 500, and so on. The last source frame has no next one to move
    // towards, so 3000 is held for its second output frame, and then the voice is over.
    const std::vector<s16> right = {0, 500, 1000, 1500, 2000, 2500, 3000, 3000, 0};
    for (size_t i = 0; i < right.size(); ++i) {
        EXPECT_EQ(got[2 * i], 0) << i;
        EXPECT_EQ(got[2 * i + 1], right[i]) << i;
    }
    End(driver);
    FreePlayableSoundFile(record);
}

TEST(MilesSoundDriverTest, AReleasedRecordSilencesItsVoiceAndIsFreedAtTheNextStep)
{
    const std::string wave = Wave16(1, 44100, std::vector<s16>(100, 20000));
    PlayableSoundFile* record = nullptr;
    u32 length = 0;
    NewPlayableSoundFileFromFileImageAndName(wave.data(), static_cast<u32>(wave.size()), StringId(u"r.wav"), 2, &record,
                                             &length);
    auto* sink = new MemorySoundOutput;
    PoxMilesSoundDriver* driver = StartOn(sink);
    PixSoundSamplePlayer* p = driver->sampleDriver()->player(0);
    p->setSampleDataInfo(record->info);
    p->play();
    // 20000 on a centred voice is 10000 a side: the voice is reading the record when it is
    // released.
    EXPECT_EQ(sink->mixFrames(1)[0], 10000);
    // The sanitizers see a read of freed memory, should the mixer still read it.
    ReleasePlayableSoundFile(record);
    driver->sampleDriver()->step();
    EXPECT_EQ(sink->mixFrames(4), std::vector<s16>(8, 0));
    End(driver);
}

// Reads the bytes unchanged, zeros and line ends included. A file that can't be opened gives an
// empty string.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// SDL2's "disk" driver writes what it pulls to a file: past the silence written before the voice
// started, the bytes are those the memory sink mixes for the same scene.
TEST(MilesSoundDriverTest, SdlWritesWhatTheMemorySinkMixes)
{
    // A writable array, because mkdtemp puts the name it chose in place of the X's.
    char pattern[] = "/tmp/zamta-sdl-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir(pattern);
    const std::filesystem::path file = dir / "out.raw";
    // SDL reads these variables when it opens the device, so they are set before the driver
    // starts. The short delay lets the disk driver run faster than a real device would.
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);

    std::vector<s16> samples;
    // Neighbouring samples jump by thousands, so a lost, doubled or shifted frame changes the
    // bytes. The values stay between -4000 and 6000 and fit an s16.
    for (int i = 0; i < 3000; ++i)
        samples.push_back(static_cast<s16>(((i * 37) % 2001) - 1000 + (i % 2 == 0 ? 5000 : -3000)));
    const std::string wave = Wave16(1, 32000, samples);
    PlayableSoundFile* record = nullptr;
    u32 length = 0;
    NewPlayableSoundFileFromFileImageAndName(wave.data(), static_cast<u32>(wave.size()), StringId(u"d.wav"), 2, &record,
                                             &length);
    // Shared by both drivers, since the byte comparison holds only if the voices are set up alike.
    // Rate, pitch bend, volume and pan all differ from their plain values, so each stage of the
    // mixing takes part.
    auto scene = [&](PixSoundSamplePlayer* p) {
        p->setSampleDataInfo(record->info);
        p->setLooping(false);
        p->setVolume(0.7);
        p->setPan(-0.25);
        p->setPitchBend(0.2);
        p->play();
    };

    auto* sink = new MemorySoundOutput;
    PoxMilesSoundDriver* memory = StartOn(sink);
    scene(memory->sampleDriver()->player(0));
    const std::vector<s16> mixed = sink->mixFrames(4 * SoundMixer::BufferFrames);
    // Must come before the SDL driver starts, as a second driver is refused while one runs.
    End(memory);

    PoxMilesSoundDriver* sdl = StartOn(NewSdlSoundOutput("disk"));
    ASSERT_EQ(sdl->errorStatus(), 0u);
    PixSoundSamplePlayer* p = sdl->sampleDriver()->player(0);
    scene(p);
    // Bounded wait until the voice has ended and the mixer said so.
    for (int i = 0; i < 2000 && p->playState() != SoundPlayStateStopped; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        sdl->sampleDriver()->step();
    }
    EXPECT_EQ(p->playState(), SoundPlayStateStopped);
    // Closes the device, so the file is finished before it is read below.
    End(sdl);
    FreePlayableSoundFile(record);
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");

    const std::string bytes = ReadAll(file);
    std::filesystem::remove_all(dir);
    // Two channels of two bytes each make four bytes a frame.
    const size_t bufferBytes = SoundMixer::BufferFrames * 4;
    ASSERT_EQ(bytes.size() % bufferBytes, 0u);
    size_t at = 0;
    // Skips whole silent buffers: a voice starts at the beginning of a buffer, so the first one
    // with sound in it is where the scene begins. The size is tested first to keep the comparison
    // inside the file.
    while (at < bytes.size() && bytes.compare(at, bufferBytes, std::string(bufferBytes, '\0')) == 0)
        at += bufferBytes;
    const std::string expected(reinterpret_cast<const char*>(mixed.data()), mixed.size() * 2);
    // The file is a whole number of buffers, so at can't pass its end and the unsigned difference
    // can't wrap.
    ASSERT_GE(bytes.size() - at, expected.size());
    // Comparing to a truth value keeps the raw bytes out of the failure message.
    EXPECT_EQ(bytes.substr(at, expected.size()) == expected, true);
}

// SDL2's "disk" driver captures from a file: the running driver's capture device fills a ring with
// the file's samples at the rate asked; without a running driver no capture opens.
TEST(MilesSoundDriverTest, TheRunningDriversCaptureFillsARingFromTheDevice)
{
    // Room for 45 seconds, so that a slow test machine does not wrap it.
    SoundCaptureRing ring(4000000);
    // Tried before a driver is started, and the same call succeeds below once one is running.
    EXPECT_EQ(OpenRunningSoundCapture(44100, &ring), nullptr);

    char pattern[] = "/tmp/zamta-sdl-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir(pattern);
    const std::vector<s16> samples = Ramp(6000, -24000, 8);
    // The temporary stream closes with this statement, so SDL finds the whole file.
    std::ofstream(dir / "in.raw", std::ios::binary) << Samples16(samples);
    // The driver's playback device writes to a file as well, so it needs a place in the test's
    // folder too.
    setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
    setenv("SDL_DISKAUDIOFILEIN", (dir / "in.raw").c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);

    PoxMilesSoundDriver* sdl = StartOn(NewSdlSoundOutput("disk"));
    ASSERT_EQ(sdl->errorStatus(), 0u);
    PixSoundCapture* capture = OpenRunningSoundCapture(44100, &ring);
    ASSERT_NE(capture, nullptr);
    // Bounded wait for the first 4,096 samples.
    for (int i = 0; i < 2000 && ring.cursor() < 8192; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(ring.cursor(), 8192u);
    // Below the ring's size, so it has not wrapped and position 0 still holds the first sample
    // captured.
    ASSERT_LT(ring.cursor(), 3000000u);
    std::string got(8192, '\0');
    ring.copyOut(0, reinterpret_cast<u8*>(got.data()), 8192);
    // The capture belongs to the running driver's device and fills the ring, so it is closed
    // before the driver ends and before the ring goes out of scope.
    delete capture;
    End(sdl);
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIOFILEIN");
    unsetenv("SDL_DISKAUDIODELAY");
    std::filesystem::remove_all(dir);
    // Compared after the clean-up, so a mismatch leaves neither the folder nor the variables
    // behind.
    EXPECT_EQ(got == Samples16(samples).substr(0, 8192), true);
}

}  // namespace
