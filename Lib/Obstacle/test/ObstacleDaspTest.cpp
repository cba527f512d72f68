// The obstacle's state, event and animation records: every arm's bytes against the independent
// packer obstacle_record_model.py (written from the field tables), text forms printed and parsed
// back, the byte examples of the arms, and the refused codes, selectors, counts and short inputs.
#include "ObstacleRecordFixtures.h"

#include "Tbuf/PoTbuf.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Overwrites width bits at bit (most significant first) with value.
void SetBits(std::vector<u8>* bytes, u32 bit, u32 width, u32 value)
{
    for (u32 i = 0; i < width; ++i) {
        const u32 at = bit + i;
        const u8 mask = static_cast<u8>(0x80u >> (at % 8));
        if ((value >> (width - 1 - i)) & 1u)
            (*bytes)[at / 8] |= mask;
        else
            (*bytes)[at / 8] &= static_cast<u8>(~mask);
    }
}

TEST(ObstacleDaspTest, EveryStateArmPacksAsTheModelAndReadsBack)
{
    for (const ObstacleCase& c : ObstacleDaspCases()) {
        const std::vector<u8> bytes = ObstacleWire(c.name);
        const ObstacleDasp back = CheckRecordBytes(kObstacleDasp, c.record, bytes, c.name);
        EXPECT_EQ(back.code, c.record.code) << c.name;
        CheckRecordTruncations(kObstacleDasp, bytes, c.name);
    }
}

TEST(ObstacleDaspTest, ArmSizesAndBytesOfTheExamples)
{
    EXPECT_EQ(ObstacleWire("configEmpty").size(), 6u);
    EXPECT_EQ(ObstacleWire("localOut").size(), 14u);
    EXPECT_EQ(ObstacleWire("localCarried").size(), 13u);
    // posMode 2: a zero byte, then four zero bits, globalParity, the mode's bits 1 and 0, the doid's first bit.
    EXPECT_EQ(ObstacleWire("localCarried")[1], 0x00);
    EXPECT_EQ(ObstacleWire("localCarried")[2], 0x0C);
    EXPECT_EQ(ObstacleWire("global").size(), 9u);
    EXPECT_EQ(ObstacleWire("retrieve").size(), 18u);
    EXPECT_EQ(ObstacleWire("carriableData").size(), 11u);
    EXPECT_EQ(ObstacleWire("activobExtras").size(), 13u);
    EXPECT_EQ(ObstacleWire("activityFlag").size(), 20u);
    EXPECT_EQ(ObstacleWire("lod").size(), 8u);
    EXPECT_EQ(ObstacleWire("lastLocal").size(), 14u);
    EXPECT_EQ(ObstacleWire("frictionOne"), (std::vector<u8>{0x23, 0xFF}));
    EXPECT_EQ(ObstacleWire("animationLod"), (std::vector<u8>{0x26, 0x80}));
    EXPECT_EQ(ObstacleWire("light").size(), 11u);
    EXPECT_EQ(ObstacleWire("light").back(), 0xFE);
    EXPECT_EQ(ObstacleWire("rotationLow"), (std::vector<u8>{0x24, 0x00, 0x00}));
    EXPECT_EQ(ObstacleWire("rotationHigh"), (std::vector<u8>{0x24, 2000 >> 3, (2000 & 7) << 5}));
    // dStatic: 27 bytes, plus the text (6 + 3 x 7 bits: four bytes) and two hosts.
    EXPECT_EQ(ObstacleWire("dStatic").size(), 27u + 4u + 4u);
}

TEST(ObstacleDaspTest, QuantisedValuesReadBackOnTheirSteps)
{
    const std::vector<u8> local = ObstacleWire("localOut");
    ObstacleDasp r{};
    unsigned used = 0;
    ASSERT_EQ(kObstacleDasp.demarshal(local.data(), static_cast<unsigned>(local.size()), &r, &used), Ok);
    EXPECT_EQ(r.local.heading, 180.0);  // q = 1805
    EXPECT_EQ((local[12] << 3) | (local[13] >> 5), 1805);
    EXPECT_EQ(r.local.local.outAndAbout.localPos.localY, -1024.0);
    EXPECT_EQ(r.local.local.outAndAbout.localPos.localZ, 1024.0);
    const std::vector<u8> zero = ObstacleWire("lastLocal");
    ASSERT_EQ(kObstacleDasp.demarshal(zero.data(), static_cast<unsigned>(zero.size()), &r, &used), Ok);
    EXPECT_EQ(r.lastLocal.local.yPos, 1000.0);
    EXPECT_EQ(r.lastLocal.local.zPos, -0.5);
    EXPECT_NEAR(r.lastLocal.heading, 0.0, 1e-9);
}

