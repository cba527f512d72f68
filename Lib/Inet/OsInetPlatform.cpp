/*
 * Carries socket calls to the system layer and reports failures in one way: the error number is
 * kept for the calling thread, sorted into a general result and logged unless it only means that
 * the call would block. Sending goes through the coalescing sender, which calls back into the same
 * object for each actual send. Waiting is done either with descriptor sets, rebuilt as a poll list
 * in each call, or with a lasting epoll set that reports the caller's keys. A caller reads the
 * last error on the thread that made the call, before its next call.
 */
#include "Inet/OsInetPlatform.h"

#include "Inet/InetAddr.h"
#include "Inet/InetCoalescedSend.h"
#include "LogApi/Log.h"
#include "Os/OsEpoll.h"
#include "Os/OsSocket.h"
#include "Os/OsWake.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/Lock.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

static LogFacilityHandle sLog(u"Inet");

namespace {

// Only reported to callers through maxOpenFiles; opening a socket here does not check it.
constexpr int MaxOpenFiles = 512;

// All platform objects share this one lock. The static is set up once even when several threads
// arrive together, and the lock is never deleted.
Lock* GetsockoptLock()
{
    static Lock* lock = ZAMTA_NEW_TAG("Lock", SystemNew, true) Lock(u"getsockopt lock");
    return lock;
}

// Holds the text for error numbers without a fixed one. The longest, with a negative ten-digit
// number, takes 26 characters with its closing zero.
constinit thread_local WChar tErrorText[32] = {};

// The error of the last failed call, per thread as the system's socket error is: a thread reads
// its own call's error while other threads call through the same platform.
constinit thread_local int tLastError = 0;

class OsInetPlatform final : public PiBsdlikeInetPlatform, public PixInetStreamSender
{
public:
    Name hostName() override
    {
        readHostName();
        Name name;
        name.sprintf(u"%a", hostName_);
        return name;
    }

    u32 hostInetAddr() override
    {
        // The address is worked out once and then kept, so a later change of the network is not
        // seen. The lookup of the host name comes first, then the first interface, then loopback,
        // so the result is never 0.
        if (!hostAddrRead_) {
            hostAddrRead_ = true;
            readHostName();
            hostAddr_ = OsLookUpIpv4(hostName_);
            if (hostAddr_ == 0) {
                ZLOG(sLog, 4, u"Win32InetPlatform: hostname %a lookup failure\n", static_cast<const char*>(hostName_));
                hostAddr_ = OsFirstInterfaceIpv4();
            }
            if (hostAddr_ == 0)
                hostAddr_ = InetAddrLoopback;
        }
        return hostAddr_;
    }

    int newTcpSocket() override { return newSocket(true); }
    int newUdpSocket() override { return newSocket(false); }

    int bind(int fd, u32 address, u16 port) override
    {
        const int ret = OsSocketBind(fd, address, port);
        if (ret != 0) {
            // The error is stored before anything is logged, since logging may itself change
            // errno.
            const int err = fail();
            if (genericResult(err) != InetResultWouldBlock)
                ZLOG(sLog, 4, u"Win32InetPlatform::bind( socket = %u ) failed: ret = %u, WSAGetLastError() = %u (%s)",
                     static_cast<unsigned>(fd), static_cast<unsigned>(ret), static_cast<unsigned>(err), errorText(err));
            return ret;
        }
        // Membership is asked for only once the bind has succeeded. A failed join is printed,
        // while the result stays 0 and the last error is left alone.
        if (InetAddrIsMulticast(address) && OsSocketJoinMulticast(fd, address) != 0)
            perror("IP_ADD_MEMBERSHIP");
        return 0;
    }

    int select(int count, InetFdSet* read, InetFdSet* write, InetFdSet* error, double seconds) override;

    int close(int fd) override
    {
        if (OsSocketClose(fd) == 0)
            return 0;
        const int err = fail();
        if (genericResult(err) != InetResultWouldBlock)
            ZLOG(sLog, 3, u"Win32InetPlatform::close( socket = %u ) failed: WSAGetLastError() = %u (%s)",
                 static_cast<unsigned>(fd), static_cast<unsigned>(err), errorText(err));
        return -1;
    }

