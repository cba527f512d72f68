// Operations of the kernel's binding packages that do more than forward to one member.
#pragma once

#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

// Formats the time into a buffer of the binding's own; the script's text is never written.
ZAMTA_KERNEL_API void ToluaConvertToLocalTime(unsigned seconds, const char* text, int size);

// Cancels the watch held by a script's copy of its id and clears the copy, so a second cancel
// (or a nil id) reaches nothing and is only logged.
ZAMTA_KERNEL_API void ToluaCancelWatch(PixEnvironment* env, EnvWatchId* id);

// a.y b.y + a.x b.x + a.z b.z, in the scripts' order of terms.
inline double ToluaTripleDotProduct(const Triple& a, const Triple& b)
{
    return a.y_ * b.y_ + a.x_ * b.x_ + a.z_ * b.z_;
}

// The queue's addEventThreadSafe; the script gets back the id it passed in unless an event was
// scheduled.
inline Result ToluaAddEventThreadSafe(PiEventQueue* queue, PiEventHandler* handler, double time, const StringId& name,
                                      unsigned* id)
{
    const unsigned given = *id;
    const Result result = queue->addEventThreadSafe(handler, time, name, id);
    if (result != Ok) *id = given;
    return result;
}
