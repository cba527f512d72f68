// The experience's records: every member's bytes against the independent packer
// experience_record_model.py (written from the byte layouts), text forms printed and parsed back,
// the refused codes, counts and short inputs, and the records carried inside game-kit records.
#include "Experience/ExperienceFrameworkDasp.h"
#include "Experience/ExperienceGameKitCodecs.h"

#include "GameKit/GameKitFrameworkDasp.h"
#include "Tbuf/PoTbuf.h"

#include "RecordWireFile.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const RecordCodec<ExperienceFrameworkDasp> kDasp = ZAMTA_RECORD_CODEC(ExperienceFrameworkDasp);
const RecordCodec<ExperienceFrameworkDeve> kDeve = ZAMTA_RECORD_CODEC(ExperienceFrameworkDeve);

// Eight different bytes, so that a swapped or shifted byte shows in the packed form.
constexpr u64 kDoid = 0x0102030405060708ull;

// Fetches the expected bytes by name from the data file, so the expectations do not come from the
// codec under test.
std::vector<u8> Wire(const std::string& name)
{
    return RecordWire(std::string(ZAMTA_TEST_DATA_DIR) + "/ExperienceWire.txt", name);
}

StringIdLeaky Leaky(const char16_t* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

// Starts from empty braces, so counts that a test leaves alone are zero. "slotMapEmpty" and
// "genericEmpty" rely on this.
ExperienceFrameworkDasp Dasp(u32 code)
{
    ExperienceFrameworkDasp r{};
    r.code = code;
    return r;
}

ExperienceFrameworkDeve Deve(u32 code)
{
    ExperienceFrameworkDeve r{};
    r.code = code;
    return r;
}

// The code selects the member that is packed: 18 is slot 0 and 37 is slot 19, so a seat's number
// travels in the code and not in the body. The cases favour the ends of the ranges, where packing
// errors show.
TEST(ExperienceFrameworkDaspTest, EveryStateMemberPacksAsTheModelAndReadsBack)
{
    std::vector<std::pair<std::string, ExperienceFrameworkDasp>> cases;
    cases.emplace_back("scriptEmpty", Dasp(16));
    auto r = Dasp(16);
    r.experienceScript.filename = Leaky(u"exp/chess.lua");
    cases.emplace_back("scriptName", r);
    r = Dasp(16);
    const std::u16string longName(255, u'a');
    r.experienceScript.filename = Leaky(longName.c_str());
    cases.emplace_back("script255", r);
    r = Dasp(17);
    r.isAutoChatGroup = 1;
    cases.emplace_back("autoChat", r);
    r = Dasp(18);
    r.slot = {kDoid, 77};
    cases.emplace_back("slot0", r);
    r = Dasp(37);
    r.slot = {kDoid, ~0ull};
    cases.emplace_back("slot19", r);
    r = Dasp(38);
    r.slotMap.step = 5;
    cases.emplace_back("slotMapEmpty", r);
    r = Dasp(38);
    r.slotMap.step = 9;
    r.slotMap.numSlotsInUse = 3;
    // Takes both ends of the slot numbers, 0 and 19, and below it both ends of the height range,
    // -3 and 3.
    const u32 map[] = {0, 19, 7};
    const double heights[] = {0.0, -3.0, 3.0};
    for (int i = 0; i < 3; ++i) {
        r.slotMap.modelToSlotIndexMap[i] = map[i];
        r.slotMap.heightOffset[i] = heights[i];
    }
    cases.emplace_back("slotMapThree", r);
    r = Dasp(38);
    r.slotMap.step = 1;
    r.slotMap.numSlotsInUse = 20;
    for (int i = 0; i < 20; ++i) {
        r.slotMap.modelToSlotIndexMap[i] = static_cast<u32>(i);
        // Runs from -2.5 to 2.25 in quarters, which keeps all twenty heights within the range of
        // -3 to 3.
        r.slotMap.heightOffset[i] = (i - 10) / 4.0;
    }
    cases.emplace_back("slotMapTwenty", r);
    r = Dasp(39);
    r.excludeOutsiders = 1;
    cases.emplace_back("excludeOutsiders", r);
    cases.emplace_back("genericEmpty", Dasp(40));
    r = Dasp(40);
    r.experienceGenericData.numItems = 6;
    // The data run from 0 to 1023, the range of ten bits, and six items fill the record.
    const double six[] = {0, 1, 512, 1000, 1022, 1023};
    std::memcpy(r.experienceGenericData.datum, six, sizeof six);
    cases.emplace_back("genericSix", r);
    r = Dasp(60);
    r.avatarGenericData.numItems = 2;
    r.avatarGenericData.datum[0] = 3;
    r.avatarGenericData.datum[1] = 4;
    cases.emplace_back("avatarGeneric", r);
    for (const auto& [name, record] : cases) {
        const std::vector<u8> bytes = Wire(name);
        CheckRecordBytes(kDasp, record, bytes, name);
        CheckRecordTruncations(kDasp, bytes, name);
    }
    EXPECT_EQ(Wire("scriptEmpty"), (std::vector<u8>{0x10, 0x00}));
    EXPECT_EQ(Wire("slotMapEmpty").size(), 1u + 9u);
    // One code byte, 8 bytes of step, then the 5-bit count and three 5-bit indexes: 20 bits in 3
    // bytes. One byte for each height follows, which makes 15.
    EXPECT_EQ(Wire("slotMapThree").size(), 1u + 9u + 2u + 3u);
    EXPECT_EQ(Wire("script255").size(), 1u + 225u);
}

TEST(ExperienceFrameworkDaspTest, AHeightOffsetOfZeroTravelsAsCode64)
{
    const std::vector<u8> bytes = Wire("slotMapThree");
    // Byte 12 is the first height, after the code, 8 bytes of step and 3 of count and indexes. The
    // height code sits in the upper seven bits.
    EXPECT_EQ(bytes[12] >> 1, 64);
    ExperienceFrameworkDasp back{};
    unsigned used = 0;
    ASSERT_EQ(kDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok);
    // Seven bits give codes 0 to 127 over -3 to 3, so 0 falls at 63.5 and travels as 64. It reads
    // back as about 0.0236, while -3 and 3 are codes 0 and 127 and come back exactly.
    EXPECT_DOUBLE_EQ(back.slotMap.heightOffset[0], 64 * 6.0 / 127 - 3);
    EXPECT_DOUBLE_EQ(back.slotMap.heightOffset[1], -3.0);
    EXPECT_DOUBLE_EQ(back.slotMap.heightOffset[2], 3.0);
    EXPECT_EQ(back.slotMap.modelToSlotIndexMap[1], 19u);
}

TEST(ExperienceFrameworkDaspTest, TheHostsCodeGoesAheadOfTheMemberCode)
{
    // The host's code 0x82 sits above the low byte and the member code 16 in it, so one number
    // names both levels.
    auto r = Dasp(0x82u * 256u + 16u);
    r.experienceScript.filename = Leaky(u"x");
    CheckRecordBytes(kDasp, r, Wire("scriptUnderGameKit"), "scriptUnderGameKit", false);
}

// Uses the largest values that fit, such as step 4095 and datum 1023, beside small ones, and an
// avatar update with no entries to show that the slot may travel alone.
TEST(ExperienceFrameworkDaspTest, EveryEventPacksAsTheModel)
{
    std::vector<std::pair<std::string, ExperienceFrameworkDeve>> cases;
    auto r = Deve(16);
    r.join = {19.0, kDoid, 31};
    cases.emplace_back("join", r);
    r = Deve(17);
    r.leave = {4.0, 4095};
    cases.emplace_back("leave", r);
    r = Deve(18);
    r.joinAutoChatGroup = {kDoid, 6};
    cases.emplace_back("joinAutoChat", r);
    r = Deve(19);
    r.avatarGenericData.slot = 2.0;
    cases.emplace_back("avatarUpdateNone", r);
    r = Deve(19);
    r.avatarGenericData.slot = 2.0;
    r.avatarGenericData.numUpdates = 2;
    r.avatarGenericData.update[0] = {5, 1023.0};
    r.avatarGenericData.update[1] = {0, 17.0};
    cases.emplace_back("avatarUpdateTwo", r);
    r = Deve(21);
    r.remove = {3.0, 4095, 1};
    cases.emplace_back("removeBan", r);
    r = Deve(21);
    r.remove = {3.0, 100, 0};
    cases.emplace_back("removeNoBan", r);
    for (const auto& [name, record] : cases) {
        const std::vector<u8> bytes = Wire(name);
        CheckRecordBytes(kDeve, record, bytes, name);
        CheckRecordTruncations(kDeve, bytes, name);
    }
    EXPECT_EQ(Wire("join").size(), 1u + 10u);
    // The 5-bit slot and 12-bit step take 17 bits, so the last bit of the step opens this byte and
    // the ban flag comes next: 1 and 1, then padding, is 0xC0.
    EXPECT_EQ(Wire("removeBan")[3], 0xC0);
}

// Values too large are not refused on packing; the high bits are lost. Step 4097 travels as 4097 -
// 4096 = 1, and delay 70 as 70 - 64 = 6, the same bytes as "joinAutoChat".
TEST(ExperienceFrameworkDaspTest, StepsAndDelaysTravelModuloTheirWidth)
{
    auto leave = Deve(17);
    leave.leave = {4.0, 4097};
    EXPECT_EQ(PackRecord(kDeve, leave), Wire("leaveWrapped"));
    auto join = Deve(18);
    join.joinAutoChatGroup = {kDoid, 70};
    EXPECT_EQ(PackRecord(kDeve, join), Wire("joinAutoChat"));
}

TEST(ExperienceFrameworkDaspTest, TextFormsFollowTheMemberNames)
{
    // Code 20 is slot 2, but the text names the member plainly as "slot"; the code alone tells
    // which seat is meant.
    auto slot = Dasp(20);
    slot.slot = {5, 6};
    EXPECT_EQ(RecordText(kDasp, slot), "ExperienceFrameworkDasp={code=20 slot={who=5 step=6}}\n");
    auto script = Dasp(16);
    EXPECT_EQ(RecordText(kDasp, script), "ExperienceFrameworkDasp={code=16 experienceScript={filename=\"\"}}\n");
    auto data = Dasp(40);
    // The count decides how many items are printed. Bare numbers in the list carry a "=", while
    // the update entries further down print their field names.
    data.experienceGenericData.numItems = 2;
    data.experienceGenericData.datum[0] = 1;
    data.experienceGenericData.datum[1] = 1023;
    EXPECT_EQ(RecordText(kDasp, data),
              "ExperienceFrameworkDasp={code=40 experienceGenericData={numItems=2 datum=[=1.0000000000000000e+00, "
              "=1.0230000000000000e+03]}}\n");
    auto remove = Deve(21);
    remove.remove = {3.0, 7, 1};
    EXPECT_EQ(RecordText(kDeve, remove),
              "ExperienceFrameworkDeve={code=21 remove={slot=3.0000000000000000e+00 step=7 ban=1}}\n");
    auto update = Deve(19);
    update.avatarGenericData.slot = 1.0;
    update.avatarGenericData.numUpdates = 1;
    update.avatarGenericData.update[0] = {2, 5.0};
    EXPECT_EQ(RecordText(kDeve, update),
              "ExperienceFrameworkDeve={code=19 avatarGenericData={slot=1.0000000000000000e+00 numUpdates=1 "
              "update=[dataIndex=2 data=5.0000000000000000e+00]}}\n");
}

TEST(ExperienceFrameworkDaspTest, ParsingTakesKnownItemsInAnyOrder)
{
    // The items are out of order and "odd" is no member. It is skipped, and the result still
    // counts the whole text as read.
    const std::string text = "ExperienceFrameworkDeve={code=16 join={latency=3 who=42 odd=1 slot=7}}";
    ExperienceFrameworkDeve r{};
    EXPECT_EQ(kDeve.parse(text.data(), static_cast<unsigned>(text.size()), &r), text.size());
    EXPECT_EQ(r.join.who, 42u);
    EXPECT_EQ(r.join.latency, 3u);
    EXPECT_DOUBLE_EQ(r.join.slot, 7.0);
}

TEST(ExperienceFrameworkDaspTest, UnknownCodesCountsAboveTheLimitsAndShortInputAreRefused)
{
    TestLogCapture log(u"daspc");
    // Code 20 lies in a gap between the known events 19 and 21, so checking the lowest and highest
    // code would not be enough.
    const u8 deve20[] = {20, 0, 0, 0};
    ExperienceFrameworkDeve deve{};
    unsigned used = 0;
    EXPECT_NE(kDeve.demarshal(deve20, sizeof deve20, &deve, &used), Ok);
    EXPECT_TRUE(log.has(u"bad union selector: 20\n"));
    const u8 dasp61[] = {61, 0};
    ExperienceFrameworkDasp dasp{};
    EXPECT_NE(kDasp.demarshal(dasp61, sizeof dasp61, &dasp, &used), Ok);
    EXPECT_TRUE(log.has(u"bad union selector: 61\n"));

    // numSlotsInUse 21 (the 5-bit field could carry 31): refused, nothing written past the record.
    std::vector<u8> slots = {38, 0, 0, 0, 0, 0, 0, 0, 0, 21 << 3};
    // Pads the input well beyond what 21 slots need, so the refusal has to come from the count and
    // not from running out of bytes.
    slots.resize(slots.size() + 64, 0xFF);
    EXPECT_NE(kDasp.demarshal(slots.data(), static_cast<unsigned>(slots.size()), &dasp, &used), Ok);
    // numItems 7 of generic data, numUpdates 7 of an avatar update.
    std::vector<u8> items = {40, 7 << 5};
    items.resize(20, 0xFF);
    EXPECT_NE(kDasp.demarshal(items.data(), static_cast<unsigned>(items.size()), &dasp, &used), Ok);
    // Slot 2 in the upper five bits and a count of 7 in the lower three.
    std::vector<u8> updates = {19, (2 << 3) | 7};
    updates.resize(20, 0xFF);
    EXPECT_NE(kDeve.demarshal(updates.data(), static_cast<unsigned>(updates.size()), &deve, &used), Ok);

    // Clears the earlier messages, so the match below can come from the shortened record alone.
    log.lines.clear();
    const std::vector<u8> join = Wire("join");
    EXPECT_NE(kDeve.demarshal(join.data(), static_cast<unsigned>(join.size() - 1), &deve, &used), Ok);
    EXPECT_TRUE(log.contains(u"daspc: 0x"));
}

TEST(ExperienceFrameworkDaspTest, PrettyParseLogsItsRecordName)
{
    TestLogCapture log;
    PoTbuf* out = nullptr;
    // Text that cannot be parsed gives 0 characters read and a log line; on success the result is
    // the length read and `out` holds the packed record.
    EXPECT_EQ(ExperienceFrameworkDasp::daspPrettyParse(&out, "garbage", 7), 0u);
    EXPECT_TRUE(log.contains(u"ExperienceFrameworkDasp::daspPrettyParse: cannot parse my state: "));
    const std::string text = "ExperienceFrameworkDeve={code=17 leave={slot=4 step=4095}}";
    EXPECT_EQ(ExperienceFrameworkDeve::daspPrettyParse(&out, text.data(), static_cast<unsigned>(text.size())),
              text.size());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->length(), Wire("leave").size());
    // The buffer was made by the parse and handed over through `out`, so the caller releases it.
    out->deleteMe(__FILE__, __LINE__);
}

