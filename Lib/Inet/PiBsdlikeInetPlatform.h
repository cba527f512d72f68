// The layer between the socket stack and the operating system's sockets.
#pragma once

#include "Os/OsIovec.h"
#include "Os/OsSocket.h"
#include "ZamtaText/Name.h"
#include "ZamtaBase/ZamtaBase.h"

enum InetResult
{
    InetResultNull = 0,
    InetResultOk = 1,
    InetResultError = 2,
    InetResultInvalid = 3,
    InetResultWouldBlock = 4,
    InetResultConnectionLost = 5,
    InetResultAlreadyInUse = 6,
    InetResultOutOfResource = 7,
};

// "InetResultOk" and so on; null for a number that is no InetResult.
ZAMTA_KERNEL_API const WChar* InetResultName(int result);

// A set of descriptors for select: at most Capacity entries, each descriptor at most once.
// Descriptors below BitmapLimit are also kept in a bitmap for constant-time membership.
struct InetFdSet
{
    static constexpr int Capacity = 512;
    static constexpr int BitmapLimit = 4096;

    int count = 0;
    int fds[Capacity];
    u64 bits[BitmapLimit / 64] = {};

    void clear()
    {
        for (int i = 0; i < count; ++i)
            mark(fds[i], false);
        count = 0;
    }
    bool contains(int fd) const
    {
        if (fd >= 0 && fd < BitmapLimit)
            return (bits[fd >> 6] >> (fd & 63)) & 1;
        for (int i = 0; i < count; ++i)
            if (fds[i] == fd)
                return true;
        return false;
    }
    // Adds fd unless it is there already; false when the set is full.
    bool add(int fd)
    {
        if (contains(fd))
            return true;
        if (count >= Capacity)
            return false;
        fds[count++] = fd;
        mark(fd, true);
        return true;
    }
    void remove(int fd)
    {
        if (!contains(fd))
            return;
        for (int i = 0; i < count; ++i)
            if (fds[i] == fd) {
                fds[i] = fds[--count];
                break;
            }
        mark(fd, false);
    }
    // Keeps only the entries for which keep(fd) is true, in their order.
    template <class F>
    int retain(F keep)
    {
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            if (keep(fds[i]))
                fds[kept++] = fds[i];
            else
                mark(fds[i], false);
        }
        count = kept;
        return kept;
    }

private:
    void mark(int fd, bool on)
    {
        if (fd < 0 || fd >= BitmapLimit)
            return;
        if (on)
            bits[fd >> 6] |= u64{1} << (fd & 63);
        else
            bits[fd >> 6] &= ~(u64{1} << (fd & 63));
    }
};

// One ready descriptor of a readiness set: the flags it is ready for among those watched
// (OsPollIn: readable, OsPollOut: writable, OsPollPri: in the error set, as select sees them; a
// stream's end or error counts for each flag watched) and the key it was watched with.
struct InetReady
{
    u32 events;
    void* key;
};

// The descriptors one stack watches, registered once and kept until changed: a wait costs
// nothing per idle descriptor. Level-triggered: a descriptor stays ready while its data or room
// lasts.
class PiInetReadiness
{
public:
    // Changes what fd is watched for, from the flags given before (0: not watched) to the flags
    // wanted (OsPollIn, OsPollOut, OsPollPri; 0: no longer watched). Stop watching a descriptor
    // before closing it. 0, or -1 (the platform's lastError tells why).
    virtual int watch(int fd, u32 before, u32 wanted, void* key) = 0;
    // Waits up to seconds (0: not at all) until a watched descriptor is ready, then fills at most
    // max entries (at least 1): their number, or -1. A wait with time is also ended early by the
    // wake signal, which it consumes.
    virtual int wait(InetReady* ready, int max, double seconds) = 0;
    // The set's own descriptor, readable while a watched descriptor is ready; -1 when none.
    virtual int descriptor() { return -1; }
    virtual void deleteMe() = 0;

protected:
    ~PiInetReadiness() = default;
};

