// The animated object's records: golden bytes of the root's state variants, the tunnel and message
// lists of events and broadcasts, the nested component records, text forms, and the refusals of
// counts and lengths past what a decoded record holds.
#include "Animob/AnimobRootDasp.h"

#include "RecordCodec.h"
#include "Tbuf/PoTbuf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const auto kDasp = ZAMTA_RECORD_CODEC(AnimalRootDasp);
const auto kDeve = ZAMTA_RECORD_CODEC(AnimalRootDeve);
const auto kDanim = ZAMTA_RECORD_CODEC(AnimalRootDanim);
const auto kRoviv = ZAMTA_RECORD_CODEC(AnimobRootRovivState);
const auto kBrainOnly = ZAMTA_RECORD_CODEC(PersistentBrainOnlyStateDasp);

template <class R>
std::string Text(const RecordCodec<R>& c, const R& r)
{
    char buffer[4096];
    c.print(buffer, sizeof buffer, &r);
    return buffer;
}

// Decodes bytes that must be read whole.
template <class R>
R Read(const RecordCodec<R>& c, const std::vector<u8>& bytes)
{
    R back{};
    unsigned used = 0;
    EXPECT_EQ(c.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok);
    EXPECT_EQ(used, bytes.size());
    return back;
}

template <class R>
bool Refused(const RecordCodec<R>& c, const std::vector<u8>& bytes)
{
    R back{};
    unsigned used = 0;
    return c.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used) != Ok;
}

template <class R>
unsigned Parse(const RecordCodec<R>& c, const std::string& text, R* out)
{
    return c.parse(text.data(), static_cast<unsigned>(text.size()), out);
}

StringIdLeaky Interned(const char16_t* s)
{
    return StringIdToStringIdLeaky(GetStringId(s));
}

TEST(AnimobRootDasp, RovivStateAndLockAreOneBitEach)
{
    AnimobRootRovivState s{};
    s.aconfUsed = 1;
    EXPECT_EQ(PackRecord(kRoviv, s), (std::vector<u8>{0x80}));
    EXPECT_EQ(Text(kRoviv, s), "AnimobRootRovivState={aconfUsed=1}\n");
    EXPECT_EQ(Read(kRoviv, {0x80}).aconfUsed, 1u);

    AnimalRootDasp lock{};
    lock.code = 33;
    lock.lock.isLocked = 1;
    EXPECT_EQ(PackRecord(kDasp, lock), (std::vector<u8>{33, 0x80}));
    const AnimalRootDasp back = Read(kDasp, {33, 0x40});
    EXPECT_EQ(back.lock.isLocked, 0u);
    EXPECT_EQ(back.lock.doesUnlock, 1u);
}

TEST(AnimobRootDasp, LocalPositionModes)
{
    // posMode 0: step, parity and mode in two bytes, then the physics-state count.
    AnimalRootDasp out{};
    out.code = 2;
    out.local.step = 0x123;
    out.local.globalParity = 1;
    EXPECT_EQ(PackRecord(kDasp, out), (std::vector<u8>{2, 0x12, 0x38, 0x00}));

    // posMode 1: ten reserved bits, then x at -1024 (all zero), y at 1024 (all one), z at -1024.
    AnimalRootDasp hidden{};
    hidden.code = 2;
    hidden.local.posMode = 1;
    hidden.local.hidden.localPos = {-1024.0, 1024.0, -1024.0};
    hidden.local.rovivState.count = 2;
    hidden.local.rovivState.bytes[0] = 0xAB;
    hidden.local.rovivState.bytes[1] = 0x01;
    const std::vector<u8> golden{2, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0xFF, 0xFF, 0xE0, 0x00, 0x00, 2, 0xAB, 0x01};
    EXPECT_EQ(PackRecord(kDasp, hidden), golden);

    // The reserved bits are not read, whatever they hold.
    std::vector<u8> noisy = golden;
    noisy[2] |= 0x01;
    noisy[3] = 0xFF;
    noisy[4] |= 0x80;
    for (const auto& bytes : {golden, noisy})
    {
        const AnimalRootDasp back = Read(kDasp, bytes);
        EXPECT_EQ(back.local.posMode, 1u);
        EXPECT_DOUBLE_EQ(back.local.hidden.localPos.localX, -1024.0);
        EXPECT_DOUBLE_EQ(back.local.hidden.localPos.localY, 1024.0);
        EXPECT_DOUBLE_EQ(back.local.hidden.localPos.localZ, -1024.0);
        EXPECT_EQ(back.local.rovivState.count, 2u);
        EXPECT_EQ(back.local.rovivState.bytes[0], 0xAB);
    }

    // posMode 2 and 3: the carrier's doid after the mode, one pad bit: 10 bytes before the count.
    for (u32 mode : {2u, 3u})
    {
        AnimalRootDasp carried{};
        carried.code = 2;
        carried.local.posMode = mode;
        (mode == 2 ? carried.local.carriedAndOut : carried.local.carriedAndHidden) = 0xFFFFFFFFFFFFFFFFull;
        const std::vector<u8> bytes = PackRecord(kDasp, carried);
        ASSERT_EQ(bytes.size(), 12u) << mode;
        EXPECT_EQ(bytes[2], mode == 2 ? 0x05 : 0x07);
        EXPECT_EQ(bytes[10], 0xFE);
        const AnimalRootDasp back = Read(kDasp, bytes);
        EXPECT_EQ(mode == 2 ? back.local.carriedAndOut : back.local.carriedAndHidden, 0xFFFFFFFFFFFFFFFFull);
    }
}

