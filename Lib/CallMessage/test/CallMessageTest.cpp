// Conversation records: golden bytes, round trips, the reader's refusals and their lines, and the
// rate limiter on a pinned clock.
#include "CallMessage/CallMessage.h"

#include "TestLogCapture.h"
#include "VirtualClock.h"
#include "WireRecordBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Bytes = std::vector<u8>;
using Msg = std::unique_ptr<CallMessage>;

// The record is only borrowed: callers hold it in a Msg, and a temporary Msg lives until the end
// of the full expression, long enough for this call.
Bytes Encode(CallMessage* m)
{
    return TakeTbufBytes(MakeTbufForCallMessage(m));
}

// A refused chain gives a null pointer, so the result can be tested like a bool. The chain is
// local and gone on return, so the fields that tests read afterwards must belong to the record
// itself.
Msg Decode(const Bytes& bytes)
{
    WireChain chain(bytes);
    return Msg(NewCallMessageFromTbufChain(chain));
}




// A record paired with the exact bytes it must encode to. For types 1 and 3 fixed is one less than
// the size of bytes: 17 against 18.
struct Golden
{
    Msg m;
    Bytes bytes;
    // The shortest length the reader accepts (the trailing byte of types 1 and 3 is optional).
    size_t fixed;
};

// Builds one record for each type from 0 to 10, in order. Ids are 8 bytes, texts carry a 4-byte
// length, and each UTF-16 character used here travels as one byte.
std::vector<Golden> GoldenRecords()
{
    AccChatDisplayAttribute a{};
    // Unequal values in flags, fontAttributes and the last colour byte make a swapped field show
    // up in the bytes, which read 12, 1, 0, 0, 7 and then the forward flag.
    a.flags = 12;
    a.fontAttributes = 1;
    a.fontColor[2] = 7;
    const u8 data[3] = {0xDE, 0xAD, 0x00};
    std::vector<Golden> g;
    // The size adds up as 1 type + 8 + 1 initiation id + 8 + 8 + 2 flags + (4 + 1) + (4 + 2) = 39.
    g.push_back({Msg(NewCallMessageTypeNewConversation(5, 3, 6, 7, true, false, u"p", u"xy")),
                 WireCat({{0}, WireU64(5), {3}, WireU64(6), WireU64(7), {1, 0}, WireU32(1), {'p'}, WireU32(2), {'x', 'y'}}), 39});
    g.push_back({Msg(NewCallMessageTypeRemoveConversation(5, 6)), WireCat({{1}, WireU64(5), WireU64(6), {0}}), 17});
    // A null text is written as a zero length with nothing after it, giving 1 + 24 + 4 = 29 bytes.
    g.push_back({Msg(NewCallMessageTypeInvite(5, 6, 7, nullptr)), WireCat({{2}, WireU64(5), WireU64(6), WireU64(7), WireU32(0)}), 29});
    g.push_back({Msg(NewCallMessageTypeInviteAccept(5, 6)), WireCat({{3}, WireU64(5), WireU64(6), {0}}), 17});
    // A code above 127 shows that the byte is not treated as signed.
    g.push_back({Msg(NewCallMessageTypeInviteReject(5, 6, 129)), WireCat({{4}, WireU64(5), WireU64(6), {129}}), 18});
    g.push_back({Msg(NewCallMessageTypeInviteFailure(5, 6, 7, u"no", CallInviteFailureTypeNoSpaceLeft)),
                 WireCat({{5}, WireU64(5), WireU64(6), WireU64(7), {6}, WireU32(2), {'n', 'o'}}), 32});
    g.push_back({Msg(NewCallMessageTypeLeaveConversation(5, 6, 7)), WireCat({{6}, WireU64(5), WireU64(6), WireU64(7)}), 25});
    // The newline leaves as '|', so the bytes differ from the text passed in, yet encoding the
    // decoded record gives the same bytes again.
    g.push_back({Msg(NewCallMessageTypeMessage(5, 6, u"h\n", true)), WireCat({{7}, WireU64(5), WireU64(6), {1}, WireU32(2), {'h', '|'}}),
                 24});
    g.push_back({Msg(NewCallMessageTypeCallProps(5, u"a=1")), WireCat({{8}, WireU64(5), WireU32(3), {'a', '=', '1'}}), 16});
    g.push_back({Msg(NewCallMessageTypeChatDisplay(5, 6, a, true)), WireCat({{9}, WireU64(5), WireU64(6), {12, 1, 0, 0, 7, 1}}), 23});
    // The kind has a one-byte length, the data a four-byte one. The data ends in a zero byte to
    // prove that it is counted, not cut at a terminator.
    g.push_back({Msg(NewCallMessageTypeRaw(5, 6, u"kind", 3, data, true)),
                 WireCat({{10}, WireU64(5), WireU64(6), {4, 'k', 'i', 'n', 'd'}, WireU32(3), {0xDE, 0xAD, 0x00}, {1}}), 30});
    return g;
}

