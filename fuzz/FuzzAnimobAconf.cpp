// Animated-object configuration files of arbitrary text: each runs in the script engine under a
// small statement budget and, when it gives a table, the root's keys are read from it. A file may
// fail to run or give anything; reading never leaves the capacities or the file's directory.
#include "Animob/AnimobAconf.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Script/PoxScriptLuaEngine1.h"

#include <cstdlib>
#include <string>

namespace {

struct Engine
{
    Engine()
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(store->environment());
        engine->setRunMode(RunModeOperating);
    }
    PoxHashingEnvironment* store;
    PoxScriptLuaEngine1* engine;
};

// Under "fz/" with no ".." component ("..x" is a plain name).
bool InsideDirectory(const std::u16string& path)
{
    if (path.empty())
        return true;
    if (path.rfind(u"fz/", 0) != 0)
        return false;
    for (size_t start = 0;;) {
        const size_t end = path.find(u'/', start);
        if (path.compare(start, end == std::u16string::npos ? std::u16string::npos : end - start, u"..") == 0)
            return false;
        if (end == std::u16string::npos)
            return true;
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    static Engine* shared = new Engine;
    const std::string text(reinterpret_cast<const char*>(data), size);
    AnimobAconfRun run = RunAnimobAconf(shared->engine, text, 20000);
    if (run.ok) {
        AnimobAconf conf;
        ReadAnimobAconf(shared->engine->myScriptEngine(), run.table, u"fz", true, &conf);
        if (conf.seats.size() > kAnimobMaxSeats || conf.actions.size() > kAnimobMaxActions ||
            conf.pilotTriggers.size() > kAnimobMaxPilotTriggers || conf.sounds.size() > kAnimobMaxSounds)
            std::abort();
        if (conf.driverSeat >= static_cast<s32>(conf.seats.size())) std::abort();
        for (const AnimobAconfSound& s : conf.sounds)
            if (!InsideDirectory(s.soundName)) std::abort();
        if (!InsideDirectory(conf.carriable.icon)) std::abort();
    }
    shared->engine->myScriptEngine()->clearStack();
    return 0;
}
