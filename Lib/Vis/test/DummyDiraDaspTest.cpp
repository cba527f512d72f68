// The dummy server's records: every record's bytes against the independent packer
// dummy_dira_record_model.py (written from the field tables), their text forms, the quantisers, and
// the refused codes and short inputs.
#include "Vis/DummyDiraDasp.h"
#include "Vis/DummyDiraDaspHolder.h"

#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"

#include "RecordWireFile.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each codec bundles the calls the tests need for one record type: demarshal, print and parse. The
// outer and the nested records get separate codecs, so a nested record can also be packed and read
// alone.
const RecordCodec<DummyDiraDasp> kDasp = ZAMTA_RECORD_CODEC(DummyDiraDasp);
const RecordCodec<DummyDiraDummiesDasp> kDummies = ZAMTA_RECORD_CODEC(DummyDiraDummiesDasp);
const RecordCodec<DummyDiraDanim> kDanim = ZAMTA_RECORD_CODEC(DummyDiraDanim);
const RecordCodec<DummyDiraBasePosition> kBase = ZAMTA_RECORD_CODEC(DummyDiraBasePosition);
const RecordCodec<DummyDiraPosUpdate> kUpdate = ZAMTA_RECORD_CODEC(DummyDiraPosUpdate);

// Looks up the expected bytes by case name in the shared data file, so every name passed here must
// match an entry there.
std::vector<u8> Wire(const std::string& name)
{
    return RecordWire(std::string(ZAMTA_TEST_DATA_DIR) + "/DummyDiraWire.txt", name);
}

// Runs one record through both helpers against the same expected bytes: first the packing and
// reading back, then the cut-short inputs. It returns the record as read back, which lets callers
// assert on values that packing has rounded or clamped.
template <class R>
R Check(const RecordCodec<R>& c, const R& r, const std::string& name)
{
    const std::vector<u8> bytes = Wire(name);
    const R back = CheckRecordBytes(c, r, bytes, name);
    CheckRecordTruncations(c, bytes, name);
    return back;
}

// Builds the outer record for one slot. Two codes select the nested unions: 144 (0x90) picks the
// slot looks, and 16 + slot picks the slot, so slot 40 gives 56. The copy loop has no bound of its
// own, so callers must keep the list within the colors array; seven is the longest used here.
DummyDiraDasp Look(u32 slot, u32 tvpDoid, u32 visible, u32 typeIndex, u32 objectState, std::vector<u32> colors)
{
    // The braces zero the whole record, so colours beyond numColors hold zero rather than leftover
    // memory.
    DummyDiraDasp r{};
    r.code = 144;
    r.dummies.code = 16 + slot;
    DummyDiraVisual& v = r.dummies.visual;
    v.tvpDoid = tvpDoid;
    v.visible = visible;
    v.typeIndex = typeIndex;
    v.objectState = objectState;
    v.numColors = static_cast<u32>(colors.size());
    for (size_t i = 0; i < colors.size(); ++i)
        v.colors[i] = colors[i];
    return r;
}

// Stores the values exactly as given. Rounding and clamping happen in the packing, which is why
// the tests can pass 300 or 181 here and look for the limits in what comes back.
DummyDiraPosUpdate Update(double x, double y, double z, u32 parity, double heading)
{
    DummyDiraPosUpdate u{};
    u.pos = DummyDiraPosOffset{x, y, z};
    u.parity = parity;
    u.heading = heading;
    return u;
}

