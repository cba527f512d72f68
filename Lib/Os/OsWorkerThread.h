// Threads of the process's own services, and wake events that one thread raises to end another
// thread's wait.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class OsWorkerThread;

// Starts a thread that runs body(argument); null when no thread can be made. Join it before the
// memory it uses goes away.
ZAMTA_KERNEL_API OsWorkerThread* OsStartWorkerThread(void (*body)(void*), void* argument);
// Waits for the thread's end and frees the handle.
ZAMTA_KERNEL_API void OsJoinWorkerThread(OsWorkerThread* thread);

// A wake event: a descriptor, readable while raised, that epoll or poll can watch. -1 when none
// can be made.
ZAMTA_KERNEL_API int OsWakeEventOpen();
// Raises the event; safe from any thread.
ZAMTA_KERNEL_API void OsWakeEventRaise(int fd);
// Lowers the event; true when it was raised.
ZAMTA_KERNEL_API bool OsWakeEventConsume(int fd);
ZAMTA_KERNEL_API void OsWakeEventClose(int fd);