TEST(AnimobRootDasp, StaticAndGlobalSizes)
{
    AnimalRootDasp s{};
    s.code = 0;
    s.dStatic.visible = 1;
    std::vector<u8> expected(28, 0);
    expected[8] = 0x80;
    EXPECT_EQ(PackRecord(kDasp, s), expected);

    // "ab": 6-bit count 2, two 7-bit characters, 4 pad bits.
    s.dStatic.clide = Interned(u"ab");
    const std::vector<u8> withClide = PackRecord(kDasp, s);
    ASSERT_EQ(withClide.size(), 30u);
    EXPECT_EQ((std::vector<u8>(withClide.begin(), withClide.begin() + 4)), (std::vector<u8>{0, 0x0B, 0x0E, 0x20}));
    EXPECT_EQ(std::u16string(Read(kDasp, withClide).dStatic.clide.chars()), u"ab");

    // 63 characters is the most the 6-bit count carries; a longer or non-ASCII clide is refused,
    // not cut or written past its count.
    s.dStatic.clide = Interned(std::u16string(63, u'x').c_str());
    EXPECT_EQ(PackRecord(kDasp, s).size(), 28u - 1u + 56u);
    for (const std::u16string& clide : {std::u16string(64, u'x'), std::u16string(u"caf\u00e9")})
    {
        s.dStatic.clide = Interned(clide.c_str());
        EXPECT_EQ(PackRecord(kDasp, s).size(), 0u);
    }

    AnimalRootDasp g{};
    g.code = 1;
    g.global.globalPos = {0.0, -0.1, -90.1};
    g.global.globalParity = 1;
    g.global.globalLayer = 0xFF;
    EXPECT_EQ(PackRecord(kDasp, g), (std::vector<u8>{1, 0, 0, 0, 0, 0, 0, 0x7F, 0xC0}));
    g.global.globalPos = {6.4e6, 180.0, 45.0};
    EXPECT_EQ(PackRecord(kDasp, g).size(), 9u);
}

