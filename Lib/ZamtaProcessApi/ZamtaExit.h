// Quitting the program after a delay.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Quits the program after the delay: when seconds is not 0 and the calling thread has a default
// event queue, an event at the queue clock's now + seconds allows the exit and posts the quit
// message with code 0; otherwise the quit message is posted at once.
ZAMTA_KERNEL_API void ZamtaExitWithDelay(double seconds);
