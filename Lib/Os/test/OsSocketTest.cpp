#include "Os/OsSocket.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

constexpr u32 Loopback = 0x0100007Fu;  // 127.0.0.1 in network byte order

class OsSocketBatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sender = OsSocketOpen(false);
        receiver = OsSocketOpen(false);
        ASSERT_GE(sender, 0);
        ASSERT_GE(receiver, 0);
        ASSERT_EQ(OsSocketBind(sender, Loopback, 0), 0);
        ASSERT_EQ(OsSocketBind(receiver, Loopback, 0), 0);
        u32 address = 0;
        ASSERT_EQ(OsSocketName(sender, false, &address, &senderPort), 0);
        ASSERT_EQ(OsSocketName(receiver, false, &address, &receiverPort), 0);
    }
    void TearDown() override
    {
        OsSocketClose(sender);
        OsSocketClose(receiver);
    }

    void send(const std::string& text)
    {
        Iovec piece{const_cast<char*>(text.data()), static_cast<u32>(text.size())};
        ASSERT_EQ(OsSocketSendTo(sender, &piece, 1, Loopback, receiverPort), static_cast<s64>(text.size()));
    }

    // Waits until the receiver is readable.
    void waitReadable()
    {
        OsPollEntry entry{receiver, OsPollIn, 0};
        ASSERT_EQ(OsPoll(&entry, 1, 2.0), 1);
    }

    // Buffers of the given sizes for one batch.
    std::vector<OsDatagram> batch(const std::vector<u32>& sizes)
    {
        buffers.assign(sizes.size(), std::string());
        std::vector<OsDatagram> datagrams;
        for (size_t i = 0; i < sizes.size(); ++i) {
            buffers[i].assign(sizes[i], '\0');
            datagrams.push_back(OsDatagram{buffers[i].data(), sizes[i], 12345, 0, 0});
        }
        return datagrams;
    }

    // Receives into the batch until want datagrams came (loopback delivers at once, but give the
    // later ones the same chance): the number received.
    int receive(std::vector<OsDatagram>& datagrams, int want)
    {
        int n = 0;
        for (int tries = 0; tries < 100 && n < want; ++tries) {
            const int got = OsSocketRecvBatch(receiver, datagrams.data() + n, want - n);
            if (got > 0)
                n += got;
        }
        return n;
    }

    std::string text(const std::vector<OsDatagram>& datagrams, int i)
    {
        return std::string(static_cast<const char*>(datagrams[i].data), datagrams[i].length);
    }

    int sender = -1;
    int receiver = -1;
    u16 senderPort = 0;
    u16 receiverPort = 0;
    std::vector<std::string> buffers;
};

TEST_F(OsSocketBatchTest, ReceivesWaitingDatagramsInOrderWithTheirSender)
{
    send("one");
    send(std::string(300, 'b'));
    send("");
    send("four");
    waitReadable();
    std::vector<OsDatagram> datagrams = batch(std::vector<u32>(8, 1472));
    // Loopback delivers at once, but give the later datagrams the same chance.
    int n = 0;
    for (int tries = 0; tries < 100 && n < 4; ++tries) {
        const int got = OsSocketRecvBatch(receiver, datagrams.data() + n, 8 - n);
        if (got > 0)
            n += got;
    }
    ASSERT_EQ(n, 4);
    EXPECT_EQ(text(datagrams, 0), "one");
    EXPECT_EQ(text(datagrams, 1), std::string(300, 'b'));
    EXPECT_EQ(datagrams[2].length, 0u);  // an empty datagram counts
    EXPECT_EQ(text(datagrams, 3), "four");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(datagrams[i].address, Loopback);
        EXPECT_EQ(datagrams[i].port, senderPort);
    }
    EXPECT_EQ(datagrams[4].length, 12345u);  // untouched

    // Nothing waits: the call does not block.
    errno = 0;
    EXPECT_EQ(OsSocketRecvBatch(receiver, datagrams.data(), 8), -1);
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
}

