// The messenger's sound services as the application's registry makes them: the device's drivers
// when SDL2 opens one (its "disk" driver here), nothing without one; the sound manager over the
// published sample driver; the interface sounds played through the manager's UI sound player.
#include "ImSoundService/ImSoundService.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Im/ImServices.h"
#include "MemFileSystem.h"
#include "NullSoundManager3.h"
#include "Sound/PixSoundAssetManager2.h"
#include "ScopedVariable.h"
#include "SoundDriver/SoundDrivers.h"
#include "SoundDriver/StubSoundDriver.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The environment is deleted in the destructor's body, while the queue and the file system lent to
// it are still there.
struct ImSoundServiceTest : ::testing::Test
{
    ImSoundServiceTest() { store = NewHashingEnvironment(); }
    ~ImSoundServiceTest() override { store->deleteMe(); }

    // Each call builds a new context over the same environment, queue and files, so services
    // configured separately share them.
    ImServiceContext context()
    {
        ImServiceContext c;
        c.environment = store->environment();
        c.eventQueue = vq.queue();
        c.resourcesFileSystem = &fs;
        c.ownerName = u"ImApp";
        return c;
    }

    PoxHashingEnvironment* store;
    VirtualQueue vq;
    MemFileSystem fs;
};

TEST_F(ImSoundServiceTest, BothServicesFillTheirSlots)
{
    EXPECT_EQ(ImServiceFactoryOf(ImServiceSound), &NewImSoundService);
    EXPECT_EQ(ImServiceFactoryOf(ImServiceUiSounds), &NewImUiSoundService);
}

TEST_F(ImSoundServiceTest, AnOpenedDevicePublishesTheDriversAndTheManagerRunsOverThem)
{
    // The process id in the name keeps test runs going on at the same time from writing to one
    // file.
    const std::string file =
        (std::filesystem::temp_directory_path() / ("zamta-imsound-" + std::to_string(getpid()) + ".raw")).string();
    // SDL reads these variables when audio is opened, so they must be set before configure. The
    // disk driver writes the samples to the named file, and the test needs no sound card.
    ScopedVariable driverName("SDL_AUDIODRIVER", "disk");
    ScopedVariable output("SDL_DISKAUDIOFILE", file.c_str());
    PixEnvironment* env = store->environment();
    PixImService* service = NewImSoundService();
    service->configure(context());
    ASSERT_NE(GetSoundSampleDriver(env), nullptr);
    EXPECT_EQ(GetSoundSampleDriver(env)->numPlayers(), 20u);
    ASSERT_NE(GetGmSoundMidiDriver(env), nullptr);
    EXPECT_EQ(GetGmSoundMidiDriver(env)->driverType(), SoundMidiDriverTypeGm);
    EXPECT_EQ(GetDlsSoundMidiDriver(env)->driverType(), SoundMidiDriverTypeDls);
    // Configure alone publishes just the drivers; the manager and the script sound faces wait for
    // setOperating.
    EXPECT_EQ(GetSoundManager3(env), nullptr);
    EXPECT_EQ(GetSoundAssetManager2(env), nullptr);
    service->setOperating();
    PixSoundManager3* sounds = GetSoundManager3(env);
    ASSERT_NE(sounds, nullptr);
    ASSERT_NE(sounds->uiSoundPlayer(), nullptr);
    // The script sound faces stream through the device.
    PixSoundAssetManager2* assets = GetSoundAssetManager2(env);
    ASSERT_NE(assets, nullptr);
    // The caller owns the player and deletes it before release takes away the manager and the
    // device beneath it.
    PiStreamingSoundPlayer* music = assets->makeStreamingSoundPlayer(SoundFormatPcmCD, SoundModeDirect, 0);
    ASSERT_NE(music, nullptr) << "a player without a window";
    delete music;
    // Runs the manager and the drivers a few times over the open device; nothing is compared, the
    // steps only have to complete.
    for (int i = 0; i < 3; ++i)
        service->step();
    service->release();
    EXPECT_EQ(GetSoundAssetManager2(env), nullptr);
    EXPECT_EQ(GetSoundManager3(env), nullptr);
    EXPECT_EQ(GetSoundSampleDriver(env), nullptr);
    EXPECT_EQ(GetGmSoundMidiDriver(env), nullptr);
    EXPECT_EQ(GetDlsSoundMidiDriver(env), nullptr);
    // Removed after release, once the device that writes to it has been shut.
    std::filesystem::remove(file);
}