TEST(ObstacleDaspTest, TextSlotCodesNameTheSlot)
{
    const std::vector<u8> bytes = ObstacleWire("textSlot23");
    EXPECT_EQ(bytes[0], 73);
    ObstacleDasp r{};
    unsigned used = 0;
    ASSERT_EQ(kObstacleDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Ok);
    EXPECT_EQ(r.code - 50u, 23u);
    EXPECT_EQ(std::u16string(r.textSlot.text.chars()), u"\u00fcn\u00ef");
    EXPECT_EQ(RecordText(kObstacleDasp, r), "ObstacleDasp={code=73 textSlot={text=\"\u00fcn\u00ef\"}}\n");
}

TEST(ObstacleDaspTest, CodesWithoutAnArmAreRefused)
{
    TestLogCapture log(u"daspc");
    const u32 refused[] = {3, 4, 6, 7, 8, 10, 15, 17, 31, 101, 127, 135, 138, 139, 140, 141, 142, 145, 255};
    for (u32 code : refused) {
        std::vector<u8> bytes(40, 0);
        bytes[0] = static_cast<u8>(code);
        ObstacleDasp r{};
        unsigned used = 0;
        EXPECT_NE(kObstacleDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Ok) << code;
        const std::string number = std::to_string(code);
        EXPECT_TRUE(log.has(u"bad union selector: " + std::u16string(number.begin(), number.end()) + u"\n"))
            << code;
    }
}

TEST(ObstacleDaspTest, SelectorsInsideTheConfigurationAreChecked)
{
    TestLogCapture log(u"daspc");
    // useActivob 1 with zoneBoundaryType 3.
    ObstacleDasp r = ConfigFull();
    r.config.activobExtras.zoneBoundaryType = 0;
    std::vector<u8> bytes = PackRecord(kObstacleDasp, r);
    // The type's four bits follow the 30 bits of dropMinutesLimit, after the offsets and the URL text.
    ObstacleDasp back{};
    unsigned used = 0;
    ASSERT_EQ(kObstacleDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok);
    const size_t at = 1 + 2 + 5 + 4 + 9;  // code, flags, offsets' numbers, offsets, URL text
    SetBits(&bytes, static_cast<u32>(at * 8 + 30), 4, 3);
    EXPECT_NE(kObstacleDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok);
    EXPECT_TRUE(log.has(u"bad union selector: 3\n"));

    // groupStatus 4 in the empty configuration: its top nibble of the fifth byte.
    std::vector<u8> empty = ObstacleWire("configEmpty");
    empty[4] = 0x40;
    EXPECT_NE(kObstacleDasp.demarshal(empty.data(), static_cast<unsigned>(empty.size()), &back, &used), Ok);
    EXPECT_TRUE(log.has(u"bad union selector: 4\n"));
}

TEST(ObstacleDaspTest, CountsAboveTheirCapacityFailTheRead)
{
    TestLogCapture log(u"daspc");
    // A kill list of 18 in a stock group.
    std::vector<u8> stock = ObstacleWire("configGroupStock");
    ObstacleDasp r{};
    unsigned used = 0;
    ASSERT_EQ(kObstacleDasp.demarshal(stock.data(), static_cast<unsigned>(stock.size()), &r, &used), Ok);
    ObstacleDasp big = r;
    big.config.groupStock.killList.count = 17;
    std::vector<u8> bytes = PackRecord(kObstacleDasp, big);
    // The count's 5 bits begin 3 + 8 + 15 + 8 + 8 + 3 = 45 bits after the group status.
    SetBits(&bytes, 4 * 8 + 4 + 45, 5, 18);
    bytes.push_back(0);
    EXPECT_NE(kObstacleDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Ok);
    EXPECT_TRUE(log.contains(u"18 > 17"));

    // 129 relative offsets.
    ObstacleDasp offsets = Arm(42);
    offsets.config.yOffsets.valid = 1;
    offsets.config.yOffsets.yes.numObstacles = 128;
    std::vector<u8> many = PackRecord(kObstacleDasp, offsets);
    ASSERT_EQ(kObstacleDasp.demarshal(many.data(), static_cast<unsigned>(many.size()), &r, &used), Ok);
    // valid is the stream's twelfth bit; numObstacles follows it.
    SetBits(&many, 8 + 12, 8, 129);
    many.resize(many.size() + 8, 0);
    log.lines.clear();
    EXPECT_NE(kObstacleDasp.demarshal(many.data(), static_cast<unsigned>(many.size()), &r, &used), Ok);
    EXPECT_TRUE(log.contains(u"129 > 128"));
}

