// The controlled piece's state text: reading every form, the refusals with their log lines, and
// writing back, including texts that do not fit.
#include "GameKit/GameKitControlledPieceState.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the state text's reader and writer against each other: most tests read a text into a
// struct or fill one through Parts, write it out, and compare the characters or read them back. A
// text is a chain of chunks split by ':', with fields inside a chunk split by '|'. Part 0 comes
// first, then the emotion, then a class chunk and an annotation chunk for each further part, so
// four parts make eight chunks. The reader returns 0 or 1, and a refusal leaves numParts at 0 and
// logs one reason.
StringId Id(const char16_t* text)
{
    return GetStringId(text);
}

// The 300 units leave room for the 255 characters that a written text is cut to. A failed write is
// reported with EXPECT because gtest's ASSERT macros work only in functions that return void.
std::u16string Write(const GameKitControlledPieceState& s)
{
    char16_t out[300];
    EXPECT_EQ(GameKitWriteControlledPieceState(s, out, 300), 0);
    return out;
}

const std::u16string kPrefix = u"GameKitReadControlledPieceState: piece state invalid, ";

TEST(GameKitControlledPieceState, EmptyTextIsOnePartWithoutEmotion)
{
    GameKitControlledPieceState s;
    // The struct is dirtied first, so the checks below prove that the read resets old values: slot
    // 4 must come back as 255 and serial 9 as 0xFFFFFFFF, the values that stand for none.
    s.numParts = 3;
    s.parts[0].classId = Id(u"x");
    s.parts[0].slot = 4;
    s.emotionSerial = 9;
    EXPECT_EQ(GameKitReadControlledPieceState(&s, u""), 0);
    EXPECT_EQ(s.numParts, 1u);
    EXPECT_TRUE(s.parts[0].classId.isNull());
    EXPECT_TRUE(s.parts[0].node.isNull());
    EXPECT_EQ(s.parts[0].slot, 255);
    EXPECT_EQ(s.emotionSerial, 0xFFFFFFFFu);
    EXPECT_EQ(s.emotionSlot, 255);
    EXPECT_EQ(s.masterPiece, 255);
    EXPECT_TRUE(s.emotionTag.isNull());
}

TEST(GameKitControlledPieceState, ReadsTheExampleAndWritesItBack)
{
    // Part 0 is class pawn, slot 2, node hand. The emotion chunk gives serial 7, slot 1 and tag
    // wave, and the last two chunks give part 1 its class pawnUp and annotation hit.
    const char16_t* text = u"Ipawn|X2|Nhand:7|1|wave:IpawnUp:hit";
    GameKitControlledPieceState s;
    ASSERT_EQ(GameKitReadControlledPieceState(&s, text), 0);
    EXPECT_EQ(s.numParts, 2u);
    EXPECT_EQ(s.parts[0].classId, Id(u"pawn"));
    EXPECT_EQ(s.parts[0].slot, 2);
    EXPECT_EQ(s.parts[0].node, Id(u"hand"));
    EXPECT_TRUE(s.parts[0].dynamicSurface.isNull());
    EXPECT_EQ(s.emotionSerial, 7u);
    EXPECT_EQ(s.emotionSlot, 1);
    EXPECT_EQ(s.emotionTag, Id(u"wave"));
    EXPECT_EQ(s.masterPiece, 255);
    EXPECT_EQ(s.parts[1].classId, Id(u"pawnUp"));
    EXPECT_EQ(s.parts[1].annotation, Id(u"hit"));
    EXPECT_EQ(Write(s), text);
}

// One text with the state expected after reading it. Refused rows list values too, because fields
// read before the error stay: "Ia:5|@" keeps class a and serial 5, while a bad chunk count is
// refused before part 0 is filled.
struct ReadCase
{
    const char16_t* text;
    int result;
    u32 numParts;
    const char16_t* classId;  // of part 0; null: a null string
    u8 slot;
    u32 serial;
    u8 emotionSlot;
    u8 master;
    const char16_t* log;  // the line's text after the common prefix, null when none
};