TEST_F(OsSocketBatchTest, LongDatagramIsCutToItsBufferAndASmallBatchLeavesTheRest)
{
    send(std::string(2000, 'x'));
    send("b");
    send("c");
    waitReadable();
    std::vector<OsDatagram> datagrams = batch({1472, 1472});
    ASSERT_EQ(OsSocketRecvBatch(receiver, datagrams.data(), 2), 2);
    EXPECT_EQ(text(datagrams, 0), std::string(1472, 'x'));
    EXPECT_EQ(text(datagrams, 1), "b");
    std::vector<OsDatagram> rest = batch({1});
    ASSERT_EQ(OsSocketRecvBatch(receiver, rest.data(), 1), 1);
    EXPECT_EQ(text(rest, 0), "c");
}

TEST_F(OsSocketBatchTest, ErrorsAreReported)
{
    std::vector<OsDatagram> datagrams = batch(std::vector<u32>(65, 16));
    struct Case
    {
        int fd;
        int count;
        int error;
    };
    const Case cases[] = {
        {receiver, 0, EINVAL},   // nothing asked for
        {receiver, 65, EINVAL},  // more than a batch holds
        {-1, 1, EBADF},
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(OsSocketRecvBatch(c.fd, datagrams.data(), c.count), -1) << c.count;
        EXPECT_EQ(errno, c.error) << c.count;
    }

    // A datagram sent to a port nobody listens on comes back as a connected sender's pending
    // error.
    const int closed = OsSocketOpen(false);
    ASSERT_GE(closed, 0);
    ASSERT_EQ(OsSocketBind(closed, Loopback, 0), 0);
    u32 address = 0;
    u16 closedPort = 0;
    ASSERT_EQ(OsSocketName(closed, false, &address, &closedPort), 0);
    OsSocketClose(closed);
    ASSERT_EQ(OsSocketConnect(sender, Loopback, closedPort), 0);
    char byte = 'z';
    Iovec piece{&byte, 1};
    ASSERT_EQ(OsSocketSendTo(sender, &piece, 1, Loopback, closedPort), 1);
    OsPollEntry entry{sender, OsPollIn, 0};
    ASSERT_EQ(OsPoll(&entry, 1, 2.0), 1);
    errno = 0;
    EXPECT_EQ(OsSocketRecvBatch(sender, datagrams.data(), 4), -1);
    EXPECT_EQ(errno, ECONNREFUSED);
}