TEST(DummyDiraDaspTest, StaticRecordPacksAsTheModel)
{
    DummyDiraDasp r{};
    r.code = 0;
    DummyDiraDaspStatic& s = r.dStatic;
    s.clide = StringIdToStringIdLeaky(GetStringId(u"DummyDiraServer"));
    s.zivozInetAddr = 0x0302010Au;  // 10.1.2.3 in network order
    s.zivozPort = 5000;
    s.visible = 1;
    s.uuVersion = 3;
    s.visClass = 13;
    // All eight bytes differ, so a swapped or dropped byte changes the result. In decimal this is
    // the 72623859790382856 looked for in the text.
    s.productId = 0x0102030405060708ull;
    s.ownerDoid = 77;
    s.isUuDob = 1;
    s.path.count = 2;
    s.path.host[0] = 7;
    // 65535 is the largest 16-bit value, so a host entry that lost its top bits or was read as
    // signed would not come back equal.
    s.path.host[1] = 65535;
    const DummyDiraDasp back = Check(kDasp, r, "static");
    EXPECT_EQ(back.dStatic.ownerDoid, 77u);
    EXPECT_EQ(back.dStatic.path.host[1], 65535u);
    // A zeroed record has code 0, which selects the static member, so it is a valid record with an
    // empty path.
    Check(kDasp, DummyDiraDasp{}, "staticEmpty");

    const std::string text = RecordText(kDasp, r);
    // rfind with position 0 succeeds only when the text starts with the given string. The
    // comparison stops at the opening of the host list, leaving the rest of the text unchecked.
    EXPECT_EQ(text.rfind("DummyDiraDasp={code=0 dStatic={clide=\"DummyDiraServer\" zivozInetAddr=10.1.2.3 "
                         "zivozPort=5000 visible=1 uuVersion=3 uuPending=0 visClass=13 productId=72623859790382856 "
                         "ownerDoid=77 isUuDob=1 path={count=2 host=[",
                         0),
              0u)
        << text;
}

TEST(DummyDiraDaspTest, SlotLooksPackAsTheModel)
{
    // Slot 0 with no colours: 0x90 0x10, the tvpDoid and two bytes of flags and counts.
    const DummyDiraDasp slot0 = Look(0, 0x8123, 1, 1, 1, {});
    const DummyDiraDasp back = Check(kDasp, slot0, "dummiesSlot0");
    EXPECT_EQ(Wire("dummiesSlot0").size(), 6u);
    EXPECT_EQ(back.dummies.code, 16u);
    EXPECT_EQ(back.dummies.visual.tvpDoid, 0x8123u);
    EXPECT_EQ(back.dummies.visual.objectState, 1u);
    // Slot 111 begins 0x90 0x7F; each colour adds a byte.
    const DummyDiraDasp slot111 = Look(111, 0x7FFF, 1, 0, 0, {1, 2, 3, 250, 255});
    Check(kDasp, slot111, "dummiesSlot111");
    EXPECT_EQ(Wire("dummiesSlot111").size(), 11u);
    // The highest typeIndex, objectState and colour count used in this test, with visible at 0, so
    // a field spilling into its neighbour would show in the bytes.
    Check(kDasp, Look(40, 5, 0, 63, 3, {9, 8, 7, 6, 5, 4, 3}), "dummiesSevenColors");

    // Only the nested record is taken, so its bytes start with its own code, 16 + 5 = 21, and not
    // with 144.
    DummyDiraDummiesDasp alone = Look(5, 0xFFFF, 1, 1, 0, {200}).dummies;
    Check(kDummies, alone, "dummiesAlone");

    // A nested record prints its own name and ends with its own newline, which is why a line break
    // stands before the last closing braces.
    EXPECT_EQ(RecordText(kDasp, slot111),
              "DummyDiraDasp={code=144 dummies={DummyDiraDummiesDasp={code=127 visual={tvpDoid=32767 visible=1 "
              "typeIndex=0 objectState=0 numColors=5 colors=[=1, =2, =3, =250, =255]}}\n}}\n");
    EXPECT_EQ(RecordText(kDummies, alone),
              "DummyDiraDummiesDasp={code=21 visual={tvpDoid=65535 visible=1 typeIndex=1 objectState=0 numColors=1 "
              "colors=[=200]}}\n");
}

