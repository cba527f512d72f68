/*
 * Builds an auto-reset event from a flag, a mutex and a condition variable. Setting raises the
 * flag and wakes one waiter; a successful wait lowers it again under the same lock, so one raise
 * lets one thread through. Sets are not counted: two before any wait release a single wait.
 */
#include "Os/OsAutoResetEvent.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>

struct OsAutoResetEvent
{
    std::string name;
    std::mutex mutex;
    std::condition_variable changed;
    bool set = false;
};

OsAutoResetEvent* OsAutoResetEventCreate(const char* name, bool initiallySet)
{
    OsAutoResetEvent* event = new (std::nothrow) OsAutoResetEvent;
    if (event == nullptr)
        return nullptr;
    event->name = name != nullptr ? name : "";
    event->set = initiallySet;
    return event;
}

const char* OsAutoResetEventName(const OsAutoResetEvent* event)
{
    return event->name.c_str();
}

void OsAutoResetEventSet(OsAutoResetEvent* event)
{
    {
        std::lock_guard<std::mutex> hold(event->mutex);
        event->set = true;
    }
    event->changed.notify_one();
}

void OsAutoResetEventReset(OsAutoResetEvent* event)
{
    std::lock_guard<std::mutex> hold(event->mutex);
    event->set = false;
}

bool OsAutoResetEventWait(OsAutoResetEvent* event, int timeoutMilliseconds)
{
    std::unique_lock<std::mutex> hold(event->mutex);
    // The predicate is tested before blocking and after each wakeup, so an event already set
    // returns at once and a spurious wakeup does not end the wait. A timeout of 0 only polls.
    if (timeoutMilliseconds < 0)
        event->changed.wait(hold, [event] { return event->set; });
    else if (!event->changed.wait_for(hold, std::chrono::milliseconds(timeoutMilliseconds),
                                      [event] { return event->set; }))
        return false;
    event->set = false;
    return true;
}

void OsAutoResetEventClose(OsAutoResetEvent* event)
{
    delete event;
}
