// The ammunition helper's records: the one-byte shot count, each configuration member's bytes and
// text, the owner's code in front of the member code, the cache's report and send rules, and
// refused codes, short input and text fields read only once the code selects them.
#include "Paintgun/PaintgunAmmoHelperDasp.h"

#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"

#include "KeepingTbufSink.h"
#include "RecordCodec.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The codecs bundle the marshal, demarshal, print and parse operations of one record type; the
// tests go through them instead of calling the functions by name.
const RecordCodec<PaintgunAmmoHelperDasp> kDasp = ZAMTA_RECORD_CODEC(PaintgunAmmoHelperDasp);
const RecordCodec<PaintgunAmmoHelperState> kState = ZAMTA_RECORD_CODEC(PaintgunAmmoHelperState);

std::string Print(const PaintgunAmmoHelperDasp& r)
{
    char text[512];
    kDasp.print(text, sizeof text, &r);
    return text;
}

// Expects the input to start at the member code, without an owner's byte, and to be used up
// completely. It uses EXPECT because ASSERT cannot be used in a function that returns a value;
// after a failure the caller still gets the record as far as it was filled.
PaintgunAmmoHelperDasp Decode(const std::vector<u8>& bytes)
{
    PaintgunAmmoHelperDasp r{};
    unsigned used = 0;
    EXPECT_EQ(kDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Ok);
    EXPECT_EQ(used, bytes.size());
    return r;
}

TEST(PaintgunAmmoHelperState, OneByteOfTheCount)
{
    struct Case
    {
        u32 numAmmo;
        u8 byte;
    };
    // Only the low byte of the count travels: 300 - 256 = 44. Such a count does not survive the
    // round trip, which is why the value read back is compared with the byte and not with numAmmo.
    for (const Case c : {Case{251, 251}, Case{0, 0}, Case{300, 44}}) {
        SCOPED_TRACE(c.numAmmo);
        PaintgunAmmoHelperState s{c.numAmmo};
        EXPECT_EQ(PackRecord(kState, s), std::vector<u8>{c.byte});
        PaintgunAmmoHelperState back{};
        unsigned used = 0;
        EXPECT_EQ(kState.demarshal(&c.byte, 1, &back, &used), Ok);
        EXPECT_EQ(used, 1u);
        EXPECT_EQ(back.numAmmo, c.byte);
    }
    PaintgunAmmoHelperState s{};
    unsigned used = 0;
    TestLogCapture log(u"daspc");
    // Empty input is refused with 1 and a logged line; the null pointer is acceptable here because
    // the size is 0.
    EXPECT_EQ(kState.demarshal(nullptr, 0, &s, &used), 1);
    EXPECT_TRUE(log.contains(std::string("daspc: 0x"), 4));
    char text[64];
    s.numAmmo = 17;
    kState.print(text, sizeof text, &s);
    EXPECT_EQ(std::string(text), "PaintgunAmmoHelperState={numAmmo=17}\n");
}

