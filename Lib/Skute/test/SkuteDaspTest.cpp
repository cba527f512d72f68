// The skute records: byte layouts and quantisation against hand-computed bytes, the text form,
// print-then-parse round trips of every record, and the limits on strings.
#include "Skute/SkuteDasp.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Goes through a plain string id first. The text is passed as a C string, so it would end at its
// first zero character.
StringIdLeaky Leaky(const std::u16string& text)
{
    return StringIdToStringIdLeaky(GetStringId(text.c_str()));
}

// Takes ints so that literals such as 0xFF need no cast at each use. Values must lie in 0 to 255,
// because the cast keeps just the low eight bits.
std::vector<u8> Bytes(std::initializer_list<int> list)
{
    std::vector<u8> out;
    for (int b : list)
        out.push_back(static_cast<u8>(b));
    return out;
}

// Packs a record into a large scratch buffer, then cuts it to the length the marshal function
// returns. A refused record returns 0 and so gives an empty vector. The largest record here, 16383
// twelve-bit entries, needs about 24.6 KB.
template <class R>
std::vector<u8> Marshal(const R& record, unsigned (*marshal)(const R&, void*, unsigned))
{
    std::vector<u8> out(70000);
    out.resize(marshal(record, out.data(), static_cast<unsigned>(out.size())));
    return out;
}

TEST(SkuteRecords, BytesOfTheRecordTables)
{
    SkuteTripleC16 triple{1.023, -1.024, 0.0};
    // The first two values are the ends of the range and give all ones and all zeros. The range of
    // 2.047 is split into 65535 steps, so 0.0 lies at 1.024 * 65535 / 2.047 = 32783.507, which
    // rounds to 32784 = 0x8010.
    EXPECT_EQ(Marshal(triple, &SkuteTripleC16Marshal), Bytes({0xFF, 0xFF, 0x00, 0x00, 0x80, 0x10}));
    SkuteTripleC16 back{};
    unsigned used = 0;
    const u8 tripleBytes[6] = {0xFF, 0xFF, 0x00, 0x00, 0x80, 0x10};
    ASSERT_EQ(SkuteTripleC16Demarshal(tripleBytes, 6, &back, &used), Ok);
    EXPECT_EQ(used, 6u);
    EXPECT_NEAR(back.x, 1.023, 1e-12);
    EXPECT_NEAR(back.y, -1.024, 1e-12);
    // 0 is not a step of the grid: the nearest step lies above it.
    EXPECT_NEAR(back.z, 0.0000153811, 1e-10);

    SkuteFileInfo info{33, 3, 0};
    // Fields are packed from the high bit down without gaps: 33 in six bits, 3 in four and 0 in
    // six give 100001 0011 000000, which is 84 C0.
    EXPECT_EQ(Marshal(info, &SkuteFileInfoMarshal), Bytes({0x84, 0xC0}));

    SkuteBlockHeader header{0x5053, 1, 0x12345};
    // Sixteen, four and twenty bits: the 1 shares a byte with the top digit of 0x12345, giving
    // 0x11.
    EXPECT_EQ(Marshal(header, &SkuteBlockHeaderMarshal), Bytes({0x50, 0x53, 0x11, 0x23, 0x45}));

    auto array5 = std::make_unique<SkuteVertexIndexArray5>();
    array5->count = 3;
    array5->indexArray[0] = 1;
    array5->indexArray[1] = 2;
    array5->indexArray[2] = 31;
    // The count takes the top fourteen bits of the first two bytes, so 3 appears as 0x000C with
    // two zero bits below it. The entries 00001 00010 11111 and one filler bit then make 08 BE.
    EXPECT_EQ(Marshal(*array5, &SkuteVertexIndexArray5Marshal), Bytes({0x00, 0x0C, 0x08, 0xBE}));

    // An odd count ends the 12-bit entries in the middle of a byte; four zero bits fill it.
    auto group = std::make_unique<SkuteMorphGroupInfo>();
    group->type = 2;
    group->numMorphs = 3;
    group->indexArray[0] = 1;
    group->indexArray[1] = 0xABC;
    group->indexArray[2] = 5;
    // The name is left unset. The entries start at the fifth byte and read 001 ABC 005 in hex
    // digits, followed by the filler digit.
    EXPECT_EQ(Marshal(*group, &SkuteMorphGroupInfoMarshal),
              Bytes({0x00, 0x02, 0x00, 0xC0, 0x00, 0x1A, 0xBC, 0x00, 0x50}));

    SkuteFileHeader fileHeader{0x534B5554, 4.0};
    EXPECT_EQ(Marshal(fileHeader, &SkuteFileHeaderMarshal), Bytes({0x53, 0x4B, 0x55, 0x54, 0x04}));
}

