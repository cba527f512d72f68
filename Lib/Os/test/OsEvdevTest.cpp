#include "Os/OsEvdev.h"

#include <gtest/gtest.h>

#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// Stands in for the kernel's answers: each file names what its device reports ("ff": force feedback
// with a constant force; "keys": buttons only; anything else: no evdev device at all), and the
// description is made with libevdev from that.
libevdev* describeFromFile(int fd)
{
    char text[16] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    const std::string kind(text, n > 0 ? static_cast<size_t>(n) : 0);
    if (kind != "ff" && kind != "keys")
        return nullptr;
    libevdev* device = libevdev_new();
    libevdev_enable_event_code(device, EV_KEY, BTN_TRIGGER, nullptr);
    if (kind == "ff")
        libevdev_enable_event_code(device, EV_FF, FF_CONSTANT, nullptr);
    return device;
}

std::string openedPath(int fd)
{
    std::error_code ec;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}

size_t openDescriptors()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

class EvdevDiscovery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("evdev-discovery-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void device(const std::string& name, const std::string& kind) { std::ofstream(dir_ / name) << kind; }
    int find() { return OsEvdevOpenForceFeedbackIn(dir_.c_str(), describeFromFile); }

    fs::path dir_;
};

}  // namespace

TEST_F(EvdevDiscovery, PicksTheFirstDeviceReportingForceFeedbackInNumberOrder)
{
    device("event0", "keys");
    device("event1", "none");
    device("event10", "ff");
    device("event3", "ff");
    device("mouse0", "ff");     // not an event device
    device("event3.bak", "ff");  // nor is this
    const size_t before = openDescriptors();
    const int fd = find();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(openedPath(fd), (dir_ / "event3").string());
    // Only the chosen device stays open.
    EXPECT_EQ(openDescriptors(), before + 1);
    OsEvdevClose(fd);
}

TEST_F(EvdevDiscovery, NoDeviceWithoutForceFeedback)
{
    device("event0", "keys");
    device("event1", "none");
    device("mouse0", "ff");
    const size_t before = openDescriptors();
    EXPECT_EQ(find(), -1);
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(EvdevDiscovery, AMissingFolderFindsNothing)
{
    EXPECT_EQ(OsEvdevOpenForceFeedbackIn((dir_ / "absent").c_str(), describeFromFile), -1);
}

TEST_F(EvdevDiscovery, DevicesThatCannotBeOpenedArePassedOver)
{
    fs::create_symlink(dir_ / "gone", dir_ / "event0");  // dangling
    fs::create_directory(dir_ / "event1");             // no device file
    device("event2", "ff");
    device("event3", "ff");
    // Where the user's rights count (not for root), a device without them is passed over too.
    const bool rightsCount = geteuid() != 0;
    if (rightsCount)
        fs::permissions(dir_ / "event2", fs::perms::none);
    const int fd = find();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(openedPath(fd), (dir_ / (rightsCount ? "event3" : "event2")).string());
    OsEvdevClose(fd);
}
