/*
 * Posts the platform's quit message, either directly or through an event on the default event
 * queue when a delay is asked for and a queue exists.
 */
#include "ZamtaProcessApi/ZamtaExit.h"

#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Fid/FidExceptFilter.h"
#include "Platform/PlatformQuit.h"
#include "TimeApi/PiTimeClock.h"

namespace {

class ExitHandler final : public PiEventHandler
{
public:
    void onEvent(unsigned) override
    {
        AllowExit();
        PlatformPostQuitMessage(0);
    }
    Name name() override { return Name(u"ZamtaExitWithDelay"); }
};

// Made in the system domain on first use and never destroyed.
ExitHandler* SharedExitHandler()
{
    static ExitHandler* handler = [] {
        FidSystemScope system;
        return new ExitHandler;
    }();
    return handler;
}

}  // namespace

void ZamtaExitWithDelay(double seconds)
{
    PiEventQueue* queue = DefaultEventQueue();
    if (seconds != 0.0 && queue != nullptr) {
        // The due time is absolute on the queue's own clock: 2.5 seconds asked for at time 100
        // gives 102.5.
        queue->addEvent(SharedExitHandler(), queue->timeClock()->time() + seconds);
        return;
    }
    PlatformPostQuitMessage(0);
}
