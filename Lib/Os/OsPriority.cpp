/*
 * Saves the calling thread's policy, priority and nice value, then asks for the top SCHED_FIFO
 * priority and falls back to nice -20 if that is refused. The restore step resets the policy only
 * when it was changed, but sets the nice value in both cases.
 */
#include "Os/OsPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <cerrno>

OsSavedPriority OsRaiseThreadPriority()
{
    OsSavedPriority saved{};
    sched_param param{};
    pthread_getschedparam(pthread_self(), &saved.policy, &param);
    saved.priority = param.sched_priority;
    errno = 0;
    saved.nice = getpriority(PRIO_PROCESS, 0);
    sched_param top{};
    top.sched_priority = sched_get_priority_max(SCHED_FIFO);
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &top) == 0) saved.changedPolicy = true;
    else setpriority(PRIO_PROCESS, 0, -20);  // refused without the privilege: harmless
    return saved;
}

void OsRestoreThreadPriority(const OsSavedPriority& saved)
{
    if (saved.changedPolicy) {
        sched_param param{};
        param.sched_priority = saved.priority;
        pthread_setschedparam(pthread_self(), saved.policy, &param);
    }
    setpriority(PRIO_PROCESS, 0, saved.nice);
}
