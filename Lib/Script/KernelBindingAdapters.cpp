/*
 * Shields two kernel calls from a script's own text buffer and from empty watch ids.
 */
#include "Script/KernelBindingAdapters.h"

#include "LogApi/Log.h"
#include "TimeApi/TimeClock.h"

namespace {
LogFacilityHandle sLog(u"KernelBindings");
}

void ToluaConvertToLocalTime(unsigned seconds, const char* /*text*/, int /*size*/)
{
    WChar buffer[64];
    // The formatted text is dropped on return.
    ConvertToLocalTime(seconds, buffer, ZAMTA_ARRAY_COUNT(buffer));
}

void ToluaCancelWatch(PixEnvironment* env, EnvWatchId* id)
{
    if (id == nullptr || *id == nullptr) {
        ZLOG(sLog, 2, u"cancelWatch: no watch (nil or already cancelled)\n");
        return;
    }
    // Copied out so the cell is already null while cancelWatch runs.
    EnvWatchId watch = *id;
    *id = nullptr;
    env->cancelWatch(watch);
}
