/*
 * Scans all sources under the lock, so once remove returns the source is no longer being asked. An
 * overdue source may make the result zero or negative.
 */
#include "Vis/VisMultiPriorityPoll.h"

#include <algorithm>

double VisMultiPriorityPoll::nextPollTime()
{
    LockHolder hold(&lock_);
    double next = MaxInterval;
    for (PixVisPollSource* s : sources_)
        next = std::min(next, s->timeUntilDue());
    return next;
}

void VisMultiPriorityPoll::add(PixVisPollSource* source)
{
    LockHolder hold(&lock_);
    sources_.push_back(source);
}

void VisMultiPriorityPoll::remove(PixVisPollSource* source)
{
    LockHolder hold(&lock_);
    std::erase(sources_, source);
}
