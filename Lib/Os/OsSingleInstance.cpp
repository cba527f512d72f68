/*
 * Lets one process own a named Unix socket and take framed messages from processes of the same
 * user, answering each accepted frame with a 32-bit number. Both sides derive the socket path from
 * the service name. The listener binds it, replacing a stale file, and starts a thread that serves
 * one connection at a time. The sender connects, writes one frame and waits for four reply bytes,
 * all under one deadline. Stopping wakes the thread through a pipe and joins it before anything it
 * uses is closed.
 */
#include "Os/OsSingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// A negative value means the process's own user id. The server's thread reads this for each
// connection while another thread may set it, hence the atomic.
std::atomic<long long> gExpectedUid{-1};

// Reads the low byte first whatever the host's byte order or the pointer's alignment: 02 01 00 00
// gives 258. Each byte is widened to u32 before its shift, so a high top byte cannot shift into an
// int's sign bit.
u32 Get32(const unsigned char* p)
{
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

void Put32(std::string* out, u32 v)
{
    for (int i = 0; i < 4; ++i)
        *out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The name becomes part of a file name, so a slash, an empty name and the two dot folders are
// refused. Length may be 1 to 64: the 65th character, at index 64, fails.
bool PlainWord(const char* s)
{
    size_t n = 0;
    for (; s[n] != 0; ++n) {
        const char c = s[n];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_';
        if (!ok || n >= 64)
            return false;
    }
    return n > 0 && std::strcmp(s, ".") != 0 && std::strcmp(s, "..") != 0;
}

bool IsDirectory(const char* path)
{
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool FillAddress(const std::string& path, sockaddr_un* address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // The terminator must fit too: with Linux's 108-byte sun_path the longest path is 107 bytes.
    if (path.size() + 1 > sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Milliseconds left until deadline (monotonic), at least 0.
int MillisecondsLeft(const timespec& deadline)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond difference may be negative and is made up by the seconds: from 9.9 s to a
    // deadline of 10.1 s it is 1000 - 800 = 200. Fractions of a millisecond are dropped, so the
    // last one already counts as expired.
    const long long ms = (deadline.tv_sec - now.tv_sec) * 1000LL + (deadline.tv_nsec - now.tv_nsec) / 1000000LL;
    return ms < 0 ? 0 : static_cast<int>(ms);
}

timespec DeadlineIn(int ms)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    // Both parts are below a second, so one carry is enough: 1500 ms after 10.7 s gives 11 s and
    // 1200 ms, which becomes 12.2 s.
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

// Writes all of data before the deadline; false on error or time-out.
bool WriteAll(int fd, const void* data, size_t size, const timespec& deadline)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that could end the
        // process. MSG_DONTWAIT leaves all waiting to the poll below, which observes the deadline.
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        pollfd pfd{fd, POLLOUT, 0};
        const int left = MillisecondsLeft(deadline);
        if (left == 0 || (::poll(&pfd, 1, left) <= 0 && errno != EINTR))
            return false;
    }
    return true;
}

}  // namespace

std::string OsSingleInstanceUnicodeBytes(const std::u16string& text)
{
    std::string out;
    for (char16_t u : text) {
        // Low byte first, as the frame reader expects: U+20AC becomes AC 20. Surrogates are
        // written as the separate units they are.
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

OsSingleInstanceParse OsSingleInstanceReadFrame(const void* data, size_t size, OsSingleInstanceFrame* frame,
                                                size_t* used)
{
    const auto* p = static_cast<const unsigned char*>(data);
    // Tested as soon as four bytes are there, so that a foreign stream is refused without waiting
    // for a whole header. Until a frame is Complete, neither *frame nor *used is written.
    if (size >= 4 && Get32(p) != OsSingleInstanceMagic)
        return OsSingleInstanceParse::Refused;
    if (size < OsSingleInstanceHeaderBytes)
        return OsSingleInstanceParse::Incomplete;
    const u32 type = Get32(p + 4);
    const u32 format = Get32(p + 8);
    const u32 topicUnits = Get32(p + 12);
    const u32 commandBytes = Get32(p + 16);
    if (format != OsSingleInstanceFormatText && format != OsSingleInstanceFormatUnicode)
        return OsSingleInstanceParse::Refused;
    // Both lengths are bounded before the total is formed, so a huge claimed length is refused at
    // once and not reported as Incomplete.
    if (topicUnits > OsSingleInstanceTopicUnits || commandBytes > OsSingleInstanceCommandBytes)
        return OsSingleInstanceParse::Refused;
    if (format == OsSingleInstanceFormatUnicode && commandBytes % 2 != 0)
        return OsSingleInstanceParse::Refused;
    // A topic unit takes two bytes: 3 units and 10 command bytes make the header plus 16. Bytes
    // beyond the total are left to the caller, who sees them by comparing *used with the size.
    const size_t total = OsSingleInstanceHeaderBytes + 2 * size_t{topicUnits} + commandBytes;
    if (size < total)
        return OsSingleInstanceParse::Incomplete;
    frame->type = type;
    frame->format = format;
    frame->topic.clear();
    const unsigned char* t = p + OsSingleInstanceHeaderBytes;
    for (u32 i = 0; i < topicUnits; ++i)
        frame->topic += static_cast<char16_t>(t[2 * i] | t[2 * i + 1] << 8);
    frame->command.assign(reinterpret_cast<const char*>(t + 2 * size_t{topicUnits}), commandBytes);
    *used = total;
    return OsSingleInstanceParse::Complete;
}

bool OsSingleInstanceWriteFrame(const OsSingleInstanceFrame& frame, std::string* out)
{
    out->clear();
    // The same limits as in OsSingleInstanceReadFrame; a change to one side must be made in the
    // other, or written frames get refused. On refusal *out is left empty.
    if ((frame.format != OsSingleInstanceFormatText && frame.format != OsSingleInstanceFormatUnicode) ||
        frame.topic.size() > OsSingleInstanceTopicUnits || frame.command.size() > OsSingleInstanceCommandBytes ||
        (frame.format == OsSingleInstanceFormatUnicode && frame.command.size() % 2 != 0))
        return false;
    Put32(out, OsSingleInstanceMagic);
    Put32(out, frame.type);
    Put32(out, frame.format);
    Put32(out, static_cast<u32>(frame.topic.size()));
    Put32(out, static_cast<u32>(frame.command.size()));
    *out += OsSingleInstanceUnicodeBytes(frame.topic);
    *out += frame.command;
    return true;
}

// Listener and sender both come through here, so they meet only if their environments lead to the
// same folder. With XDG_RUNTIME_DIR at /run/user/1000, the service "demo" gives
// /run/user/1000/demo.sock. *path stays empty on failure.
bool OsSingleInstancePath(const char* service, std::string* path)
{
    path->clear();
    if (service == nullptr || !PlainWord(service))
        return false;
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsDirectory(runtime)) {
        folder = runtime;
    } else {
        const char* cache = std::getenv("XDG_CACHE_HOME");
        const char* home = std::getenv("HOME");
        if (cache != nullptr && cache[0] == '/')
            folder = cache;
        else if (home != nullptr && home[0] == '/')
            folder = std::string(home) + "/.cache";
        else
            return false;
        // Creates each parent in turn: for /home/u/.cache it tries /home, /home/u and then the
        // whole path. Starting at 1 skips the root slash. Failures are ignored here because the
        // mkdir of the last folder below shows whether the path is usable.
        for (size_t i = 1; i <= folder.size(); ++i)
            if (i == folder.size() || folder[i] == '/')
                ::mkdir(folder.substr(0, i).c_str(), 0700);
        folder += "/ZamtaWorks";
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        ::chmod(folder.c_str(), 0700);
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::string candidate = folder + "/" + service + ".sock";
    sockaddr_un address;
    if (!FillAddress(candidate, &address))
        return false;
    *path = candidate;
    return true;
}

// Owns the listening socket, both pipe ends, the socket file and the thread, but not the sink,
// which is called on that thread and must live until stop returns. Call stop before deleting:
// destroying a std::thread that is still joinable terminates the process.
class OsSingleInstanceServer
{
public:
    OsSingleInstanceServer(int fd, int stopRead, int stopWrite, std::string path, PixOsSingleInstanceSink* sink,
                           int readMs)
        : fd_(fd), stopRead_(stopRead), stopWrite_(stopWrite), path_(std::move(path)), sink_(sink), readMs_(readMs)
    {
        // Started in the body, when the members that run uses are already set.
        thread_ = std::thread([this] { run(); });
    }

    void stop()
    {
        const char byte = 1;
        // The byte is what ends the endless poll in run; if it were lost to an interrupted write,
        // the join below would never return.
        while (::write(stopWrite_, &byte, 1) < 0 && errno == EINTR) {
        }
        // Joined before the closes, so the thread cannot use a descriptor number that has been
        // closed and given out again.
        thread_.join();
        ::close(fd_);
        ::close(stopRead_);
        ::close(stopWrite_);
        ::unlink(path_.c_str());
    }

private:
    void run()
    {
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stopRead_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Looked at before the listening socket, so waiting connections do not delay a stop. A
            // connection already in serve is finished first.
            if (fds[1].revents != 0)
                return;
            if (fds[0].revents == 0)
                continue;
            // Non-blocking, so that a recv after a false wake-up returns to the poll and its
            // deadline.
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (c < 0)
                continue;
            serve(c);
            ::close(c);
        }
    }

    void serve(int c)
    {
        ucred cred{};
        socklen_t length = sizeof cred;
        // The kernel records these credentials when the peer connects; the peer does not send
        // them.
        if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) {
            sink_->onRefused("the peer's credentials cannot be read");
            return;
        }
        const long long expected = gExpectedUid.load();
        const long long own = expected >= 0 ? expected : static_cast<long long>(::getuid());
        if (static_cast<long long>(cred.uid) != own) {
            sink_->onRefused("the peer belongs to another user");
            return;
        }
        // One deadline covers the whole frame, so a peer that sends a byte at a time cannot extend
        // it.
        const timespec deadline = DeadlineIn(readMs_);
        std::string bytes;
        OsSingleInstanceFrame frame;
        size_t used = 0;
        for (;;) {
            const OsSingleInstanceParse parse = OsSingleInstanceReadFrame(bytes.data(), bytes.size(), &frame, &used);
            if (parse == OsSingleInstanceParse::Refused) {
                sink_->onRefused("the frame is malformed or beyond its bounds");
                return;
            }
            if (parse == OsSingleInstanceParse::Complete)
                break;
            pollfd pfd{c, POLLIN, 0};
            const int left = MillisecondsLeft(deadline);
            const int ready = left > 0 ? ::poll(&pfd, 1, left) : 0;
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0) {
                sink_->onRefused("the frame did not arrive in time");
                return;
            }
            char buffer[512];
            // Caps the collected bytes at OsSingleInstanceFrameBytes: with 100 left, at most 100
            // are read, not 512.
            const size_t room = OsSingleInstanceFrameBytes - bytes.size();
            const ssize_t n = ::recv(c, buffer, room < sizeof buffer ? room : sizeof buffer, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0) {
                sink_->onRefused("the connection ended before its frame");
                return;
            }
            bytes.append(buffer, static_cast<size_t>(n));
        }
        // A connection carries one frame; surplus bytes that came with it void it before the sink
        // sees it.
        if (used != bytes.size()) {
            sink_->onRefused("bytes follow the frame");
            return;
        }
        // Runs on the server's thread, so further connections wait until it returns. The reply
        // gets a fresh deadline, so time spent here does not use it up.
        const u32 answer = sink_->onFrame(frame);
        std::string out;
        Put32(&out, answer);
        WriteAll(c, out.data(), out.size(), DeadlineIn(readMs_));
    }

    int fd_;
    int stopRead_;
    int stopWrite_;
    std::string path_;
    PixOsSingleInstanceSink* sink_;
    int readMs_;
    std::thread thread_;
};

