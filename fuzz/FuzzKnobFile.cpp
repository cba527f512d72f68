// The knob file ("PerfKnob.xml") as the environment subset tracker loads it into an environment:
// any bytes are either loaded or refused, never a fault.
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "EnvSubsetTracker/EnvSubsetTracker.h"
#include "LogApi/Log.h"
#include "ZamtaCore/RunMode.h"

#include <unistd.h>

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    static const std::string path = "/tmp/zamta-fuzz-knob-" + std::to_string(::getpid()) + ".xml";
    static bool quiet = (LogDisableAllFacilities(), true);
    (void)quiet;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    PoxHashingEnvironment* hashing = NewHashingEnvironment();
    hashing->setRunMode(RunModeOperating);
    PoxEnvSubsetTracker* tracker = NewEnvSubsetTracker();
    tracker->setEnvironment(hashing->environment());
    const std::u16string name(path.begin(), path.end());
    tracker->setFileName(name.c_str());
    tracker->setRunMode(RunModeOperating);
    hashing->environment()->doubleVariable(GetStringId(u"gammaValue"), 0.0);
    tracker->deleteMe();
    hashing->deleteMe();
    return 0;
}