    int lastError() override { return tLastError; }

    // Returns the error pending on the socket, or the error of the query itself when that fails.
    // Only the second case changes the last error.
    int socketError(int fd) override
    {
        int value = 0;
        GetsockoptLock()->hold();
        const int ret = OsSocketPendingError(fd, &value);
        GetsockoptLock()->release();
        if (ret != 0)
            return fail();
        return value;
    }

    InetResult genericResult(int error) override
    {
        switch (error) {
        case 0:
            return InetResultOk;
        case EBADF:
        case EACCES:
        case EINVAL:
        case ENOTSOCK:
        case EPROTONOSUPPORT:
        case EPFNOSUPPORT:
        case EAFNOSUPPORT:
            return InetResultInvalid;
        case EMFILE:
        case ENOBUFS:
        case ENOMEM:
            return InetResultOutOfResource;
        // EWOULDBLOCK has the same value as EAGAIN on Linux and needs no case of its own.
        // EINPROGRESS belongs here because a connect on a non-blocking socket normally starts with
        // it.
        case EAGAIN:
        case EINPROGRESS:
        case EALREADY:
            return InetResultWouldBlock;
        case EADDRINUSE:
        case EADDRNOTAVAIL:
            return InetResultAlreadyInUse;
        case ENETDOWN:
        case ECONNABORTED:
        case ECONNRESET:
        case ENOTCONN:
        case ECONNREFUSED:
        case EHOSTUNREACH:
        case EPIPE:
            return InetResultConnectionLost;
        default:
            // An error without a case is logged here by number, so a failure reported through
            // logFailure can give two lines.
            ZLOG(sLog, 4, u"WSAGetLastError = %d\n", error);
            return InetResultError;
        }
    }

    // The listed errors give constant texts. Any other gives the thread's buffer, which the next
    // unlisted error on that thread overwrites, so such a text must be used or copied before then.
    const WChar* errorText(int error) override
    {
        switch (error) {
        case EBADF: return u"bad file descriptor";
        case EACCES: return u"permission denied";
        case EINVAL: return u"invalid argument";
        case EMFILE: return u"too many open files";
        case EAGAIN: return u"would block";
        case ENOTSOCK: return u"not socket";
        case EADDRINUSE: return u"address in use";
        case EADDRNOTAVAIL: return u"address not available";
        case ENETDOWN: return u"network down";
        case ENETUNREACH: return u"network unreachable";
        case ECONNRESET: return u"connection reset by peer";
        case ENOBUFS: return u"out of memory";
        case ENOTCONN: return u"not connected";
        case ETIMEDOUT: return u"connection timed out";
        case ECONNREFUSED: return u"connection refused";
        case EHOSTDOWN: return u"host down";
        case EHOSTUNREACH: return u"host unreachable";
        default:
            SnprintfU(tErrorText, 32, u"Winsock error %d", error);
            return tErrorText;
        }
    }

    int maxOpenFiles() override { return MaxOpenFiles; }
    // The new platform has its own cached host name and address, but a thread's last error is
    // common to all platforms.
    PiBsdlikeInetPlatform* newPlatform() override { return NewOsInetPlatform(); }

    int listen(int fd, int backlog) override
    {
        if (OsSocketListen(fd, backlog) == 0)
            return 0;
        // fail() runs while the arguments are evaluated, so errno is stored before logFailure
        // starts.
        logFailure(u"Win32InetPlatform::listen( socket = %u ) failed: WSAGetLastError() = %u (%s)", fd, fail());
        return -1;
    }

    int accept(int fd) override
    {
        const int s = OsSocketAccept(fd);
        if (s < 0) {
            logFailure(u"Win32InetPlatform::accept( socket = %u ) failed: WSAGetLastError() = %u (%s)", fd, fail());
            return -1;
        }
        return s;
    }