TEST(AnimobRootDasp, RetrieveAconfAndName)
{
    AnimalRootDasp r{};
    r.code = 9;
    r.retrieve = {1, 1, 2};
    const std::vector<u8> bytes = PackRecord(kDasp, r);
    ASSERT_EQ(bytes.size(), 18u);
    EXPECT_EQ(bytes[8], 0x01);
    EXPECT_EQ(bytes[9], 0x80);
    EXPECT_EQ(bytes[17], 0x00);
    EXPECT_EQ(bytes[16], 0x01);

    AnimalRootDasp a{};
    a.code = 32;
    a.aconf.file.filename = Interned(u"ab");
    EXPECT_EQ(PackRecord(kDasp, a), (std::vector<u8>{32, 2, 0xC3, 0x88}));
    EXPECT_EQ(Text(kDasp, a), "AnimalRootDasp={code=32 aconf={ file={filename=\"ab\"}}}\n");

    AnimalRootDasp n{};
    n.code = 5;
    n.name.name = Interned(u"h\u00e9");
    EXPECT_EQ(PackRecord(kDasp, n), (std::vector<u8>{5, 3, 'h', 0xC3, 0xA9}));
    EXPECT_EQ(Text(kDasp, n), "AnimalRootDasp={code=5 name={name=\"h\xC3\xA9\"}}\n");

    // The text parser takes 128 characters of a name, not 129.
    AnimalRootDasp parsed{};
    const std::string head = "AnimalRootDasp={code=5 name={name=\"";
    EXPECT_NE(Parse(kDasp, head + std::string(128, 'n') + "\"}}", &parsed), 0u);
    EXPECT_EQ(std::u16string(parsed.name.name.chars()).size(), 128u);
    EXPECT_EQ(Parse(kDasp, head + std::string(129, 'n') + "\"}}", &parsed), 0u);

    // A name over 251 bytes of UTF-8 is cut at a character boundary.
    n.name.name = Interned(std::u16string(126, u'\u00e9').c_str());
    const std::vector<u8> cut = PackRecord(kDasp, n);
    ASSERT_EQ(cut.size(), 2u + 250u);
    EXPECT_EQ(cut[1], 250);
}

TEST(AnimobRootDasp, TextFormAndAbsentFields)
{
    AnimalRootDasp r{};
    ASSERT_NE(Parse(kDasp, "AnimalRootDasp={code=33 lock={doesUnlock=1}}", &r), 0u);
    EXPECT_EQ(r.code, 33u);
    EXPECT_EQ(r.lock.isLocked, 0u);
    EXPECT_EQ(r.lock.doesUnlock, 1u);
    EXPECT_EQ(Text(kDasp, r), "AnimalRootDasp={code=33 lock={isLocked=0 doesUnlock=1}}\n");

    AnimalRootDeve e{};
    e.code = 33;
    e.isLocked = 1;
    EXPECT_EQ(Text(kDeve, e), "AnimalRootDeve={code=33 isLocked=1}\n");
    EXPECT_EQ(PackRecord(kDeve, e), (std::vector<u8>{33, 0x80}));
}

TEST(AnimobRootDasp, TunnelBytesAndStatistics)
{
    std::vector<u8> raw32{6, 0x40};
    raw32.resize(2 + 32, 7);
    const AnimalRootDeve e = Read(kDeve, raw32);
    EXPECT_EQ(e.suiTunnel.raw.raw.count, 32u);

    std::vector<u8> raw33{6, 0x42};
    raw33.resize(2 + 33, 7);
    EXPECT_TRUE(Refused(kDeve, raw33));
    EXPECT_TRUE(Refused(kDanim, raw33));

    AnimalRootDeve parsed{};
    std::string text = "AnimalRootDeve={code=6 suiTunnel={type=0 raw={raw={33:";
    for (int i = 0; i < 33; ++i)
        text += i ? ",1" : "1";
    EXPECT_EQ(Parse(kDeve, text + "}}}}", &parsed), 0u);

    // The statistics exist only as a broadcast.
    const std::vector<u8> stats{6, 0xA8, 0x04, 0x04, 0x03};
    EXPECT_TRUE(Refused(kDeve, stats));
    const AnimalRootDanim d = Read(kDanim, stats);
    EXPECT_EQ(d.suiTunnel.type, 1u);
    EXPECT_EQ(d.suiTunnel.stats.timeInterval, 5u);
    EXPECT_EQ(d.suiTunnel.stats.blocksReceivedOnTime, 1u);
    EXPECT_EQ(d.suiTunnel.stats.blocksReceivedLate, 2u);
    EXPECT_EQ(d.suiTunnel.stats.blocksReceivedEarly, 3u);
    EXPECT_EQ(PackRecord(kDanim, d), stats);
}