TEST(DummyDiraDaspTest, PositionsPackAsTheModel)
{
    // The limits are those of a signed 24-bit integer, -2^23 and 2^23 - 1, so three coordinates
    // fill the nine bytes checked below.
    Check(kBase, DummyDiraBasePosition{-8388608, 0, 8388607}, "baseLimits");
    // Whole units: one half added and truncated.
    const DummyDiraBasePosition rounded = Check(kBase, DummyDiraBasePosition{1.4, -2.5, 2.5}, "baseRounded");
    // Worked through: 1.4 + 0.5 = 1.9 gives 1, -2.5 + 0.5 gives exactly -2, and 2.5 + 0.5 gives
    // exactly 3. Halves therefore go upwards, not away from zero.
    EXPECT_EQ(rounded.x, 1.0);
    EXPECT_EQ(rounded.y, -2.0);
    EXPECT_EQ(rounded.z, 3.0);
    EXPECT_EQ(Wire("baseLimits").size(), 9u);

    // The offsets' ends survive exactly; a heading of 181 is sent as 120 and reads as 180.
    const DummyDiraPosUpdate limits = Check(kUpdate, Update(-256, 255.875, 0.125, 1, 181), "updateLimits");
    EXPECT_EQ(Wire("updateLimits").size(), 6u);
    EXPECT_EQ(limits.pos.x, -256.0);
    EXPECT_EQ(limits.pos.y, 255.875);
    EXPECT_EQ(limits.pos.z, 0.125);
    // 180 read back from 120 means one step is 1.5 degrees, so headings that are multiples of 1.5
    // within the range survive unchanged.
    EXPECT_EQ(limits.heading, 180.0);
    EXPECT_EQ(Wire("updateLimits")[5] & 0x0F, 0);
    // Offsets beyond the range are sent as its ends.
    const DummyDiraPosUpdate clamped = Check(kUpdate, Update(300, -300, -0.0625, 0, -180), "updateClamped");
    EXPECT_EQ(clamped.pos.x, 255.875);
    EXPECT_EQ(clamped.pos.y, -256.0);
    // -0.0625 is half a step of 0.125: in steps it is -0.5, and adding one half gives 0.
    EXPECT_EQ(clamped.pos.z, 0.0);
    EXPECT_EQ(clamped.heading, -180.0);

    DummyDiraDanim three{};
    three.code = 16;
    three.posUpdate.basePos = DummyDiraBasePosition{100, -200, 300};
    three.posUpdate.numChunks = 1;
    DummyDiraChunk& c = three.posUpdate.chunkArray[0];
    c.baseIndex = 105;
    c.numUpdates = 3;
    c.updateArray[0] = Update(1, 2, 3, 1, 0);
    c.updateArray[1] = Update(-1, -0.5, 254.875, 0, 90);
    c.updateArray[2] = Update(0.25, 0, 0, 1, -90);
    const DummyDiraDanim back = Check(kDanim, three, "danimThree");
    // The code, the base and the chunk count take 11 bytes; a chunk of three updates 2 + 17.
    EXPECT_EQ(Wire("danimThree").size(), 11u + 19u);
    EXPECT_EQ(back.posUpdate.chunkArray[0].updateArray[1].pos.z, 254.875);
    EXPECT_EQ(back.posUpdate.chunkArray[0].updateArray[2].heading, -90.0);

    // A chunk without updates still takes its two bytes. The first chunk stays all zero, and the
    // second carries only a base index.
    DummyDiraDanim empty{};
    empty.code = 16;
    empty.posUpdate.numChunks = 2;
    empty.posUpdate.chunkArray[1].baseIndex = 127;
    Check(kDanim, empty, "danimEmptyChunks");
    EXPECT_EQ(Wire("danimEmptyChunks").size(), 11u + 2u + 2u);
    DummyDiraDanim none{};
    none.code = 16;
    none.posUpdate.basePos = DummyDiraBasePosition{5, 6, 7};
    Check(kDanim, none, "danimNoChunks");

    const std::string text = RecordText(kDanim, three);
    EXPECT_EQ(text.rfind("DummyDiraDanim={code=16 posUpdate={ basePos={x=1.0000000000000000e+02 y=-2.0000000000000000e+02 "
                         "z=3.0000000000000000e+02} numChunks=1 chunkArray=[",
                         0),
              0u)
        << text;
    // This update sits in the middle of the text, so it is searched for anywhere instead of at the
    // start.
    EXPECT_NE(text.find(" pos={x=-1.0000000000000000e+00 y=-5.0000000000000000e-01 z=2.5487500000000000e+02} "
                        "parity=0 heading=9.0000000000000000e+01"),
              std::string::npos)
        << text;
    EXPECT_EQ(RecordText(kUpdate, Update(-256, 255.875, 0.125, 1, 180)),
              "DummyDiraPosUpdate={ pos={x=-2.5600000000000000e+02 y=2.5587500000000000e+02 "
              "z=1.2500000000000000e-01} parity=1 heading=1.8000000000000000e+02}\n");
}