TEST(GameKitControlledPieceState, ReadCases)
{
    // Numbers wrap instead of being refused: X300 gives 300 - 256 = 44, and 4294967297 gives
    // serial 1. Trailing letters are ignored (7x is 7), a slot without digits is 0, and a repeated
    // field takes the last value. Two colons in a row count as one separator, so "Ia::5" reads
    // like "Ia:5".
    const ReadCase cases[] = {
        {u"Ia:", 0, 1, u"a", 255, 0xFFFFFFFFu, 255, 255, nullptr},
        {u"Ia:5", 0, 1, u"a", 255, 5, 255, 255, nullptr},
        {u"Ia::5", 0, 1, u"a", 255, 5, 255, 255, nullptr},
        {u"Ia:5|@3", 0, 1, u"a", 255, 5, 255, 3, nullptr},
        {u"Ia|Xz", 0, 1, u"a", 0, 0xFFFFFFFFu, 255, 255, nullptr},
        {u"Ia|Ib", 0, 1, u"b", 255, 0xFFFFFFFFu, 255, 255, nullptr},
        {u"I|X300", 0, 1, u"", 44, 0xFFFFFFFFu, 255, 255, nullptr},
        {u"Ia:4294967297|7x|t", 0, 1, u"a", 255, 1, 7, 255, nullptr},
        {u"Ia:5:Ib", 1, 0, nullptr, 255, 0xFFFFFFFFu, 255, 255, u"has 3 chunks. state = 'Ia:5:Ib'"},
        {u"Ia:5|1|wave|x", 1, 0, u"a", 255, 5, 1, 255, u"unrecognized emotion tag. state = 'Ia:5|1|wave|x'"},
        {u"Ia|Qb", 1, 0, u"a", 255, 0xFFFFFFFFu, 255, 255, u"unrecognized instant-state tag. state = 'Ia|Qb'"},
        {u"Ia:x", 1, 0, u"a", 255, 0xFFFFFFFFu, 255, 255, u"unrecognized emotion serial number. state = 'Ia:x'"},
        {u"Ia:5|@", 1, 0, u"a", 255, 5, 255, 255, u"unrecognized master piece for emotion. state = 'Ia:5|@'"},
        {u"Ia:5|s", 1, 0, u"a", 255, 5, 255, 255, u"unrecognized experienc slot for emotion. state = 'Ia:5|s'"},
        {u"Ia:1:Ib:c:Id:e:If:g:Ih:i", 1, 0, nullptr, 255, 0xFFFFFFFFu, 255, 255,
         u"has 10 chunks. state = 'Ia:1:Ib:c:Id:e:If:g:Ih:i'"},
        {u"Ia:1:Ib:c:Id:e:If:g:Ih", 1, 0, nullptr, 255, 0xFFFFFFFFu, 255, 255,
         u"has 9 chunks. state = 'Ia:1:Ib:c:Id:e:If:g:Ih'"},
    };
    for (const ReadCase& c : cases) {
        const std::u16string text = c.text;
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        // A new capture for each case keeps one row's log line from satisfying, or spoiling, the
        // check of the next.
        TestLogCapture log(u"GameKit");
        GameKitControlledPieceState s;
        EXPECT_EQ(GameKitReadControlledPieceState(&s, c.text), c.result);
        EXPECT_EQ(s.numParts, c.numParts);
        if (c.classId)
            EXPECT_EQ(s.parts[0].classId, Id(c.classId));
        else
            EXPECT_TRUE(s.parts[0].classId.isNull());
        EXPECT_EQ(s.parts[0].slot, c.slot);
        EXPECT_EQ(s.emotionSerial, c.serial);
        EXPECT_EQ(s.emotionSlot, c.emotionSlot);
        EXPECT_EQ(s.masterPiece, c.master);
        if (c.log) {
            EXPECT_TRUE(log.has(kPrefix + c.log, 3));
        } else {
            EXPECT_TRUE(log.lines.empty());
        }
    }
}

