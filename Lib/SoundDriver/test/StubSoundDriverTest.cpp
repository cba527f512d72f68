// The silent driver's faces and the drivers' places in the environment.
#include "SoundDriver/SoundDrivers.h"
#include "SoundDriver/StubSoundDriver.h"

#include "Env/PoxHashingEnvironment.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"

#include <gtest/gtest.h>

namespace {

// One row: the kind set on the driver and the kind its MIDI face must then report.
struct KindCase
{
    SoundMidiDriverType given;
    SoundMidiDriverType reported;
};

TEST(StubSoundDriverTest, TheMidiFaceReportsTheKindGivenAndHasNoPlayers)
{
    // Gm is also the kind of a fresh driver, so the Dls row is the one that shows
    // setMidiDriverType takes effect.
    const KindCase cases[] = {
        {SoundMidiDriverTypeGm, SoundMidiDriverTypeGm},
        {SoundMidiDriverTypeDls, SoundMidiDriverTypeDls},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.given);
        PoxStubSoundDriver* driver = NewStubSoundDriver();
        // The kind is set while the driver is still frozen and read back once it operates.
        EXPECT_EQ(driver->runMode(), RunModeFrozen);
        driver->setMidiDriverType(c.given);
        driver->setRunMode(RunModeOperating);
        PixSoundMidiDriver* midi = driver->midiDriver();
        ASSERT_NE(midi, nullptr);
        EXPECT_EQ(midi->driverType(), c.reported);
        EXPECT_EQ(midi->errorStatus(), 0u);
        EXPECT_EQ(midi->numPlayers(), 0u);
        EXPECT_EQ(midi->player(0), nullptr);
        const char image[] = "MThd";
        // sizeof counts the closing zero, so the five bytes passed are a bare tag and no usable
        // image.
        midi->loadDls(image, sizeof image);
        EXPECT_EQ(midi->errorStatus(), 0u) << "a silent driver loads nothing and stays usable";
        EXPECT_EQ(midi->convertMidi(image, sizeof image), SoundMidiSequenceIdNull);
        // From here to step() nothing is compared: the calls pass by returning.
        midi->setListenerPosition(Triple(1, 2, 3));
        midi->setListenerOrientation(FastOri());
        midi->setMasterVolume(0.5);
        midi->step();
        driver->setRunMode(RunModeFrozen);
        driver->deleteMe();
    }
}

TEST(StubSoundDriverTest, AResetDriverIsGeneralMidiAgain)
{
    PoxStubSoundDriver* driver = NewStubSoundDriver();
    EXPECT_EQ(driver->midiDriver()->driverType(), SoundMidiDriverTypeGm);
    driver->setMidiDriverType(SoundMidiDriverTypeDls);
    driver->setRunMode(RunModeOperating);
    // Goes from Operating straight to Reboot, without a stop at Frozen; the kind must fall back
    // from Dls to the Gm checked at the start.
    driver->setRunMode(RunModeReboot);
    EXPECT_EQ(driver->midiDriver()->driverType(), SoundMidiDriverTypeGm);
    driver->deleteMe();
}

TEST(StubSoundDriverTest, TheSampleFaceHasNoVoices)
{
    // The run mode is left as created, so the sample face must answer before the driver operates.
    PoxStubSoundDriver* driver = NewStubSoundDriver();
    PixSoundSampleDriver* sample = driver->sampleDriver();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->numPlayers(), 0u);
    EXPECT_EQ(sample->player(0), nullptr);
    EXPECT_EQ(sample->cpuLoad(), 0.0);
    sample->setListenerVelocity(Triple(0, 0, 1));
    sample->setVolumeScale(0.25);
    sample->step();
    driver->deleteMe();
}

TEST(SoundDriversTest, EachDriverHasItsOwnPlaceInTheEnvironment)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    EXPECT_EQ(GetSoundSampleDriver(env), nullptr);
    EXPECT_EQ(GetDlsSoundMidiDriver(env), nullptr);
    EXPECT_EQ(GetGmSoundMidiDriver(env), nullptr);

    // Two drivers give two distinct MIDI faces, so a Put or Get that mixed up the Gm and Dls
    // places would return the wrong pointer.
    PoxStubSoundDriver* gm = NewStubSoundDriver();
    PoxStubSoundDriver* dls = NewStubSoundDriver();
    dls->setMidiDriverType(SoundMidiDriverTypeDls);
    PutGmSoundMidiDriver(gm->midiDriver(), env);
    PutDlsSoundMidiDriver(dls->midiDriver(), env);
    PutSoundSampleDriver(dls->sampleDriver(), env);
    EXPECT_EQ(GetGmSoundMidiDriver(env), gm->midiDriver());
    EXPECT_EQ(GetDlsSoundMidiDriver(env), dls->midiDriver());
    EXPECT_EQ(GetSoundSampleDriver(env), dls->sampleDriver());
    // Reading by name pins the three variable names, which other code may use without these
    // helpers.
    EXPECT_EQ(env->variable(StringId(u"GmSoundMidiDriver")), gm->midiDriver());
    EXPECT_EQ(env->variable(StringId(u"DlsSoundMidiDriver")), dls->midiDriver());
    EXPECT_EQ(env->variable(StringId(u"SoundSampleDriver")), dls->sampleDriver());

    // Storing null empties a place again, and a null environment reads as an empty one.
    PutGmSoundMidiDriver(nullptr, env);
    EXPECT_EQ(GetGmSoundMidiDriver(env), nullptr);
    EXPECT_EQ(GetSoundSampleDriver(nullptr), nullptr);
    gm->deleteMe();
    dls->deleteMe();
    store->deleteMe();
}

}  // namespace