OsSingleInstanceServer* OsSingleInstanceListen(const char* service, PixOsSingleInstanceSink* sink, int readMs)
{
    std::string path;
    sockaddr_un address;
    if (sink == nullptr || !OsSingleInstancePath(service, &path) || !FillAddress(path, &address)) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    auto bindSocket = [&] { return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address); };
    if (bindSocket() != 0) {
        if (errno != EADDRINUSE) {
            // close may change errno, which tells the caller why null was returned.
            const int err = errno;
            ::close(fd);
            errno = err;
            return nullptr;
        }
        // A file left behind by an ended process answers nothing: replace it.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool served =
            probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (probe >= 0)
            ::close(probe);
        struct stat st;
        // lstat does not follow a symbolic link, so only a socket file itself gets replaced; a
        // link or any other file at the path stays and the call fails with EADDRINUSE.
        if (served || ::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
            ::close(fd);
            errno = EADDRINUSE;
            return nullptr;
        }
        ::unlink(path.c_str());
        if (bindSocket() != 0) {
            const int err = errno;
            ::close(fd);
            errno = err;
            return nullptr;
        }
    }
    ::chmod(path.c_str(), 0600);
    int stop[2];
    // Connecting fails until listen has run, so the file's mode is set before the first peer gets
    // in.
    if (::listen(fd, 8) != 0 || ::pipe2(stop, O_CLOEXEC) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = err;
        return nullptr;
    }
    return new OsSingleInstanceServer(fd, stop[0], stop[1], path, sink, readMs);
}