TEST(GameKitControlledPieceState, FollowedEmotionRoundTrips)
{
    GameKitControlledPieceState s;
    // The '@' field names a master piece in place of an emotion slot, so slot and tag stay unset
    // and the writer has to choose the '@' form again.
    ASSERT_EQ(GameKitReadControlledPieceState(&s, u"Ia:5|@3"), 0);
    EXPECT_TRUE(s.emotionTag.isNull());
    EXPECT_EQ(Write(s), u"Ia:5|@3");
}

TEST(GameKitControlledPieceState, EmptyValuesAreEmptyStringsNotNull)
{
    GameKitControlledPieceState s;
    // A letter without a value gives an empty string, while a missing letter leaves the field
    // null. The writer must keep the two apart, or "I|D|N" would lose its last two fields.
    ASSERT_EQ(GameKitReadControlledPieceState(&s, u"I|D|N"), 0);
    EXPECT_EQ(s.parts[0].classId, StringIdEmpty);
    EXPECT_EQ(s.parts[0].dynamicSurface, StringIdEmpty);
    EXPECT_EQ(s.parts[0].node, StringIdEmpty);
    EXPECT_EQ(Write(s), u"I|D|N");
}

// Fills all four parts whatever n is, so n decides only how many count as present. Part 0 gets no
// annotation, as the text has no place for one.
GameKitControlledPieceState Parts(u32 n, bool emotion)
{
    GameKitControlledPieceState s;
    const char16_t* classes[] = {u"p0", u"p1", u"p2", u"p3"};
    const char16_t* annotations[] = {u"", u"a1", u"a2", u"a3"};
    for (u32 k = 0; k < 4; ++k) {
        s.parts[k].clear();
        s.parts[k].classId = Id(classes[k]);
        if (k > 0)
            s.parts[k].annotation = Id(annotations[k]);
    }
    s.clearEmotion();
    if (emotion) {
        s.emotionSerial = 12;
        s.emotionSlot = 3;
        s.emotionTag = Id(u"dance");
    }
    s.numParts = n;
    return s;
}

TEST(GameKitControlledPieceState, WritingPartsAndEmotions)
{
    // Four parts with every field.
    GameKitControlledPieceState s = Parts(4, true);
    s.parts[0].dynamicSurface = Id(u"red");
    s.parts[0].slot = 0;
    s.parts[0].node = Id(u"n");
    s.parts[2].slot = 9;
    // Slot 0 is a real value and is written as X0; a slot of 255 is left out, as in parts 1 and 3.
    const std::u16string four = u"Ip0|Dred|X0|Nn:12|3|dance:Ip1:a1:Ip2|X9:a2:Ip3:a3";
    EXPECT_EQ(Write(s), four);
    GameKitControlledPieceState back;
    ASSERT_EQ(GameKitReadControlledPieceState(&back, four.c_str()), 0);
    EXPECT_EQ(back.numParts, 4u);
    for (u32 k = 0; k < 4; ++k)
        EXPECT_TRUE(back.parts[k].equals(s.parts[k])) << k;

    // Without an emotion only part 0 is written.
    const std::u16string three = Write(Parts(3, false));
    EXPECT_EQ(three, u"Ip0");
    ASSERT_EQ(GameKitReadControlledPieceState(&back, three.c_str()), 0);
    // This round trip loses data: three parts go in and one comes back.
    EXPECT_EQ(back.numParts, 1u);

    // The last part's null annotation leaves a trailing ':' and reads back null.
    s = Parts(2, true);
    s.parts[1].annotation = StringIdNull;
    const std::u16string trailing = Write(s);
    EXPECT_EQ(trailing, u"Ip0:12|3|dance:Ip1:");
    // The trailing colon still yields an empty fourth chunk, so the count stays even and part 1 is
    // accepted.
    ASSERT_EQ(GameKitReadControlledPieceState(&back, trailing.c_str()), 0);
    EXPECT_EQ(back.numParts, 2u);
    EXPECT_TRUE(back.parts[1].annotation.isNull());

    // A null annotation before the last part: two colons in a row, an odd chunk count.
    s = Parts(3, true);
    s.parts[1].annotation = StringIdNull;
    const std::u16string odd = Write(s);
    EXPECT_EQ(odd, u"Ip0:12|3|dance:Ip1::Ip2:a2");
    TestLogCapture log(u"GameKit");
    // The doubled colon counts as one, which leaves five chunks: Ip0, the emotion, Ip1, Ip2 and
    // a2.
    EXPECT_EQ(GameKitReadControlledPieceState(&back, odd.c_str()), 1);
    EXPECT_EQ(back.numParts, 0u);

    // An own emotion without a tag is written with an empty one.
    s = Parts(1, true);
    s.emotionTag = StringIdNull;
    EXPECT_EQ(Write(s), u"Ip0:12|3|");
}

