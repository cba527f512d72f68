// SDL2's audio device leaves the process's signal handling alone: opening it takes over no quit
// signal that the program has not handled itself.
#include "SoundDriver/PixSoundOutput.h"
#include "SoundDriver/SoundMixer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

bool DefaultHandler(int signal)
{
    struct sigaction now = {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler == SIG_DFL;
}

TEST(SdlSoundOutputTest, OpeningTheDeviceTakesOverNoQuitSignal)
{
    ASSERT_TRUE(DefaultHandler(SIGINT));
    ASSERT_TRUE(DefaultHandler(SIGTERM));
    // The default device, as the applications open it, through SDL2's "disk" driver.
    const std::string previous = getenv("SDL_AUDIODRIVER") != nullptr ? getenv("SDL_AUDIODRIVER") : "";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    SoundMixer mixer(2);
    std::unique_ptr<PixSoundOutput> output(NewSdlSoundOutput());
    ASSERT_TRUE(output->open(&mixer));
    EXPECT_TRUE(DefaultHandler(SIGINT));
    EXPECT_TRUE(DefaultHandler(SIGTERM));
    output->close();
    unsetenv("SDL_DISKAUDIOFILE");
    setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
}

// The default capture device's name: none from an audio driver that does not start; the "disk"
// driver has one capture device, its default.
TEST(SdlSoundOutputTest, TheDefaultCaptureDeviceIsNamedByTheDriverThatStarts)
{
    EXPECT_EQ(SdlDefaultCaptureDeviceName("no-such-driver"), "");
    setenv("SDL_DISKAUDIOFILEIN", "/dev/zero", 1);
    EXPECT_NE(SdlDefaultCaptureDeviceName("disk"), "");
    unsetenv("SDL_DISKAUDIOFILEIN");
}

}  // namespace
