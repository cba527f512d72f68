// The pylon's state record: its members' bytes against the independent packer
// test/data/pylon_record_model.py (written from the field tables), text forms as printed and parsed
// back to the same bytes, and the refused inputs.
#include "DataWarehousePylon/DataWarehousePylonDasp.h"

#include "Tbuf/PoTbuf.h"

#include "RecordCodec.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Bundles the record's pack, unpack, print and parse calls; the tests below reach the record
// through it.
const RecordCodec<DataWarehousePylonDasp> kDasp = ZAMTA_RECORD_CODEC(DataWarehousePylonDasp);

std::string Print(const DataWarehousePylonDasp& r)
{
    char text[2048];
    kDasp.print(text, sizeof text, &r);
    return text;
}

// One record with its expected encodings.
struct Case
{
    // Names the case in failure messages.
    const char* what;
    DataWarehousePylonDasp record;
    const char* hex;  // from the model
    // Null where the exact text is not compared; such a record is still printed and parsed back.
    const char* text;
};

// In each case code selects the member that is packed, and it is the first byte of hex: 32 is 20,
// 37 is 25. The record is cleared before moving to another member, so no earlier value lingers.
std::vector<Case> Cases()
{
    std::vector<Case> cases;
    DataWarehousePylonDasp r{};
    r.code = 32;
    r.fieldsInUseBits = 7;
    cases.push_back({"fields in use", r, "2000000007", "DataWarehousePylonDasp={code=32 fieldsInUseBits=7}\n"});
    r = {};
    r.code = 33;
    // Polls pack into 13 bits counting half seconds from 0.5, followed by three padding bits. 0.5
    // gives 0, and 2.5 gives 4, which shifted left by three is 0020.
    r.secondsBetweenPolls = 0.5;
    cases.push_back({"shortest poll", r, "210000",
                     "DataWarehousePylonDasp={code=33 secondsBetweenPolls=5.0000000000000000e-01}\n"});
    // The top count, 8191: 0.5 + 8191 * 0.5 = 4096, all 13 bits set.
    r.secondsBetweenPolls = 4096;
    cases.push_back({"longest poll", r, "21fff8", nullptr});
    r.secondsBetweenPolls = 2.5;
    cases.push_back({"poll of 2.5 s", r, "210020", nullptr});
    r = {};
    r.code = 34;
    // Two bits hold the shape, so 2 is binary 10 at the top of the byte, 80.
    r.shape = 2;
    cases.push_back({"cone shape", r, "2280", "DataWarehousePylonDasp={code=34 shape=2}\n"});
    r = {};
    r.code = 35;
    // Lengths also take 13 bits, in steps of 0.2 from 0.2: 10 is count 49, which shifted left by
    // three is 0188.
    r.sphere.radius = 10;
    cases.push_back({"sphere", r, "230188",
                     "DataWarehousePylonDasp={code=35 sphere={radius=1.0000000000000000e+01}}\n"});
    r.sphere.radius = 1638.4;
    cases.push_back({"largest sphere", r, "23fff8", nullptr});
    r = {};
    r.code = 36;
    // The three lengths follow each other without padding between them: counts 49, 1 and 5004 take
    // 39 bits, and one spare bit fills the fifth byte.
    r.box = {10, 0.4, 1001};
    cases.push_back({"box", r, "240188006718",
                     "DataWarehousePylonDasp={code=36 box={width=1.0000000000000000e+01 height=4.0000000000000002e-01 "
                     "length=1.0010000000000000e+03}}\n"});
    r = {};
    r.code = 37;
    // Height comes before radius: counts 15 and 49.
    r.cone = {3.2, 10};
    cases.push_back({"cone", r, "2500780c40",
                     "DataWarehousePylonDasp={code=37 cone={height=3.2000000000000002e+00 "
                     "radius=1.0000000000000000e+01}}\n"});
    r = {};
    r.code = 1;
    r.global.globalPos = {4194304.0, 10.0, 0.0};
    r.global.globalParity = 1;
    r.global.globalLayer = 3;
    cases.push_back({"standard global", r, "01100001cba00040c0", nullptr});
    return cases;
}