TEST(CallMessageTest, GoldenBytesRoundTripAndEveryCutIsRefused)
{
    for (Golden& c : GoldenRecords()) {
        SCOPED_TRACE(static_cast<int>(c.m->type_));
        EXPECT_EQ(Encode(c.m.get()), c.bytes);
        Msg back = Decode(c.bytes);
        // Must stop here on null, since the next line encodes the record.
        ASSERT_TRUE(back);
        EXPECT_EQ(Encode(back.get()), c.bytes);
        // The callback yields true only if a record comes out of a chain shorter than fixed. A
        // 17-byte cut of type 1 does decode, but 17 < 17 is false. The length is taken after the
        // read, so the check relies on the reader leaving it unchanged.
        ExpectEveryCutRefused(c.bytes, [&](PoTbufChain* chain) {
            Msg r(NewCallMessageFromTbufChain(chain));
            return r != nullptr && TbufChainLength(chain) < c.fixed;
        });
    }
}

TEST(CallMessageTest, DecodedFields)
{
    // The null text has to come back as null, unlike the zero-length message below, which comes
    // back as an empty string.
    Msg conv = Decode(Encode(Msg(NewCallMessageTypeNewConversation(1, 30, 2, 3, false, true, nullptr, u"f")).get()));
    EXPECT_EQ(conv->initialCallProps, nullptr);
    EXPECT_EQ(std::u16string(conv->inviteFactDetails), u"f");
    EXPECT_EQ(conv->newConversation.initiationId, 30);
    EXPECT_TRUE(conv->newConversation.allowParticipantsToLeave);
    EXPECT_EQ(conv->safeOwnerDoid(), 2u);

    // The forward byte is 9, so a value other than 1 also reads as true.
    Msg text = Decode(WireCat({{7}, WireU64(1), WireU64(2), {9}, WireU32(0)}));
    ASSERT_NE(text->message, nullptr);  // an empty text, not none
    EXPECT_EQ(text->message[0], 0);
    EXPECT_TRUE(text->mesg.forward);
    EXPECT_EQ(text->safeAuthorDoid(), 2u);

    // A zero byte inside a text makes it empty.
    Msg zero = Decode(WireCat({{7}, WireU64(1), WireU64(2), {0}, WireU32(3), {'a', 0, 'b'}}));
    EXPECT_EQ(std::u16string(zero->message), u"");

    // The kind is 20 characters but only 15 are kept. The reader must still skip all 20, or the
    // length 1 and the byte 5 after them would be misread.
    Msg raw = Decode(WireCat({{10}, WireU64(1), WireU64(2), {20}, Bytes(20, 'k'), WireU32(1), {5}, {0}}));
    EXPECT_EQ(std::u16string(raw->rawType), std::u16string(15, u'k'));
    EXPECT_EQ(raw->dataLen, 1u);
    EXPECT_EQ(raw->data[0], 5);
    EXPECT_FALSE(raw->raw.forward);

    Msg reject = Decode(WireCat({{4}, WireU64(1), WireU64(2), {129}}));
    EXPECT_EQ(reject->safeRejectCode(), 129);
    EXPECT_EQ(reject->safeRejectingDoid(), 2u);
    EXPECT_EQ(reject->safeMessage(), nullptr);
}