    // A connect still under way also returns -1. The caller tells it apart by passing lastError to
    // genericResult, which gives InetResultWouldBlock for EINPROGRESS, and nothing is logged.
    int connect(int fd, u32 address, u16 port) override
    {
        if (OsSocketConnect(fd, address, port) == 0)
            return 0;
        logFailure(u"Win32InetPlatform::connect( socket = %u ) failed: WSAGetLastError() = %u (%s)", fd, fail());
        return -1;
    }

    int getsockname(int fd, u32* address, u16* port) override
    {
        return readName(fd, address, port, false);
    }
    int getpeername(int fd, u32* address, u16* port) override
    {
        return readName(fd, address, port, true);
    }

    int send(int fd, const Iovec* pieces, int count) override
    {
        // The sender's methods take no descriptor, so it is left here for sendBytes and sendPieces
        // before the list is walked.
        sendFd_ = fd;
        const InetCoalescedSendResult r = InetSendCoalesced(pieces, count, this);
        if (r.piecesLeftAtFailure < 0)
            return static_cast<int>(r.total);
        // The failing sendBytes or sendPieces has already stored the error.
        const int err = tLastError;
        if (genericResult(err) != InetResultWouldBlock)
            ZLOG(sLog, 4,
                 u"Win32InetPlatform::send( socket = %u, count = %u ) failed: WSAGetLastError() = %u (%s) after sending %d bytes",
                 static_cast<unsigned>(fd), static_cast<unsigned>(r.piecesLeftAtFailure), static_cast<unsigned>(err),
                 errorText(err), static_cast<int>(r.total));
        // Bytes already taken outweigh a later failure. If a first send takes 1460 bytes and the
        // second would block, the result is 1460 and the last error is EAGAIN; -1 means that
        // nothing was sent.
        return r.total > 0 ? static_cast<int>(r.total) : -1;
    }

    s64 sendBytes(const void* data, u32 length) override
    {
        const s64 n = OsSocketSend(sendFd_, data, length);
        // Stored at once, because InetSendCoalesced passes on only that a send failed and not why.
        if (n < 0)
            fail();
        return n;
    }

    s64 sendPieces(const Iovec* pieces, int count) override
    {
        const s64 n = OsSocketSendPieces(sendFd_, pieces, count);
        if (n < 0)
            fail();
        return n;
    }

    int recv(int fd, void* buffer, int size) override
    {
        const s64 n = OsSocketRecv(fd, buffer, static_cast<u32>(size));
        if (n < 0) {
            logFailure(u"Win32InetPlatform::recv( socket = %u ) failed: WSAGetLastError() = %u (%s)", fd, fail());
            return -1;
        }
        // A result of 0 is passed on as a success and leaves the last error unchanged.
        return static_cast<int>(n);
    }

    int recvPieces(int fd, const Iovec* pieces, int count) override
    {
        const s64 n = OsReadIovecs(fd, pieces, count);
        if (n < 0) {
            logFailure(u"Win32InetPlatform::recv( socket = %u ) failed: WSAGetLastError() = %u (%s)", fd, fail());
            return -1;
        }
        return static_cast<int>(n);
    }

    PiInetReadiness* newReadiness() override;

    int setNoDelay(int fd, bool on) override
    {
        const int ret = OsSocketSetNoDelay(fd, on);
        // Success sets the last error to 0 here, whereas most calls leave the old value in place.
        tLastError = ret == 0 ? 0 : errno;
        return ret;
    }

    // The bytes waiting to be read on the descriptor (0 when the query fails).
    int inputPending(int fd) override { return std::max(OsSocketInputPending(fd), 0); }

    int sendto(int fd, const Iovec* pieces, int count, u32 address, u16 port) override
    {
        constexpr int MaxPieces = 64;
        // A count outside 0 to 64 is refused with EINVAL before the system is called, and without
        // a log line.
        if (count < 0 || count > MaxPieces) {
            tLastError = EINVAL;
            return -1;
        }
        const s64 n = OsSocketSendTo(fd, pieces, count, address, port);
        if (n < 0) {
            logFailure(u"Win32InetPlatform::sendto( socket = %u ) failed: WSAGetLastError() = %u (%s)", fd, fail());
            return -1;
        }
        return static_cast<int>(n);
    }

