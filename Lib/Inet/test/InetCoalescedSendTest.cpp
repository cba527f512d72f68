// Coalescing of small pieces into few sends.
#include "Inet/InetCoalescedSend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records each send; takes at most limit bytes per send, fails from failAt on.
class RecordingSender final : public PixInetStreamSender
{
public:
    s64 sendBytes(const void* data, u32 length) override
    {
        if (static_cast<int>(sizes.size()) == failAt)
            return -1;
        const u32 n = length < limit ? length : limit;
        sizes.push_back(length);
        bytes.append(static_cast<const char*>(data), n);
        return n;
    }
    s64 sendPieces(const Iovec* pieces, int count) override
    {
        if (static_cast<int>(sizes.size()) == failAt)
            return -1;
        u32 length = 0;
        for (int i = 0; i < count; ++i)
            length += pieces[i].length;
        u32 left = length < limit ? length : limit;
        const u32 n = left;
        for (int i = 0; i < count && left > 0; ++i) {
            const u32 take = pieces[i].length < left ? pieces[i].length : left;
            bytes.append(static_cast<const char*>(pieces[i].data), take);
            left -= take;
        }
        sizes.push_back(length);
        gathered.push_back(count);
        return n;
    }
    std::vector<u32> sizes;
    // Piece counts of the gathered sends.
    std::vector<int> gathered;
    std::string bytes;
    u32 limit = 0xFFFFFFFF;
    int failAt = -1;
};

struct Pieces
{
    explicit Pieces(const std::vector<u32>& lengths)
    {
        char c = 'a';
        for (u32 n : lengths) {
            texts.emplace_back(n, c);
            c = c == 'z' ? 'a' : static_cast<char>(c + 1);
        }
        for (std::string& t : texts) {
            iovecs.push_back(Iovec{t.data(), static_cast<u32>(t.size())});
            all += t;
        }
    }
    std::vector<std::string> texts;
    std::vector<Iovec> iovecs;
    std::string all;
};

TEST(InetCoalescedSend, GroupsPiecesThatFitTheBuffer)
{
    struct Case
    {
        std::vector<u32> pieces;
        std::vector<u32> sends;
    };
    const Case cases[] = {
        {{500, 500, 600}, {1000, 600}},
        {{700, 700, 100}, {1400, 100}},
        {{1460, 1}, {1460, 1}},
        {{1461, 10, 10}, {1461, 20}},
        {{10, 2000, 10}, {10, 2000, 10}},
        {{3000}, {3000}},
        {{16384, 16384, 16384, 16384}, {65536}},
        {{2000, 3000, 100, 1500, 1461, 10}, {5000, 100, 2961, 10}},
        {{100, 0, 100, 1300}, {1500 - 1300, 1300}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        Pieces p(c.pieces);
        RecordingSender sender;
        const InetCoalescedSendResult r =
            InetSendCoalesced(p.iovecs.data(), static_cast<int>(p.iovecs.size()), &sender);
        EXPECT_EQ(sender.sizes, c.sends) << "case with " << c.pieces.size() << " pieces";
        EXPECT_EQ(sender.bytes, p.all);
        EXPECT_EQ(r.total, static_cast<s64>(p.all.size()));
        EXPECT_EQ(r.piecesLeftAtFailure, -1);
    }
}

TEST(InetCoalescedSend, GathersAtMostItsLimitOfLargePiecesPerSend)
{
    Pieces p(std::vector<u32>(InetGatherPieces + 6, 2000));
    RecordingSender sender;
    const InetCoalescedSendResult r = InetSendCoalesced(p.iovecs.data(), static_cast<int>(p.iovecs.size()), &sender);
    EXPECT_EQ(sender.gathered, (std::vector<int>{InetGatherPieces, 6}));
    EXPECT_EQ(sender.bytes, p.all);
    EXPECT_EQ(r.total, static_cast<s64>(p.all.size()));
}

TEST(InetCoalescedSend, StopsAfterAShortSend)
{
    Pieces p({2000, 100, 10});
    RecordingSender sender;
    sender.limit = 1500;
    const InetCoalescedSendResult r = InetSendCoalesced(p.iovecs.data(), 3, &sender);
    EXPECT_EQ(sender.sizes, std::vector<u32>{2000});
    EXPECT_EQ(r.total, 1500);
    EXPECT_EQ(r.piecesLeftAtFailure, -1);

    // A gathered send that is taken in part stops the same way.
    Pieces large({2000, 2000, 10});
    RecordingSender gathering;
    gathering.limit = 2500;
    const InetCoalescedSendResult g = InetSendCoalesced(large.iovecs.data(), 3, &gathering);
    EXPECT_EQ(gathering.sizes, std::vector<u32>{4000});
    EXPECT_EQ(gathering.bytes, large.all.substr(0, 2500));
    EXPECT_EQ(g.total, 2500);
    EXPECT_EQ(g.piecesLeftAtFailure, -1);
}

TEST(InetCoalescedSend, ReportsAFailureWithThePiecesLeft)
{
    Pieces p({3000, 500, 500, 2000});
    RecordingSender sender;
    sender.failAt = 1;
    const InetCoalescedSendResult r = InetSendCoalesced(p.iovecs.data(), 4, &sender);
    EXPECT_EQ(r.total, 3000);
    EXPECT_EQ(r.piecesLeftAtFailure, 3);

    RecordingSender failing;
    failing.failAt = 0;
    const InetCoalescedSendResult none = InetSendCoalesced(p.iovecs.data(), 4, &failing);
    EXPECT_EQ(none.total, 0);
    EXPECT_EQ(none.piecesLeftAtFailure, 4);
}

}  // namespace