// One batched send: each datagram gathered from its pieces, in order, to its own receiver.
TEST_F(OsSocketBatchTest, SendsABatchOfGatheredDatagramsInOrder)
{
    const int other = OsSocketOpen(false);
    ASSERT_GE(other, 0);
    ASSERT_EQ(OsSocketBind(other, Loopback, 0), 0);
    u32 address = 0;
    u16 otherPort = 0;
    ASSERT_EQ(OsSocketName(other, false, &address, &otherPort), 0);
    char head[] = "he", tail[] = "llo", big[1400];
    std::fill(std::begin(big), std::end(big), 'q');
    const Iovec two[] = {{head, 2}, {tail, 3}};
    const Iovec one[] = {{big, sizeof big}};
    // Many pieces: one byte each.
    std::string letters(100, '\0');
    for (size_t i = 0; i < letters.size(); ++i)
        letters[i] = static_cast<char>('a' + i % 26);
    std::vector<Iovec> many;
    for (char& c : letters)
        many.push_back({&c, 1});
    OsOutDatagram out[] = {
        {two, 2, Loopback, receiverPort, 0},
        {one, 1, Loopback, otherPort, 0},
        {nullptr, 0, Loopback, receiverPort, 0},
        {one, 1, Loopback, receiverPort, 0},
    };
    ASSERT_EQ(OsSocketSendBatch(sender, out, 4), 4);
    EXPECT_EQ(out[0].sent, 5u);
    EXPECT_EQ(out[1].sent, 1400u);
    EXPECT_EQ(out[2].sent, 0u);
    EXPECT_EQ(out[3].sent, 1400u);
    waitReadable();
    std::vector<OsDatagram> datagrams = batch(std::vector<u32>(4, 1472));
    ASSERT_EQ(receive(datagrams, 3), 3);
    EXPECT_EQ(text(datagrams, 0), "hello");
    EXPECT_EQ(datagrams[1].length, 0u);
    EXPECT_EQ(text(datagrams, 2), std::string(1400, 'q'));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(datagrams[i].port, senderPort);
    std::vector<char> got(1500);
    u16 from = 0;
    OsPollEntry entry{other, OsPollIn, 0};
    ASSERT_EQ(OsPoll(&entry, 1, 2.0), 1);
    EXPECT_EQ(OsSocketRecvFrom(other, got.data(), 1500, &address, &from), 1400);
    EXPECT_EQ(from, senderPort);

    // More pieces than fit the call's own room.
    std::vector<OsOutDatagram> wide(8, OsOutDatagram{many.data(), 64, Loopback, receiverPort, 0});
    ASSERT_EQ(OsSocketSendBatch(sender, wide.data(), 8), 8);
    waitReadable();
    datagrams = batch(std::vector<u32>(8, 1472));
    ASSERT_EQ(receive(datagrams, 8), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(text(datagrams, i), letters.substr(0, 64)) << i;

    struct Case
    {
        int fd;
        int count;
        int pieces;
        int error;
    };
    const Case cases[] = {
        {sender, 0, 1, EINVAL},   // nothing to send
        {sender, 65, 1, EINVAL},  // more than a batch holds
        {sender, 1, 65, EINVAL},  // more pieces than a datagram holds
        {-1, 1, 1, EBADF},
    };
    std::vector<OsOutDatagram> bad(65, OsOutDatagram{many.data(), 1, Loopback, receiverPort, 0});
    for (const Case& c : cases) {
        bad[0].count = c.pieces;
        errno = 0;
        EXPECT_EQ(OsSocketSendBatch(c.fd, bad.data(), c.count), -1) << c.count;
        EXPECT_EQ(errno, c.error) << c.count;
    }
    OsSocketClose(other);
}

}  // namespace

namespace {

// Datagram sockets bound to any port each get a port of their own, although every socket carries
// the address reuse (with it, Linux hands out an ephemeral port another such socket holds, which
// then receives the other's datagrams: four shared ports among 500 sockets when tried).
TEST(OsSocketTest, DatagramSocketsBoundToAnyPortNeverShareOne)
{
    std::vector<int> fds;
    std::vector<u16> ports;
    for (int i = 0; i < 500; ++i) {
        const int fd = OsSocketOpen(false);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
        ASSERT_EQ(OsSocketBind(fd, Loopback, 0), 0);
        u32 address = 0;
        u16 port = 0;
        ASSERT_EQ(OsSocketName(fd, false, &address, &port), 0);
        ports.push_back(port);
    }
    std::vector<u16> sorted = ports;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    for (int fd : fds)
        OsSocketClose(fd);
}

TEST_F(OsSocketBatchTest, InputPendingIsTheSizeOfTheNextDatagram)
{
    EXPECT_EQ(OsSocketInputPending(receiver), 0);
    send("twelve bytes");
    send("four");
    // Wait (bounded) for the first datagram on loopback.
    for (int i = 0; i < 1000 && OsSocketInputPending(receiver) == 0; ++i)
        usleep(100);
    EXPECT_EQ(OsSocketInputPending(receiver), 12);
    EXPECT_EQ(OsSocketInputPending(-1), -1);
}

TEST(OsSocketTest, InputPendingCountsTheUnreadBytesOfAStream)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    EXPECT_EQ(OsSocketInputPending(ends[1]), 0);
    ASSERT_EQ(OsSocketSend(ends[0], "hello", 5), 5);
    ASSERT_EQ(OsSocketSend(ends[0], "!!", 2), 2);
    EXPECT_EQ(OsSocketInputPending(ends[1]), 7);
    char buffer[3];
    ASSERT_EQ(OsSocketRecv(ends[1], buffer, 3), 3);
    EXPECT_EQ(OsSocketInputPending(ends[1]), 4);
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
