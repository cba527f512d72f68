/*
 * Splits command lines, starts children, reads their output and collects their exit. A child
 * started with pipes hands its pid and two reading ends to the caller, who polls them with
 * OsReadPipe, closes them with OsClosePipe and collects the pid through OsTryReapChild or
 * OsEndChild. A detached child leaves only a pid to collect. Once either call has collected it,
 * the pid must not be used again, since the system may give it to another process.
 */
#include "Os/OsChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

bool OsSplitCommandLine(const char* line, std::vector<std::string>* args)
{
    args->clear();
    const char* p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        if (*p == 0)
            break;
        std::string arg;
        bool quoted = false;
        while (*p != 0 && (quoted || (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r'))) {
            if (*p == '\\') {
                // Backslashes are counted first because their meaning depends on what follows.
                // Three before a quote give one backslash and a literal quote; two give one
                // backslash and leave the quote for the next pass, where it toggles quoting.
                size_t n = 0;
                while (*p == '\\') {
                    ++n;
                    ++p;
                }
                if (*p == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2 == 1) {
                        arg += '"';
                        ++p;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (*p == '"') {
                // Inside quotes, "a""b" yields a"b and stays quoted. A lone "" opens and closes
                // instead, and still produces an empty argument.
                if (quoted && p[1] == '"') {
                    arg += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                arg += *p++;
            }
        }
        args->push_back(std::move(arg));
    }
    return !args->empty();
}

namespace {

// The null-terminated argument vector of args (valid while args lives).
std::vector<char*> ArgvOf(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

}  // namespace

int OsSpawnWithPipes(const std::vector<std::string>& args, OsChildProcess* child)
{
    *child = OsChildProcess{};
    if (args.empty())
        return EINVAL;
    // -1 marks an end that is not open, which CloseFd skips.
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0)
        return errno;
    if (pipe2(err, O_CLOEXEC) != 0) {
        const int e = errno;
        CloseFd(out[0]);
        CloseFd(out[1]);
        return e;
    }
    // Only the reading ends are non-blocking: the child writes blocking.
    fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);
    fcntl(err[0], F_SETFL, fcntl(err[0], F_GETFL) | O_NONBLOCK);

    std::vector<char*> argv = ArgvOf(args);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates at 1 and 2 do not inherit close-on-exec, so they survive into the new program
    // while the original pipe ends close there.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so errno is not consulted.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its writing ends, or reading would never reach end of file after the
    // child exits.
    CloseFd(out[1]);
    CloseFd(err[1]);
    if (rc != 0) {
        CloseFd(out[0]);
        CloseFd(err[0]);
        return rc;
    }
    child->pid = pid;
    child->outFd = out[0];
    child->errFd = err[0];
    return 0;
}

int OsSpawnDetached(const std::vector<std::string>& args, int* pid)
{
    *pid = -1;
    if (args.empty())
        return EINVAL;
    std::vector<char*> argv = ArgvOf(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = -1;
    const int rc = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0)
        *pid = child;
    return rc;
}

long long OsReadPipe(int fd, void* buffer, size_t size)
{
    for (;;) {
        const ssize_t n = read(fd, buffer, size);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        // An empty pipe is reported apart from real errors so that the caller can try again later.
        return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
    }
}

void OsClosePipe(int* fd)
{
    CloseFd(*fd);
}

namespace {

// Exit code 3 gives 3; death by SIGKILL (9) gives 137. A program that itself exits with 137 looks
// the same.
int StatusOf(int raw)
{
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

}  // namespace

bool OsTryReapChild(int pid, int* status)
{
    int raw = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &raw, WNOHANG);
        if (r == pid) {
            *status = StatusOf(raw);
            return true;
        }
        if (r < 0 && errno == EINTR)
            continue;
        // Counting this as ended keeps polling callers from looping forever; the exit code is
        // lost, hence -1.
        if (r < 0) {  // not our child any more (already collected)
            *status = -1;
            return true;
        }
        return false;
    }
}

void OsEndChild(int pid, unsigned graceMs)
{
    // kill and waitpid take zero and negative pids as process groups or as many processes, so a
    // pid of -1 from a failed start must stop here.
    if (pid <= 0)
        return;
    int status = 0;
    if (OsTryReapChild(pid, &status))
        return;
    kill(pid, SIGTERM);
    // Polls about once a millisecond, so the grace period is approximate; with graceMs 0 SIGKILL
    // follows SIGTERM at once.
    for (unsigned i = 0; i < graceMs; ++i) {
        if (OsTryReapChild(pid, &status))
            return;
        const timespec ms{0, 1000000};
        nanosleep(&ms, nullptr);
    }
    // SIGKILL cannot be caught or ignored, so the wait that follows may block. It also keeps the
    // child from staying behind as a zombie.
    kill(pid, SIGKILL);
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
}