// A game kit's piece record carrying an experience state record: refused before the codecs are
// registered, read, written, printed and parsed through them afterwards.
TEST(ExperienceFrameworkDaspTest, GameKitRecordsCarryExperienceRecordsOnceRegistered)
{
    const RecordCodec<GamePieceExpDataDasp> kPiece = ZAMTA_RECORD_CODEC(GamePieceExpDataDasp);
    // The game kit's own code 144 goes first, and the experience record follows unchanged, with
    // its own code.
    std::vector<u8> bytes = {144};
    const std::vector<u8> inner = Wire("slotMapThree");
    bytes.insert(bytes.end(), inner.begin(), inner.end());

    // The registration is shared by the whole process, so it is cleared here; otherwise the
    // refusal below would depend on what ran before.
    GameKitRegisterExperienceCodec(GameKitExperienceKind::State, nullptr);
    GamePieceExpDataDasp piece{};
    unsigned used = 0;
    EXPECT_NE(kPiece.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &piece, &used), Ok);

    ExperienceRegisterGameKitCodecs();
    ASSERT_EQ(kPiece.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &piece, &used), Ok);
    EXPECT_EQ(used, bytes.size());
    // The piece holds the inner record alone, without the byte 144 in front of it.
    EXPECT_EQ(piece.data.length, inner.size());
    EXPECT_EQ(PackRecord(kPiece, piece), bytes);
    const std::string text = RecordText(kPiece, piece);
    EXPECT_NE(text.find("ExperienceFrameworkDasp={code=38 slotMap={step=9 numSlotsInUse=3"), std::string::npos) << text;
    GamePieceExpDataDasp parsed{};
    EXPECT_EQ(kPiece.parse(text.data(), static_cast<unsigned>(text.size()), &parsed), text.size()) << text;
    // The text has to be exact enough to give the same bytes again: the height printed as about
    // 0.0236 packs back to code 64.
    EXPECT_EQ(PackRecord(kPiece, parsed), bytes);

    // An experience record the codec refuses fails the game kit's read.
    std::vector<u8> bad = {144, 5, 0};
    EXPECT_NE(kPiece.demarshal(bad.data(), static_cast<unsigned>(bad.size()), &piece, &used), Ok);
}

}  // namespace
