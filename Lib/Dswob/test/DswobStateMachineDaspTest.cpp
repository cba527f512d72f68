// The state machine's records: exact bytes and texts, the arm-only difference between a transition
// and a violation, both presence modes, the unknown arm, short data and unparsable text.
#include "Dswob/DswobStateMachineDasp.h"

#include "Tbuf/PoTbuf.h"

#include "RecordCodec.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each codec lists its four functions by position: marshal, demarshal, print, parse. CheckGolden
// reaches a record type only through these pointers, so a new record needs just another table like
// this one.
const RecordCodec<DswobStateMachineDeve> kDeve{DswobStateMachineDeveMarshal, DswobStateMachineDeveDemarshal,
                                         DswobStateMachineDevePrettyPrintToBuffer, DswobStateMachineDevePrettyParse};
const RecordCodec<DswobStateMachineDanim> kDanim{DswobStateMachineDanimMarshal, DswobStateMachineDanimDemarshal,
                                           DswobStateMachineDanimPrettyPrintToBuffer,
                                           DswobStateMachineDanimPrettyParse};
const RecordCodec<DswobStateMachineDaspState> kState{DswobStateMachineDaspStateMarshal, DswobStateMachineDaspStateDemarshal,
                                               DswobStateMachineDaspStatePrettyPrintToBuffer,
                                               DswobStateMachineDaspStatePrettyParse};
const RecordCodec<DswobStateMachineDaspDoid> kDoid{DswobStateMachineDaspDoidMarshal, DswobStateMachineDaspDoidDemarshal,
                                             DswobStateMachineDaspDoidPrettyPrintToBuffer,
                                             DswobStateMachineDaspDoidPrettyParse};

// Packs to the bytes, prints the text, and both the bytes and the text read back to the same bytes.
template <class R>
R CheckGolden(const RecordCodec<R>& c, const R& record, const std::vector<u8>& bytes, const std::string& text)
{
    // Records are compared by packing them again and matching bytes, so R needs no equality
    // operator. The literal bytes come first, which pins the writer before it is used to judge the
    // reader and the parser below.
    EXPECT_EQ(PackRecord(c, record), bytes);
    char printed[1024];
    c.print(printed, sizeof printed, &record);
    EXPECT_EQ(std::string(printed), text);
    R back{};
    unsigned used = 0;
    EXPECT_EQ(c.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok);
    // The reader must report the whole input as consumed, pad bits included. A count that came out
    // short would leave a caller at the wrong offset for whatever follows.
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(PackRecord(c, back), bytes);
    R parsed{};
    // On success the parser returns the number of characters it took. Equality with the full size
    // means that the closing newline is consumed too.
    EXPECT_EQ(c.parse(text.data(), static_cast<unsigned>(text.size()), &parsed), text.size());
    EXPECT_EQ(PackRecord(c, parsed), bytes);
    // The decoded record goes back to the caller, so a test can also check single fields by name.
    return back;
}

// The size is one code byte plus 5 + 13 + 8 + 64 = 90 bits, padded to 96, which gives 1 + 12 = 13
// bytes.
TEST(DswobStateMachineDasp, TransitionRequestIsThirteenBytes)
{
    DswobStateMachineDeve r{};
    r.code = 16;
    // Fields are packed with no alignment between them, high bit first. 18 is 10010, and with the
    // first three one-bits of the step it makes 0x97. The final 5 is 101 and straddles the last
    // two bytes: 0x01 ends in its leading 1, and 0x40 starts with the remaining 01. 8191 is the
    // largest value 13 bits can hold.
    r.transitionRequest = {18, 8191, 2, 5};
    // 10010 | 1111111111111 | 00000010 | 64 bits of 5 | 6 pad bits.
    const DswobStateMachineDeve back =
        CheckGolden(kDeve, r, {0x10, 0x97, 0xFF, 0xC0, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x40},
                    "DswobStateMachineDeve={code=16 transitionRequest={latency=18 step=8191 toState=2 who=5}}\n");
    EXPECT_EQ(back.code, 16u);
    EXPECT_EQ(back.transitionRequest.latency, 18u);
    EXPECT_EQ(back.transitionRequest.step, 8191u);
    EXPECT_EQ(back.transitionRequest.toState, 2u);
    EXPECT_EQ(back.transitionRequest.who, 5u);
}

