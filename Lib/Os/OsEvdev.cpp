#include "Os/OsEvdev.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool hasForceFeedback(int fd)
{
    unsigned long types[(EV_MAX + 8 * sizeof(unsigned long)) / (8 * sizeof(unsigned long))] = {};
    if (ioctl(fd, EVIOCGBIT(0, sizeof types), types) < 0)
        return false;
    const unsigned bits = 8 * sizeof(unsigned long);
    if (!(types[EV_FF / bits] & (1ul << (EV_FF % bits))))
        return false;
    int effects = 0;
    return ioctl(fd, EVIOCGEFFECTS, &effects) >= 0 && effects > 0;
}

}  // namespace

int OsEvdevOpenForceFeedback()
{
    DIR* dir = opendir("/dev/input");
    if (!dir)
        return -1;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir))
        if (std::strncmp(e->d_name, "event", 5) == 0)
            names.push_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const std::string& name : names) {
        const std::string path = "/dev/input/" + name;
        const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (hasForceFeedback(fd))
            return fd;
        close(fd);
    }
    return -1;
}

bool OsEvdevUpload(int fd, OsFfEffect* e)
{
    ff_effect k;
    std::memset(&k, 0, sizeof k);
    k.id = e->id;
    k.direction = e->direction;
    k.replay.length = e->length;
    k.replay.delay = e->delay;
    switch (e->type) {
    case OsFfType::Spring:
    case OsFfType::Damper:
        k.type = e->type == OsFfType::Spring ? FF_SPRING : FF_DAMPER;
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
    e->id = k.id;
    return true;
}

bool OsEvdevPlay(int fd, s16 id, s32 count)
{
    input_event ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = EV_FF;
    ev.code = static_cast<u16>(id);
    ev.value = count;
    return write(fd, &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev);
}

bool OsEvdevRemove(int fd, s16 id)
{
    return ioctl(fd, EVIOCRMFF, static_cast<long>(id)) >= 0;
}

void OsEvdevClose(int fd)
{
    if (fd >= 0)
        close(fd);
}