TEST(CallMessageTest, ReaderLines)
{
    struct Case
    {
        Bytes bytes;
        std::u16string line;
    };
    // Each input runs out at a different stage. The 19 zero bytes complete the fixed part of a new
    // conversation, so its second text fails, claiming 5 bytes with 1 left. Lengths of 0xFFFFFFFF
    // catch a size sum that wraps round.
    const Case cases[] = {
        {{}, u"NewCallMessageFromTbufChain - not enough bytes (0) to get type\n"},
        {{7, 0, 0, 0, 0}, u"NewCallMessageFromTbufChain - not enough bytes to get groupId\n"},
        {WireCat({{6}, WireU64(1), Bytes(11, 0)}),
         u"NewCallMessageFromTbufChain - not enough bytes to get LeaveConversation information\n"},
        {WireCat({{9}, WireU64(1), WireU64(2), {8, 0}}),
         u"NewCallMessageFromTbufChain - not enough bytes to get ChatDisplay information\n"},
        {WireCat({{0}, WireU64(1), Bytes(19, 0), WireU32(1), {'a'}, WireU32(5), {'b'}}),
         u"NewCallMessageFromTbufChain - not enough bytes to get twchar_t2 for NewConversation\n"},
        {WireCat({{7}, WireU64(1), WireU64(2), {0}, WireU32(0xFFFFFFFF)}),
         u"NewCallMessageFromTbufChain - not enough bytes to get twchar_t for Message\n"},
        {WireCat({{10}, WireU64(1), WireU64(2), {3, 'a'}}),
         u"NewCallMessageFromTbufChain - not enough bytes to get Raw message type string\n"},
        {WireCat({{10}, WireU64(1), WireU64(2), {0}, WireU32(0xFFFFFFFF), {1}}),
         u"NewCallMessageFromTbufChain - not enough bytes to get Raw message data\n"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps the count of one line exact.
        TestLogCapture log(u"CallMessage");
        EXPECT_FALSE(Decode(c.bytes));
        EXPECT_TRUE(log.has(c.line, 3)) << std::string(c.line.begin(), c.line.end());
        EXPECT_EQ(log.lines.size(), 1u);
    }
    // Types 11 and above read as none, without a line.
    TestLogCapture log(u"CallMessage");
    EXPECT_FALSE(Decode(WireCat({{11}, WireU64(1)})));
    EXPECT_FALSE(Decode(WireCat({{99}, WireU64(1)})));
    EXPECT_TRUE(log.lines.empty());
}

TEST(CallMessageTest, MakeStringValidAndPrinter)
{
    // Only the first 4 of 5 characters are in range: the tab and the accented letter become '|',
    // and '~' lies beyond the count.
    std::u16string text = u"a\tb\u00E9~";
    CallMessageMakeStringValid(text.data(), 4);
    EXPECT_EQ(text, u"a|b|~");
    TestLogCapture log(u"CallMessage");
    LogSetFacilityLevelSink(u"CallMessage", 5, LogSinkFile);
    Msg conv(NewCallMessageTypeNewConversation(1, 2, 3, 4, true, true, nullptr, nullptr));
    PrintCallMessageContents(u"x", conv.get());
    EXPECT_TRUE(log.has(u"x - new conversation:  GroupId: 1, InitiationId: 2, OwnerDoid: 3, ParticipatingDoid: 4, "
                        u"onlyCreatorCanSpeak: 1, allowParticipantsToLeave: 1, initialCallProps: None, "
                        u"inviteFactDetails: None\n"));
    // Cloning prints the source record through the same printer, under its own prefix.
    Msg clone(conv->clone());
    EXPECT_TRUE(log.contains(u"Cloning message:  - new conversation"));
    EXPECT_EQ(clone->newConversation.participatingDoid, 4u);
}

TEST(CallMessageTest, RawDataIsOwnedAndReplaced)
{
    Msg raw(NewCallMessageTypeRaw(1, 2, u"a very long raw kind", 0, nullptr, false));
    EXPECT_EQ(std::u16string(raw->rawType).size(), 15u);
    const u8 bytes[2] = {1, 2};
    raw->safeSetRawData(2, bytes);
    raw->safeSetRawData(2, bytes);
    EXPECT_EQ(raw->data[1], 2);
    // The source lies in the buffer being replaced, so the new bytes must be copied out before the
    // old ones are freed.
    raw->safeSetRawData(1, raw->data);  // the record's own bytes
    EXPECT_EQ(raw->dataLen, 1u);
    EXPECT_EQ(raw->data[0], 1);
    raw->safeSetRawData(2, bytes);
    Msg copy(raw->clone());
    // Separate buffers let each record be destroyed without touching the other.
    EXPECT_NE(copy->data, raw->data);
    EXPECT_EQ(copy->dataLen, 2u);
}

TEST(CallRateLimiterTest, ElevenAllowedTwelfthRefusedReleasedAfterAbout4Point7Seconds)
{
    VirtualClock clock(5000.0);
    PoxCallMessageRateLimitter* limiter = NewCallMessageRateLimitter(&clock);
    limiter->resetAllowance();
    // Each allowed message costs one: 15 - 11 = 4. The throttle closes with the eleventh message
    // itself, not with the first refusal.
    for (int i = 1; i <= 11; ++i) {
        EXPECT_TRUE(limiter->allowMessage(nullptr)) << i;
        EXPECT_EQ(limiter->isThrottled(), i == 11) << i;
    }
    EXPECT_EQ(limiter->allowance(), 4u);
    // A refusal costs nothing, which is why six refills later the allowance is 4 + 6 = 10.
    EXPECT_FALSE(limiter->allowMessage(nullptr));
    clock.step(4.6);  // six refills: allowance 10, still throttled
    EXPECT_FALSE(limiter->allowMessage(nullptr));
    clock.step(0.1);  // about 4.7 s: allowance 11
    EXPECT_TRUE(limiter->allowMessage(nullptr));
    EXPECT_EQ(limiter->allowance(), 10u);
    limiter->deleteMe();
}

TEST(CallRateLimiterTest, LowThresholds)
{
    VirtualClock clock(100.0);
    PoxCallMessageRateLimitter* limiter = NewCallMessageRateLimitter(&clock);
    limiter->setLowThresholds(true);
    // Twelve pass here, one more than with the normal thresholds, leaving 15 - 12 = 3.
    for (int i = 1; i <= 12; ++i) {
        EXPECT_TRUE(limiter->allowMessage(nullptr)) << i;
        EXPECT_EQ(limiter->isThrottled(), i == 12) << i;
    }
    EXPECT_EQ(limiter->allowance(), 3u);
    clock.step(4.0);  // five refills: allowance 8, not above 9
    EXPECT_FALSE(limiter->allowMessage(nullptr));
    // By now the allowance has reached 10, which is above 9, so the throttle opens.
    clock.step(0.7);
    EXPECT_TRUE(limiter->allowMessage(nullptr));
    // Re-initialising clears the low thresholds and refills.
    limiter->setRunMode(RunModeOperating);
    limiter->setRunMode(RunModeReboot);
    EXPECT_FALSE(limiter->lowThresholds());
    EXPECT_EQ(limiter->allowance(), 15u);
    limiter->deleteMe();
}

}  // namespace
