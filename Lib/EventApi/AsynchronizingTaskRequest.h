// Task requests tied to the event queue: one that starts a wrapped request from an event after a
// delay, and one that completes after a delay.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

// Starts wrapped from an event delay seconds after its own start (never inside startRequest, even
// with delay 0), passes the wrapped request's report on unchanged and then frees itself.
// Cancelling it cancels the wrapped request and frees it; the requester is not told.
ZAMTA_KERNEL_API PixTaskRequest* NewAsynchronizingTaskRequest(PiEventQueue* queue, double delay,
                                                             PixTaskRequest* wrapped);
