// The grab helper's records: the icon record's packed name (empty, 8 and 9 characters, the longest),
// the owner code in front of the arm, the two wrapped state-machine records, text forms, and the
// refusals of other arms, short data and texts that do not parse.
#include "Dswob/DswobGrabHelperDasp.h"

#include "Tbuf/PoTbuf.h"

#include "RecordCodec.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks that the three grab helper records keep their meaning across the struct, its packed bytes
// and its printed text. Each codec bundles one record type's four functions, so the tests can send
// every type through the same steps: PackRecord, print, ReadFromArm, and parse. Packing writes the
// whole code with the owner's part first, while reading starts at the arm byte, so a record read
// back carries only the low byte of its code. Refusals are judged by the return value and, in
// several cases, by the logged text as well.
const RecordCodec<DswobGrabHelperDasp> kDasp{DswobGrabHelperDaspMarshal, DswobGrabHelperDaspDemarshal,
                                       DswobGrabHelperDaspPrettyPrintToBuffer, DswobGrabHelperDaspPrettyParse};
const RecordCodec<DswobGrabHelperDeve> kDeve{DswobGrabHelperDeveMarshal, DswobGrabHelperDeveDemarshal,
                                       DswobGrabHelperDevePrettyPrintToBuffer, DswobGrabHelperDevePrettyParse};
const RecordCodec<DswobGrabHelperDanim> kDanim{DswobGrabHelperDanimMarshal, DswobGrabHelperDanimDemarshal,
                                         DswobGrabHelperDanimPrettyPrintToBuffer, DswobGrabHelperDanimPrettyParse};