TEST(ObstacleDaspTest, AnEmbeddedRecordsFailureFailsTheWholeRead)
{
    TestLogCapture log(u"daspc");
    const std::vector<std::vector<u8>> bad = {
        {133, 19, 0},           // activity zone selector 19
        {144, 5, 0},            // experience code 5
        {136, 40, 0},           // music arm 40
        {129, 35, 0},           // art arm 35
        {143, 2, 0, 0, 0, 0, 0, 0, 0, 0},  // large record index code 2
        {128, 33},              // zone arm cut short
    };
    for (const std::vector<u8>& bytes : bad) {
        ObstacleDasp r{};
        unsigned used = 0;
        EXPECT_NE(kObstacleDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Ok)
            << static_cast<int>(bytes[0]);
    }
    EXPECT_TRUE(log.has(u"bad union selector: 19\n"));
}

TEST(ObstacleDaspTest, ShortInputIsRefusedWithTheBoundsMessage)
{
    TestLogCapture log(u"daspc");
    const std::vector<u8> bytes = ObstacleWire("retrieve");
    ObstacleDasp r{};
    unsigned used = 0;
    EXPECT_NE(kObstacleDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size() - 1), &r, &used), Ok);
    EXPECT_TRUE(log.contains(u"daspc: 0x"));
}

TEST(ObstacleDaspTest, EventsAndAnimationsPackAsTheModel)
{
    struct DeveCase
    {
        const char* name;
        ObstacleDeve record;
    };
    auto deve = [](u32 code) {
        ObstacleDeve r{};
        r.code = code;
        return r;
    };
    std::vector<DeveCase> deves;
    ObstacleDeve d = deve(16);
    d.killMsg = {3, 1};
    deves.push_back({"deveKill", d});
    d = deve(20);
    d.carriableMsg = ObstacleCarriableDeveStatusPuttingBack;
    deves.push_back({"deveCarriable", d});
    d = deve(21);
    d.megaphoneGroupId = kObstacleDoid;
    deves.push_back({"deveMegaphone", d});
    deves.push_back({"deveBare", deve(22)});
    d = deve(23);
    d.showHideActivobBoundary = 1;
    deves.push_back({"deveShowHide", d});
    d = deve(24);
    d.teleportFunZoneAvDoid = kObstacleDoid;
    deves.push_back({"deveTeleportFunZone", d});
    d = deve(25);
    d.teleportGenericAvDoid = 7;
    deves.push_back({"deveTeleportGeneric", d});
    d = deve(133);
    d.activob.code = 16;
    d.activob.entryRequest = {kObstacleDoid, 5};
    deves.push_back({"deveActivobEntry", d});
    d = deve(136);
    d.musicHelper.code = 17;
    d.musicHelper.playing = 1;
    deves.push_back({"deveMusicPlaying", d});
    d = deve(137);
    d.movieHelper.code = 21;
    d.movieHelper.currentChannel = 200;
    deves.push_back({"deveMovieChannel", d});
    d = deve(144);
    d.experience.code = 17;
    d.experience.leave = {4.0, 4095};
    deves.push_back({"deveExperienceLeave", d});
    for (const DeveCase& c : deves) {
        CheckRecordBytes(kObstacleDeve, c.record, ObstacleWire(c.name), c.name);
        CheckRecordTruncations(kObstacleDeve, ObstacleWire(c.name), c.name);
    }
    EXPECT_EQ(ObstacleWire("deveKill"), (std::vector<u8>{0x10, 0x03, 0x80}));
    EXPECT_EQ(ObstacleWire("deveCarriable"), (std::vector<u8>{0x14, 0x80}));
    EXPECT_EQ(ObstacleWire("deveBare"), (std::vector<u8>{0x16}));
    EXPECT_EQ(RecordText(kObstacleDeve, deve(22)), "ObstacleDeve={code=22}\n");

    ObstacleDanim failed{};
    failed.code = 32;
    failed.carriableFailed = {kObstacleDoid, ObstacleGrabDropResultPermissionDenied};
    ObstacleDanim zero{};
    zero.code = 33;
    ObstacleDanim success{};
    success.code = 33;
    success.carriableSuccess = {{1, 2, 3}, {-0.5, 8388607.984375, -8388608}, kObstacleDoid};
    zero.carriableSuccess.dropPaidThrough = kObstacleDoid;
    ObstacleDanim admit{};
    admit.code = 133;
    admit.activob.code = 17;
    admit.activob.admit = {kObstacleDoid, 3, 1};
    for (const auto& [name, r] : {std::pair{"danimFailed", failed}, {"danimSuccessZero", zero},
                                  {"danimSuccess", success}, {"danimActivobAdmit", admit}}) {
        CheckRecordBytes(kObstacleDanim, r, ObstacleWire(name), name);
        CheckRecordTruncations(kObstacleDanim, ObstacleWire(name), name);
    }
    EXPECT_EQ(ObstacleWire("danimFailed").size(), 10u);
    EXPECT_EQ(ObstacleWire("danimFailed").back(), 0x50);
    const std::vector<u8> z = ObstacleWire("danimSuccessZero");
    EXPECT_EQ(z.size(), 32u);
    EXPECT_EQ(z[1], 0x80);  // q = 536870912: a 1 and 29 zeros
    EXPECT_EQ(z[31] & 0x0F, 0);
}

