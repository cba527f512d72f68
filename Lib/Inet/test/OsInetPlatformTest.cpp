// The POSIX socket platform: error classes and texts, binding, addresses and their texts.
#include "TestLogCapture.h"

#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Inet/OsInetPlatform.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Widens byte by byte without decoding, which is right for the ASCII texts used in these tests and
// for nothing beyond them.
std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Releases the platform in its destructor, so it is freed even when a failing ASSERT leaves the
// test early.
struct PlatformHolder
{
    PlatformHolder() : p(NewOsInetPlatform()) {}
    ~PlatformHolder() { p->deleteMe(); }
    PiBsdlikeInetPlatform* p;
};

// The last error is the calling thread's, as the system's socket error is: a call that succeeds on
// another thread through the same platform leaves it (threads share one platform).
TEST(OsInetPlatform, LastErrorIsTheCallingThreads)
{
    PlatformHolder platform;
    // Closing descriptor -1 is a sure way to get EBADF without opening anything.
    ASSERT_NE(platform.p->close(-1), 0);
    ASSERT_EQ(platform.p->lastError(), EBADF);
    int otherError = -1;
    // The thread is joined before otherError is read, so a plain int is enough to carry the result
    // out.
    std::thread([&] {
        InetFdSet read, write, error;
        // With no descriptors and a timeout of zero this returns at once with success, which is
        // the call that must not disturb the first thread's error.
        EXPECT_EQ(platform.p->select(0, &read, &write, &error, 0.0), 0);
        otherError = platform.p->lastError();
    }).join();
    EXPECT_EQ(otherError, 0);
    EXPECT_EQ(platform.p->lastError(), EBADF);
}

// Checks the two views of an error number against one table: the class the stack acts on and the
// text it logs. A null text in the table expects the fallback, so error 0 reads "Winsock error 0".
TEST(OsInetPlatform, ClassifiesAndNamesErrors)
{
    struct Case
    {
        int error;
        InetResult result;
        const char16_t* text;  // null: the numbered fallback
    };
    const Case cases[] = {
        {0, InetResultOk, nullptr},
        {EAGAIN, InetResultWouldBlock, u"would block"},
        {EWOULDBLOCK, InetResultWouldBlock, u"would block"},
        {EINPROGRESS, InetResultWouldBlock, nullptr},
        {EALREADY, InetResultWouldBlock, nullptr},
        {EBADF, InetResultInvalid, u"bad file descriptor"},
        {EACCES, InetResultInvalid, u"permission denied"},
        {EINVAL, InetResultInvalid, u"invalid argument"},
        {ENOTSOCK, InetResultInvalid, u"not socket"},
        {EPROTONOSUPPORT, InetResultInvalid, nullptr},
        {EPFNOSUPPORT, InetResultInvalid, nullptr},
        {EAFNOSUPPORT, InetResultInvalid, nullptr},
        {EMFILE, InetResultOutOfResource, u"too many open files"},
        {ENOBUFS, InetResultOutOfResource, u"out of memory"},
        {ENOMEM, InetResultOutOfResource, nullptr},
        {EADDRINUSE, InetResultAlreadyInUse, u"address in use"},
        {EADDRNOTAVAIL, InetResultAlreadyInUse, u"address not available"},
        {ENETDOWN, InetResultConnectionLost, u"network down"},
        {ECONNABORTED, InetResultConnectionLost, nullptr},
        {ECONNRESET, InetResultConnectionLost, u"connection reset by peer"},
        {ENOTCONN, InetResultConnectionLost, u"not connected"},
        {ECONNREFUSED, InetResultConnectionLost, u"connection refused"},
        {EHOSTUNREACH, InetResultConnectionLost, u"host unreachable"},
        {EPIPE, InetResultConnectionLost, nullptr},
        {ENETUNREACH, InetResultError, u"network unreachable"},
        {ETIMEDOUT, InetResultError, u"connection timed out"},
        {EHOSTDOWN, InetResultError, u"host down"},
        {EMSGSIZE, InetResultError, nullptr},
    };
    PlatformHolder platform;
    for (const Case& c : cases) {
        // Made anew for each row, so a line logged for one error cannot be counted for the next.
        TestLogCapture capture(u"Inet");
        EXPECT_EQ(platform.p->genericResult(c.error), c.result) << "errno " << c.error;
        // Only unclassified errors are logged.
        if (c.result == InetResultError) {
            ASSERT_EQ(capture.lines.size(), 1u) << "errno " << c.error;
            // The expected line carries the raw number and a newline. On Linux, where ETIMEDOUT is
            // 110, that is "WSAGetLastError = 110".
            EXPECT_EQ(capture.lines[0].message, Wide("WSAGetLastError = " + std::to_string(c.error) + "\n"));
        } else {
            EXPECT_TRUE(capture.lines.empty()) << "errno " << c.error;
        }
        const std::u16string expected = c.text ? std::u16string(c.text) : Wide("Winsock error " + std::to_string(c.error));
        EXPECT_EQ(std::u16string(platform.p->errorText(c.error)), expected) << "errno " << c.error;
    }
}

