/*
 * Passes a quit request and its exit code between threads through two atomics. The code is stored
 * before the flag, so a reader that sees the flag finds it.
 */
#include "Platform/PlatformQuit.h"

#include "Platform/Platform.h"

#include <atomic>

namespace {
constinit std::atomic<bool> gQuitPosted{false};
constinit std::atomic<int> gQuitCode{0};
}  // namespace

void PlatformPostQuitMessage(int code)
{
    gQuitCode.store(code);
    gQuitPosted.store(true);
    PlatformWakeMainThread();
}

bool PlatformQuitPosted(int* code)
{
    if (!gQuitPosted.load())
        return false;
    if (code != nullptr)
        *code = gQuitCode.load();
    return true;
}

void PlatformClearQuitMessage()
{
    gQuitPosted.store(false);
    gQuitCode.store(0);
}
