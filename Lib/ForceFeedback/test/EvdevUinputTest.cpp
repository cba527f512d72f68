// A real upload: a virtual force-feedback wheel made with uinput answers the kernel's upload and
// erase requests, and the evdev device finds it, uploads a constant force, plays it and removes it.
// Skipped where /dev/uinput cannot be opened for writing.
#include "ForceFeedback/EvdevImmDevice.h"
#include "ForceFeedback/PiImmDevice.h"
#include "Os/OsEvdev.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Plays both sides of a force-feedback device: the test thread drives the evdev device while a
// second thread serves the kernel's requests on the uinput descriptor. The second thread is needed
// because an upload or erase blocks its caller until the uinput side answers. Requests are
// recorded under a mutex as they arrive, and the test polls copies of those records. The name
// below is how the test tells its own wheel from other input devices.
const char kName[] = "Zamta test wheel";

// The uinput side: records what the kernel asks of the device and accepts every request.
class VirtualWheel
{
public:
    ~VirtualWheel()
    {
        // The thread must have ended before the descriptor is closed, as it polls and reads it;
        // the 20 ms limit of the poll keeps this wait short.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0) {
            ioctl(fd_, UI_DEV_DESTROY);
            close(fd_);
        }
    }

    // An empty text when the device exists, else why not.
    std::string create()
    {
        // Non-blocking, so the read loop in serve ends when the queue is empty instead of hanging
        // where stop_ is not checked.
        fd_ = open("/dev/uinput", O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            return std::string("/dev/uinput cannot be opened for writing: ") + std::strerror(errno);
        // The event bits have to be set before UI_DEV_CREATE. The chain stops at the first
        // failure, which leaves that call's errno for the message below.
        bool ok = ioctl(fd_, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(fd_, UI_SET_KEYBIT, BTN_JOYSTICK) == 0 &&
                  ioctl(fd_, UI_SET_EVBIT, EV_FF) == 0;
        for (int bit : {FF_CONSTANT, FF_SPRING, FF_DAMPER, FF_RAMP, FF_PERIODIC, FF_SINE})
            ok = ok && ioctl(fd_, UI_SET_FFBIT, bit) == 0;
        uinput_setup setup;
        std::memset(&setup, 0, sizeof setup);
        setup.id.bustype = BUS_VIRTUAL;
        setup.id.vendor = 0x1234;
        setup.id.product = 0x5678;
        // One byte is left out so that the zeroed buffer keeps its terminator.
        std::strncpy(setup.name, kName, sizeof setup.name - 1);
        // uinput refuses to create a device that has EV_FF but no effect slots.
        setup.ff_effects_max = 4;
        if (!ok || ioctl(fd_, UI_DEV_SETUP, &setup) != 0 || ioctl(fd_, UI_DEV_CREATE) != 0)
            return std::string("uinput refused the virtual device: ") + std::strerror(errno);
        thread_ = std::thread([this] { serve(); });
        return {};
    }

    // Returns a copy made under the lock, so the test can read it while serve goes on appending.
    std::vector<ff_effect> uploads()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return uploads_;
    }
    std::vector<std::pair<int, int>> plays()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return plays_;
    }
    std::vector<int> erased()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return erased_;
    }

