// The socket platform over POSIX sockets: non-blocking descriptors, poll(2) for select, epoll
// readiness sets for the stacks, sends that never raise SIGPIPE, getaddrinfo for names. Errors
// are errno values.
#pragma once

#include "Inet/PiBsdlikeInetPlatform.h"
#include "ZamtaBase/ZamtaBase.h"

// A new platform object for the calling thread; free it with deleteMe.
ZAMTA_KERNEL_API PiBsdlikeInetPlatform* NewOsInetPlatform();