TEST(PaintgunAmmoHelperDasp, MembersPackAsSpecified)
{
    struct Case
    {
        const char* what;
        PaintgunAmmoHelperDasp record;
        std::vector<u8> bytes;
        const char* text;
    };
    // Starts from a zeroed record, so members that a case does not set are 0 or null.
    auto member = [](u32 code) {
        PaintgunAmmoHelperDasp r{};
        r.code = code;
        return r;
    };
    PaintgunAmmoHelperDasp maxAmmo = member(32);
    maxAmmo.maxAmmo = 25;
    PaintgunAmmoHelperDasp minDelay = member(33);
    minDelay.minDelay = 20;
    // The speed is packed in one byte as the value minus 1: 130 gives 129, and the ends of the
    // range, 1 and 256, give 0 and 255.
    PaintgunAmmoHelperDasp vel = member(34);
    vel.initVel = 130.0;
    PaintgunAmmoHelperDasp velLow = member(34);
    velLow.initVel = 1.0;
    PaintgunAmmoHelperDasp velHigh = member(34);
    velHigh.initVel = 256.0;
    // A single bit, written from the top of the byte, so 1 appears as 128.
    PaintgunAmmoHelperDasp explodes = member(35);
    explodes.explodes = 1;
    // The unique bit comes first and chooses what follows. Here it is 0, then index 5 as the bits
    // 101, then padding: 0101 0000 = 80.
    PaintgunAmmoHelperDasp palette = member(36);
    palette.color.index = 5;
    // With the unique bit at 1 all 32 bits of rgb follow, 33 bits in total. Each byte is therefore
    // shifted by one bit and a fifth byte is needed, holding just the last bit: 128.
    PaintgunAmmoHelperDasp own = member(36);
    own.color.unique = 1;
    own.color.rgb = 0xff2832cf;
    // Packed in steps of 0.005: 0.4 / 0.005 = 80 and 1.27 / 0.005 = 254. effectMagnitude uses the
    // same step, so 0.25 gives 50.
    PaintgunAmmoHelperDasp force = member(37);
    force.forceMultiplier = 0.4;
    PaintgunAmmoHelperDasp forceTop = member(37);
    forceTop.forceMultiplier = 1.27;
    PaintgunAmmoHelperDasp noEffect = member(38);
    PaintgunAmmoHelperDasp none = member(38);
    none.effectName.effect = StringIdToStringIdLeaky(GetStringId(u"None"));
    PaintgunAmmoHelperDasp magnitude = member(39);
    magnitude.effectMagnitude = 0.25;
    // Four bits at the top of the byte, so 5 is written as 0x50.
    PaintgunAmmoHelperDasp drops = member(40);
    drops.dropsMultiplier = 5;
    // The owner's code sits in the high byte of the code and is written first: 132 * 256 + 32
    // becomes the bytes 132, 32, followed by the member.
    PaintgunAmmoHelperDasp owned = member(132 * 256 + 32);
    owned.maxAmmo = 20;

    const Case cases[] = {
        {"maxAmmo", maxAmmo, {32, 25}, "PaintgunAmmoHelperDasp={code=32 maxAmmo=25}\n"},
        {"minDelay", minDelay, {33, 20}, "PaintgunAmmoHelperDasp={code=33 minDelay=20}\n"},
        {"initVel", vel, {34, 129}, "PaintgunAmmoHelperDasp={code=34 initVel=1.3000000000000000e+02}\n"},
        {"initVel low", velLow, {34, 0}, nullptr},
        {"initVel high", velHigh, {34, 255}, nullptr},
        {"explodes", explodes, {35, 128}, "PaintgunAmmoHelperDasp={code=35 explodes=1}\n"},
        {"palette colour", palette, {36, 80}, "PaintgunAmmoHelperDasp={code=36 color={unique=0 index=5}}\n"},
        {"own colour", own, {36, 255, 148, 25, 103, 128}, nullptr},
        {"forceMultiplier", force, {37, 80}, "PaintgunAmmoHelperDasp={code=37 forceMultiplier=4.0000000000000002e-01}\n"},
        {"forceMultiplier top", forceTop, {37, 254}, nullptr},
        {"null effect", noEffect, {38, 0}, "PaintgunAmmoHelperDasp={code=38 effectName={effect=\"\"}}\n"},
        {"effect None", none, {38, 0x12, 0x76, 0xFD, 0xD9, 0x40},
         "PaintgunAmmoHelperDasp={code=38 effectName={effect=\"None\"}}\n"},
        {"effectMagnitude", magnitude, {39, 50}, nullptr},
        {"dropsMultiplier", drops, {40, 0x50}, "PaintgunAmmoHelperDasp={code=40 dropsMultiplier=5}\n"},
        {"owner code", owned, {132, 32, 20}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<u8> bytes = PackRecord(kDasp, c.record);
        EXPECT_EQ(bytes, c.bytes);
        // A null text leaves out only the comparison with a fixed string; the print and parse
        // round trip below still runs for that case.
        if (c.text) {
            EXPECT_EQ(Print(c.record), c.text);
        }
        // Read from the member code, as the helper's sink gets it.
        const unsigned skip = c.record.code > 0xFF ? 1 : 0;
        const PaintgunAmmoHelperDasp back = Decode(std::vector<u8>(bytes.begin() + skip, bytes.end()));
        // The owner's code is gone after reading from the member code: 33824 & 0xFF = 32.
        EXPECT_EQ(back.code, c.record.code & 0xFF);
        // Packs again and compares bytes, not members, because values such as forceMultiplier are
        // rounded to their step when packed.
        EXPECT_EQ(PackRecord(kDasp, back), std::vector<u8>(bytes.begin() + skip, bytes.end()));
        const std::string text = Print(back);
        PaintgunAmmoHelperDasp parsed{};
        // parse() returns the number of characters it used, so this also requires that it read the
        // text to its end.
        EXPECT_EQ(kDasp.parse(text.data(), static_cast<unsigned>(text.size()), &parsed), text.size());
        EXPECT_EQ(Print(parsed), text);
    }
}

TEST(PaintgunAmmoHelperDasp, ValuesReadBackOnTheirSteps)
{
    EXPECT_EQ(Decode({34, 129}).initVel, 130.0);
    EXPECT_EQ(Decode({34, 255}).initVel, 256.0);
    // Needs a tolerance, unlike the speeds above, since 80 steps of 0.005 need not give exactly
    // the double 0.4.
    EXPECT_NEAR(Decode({37, 80}).forceMultiplier, 0.4, 1e-12);
    const PaintgunAmmoHelperDasp own = Decode({36, 255, 148, 25, 103, 128});
    EXPECT_EQ(own.color.unique, 1u);
    EXPECT_EQ(own.color.rgb, 0xff2832cfu);
    const PaintgunAmmoHelperDasp empty = Decode({38, 0});
    // A null effect and an empty one share the same bytes, and reading gives the empty string. A
    // null name therefore comes back as non-null, and receivers have to test for emptiness.
    EXPECT_FALSE(empty.effectName.effect.isNull());
    EXPECT_EQ(std::u16string(empty.effectName.effect.chars()), u"");
    EXPECT_EQ(std::u16string(Decode({38, 0x12, 0x76, 0xFD, 0xD9, 0x40}).effectName.effect.chars()), u"None");
    EXPECT_EQ(Decode({40, 0x50}).dropsMultiplier, 5u);
}

TEST(PaintgunAmmoHelperDasp, RefusedInput)
{
    struct Case
    {
        const char* what;
        std::vector<u8> bytes;
        const char* line;
    };
    // 31 and 41 lie just outside the valid codes 32 to 40 and are refused by the code alone. The
    // other inputs have a valid code but end too early: before the member, inside the colour or
    // inside the name.
    const Case cases[] = {
        {"code 41", {41, 0}, "bad union selector: 41\n"},
        {"code 31", {31, 0}, "bad union selector: 31\n"},
        {"member missing", {32}, "daspc: 0x"},
        {"own colour cut", {36, 255, 148, 25}, "daspc: 0x"},
        {"effect name cut", {38, 0x12, 0x76}, "daspc: 0x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so that a line logged by an earlier case cannot satisfy
        // this one.
        TestLogCapture log(u"daspc");
        PaintgunAmmoHelperDasp r{};
        unsigned used = 0;
        EXPECT_EQ(kDasp.demarshal(c.bytes.data(), static_cast<unsigned>(c.bytes.size()), &r, &used), 1);
        EXPECT_TRUE(log.contains(std::string(c.line), 4));
    }
}

TEST(PaintgunAmmoHelperDasp, TextKeysFollowTheCode)
{
    struct Case
    {
        const char* text;
        u32 code;
        u32 unique;
        u32 rgb;
        u32 maxAmmo;
    };
    // unique is read before the colour's second key and decides which one is accepted. In the
    // second case index does not fit, so rgb keeps its 0, yet the parse as a whole still succeeds.
    const Case cases[] = {
        {"PaintgunAmmoHelperDasp={code=36 color={unique=1 rgb=255}}", 36, 1, 255, 0},
        // An index item where unique 1 wants rgb is skipped.
        {"PaintgunAmmoHelperDasp={code=36 color={unique=1 index=3}}", 36, 1, 0, 0},
        {"PaintgunAmmoHelperDasp={code=32 maxAmmo=7}", 32, 0, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PaintgunAmmoHelperDasp r{};
        const std::string text = c.text;
        EXPECT_NE(kDasp.parse(text.data(), static_cast<unsigned>(text.size()), &r), 0u);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.color.unique, c.unique);
        EXPECT_EQ(r.color.rgb, c.rgb);
        EXPECT_EQ(r.maxAmmo, c.maxAmmo);
    }
    PaintgunAmmoHelperDasp r{};
    const std::string wrong = "PaintgunAmmoHelperState={numAmmo=3}";
    // The text names another record type, so nothing is accepted; 0 is how parse() reports a
    // refusal.
    EXPECT_EQ(kDasp.parse(wrong.data(), static_cast<unsigned>(wrong.size()), &r), 0u);
}

// The cache's owner: records what it is told and which members it holds back.
struct CacheUser final : PaintgunAmmoHelperDaspCacheUser
{
    void maxAmmoChanged() override { told.push_back("maxAmmo"); }
    bool maySendMaxAmmo() override { return true; }
    void minDelayChanged() override { told.push_back("minDelay"); }
    // The one member whose sending a test can hold back; the other maySend methods agree
    // unconditionally.
    bool maySendMinDelay() override { return sendMinDelay; }
    void initVelChanged() override { told.push_back("initVel"); }
    bool maySendInitVel() override { return true; }
    void explodesChanged() override { told.push_back("explodes"); }
    bool maySendExplodes() override { return true; }
    void colorChanged() override { told.push_back("color"); }
    bool maySendColor() override { return true; }
    void forceMultiplierChanged() override { told.push_back("forceMultiplier"); }
    bool maySendForceMultiplier() override { return true; }
    void effectNameChanged() override { told.push_back("effectName"); }
    bool maySendEffectName() override { return true; }
    void effectMagnitudeChanged() override { told.push_back("effectMagnitude"); }
    bool maySendEffectMagnitude() override { return true; }
    void dropsMultiplierChanged() override { told.push_back("dropsMultiplier"); }
    bool maySendDropsMultiplier() override { return true; }
    u32 runMode() override { return mode; }
    void updateHostEntry() override { ++updates; }

    std::vector<std::string> told;
    bool sendMinDelay = true;
    // The cache asks for this through runMode(). With 3 a posted member is reported at once; with
    // 2 it waits for notify().
    u32 mode = 3;
    int updates = 0;
};

TEST(PaintgunAmmoHelperDaspCache, FlushSendsUnderTheOwnersCode)
{
    PaintgunAmmoHelperDaspCache cache{};
    cache.clear();
    CacheUser user;
    KeepingTbufSink sink;
    // The value is written into the cache first and then posted, because post reports the change
    // immediately in this mode and marks the member for the next flush.
    cache.maxAmmo = 20;
    cache.postMaxAmmo(&user, 1);
    cache.minDelay = 9;
    cache.postMinDelay(&user, 1);
    cache.dropsMultiplier = 3;
    cache.postDropsMultiplier(&user, 1);
    // Operating: told at once, and the host entry updated for each.
    EXPECT_EQ(user.told, (std::vector<std::string>{"maxAmmo", "minDelay", "dropsMultiplier"}));
    EXPECT_EQ(user.updates, 3);
    user.sendMinDelay = false;
    // The owner's code is added to each member's code, giving 132, 32 for maxAmmo. Records leave
    // in order of member code, and minDelay, refused by its owner, is passed over without blocking
    // dropsMultiplier behind it.
    cache.flush(&sink, &user, 132 * 256);
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_EQ(sink.records[0], (std::vector<u8>{132, 32, 20}));
    EXPECT_EQ(sink.records[1], (std::vector<u8>{132, 40, 0x30}));
    // The held-back member waits for the next flush.
    user.sendMinDelay = true;
    cache.flush(&sink, &user, 132 * 256);
    ASSERT_EQ(sink.records.size(), 3u);
    EXPECT_EQ(sink.records[2], (std::vector<u8>{132, 33, 9}));
    cache.flush(&sink, &user, 132 * 256);
    // Nothing new is sent: a flushed member is no longer pending, and flushing again does not
    // repeat it.
    EXPECT_EQ(sink.records.size(), 3u);
}

TEST(PaintgunAmmoHelperDaspCache, ReceivedMembersAreReportedOnce)
{
    PaintgunAmmoHelperDaspCache cache{};
    cache.clear();
    CacheUser user;
    user.mode = 2;
    PaintgunAmmoHelperDasp r{};
    r.code = 36;
    r.color.unique = 1;
    r.color.rgb = 0xff000000;
    // store() only keeps the value and marks it present; the owner hears nothing until notify() is
    // called.
    cache.store(r);
    r = {};
    r.code = 41;
    // Code 41 selects no member, so this must leave the colour stored before it untouched.
    cache.store(r);
    EXPECT_EQ(cache.colorPresent, 1);
    EXPECT_EQ(cache.color.rgb, 0xff000000u);
    cache.notify(&user);
    // The second call finds nothing left to report, which is why told holds color just once.
    cache.notify(&user);
    EXPECT_EQ(user.told, (std::vector<std::string>{"color"}));
    // Posted while not operating: told at the next notify, not at once.
    cache.explodes = 1;
    cache.postExplodes(&user, 1);
    EXPECT_EQ(user.told.size(), 1u);
    cache.notify(&user);
    EXPECT_EQ(user.told.back(), "explodes");
}

}  // namespace
