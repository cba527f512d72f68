/*
 * Shows modal boxes by running xmessage as a child process and translating its exit code into an
 * answer. Callers reach the provider through one atomic pointer, where null stands for the
 * built-in provider. That provider first looks at the environment and answers without a child
 * process when nobody could see the box.
 */
#include "Os/OsDialog.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

extern char** environ;

namespace {

// Variables set to an empty string count as unset. A non-empty CI wins even when a display exists.
bool Headless()
{
    const char* ci = std::getenv("CI");
    if (ci != nullptr && ci[0] != 0)
        return true;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display == nullptr || display[0] == 0) && (wayland == nullptr || wayland[0] == 0);
}

class DefaultDialogProvider final : public PixOsDialogProvider
{
public:
    OsDialogAnswer show(const char* caption, const char* text, OsDialogButtons buttons) override
    {
        if (Headless())
            return buttons == OsDialogButtons::AbortRetryIgnore ? OsDialogAnswer::Abort : OsDialogAnswer::Ok;
        // The number after each label is the exit code xmessage returns for that button. The
        // switch below maps it back, so the two must change together; codes outside 10 to 14, such
        // as 1 or 127, become Failed.
        const char* choices = buttons == OsDialogButtons::OkCancel ? "OK:10,Cancel:11"
                              : buttons == OsDialogButtons::Ok ? "OK:10"
                                                               : "Abort:12,Retry:13,Ignore:14";
        char* const argv[] = {const_cast<char*>("xmessage"), const_cast<char*>("-center"),
                              const_cast<char*>("-title"),   const_cast<char*>(caption),
                              const_cast<char*>("-buttons"), const_cast<char*>(choices),
                              const_cast<char*>(text),       nullptr};
        pid_t pid;
        if (posix_spawnp(&pid, "xmessage", nullptr, nullptr, argv, environ) != 0)
            return OsDialogAnswer::Failed;
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
        // A child ended by a signal has no exit code to map.
        if (!WIFEXITED(status))
            return OsDialogAnswer::Failed;
        switch (WEXITSTATUS(status)) {
        case 10: return OsDialogAnswer::Ok;
        case 11: return OsDialogAnswer::Cancel;
        case 12: return OsDialogAnswer::Abort;
        case 13: return OsDialogAnswer::Retry;
        case 14: return OsDialogAnswer::Ignore;
        default: return OsDialogAnswer::Failed;
        }
    }
    bool controlKeyDown() override { return false; }
};

DefaultDialogProvider gDefaultProvider;
std::atomic<PixOsDialogProvider*> gProvider{nullptr};

}  // namespace

PixOsDialogProvider* OsDialogProvider()
{
    PixOsDialogProvider* p = gProvider.load();
    return p != nullptr ? p : &gDefaultProvider;
}

PixOsDialogProvider* OsSetDialogProvider(PixOsDialogProvider* provider)
{
    // The swap is one atomic step, so concurrent callers each get a different predecessor.
    PixOsDialogProvider* previous = gProvider.exchange(provider);
    return previous != nullptr ? previous : &gDefaultProvider;
}