TEST(GameKitControlledPieceState, UnreadStateWritesEmptyText)
{
    GameKitControlledPieceState s = Parts(2, true);
    s.numParts = 0;
    // The old content shows that the writer stores the terminator itself even when there is
    // nothing to write.
    char16_t out[8] = u"junk";
    EXPECT_EQ(GameKitWriteControlledPieceState(s, out, 8), 0);
    EXPECT_EQ(out[0], 0);
}

TEST(GameKitControlledPieceState, BufferMustHoldTheTerminator)
{
    const GameKitControlledPieceState s = Parts(2, true);
    const std::u16string text = Write(s);
    // The '#' fill reveals stray writes: one unit too few must return 3 and leave the whole buffer
    // as it was.
    std::u16string out(text.size() + 1, u'#');
    EXPECT_EQ(GameKitWriteControlledPieceState(s, out.data(), static_cast<u32>(text.size())), 3);
    EXPECT_EQ(out, std::u16string(text.size() + 1, u'#'));
    EXPECT_EQ(GameKitWriteControlledPieceState(s, out.data(), static_cast<u32>(text.size() + 1)), 0);
    EXPECT_EQ(out.substr(0, text.size()), text);
}

TEST(GameKitControlledPieceState, LongTextsAreCutTo255Characters)
{
    const std::u16string longClass(300, u'c');
    GameKitControlledPieceState s = Parts(1, false);
    s.parts[0].classId = Id(longClass.c_str());
    char16_t out[400];
    ASSERT_EQ(GameKitWriteControlledPieceState(s, out, 400), 0);
    const std::u16string written = out;
    // The limit of 255 includes the leading 'I', so 254 of the 300 class characters remain.
    EXPECT_EQ(written, u"I" + std::u16string(254, u'c'));
    GameKitControlledPieceState back;
    // The reader cuts its input at the same length: 301 characters come in and the class again
    // keeps 254.
    ASSERT_EQ(GameKitReadControlledPieceState(&back, (u"I" + longClass).c_str()), 0);
    EXPECT_EQ(back.parts[0].classId, Id((u"" + std::u16string(254, u'c')).c_str()));
}

TEST(GameKitControlledPieceState, EqualityOfParts)
{
    GameKitControlledPiecePart a, b;
    a.clear();
    b.clear();
    EXPECT_TRUE(a.equals(b));
    b.classId = StringIdEmpty;
    EXPECT_TRUE(a.equals(b)) << "null and empty classes are equal";
    b.node = StringIdEmpty;
    EXPECT_FALSE(a.equals(b)) << "null and empty nodes are not";
    // The node goes back to null so that the slot is the one difference left.
    b.node = StringIdNull;
    b.slot = 1;
    EXPECT_FALSE(a.equals(b));
}

}  // namespace
