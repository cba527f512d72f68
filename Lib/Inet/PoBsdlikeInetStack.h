// The socket stack over a BSD-like platform: non-blocking sockets, one wait per poll on a
// readiness set that keeps its descriptors from poll to poll.
#pragma once

#include "EventApi/PiInetStack.h"
#include "ZamtaBase/ZamtaBase.h"

class PiBsdlikeInetPlatform;

class PoBsdlikeInetStack
{
public:
    virtual PiInetStack* inetStack() = 0;
    // The platform to use from now on (not owned); set it before making sockets.
    virtual void setPlatform(PiBsdlikeInetPlatform* platform) = 0;
    // Closes the listening descriptors and destroys the stack with its sockets.
    virtual void deleteMe() = 0;

protected:
    ~PoBsdlikeInetStack() = default;
};

// A stack on the calling thread's default platform.
ZAMTA_KERNEL_API PoBsdlikeInetStack* NewBsdlikeInetStack();
// A stack on the given platform (not owned; it outlives the stack), for threads that own theirs.
ZAMTA_KERNEL_API PoBsdlikeInetStack* NewBsdlikeInetStackOnPlatform(PiBsdlikeInetPlatform* platform);
