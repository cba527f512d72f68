/*
 * Wraps pthreads and eventfd. The handle is made before its thread starts, gives the thread its
 * body and argument, and is freed by the join, so it must be joined once and not used afterwards.
 */
#include "Os/OsWorkerThread.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

class OsWorkerThread
{
public:
    pthread_t thread;
    void (*body)(void*);
    void* argument;
};

namespace {
void* RunWorker(void* raw)
{
    OsWorkerThread* t = static_cast<OsWorkerThread*>(raw);
    t->body(t->argument);
    return nullptr;
}
}  // namespace

OsWorkerThread* OsStartWorkerThread(void (*body)(void*), void* argument)
{
    // Plain malloc: the handle must not depend on the caller's store or domain.
    void* memory = std::malloc(sizeof(OsWorkerThread));
    if (memory == nullptr)
        return nullptr;
    // Filled before pthread_create, because the new thread may read body and argument at once.
    OsWorkerThread* t = new (memory) OsWorkerThread{{}, body, argument};
    if (pthread_create(&t->thread, nullptr, RunWorker, t) != 0) {
        std::free(memory);
        return nullptr;
    }
    return t;
}

void OsJoinWorkerThread(OsWorkerThread* thread)
{
    if (thread == nullptr)
        return;
    pthread_join(thread->thread, nullptr);
    std::free(thread);
}

int OsWakeEventOpen()
{
    return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

void OsWakeEventRaise(int fd)
{
    if (fd < 0)
        return;
    const u64 one = 1;
    ssize_t n;
    // Only an interrupted write is repeated. A full counter fails with EAGAIN, and the event is
    // then already raised.
    do {
        n = write(fd, &one, sizeof one);
    } while (n < 0 && errno == EINTR);
}

bool OsWakeEventConsume(int fd)
{
    if (fd < 0)
        return false;
    u64 value = 0;
    ssize_t n;
    do {
        // The read takes the whole count and leaves zero; on a lowered event it fails with EAGAIN,
        // which gives false.
        n = read(fd, &value, sizeof value);
    } while (n < 0 && errno == EINTR);
    return n == sizeof value && value != 0;
}

void OsWakeEventClose(int fd)
{
    if (fd >= 0)
        close(fd);
}
