// The record's wire form, priorities and copies.
#include "SysMesgMessage/SysMesgMessageFunctions.h"

#include "NarrowText.h"
#include "WireRecordBytes.h"

#include <gtest/gtest.h>

namespace {

// Null becomes a visible marker, so a comparison can tell a missing text from an empty one.
std::string N(const WChar* text) { return text == nullptr ? "<null>" : NarrowText(text); }

std::vector<u8> Bytes(const SysMesgMessage& m) { return TakeTbufBytes(MakeTbufForSysMesgMessage(&m)); }

TEST(SysMesgMessage, AllNullRecordIs45BytesAndReadsBackNull)
{
    SysMesgMessage m;
    m.type_ = SysMesgMessageTypeInformation;
    m.initiatorDoid = 77;  // only type 4 carries it
    const std::vector<u8> bytes = Bytes(m);
    // Layout for a type other than 4: type 1 byte, timeout 4, read flag 1, identifier count 4,
    // text count 4, three response slots of 9 each (text count 4, command type 1, command count 4)
    // and chosen answer 4. That is 1 + 4 + 1 + 4 + 4 + 27 + 4 = 45; the initiator of a type 4
    // record adds 8.
    ASSERT_EQ(bytes.size(), 45u);
    EXPECT_EQ(bytes, std::vector<u8>(45, 0));
    WireChain chain(bytes);
    SysMesgMessage* back = NewSysMesgMessageFromTbufChain(chain);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type_, SysMesgMessageTypeInformation);
    // The 77 set above never reached the wire, so it reads back as 0.
    EXPECT_EQ(back->initiatorDoid, 0u);
    EXPECT_EQ(back->text, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back->possibleResponses[i], nullptr);
        EXPECT_EQ(back->possibleResponseCommands[i], nullptr);
    }
    delete back;
}

TEST(SysMesgMessage, InstantMessageCarriesItsInitiatorAndTextsRoundTrip)
{
    SysMesgMessage m;
    m.type_ = SysMesgMessageTypeInstantMessage;
    m.initiatorDoid = 0x0102030405060708ull;
    m.timeoutSeconds = 30;
    m.notifyAfterRead = true;
    m.text = WireCopyText(u"Hi");
    // Filling only the middle slot shows that slots are positional: the empty ones around it still
    // take 9 zero bytes each, which keeps this answer at index 1 after reading.
    m.possibleResponses[1] = WireCopyText(u"Ok");
    m.possibleResponseCommandTypes[1] = SysMesgResponseCommandTypeGuiCommand;
    m.possibleResponseCommands[1] = WireCopyText(u"c");
    m.chosenAnswer = 2;
    const std::vector<u8> bytes = Bytes(m);
    // Counts are in characters, not bytes: "Hi" is a count of 2 followed by four bytes, high byte
    // first. An empty type 4 record has 53 bytes; "Hi" and "Ok" add 4 each and "c" adds 2, giving
    // 63.
    const std::vector<u8> expected = WireCat({
        {4}, WireU64(0x0102030405060708ull), WireU32(30), {1}, WireU32(0), WireU32(2), {0, 'H', 0, 'i'},
        WireU32(0), {0}, WireU32(0),
        WireU32(2), {0, 'O', 0, 'k'}, {3}, WireU32(1), {0, 'c'},
        WireU32(0), {0}, WireU32(0),
        WireU32(2),
    });
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.size(), SysMesgMessageWireLength(&m));
    WireChain chain(bytes);
    SysMesgMessage* back = NewSysMesgMessageFromTbufChain(chain);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->initiatorDoid, m.initiatorDoid);
    EXPECT_TRUE(back->notifyAfterRead);
    EXPECT_EQ(N(back->text), "Hi");
    EXPECT_EQ(N(back->possibleResponses[1]), "Ok");
    EXPECT_EQ(back->possibleResponseCommandTypes[1], SysMesgResponseCommandTypeGuiCommand);
    EXPECT_EQ(N(back->possibleResponseCommands[1]), "c");
    EXPECT_EQ(back->chosenAnswer, 2u);

    SysMesgMessage* copy = back->clone();
    // The source goes first, so the checks below hold only if the clone owns its texts instead of
    // sharing pointers.
    delete back;
    EXPECT_EQ(N(copy->text), "Hi");
    EXPECT_EQ(copy->possibleResponses[0], nullptr);
    EXPECT_EQ(Bytes(*copy), bytes);
    delete copy;

    // The callback answers whether a record was built, which must not happen for a shortened
    // chain. Deleting a null result does nothing, so a refusal needs no branch.
    ExpectEveryCutRefused(bytes, [](PoTbufChain* c) {
        SysMesgMessage* r = NewSysMesgMessageFromTbufChain(c);
        delete r;
        return r != nullptr;
    });
}

