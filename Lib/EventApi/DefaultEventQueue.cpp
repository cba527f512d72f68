// The calling thread's default queue: state every module may read, whichever queue is set.
#include "EventApi/PiEventQueue.h"

namespace {

constinit thread_local PiEventQueue* tDefaultQueue __attribute__((tls_model("initial-exec"))) = nullptr;

}  // namespace

PiEventQueue* DefaultEventQueue() { return tDefaultQueue; }

void SetDefaultEventQueue(PiEventQueue* queue) { tDefaultQueue = queue; }