// Without a device nothing is published by the service; over the silent drivers the
// application publishes then, the manager still runs.
TEST_F(ImSoundServiceTest, WithoutADeviceNothingIsPublishedAndTheManagerRunsOnTheSilentDrivers)
{
    // SDL has no driver of this name, so opening fails even on a machine with a working sound
    // card.
    ScopedVariable driverName("SDL_AUDIODRIVER", "zamta-no-device");
    // Made before configure, which is where the message is logged.
    TestLogCapture log(u"Sound");
    PixEnvironment* env = store->environment();
    PixImService* service = NewImSoundService();
    service->configure(context());
    EXPECT_TRUE(log.has(u"ailSampleDriver was returned NULL: sound card might be disabled?\n", 3));
    EXPECT_EQ(GetSoundSampleDriver(env), nullptr);
    EXPECT_EQ(GetGmSoundMidiDriver(env), nullptr);
    // Plays the application's part. It has to come between configure and setOperating, because the
    // manager takes its sample driver from the environment at that moment.
    SilentSoundDrivers silent = PublishSilentSoundDrivers(env);
    service->setOperating();
    ASSERT_NE(GetSoundManager3(env), nullptr);
    ASSERT_NE(GetSoundAssetManager2(env), nullptr);
    // The manager exists over the silent drivers, but music needs a real device, so the result is
    // null and there is nothing to delete.
    EXPECT_EQ(GetSoundAssetManager2(env)->makeStreamingSoundPlayer(SoundFormatPcmCD, SoundModeDirect, 0), nullptr)
        << "no device, no music player";
    EXPECT_EQ(GetSoundAssetManager2(env)->makeStreamingSoundRecorder(SoundFormatPcmCD, 1.0f), nullptr);
    service->step();
    service->release();
    EXPECT_EQ(GetSoundManager3(env), nullptr);
    // The service's own driver was dropped when it failed to open, so release must not clear the
    // variables that now hold someone else's drivers.
    EXPECT_NE(GetSoundSampleDriver(env), nullptr) << "the silent drivers are the application's";
    ReleaseSilentSoundDrivers(env, &silent);
}

// Stands in for the manager and its UI sound player at once: uiSoundPlayer returns the object
// itself, so a selector takes the same path through the environment as in real use. The other
// overrides are empty because only playFromQuery is under test.
struct SelectorRecorder final : NullSoundManager3, PixUISoundPlayer
{
    PixUISoundPlayer* uiSoundPlayer() override { return this; }
    void playGenericTablePan(int, double, s32) override {}
    void playGeneric(int, double, double) override {}
    void playTyping(int, double) override {}
    void playSpecial(int, double, bool) override {}
    void playFromQuery(const PoxHttpQuery* query) override
    {
        u64 selector = 0;
        // A query without the parameter ends the function here, so nothing is recorded and the
        // comparison in the test fails as well.
        ASSERT_TRUE(query->numericValue(u"uisoundselector", &selector));
        selectors.push_back(static_cast<int>(selector));
    }
    void setEnvironment(PixEnvironment*) override {}
    void loadSounds() override {}
    void playMenuSound(int, int) override {}
    double volumeFactor() override { return 1.0; }
    std::vector<int> selectors;
};

TEST_F(ImSoundServiceTest, TheSessionsSelectorsReachTheUiSoundPlayer)
{
    PixEnvironment* env = store->environment();
    PixImService* service = NewImUiSoundService();
    service->configure(context());
    // No manager is published yet, so this call must be dropped without harm. It leaves no trace:
    // of the three calls only the last two are recorded, giving 4107 and 4106 in that order.
    service->playUiSound(4107);
    SelectorRecorder recorder;
    SetSoundManager3(env, &recorder);
    service->playUiSound(4107);
    service->playUiSound(4106);
    EXPECT_EQ(recorder.selectors, (std::vector<int>{4107, 4106}));
    // The recorder is a local object, so the environment must let go of it before the test
    // returns.
    SetSoundManager3(env, nullptr);
    service->release();
}

}  // namespace