TEST(OsInetPlatform, InetResultNames)
{
    EXPECT_EQ(std::u16string(InetResultName(InetResultWouldBlock)), u"InetResultWouldBlock");
    EXPECT_EQ(std::u16string(InetResultName(InetResultOutOfResource)), u"InetResultOutOfResource");
    // Numbers outside the known results give null and not a placeholder text, so code that prints
    // the name has to check it.
    EXPECT_EQ(InetResultName(8), nullptr);
    EXPECT_EQ(InetResultName(-1), nullptr);
}

TEST(InetAddrText, MatchesTheSystemConversions)
{
    // The fixed seed gives the same 2,000 addresses on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int i = 0; i < 2000; ++i) {
        const u32 address = static_cast<u32>(random());
        in_addr in{};
        // Assigned without a swap: an InetAddr holds its bytes in network order, just as s_addr
        // does.
        in.s_addr = address;
        char system[INET_ADDRSTRLEN];
        ASSERT_NE(inet_ntop(AF_INET, &in, system, sizeof system), nullptr);
        EXPECT_EQ(std::u16string(InetAddrString(address)), Wide(system));
        EXPECT_EQ(ParseInetAddr(Wide(system).c_str()), address);

        const u16 port = static_cast<u16>(random());
        // The port is kept in network order as well, while the text shows the plain number.
        // Without htons the comparison would fail on a little-endian machine.
        const HostAddr host = MakeHostAddr(address, htons(port));
        const std::string colon = std::string(system) + ":" + std::to_string(port);
        EXPECT_EQ(std::u16string(HostAddrString(host, true)), Wide(colon));
        EXPECT_EQ(ParseHostAddr(Wide(colon).c_str()), host);
    }
}

TEST(InetAddrText, RejectsWhatTheSystemRejects)
{
    // Covers octets over 255, too many and too few parts, letters, trailing characters, a number
    // too big for 32 bits, the empty text, a sign and a leading space.
    const char* const texts[] = {"256.1.1.1", "1.2.3.300", "1.2.3.4.5", "1.2.3", "a.b.c.d", "1.2.3.4x",
                                 "99999999999.1.1.1", "", "1.2.3.-4", " 1.2.3.4"};
    for (const char* text : texts) {
        in_addr in{};
        // The system function returns 0 for malformed text and -1 for an unknown address family,
        // so 0 shows that the text itself was rejected.
        EXPECT_EQ(inet_pton(AF_INET, text, &in), 0) << text;
        EXPECT_EQ(ParseInetAddr(Wide(text).c_str()), 0u) << text;
    }
    EXPECT_EQ(ParseInetAddr(nullptr), 0u);
}