    int recvfrom(int fd, void* buffer, int size, u32* address, u16* port) override
    {
        const s64 n = OsSocketRecvFrom(fd, buffer, static_cast<u32>(size), address, port);
        if (n < 0) {
            logFailure(u"Win32InetPlatform::recvfrom( socket = %u ) failed: WSAGetLastError() = %u (%s)", fd, fail());
            return -1;
        }
        return static_cast<int>(n);
    }

    int recvfromBatch(int fd, OsDatagram* datagrams, int count) override
    {
        const int n = OsSocketRecvBatch(fd, datagrams, count);
        if (n < 0) {
            logFailure(u"Win32InetPlatform::recvfrom( socket = %u ) failed: WSAGetLastError() = %u (%s)", fd, fail());
            return -1;
        }
        return n;
    }

    int sendtoBatch(int fd, OsOutDatagram* datagrams, int count) override
    {
        const int n = OsSocketSendBatch(fd, datagrams, count);
        if (n < 0) {
            logFailure(u"Win32InetPlatform::sendto( socket = %u ) failed: WSAGetLastError() = %u (%s)", fd, fail());
            return -1;
        }
        return n;
    }

    void deleteMe() override { delete this; }

    // Has to be the first thing done after a failed system call, because any later library call
    // may replace errno.
    int fail()
    {
        tLastError = errno;
        return tLastError;
    }

private:

    // The format must take the socket, the error number and the error text, in that order. Errors
    // that mean "would block" are skipped because they are part of normal work on non-blocking
    // sockets.
    void logFailure(const WChar* format, int fd, int err)
    {
        if (genericResult(err) != InetResultWouldBlock)
            ZLOG(sLog, 4, format, static_cast<unsigned>(fd), static_cast<unsigned>(err), errorText(err));
    }

    void readHostName()
    {
        if (hostNameRead_)
            return;
        // Set before the attempt, so a failure is logged once and not tried again by hostName or
        // hostInetAddr.
        hostNameRead_ = true;
        if (OsHostName(hostName_, sizeof hostName_) != 0) {
            ZLOG(sLog, 4, u"Win32InetPlatform: cannot figure out my own hostname\n");
        }
    }

    int newSocket(bool stream)
    {
        const int fd = OsSocketOpen(stream);
        if (fd < 0) {
            // Nothing is logged for a failed open; the caller finds the reason in lastError.
            fail();
            return -1;
        }
        return fd;
    }

    int readName(int fd, u32* address, u16* port, bool peer)
    {
        const int ret = OsSocketName(fd, peer, address, port);
        if (ret != 0)
            fail();
        return ret;
    }