TEST(ObstacleDaspTest, AnimationCode16IsRefusedThoughEventsHaveIt)
{
    TestLogCapture log(u"daspc");
    const std::vector<u8> bytes = {0x10, 0x03, 0x80};
    ObstacleDanim r{};
    unsigned used = 0;
    EXPECT_NE(kObstacleDanim.demarshal(bytes.data(), 3, &r, &used), Ok);
    EXPECT_TRUE(log.has(u"bad union selector: 16\n"));
    ObstacleDeve d{};
    EXPECT_EQ(kObstacleDeve.demarshal(bytes.data(), 3, &d, &used), Ok);
    const u8 deve26[] = {26, 0};
    EXPECT_NE(kObstacleDeve.demarshal(deve26, 2, &d, &used), Ok);
}

TEST(ObstacleDaspTest, ParsingFollowsTheTextRules)
{
    // Parsed then marshalled: the three bytes of the example.
    const std::string kill = "ObstacleDeve={code=16 killMsg={num=3 killFlag=1}}";
    ObstacleDeve d{};
    EXPECT_EQ(kObstacleDeve.parse(kill.data(), static_cast<unsigned>(kill.size()), &d), kill.size());
    EXPECT_EQ(PackRecord(kObstacleDeve, d), (std::vector<u8>{0x10, 0x03, 0x80}));

    // Unknown items are skipped, keys come in any order.
    const std::string config = "ObstacleDasp={ config={foo=1 stickToFloor=1 bar={x=[1,2]} carriable=1} code=42}";
    ObstacleDasp r{};
    EXPECT_EQ(kObstacleDasp.parse(config.data(), static_cast<unsigned>(config.size()), &r), config.size());
    EXPECT_EQ(r.code, 42u);
    EXPECT_EQ(r.config.stickToFloor, 1u);
    EXPECT_EQ(r.config.carriable, 1u);

    // A result of 300 keeps its low 8 bits.
    const std::string result = "ObstacleDanim={code=32 carriableFailed={who=5 result=300}}";
    ObstacleDanim a{};
    EXPECT_EQ(kObstacleDanim.parse(result.data(), static_cast<unsigned>(result.size()), &a), result.size());
    EXPECT_EQ(a.carriableFailed.result, 44u);

    // A null text prints as two quotes and parses back empty.
    ObstacleDasp slot = Arm(60);
    const std::string text = RecordText(kObstacleDasp, slot);
    EXPECT_EQ(text, "ObstacleDasp={code=60 textSlot={text=\"\"}}\n");
    ObstacleDasp back{};
    EXPECT_EQ(kObstacleDasp.parse(text.data(), static_cast<unsigned>(text.size()), &back), text.size());
    EXPECT_TRUE(back.textSlot.text.isNull() || back.textSlot.text.chars()[0] == 0);

    // A kill list whose count exceeds its capacity fails the parse; unbalanced braces too.
    ObstacleDasp stock = Arm(42);
    stock.config.groupStatus = 2;
    std::string over = RecordText(kObstacleDasp, stock);
    const size_t at = over.find("killList={0}");
    ASSERT_NE(at, std::string::npos) << over;
    over.replace(at, 12, "killList={18:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18}");
    EXPECT_EQ(kObstacleDasp.parse(over.data(), static_cast<unsigned>(over.size()), &back), 0u);
    const std::string open = "ObstacleDasp={code=42 config={stickToFloor=1";
    EXPECT_EQ(kObstacleDasp.parse(open.data(), static_cast<unsigned>(open.size()), &back), 0u);
}