TEST(SysMesgMessage, TypesAbove18AndOverlongCountsAreRefused)
{
    // 19 is the first value past the accepted range. The length stays right for a plain record, so
    // only the type byte can cause the refusal.
    for (u8 type : {19, 99, 255}) {
        std::vector<u8> bytes(45, 0);
        bytes[0] = type;
        WireChain chain(bytes);
        EXPECT_EQ(NewSysMesgMessageFromTbufChain(chain), nullptr) << int(type);
    }
    std::vector<u8> bytes(45, 0);
    // The count occupies offsets 6 to 9, so this makes it at least 127 while only 35 bytes follow
    // it.
    bytes[9] = 0x7F;  // identifier count far past the end
    WireChain chain(bytes);
    EXPECT_EQ(NewSysMesgMessageFromTbufChain(chain), nullptr);
}

TEST(SysMesgMessage, PriorityAndResponseTable)
{
    struct Case
    {
        u32 type;
        int answers;
        SysMesgMessagePriority priority;
        bool responseRequired;
    };
    // Type 0 appears twice because its answers matter: one answer moves it from immediate to
    // interactive and makes a response required. Priority alone does not decide the latter, since
    // types 1 and 18 are both interactive but differ. Type 19 still gets a priority here, although
    // the wire reader refuses it.
    const Case cases[] = {
        {0, 0, SysMesgMessagePriorityImmediate, false},  {0, 1, SysMesgMessagePriorityInteractive, true},
        {1, 0, SysMesgMessagePriorityInteractive, false}, {11, 2, SysMesgMessagePriorityInteractive, false},
        {2, 1, SysMesgMessagePriorityImmediate, false},  {9, 0, SysMesgMessagePriorityImmediate, false},
        {4, 0, SysMesgMessagePriorityUserToUser, true},  {15, 1, SysMesgMessagePriorityUserToUser, true},
        {7, 0, SysMesgMessagePriorityMax, true},         {8, 0, SysMesgMessagePriorityMax, true},
        {18, 3, SysMesgMessagePriorityInteractive, true}, {19, 0, SysMesgMessagePriorityMax, true},
    };
    for (const Case& c : cases) {
        SysMesgMessage m;
        m.type_ = static_cast<SysMesgMessageType>(c.type);
        for (int i = 0; i < c.answers; ++i)
            m.possibleResponses[i] = WireCopyText(u"a");
        EXPECT_EQ(SysMesgPriority(&m), c.priority) << c.type;
        EXPECT_EQ(SysMesgPriorityFromParts(c.type, c.answers), c.priority) << c.type;
        EXPECT_EQ(SysMesgResponseRequired(&m), c.responseRequired) << c.type;
    }
    // Type 7 has a priority but no descriptor, so callers must handle null even for types within 0
    // to 18.
    EXPECT_EQ(SysMesgTypeDescriptor(7), nullptr);
    EXPECT_EQ(SysMesgTypeDescriptor(19), nullptr);
    EXPECT_EQ(SysMesgTypeDescriptor(99), nullptr);
    EXPECT_EQ(N(SysMesgTypeDescriptor(5)), "Receive (Give/Lend)");
    EXPECT_EQ(N(SysMesgTypeDescriptor(18)), "Information on RizurIzev");
}

}  // namespace