TEST(InetAddrText, HostAddressForms)
{
    const InetAddr a = MakeInetAddr(192, 168, 1, 2);
    EXPECT_EQ(std::u16string(InetAddrString(a)), u"192.168.1.2");
    EXPECT_EQ(ParseInetAddr(u"192.168.1.2"), a);

    const HostAddr h = ParseHostAddr(u"10.0.0.1:8080");
    EXPECT_EQ(h, MakeHostAddr(MakeInetAddr(10, 0, 0, 1), htons(8080)));
    // The port may follow a dot as well as a colon, and both spellings give the same value.
    EXPECT_EQ(ParseHostAddr(u"10.0.0.1.8080"), h);
    EXPECT_EQ(std::u16string(HostAddrString(h, false)), u"10.0.0.1.8080");
    EXPECT_EQ(std::u16string(HostAddrString(h, true)), u"10.0.0.1:8080");

    // An empty port and a missing one both give the bare address, which equals a host address with
    // port 0.
    EXPECT_EQ(ParseHostAddr(u"10.0.0.1:"), MakeInetAddr(10, 0, 0, 1));
    EXPECT_EQ(ParseHostAddr(u"10.0.0.1"), MakeInetAddr(10, 0, 0, 1));
    // The colon cannot stand in for the third dot, so three octets and a port are rejected.
    EXPECT_EQ(ParseHostAddr(u"10.0.0:1"), 0u);
    EXPECT_EQ(ParseHostAddr(u"10.0.0"), 0u);
    EXPECT_EQ(ParseHostAddr(u"10.0.0.1:80:1"), 0u);
    EXPECT_EQ(ParseHostAddr(u"10.0.0.1.80.1"), 0u);
    // The largest port needs no htons, since 0xFFFF reads the same in both byte orders. One more,
    // 65536, no longer fits 16 bits and gives 0.
    EXPECT_EQ(ParseHostAddr(u"10.0.0.1:65535"), MakeHostAddr(MakeInetAddr(10, 0, 0, 1), 0xFFFF));
    EXPECT_EQ(ParseHostAddr(u"10.0.0.1:65536"), 0u);
    EXPECT_EQ(ParseHostAddr(u"10.0.0.256:80"), 0u);
}