TEST(AnimobRootDasp, MessageLists)
{
    AnimalRootDeve e{};
    e.code = 17;
    e.message.step = 8191;
    EXPECT_EQ(PackRecord(kDeve, e), (std::vector<u8>{17, 0xFF, 0xF8, 0x00}));

    e.message.numMessages = 1;
    e.message.messages[0].code = 7;
    e.message.messages[0].length = 1;
    e.message.messages[0].buffer[0] = 0x01020304;
    e.message.messages[0].recipient = 1;
    const std::vector<u8> one{17, 0xFF, 0xF8, 0x80, 0x07, 0x01, 1, 2, 3, 4, 0x80};
    EXPECT_EQ(PackRecord(kDeve, e), one);
    EXPECT_EQ(Read(kDeve, one).message.messages[0].buffer[0], 0x01020304u);

    // The second message's code follows the first one's recipient bit.
    AnimalRootDanim d{};
    d.code = 32;
    d.message.step = 8191;
    d.message.numMessages = 2;
    d.message.messages[0] = {7, 0, {}, 1};
    d.message.messages[1] = {8, 0, {}, 0};
    const std::vector<u8> two{32, 0xFF, 0xF9, 0x00, 0x07, 0x00, 0x84, 0x00, 0x00, 0x00};
    EXPECT_EQ(PackRecord(kDanim, d), two);
    const AnimalRootDanim back = Read(kDanim, two);
    EXPECT_EQ(back.message.messages[0].recipient, 1u);
    EXPECT_EQ(back.message.messages[1].code, 8u);

    // Eleven messages, or a message of 241 words, do not fit a decoded record.
    std::vector<u8> eleven{17, 0xFF, 0xFD, 0x80};
    eleven.resize(200, 0);
    EXPECT_TRUE(Refused(kDeve, eleven));
    std::vector<u8> long241{17, 0xFF, 0xF8, 0x80, 0x07, 241};
    long241.resize(6 + 241 * 4 + 1, 0);
    EXPECT_TRUE(Refused(kDeve, long241));
}

// An encoded record fills at most one 256-byte block: a message of 62 words (255 bytes) is written,
// one of 63 words (259 bytes) is refused by both encoder forms, not written past the block.
TEST(AnimobRootDasp, RecordsOverTheBlockAreRefused)
{
    for (const u32 words : {62u, 63u})
    {
        AnimalRootDeve e{};
        e.code = 17;
        e.message.numMessages = 1;
        e.message.messages[0].code = 7;
        e.message.messages[0].length = words;
        for (u32 i = 0; i < words; ++i)
            e.message.messages[0].buffer[i] = 0x01010101u * i;
        const std::vector<u8> bytes = PackRecord(kDeve, e);
        PoTbuf* tbuf = AnimalRootDeveMarshal(e);
        if (words == 62)
        {
            EXPECT_EQ(bytes.size(), 255u);
            ASSERT_NE(tbuf, nullptr);
            EXPECT_EQ(tbuf->length(), 255u);
            EXPECT_EQ(Read(kDeve, bytes).message.messages[0].buffer[61], 0x01010101u * 61);
        }
        else
        {
            EXPECT_TRUE(bytes.empty()) << bytes.size();
            EXPECT_EQ(tbuf, nullptr);
        }
        if (tbuf)
            tbuf->deleteMe(TBUF_HERE);

        AnimalRootDanim d{};
        d.code = 32;
        d.message = e.message;
        EXPECT_EQ(PackRecord(kDanim, d).size(), words == 62 ? 255u : 0u);
    }
}