TEST(ObstacleDaspTest, TextFormsOfTheArms)
{
    EXPECT_EQ(RecordText(kObstacleDasp, ConfigEmpty()),
              "ObstacleDasp={code=42 config={useOriginForSink=0 stickToFloor=0 useFloorNormal=0 carriable=0 "
              "isCarriableByAnyone=0 useDefaultCounting=0 useExperienceFramework=0 useActivob=0 useGameKit=0 "
              "useMusicHelper=0 useCoordPoly=0 yOffsets={valid=0} viewUrlText=\"\" groupStatus=0 isMannequin=0 "
              "useMovieHelper=0 useTeleportGeneric=0}}\n");
    ObstacleDasp global = Arm(1);
    global.global.globalPos = {0.0, 180.0, -45.0};
    const std::string g = RecordText(kObstacleDasp, global);
    EXPECT_EQ(g.rfind("ObstacleDasp={code=1 global={ globalPos={r=0.0000000000000000e+00 theta=", 0), 0u) << g;
    ObstacleDasp carried = Arm(2);
    carried.local.local.posMode = 2;
    carried.local.local.carriedAndOut = 9;
    EXPECT_EQ(RecordText(kObstacleDasp, carried),
              "ObstacleDasp={code=2 local={ local={globalParity=0 posMode=2 carriedAndOut=9} "
              "heading=0.0000000000000000e+00}}\n");
    const std::string full = RecordText(kObstacleDasp, ConfigFull());
    EXPECT_NE(full.find("yes={numObstacles=3 minYOffset=-1.0000000000000000e+04 maxYOffset=1.0000000000000000e+04 relativeOffset=[=1.0000000000000001e-01, =2.0000000000000001e-01, "), std::string::npos)
        << full;
    EXPECT_NE(full.find(" killList={2:4,9} useAggregateMesh=1"), std::string::npos) << full;
    EXPECT_NE(full.find(" customEntryInfo={ local={xPos="), std::string::npos) << full;
    ObstacleDasp zone = Arm(143);
    zone.largeDasp.code = 3;
    EXPECT_EQ(RecordText(kObstacleDasp, zone),
              "ObstacleDasp={code=143 largeDasp={SwobLargeDaspManDasp={code=3 largeDaspTime=0}}}\n");
}

TEST(ObstacleDaspTest, ArraysOfRecordsNeedRoomForEveryRecord)
{
    const ObstacleDasp records[] = {ConfigEmpty(), ConfigEmpty()};
    u8 out[16];
    EXPECT_EQ(ObstacleDaspMarshal(records, 2, out, 11u), 0u);
    EXPECT_EQ(ObstacleDaspMarshal(records, 2, out, 12u), 12u);
    ObstacleDasp back[2]{};
    unsigned used = 0;
    EXPECT_EQ(ObstacleDaspDemarshal(out, 12u, back, 12u, 2, &used), Ok);
    EXPECT_EQ(used, 12u);
    TestLogCapture log(u"daspc");
    EXPECT_NE(ObstacleDaspDemarshal(out, 6u, back, 6u, 2, &used), Ok);
    EXPECT_TRUE(log.has(u"daspc: 6 >= 6\n"));
}

TEST(ObstacleDaspTest, PrettyParseMarshalsOrLogsTheRecordName)
{
    const std::string text = "ObstacleDasp={code=38 animationLod=1}";
    PoTbuf* out = nullptr;
    EXPECT_EQ(ObstacleDasp::daspPrettyParse(&out, text.data(), static_cast<unsigned>(text.size())), text.size());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->length(), 2u);
    out->deleteMe(__FILE__, __LINE__);
    TestLogCapture log;
    PoTbuf* none = nullptr;
    EXPECT_EQ(ObstacleDanim::daspPrettyParse(&none, "ObstacleDasp={code=1}", 21), 0u);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(log.contains(u"ObstacleDanim::daspPrettyParse: cannot parse my state: "));
}

}  // namespace