TEST(DummyDiraDaspTest, AFullBatchPacksAsTheModelAndReadsBack)
{
    // Fifteen chunks of fifteen updates: chunk i at slot 7 i, update j j/8 along x.
    DummyDiraDanim r{};
    r.code = 16;
    r.posUpdate.basePos = DummyDiraBasePosition{-1, 2, -3};
    r.posUpdate.numChunks = 15;
    for (u32 i = 0; i < 15; ++i) {
        DummyDiraChunk& c = r.posUpdate.chunkArray[i];
        c.baseIndex = 7 * i;
        c.numUpdates = 15;
        // i is cast before the minus sign because negating an unsigned 1 would give 4294967295.
        // The values avoid rounding: offsets are whole eighths, at most 14 * 14 / 8 = 24.5, and
        // headings run from -180 to -138 in steps of 3.
        for (u32 j = 0; j < 15; ++j)
            c.updateArray[j] = Update(j / 8.0, -static_cast<double>(i), i * j / 8.0, (i + j) % 2, 3.0 * j - 180);
    }
    const std::vector<u8> bytes = Wire("danimFull");
    // Larger than the usual packing buffer.
    auto pack = [](const DummyDiraDanim& d) {
        // The marshal call returns the number of bytes written, and the resize trims the buffer to
        // it so that whole vectors can be compared.
        std::vector<u8> out(1400);
        out.resize(DummyDiraDanimMarshal(d, out.data(), 1400));
        return out;
    };
    EXPECT_EQ(pack(r), bytes);
    DummyDiraDanim back{};
    unsigned used = 0;
    ASSERT_EQ(kDanim.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok);
    // The reader must consume the entire input; a smaller count would mean that trailing bytes
    // were ignored.
    EXPECT_EQ(used, bytes.size());
    // Packing the decoded record again compares every transmitted field at once, without walking
    // the 225 updates.
    EXPECT_EQ(pack(back), bytes);
    // The text of a full batch outgrows the usual print buffer.
    std::vector<char> text(65536);
    const int n = kDanim.print(text.data(), static_cast<unsigned>(text.size()), &r);
    // Both checks are assertions because n is used as a length below: it must be positive, and
    // below the buffer size to show that the text was not cut off.
    ASSERT_GT(n, 0);
    ASSERT_LT(static_cast<size_t>(n), text.size());
    DummyDiraDanim parsed{};
    // parse returns the number of characters it consumed, so equality with n means that the whole
    // text was read.
    EXPECT_EQ(kDanim.parse(text.data(), static_cast<unsigned>(n), &parsed), static_cast<unsigned>(n));
    EXPECT_EQ(pack(parsed), bytes);
    CheckRecordTruncations(kDanim, bytes, "danimFull");
}