// Descriptors are ints, -1 for none; addresses are InetAddr values and ports are in network
// byte order. Calls that fail keep the error for lastError.
class PiBsdlikeInetPlatform
{
public:
    virtual Name hostName() = 0;
    // The host's own IPv4 address.
    virtual u32 hostInetAddr() = 0;
    // Non-blocking sockets with address reuse; -1 on failure.
    virtual int newTcpSocket() = 0;
    virtual int newUdpSocket() = 0;
    // 0 on success. Binding a multicast address also joins its group.
    virtual int bind(int fd, u32 address, u16 port) = 0;
    // Waits up to seconds until a descriptor of the sets is ready; the sets then hold only the
    // ready ones. Returns the number of ready entries over the three sets, or -1.
    virtual int select(int count, InetFdSet* read, InetFdSet* write, InetFdSet* error, double seconds) = 0;
    virtual int close(int fd) = 0;
    virtual int lastError() = 0;
    // The descriptor's pending error (read and cleared).
    virtual int socketError(int fd) = 0;
    virtual InetResult genericResult(int error) = 0;
    virtual const WChar* errorText(int error) = 0;
    virtual int maxOpenFiles() = 0;
    virtual PiBsdlikeInetPlatform* newPlatform() = 0;
    virtual int listen(int fd, int backlog) = 0;
    // The new descriptor (non-blocking, address reuse), or -1.
    virtual int accept(int fd) = 0;
    // 0 on success; a connection under way fails with an error whose result is WouldBlock.
    virtual int connect(int fd, u32 address, u16 port) = 0;
    virtual int getsockname(int fd, u32* address, u16* port) = 0;
    virtual int getpeername(int fd, u32* address, u16* port) = 0;
    // Sends the pieces; the bytes sent, or -1 when nothing was sent.
    virtual int send(int fd, const Iovec* pieces, int count) = 0;
    // The bytes received, 0 at the end of the stream, -1 on failure.
    virtual int recv(int fd, void* buffer, int size) = 0;
    // As recv, filling count pieces (at most 64) in order with one call.
    virtual int recvPieces(int fd, const Iovec* pieces, int count) = 0;
    // A new readiness set for one stack (its owner deletes it), or null when none can be made.
    virtual PiInetReadiness* newReadiness() = 0;
    virtual int setNoDelay(int fd, bool on) = 0;
    virtual int inputPending(int fd) = 0;
    virtual int sendto(int fd, const Iovec* pieces, int count, u32 address, u16 port) = 0;
    virtual int recvfrom(int fd, void* buffer, int size, u32* address, u16* port) = 0;
    // Receives up to count datagrams (at most 64) in arrival order, each into its own buffer
    // (data and size in; length, address and port out), without waiting: the number received,
    // fewer than count when no more were waiting, or -1 when none could be (as recvfrom). This
    // default takes them one recvfrom at a time.
    virtual int recvfromBatch(int fd, OsDatagram* datagrams, int count)
    {
        for (int i = 0; i < count; ++i) {
            OsDatagram& d = datagrams[i];
            const int n = recvfrom(fd, d.data, static_cast<int>(d.size), &d.address, &d.port);
            if (n < 0)
                return i > 0 ? i : -1;
            d.length = static_cast<u32>(n);
        }
        return count;
    }
    // Sends count datagrams (at most 64) in order (pieces, count, address and port in; sent out):
    // the number sent from the first, fewer than count when the next one could not be sent, or -1
    // when not even the first could be (as sendto). This default sends them one sendto at a time.
    virtual int sendtoBatch(int fd, OsOutDatagram* datagrams, int count)
    {
        for (int i = 0; i < count; ++i) {
            OsOutDatagram& d = datagrams[i];
            const int n = sendto(fd, d.pieces, d.count, d.address, d.port);
            if (n < 0)
                return i > 0 ? i : -1;
            d.sent = static_cast<u32>(n);
        }
        return count;
    }
    // Frees a platform made by newPlatform.
    virtual void deleteMe() = 0;

protected:
    ~PiBsdlikeInetPlatform() = default;
};

// The calling thread's platform, made on first use and kept for the thread's life.
ZAMTA_KERNEL_API PiBsdlikeInetPlatform* PlatformDefaultBsdlikeInetPlatform();