TEST(DataWarehousePylonDasp, MembersPackAsTheModelReadBackAndPrint)
{
    for (const Case& k : Cases()) {
        SCOPED_TRACE(k.what);
        const std::vector<u8> bytes = RecordBytesFromHex(k.hex);
        EXPECT_EQ(PackRecord(kDasp, k.record), bytes);
        DataWarehousePylonDasp back{};
        unsigned used = 0;
        ASSERT_EQ(kDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok);
        // The reader must consume the whole record, neither stopping short nor running on.
        EXPECT_EQ(used, bytes.size());
        // Repacking compares the records by their encoded form, so doubles rebuilt from counts
        // need not match the originals bit for bit.
        EXPECT_EQ(PackRecord(kDasp, back), bytes);
        const std::string text = Print(k.record);
        if (k.text != nullptr) {
            EXPECT_EQ(text, k.text);
        }
        DataWarehousePylonDasp parsed{};
        // Parse returns 0 on failure; the text is shown so a failing case can be read.
        EXPECT_GT(kDasp.parse(text.data(), static_cast<unsigned>(text.size()), &parsed), 0u) << text;
        EXPECT_EQ(PackRecord(kDasp, parsed), bytes) << text;
    }
}

TEST(DataWarehousePylonDasp, RefusedInput)
{
    TestLogCapture log;
    DataWarehousePylonDasp r{};
    unsigned used = 0;
    // 38 is one past the cone's selector, 37, the highest used in Cases.
    std::vector<u8> bytes = {38, 0x00};
    EXPECT_NE(kDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Ok);
    EXPECT_TRUE(log.contains(std::string("bad union selector: 38")));
    // The box record from Cases without its last byte, so the length is cut off partway.
    bytes = RecordBytesFromHex("2401880067");
    EXPECT_NE(kDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Ok);
    // The fields are well formed but the record name is not the full one, which is enough for
    // refusal. The size passed leaves out the terminating zero.
    const char text[] = "PylonDasp={code=34 shape=2}";
    EXPECT_EQ(kDasp.parse(text, sizeof text - 1, &r), 0u);
}

// A record longer than its 256-byte block is refused and nothing is written past the block: a
// static member with a path of 127 hosts needs 285 bytes, one of 100 hosts 232.
TEST(DataWarehousePylonDasp, ARecordBeyondItsBlockIsRefused)
{
    TestLogCapture log;
    DataWarehousePylonDasp r{};
    r.code = 0;
    r.dStatic.clide = StringIdToStringIdLeaky(GetStringId(u"Zone"));
    r.dStatic.path.count = 127;
    // Larger than the record could need, so a refusal comes from the block limit and not from this
    // buffer. The 0xEE fill makes a stray write visible.
    std::vector<u8> buffer(1024, 0xEE);
    EXPECT_EQ(kDasp.marshal(r, buffer.data(), static_cast<unsigned>(buffer.size())), 0u);
    // Starts at 256 because a refused record may still have written inside its block.
    for (size_t i = 256; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0xEE) << i;
    // The same record with fewer hosts is accepted, which shows that its size caused the refusal.
    r.dStatic.path.count = 100;
    EXPECT_EQ(kDasp.marshal(r, buffer.data(), static_cast<unsigned>(buffer.size())), 232u);
}

// A name longer than 251 UTF-8 bytes is cut at a character boundary.
TEST(DataWarehousePylonDasp, ALongNameIsCutAtACharacterBoundary)
{
    std::u16string name(200, u'a');
    name += std::u16string(40, u'\u00e9');  // 200 + 80 bytes
    DataWarehousePylonDasp r{};
    r.code = 5;
    r.name.name = StringIdToStringIdLeaky(GetStringId(name.c_str()));
    const std::vector<u8> bytes = PackRecord(kDasp, r);
    // Stops the test before bytes[1] is read from a record too short to have it.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[1], 250);  // 200 bytes and 25 two-byte characters; a 26th would end at 252
    // The selector byte and the length byte come before the text.
    EXPECT_EQ(bytes.size(), 2u + bytes[1]);
    EXPECT_EQ(bytes.back(), 0xA9);  // the last character whole
    DataWarehousePylonDasp back{};
    unsigned used = 0;
    ASSERT_EQ(kDasp.demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok);
    // 200 one-byte and 25 two-byte characters survive, so the name read back is the first 225
    // characters.
    EXPECT_EQ(std::u16string(StringId(back.name.name).chars()), name.substr(0, 225));
}

}  // namespace
