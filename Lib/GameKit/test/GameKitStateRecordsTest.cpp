// The kit's state record and the records it carries: exact bytes (packed independently by
// game_kit_wire.py), the text form, quantised values at their range ends, and every refusal.
#include "GameKitRecordFixtures.h"

#include "Tbuf/PoTbuf.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

const auto kKit = ZAMTA_RECORD_CODEC(GameKitFrameworkDasp);
const auto kPiece = ZAMTA_RECORD_CODEC(GamePieceStandardConfigDataDasp);
const auto kPieceBlock = ZAMTA_RECORD_CODEC(GameKitPieceDataBlockDasp);
const auto kLogicBlock = ZAMTA_RECORD_CODEC(GameKitLogicDataBlockDasp);

void SetBytes(GameKitDataBlock* block, std::vector<u8> bytes)
{
    block->data.count = static_cast<u32>(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        block->data.bytes[i] = bytes[i];
}

std::vector<u8> Range(u32 n)
{
    std::vector<u8> v(n);
    for (u32 i = 0; i < n; ++i)
        v[i] = static_cast<u8>(i);
    return v;
}

GameKitFrameworkDasp Std(const WChar* type = u"", const WChar* script = u"")
{
    GameKitFrameworkDasp r{};
    r.code = 33;
    r.std.gameKitType.gameKitType = Leaky(type);
    r.std.gameKitScript.filename = Leaky(script);
    return r;
}

GameKitFrameworkDasp Secret(u32 code, std::vector<double> ys, std::vector<u32> rest, std::vector<u32> rooted)
{
    GameKitFrameworkDasp r{};
    r.code = code;
    r.serverSecretConfig.numPieces = static_cast<u32>(ys.size());
    for (size_t i = 0; i < ys.size(); ++i) {
        r.serverSecretConfig.persistentYs[i] = ys[i];
        r.serverSecretConfig.restingPieceIndex[i] = rest[i];
        r.serverSecretConfig.rooted[i] = rooted[i];
    }
    return r;
}

GamePieceStandardConfigDataDasp Knight(double heading)
{
    GamePieceStandardConfigDataDasp r{};
    r.code = 126;
    r.data.pieceClass = Leaky(u"knight");
    r.data.pieceScriptId = Leaky(u"");
    r.data.piecePoid = 42;
    r.data.pos = {1.5, -2.25, 1024.0};
    r.data.heading = heading;
    r.data.parentComponent = 255;
    r.data.nodeIndex = 3;
    return r;
}

struct KitCase
{
    const char* name;
    std::function<GameKitFrameworkDasp()> make;
};

TEST(GameKitStateRecords, KitRecordsPackToTheirBytes)
{
    const KitCase cases[] = {
        {"stdText", [] { return Std(u"ab"); }},
        {"stdEmpty", [] { return Std(); }},
        {"stdFull",
         [] {
             GameKitFrameworkDasp r = Std(u"chess", u"scripts/chess.lua");
             r.std.useLayout = 1;
             r.std.freezeLayout = 1;
             r.std.piecePointLimit = 1000;
             r.std.maxPiecesAllowed = 111;
             r.std.placementComponent = 7;
             r.std.placementAuthdoid = 0x0123456789ABCDEFull;
             return r;
         }},
        {"kitCodeZero", [] { return GameKitFrameworkDasp{}; }},
        {"kitNoMember",
         [] {
             GameKitFrameworkDasp r{};
             r.code = 20;
             return r;
         }},
        {"pieceConfigPrefixed",
         [] {
             GameKitFrameworkDasp r{};
             r.code = 0x8691;
             r.pieceConfig.code = 17;
             SetBytes(&r.pieceConfig.data, {1, 2, 3});
             return r;
         }},
        {"gluConfig",
         [] {
             GameKitFrameworkDasp r{};
             r.code = 128;
             SetBytes(&r.gluConfig.data, {9});
             return r;
         }},
        {"playerRuntime",
         [] {
             GameKitFrameworkDasp r{};
             r.code = 149;
             r.playerRuntime.code = 126;
             SetBytes(&r.playerRuntime.data, Range(112));
             return r;
         }},
        {"gluHistory",
         [] {
             GameKitFrameworkDasp r{};
             r.code = 150;
             r.gluHistory.code = 19;
             SetBytes(&r.gluHistory.data, {0xFF});
             return r;
         }},
        {"secretNone", [] { return Secret(16, {}, {}, {}); }},
        {"secretOne", [] { return Secret(17, {0.0}, {5}, {1}); }},
        {"secretEnds", [] { return Secret(19, {-1024.0, 0.0, 1024.0}, {0, 127, 31}, {0, 1, 1}); }},
        {"placement",
         [] {
             GameKitFrameworkDasp r{};
             r.code = 32;
             r.placement.component = 200;
             r.placement.pieceClassId = Leaky(u"pawn");
             r.placement.pieceScriptId = Leaky(u"pawn.lua");
             r.placement.piecePoid = 0x1122334455667788ull;
             r.placement.placerDoid = 0x99;
             r.placement.skip = 1;
             r.placement.state = 15;
             return r;
         }},
    };
    for (const KitCase& c : cases) {
        const std::string name = c.name;
        CheckWire(kKit, c.make(), name, name != "kitCodeZero" && name != "kitNoMember");
    }
}

TEST(GameKitStateRecords, WireExamplesOfTheTables)
{
    // The tables' own examples, independent of the packer.
    EXPECT_EQ(PackRecord(kKit, Std(u"ab")), (std::vector<u8>{0x21, 0x16, 0x1C, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(PackRecord(kKit, Std()).size(), 15u);
    EXPECT_EQ(PackRecord(kKit, GameKitFrameworkDasp{}), std::vector<u8>{0x00});
    EXPECT_EQ(PackRecord(kLogicBlock, GameKitLogicDataBlockDasp{}), (std::vector<u8>{0x00, 0x00}));
    const std::vector<u8> one = PackRecord(kKit, Secret(16, {0.0}, {0}, {0}));
    ASSERT_EQ(one.size(), 7u);
    EXPECT_EQ(one[1], 0x04);
}

TEST(GameKitStateRecords, PieceHeadingsInWholeDegrees)
{
    struct Case
    {
        const char* name;
        double heading;
        double back;
    } cases[] = {
        {"headingMin", -180.0, -180.0},
        {"headingZero", 0.0, 0.0},
        {"headingMax", 180.0, 180.0},
        {"headingRound", 179.6, 180.0},
    };
    for (const Case& c : cases) {
        const GamePieceStandardConfigDataDasp back = CheckWire(kPiece, Knight(c.heading), c.name);
        EXPECT_EQ(back.data.heading, c.back) << c.name;
        EXPECT_EQ(back.data.pos.localZ, 1024.0);
        const double steps = std::floor((1.5 + 1024) * 2097151 / 2048 + 0.5);
        EXPECT_NEAR(back.data.pos.localX, steps * 2048 / 2097151 - 1024, 1e-12);
        EXPECT_NEAR(back.data.pos.localY, std::floor((-2.25 + 1024) * 2097151 / 2048 + 0.5) * 2048 / 2097151 - 1024,
                    1e-12);
    }
}

TEST(GameKitStateRecords, PersistentHeightsReadBackOnTheirSteps)
{
    const GameKitFrameworkDasp back = CheckWire(kKit, Secret(19, {-1024.0, 0.0, 1024.0}, {0, 127, 31}, {0, 1, 1}),
                                                "secretEnds");
    EXPECT_EQ(back.serverSecretConfig.numPieces, 3u);
    EXPECT_EQ(back.serverSecretConfig.persistentYs[0], -1024.0);
    // 0.0 is sent as 0x100000, half a step above 0.
    EXPECT_NEAR(back.serverSecretConfig.persistentYs[1], 1024.0 / 2097151, 1e-15);
    EXPECT_EQ(back.serverSecretConfig.persistentYs[2], 1024.0);
    EXPECT_EQ(back.serverSecretConfig.restingPieceIndex[1], 127u);
    EXPECT_EQ(back.serverSecretConfig.rooted[0], 0u);
    EXPECT_EQ(back.serverSecretConfig.rooted[2], 1u);
}

TEST(GameKitStateRecords, DataBlocksUpToTheirCapacity)
{
    GameKitPieceDataBlockDasp r{};
    r.code = 17;
    SetBytes(&r.data, Range(112));
    const GameKitPieceDataBlockDasp back = CheckWire(kPieceBlock, r, "block112");
    EXPECT_EQ(back.data.data.count, 112u);
    EXPECT_EQ(back.data.data.bytes[111], 111);

    // A length byte of 226 says 113 bytes.
    std::vector<u8> bytes = Wire("block112");
    bytes[1] = 226;
    bytes.push_back(0);
    TestLogCapture log(u"daspc");
    unsigned used = 0;
    EXPECT_EQ(GameKitPieceDataBlockDaspDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Error);
    EXPECT_TRUE(log.has(u"daspc: 113 > 112\n", 4));
}

TEST(GameKitStateRecords, TextForms)
{
    GameKitPieceDataBlockDasp block{};
    block.code = 17;
    SetBytes(&block.data, {1, 2, 3});
    const std::string line = "GameKitPieceDataBlockDasp={code=17 data={data={3:1,2,3}}}\n";
    EXPECT_EQ(Print(kPieceBlock, block), line);
    GameKitPieceDataBlockDasp parsed{};
    EXPECT_EQ(GameKitPieceDataBlockDaspPrettyParse(line.data(), static_cast<unsigned>(line.size()), &parsed),
              line.size());
    EXPECT_EQ(PackRecord(kPieceBlock, parsed), PackRecord(kPieceBlock, block));

    EXPECT_EQ(Print(kLogicBlock, GameKitLogicDataBlockDasp{}), "GameKitLogicDataBlockDasp={code=0 data={data={0}}}\n");
    GameKitFrameworkDasp none{};
    none.code = 20;
    EXPECT_EQ(Print(kKit, none), "GameKitFrameworkDasp={code=20}\n");

    const std::string std = "GameKitFrameworkDasp={code=33 std={useLayout=1 foo=7 freezeLayout=1}}";
    GameKitFrameworkDasp kit{};
    EXPECT_EQ(GameKitFrameworkDaspPrettyParse(std.data(), static_cast<unsigned>(std.size()), &kit), std.size());
    EXPECT_EQ(kit.code, 33u);
    EXPECT_EQ(kit.std.useLayout, 1u);
    EXPECT_EQ(kit.std.freezeLayout, 1u);

    const std::string tooLong = "GameKitPieceDataBlockDasp={code=17 data={data={113:1}}}";
    EXPECT_EQ(GameKitPieceDataBlockDaspPrettyParse(tooLong.data(), static_cast<unsigned>(tooLong.size()), &parsed), 0u);
}

TEST(GameKitStateRecords, LiteralSequencesOfEachMember)
{
    struct Case
    {
        GameKitFrameworkDasp record;
        const char* text;
    };
    GameKitFrameworkDasp placement{};
    placement.code = 32;
    placement.placement = {200, Leaky(u"pawn"), Leaky(u"pawn.lua"), 5, 6, 1, 15};
    GameKitFrameworkDasp std = Std(u"chess", u"s.lua");
    std.std.useLayout = 1;
    std.std.piecePointLimit = 1000;
    std.std.maxPiecesAllowed = 111;
    std.std.placementComponent = 9;
    std.std.placementAuthdoid = 77;
    GameKitFrameworkDasp glu{};
    glu.code = 129;
    SetBytes(&glu.gluRuntime.data, {4, 5});
    GameKitFrameworkDasp pieceStd{};
    pieceStd.code = 144;
    pieceStd.pieceStdConfig = Knight(90.0);
    pieceStd.pieceStdConfig.code = 16;
    pieceStd.pieceStdConfig.data.pos = {0.5, 0.0, -1024.0};
    const Case cases[] = {
        {Secret(18, {1024.0, -1024.0}, {3, 4}, {1, 0}),
         "GameKitFrameworkDasp={code=18 serverSecretConfig={numPieces=2 persistentYs=[=1.0240000000000000e+03, "
         "=-1.0240000000000000e+03] restingPieceIndex=[=3, =4] rooted=[=1, =0]}}\n"},
        {placement,
         "GameKitFrameworkDasp={code=32 placement={component=200 pieceClassId=\"pawn\" pieceScriptId=\"pawn.lua\" "
         "piecePoid=5 placerDoid=6 skip=1 state=15}}\n"},
        {std,
         "GameKitFrameworkDasp={code=33 std={ gameKitType={gameKitType=\"chess\"} gameKitScript={filename=\"s.lua\"} "
         "useLayout=1 freezeLayout=0 piecePointLimit=1000 maxPiecesAllowed=111 placementComponent=9 "
         "placementAuthdoid=77}}\n"},
        {glu,
         "GameKitFrameworkDasp={code=129 gluRuntime={GameKitLogicDataBlockDasp={code=0 data={data={2:4,5}}}\n}}\n"},
        {pieceStd,
         "GameKitFrameworkDasp={code=144 pieceStdConfig={GamePieceStandardConfigDataDasp={code=16 "
         "data={pieceClass=\"knight\" pieceScriptId=\"\" piecePoid=42 pos={localX=5.0000000000000000e-01 "
         "localY=0.0000000000000000e+00 localZ=-1.0240000000000000e+03} heading=9.0000000000000000e+01 "
         "parentComponent=255 nodeIndex=3}}\n}}\n"},
    };
    for (const Case& c : cases) {
        const std::string text = Print(kKit, c.record);
        EXPECT_EQ(text, c.text);
        GameKitFrameworkDasp parsed{};
        EXPECT_EQ(kKit.parse(text.data(), static_cast<unsigned>(text.size()), &parsed), text.size());
        EXPECT_EQ(PackRecord(kKit, parsed), PackRecord(kKit, c.record)) << text;
    }
}

TEST(GameKitStateRecords, EmbeddedMembersPrintTheirWholeRecord)
{
    const char* names[] = {"gluConfig", "gluRuntime", "exp", "pieceStdConfig", "pieceConfig", "pieceGluConfig",
                           "pieceRuntime", "pieceGluRuntime", "playerRuntime", "gluHistory"};
    const char* records[] = {"GameKitLogicDataBlockDasp", "GameKitLogicDataBlockDasp", "GamePieceExpDataDasp",
                             "GamePieceStandardConfigDataDasp", "GameKitPieceDataBlockDasp",
                             "GameKitPieceDataBlockDasp", "GameKitPieceDataBlockDasp", "GameKitPieceDataBlockDasp",
                             "GameKitPlayerDataBlockDasp", "GameKitHistoryDataBlockDasp"};
    const u32 codes[] = {128, 129, 130, 144, 145, 146, 147, 148, 149, 150};
    for (size_t i = 0; i < std::size(codes); ++i) {
        GameKitFrameworkDasp r{};
        r.code = codes[i];
        const std::string expected = "GameKitFrameworkDasp={code=" + std::to_string(codes[i]) + " " + names[i] +
                                     "={" + records[i] + "={code=0}\n}}\n";
        const std::string logic = std::string("GameKitFrameworkDasp={code=") + std::to_string(codes[i]) + " " +
                                  names[i] + "={GameKitLogicDataBlockDasp={code=0 data={data={0}}}\n}}\n";
        EXPECT_EQ(Print(kKit, r), codes[i] <= 129 ? logic : expected);
    }
}

TEST(GameKitStateRecords, DecoderRefusals)
{
    TestLogCapture log(u"daspc");
    GameKitFrameworkDasp r{};
    unsigned used = 0;
    const u8 twenty[] = {20};
    EXPECT_EQ(GameKitFrameworkDaspDemarshal(twenty, 1, &r, &used), Error);
    EXPECT_TRUE(log.has(u"bad union selector: 20\n", 4));

    // One byte short of the record's end.
    const std::vector<u8> bytes = Wire("stdEmpty");
    EXPECT_EQ(GameKitFrameworkDaspDemarshal(bytes.data(), static_cast<unsigned>(bytes.size() - 1), &r, &used), Error);
    const std::regex shortLine("daspc: 0x[0-9a-f]+ \\+ \\d+ > 0x[0-9a-f]+\n");
    bool found = false;
    for (const TestLogCapture::Line& l : log.lines)
        found = found || std::regex_match(std::string(l.message.begin(), l.message.end()), shortLine);
    EXPECT_TRUE(found);

    // 33 pieces do not fit the arrays.
    std::vector<u8> many = {16, 33 << 2};
    many.resize(2 + 33 * 3 + 33 + 5, 0);
    EXPECT_EQ(GameKitFrameworkDaspDemarshal(many.data(), static_cast<unsigned>(many.size()), &r, &used), Error);
    EXPECT_TRUE(log.has(u"daspc: 33 > 32\n", 4));

    const std::string text = "GameKitFrameworkDasp={code=16 serverSecretConfig={numPieces=33 persistentYs=[=0]}}";
    EXPECT_EQ(GameKitFrameworkDaspPrettyParse(text.data(), static_cast<unsigned>(text.size()), &r), 0u);
}

TEST(GameKitStateRecords, EncoderKeepsEveryValueInsideItsField)
{
    // Values beyond their field are written as the field's end, never into the next field.
    GameKitFrameworkDasp over = Std();
    over.std.useLayout = 2;
    over.std.piecePointLimit = 5000;
    over.std.maxPiecesAllowed = 500;
    over.std.placementComponent = 0x1FF;
    GameKitFrameworkDasp ends = Std();
    ends.std.useLayout = 1;
    ends.std.piecePointLimit = 1023;
    ends.std.maxPiecesAllowed = 127;
    ends.std.placementComponent = 0xFF;
    EXPECT_EQ(PackRecord(kKit, over), PackRecord(kKit, ends));

    GamePieceStandardConfigDataDasp far = Knight(400.0);
    far.data.pos = {5000.0, -5000.0, 0.0};
    GamePieceStandardConfigDataDasp edge = Knight(331.0);
    edge.data.pos = {1024.0, -1024.0, 0.0};
    EXPECT_EQ(PackRecord(kPiece, far), PackRecord(kPiece, edge));

    GameKitFrameworkDasp many = Secret(16, {}, {}, {});
    many.serverSecretConfig.numPieces = 40;
    GameKitFrameworkDasp full = Secret(16, {}, {}, {});
    full.serverSecretConfig.numPieces = 32;
    EXPECT_EQ(PackRecord(kKit, many), PackRecord(kKit, full));

    // A character above 127 is sent as '?'.
    EXPECT_EQ(PackRecord(kKit, Std(u"\u00e9b")), PackRecord(kKit, Std(u"?b")));
}

TEST(GameKitStateRecords, BufferFormsRefuseWhatPassesTheBlock)
{
    GameKitFrameworkDasp r = Std(u"chess");
    PoTbuf* tbuf = GameKitFrameworkDaspMarshal(r);
    ASSERT_NE(tbuf, nullptr);
    EXPECT_EQ(tbuf->length(), PackRecord(kKit, r).size());
    tbuf->deleteMe(TBUF_HERE);

    // A prefixed piece block of 112 bytes with a long prefix still fits; an over-long text does not.
    GameKitFrameworkDasp big{};
    big.code = 0x80818291;
    big.pieceConfig.code = 17;
    SetBytes(&big.pieceConfig.data, Range(112));
    tbuf = GameKitFrameworkDaspMarshal(big);
    ASSERT_NE(tbuf, nullptr);
    tbuf->deleteMe(TBUF_HERE);

    TestLogCapture log(u"daspc");
    std::u16string text(255, u'x');
    GameKitFrameworkDasp script = Std(u"", text.c_str());
    std::vector<u8> small(100);
    EXPECT_EQ(GameKitFrameworkDaspMarshal(script, small.data(), 100), 0u);
    EXPECT_TRUE(log.has(u"daspc: GameKitFrameworkDasp does not fit into 100 bytes\n", 4));
}

TEST(GameKitStateRecords, PrettyParseMakesTheBufferOrLogs)
{
    const std::string good = "GameKitLogicDataBlockDasp={code=0 data={data={2:7,8}}}";
    PoTbuf* tbuf = nullptr;
    EXPECT_EQ(GameKitLogicDataBlockDasp::daspPrettyParse(&tbuf, good.data(), static_cast<unsigned>(good.size())),
              good.size());
    ASSERT_NE(tbuf, nullptr);
    EXPECT_EQ(tbuf->length(), 4u);
    tbuf->deleteMe(TBUF_HERE);

    TestLogCapture log(u"daspc");
    const std::string bad = "Something={}";
    tbuf = nullptr;
    EXPECT_EQ(GameKitLogicDataBlockDasp::daspPrettyParse(&tbuf, bad.data(), static_cast<unsigned>(bad.size())), 0u);
    EXPECT_EQ(tbuf, nullptr);
    EXPECT_TRUE(log.has(u"GameKitLogicDataBlockDasp::daspPrettyParse: cannot parse my state: Something={}\n", 4));
}

}  // namespace