TEST(DswobStateMachineDasp, OwnerCodeIsWrittenAndOnlyTheArmIsRead)
{
    // Owner code 0x12 x 256 + arm 16: two code bytes; the reader starts at the arm.
    DswobStateMachineDeve r{};
    // A code above 255 takes a second byte, written high byte first, so this record is 14 bytes
    // long where the same arm with a bare code of 16 takes 13.
    r.code = 0x1210;
    r.transitionRequest = {1, 2, 3, 4};
    const std::vector<u8> bytes = PackRecord(kDeve, r);
    // This has to be an ASSERT: the indexing below and the read of 13 bytes from offset 1 stay
    // inside the vector only if the size is right.
    ASSERT_EQ(bytes.size(), 14u);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[1], 0x10);
    DswobStateMachineDeve back{};
    unsigned used = 0;
    ASSERT_EQ(DswobStateMachineDeveDemarshal(bytes.data() + 1, 13, &back, &used), Ok);
    EXPECT_EQ(used, 13u);
    // The decoded code is 16, not 0x1210. The owner byte was skipped by the caller, so a record
    // read this way does not carry it.
    EXPECT_EQ(back.code, 16u);
    EXPECT_EQ(back.transitionRequest.toState, 3u);
    EXPECT_EQ(back.transitionRequest.who, 4u);
}

// Both arms share one layout, 12 + 8 + 64 = 84 bits padded to 88, so a record is 12 bytes with its
// code. Only the first byte, 0x20 or 0x21, tells them apart, while the text also changes the arm's
// name and calls the second field toState or permissionState.
TEST(DswobStateMachineDasp, ViolationAndTransitionDifferOnlyInTheArm)
{
    DswobStateMachineDanim t{};
    t.code = 32;
    // The 12-bit step shifts everything after it by half a byte: 0xABC, 0x03, 0x01 become AB C0 30
    // 1, and so on to the final 0x80.
    t.transition = {0xABC, 3, 0x0102030405060708ull};
    // 101010111100 | 00000011 | the doid | 4 pad bits.
    CheckGolden(kDanim, t, {0x20, 0xAB, 0xC0, 0x30, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80},
                "DswobStateMachineDanim={code=32 transition={step=2748 toState=3 who=72623859790382856}}\n");
    DswobStateMachineDanim v{};
    v.code = 33;
    v.violation = {0xABC, 3, 0x0102030405060708ull};
    CheckGolden(kDanim, v, {0x21, 0xAB, 0xC0, 0x30, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80},
                "DswobStateMachineDanim={code=33 violation={step=2748 permissionState=3 who=72623859790382856}}\n");
}

TEST(DswobStateMachineDasp, StatePartKeepsNoStepAndNoGoal)
{
    // There is no code byte here: 13 + 8 + 8 = 29 bits plus 3 of padding fill four bytes. 8191 and
    // 255 are all ones in their fields, and they must come back and print as plain numbers.
    DswobStateMachineDaspState s{8191, 1, 255};
    // 1111111111111 | 00000001 | 11111111 | 000.
    const DswobStateMachineDaspState back = CheckGolden(
        kState, s, {0xFF, 0xF8, 0x0F, 0xF8}, "DswobStateMachineDaspState={startStep=8191 currentState=1 goalState=255}\n");
    EXPECT_EQ(back.startStep, 8191u);
    EXPECT_EQ(back.currentState, 1u);
    EXPECT_EQ(back.goalState, 255u);
}

TEST(DswobStateMachineDasp, PresenceModes)
{
    // With mode 0 the doid is neither packed nor printed, and the lone mode bit is padded out to
    // one zero byte.
    DswobStateMachineDaspDoid none{};
    CheckGolden(kDoid, none, {0x00}, "DswobStateMachineDaspDoid={ presence={doidMode=0}}\n");
    DswobStateMachineDaspDoid some{};
    // The mode takes one bit, which moves the doid right by one: 1 + 64 = 65 bits need nine bytes.
    // For example, the low bit of 0x01 becomes the top bit of the third byte's predecessor, giving
    // 0x81.
    some.presence = {1, 0x0102030405060708ull};
    const DswobStateMachineDaspDoid back =
        CheckGolden(kDoid, some, {0x80, 0x81, 0x01, 0x82, 0x02, 0x83, 0x03, 0x84, 0x00},
                    "DswobStateMachineDaspDoid={ presence={doidMode=1 doid=72623859790382856}}\n");
    EXPECT_EQ(back.presence.doid, 0x0102030405060708ull);
}