TEST(OsInetPlatform, BindsTheAddressItIsGiven)
{
    PlatformHolder platform;
    const int fd = platform.p->newUdpSocket();
    ASSERT_GE(fd, 0);
    // Port 0 lets the system pick a free one, so the test cannot collide with other programs.
    // getsockname then tells which it was.
    ASSERT_EQ(platform.p->bind(fd, InetAddrLoopback, 0), 0);
    u32 address = 0;
    u16 port = 0;
    ASSERT_EQ(platform.p->getsockname(fd, &address, &port), 0);
    EXPECT_EQ(address, InetAddrLoopback);
    EXPECT_NE(port, 0);

    // A second socket on the same address and port fails with an address error.
    const int other = platform.p->newTcpSocket();
    const int listener = platform.p->newTcpSocket();
    ASSERT_EQ(platform.p->bind(listener, InetAddrLoopback, 0), 0);
    ASSERT_EQ(platform.p->listen(listener, 1), 0);
    u16 listenPort = 0;
    ASSERT_EQ(platform.p->getsockname(listener, &address, &listenPort), 0);
    // Starts after the binds that succeed, so the single line expected below can only come from
    // the failing one. Classifying an address already in use logs nothing, so it adds no second
    // line.
    TestLogCapture capture(u"Inet");
    EXPECT_NE(platform.p->bind(other, InetAddrLoopback, listenPort), 0);
    EXPECT_EQ(platform.p->genericResult(platform.p->lastError()), InetResultAlreadyInUse);
    ASSERT_EQ(capture.lines.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(capture.lines[0].message.rfind(u"Win32InetPlatform::bind( socket = ", 0), 0u);
    EXPECT_NE(capture.lines[0].message.find(u"(address in use)"), std::u16string::npos);

    platform.p->close(fd);
    platform.p->close(other);
    platform.p->close(listener);
}

TEST(OsInetPlatform, HostNameAndAddress)
{
    PlatformHolder platform;
    char name[256] = {};
    // One byte less than the array is passed, so the zero from the initializer still ends the name
    // when the system fills the whole space.
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    // Cuts the system's name to 63 characters, the most this test expects the platform to return.
    name[63] = 0;
    EXPECT_EQ(std::u16string(platform.p->hostName().text()), Wide(name));
    // Falls back to an interface or loopback when the name does not resolve; never 0.
    EXPECT_NE(platform.p->hostInetAddr(), 0u);
}

TEST(OsInetPlatform, SelectWaitsOnEmptySetsAndReportsReadiness)
{
    PlatformHolder platform;
    InetFdSet read, write, error;
    // Empty sets are no error: the call just waits out its 2 milliseconds and reports that nothing
    // is ready.
    EXPECT_EQ(platform.p->select(0, &read, &write, &error, 0.002), 0);

    const int a = platform.p->newUdpSocket();
    const int b = platform.p->newUdpSocket();
    ASSERT_EQ(platform.p->bind(a, InetAddrLoopback, 0), 0);
    ASSERT_EQ(platform.p->bind(b, InetAddrLoopback, 0), 0);
    u32 address = 0;
    u16 portB = 0;
    ASSERT_EQ(platform.p->getsockname(b, &address, &portB), 0);
    char byte = 'x';
    Iovec piece{&byte, 1};
    ASSERT_EQ(platform.p->sendto(a, &piece, 1, InetAddrLoopback, portB), 1);

    read.add(a);
    read.add(b);
    read.add(b);  // added once
    EXPECT_EQ(read.count, 2);
    write.add(a);
    // The result counts ready entries over all sets: b can be read and a can be written, which
    // makes 2. The first argument is the highest descriptor plus one, and b is the higher because
    // POSIX hands out the lowest free number.
    EXPECT_EQ(platform.p->select(b + 1, &read, &write, &error, 1.0), 2);
    // The sets are rewritten in place. Nothing was sent to a, so it has left the read set and only
    // b remains.
    EXPECT_EQ(read.count, 1);
    EXPECT_TRUE(read.contains(b));
    EXPECT_TRUE(write.contains(a));
    char in[4];
    u16 from = 0;
    EXPECT_EQ(platform.p->recvfrom(b, in, sizeof in, &address, &from), 1);
    EXPECT_EQ(in[0], 'x');
    platform.p->close(a);
    platform.p->close(b);

    // Only fills the set with numbers and never passes it to the system, so the descriptors need
    // not exist. Once Capacity entries are in, add refuses by returning false.
    InetFdSet full;
    for (int i = 0; i < InetFdSet::Capacity; ++i)
        EXPECT_TRUE(full.add(1000 + i));
    EXPECT_FALSE(full.add(5));
}

TEST(OsInetPlatform, InputPendingIsWhatWaitsToBeRead)
{
    PlatformHolder platform;
    const int a = platform.p->newUdpSocket();
    const int b = platform.p->newUdpSocket();
    ASSERT_EQ(platform.p->bind(a, InetAddrLoopback, 0), 0);
    ASSERT_EQ(platform.p->bind(b, InetAddrLoopback, 0), 0);
    u32 address = 0;
    u16 portB = 0;
    ASSERT_EQ(platform.p->getsockname(b, &address, &portB), 0);
    EXPECT_EQ(platform.p->inputPending(b), 0);
    char text[] = "seven b";
    // Seven bytes are the visible text, and the terminating zero is not sent.
    Iovec piece{text, 7};
    ASSERT_EQ(platform.p->sendto(a, &piece, 1, InetAddrLoopback, portB), 7);
    InetFdSet read, write, error;
    read.add(b);
    // Waits until the datagram has arrived, so the count read next does not depend on timing.
    ASSERT_EQ(platform.p->select(b + 1, &read, &write, &error, 1.0), 1);
    EXPECT_EQ(platform.p->inputPending(b), 7);
    char in[8];
    u16 from = 0;
    EXPECT_EQ(platform.p->recvfrom(b, in, sizeof in, &address, &from), 7);
    EXPECT_EQ(platform.p->inputPending(b), 0);
    platform.p->close(a);
    platform.p->close(b);
    // A descriptor that is not open reports nothing waiting.
    EXPECT_EQ(platform.p->inputPending(b), 0);
}

}  // namespace