    int sendFd_ = -1;
    bool hostNameRead_ = false;
    bool hostAddrRead_ = false;
    u32 hostAddr_ = 0;
    char hostName_[64] = {};
};

// Merges the three sets into one poll list, waits, and then cuts each set down to its ready
// descriptors. The first argument is not needed because each set carries its own count.
int OsInetPlatform::select(int, InetFdSet* read, InetFdSet* write, InetFdSet* error, double seconds)
{
    ZLOG(sLog, 5, u"Win32InetPlatform::select calling select with timeout of %0.3f seconds\n", seconds);
    // One entry per distinct descriptor, plus the wake signal while the call may wait.
    static constexpr int MaxEntries = 3 * InetFdSet::Capacity + 1;
    OsPollEntry entries[MaxEntries];
    // Entry index + 1 of the small descriptors seen so far (0: none yet).
    static constexpr int IndexLimit = InetFdSet::BitmapLimit;
    // Must be all zero when a call starts. It lives as long as the thread, so each call clears the
    // places it used instead of the whole table.
    static thread_local u16 indexOf[IndexLimit];
    int n = 0;
    // Finds the entry of a descriptor or adds one. If 7 is the first descriptor seen, it gets
    // entry 0 and indexOf[7] becomes 1; when 7 is in the write set too, the same entry is found
    // and asks for both events. Descriptors outside the table are searched for one by one.
    auto entryFor = [&](int fd) -> OsPollEntry& {
        if (fd >= 0 && fd < IndexLimit) {
            if (indexOf[fd] == 0) {
                entries[n] = OsPollEntry{fd, 0, 0};
                indexOf[fd] = static_cast<u16>(++n);
            }
            return entries[indexOf[fd] - 1];
        }
        for (int i = 0; i < n; ++i)
            if (entries[i].fd == fd)
                return entries[i];
        entries[n] = OsPollEntry{fd, 0, 0};
        return entries[n++];
    };
    if (read != nullptr)
        for (int i = 0; i < read->count; ++i)
            entryFor(read->fds[i]).events |= OsPollIn;
    if (write != nullptr)
        for (int i = 0; i < write->count; ++i)
            entryFor(write->fds[i]).events |= OsPollOut;
    if (error != nullptr)
        for (int i = 0; i < error->count; ++i)
            entryFor(error->fds[i]).events |= OsPollPri;
    // The wake entry, if there is one, comes right after the sockets at this index and is kept out
    // of the lookup table.
    const int socketEntries = n;
    // A call that may not wait neither watches the wake signal nor uses it up.
    const int wakeFd = seconds > 0.0 ? OsWakeDescriptor() : -1;
    if (wakeFd >= 0)
        entries[n++] = OsPollEntry{wakeFd, OsPollIn, 0};

    const int ready = OsPoll(entries, n, seconds);
    // Kept now because the work on the sets and the logging below could change errno.
    const int savedErrno = errno;
    // Ready events per descriptor, then the index is cleared for the next call.
    auto revents = [&](int fd) -> short { return entryFor(fd).revents; };
    auto keepReady = [&](InetFdSet* set, short mask) -> int {
        if (set == nullptr)
            return 0;
        // After a timeout or a failure no descriptor passes the test, so the sets do not keep
        // stale members. A descriptor ready in two sets counts twice in the total, as with select.
        return set->retain([&](int fd) { return ready > 0 && (revents(fd) & mask) != 0; });
    };
    // As with select: a stream's end or error makes it readable and writable; a failed connection
    // shows in the error set.
    int total = keepReady(read, OsPollIn | OsPollHup | OsPollErr | OsPollNval);
    total += keepReady(write, OsPollOut | OsPollHup | OsPollErr | OsPollNval);
    total += keepReady(error, OsPollPri | OsPollErr | OsPollNval);
    // Comes after the last lookup and before the first return, so the table is clean for the next
    // call on the failure path too.
    for (int i = 0; i < socketEntries; ++i)
        if (entries[i].fd >= 0 && entries[i].fd < IndexLimit)
            indexOf[entries[i].fd] = 0;

    if (ready < 0) {
        tLastError = savedErrno;
        // An interrupted wait counts as one in which nothing became ready, though lastError still
        // gives EINTR.
        const int result = savedErrno == EINTR ? 0 : -1;
        ZLOG(sLog, 5, u"Win32InetPlatform::select returning %d\n", result);
        return result;
    }
    tLastError = 0;
    // Takes the signal with a wait of zero time, so that it does not end the next call too. It is
    // not part of the total: a call ended only by the signal returns 0.
    if (wakeFd >= 0 && (entries[socketEntries].revents & OsPollIn) != 0)
        OsWakeWait(0);
    ZLOG(sLog, 5, u"Win32InetPlatform::select returning %d\n", total);
    return total;
}

// The readiness set over epoll. The wake signal is watched too, under a key of its own, and
// counts only for waits with time, as in select.
class OsInetReadiness final : public PiInetReadiness
{
public:
    explicit OsInetReadiness(OsInetPlatform* platform, int epfd) : platform_(platform), epfd_(epfd)
    {
        const int wakeFd = OsWakeDescriptor();
        // A failure here is only recorded as the last error. The set is still built and can watch
        // sockets, but the wake signal will not end its waits.
        if (wakeFd >= 0 && OsEpollChange(epfd_, wakeFd, 0, OsPollIn, WakeKey) != 0)
            platform_->fail();
    }