TEST(DswobStateMachineDasp, UnknownArmAndShortDataFail)
{
    TestLogCapture log(u"daspc");
    DswobStateMachineDanim r{};
    unsigned used = 0;
    // The buffer is as long as a valid record and the rest of it is zero, so the failure comes
    // from the arm and not from missing data. The 13-byte buffer for arm 17 is sized the same way.
    const u8 arm34[12] = {0x22};
    EXPECT_EQ(DswobStateMachineDanimDemarshal(arm34, sizeof arm34, &r, &used), Error);
    EXPECT_TRUE(log.has(u"bad union selector: 34\n"));
    const u8 arm17[13] = {0x11};
    DswobStateMachineDeve e{};
    EXPECT_EQ(DswobStateMachineDeveDemarshal(arm17, sizeof arm17, &e, &used), Error);
    EXPECT_TRUE(log.has(u"bad union selector: 17\n"));

    // A transition cut one byte short.
    const u8 shortTransition[11] = {0x20};
    // From here on the checks ask only for a status other than Ok, without fixing which one.
    EXPECT_NE(DswobStateMachineDanimDemarshal(shortTransition, sizeof shortTransition, &r, &used), Ok);
    EXPECT_TRUE(log.contains(std::string(" + ")));
    // Three bytes are one less than the 29 bits of a state need.
    const u8 shortState[3] = {};
    DswobStateMachineDaspState s{};
    EXPECT_NE(DswobStateMachineDaspStateDemarshal(shortState, sizeof shortState, &s, &used), Ok);
    // 0x80 sets the mode bit and so promises a doid, which needs nine bytes in all. With a first
    // byte of 0x00, a single byte would have been enough.
    const u8 shortDoid[8] = {0x80};
    DswobStateMachineDaspDoid d{};
    EXPECT_NE(DswobStateMachineDaspDoidDemarshal(shortDoid, sizeof shortDoid, &d, &used), Ok);
}

TEST(DswobStateMachineDasp, PrettyParseToBufferAndItsRefusals)
{
    TestLogCapture log(u"daspc");
    const std::string good = "DswobStateMachineDaspState={startStep=7 currentState=2 goalState=255}\n";
    PoTbuf* out = nullptr;
    // Success is a nonzero return together with a buffer stored through the first argument. The
    // caller owns that buffer and must release it with deleteMe.
    ASSERT_NE(DswobStateMachineDaspState::daspPrettyParse(&out, good.data(), static_cast<unsigned>(good.size())), 0u);
    ASSERT_NE(out, nullptr);
    out->deleteMe(__FILE__, __LINE__);

    struct Case
    {
        unsigned (*parse)(PoTbuf**, const char*, unsigned);
        const char* text;
        // Start of the expected log line. The rejected text follows it in full, so the loop
        // searches for the two joined together.
        const char* line;
    };
    // The first three texts begin correctly and stop before their closing braces; the last never
    // matches the record's name.
    const Case cases[] = {
        {DswobStateMachineDeve::daspPrettyParse, "DswobStateMachineDeve={code=16 transitionRequest={latency=1",
         "DswobStateMachineDeve::daspPrettyParse: cannot parse my state: "},
        {DswobStateMachineDanim::daspPrettyParse, "DswobStateMachineDanim={code=32 transition={step=1}",
         "DswobStateMachineDanim::daspPrettyParse: cannot parse my state: "},
        {DswobStateMachineDaspState::daspPrettyParse, "DswobStateMachineDaspState={startStep=1",
         "DswobStateMachineDaspState::daspPrettyParse: cannot parse my state: "},
        {DswobStateMachineDaspDoid::daspPrettyParse, "nonsense",
         "DswobStateMachineDaspDoid::daspPrettyParse: cannot parse my state: "},
    };
    for (const Case& c : cases) {
        // A refusal must return 0 and leave the pointer null, so there is nothing to release on
        // this path. A fresh null pointer per case keeps one result from hiding another.
        PoTbuf* none = nullptr;
        EXPECT_EQ(c.parse(&none, c.text, static_cast<unsigned>(std::string(c.text).size())), 0u) << c.text;
        EXPECT_EQ(none, nullptr);
        EXPECT_TRUE(log.contains(std::string(c.line) + c.text)) << c.text;
    }
}

}  // namespace
