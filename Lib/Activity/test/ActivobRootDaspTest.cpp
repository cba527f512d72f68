// The activity zone's records: every arm's bytes against the independent packer
// activity_record_model.py (written from the byte tables), text forms printed and parsed back, and
// the refused selectors and short inputs.
#include "Activity/ActivobRootDasp.h"

#include "Tbuf/PoTbuf.h"

#include "RecordWireFile.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const RecordCodec<ActivobRootDasp> kDasp = ZAMTA_RECORD_CODEC(ActivobRootDasp);
const RecordCodec<ActivobRootDeve> kDeve = ZAMTA_RECORD_CODEC(ActivobRootDeve);
const RecordCodec<ActivobRootDanim> kDanim = ZAMTA_RECORD_CODEC(ActivobRootDanim);
const RecordCodec<dummy_code_13> kDummy = ZAMTA_RECORD_CODEC(dummy_code_13);

// The eight bytes all differ, here and in kOther, so a swapped, shifted or dropped byte shows up
// in the comparison.
constexpr u64 kDoid = 0x0102030405060708ull;
constexpr u64 kOther = 0x1122334455667788ull;

std::vector<u8> Wire(const std::string& name)
{
    return RecordWire(std::string(ZAMTA_TEST_DATA_DIR) + "/ActivityWire.txt", name);
}

TEST(ActivobRootDaspTest, EveryStateArmPacksAsTheModelAndReadsBack)
{
    struct Case
    {
        const char* name;
        ActivobRootDasp record;
    };
    // Starts from a zeroed record and fills one arm, so fields the case does not name are 0 and
    // the code alone selects what is packed.
    auto make = [](u32 code, auto set) {
        ActivobRootDasp r{};
        r.code = code;
        set(r);
        return r;
    };
    const Case cases[] = {
        {"daspMegaphone", make(16, [](ActivobRootDasp& r) { r.useZoneMegaphone = 1; })},
        {"daspConversation", make(17, [](ActivobRootDasp& r) { r.conversationId = kDoid; })},
        {"daspEntryGroup", make(18, [](ActivobRootDasp& r) { r.entryGroupId = kOther; })},
        {"daspCapacity100", make(32, [](ActivobRootDasp& r) { r.userCapacity = 100; })},
        {"daspCapacity127", make(32, [](ActivobRootDasp& r) { r.userCapacity = 127; })},
        {"daspConfigFull", make(33, [](ActivobRootDasp& r) { r.config = {7, 1, 1}; })},
        {"daspConfigInfoOnly", make(33, [](ActivobRootDasp& r) { r.config = {0, 1, 0}; })},
        {"daspManipulate", make(34, [](ActivobRootDasp& r) { r.manipulateGroupId = kDoid; })},
    };
    for (const Case& c : cases) {
        const std::vector<u8> bytes = Wire(c.name);
        const ActivobRootDasp back = CheckRecordBytes(kDasp, c.record, bytes, c.name);
        EXPECT_EQ(back.code, c.record.code);
        CheckRecordTruncations(kDasp, bytes, c.name);
    }
    // Selector 32 is 0x20. The capacity takes the top seven bits of the next byte: 100 is 1100100,
    // and with one padding bit that makes 11001000, or 0xC8. 127 is therefore the largest value
    // that fits.
    EXPECT_EQ(Wire("daspCapacity100"), (std::vector<u8>{0x20, 0xC8}));
    // After selector 33 (0x21) the three fields share a byte: 0111 for type 7, then 1 and 1 for
    // the hide flags, then two padding bits, giving 01111100, or 0x7C.
    EXPECT_EQ(Wire("daspConfigFull"), (std::vector<u8>{0x21, 0x7C}));
}

