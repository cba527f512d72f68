/*
 * Checks how voice datagrams reach listeners and how often they carry the sound format. A
 * VoiceFormatThrottle stands before one sender and clears hasformat when the format can be left
 * out. VisAudible keeps the set of listeners, rebuilt in passes of clearSeenFlags, addUser and
 * sweep, and doVisVoiceTbuf sends to them.
 */
#include "Vis/VisAudible.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Notes hasformat during the call, because the header comes by reference and is changed between
// calls. Setting accept to false plays a refusing listener.
struct Sender final : PixVisVoiceSender
{
    explicit Sender(u64 d) : id(d) {}
    u64 id;
    bool accept = true;
    std::vector<u32> hasformat;
    bool sendVoice(TvpVoiceHeader& header, const PoTbuf*, u64) override
    {
        hasformat.push_back(header.hasformat);
        return accept;
    }
    void releaseVoiceSender(void*) override {}
    u64 doid() override { return id; }
};

TvpVoiceHeader Header(u32 soundFormat)
{
    TvpVoiceHeader h{};
    h.hasformat = 1;
    h.format[0].baseVolume = 100;
    h.format[0].soundFormat = soundFormat;
    h.format[0].jitter = 2;
    return h;
}

std::vector<int> Carrying(const Sender& s)
{
    std::vector<int> out;
    for (size_t i = 0; i < s.hasformat.size(); ++i)
        if (s.hasformat[i] != 0)
            out.push_back(static_cast<int>(i));
    return out;
}

TEST(VoiceFormatThrottle, SendsTheFormatFirstThenEverySecondThenEveryFourth)
{
    struct Case
    {
        const char* what;
        int changeAt;  // -1: steady
        std::vector<int> carrying;
    } cases[] = {
        {"steady", -1, {0, 2, 4, 8, 12, 16, 20}},
        {"change at 10", 10, {0, 2, 4, 8, 10, 12, 16, 20}},
    };
    // A new format at 10 goes out at once but does not restart the count: 12 and 16 follow as in
    // the steady case, not 12 and 14.
    for (const Case& c : cases) {
        Sender s(7);
        VoiceFormatThrottle t(&s);
        for (int i = 0; i < 22; ++i) {
            TvpVoiceHeader h = Header(i >= c.changeAt && c.changeAt >= 0 ? 5 : 3);
            EXPECT_TRUE(t.sendVoice(h, nullptr, 1));
        }
        EXPECT_EQ(Carrying(s), c.carrying) << c.what;
    }
}

TEST(VoiceFormatThrottle, AnAllZeroFirstFormatIsCarried)
{
    Sender s(7);
    VoiceFormatThrottle t(&s);
    // This format equals a zero-initialised one, so the first datagram must not be taken for a
    // repeat of a format never sent.
    TvpVoiceHeader h{};
    h.hasformat = 1;
    t.sendVoice(h, nullptr, 1);
    t.sendVoice(h, nullptr, 1);
    EXPECT_EQ(s.hasformat, (std::vector<u32>{1, 0}));
}

TEST(VisAudible, ListenersAreRebuiltByAudibility)
{
    TestLogCapture log{u"Vis"};
    Sender a(1), b(2), c(3);
    VisAudible set;
    set.addUser(&a);
    set.addUser(&b);
    set.addUser(&a);
    EXPECT_EQ(set.size(), 2);
    EXPECT_EQ(log.count(u"VisAudible::addUser - voice listener 1 is audible to one listener.\n"), 1);

    // The next pass hears b and c only.
    set.clearSeenFlags();
    set.addUser(&b);
    set.addUser(&c);
    // Drops the listeners not added since clearSeenFlags: 1 goes, 2 stays, 3 is new.
    set.sweep();
    EXPECT_EQ(set.size(), 2);
    EXPECT_FALSE(set.contains(1));
    EXPECT_TRUE(set.contains(2));
    EXPECT_TRUE(set.contains(3));
    EXPECT_TRUE(log.contains(u"VisAudible::sweep - voice listener 1 is not audible to one listener.\n"));

    // A pass that hears nobody empties the set, one line each.
    set.clearSeenFlags();
    set.sweep();
    EXPECT_EQ(set.size(), 0);
    EXPECT_EQ(log.count(u"is not audible to one listener"), 3);
}

TEST(VisAudible, ARejectionDoesNotStopTheNextListener)
{
    TestLogCapture log{u"Vis"};
    Sender a(1), b(2);
    a.accept = false;
    VisAudible set;
    set.addUser(&a);
    set.addUser(&b);
    // Both throttles are past their first datagram, so each would leave the format out next.
    TvpVoiceHeader h = Header(3);
    // One refusal makes the result false, yet b is still sent the datagram.
    EXPECT_FALSE(set.doVisVoiceTbuf(h, nullptr, 99));
    h = Header(3);
    EXPECT_FALSE(set.doVisVoiceTbuf(h, nullptr, 99));
    EXPECT_EQ(a.hasformat, (std::vector<u32>{1, 0}));
    // b's throttle saw hasformat set again after a's cleared it.
    EXPECT_EQ(b.hasformat, (std::vector<u32>{1, 0}));
    EXPECT_EQ(log.count(u"VisAudible::doVisVoiceTbuf - tbuf was rejected for channel 99 listener 1.\n"), 2);
    // The caller finds hasformat set again, although both second sends went out with 0.
    EXPECT_EQ(h.hasformat, 1u);
}

}  // namespace