TEST(DummyDiraDaspTest, UnknownCodesAndShortInputAreRefused)
{
    TestLogCapture log(u"daspc");
    struct Case
    {
        std::vector<u8> bytes;
        const char16_t* message;
    };
    // The server's own record is 0 and a slot's look 144; anything else is refused.
    for (const Case& k : {Case{{5, 0, 0, 0, 0, 0}, u"bad union selector: 5\n"},
                          Case{{143, 16, 0, 0, 0, 0}, u"bad union selector: 143\n"},
                          Case{{0x90, 15, 0, 0, 0, 0}, u"bad union selector: 15\n"},
                          Case{{0x90, 128, 0, 0, 0, 0}, u"bad union selector: 128\n"}}) {
        // Clearing the lines first ensures that a match comes from this case and not an earlier
        // one.
        log.lines.clear();
        DummyDiraDasp r{};
        unsigned used = 0;
        EXPECT_NE(kDasp.demarshal(k.bytes.data(), static_cast<unsigned>(k.bytes.size()), &r, &used), Ok);
        EXPECT_TRUE(log.has(k.message)) << k.bytes[0] << " " << k.bytes[1];
    }
    // Codes 15 and 128 lie just outside 16 to 127, the range for slots 0 to 111. 144 is valid only
    // in the outer record, so the nested one must refuse it.
    for (const u8 code : {u8{15}, u8{128}, u8{144}}) {
        const u8 bytes[] = {code, 0, 0, 0, 0};
        DummyDiraDummiesDasp r{};
        unsigned used = 0;
        EXPECT_NE(kDummies.demarshal(bytes, sizeof bytes, &r, &used), Ok) << int{code};
    }
    for (const u8 code : {u8{0}, u8{17}, u8{144}}) {
        // Starting from valid bytes and changing only the first leaves the code as the sole reason
        // for refusal.
        std::vector<u8> bytes = Wire("danimNoChunks");
        bytes[0] = code;
        DummyDiraDanim r{};
        unsigned used = 0;
        log.lines.clear();
        EXPECT_NE(kDanim.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Ok) << int{code};
        const std::string number = std::to_string(code);
        EXPECT_TRUE(log.has(u"bad union selector: " + std::u16string(number.begin(), number.end()) + u"\n"));
    }
    // A look whose colours run past the data.
    const std::vector<u8> look = Wire("dummiesSlot111");
    DummyDiraDasp r{};
    unsigned used = 0;
    log.lines.clear();
    // Dropping the last byte leaves numColors at 5 with only four colour bytes behind it.
    EXPECT_NE(kDasp.demarshal(look.data(), static_cast<unsigned>(look.size() - 1), &r, &used), Ok);
    EXPECT_TRUE(log.contains(u"daspc: 0x"));
}

TEST(DummyDiraDaspTest, TextWithMoreColorsThanTheSlotHoldsIsRefused)
{
    DummyDiraDummiesDasp r{};
    // The text is well formed, and its count matches its list; eight is simply one colour more
    // than fits. A refused parse returns 0.
    const std::string eight = "DummyDiraDummiesDasp={code=16 visual={tvpDoid=1 visible=1 typeIndex=0 objectState=0 "
                              "numColors=8 colors=[=1, =2, =3, =4, =5, =6, =7, =8]}}\n";
    EXPECT_EQ(kDummies.parse(eight.data(), static_cast<unsigned>(eight.size()), &r), 0u);
    const std::string chunks = "DummyDiraDanim={code=16 posUpdate={ basePos={x=0 y=0 z=0} numChunks=16 chunkArray=[]}}\n";
    DummyDiraDanim d{};
    EXPECT_EQ(kDanim.parse(chunks.data(), static_cast<unsigned>(chunks.size()), &d), 0u);

    TestLogCapture all;
    // Starts as null and must still be null at the end: a failed parse hands back no buffer that
    // the caller would have to delete.
    PoTbuf* out = nullptr;
    EXPECT_EQ(DummyDiraDasp::daspPrettyParse(&out, "x", 1), 0u);
    EXPECT_TRUE(all.contains(u"DummyDiraDasp::daspPrettyParse: cannot parse my state: "));
    EXPECT_EQ(DummyDiraPosUpdate::daspPrettyParse(&out, "x", 1), 0u);
    EXPECT_TRUE(all.contains(u"DummyDiraPosUpdate::daspPrettyParse: cannot parse my state: "));
    EXPECT_EQ(out, nullptr);
}