TEST(ActivobRootDaspTest, TheOwnersCodeBaseGoesAheadOfTheSelectorAndTheReaderTakesTheSelector)
{
    ActivobRootDasp r{};
    // 133 is 0x85 and 32 is 0x20, so the code is 0x8520 and the packed record has three bytes:
    // base, selector, capacity.
    r.code = 133u * 256u + 32u;
    r.userCapacity = 100;
    const std::vector<u8> bytes = Wire("daspBase133");
    CheckRecordBytes(kDasp, r, bytes, "daspBase133", false);
    ActivobRootDasp back{};
    unsigned used = 0;
    // Reading starts one byte in, past the base. The reader therefore reports code 32 without the
    // 0x85 and uses 2 bytes; a caller that needs the full code has to add the base itself.
    ASSERT_EQ(ActivobRootDaspDemarshal(bytes.data() + 1, static_cast<unsigned>(bytes.size() - 1), &back, &used), Ok);
    EXPECT_EQ(back.code, 32u);
    EXPECT_EQ(back.userCapacity, 100u);
    EXPECT_EQ(used, 2u);
}

TEST(ActivobRootDaspTest, EventsAndDecisionsPackAsTheModel)
{
    ActivobRootDeve entry{};
    entry.code = 16;
    entry.entryRequest = {kDoid, 5};
    ActivobRootDeve exit{};
    exit.code = 17;
    exit.exitRequest = {kDoid, 7};
    ActivobRootDeve summon{};
    summon.code = 18;
    summon.summonRequest = {kDoid, kOther};
    // Only the first pair is spelled out: it fixes the element type of the list, and the braces
    // after it convert to that type.
    for (const auto& [name, r] : {std::pair{"deveEntry", entry}, {"deveExit", exit}, {"deveSummon", summon}}) {
        CheckRecordBytes(kDeve, r, Wire(name), name);
        CheckRecordTruncations(kDeve, Wire(name), name);
    }
    // One selector byte, eight for the doid and one for the area make 10; a summon has a second
    // doid instead of the area, so 1 + 8 + 8 = 17.
    EXPECT_EQ(Wire("deveEntry").size(), 10u);
    EXPECT_EQ(Wire("deveSummon").size(), 17u);

    ActivobRootDanim full{};
    full.code = 16;
    full.reject = {kDoid, 1};
    ActivobRootDanim permission{};
    permission.code = 16;
    permission.reject = {kDoid, 0};
    ActivobRootDanim admit{};
    admit.code = 17;
    admit.admit = {kDoid, 3, 1};
    ActivobRootDanim out{};
    out.code = 18;
    out.exit = {kOther, 6};
    for (const auto& [name, r] : {std::pair{"danimRejectFull", full}, {"danimRejectPermission", permission},
                                  {"danimAdmit3Teleport", admit}, {"danimExit", out}}) {
        const std::vector<u8> bytes = Wire(name);
        CheckRecordBytes(kDanim, r, bytes, name);
        EXPECT_EQ(bytes.size(), 10u) << name;
    }
    // The last byte holds the area in three bits and the teleport flag after it: 011 and 1, then
    // four padding bits, are 0x70. Areas 0 to 7 fit.
    EXPECT_EQ(Wire("danimAdmit3Teleport").back(), 0x70);
    // The reason is a single bit at the top of the last byte, so reason 1 gives 0x80.
    EXPECT_EQ(Wire("danimRejectFull").back(), 0x80);
}

TEST(ActivobRootDaspTest, TextFormsFollowTheRecordNames)
{
    ActivobRootDasp config{};
    config.code = 33;
    config.config = {7, 1, 0};
    EXPECT_EQ(RecordText(kDasp, config),
              "ActivobRootDasp={code=33 config={entryPermissionType=7 hideMenuOptionInfo=1 hideMenuOptionExit=0}}\n");
    ActivobRootDeve summon{};
    summon.code = 18;
    summon.summonRequest = {5, 6};
    EXPECT_EQ(RecordText(kDeve, summon), "ActivobRootDeve={code=18 summonRequest={requester=5 summonee=6}}\n");
    ActivobRootDanim admit{};
    admit.code = 17;
    admit.admit = {9, 3, 1};
    EXPECT_EQ(RecordText(kDanim, admit), "ActivobRootDanim={code=17 admit={participant=9 area=3 teleport=1}}\n");
    dummy_code_13 d{};
    d.a = 1;
    EXPECT_EQ(RecordText(kDummy, d), "dummy_code_13={a=1}\n");
    CheckRecordBytes(kDummy, d, Wire("dummy"), "dummy");
}

