// Presence records: lengths, golden bytes, round trips and refusals.
#include "WhosOnlineMessage/WhosOnlineMessage.h"

#include "TestLogCapture.h"
#include "WireRecordBytes.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<u8>;

// The chain lives only for this call, which suffices because decoding copies the values into the
// record.
bool Decode(const Bytes& bytes, WhosOnlineMessage* out)
{
    WireChain chain(bytes);
    return DecodeTbufChainIntoWhosOnlineMessage(chain, out);
}

TEST(WhosOnlineMessageTest, GoldenBytesAndRoundTrips)
{
    WhosOnlineMessage login{};
    login.type = WhosOnlineMessageTypeLogIn;
    login.requesterDoid = 1;
    login.subjectDoid = 0x0102030405060708ull;
    login.availability = 4;
    WhosOnlineMessage set{};
    set.type = WhosOnlineMessageTypeSetAvailability;
    set.subjectDoid = 2;
    set.availability = 3;
    WhosOnlineMessage idle{};
    idle.type = WhosOnlineMessageTypeAvailabilityIdleSettings;
    idle.idle.idleEnabled = true;
    idle.idle.idleMinutes = 15;
    struct Case
    {
        WhosOnlineMessage m;
        Bytes bytes;
    };
    // The rows cover the three wire layouts of 18, 10 and 3 bytes. The login's subject has eight
    // different bytes, so a wrong byte order would show.
    const Case cases[] = {
        {login, {3, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 4}},
        {set, {5, 0, 0, 0, 0, 0, 0, 0, 2, 3}},
        {idle, {7, 1, 15}},
    };
    for (const Case& c : cases) {
        const Bytes bytes = TakeChainBytes(EncodeWhosOnlineMessage(&c.m));
        EXPECT_EQ(bytes, c.bytes);
        WhosOnlineMessage back{};
        ASSERT_TRUE(Decode(bytes, &back));
        // Comparing encoded bytes avoids comparing the union, where only the member that fits the
        // type has meaning.
        EXPECT_EQ(TakeChainBytes(EncodeWhosOnlineMessage(&back)), bytes);
        ExpectEveryCutRefused(bytes, [](PoTbufChain* chain) { return DecodeTbufChainIntoWhosOnlineMessage(chain, nullptr); });
    }
}

TEST(WhosOnlineMessageTest, Refusals)
{
    {
        TestLogCapture log(u"WhosOnlineMessage");
        WhosOnlineMessage m{};
        // A marker value: finding 77 afterwards shows that the refused chain wrote nothing to the
        // record.
        m.subjectDoid = 77;
        EXPECT_FALSE(Decode({7, 1, 2, 3}, &m));
        EXPECT_TRUE(log.has(u"DecodeTbufChainIntoWhosOnlineMessage: bad tbuf len 4, should be 3\n", 3));
        EXPECT_EQ(m.subjectDoid, 77u);
    }
    // The values just outside the range 1 to 9. Each is refused for its type, before the length is
    // looked at.
    for (u8 type : {0, 10}) {
        TestLogCapture log(u"WhosOnlineMessage");
        EXPECT_FALSE(Decode({type}, nullptr));
        EXPECT_TRUE(log.has(u"DecodeTbufChainIntoWhosOnlineMessage: unable to determine len of msg type " +
                            std::u16string(type == 0 ? u"0" : u"10") + u"\n"));
    }
    // The same type with its proper three bytes passes, so the refusal above was due to the extra
    // byte.
    EXPECT_TRUE(Decode({7, 1, 2}, nullptr));
    u32 length = 0;
    EXPECT_TRUE(EncodedWhosOnlineMessageLength(9, &length));
    EXPECT_EQ(length, 18u);
    // The length pointer may be null, here together with a refused type.
    EXPECT_FALSE(EncodedWhosOnlineMessageLength(10, nullptr));
    WhosOnlineMessage bad{};
    // The enum has u32 as its underlying type, so it can hold 12 although no enumerator has that
    // value.
    bad.type = static_cast<WhosOnlineMessageType>(12);
    EXPECT_EQ(EncodeWhosOnlineMessage(&bad), nullptr);
}

}  // namespace
