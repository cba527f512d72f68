// Chat records: seven-bit packing, golden bytes per type, round trips, refusal of cut records,
// printing and copies.
#include "AccMessage/AccMessage.h"

#include "AccCommon/WireText.h"
#include "TestLogCapture.h"
#include "WireRecordBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Bytes = std::vector<u8>;

Bytes Encode(const AccMessage* m)
{
    return TakeTbufBytes(MakeTbufForAccMessage(m));
}

// An empty pointer means that the reader refused the bytes. The chain is gone when this returns,
// so a decoded record cannot lean on its memory.
std::unique_ptr<AccMessage> Decode(const Bytes& bytes)
{
    WireChain chain(bytes);
    return std::unique_ptr<AccMessage>(NewAccMessageFromTbufChain(chain));
}



TEST(AccSevenBitTest, PacksMostSignificantBitFirst)
{
    struct Case
    {
        std::u16string text;
        Bytes packed;
    };
    // 'A' is 1000001 and 'B' 1000010, so the first byte takes the whole of A and the top bit of B:
    // 10000011, or 0x83. 'Hi' fills 14 bits and the last two of its second byte stay zero, which
    // gives 0xA4.
    const Case cases[] = {
        {u"ABCDEFGH", {0x83, 0x0A, 0x1C, 0x48, 0xB1, 0xA3, 0xC8}},
        {u"Hi", {0x91, 0xA4}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        Bytes out(SevenBitPackedLength(c.text.size()));
        AccPackSevenBitText(out.data(), c.text.c_str(), c.text.size());
        EXPECT_EQ(out, c.packed);
        // Unpacking ends the text with a zero, so the buffer needs one unit more than the count
        // that is passed: 7 bytes hold 56 / 7 = 8 characters and take 9 units.
        WChar back[16];
        EXPECT_EQ(AccUnpackSevenBitText(out.data(), out.size(), back, SevenBitCharacterCount(out.size())),
                  c.text.size());
        EXPECT_EQ(std::u16string(back), c.text);
    }
}

TEST(AccSevenBitTest, EveryLengthReadsBack)
{
    for (size_t n = 0; n <= 40; ++n) {
        std::u16string text;
        // Codes run from 1 to 127; a zero would end the text early and spoil the length check.
        for (size_t i = 0; i < n; ++i)
            text.push_back(static_cast<char16_t>((i * 37 + n) % 127 + 1));
        Bytes packed(SevenBitPackedLength(n));
        // Seven bits a character, rounded up to whole bytes: 7 characters give 56 / 8 = 7 and 8
        // give 63 / 8 = 7. The two lengths pack to the same size, so the reader tells them apart
        // by the zero code at the end.
        EXPECT_EQ(packed.size(), (7 * n + 7) / 8);
        AccPackSevenBitText(packed.data(), text.c_str(), n);
        // The x filling makes a unit that the unpacker fails to write stand out; the extra unit is
        // for the closing zero.
        std::u16string back(SevenBitCharacterCount(packed.size()) + 1, u'x');
        const size_t length = AccUnpackSevenBitText(packed.data(), packed.size(), back.data(), back.size() - 1);
        EXPECT_EQ(length, n);
        EXPECT_EQ(back.substr(0, length), text) << n;
    }
}

TEST(AccSevenBitTest, HighBitsAreDroppedAndAZeroCodeEndsTheText)
{
    // 0xE9 loses its top bit and comes back as 0x69, an 'i'. 0x80 becomes 0, so the text ends
    // after 'b' and the 'c' is packed but not read back.
    const std::u16string text = u"a\u00E9b\u0080c";
    Bytes out(SevenBitPackedLength(text.size()));
    AccPackSevenBitText(out.data(), text.c_str(), text.size());
    WChar back[16];
    AccUnpackSevenBitText(out.data(), out.size(), back, SevenBitCharacterCount(out.size()));
    EXPECT_EQ(std::u16string(back), std::u16string(u"a") + static_cast<char16_t>(0xE9 & 0x7F) + u"b");
}

TEST(AccMessageTest, MesgGoldenBytesAndLengths)
{
    std::unique_ptr<AccMessage> m(NewAccMessageTypeMesg(u"ABCDEFGH", AccMessageTriggerTyped));
    EXPECT_EQ(Encode(m.get()), (Bytes{0, 1, 0x83, 0x0A, 0x1C, 0x48, 0xB1, 0xA3, 0xC8}));
    auto back = Decode(Encode(m.get()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type_, AccMessageTypeMesg);
    EXPECT_EQ(back->trigger, AccMessageTriggerTyped);
    EXPECT_EQ(std::u16string(back->message), u"ABCDEFGH");

    // Seven characters take seven bytes too: the reader's count is 8 and the extra one is zero.
    std::unique_ptr<AccMessage> seven(NewAccMessageTypeMesg(u"ABCDEFG", AccMessageTriggerNull));
    const Bytes bytes = Encode(seven.get());
    EXPECT_EQ(bytes.size(), 9u);
    EXPECT_EQ(std::u16string(Decode(bytes)->message), u"ABCDEFG");

    std::unique_ptr<AccMessage> empty(NewAccMessageTypeMesg(u"", AccMessageTriggerNull));
    EXPECT_EQ(Encode(empty.get()), (Bytes{0, 0}));
    // A record without text bytes reads as an empty text, not as a null one.
    EXPECT_EQ(std::u16string(Decode(Bytes{0, 0})->message), u"");
}

TEST(AccMessageTest, GoldenBytesOfEveryFixedType)
{
    AccChatDisplayAttribute colour{};
    colour.flags = 12;
    colour.fontAttributes = 3;
    colour.fontColor[0] = 10;
    colour.fontColor[1] = 20;
    colour.fontColor[2] = 30;
    AccChatDisplayAttribute none{};
    const Triple p{1.0, -2.0, 0.5};
    const Bytes pos = WireCat({WireU64(DoubleToWireBits(1.0)), WireU64(DoubleToWireBits(-2.0)), WireU64(DoubleToWireBits(0.5))});
    // The maker takes no arguments, so sender and list are filled in by hand. The record takes the
    // array over and deletes it, and the count must match the array's length.
    std::unique_ptr<AccMessage> list(NewAccMessageTypeSetRecipientsForNextMessage());
    list->senderDoid = 9;
    list->recipientList.numRecipients = 2;
    list->recipientList.recipients = new u64[2]{5, 6};

    struct Case
    {
        std::unique_ptr<AccMessage> m;
        Bytes bytes;
    };
    Case cases[] = {
        {std::unique_ptr<AccMessage>(NewAccMessageTypeBackspace(7)), WireCat({{1}, WireU64(7)})},
        {std::unique_ptr<AccMessage>(NewAccMessageTypeNewline(7, 200, true)), WireCat({{2}, WireU64(7), {1, 200}})},
        {std::unique_ptr<AccMessage>(NewAccMessageTypeChatDisplay(7, colour)), WireCat({{3}, WireU64(7), {12, 3, 10, 20, 30}})},
        {std::unique_ptr<AccMessage>(NewAccMessageTypeChatDisplay(7, none)), WireCat({{3}, WireU64(7), {0}})},
        {std::unique_ptr<AccMessage>(NewAccMessageTypeGesture(7, 4, true, p)), WireCat({{4}, WireU64(7), {4, 1}, pos})},
        {std::unique_ptr<AccMessage>(NewAccMessageTypeEmotionTarget(7, 8)), WireCat({{5}, WireU64(7), WireU64(8)})},
        {std::unique_ptr<AccMessage>(NewAccMessageTypeMesgFromNewSender(u"Hi", 7, AccMessageTriggerTyped)),
         WireCat({{6}, WireU64(7), {1, 0x91, 0xA4}})},
        {std::unique_ptr<AccMessage>(NewAccMessageTypeAddRecipient(7, 8)), WireCat({{7}, WireU64(7), WireU64(8)})},
        {std::unique_ptr<AccMessage>(NewAccMessageTypeRemoveRecipient(7, 8)), WireCat({{8}, WireU64(7), WireU64(8)})},
        {std::move(list), WireCat({{10}, WireU64(9), {0, 0, 0, 2}, WireU64(5), WireU64(6)})},
        {std::unique_ptr<AccMessage>(NewAccMessageTypeBalloonReference(7, 8, 255)), WireCat({{11}, WireU64(7), WireU64(8), {255}})},
        {std::unique_ptr<AccMessage>(NewAccMessageTypeTargettedGesture(7, 4, false, 8, p)),
         WireCat({{12}, WireU64(7), {4, 0}, WireU64(8), pos})},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.m->type_));
        EXPECT_EQ(Encode(c.m.get()), c.bytes);
        auto back = Decode(c.bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(Encode(back.get()), c.bytes);
        EXPECT_EQ(back->type_, c.m->type_);
        EXPECT_EQ(back->senderDoid, c.m->senderDoid);
        // Every cut of the fixed part is refused, without a read past the end (a shorter text
        // or recipient list is a record of its own).
        const size_t fixed = c.m->type_ == AccMessageTypeMesgFromNewSender            ? 10
                             : c.m->type_ == AccMessageTypeSetRecipientsForNextMessage ? 13
                                                                                      : c.bytes.size();
        ExpectEveryCutRefused(Bytes(c.bytes.begin(), c.bytes.begin() + static_cast<long>(fixed)),
                              [](PoTbufChain* chain) { return std::unique_ptr<AccMessage>(NewAccMessageFromTbufChain(chain)) != nullptr; });
    }
}

TEST(AccMessageTest, DecodedFieldsMatch)
{
    const Triple p{1.5, 2.5, -3.5};
    auto g = Decode(Encode(std::unique_ptr<AccMessage>(NewAccMessageTypeTargettedGesture(3, 9, true, 44, p)).get()));
    EXPECT_EQ(g->gesture.index, 9);
    EXPECT_TRUE(g->gesture.turnOn);
    EXPECT_EQ(g->gesture.targetDoid, 44u);
    EXPECT_EQ(g->gesture.position.z(), -3.5);
    auto add = Decode(WireCat({{7}, WireU64(1), WireU64(~0ull)}));
    EXPECT_EQ(add->targetDoid, ~0ull);  // shares its place with the added doid
    auto balloon = Decode(WireCat({{11}, WireU64(1), WireU64(2), {250}}));
    EXPECT_EQ(balloon->balloon.id, 250);
    // The flag byte 7 is enough for true here, whereas a gesture's turnOn reads 2 as false.
    auto newline = Decode(WireCat({{2}, WireU64(1), {7, 3}}));
    EXPECT_TRUE(newline->newline.nextMessage);
    EXPECT_EQ(newline->newline.balloonId, 3);
}

TEST(AccMessageTest, GestureTurnOnIsTrueOnlyForOne)
{
    // A zero position fills the 24 bytes of three doubles, so the records are complete and the
    // flag is the one difference.
    const Bytes pos(24, 0);
    EXPECT_FALSE(Decode(WireCat({{4}, WireU64(1), {0, 2}, pos}))->gesture.turnOn);
    EXPECT_TRUE(Decode(WireCat({{4}, WireU64(1), {0, 1}, pos}))->gesture.turnOn);
}

TEST(AccMessageTest, ChatDisplayReadsOnlyWhatTravels)
{
    AccChatDisplayAttribute a{};
    // The flags 1 | 2 | 8 travel unchanged as 11, yet the colour alone goes with them: the name
    // 'Arial' and the size 12 read back as zero.
    a.flags = 1 | 2 | 8;
    std::u16string name = u"Arial";
    name.copy(a.fontName, name.size());
    a.fontPointSize = 12;
    a.fontColor[1] = 99;
    auto back = Decode(Encode(std::unique_ptr<AccMessage>(NewAccMessageTypeChatDisplay(1, a)).get()));
    EXPECT_EQ(back->accChatDisplayAttribute.flags, 11u);
    EXPECT_EQ(back->accChatDisplayAttribute.fontName[0], 0);
    EXPECT_EQ(back->accChatDisplayAttribute.fontPointSize, 0);
    EXPECT_EQ(back->accChatDisplayAttribute.fontColor[1], 99);
}

TEST(AccMessageTest, RecipientCountMismatch)
{
    struct Case
    {
        u32 declared;
        int doids;
        int expected;
    };
    // Declared count, doids that follow, count expected: 3 with 2 doids is lowered to 2, and 2
    // with 3 leaves the extra doid out. 0xFFFFFFFF is -1 as a signed count and is kept as -1
    // without a list, and 0x7FFFFFFF with no doids becomes 0.
    const Case cases[] = {{3, 2, 2}, {2, 3, 2}, {0xFFFFFFFF, 1, -1}, {0x7FFFFFFF, 0, 0}};
    for (const Case& c : cases) {
        // A capture per case keeps a line logged by an earlier one from satisfying the check.
        TestLogCapture log(u"AccMessage");
        Bytes bytes = WireCat({{10}, WireU64(1), {static_cast<u8>(c.declared >> 24), static_cast<u8>(c.declared >> 16),
                                           static_cast<u8>(c.declared >> 8), static_cast<u8>(c.declared)}});
        for (int i = 0; i < c.doids; ++i)
            bytes = WireCat({bytes, WireU64(100 + static_cast<u64>(i))});
        auto m = Decode(bytes);
        // A wrong count is logged but does not refuse the record.
        ASSERT_TRUE(m);
        EXPECT_EQ(m->recipientList.numRecipients, c.expected);
        EXPECT_EQ(m->recipientList.recipients != nullptr, c.expected > 0);
        EXPECT_TRUE(log.has(u"NewAccMessageFromTbufChain - encoded number of recipients does not match the length "
                            u"of the AccMessage.\n",
                            4));
    }
}

TEST(AccMessageTest, TypesWithoutARecordReadAsNone)
{
    for (u8 type : {9, 13, 14, 50, 99}) {
        std::unique_ptr<AccMessage> m(NewAccMessageTypeLocallyRoutedMesg(u"x"));
        // The type is overwritten after the maker, so one maker serves for the whole list of
        // types; the writer sends the type byte and nothing more, and the reader gives no record
        // for it.
        m->type_ = static_cast<AccMessageType>(type);
        const Bytes bytes = Encode(m.get());
        EXPECT_EQ(bytes, (Bytes{type}));
        EXPECT_FALSE(Decode(bytes));
    }
    EXPECT_FALSE(Decode(Bytes{}));
}

TEST(AccMessageTest, RestrictedByPrivileges)
{
    for (int t = 0; t <= 14; ++t)
        EXPECT_EQ(AccMessageTypeRestrictedByPrivileges(static_cast<AccMessageType>(t)), t != 7 && t != 8) << t;
}

TEST(AccMessageTest, PrintsTheTypesLinesAndEmptyListsAsZero)
{
    TestLogCapture log(u"AccMessage");
    LogSetFacilityLevelSink(u"AccMessage", 5, LogSinkFile);
    std::unique_ptr<AccMessage> list(NewAccMessageTypeSetRecipientsForNextMessage());
    // The list is empty, so the printer has to give 0 as the first recipient without reading one.
    PrintAccMessageContents(u"p", list.get());
    EXPECT_TRUE(log.has(u"p - setRecipientsForNextMessage:  num 0, first is 0.\n", 5));
    // The printer writes doids unsigned, so ~0 shows as 2^64 - 1, where a script reads -1.
    std::unique_ptr<AccMessage> add(NewAccMessageTypeAddRecipient(~0ull, 2));
    PrintAccMessageContents(u"p", add.get());
    EXPECT_TRUE(log.has(u"p - addRecipient senderDoid: 18446744073709551615, newRecipient: 2.\n"));
    AccChatDisplayAttribute a{};
    a.flags = 15;
    a.fontName[0] = u'F';
    a.fontAttributes = 2;
    a.fontPointSize = 9;
    a.fontColor[0] = 1;
    std::unique_ptr<AccMessage> display(NewAccMessageTypeChatDisplay(3, a));
    PrintAccMessageContents(u"p", display.get());
    // Comparing from the heading to the end of the log also proves that nothing is printed after
    // the colour; a missing heading makes substr throw.
    EXPECT_EQ(log.text().substr(log.text().find(u"p - ChatDisplay")),
              u"p - ChatDisplay attributes from 3:\n    FontAttributes: 2\n    FontName: F\n    FontPointSize: 9\n"
              u"    FontColor: 1,0,0\n");
}

TEST(AccMessageTest, CloneIsDeep)
{
    std::unique_ptr<AccMessage> list(NewAccMessageTypeSetRecipientsForNextMessage());
    list->recipientList.numRecipients = 1;
    list->recipientList.recipients = new u64[1]{77};
    std::unique_ptr<AccMessage> copy(list->clone());
    // The original goes first, so a copy that shared its array would now read freed memory.
    list.reset();
    EXPECT_EQ(copy->recipientList.recipients[0], 77u);
    std::unique_ptr<AccMessage> text(NewAccMessageTypeMesgFromNewSender(u"hello", 4, AccMessageTriggerTyped));
    std::unique_ptr<AccMessage> textCopy(text->clone());
    EXPECT_NE(textCopy->message, text->message);
    EXPECT_EQ(std::u16string(textCopy->message), u"hello");
    EXPECT_EQ(textCopy->senderDoid, 4u);
    std::unique_ptr<AccMessage> null(new AccMessage);
    EXPECT_EQ(null->clone(), nullptr);
}

TEST(AccMessageTest, MergeInCopiesFlaggedSettings)
{
    AccChatDisplayAttribute a{};
    a.fontPointSize = 5;
    AccChatDisplayAttribute b{};
    // The one flag set is the name's. The size 30 is not flagged, so the size 5 stays, and the
    // merged flags become 1.
    b.flags = AccChatDisplayFlagFontName;
    for (int i = 0; i < AccChatDisplayFontNameUnits; ++i)
        b.fontName[i] = u'x';  // no terminator: at most 63 units are copied
    b.fontPointSize = 30;
    a.mergeIn(b);
    EXPECT_EQ(a.flags, 1u);
    // The last place is left for the closing zero, without which this conversion would run past
    // the array.
    EXPECT_EQ(std::u16string(a.fontName).size(), 63u);
    EXPECT_EQ(a.fontPointSize, 5);
}

}  // namespace