TEST(DummyDiraDaspTest, QuantisersAndValueDescriptorsCoverTheirRanges)
{
    EXPECT_EQ(RoundDummyDiraCoordinate(1.4), 1.0);
    EXPECT_EQ(RoundDummyDiraCoordinate(1e9), 8388607.0);
    EXPECT_EQ(RoundDummyDiraCoordinate(-1e9), -8388608.0);
    // The turning point is half a step, 0.0625. 0.06 is 0.48 steps, which with one half added
    // truncates to 0; 0.07 is 0.56 steps and becomes 1, that is 0.125.
    EXPECT_EQ(RoundDummyDiraOffset(0.06), 0.0);
    EXPECT_EQ(RoundDummyDiraOffset(0.07), 0.125);
    EXPECT_EQ(RoundDummyDiraOffset(400), 255.875);
    EXPECT_EQ(RoundDummyDiraOffset(-400), -256.0);

    EdpropTypeDesc desc{};
    InitDummyDiraOffsetEdpropTypeDesc(&desc);
    EXPECT_EQ(desc.type, EdpropTypeFloatRange);
    EXPECT_EQ(desc.floatRange.minimum, -256.0f);
    // The descriptor ends at 255, below the 255.875 that the quantiser allows. So 255.5 fails the
    // value check further down although it could be packed.
    EXPECT_EQ(desc.floatRange.maximum, 255.0f);
    EXPECT_EQ(desc.floatRange.step, 0.125f);
    InitDummyDiraCoordinateEdpropTypeDesc(&desc);
    EXPECT_EQ(desc.floatRange.minimum, -8388608.0f);
    EXPECT_EQ(desc.floatRange.maximum, 8388607.0f);
    EXPECT_EQ(desc.floatRange.step, 1.0f);
    EdpropValue v{};
    for (const auto& [value, ok] : std::vector<std::pair<float, bool>>{{-256, true}, {255, true}, {255.5f, false}, {-256.5f, false}}) {
        v.floatRange = value;
        EXPECT_EQ(CheckDummyDiraOffsetEdpropValue(v), ok) << value;
    }
    v.floatRange = 8388607;
    EXPECT_TRUE(CheckDummyDiraCoordinateEdpropValue(v));
    // A float holds whole numbers exactly up to 2^24, so 8388609 is not rounded back into the
    // range before the check.
    v.floatRange = 8388609;
    EXPECT_FALSE(CheckDummyDiraCoordinateEdpropValue(v));
}

// Takes or refuses what it is offered, keeping the bytes of what it takes.
struct Sink final : PiTbufSink
{
    bool takes = true;
    int offered = 0;
    std::vector<std::vector<u8>> taken;
    bool doTbuf(PoTbuf* tbuf) override
    {
        // Counted before the decision, so refused buffers are included and the count can exceed
        // the number taken.
        ++offered;
        // Returning false leaves the buffer with the caller, so it must not be deleted here.
        if (!takes)
            return false;
        std::vector<u8> bytes(tbuf->length());
        tbuf->copyData(0, bytes.data(), tbuf->length());
        taken.push_back(bytes);
        // Taking a buffer means owning it. The bytes are copied out first because the buffer must
        // not be touched after this call.
        tbuf->deleteMe(__FILE__, __LINE__);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"DummySink"); }
};

TEST(DummyDiraDaspTest, TheHolderOffersAChangedRecordOnce)
{
    DummyDiraDaspHolder holder;
    Sink sink;
    EXPECT_FALSE(holder.flush(&sink));
    holder.set(Look(111, 0x7FFF, 1, 0, 0, {1, 2, 3, 250, 255}));
    EXPECT_TRUE(holder.changed());
    EXPECT_TRUE(holder.flush(&sink));
    // The first flush cleared the change mark, so the second has nothing to offer and the sink is
    // not called again.
    EXPECT_FALSE(holder.flush(&sink));
    ASSERT_EQ(sink.taken.size(), 1u);
    EXPECT_EQ(sink.taken[0], Wire("dummiesSlot111"));
    // A refused buffer is deleted (the leak check sees it), and the change counts as sent.
    sink.takes = false;
    holder.set(Look(0, 0x8123, 1, 1, 1, {}));
    // True here means that a buffer was offered, not that it was accepted. A refused record is
    // therefore not offered again until set is called.
    EXPECT_TRUE(holder.flush(&sink));
    EXPECT_EQ(sink.offered, 2);
    EXPECT_FALSE(holder.changed());
    // Flushing clears only the change mark; the holder keeps the last record set, here slot 0 with
    // code 16.
    EXPECT_EQ(holder.record().dummies.code, 16u);
}

}  // namespace