std::vector<u8> Bytes(std::initializer_list<u8> head, const std::vector<u8>& tail = {})
{
    std::vector<u8> out(head);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Reads a record as the helper's sinks get it: from the arm byte, the owner's code byte left out.
template <class R>
R ReadFromArm(const RecordCodec<R>& c, const std::vector<u8>& bytes, unsigned codeBytes)
{
    // The arm is the last byte of the code, so a two-byte code skips one byte and a one-byte code
    // skips none. codeBytes must be at least 1, since 0 would wrap this unsigned subtraction to a
    // huge offset.
    const unsigned skip = codeBytes - 1;
    R back{};
    unsigned used = 0;
    // gtest's ASSERT macros need a function that returns void, so a failed read is only recorded
    // here and back is still returned; the caller's own checks may then fail as a consequence.
    EXPECT_EQ(c.demarshal(bytes.data() + skip, static_cast<unsigned>(bytes.size() - skip), &back, &used), Ok);
    // The count starts at the arm byte and must reach the end of the input, so a reader that
    // leaves a trailing byte unread fails here.
    EXPECT_EQ(used, bytes.size() - skip);
    return back;
}

DswobGrabHelperDasp Icon(u32 code, const char16_t* name)
{
    DswobGrabHelperDasp r{};
    r.code = code;
    // A null name leaves the filename as value-initialised, which Name reads as the empty string.
    if (name)
        r.icon.filename = StringIdToStringIdLeaky(GetStringId(name));
    return r;
}

std::u16string Name(const DswobGrabHelperDasp& r)
{
    return r.icon.filename.isNull() ? std::u16string() : std::u16string(r.icon.filename.chars());
}

TEST(DswobGrabHelperDasp, IconRecordBytesAndText)
{
    struct Case
    {
        const char* what;
        u32 code;
        const char16_t* name;
        std::vector<u8> bytes;
        const char* text;
    };
    const Case cases[] = {
        // An empty name is its length byte alone.
        {"empty", 0x0120, nullptr, {0x01, 0x20, 0x00}, "DswobGrabHelperDasp={code=288 icon={filename=\"\"}}\n"},
        // Helper code 0: the code is the one byte 0x20.
        {"no owner code", 32, nullptr, {0x20, 0x00}, "DswobGrabHelperDasp={code=32 icon={filename=\"\"}}\n"},
        // Eight 7-bit characters fill exactly 7 bytes.
        {"eight",
         0x8020,
         u"abcdefgh",
         {0x80, 0x20, 8, 0xC3, 0x8B, 0x1E, 0x4C, 0xB9, 0xB3, 0xE8},
         "DswobGrabHelperDasp={code=32800 icon={filename=\"abcdefgh\"}}\n"},
        // The ninth takes an eighth byte whose last bit is zero.
        {"nine",
         0x8020,
         u"abcdefghi",
         {0x80, 0x20, 9, 0xC3, 0x8B, 0x1E, 0x4C, 0xB9, 0xB3, 0xE8, 0xD2},
         "DswobGrabHelperDasp={code=32800 icon={filename=\"abcdefghi\"}}\n"},
        {"path",
         0x0520,
         u"Icon/x.png",
         {0x05, 0x20, 10, 0x93, 0x8F, 0x7E, 0xE5, 0xFE, 0x17, 0x70, 0xDD, 0x9C},
         "DswobGrabHelperDasp={code=1312 icon={filename=\"Icon/x.png\"}}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DswobGrabHelperDasp record = Icon(c.code, c.name);
        // Characters are packed highest bit first: 'a' is 1100001 and 'b' is 1100010, so the first
        // byte is the seven bits of 'a' plus the leading 1 of 'b', giving 0xC3. The ten characters
        // of the path need 70 bits, hence nine bytes with two zero bits at the end.
        EXPECT_EQ(PackRecord(kDasp, record), c.bytes);
        char printed[512];
        kDasp.print(printed, sizeof printed, &record);
        EXPECT_EQ(std::string(printed), c.text);

        // Codes above 0xFF are packed in two bytes, so the owner's byte is skipped for 0x0120 but
        // there is none to skip for 32.
        const DswobGrabHelperDasp back = ReadFromArm(kDasp, c.bytes, c.code > 0xFF ? 2 : 1);
        EXPECT_EQ(back.code, 32u);
        EXPECT_EQ(Name(back), c.name ? std::u16string(c.name) : std::u16string());

        DswobGrabHelperDasp parsed{};
        const std::string text = c.text;
        // The parser returns the number of characters it consumed, and the newline that the
        // printer appends is part of that count.
        EXPECT_EQ(kDasp.parse(text.data(), static_cast<unsigned>(text.size()), &parsed), text.size());
        // Unlike the packed form read from the arm, the text holds the whole code: 288 parses back
        // to 288 and packs to 0x01 0x20 again.
        EXPECT_EQ(PackRecord(kDasp, parsed), c.bytes);
    }
}

TEST(DswobGrabHelperDasp, LongestNameFillsTheNewBuffer)
{
    // 255 characters behind a two-byte code: 2 + 1 + ceil(255 x 7 / 8) = 227 bytes.
    const std::u16string name(255, u'z');
    const DswobGrabHelperDasp record = Icon(0xFF20, name.c_str());
    const std::vector<u8> bytes = PackRecord(kDasp, record);
    ASSERT_EQ(bytes.size(), 227u);
    // The length is a single byte, so 255 is the largest count it can hold.
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(Name(ReadFromArm(kDasp, bytes, 2)), name);

    PoTbuf* tbuf = DswobGrabHelperDaspMarshal(record);
    ASSERT_NE(tbuf, nullptr);
    EXPECT_EQ(tbuf->length(), 227u);
    DswobGrabHelperDasp fromTbuf{};
    unsigned used = 0;
    // Offset 1 steps over the owner's byte 0xFF, which leaves 227 - 1 = 226 bytes for the reader.
    EXPECT_EQ(DswobGrabHelperDaspDemarshal(tbuf, 1, 226, &fromTbuf, &used), Ok);
    EXPECT_EQ(used, 226u);
    EXPECT_EQ(Name(fromTbuf), name);
    // The buffer returned by the marshal call is released here by the test, after the last read
    // from it.
    tbuf->deleteMe(__FILE__, __LINE__);
}

TEST(DswobGrabHelperDasp, ParserTakesAtMost192CharactersAndIgnoresIconOfOtherArms)
{
    TestLogCapture log(u"daspc");
    const std::string ok = "DswobGrabHelperDasp={code=32 icon={filename=\"" + std::string(192, 'q') + "\"}}";
    DswobGrabHelperDasp parsed{};
    // The text form is stricter than the packed form, whose length byte admits 255 characters. The
    // closing braces carry no newline here, and the parse still succeeds.
    EXPECT_EQ(kDasp.parse(ok.data(), static_cast<unsigned>(ok.size()), &parsed), ok.size());
    EXPECT_EQ(Name(parsed), std::u16string(192, u'q'));

    // A longer name is not taken: the item is skipped like an unknown one.
    const std::string tooLong = "DswobGrabHelperDasp={code=32 icon={filename=\"" + std::string(193, 'q') + "\"}}";
    DswobGrabHelperDasp cut{};
    // Skipping an item is not a failure: the whole text is still consumed, so only the null
    // filename shows that the name was dropped.
    EXPECT_EQ(kDasp.parse(tooLong.data(), static_cast<unsigned>(tooLong.size()), &cut), tooLong.size());
    EXPECT_TRUE(cut.icon.filename.isNull());
    EXPECT_EQ(PackRecord(kDasp, cut), Bytes({0x20, 0x00}));

    PoTbuf* out = nullptr;
    const char bad[] = "DswobGrabHelperDasp={code=";
    // A result of 0 means failure, and out must then stay null. The size leaves out the literal's
    // terminating zero.
    EXPECT_EQ(DswobGrabHelperDasp::daspPrettyParse(&out, bad, sizeof bad - 1), 0u);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(log.contains(std::string("DswobGrabHelperDasp::daspPrettyParse: cannot parse my state: ")));

    // Arm 33 carries no icon: the item is skipped, and such a record does not read back.
    const std::string other = "DswobGrabHelperDasp={code=33 icon={filename=\"abc\"}}";
    DswobGrabHelperDasp skipped{};
    EXPECT_EQ(kDasp.parse(other.data(), static_cast<unsigned>(other.size()), &skipped), other.size());
    EXPECT_EQ(skipped.code, 33u);
    // Packing does not refuse an arm without an icon; it writes the code byte 0x21 and nothing
    // after it. The refusal comes only when such bytes are read.
    EXPECT_EQ(PackRecord(kDasp, skipped), Bytes({0x21}));
    const u8 arm33[2] = {0x21, 0x00};
    unsigned used = 0;
    EXPECT_EQ(kDasp.demarshal(arm33, 2, &skipped, &used), Error);
    EXPECT_TRUE(log.has(u"bad union selector: 33\n", 4));
}

TEST(DswobGrabHelperDasp, WrappedStateMachineRecords)
{
    // A transition request under helper code 5: the helper's code and arm, then the machine's
    // record with its own code 16 (latency 18, step 8191, state 2, who 5).
    DswobGrabHelperDeve deve{};
    deve.code = 0x0580;
    deve.stateMachine.code = 16;
    deve.stateMachine.transitionRequest = {18, 8191, 2, 5};
    const std::vector<u8> deveBytes = {0x05, 0x80, 0x10, 0x97, 0xFF, 0xC0, 0x80, 0x00, 0x00,
                                       0x00, 0x00, 0x00, 0x00, 0x01, 0x40};
    // After the code 0x10 the fields run on without byte alignment: latency 18 in 5 bits (10010),
    // step 8191 in 13, state 2 in 8 and who 5 in 64. That makes 90 bits, so six zero bits fill the
    // twelfth byte.
    EXPECT_EQ(PackRecord(kDeve, deve), deveBytes);
    char printed[512];
    kDeve.print(printed, sizeof printed, &deve);
    const std::string deveText = "DswobGrabHelperDeve={code=1408 stateMachine={code=16 transitionRequest={latency=18 "
                                 "step=8191 toState=2 who=5}}}\n";
    EXPECT_EQ(std::string(printed), deveText);
    const DswobGrabHelperDeve deveBack = ReadFromArm(kDeve, deveBytes, 2);
    // 0x0580 loses its owner's byte 0x05 on the way, which leaves 0x80, or 128. The machine's own
    // code is untouched.
    EXPECT_EQ(deveBack.code, 128u);
    EXPECT_EQ(deveBack.stateMachine.code, 16u);
    EXPECT_EQ(deveBack.stateMachine.transitionRequest.step, 8191u);
    EXPECT_EQ(deveBack.stateMachine.transitionRequest.who, 5u);
    DswobGrabHelperDeve deveParsed{};
    EXPECT_EQ(kDeve.parse(deveText.data(), static_cast<unsigned>(deveText.size()), &deveParsed), deveText.size());
    EXPECT_EQ(PackRecord(kDeve, deveParsed), deveBytes);

    // A permission violation (step 5, state 2, who 7) as the per-step record.
    DswobGrabHelperDanim danim{};
    danim.code = 128;
    danim.stateMachine.code = 33;
    danim.stateMachine.violation = {5, 2, 7};
    const std::vector<u8> danimBytes =
        Bytes({0x80, 0x21}, {0x00, 0x50, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70});
    // Here step 5 takes 12 bits, state 2 takes 8 and who 7 takes 64. These 84 bits end in the high
    // half of 0x70, and the low half is padding.
    EXPECT_EQ(PackRecord(kDanim, danim), danimBytes);
    kDanim.print(printed, sizeof printed, &danim);
    const std::string danimText =
        "DswobGrabHelperDanim={code=128 stateMachine={code=33 violation={step=5 permissionState=2 who=7}}}\n";
    EXPECT_EQ(std::string(printed), danimText);
    const DswobGrabHelperDanim danimBack = ReadFromArm(kDanim, danimBytes, 1);
    EXPECT_EQ(danimBack.stateMachine.code, 33u);
    EXPECT_EQ(danimBack.stateMachine.violation.permissionState, 2u);
    EXPECT_EQ(danimBack.stateMachine.violation.who, 7u);
}

TEST(DswobGrabHelperDasp, RefusesOtherArmsAndDataThatRunsPastTheInput)
{
    TestLogCapture log(u"daspc");
    DswobGrabHelperDeve deve{};
    DswobGrabHelperDanim danim{};
    DswobGrabHelperDasp dasp{};
    unsigned used = 0;
    const u8 arm129[3] = {0x81, 0x10, 0x00};
    // The bytes after the arm do not matter: an unknown selector is refused on its own, and the
    // log names its value.
    EXPECT_EQ(kDeve.demarshal(arm129, 3, &deve, &used), Error);
    EXPECT_TRUE(log.has(u"bad union selector: 129\n", 4));
    const u8 arm32[2] = {0x20, 0x20};
    EXPECT_EQ(kDanim.demarshal(arm32, 2, &danim, &used), Error);
    EXPECT_TRUE(log.has(u"bad union selector: 32\n", 4));

    // Cut one byte short: the wrapped request, the wrapped violation, and a name of 9 characters.
    const std::vector<u8> deveCut = {0x80, 0x10, 0x97, 0xFF, 0xC0, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    // The full record without the owner's byte is 14 bytes and this one has 13, so the last bits
    // of who are missing. Any result other than Ok passes.
    EXPECT_NE(kDeve.demarshal(deveCut.data(), static_cast<unsigned>(deveCut.size()), &deve, &used), Ok);
    const std::vector<u8> danimCut = {0x80, 0x21, 0x00, 0x50, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_NE(kDanim.demarshal(danimCut.data(), static_cast<unsigned>(danimCut.size()), &danim, &used), Ok);
    const std::vector<u8> nameCut = {0x20, 9, 0xC3, 0x8B, 0x1E, 0x4C, 0xB9, 0xB3, 0xE8};
    EXPECT_NE(kDasp.demarshal(nameCut.data(), static_cast<unsigned>(nameCut.size()), &dasp, &used), Ok);
    EXPECT_TRUE(log.contains(std::string(" > 0x")));
    // A length byte promising 255 characters with none behind it.
    const u8 promise[2] = {0x20, 0xFF};
    // 255 characters would need 224 bytes, so the reader has to compare the promised size with the
    // input that is left before it unpacks.
    EXPECT_NE(kDasp.demarshal(promise, 2, &dasp, &used), Ok);

    const char bad[] = "DswobGrabHelperDeve={code=128 stateMachine={";
    PoTbuf* none = nullptr;
    // The text breaks off inside the nested record, so a failure there must also make the outer
    // parse return 0.
    EXPECT_EQ(DswobGrabHelperDeve::daspPrettyParse(&none, bad, sizeof bad - 1), 0u);
    EXPECT_TRUE(log.contains(std::string("DswobGrabHelperDeve::daspPrettyParse: cannot parse my state: ")));
    const char badDanim[] = "DswobGrabHelperDanim={code=";
    EXPECT_EQ(DswobGrabHelperDanim::daspPrettyParse(&none, badDanim, sizeof badDanim - 1), 0u);
    EXPECT_TRUE(log.contains(std::string("DswobGrabHelperDanim::daspPrettyParse: cannot parse my state: ")));
}

}  // namespace