void OsSingleInstanceStop(OsSingleInstanceServer* server)
{
    if (server == nullptr)
        return;
    server->stop();
    delete server;
}

// Returns 0 with *answer set, or -1 with errno set and *answer untouched. The time-out spans
// connecting, writing and the reply, so it must also cover the time the other side's onFrame
// takes.
int OsSingleInstanceSend(const char* service, const OsSingleInstanceFrame& frame, u32* answer, int timeoutMs)
{
    std::string path;
    std::string bytes;
    sockaddr_un address;
    if (!OsSingleInstancePath(service, &path) || !FillAddress(path, &address) ||
        !OsSingleInstanceWriteFrame(frame, &bytes)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const timespec deadline = DeadlineIn(timeoutMs);
    auto fail = [fd](int err) {
        ::close(fd);
        errno = err;
        return -1;
    };
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EAGAIN && errno != EINPROGRESS)
            return fail(errno);
        pollfd pfd{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        if (::poll(&pfd, 1, MillisecondsLeft(deadline)) <= 0)
            return fail(ETIMEDOUT);
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return fail(error != 0 ? error : errno);
    }
    if (!WriteAll(fd, bytes.data(), bytes.size(), deadline))
        return fail(errno != 0 ? errno : ETIMEDOUT);
    unsigned char reply[4];
    size_t got = 0;
    while (got < sizeof reply) {
        pollfd pfd{fd, POLLIN, 0};
        const int left = MillisecondsLeft(deadline);
        const int ready = left > 0 ? ::poll(&pfd, 1, left) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return fail(ETIMEDOUT);
        const ssize_t n = ::recv(fd, reply + got, sizeof reply - got, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // An orderly close sets no errno, so ECONNRESET is supplied. A server that refuses the
        // frame closes without answering, which can surface here.
        if (n <= 0)
            return fail(n == 0 ? ECONNRESET : errno);
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    *answer = Get32(reply);
    return 0;
}

void OsSingleInstanceSetExpectedUid(long long uid)
{
    gExpectedUid.store(uid);
}