    // The class keeps no list of what it watches, so the caller must pass the events watched so
    // far in before. The key comes back from wait with the socket's events. A negative descriptor
    // is ignored and counts as success.
    int watch(int fd, u32 before, u32 wanted, void* key) override
    {
        if (fd < 0 || OsEpollChange(epfd_, fd, before, wanted, reinterpret_cast<uintptr_t>(key)) == 0)
            return 0;
        const int err = platform_->fail();
        ZLOG(sLog, 4, u"Win32InetPlatform::watch( socket = %u ) failed: WSAGetLastError() = %u (%s)",
             static_cast<unsigned>(fd), static_cast<unsigned>(err), platform_->errorText(err));
        return -1;
    }

    int wait(InetReady* ready, int max, double seconds) override
    {
        ZLOG(sLog, 5, u"Win32InetPlatform::select calling select with timeout of %0.3f seconds\n", seconds);
        constexpr int Batch = InetFdSet::Capacity + 1;
        // A max of 10 asks for 11 events, so a wake event cannot take the place of a socket. A
        // large max is cut to the size of this array.
        OsReadyEvent events[Batch];
        // One more than asked, for the wake signal.
        const int asked = max + 1 < Batch ? max + 1 : Batch;
        const int n = OsEpollWait(epfd_, events, asked, seconds);
        if (n < 0) {
            const int err = platform_->fail();
            // An interruption is treated as in select: 0 is returned and EINTR stays as the last
            // error.
            const int result = err == EINTR ? 0 : -1;
            ZLOG(sLog, 5, u"Win32InetPlatform::select returning %d\n", result);
            return result;
        }
        tLastError = 0;
        int count = 0;
        bool woken = false;
        for (int i = 0; i < n; ++i) {
            if (events[i].key == WakeKey) {
                woken = true;
                continue;
            }
            // Without a wake event the extra place may hold a socket's event, and this check keeps
            // the result within the caller's array.
            if (count < max)
                ready[count++] = InetReady{events[i].events, reinterpret_cast<void*>(static_cast<uintptr_t>(events[i].key))};
        }
        // A wait without time leaves the signal in place for a later wait that has time.
        if (woken && seconds > 0.0)
            OsWakeWait(0);
        ZLOG(sLog, 5, u"Win32InetPlatform::select returning %d\n", count);
        return count;
    }

    int descriptor() override { return epfd_; }

    void deleteMe() override
    {
        // The set owns its epoll descriptor, so the value given out by descriptor() must not be
        // used after this.
        OsCloseFd(epfd_);
        delete this;
    }

private:
    // No caller may use this value as a key, since wait would take that socket's events for the
    // wake signal.
    static constexpr u64 WakeKey = ~u64{0};
    // Not owned. It stores the errors of this set and must outlive it.
    OsInetPlatform* platform_;
    int epfd_;
};

PiInetReadiness* OsInetPlatform::newReadiness()
{
    // The caller must be ready for null, which means that no epoll descriptor could be opened. A
    // set that is returned is released with its deleteMe.
    const int epfd = OsEpollOpen();
    if (epfd < 0) {
        const int err = fail();
        ZLOG(sLog, 2, u"Win32InetPlatform::newReadiness failed: WSAGetLastError() = %u (%s)", static_cast<unsigned>(err),
             errorText(err));
        return nullptr;
    }
    return ZAMTA_NEW_TAG("InetReadiness", SystemNew, false) OsInetReadiness(this, epfd);
}

}  // namespace

// The caller owns the platform and releases it with deleteMe.
PiBsdlikeInetPlatform* NewOsInetPlatform()
{
    return ZAMTA_NEW_TAG("Win32InetPlatform", SystemNew, false) OsInetPlatform;
}

namespace {
// Each thread has its own default platform, so the cached host data and the descriptor of a send
// in progress are separate for each thread that uses its default.
constinit thread_local PiBsdlikeInetPlatform* tPlatform = nullptr;
}

PiBsdlikeInetPlatform* PlatformDefaultBsdlikeInetPlatform()
{
    // Created at the thread's first call, and the same object is returned from then on. A caller
    // must not delete it, since the pointer is not reset and later calls would return it again.
    if (tPlatform == nullptr)
        tPlatform = NewOsInetPlatform();
    return tPlatform;
}
