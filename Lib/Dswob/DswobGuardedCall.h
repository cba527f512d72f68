#pragma once

// Calls from a helper into the object that uses it, run inside that object's domain. A call that
// faults (a bad access or an escaping exception) gives the fallback, marks the user gone and calls
// onFault once; a user that is gone is never called again.

#include "Fid/Fid.h"

template <class R, class F, class OnFault>
R DswobGuardedAsk(const void* user, bool* gone, R fallback, F&& call, OnFault&& onFault)
{
    if (*gone || user == nullptr)
        return fallback;
    R answer = fallback;
    if (FidGuardedCall(user, [&] { answer = call(); }))
        return answer;
    *gone = true;
    onFault();
    return fallback;
}

template <class F, class OnFault>
void DswobGuardedTell(const void* user, bool* gone, F&& call, OnFault&& onFault)
{
    DswobGuardedAsk(
        user, gone, 0,
        [&] {
            call();
            return 0;
        },
        onFault);
}
