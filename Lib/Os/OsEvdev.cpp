/*
 * Finds a force-feedback device and drives it with evdev ioctls and event writes. The search lists
 * the folder, sorts the names by number, and opens each device until one reports the
 * force-feedback type. The descriptor it returns belongs to the caller and serves the upload, play
 * and remove calls. An upload stores the device's effect id in the caller's structure, and playing
 * or removing needs that id.
 */
#include "Os/OsEvdev.h"

#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

libevdev* describeDevice(int fd)
{
    libevdev* device = nullptr;
    return libevdev_new_from_fd(fd, &device) == 0 ? device : nullptr;
}

// The kernel refuses a device with the force-feedback type and no effects, so the type suffices.
bool reportsForceFeedback(const libevdev* device)
{
    return libevdev_has_event_type(device, EV_FF) != 0;
}

// "event" followed by digits only.
bool isEventName(const char* name)
{
    // The second test rejects a bare "event", which has no digits.
    if (std::strncmp(name, "event", 5) != 0 || name[5] == '\0')
        return false;
    for (const char* c = name + 5; *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

}  // namespace

int OsEvdevOpenForceFeedback()
{
    return OsEvdevOpenForceFeedbackIn("/dev/input", describeDevice);
}

int OsEvdevOpenForceFeedbackIn(const char* dirPath, OsEvdevDescriber describe)
{
    DIR* dir = opendir(dirPath);
    if (!dir)
        return -1;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir))
        if (isEventName(e->d_name))
            names.push_back(e->d_name);
    closedir(dir);
    // Shorter names come first, which gives number order: event9 precedes event10, while plain
    // text order would reverse them.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const std::string& name : names) {
        const std::string path = std::string(dirPath) + "/" + name;
        // Uploading and playing both need write access, so a device that opens for reading alone
        // is passed over.
        const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        libevdev* device = describe(fd);
        const bool found = device && reportsForceFeedback(device);
        // libevdev_free accepts null and leaves the descriptor open, so fd can still be returned.
        libevdev_free(device);
        if (found)
            return fd;
        close(fd);
    }
    return -1;
}

bool OsEvdevUpload(int fd, OsFfEffect* e)
{
    ff_effect k;
    // Fields not set below, such as the trigger, reach the kernel as 0.
    std::memset(&k, 0, sizeof k);
    k.id = e->id;
    k.direction = e->direction;
    k.replay.length = e->length;
    k.replay.delay = e->delay;
    switch (e->type) {
    case OsFfType::Spring:
    case OsFfType::Damper:
        k.type = e->type == OsFfType::Spring ? FF_SPRING : FF_DAMPER;
        // The kernel structure holds one condition per axis; both get the same values.
        for (ff_condition_effect& c : k.u.condition) {
            c.right_saturation = e->saturation;
            c.left_saturation = e->saturation;
            c.right_coeff = e->coefficient;
            c.left_coeff = e->coefficient;
            c.deadband = e->deadband;
            c.center = e->center;
        }
        break;
    case OsFfType::Constant:
        k.type = FF_CONSTANT;
        k.u.constant.level = e->level;
        break;
    case OsFfType::Ramp:
        k.type = FF_RAMP;
        k.u.ramp.start_level = e->level;
        k.u.ramp.end_level = e->endLevel;
        break;
    case OsFfType::Sine:
        k.type = FF_PERIODIC;
        k.u.periodic.waveform = FF_SINE;
        k.u.periodic.period = e->period;
        k.u.periodic.magnitude = e->level;
        k.u.periodic.offset = e->endLevel;
        k.u.periodic.phase = e->phase;
        break;
    }
    if (ioctl(fd, EVIOCSFF, &k) < 0)
        return false;
    // The kernel wrote the id it assigned into k. Keeping it makes a second upload of the same
    // structure update the effect instead of taking another slot. A refused upload leaves e->id as
    // it was.
    e->id = k.id;
    return true;
}

bool OsEvdevPlay(int fd, s16 id, s32 count)
{
    input_event ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = EV_FF;
    // For a force-feedback event the code is the effect id and the value is the repeat count.
    ev.code = static_cast<u16>(id);
    ev.value = count;
    return write(fd, &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev);
}

bool OsEvdevRemove(int fd, s16 id)
{
    // This ioctl takes the id itself as its argument, not a pointer to it.
    return ioctl(fd, EVIOCRMFF, static_cast<long>(id)) >= 0;
}

void OsEvdevClose(int fd)
{
    // A negative descriptor, as a failed search returns, is ignored.
    if (fd >= 0)
        close(fd);
}