private:
    void serve()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            input_event ev;
            while (read(fd_, &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev)) {
                if (ev.type == EV_UINPUT && ev.code == UI_FF_UPLOAD) {
                    uinput_ff_upload up;
                    std::memset(&up, 0, sizeof up);
                    // The event carries just the number of the request; UI_BEGIN_FF_UPLOAD uses it
                    // to fill in the effect.
                    up.request_id = static_cast<u32>(ev.value);
                    if (ioctl(fd_, UI_BEGIN_FF_UPLOAD, &up) != 0)
                        continue;
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        // Recorded before UI_END_FF_UPLOAD releases the uploader, so the record
                        // exists by the time the upload call returns.
                        uploads_.push_back(up.effect);
                    }
                    up.retval = 0;
                    ioctl(fd_, UI_END_FF_UPLOAD, &up);
                }
                else if (ev.type == EV_UINPUT && ev.code == UI_FF_ERASE) {
                    uinput_ff_erase erase;
                    std::memset(&erase, 0, sizeof erase);
                    erase.request_id = static_cast<u32>(ev.value);
                    if (ioctl(fd_, UI_BEGIN_FF_ERASE, &erase) != 0)
                        continue;
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        erased_.push_back(static_cast<int>(erase.effect_id));
                    }
                    erase.retval = 0;
                    ioctl(fd_, UI_END_FF_ERASE, &erase);
                }
                else if (ev.type == EV_FF) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    // For playback the code is the effect's id and the value is the play count,
                    // with 0 meaning stop.
                    plays_.emplace_back(ev.code, ev.value);
                }
            }
        }
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<ff_effect> uploads_;
    std::vector<std::pair<int, int>> plays_;
    std::vector<int> erased_;
};

// Whether the first force-feedback device this user can open is the virtual wheel.
bool FirstDeviceIsTheWheel()
{
    const int fd = OsEvdevOpenForceFeedback();
    if (fd < 0)
        return false;
    // Zeroed, and one byte longer than the ioctl may fill, so the comparison finds a terminated
    // text.
    char name[256] = {};
    const bool ours = ioctl(fd, EVIOCGNAME(sizeof name - 1), name) >= 0 && std::strcmp(name, kName) == 0;
    OsEvdevClose(fd);
    return ours;
}

// Asks again up to 200 times, 10 ms apart, so for about two seconds, and then returns whatever it
// has; callers must check the size themselves. T is named by the caller because it cannot be
// deduced from F.
template <typename T, typename F>
T WaitFor(F get, size_t count)
{
    T got = get();
    for (int i = 0; i < 200 && got.size() < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        got = get();
    }
    return got;
}

}  // namespace

TEST(EvdevUinput, AConstantForceIsUploadedPlayedAndRemovedOnAVirtualWheel)
{
    VirtualWheel wheel;
    const std::string why = wheel.create();
    if (!why.empty())
        GTEST_SKIP() << why;
    bool found = false;
    // The node may appear or become accessible a little after the device is created, so the search
    // goes on for about two seconds.
    for (int i = 0; i < 100 && !found; ++i) {
        found = FirstDeviceIsTheWheel();
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!found)
        GTEST_SKIP() << "the virtual wheel's node is not the first force-feedback device in /dev/input";

    PiImmDevice* device = NewEvdevImmDevice();
    ASSERT_EQ(device->initialize(nullptr, nullptr, 4, 1), 1);
    const u32 effect = device->newEffect(ImmEffectConstant);
    // The pair (1, 0) points at 90 degrees, a quarter turn or 0x4000, and level 10000 is the full
    // 0x7FFF.
    ASSERT_EQ(device->constantInitialize(effect, 1, 0, 100, 10000, nullptr, 0), 1);
    ASSERT_EQ(device->start(effect, 1, 0, 1), 1);
    const auto uploads = WaitFor<std::vector<ff_effect>>([&] { return wheel.uploads(); }, 1);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].type, FF_CONSTANT);
    EXPECT_EQ(uploads[0].direction, 0x4000);
    EXPECT_EQ(uploads[0].replay.length, 100);
    EXPECT_EQ(uploads[0].u.constant.level, 0x7FFF);
    const int id = uploads[0].id;
    // A play is just an event written to the device, with no answer to wait for, so unlike the
    // upload it may be recorded after the call has returned.
    const auto plays = WaitFor<std::vector<std::pair<int, int>>>([&] { return wheel.plays(); }, 1);
    ASSERT_FALSE(plays.empty());
    EXPECT_EQ(plays[0], std::make_pair(id, 1));
    device->deleteMe();
    const auto erased = WaitFor<std::vector<int>>([&] { return wheel.erased(); }, 1);
    EXPECT_EQ(erased, (std::vector<int>{id}));
}