TEST(AnimobRootDasp, UnknownCodesAndShortInputFail)
{
    const struct
    {
        const char* what;
        std::vector<u8> bytes;
    } cases[] = {
        {"standard code the root does not use", {3, 0, 0}},
        {"code past the actions", {144, 16}},
        {"global cut short", {1, 0, 0, 0, 0}},
        {"local count past the input", {2, 0, 0, 3, 1}},
        {"empty", {}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Refused(kDasp, c.bytes)) << c.what;
}

TEST(AnimobRootDasp, BrainOnlyStateRecord)
{
    PersistentBrainOnlyStateDasp s{};
    s.code = 16;
    s.state.count = 3;
    s.state.bytes[0] = 1;
    s.state.bytes[1] = 2;
    s.state.bytes[2] = 3;
    EXPECT_EQ(Text(kBrainOnly, s), "PersistentBrainOnlyStateDasp={code=16 state={3:1,2,3}}\n");
    EXPECT_EQ(PackRecord(kBrainOnly, s), (std::vector<u8>{0x10, 3, 1, 2, 3}));

    AnimalRootDasp root{};
    root.code = 134;
    root.persistentBrainOnlyState = s;
    const std::vector<u8> bytes{0x86, 0x10, 3, 1, 2, 3};
    EXPECT_EQ(PackRecord(kDasp, root), bytes);
    EXPECT_EQ(Read(kDasp, bytes).persistentBrainOnlyState.state.bytes[2], 3);

    std::vector<u8> tooLong{0x10, 201};
    tooLong.resize(2 + 201, 0);
    EXPECT_TRUE(Refused(kBrainOnly, tooLong));
    EXPECT_TRUE(Refused(kBrainOnly, {0x11, 0}));
}

TEST(AnimobRootDasp, NestedComponentRecords)
{
    // A focus update under the control manager: three code bytes.
    AnimalRootDanim d{};
    d.code = 132;
    d.controlManager.code = 128;
    d.controlManager.focusController.code = 32;
    d.controlManager.focusController.focusUpdate.step = 1;
    std::vector<u8> bytes = PackRecord(kDanim, d);
    EXPECT_EQ(bytes, (std::vector<u8>{0x84, 0x80, 0x20, 0x00, 0x10}));
    auto& yes = d.controlManager.focusController.focusUpdate.focusInfoOrOutOfRange;
    yes.inRange = 1;
    yes.yes.deltaPos = {-127.75, 0.0, 128.0};
    yes.yes.heading = {-1.0, 1.0};
    yes.yes.speed = 50.0;
    bytes = PackRecord(kDanim, d);
    ASSERT_EQ(bytes.size(), 3u + 8u);
    const AnimalRootDanim back = Read(kDanim, bytes);
    const auto& got = back.controlManager.focusController.focusUpdate.focusInfoOrOutOfRange.yes;
    EXPECT_DOUBLE_EQ(got.deltaPos.deltaX, -127.75);
    EXPECT_DOUBLE_EQ(got.deltaPos.deltaY, 0.0);
    EXPECT_DOUBLE_EQ(got.deltaPos.deltaZ, 128.0);
    EXPECT_DOUBLE_EQ(got.heading.y, 1.0);
    EXPECT_DOUBLE_EQ(got.speed, 50.0);

    // An emotion trigger: the name's byte count doubled, then its UTF-8 bytes.
    AnimalRootDeve v{};
    v.code = 130;
    v.viewable.code = 16;
    v.viewable.emotionTrigger.target = 0x0102030405060708ull;
    v.viewable.emotionTrigger.which = Interned(u"hi");
    EXPECT_EQ(PackRecord(kDeve, v), (std::vector<u8>{130, 16, 1, 2, 3, 4, 5, 6, 7, 8, 4, 'h', 'i'}));
    EXPECT_TRUE(Refused(kDeve, {130, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // A danimand with a fixed parameter: the parameter pads to a byte, the duration follows.
    AnimalRootDanim b{};
    b.code = 129;
    b.brain.code = 32;
    b.brain.danimand.step = 0xFFF;
    b.brain.danimand.numDanimands = 1;
    auto& dm = b.brain.danimand.danimands[0];
    dm.id = 0xF;
    dm.kind = 7;
    dm.state = 0xFF;
    dm.parameter.type = 3;
    dm.parameter.fixed = 1.0;
    dm.duration = 2047;
    bytes = PackRecord(kDanim, b);
    // step 12 + count 4, then id 4, kind 3, state 8, type 3, 13 fixed bits: 31 bits, one pad bit
    // to a byte, then 11 duration bits and 5 pad bits.
    EXPECT_EQ(bytes, (std::vector<u8>{129, 32, 0xFF, 0xF1, 0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0xE0}));
    EXPECT_DOUBLE_EQ(Read(kDanim, bytes).brain.danimand.danimands[0].parameter.fixed, 1.0);
    bytes[5] = 0xFF; // parameter type 5
    bytes[6] = 0x7F;
    EXPECT_TRUE(Refused(kDanim, bytes));
}

} // namespace