TEST(SkuteRecords, StringSizes)
{
    struct Case
    {
        size_t characters;
        size_t bytes;
    };
    // Characters take seven bits. Eight of them are 56 bits, which leaves room for the length in 8
    // bytes; at eight bits each the record would need 9. Likewise 31 characters are 217 bits, and
    // 28 bytes hold 224.
    for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{8, 8}, Case{31, 28}}) {
        SkuteMaterial material{};
        material.materialName = c.characters ? Leaky(std::u16string(c.characters, u'm')) : StringIdLeaky();
        const std::vector<u8> bytes = Marshal(material, &SkuteMaterialMarshal);
        EXPECT_EQ(bytes.size(), c.bytes) << c.characters;
        SkuteMaterial back{};
        unsigned used = 0;
        ASSERT_EQ(SkuteMaterialDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok);
        EXPECT_EQ(used, c.bytes);
        // An empty name may come back as a null id, so an empty literal stands in for it before
        // chars() is called.
        EXPECT_EQ(std::u16string(back.materialName.isNull() ? u"" : back.materialName.chars()),
                  std::u16string(c.characters, u'm'));
    }
}

TEST(SkuteRecords, MaterialOfThirtyTwoCharactersExceedsTheDecodersLimit)
{
    SkuteMaterial material{};
    material.materialName = Leaky(std::u16string(32, u'a'));
    const std::vector<u8> bytes = Marshal(material, &SkuteMaterialMarshal);
    // The characters alone fill 32 * 7 = 224 bits, or 28 bytes, so the length pushes the record
    // into a 29th.
    ASSERT_EQ(bytes.size(), 29u);
    TestLogCapture log(u"daspc");
    SkuteMaterial back{};
    unsigned used = 0;
    // 28 bytes: the largest a material may take in a file.
    EXPECT_EQ(SkuteMaterialDemarshal(bytes.data(), 28, &back, &used), Error);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(SkuteRecords, WritersRefuseStringsLongerThanTheirField)
{
    TestLogCapture log(u"daspc");
    u8 buffer[64];
    SkuteMaterial material{};
    material.materialName = Leaky(std::u16string(33, u'a'));
    // A return of 0 means refusal. The buffer has ample room for 33 characters, so the cause is
    // the field's limit and not lack of space.
    EXPECT_EQ(SkuteMaterialMarshal(material, buffer, sizeof buffer), 0u);
    SkuteSkeletonJointInfo joints{};
    joints.name = Leaky(std::u16string(41, u'j'));
    EXPECT_EQ(SkuteSkeletonJointInfoMarshal(joints, buffer, sizeof buffer), 0u);
    // Forty characters is the longest joint name accepted, one below the refused length.
    joints.name = Leaky(std::u16string(40, u'j'));
    EXPECT_EQ(SkuteSkeletonJointInfoMarshal(joints, buffer, sizeof buffer), 38u);
    EXPECT_FALSE(log.lines.empty());
}

TEST(SkuteRecords, ShortDataIsARangeError)
{
    TestLogCapture log(u"daspc");
    // Count 3 of 5-bit entries needs four bytes.
    const u8 bytes[4] = {0x00, 0x0C, 0x08, 0xBE};
    auto array5 = std::make_unique<SkuteVertexIndexArray5>();
    unsigned used = 0;
    EXPECT_EQ(SkuteVertexIndexArray5Demarshal(bytes, 3, array5.get(), &used), Error);
    ASSERT_EQ(SkuteVertexIndexArray5Demarshal(bytes, 4, array5.get(), &used), Ok);
    EXPECT_EQ(array5->count, 3u);
    EXPECT_EQ(array5->indexArray[2], 31u);
    // A count far beyond the data stops at the end of the data.
    const u8 huge[3] = {0xFF, 0xFC, 0xFF};
    // FF FC is a count of 16383, but the one byte after it holds a single five-bit entry.
    EXPECT_EQ(SkuteVertexIndexArray5Demarshal(huge, 3, array5.get(), &used), Error);
    SkuteBlockHeader header{};
    // A block header is 16 + 4 + 20 = 40 bits, so four bytes are one too few.
    EXPECT_EQ(SkuteBlockHeaderDemarshal(bytes, 4, &header, &used), Error);
    // One line for each of the three failed calls; the successful one logs nothing.
    EXPECT_EQ(log.lines.size(), 3u);
}

TEST(SkuteRecords, TextForm)
{
    char text[200];
    SkuteFileInfo info{32, 3, 0};
    SkuteFileInfoPrettyPrintToBuffer(text, sizeof text, &info);
    EXPECT_STREQ(text, "SkuteFileInfo={scale=32 numLodsInFile=3 reserved=0}\n");

    auto array5 = std::make_unique<SkuteVertexIndexArray5>();
    array5->count = 2;
    array5->indexArray[0] = 7;
    array5->indexArray[1] = 30;
    SkuteVertexIndexArray5PrettyPrintToBuffer(text, sizeof text, array5.get());
    // Only the first count entries are printed, not the array's whole capacity.
    EXPECT_STREQ(text, "SkuteVertexIndexArray5={count=2 indexArray=[index=7, index=30]}\n");

    auto group = std::make_unique<SkuteMorphGroupInfo>();
    group->groupName = Leaky(u"brow");
    group->type = 1;
    group->numMorphs = 2;
    group->indexArray[0] = 4;
    group->indexArray[1] = 9;
    SkuteMorphGroupInfoPrettyPrintToBuffer(text, sizeof text, group.get());
    // Entries of this array have no field name, so each prints as a bare equals sign and its
    // value. The parser expects the same form.
    EXPECT_STREQ(text, "SkuteMorphGroupInfo={groupName=\"brow\" type=1 numMorphs=2 indexArray=[=4, =9]}\n");

    // A missing separator makes the whole parse fail.
    auto parsed = std::make_unique<SkuteMorphGroupInfo>();
    const char* broken = "SkuteMorphGroupInfo={numMorphs=2 indexArray=[=4 =9]}";
    EXPECT_EQ(SkuteMorphGroupInfoPrettyParse(broken, static_cast<unsigned>(std::strlen(broken)), parsed.get()), 0u);
}

// Marshals the record, prints it, parses the text and marshals the result: the same bytes.
template <class R>
void ExpectPrintParseKeepsBytes(const char* name, const R& record, unsigned (*marshal)(const R&, void*, unsigned),
                                int (*print)(char*, unsigned, const R*), unsigned (*parse)(const char*, unsigned, R*))
{
    const std::vector<u8> bytes = Marshal(record, marshal);
    // Stops here on a refused record; otherwise two empty results could compare equal and hide the
    // failure.
    ASSERT_FALSE(bytes.empty()) << name;
    // Sized for the longest array: 16383 entries of the form "index=4095, " take up to 196596
    // characters, plus the short opening. A larger test record needs a larger buffer.
    std::vector<char> text(200000);
    print(text.data(), static_cast<unsigned>(text.size()), &record);
    auto back = std::make_unique<R>();
    const unsigned length = static_cast<unsigned>(std::strlen(text.data()));
    EXPECT_GT(parse(text.data(), length, back.get()), 0u) << name << ": " << text.data();
    // Comparing packed bytes avoids comparing doubles, which need not equal the original values
    // once quantised.
    EXPECT_EQ(Marshal(*back, marshal), bytes) << name << ": " << text.data();
}

// Builds the three function names from the record's type name. Braced records must be wrapped in
// parentheses, or the preprocessor would split them at their commas.
#define SKUTE_ROUND_TRIP(R, record)                                                                    \
    ExpectPrintParseKeepsBytes<R>(#R, record, &R##Marshal, &R##PrettyPrintToBuffer, &R##PrettyParse)

// Makes an array of scattered values from 0 to largest. The count must be at least 1, since the
// last entry is written separately.
template <class A>
std::unique_ptr<A> IndexArray(unsigned count, u32 largest)
{
    auto a = std::make_unique<A>();
    a->count = count;
    // The product wraps modulo 2^32, which is well defined for unsigned values. With largest 31
    // the entries run 0, 17, 2, 19, 4, 21, 6, 23.
    for (unsigned i = 0; i < count; ++i)
        a->indexArray[i] = (i * 2654435761u) % (largest + 1);
    // Forces one entry with every bit of its field set, which the scattered values do not
    // guarantee.
    a->indexArray[count - 1] = largest;
    return a;
}

TEST(SkuteRecords, PrintThenParseGivesTheSameBytesForEveryRecord)
{
    SKUTE_ROUND_TRIP(SkuteTripleC16, (SkuteTripleC16{0.5, -0.25, 1.0}));
    SKUTE_ROUND_TRIP(SkuteTripleC8, (SkuteTripleC8{0.5, -1.0, 0.9}));
    SKUTE_ROUND_TRIP(SkuteUvC16, (SkuteUvC16{0.75, -3.5}));
    SKUTE_ROUND_TRIP(SkuteFileHeader, (SkuteFileHeader{0x4D525048, 7.0}));
    SKUTE_ROUND_TRIP(SkuteBlockHeader, (SkuteBlockHeader{0x5649, 2, 0xFFFFF}));
    SKUTE_ROUND_TRIP(SkuteFileInfo, (SkuteFileInfo{30, 15, 5}));
    SKUTE_ROUND_TRIP(SkuteSkeletonJointInfo, (SkuteSkeletonJointInfo{Leaky(u"female skeleton"), 20, 1}));
    SKUTE_ROUND_TRIP(SkuteLodInfo, (SkuteLodInfo{1, 100.5}));
    SKUTE_ROUND_TRIP(SkuteArchetypeInfo, (SkuteArchetypeInfo{1, 4095, 3, 17, 10}));
    SKUTE_ROUND_TRIP(SkuteVertexBufferInfo, (SkuteVertexBufferInfo{4096, 7}));
    SKUTE_ROUND_TRIP(SkuteIndexBufferInfo, (SkuteIndexBufferInfo{16383, 1023}));
    SKUTE_ROUND_TRIP(SkuteDeltaIndexBufferInfo, (SkuteDeltaIndexBufferInfo{12}));
    SKUTE_ROUND_TRIP(SkuteWeldableListInfo, (SkuteWeldableListInfo{65535}));
    SKUTE_ROUND_TRIP(SkuteWeldNumReferencingIndices, (SkuteWeldNumReferencingIndices{15}));
    SKUTE_ROUND_TRIP(SkuteSiblingInfo, (SkuteSiblingInfo{2}));
    SKUTE_ROUND_TRIP(SkuteDeltaVertexBufferInfo, (SkuteDeltaVertexBufferInfo{Leaky(u"smile_left"), 300}));
    SKUTE_ROUND_TRIP(SkuteMorphGroupListInfo, (SkuteMorphGroupListInfo{4}));
    auto group = std::make_unique<SkuteMorphGroupInfo>();
    group->groupName = Leaky(u"mouth");
    group->type = 3;
    group->numMorphs = 5;
    // Gives 4095, 4078, 4061, 4044 and 4027. Five entries are an odd count, so the last one ends
    // in mid-byte.
    for (u32 i = 0; i < 5; ++i)
        group->indexArray[i] = 4095 - 17 * i;
    SKUTE_ROUND_TRIP(SkuteMorphGroupInfo, *group);
    SKUTE_ROUND_TRIP(SkuteMaterialInfo, (SkuteMaterialInfo{1023}));
    SKUTE_ROUND_TRIP(SkuteMaterial, (SkuteMaterial{Leaky(u"skin/face_01")}));
    SKUTE_ROUND_TRIP(SkuteNormalDelta, (SkuteNormalDelta{-2.0, 0.5, 2.04}));
    SKUTE_ROUND_TRIP(SkuteJointWeight, (SkuteJointWeight{0.3}));
    // Nine entries at widths four to eleven take 36, 45, 54, 63, 72, 81, 90 and 99 bits, so
    // together they end at each possible bit position within a byte. The temporary array lives
    // until the helper call returns.
    SKUTE_ROUND_TRIP(SkuteVertexIndexArray4, *IndexArray<SkuteVertexIndexArray4>(9, 15));
    SKUTE_ROUND_TRIP(SkuteVertexIndexArray5, *IndexArray<SkuteVertexIndexArray5>(9, 31));
    SKUTE_ROUND_TRIP(SkuteVertexIndexArray6, *IndexArray<SkuteVertexIndexArray6>(9, 63));
    SKUTE_ROUND_TRIP(SkuteVertexIndexArray7, *IndexArray<SkuteVertexIndexArray7>(9, 127));
    SKUTE_ROUND_TRIP(SkuteVertexIndexArray8, *IndexArray<SkuteVertexIndexArray8>(9, 255));
    SKUTE_ROUND_TRIP(SkuteVertexIndexArray9, *IndexArray<SkuteVertexIndexArray9>(9, 511));
    SKUTE_ROUND_TRIP(SkuteVertexIndexArray10, *IndexArray<SkuteVertexIndexArray10>(9, 1023));
    SKUTE_ROUND_TRIP(SkuteVertexIndexArray11, *IndexArray<SkuteVertexIndexArray11>(9, 2047));
    // 16383 is the largest count that fits in fourteen bits.
    SKUTE_ROUND_TRIP(SkuteVertexIndexArray12, *IndexArray<SkuteVertexIndexArray12>(16383, 4095));
}

}  // namespace