TEST(ActivobRootDaspTest, ParsingTakesItemsInAnyOrderAndSkipsUnknownOnes)
{
    // The unknown item inside admit has braces of its own. A parser that skipped only up to the
    // first closing brace would end admit there and lose area and participant.
    const std::string text =
        "ActivobRootDanim={ admit={teleport=1 bogus={x=1} area=3 participant=9} code=17 extra=4}";
    ActivobRootDanim r{};
    // The result is the number of characters taken, here the whole text; 0 means refused, as for
    // the other record's name below.
    EXPECT_EQ(kDanim.parse(text.data(), static_cast<unsigned>(text.size()), &r), text.size());
    EXPECT_EQ(r.code, 17u);
    EXPECT_EQ(r.admit.participant, 9u);
    EXPECT_EQ(r.admit.area, 3u);
    EXPECT_EQ(r.admit.teleport, 1u);
    const std::string other = "ActivobRootDeve={code=16}";
    ActivobRootDanim wrong{};
    EXPECT_EQ(kDanim.parse(other.data(), static_cast<unsigned>(other.size()), &wrong), 0u);
}

TEST(ActivobRootDaspTest, UnknownSelectorsAndShortInputAreRefusedWithTheirMessages)
{
    TestLogCapture log(u"daspc");
    // Ten bytes are enough for an event or a decision with one doid, so the refusal comes from
    // selector 19 and not from the length. Both record types stop at 18.
    const u8 deve19[] = {19, 1, 2, 3, 4, 5, 6, 7, 8, 0};
    ActivobRootDeve deve{};
    unsigned used = 0;
    EXPECT_NE(ActivobRootDeveDemarshal(deve19, sizeof deve19, &deve, &used), Ok);
    EXPECT_TRUE(log.has(u"bad union selector: 19\n"));
    ActivobRootDanim danim{};
    EXPECT_NE(ActivobRootDanimDemarshal(deve19, sizeof deve19, &danim, &used), Ok);
    // For the state record 19 falls in the gap between selectors 18 and 32.
    const u8 dasp19[] = {19, 0};
    ActivobRootDasp dasp{};
    EXPECT_NE(ActivobRootDaspDemarshal(dasp19, sizeof dasp19, &dasp, &used), Ok);

    // A decision one byte short: nine bytes where ten are needed.
    const std::vector<u8> admit = Wire("danimAdmit3Teleport");
    // Drops the selector messages, so that the check below can only be met by the short read.
    log.lines.clear();
    EXPECT_NE(ActivobRootDanimDemarshal(admit.data(), 9, &danim, &used), Ok);
    EXPECT_TRUE(log.contains(u"daspc: 0x"));
}

TEST(ActivobRootDaspTest, PrettyParseMarshalsTheRecordOrLogsItsName)
{
    const std::string text = "ActivobRootDasp={code=32 userCapacity=100}";
    PoTbuf* out = nullptr;
    EXPECT_EQ(ActivobRootDasp::daspPrettyParse(&out, text.data(), static_cast<unsigned>(text.size())), text.size());
    ASSERT_NE(out, nullptr);
    // Code 32 has nothing in its upper byte, so no base byte is written: selector and capacity are
    // the whole buffer.
    EXPECT_EQ(out->length(), 2u);
    // The buffer belongs to the caller after a successful parse and has to be released here.
    out->deleteMe(__FILE__, __LINE__);
    TestLogCapture log;
    PoTbuf* none = nullptr;
    // The text names no record, so nothing is taken and the output pointer stays null; there is no
    // buffer to release.
    EXPECT_EQ(ActivobRootDeve::daspPrettyParse(&none, "nothing", 7), 0u);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(log.contains(u"ActivobRootDeve::daspPrettyParse: cannot parse my state: "));
}

}  // namespace
