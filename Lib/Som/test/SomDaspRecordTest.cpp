// Model file records: the bytes and texts of the basic, section and index records, worked out by
// hand from their field tables, and what the writers and readers do with values and counts their
// fields cannot hold.
#include "Som/SomDasp.h"

#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"
#include "Math/FastOri.h"
#include "Tbuf/PoTbuf.h"

#include "SomRecordBytes.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Interns the text first, then takes the leaky form, which is the type the name fields of the
// records hold.
StringIdLeaky leaky(const WChar* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

// A null string and an empty one both come out as u"", so a comparison through this helper cannot
// tell them apart.
std::u16string text(StringIdLeaky s)
{
    return s.chars() ? std::u16string(s.chars()) : std::u16string();
}

TEST(SomDaspBasic, FileTypeVersionReadsTheFourCharactersAndTheVersion)
{
    const Bytes file = {0x53, 0x4F, 0x4D, 0x20, 0x00, 0x00, 0x00, 0x0B};
    SomFileHeader1 h{};
    unsigned used = 0;
    // Both words are stored most significant byte first: 53 4F 4D 20 becomes 0x534F4D20, which the
    // text form prints in decimal as 1397706016.
    ASSERT_EQ(Ok, SomFileHeader1Demarshal(file.data(), 8, &h, &used));
    EXPECT_EQ(8u, used);
    EXPECT_EQ(0x534F4D20u, h.typeVersion.type);
    EXPECT_EQ(11u, h.typeVersion.version);
    EXPECT_EQ("SomFileHeader1={ typeVersion={type=1397706016 version=11}}\n", print(h, SomFileHeader1PrettyPrintToBuffer));
    EXPECT_EQ(file, marshal(h, SomFileHeader1Marshal));

    // From a buffer: the first 8 bytes of a file.
    PoTbuf* tbuf = SomFileHeader1Marshal(h);
    // The buffer belongs to the test from here on: it must be non-null before it is read, and
    // deleteMe below releases it.
    ASSERT_NE(nullptr, tbuf);
    SomFileTypeVersion tv{};
    ASSERT_EQ(Ok, SomFileTypeVersionDemarshal(tbuf, 0, 8, &tv, &used));
    EXPECT_EQ(0x534F4D20u, tv.type);
    tbuf->deleteMe(__FILE__, __LINE__);
}

// One coordinate: the value written, its four bytes, and the value those bytes give. The two
// values differ where the input lies between two steps or outside the range.
struct TripleCase
{
    double value;
    Bytes bytes;
    double readBack;
};

TEST(SomDaspBasic, FullTripleCoordinatesAtTheEndsAndTheMiddleOfTheirRange)
{
    // The range of 4,000,000 is cut into 4294967295 steps of about 0.00093. Zero would be step
    // 2147483647.5, so it has no exact code; it is stored as 0x7FFFFFFF and reads back about half
    // a step below zero.
    const TripleCase cases[] = {
        {-2000000.0, {0x00, 0x00, 0x00, 0x00}, -2000000.0},
        {2000000.0, {0xFF, 0xFF, 0xFF, 0xFF}, 2000000.0000000033},
        {0.0, {0x7F, 0xFF, 0xFF, 0xFF}, -0.0004656596574932337},
        // Beyond the range the writer keeps to its ends.
        {3000000.0, {0xFF, 0xFF, 0xFF, 0xFF}, 2000000.0000000033},
        {-1e300, {0x00, 0x00, 0x00, 0x00}, -2000000.0},
    };
    for (const TripleCase& c : cases) {
        SCOPED_TRACE(c.value);
        // The same value goes on all three axes, so the expected record is the case's four bytes
        // repeated three times.
        SomTriple t{c.value, c.value, c.value};
        Bytes expected;
        for (int i = 0; i < 3; ++i)
            expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(expected, marshal(t, SomTripleMarshal));
        SomTriple back{};
        unsigned used = 0;
        ASSERT_EQ(Ok, SomTripleDemarshal(expected.data(), 12, &back, &used));
        EXPECT_EQ(12u, used);
        // DOUBLE_EQ rather than a wide tolerance: the step arithmetic must give this very value,
        // including the small excess over 2000000 at the top code.
        EXPECT_DOUBLE_EQ(c.readBack, back.x);
        EXPECT_DOUBLE_EQ(c.readBack, back.z);
    }
}

TEST(SomDaspBasic, CompactTriplesAndTextureCoordinates)
{
    // Three fields of 14 bits over -1.024 to 1.023, then 6 pad bits. The ends give 0 and 16383;
    // zero gives 1.024 / 2.047 * 16383 = 8195.5, stored as 8196.
    SomTripleC14 c14{-1.024, 1.023, 0.0};
    EXPECT_EQ((Bytes{0x00, 0x03, 0xFF, 0xF8, 0x01, 0x00}), marshal(c14, SomTripleC14Marshal));
    // Three fields of 6 bits: 0, 32 and 63, since zero lies at 31.5 of 63 and goes to the upper
    // code. That makes 18 bits, padded to three bytes.
    SomTripleC6 c6{-1.0, 0.0, 1.0};
    EXPECT_EQ((Bytes{0x02, 0x0F, 0xC0}), marshal(c6, SomTripleC6Marshal));
    // Each coordinate has 18 bits in steps of 1/512 from -256, so 0.0 is code 131072, a single set
    // bit after the 18 zero bits of u.
    SomUvC18 uv{-256.0, 0.0};
    EXPECT_EQ((Bytes{0x00, 0x00, 0x20, 0x00, 0x00}), marshal(uv, SomUvC18Marshal));
    // The highest code, 262143, stands for -256 + 262143 / 512 = 255.998046875. Both values here
    // are whole multiples of 1/512, which is why they can be compared exactly after the round
    // trip.
    SomUvC18 top{255.998046875, -1.5};
    const Bytes topBytes = marshal(top, SomUvC18Marshal);
    ASSERT_EQ(5u, topBytes.size());
    SomUvC18 back{};
    unsigned used = 0;
    ASSERT_EQ(Ok, SomUvC18Demarshal(topBytes.data(), 5, &back, &used));
    EXPECT_EQ(255.998046875, back.u);
    EXPECT_EQ(-1.5, back.v);
    EXPECT_EQ(0u, topBytes[4] & 0x0F);  // pad bits
}

TEST(SomDaspBasic, MaterialPropertiesAreFourColoursAndTheShininess)
{
    SomMaterialProperties m{{0x11223344u}, {0x55667788u}, {0x99AABBCCu}, {0xDDEEFF00u}, 0.5};
    // Four colours of 32 bits, then the shininess in 16 bits: 0.5 * 65535 = 32767.5 goes up to
    // 0x8000.
    const Bytes expected = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
                            0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x80, 0x00};
    EXPECT_EQ(expected, marshal(m, SomMaterialPropertiesMarshal));
    // Colours print as signed numbers, so those with the top bit set come out negative: 0x99AABBCC
    // is 2578103244, less 2^32 is -1716864052.
    EXPECT_EQ("SomMaterialProperties={ ambient={externalRgb8=287454020} diffuse={externalRgb8=1432778632} "
              "specular={externalRgb8=-1716864052} emissive={externalRgb8=-571539712} "
              "shininess=5.0000000000000000e-01}\n",
              print(m, SomMaterialPropertiesPrettyPrintToBuffer));
}

TEST(SomDaspBasic, JointOrientationRecord)
{
    SomSkeletonJointMaxWorldOri o{};
    o.ori.rejectedAxis = 2;
    o.ori.w = -1.0f;
    o.ori.xy = 0.0f;
    o.ori.yz = 1.0f;
    // The 72 bits split into 2 for the axis, 24 for w and 23 each for xy and yz. Axis 2 gives the
    // leading 10, w at -1 gives 24 zeros, xy at 0 gives the middle code 4,194,304 and yz at 1
    // gives 23 ones.
    EXPECT_EQ((Bytes{0x80, 0x00, 0x00, 0x20, 0x00, 0x00, 0x7F, 0xFF, 0xFF}),
              marshal(o, SomSkeletonJointMaxWorldOriMarshal));
    o.ori.rejectedAxis = 1;
    o.ori.w = 1.0f;
    o.ori.yz = 0.0f;  // 4,194,304 from bit 49
    o.ori.xy = -1.0f;
    EXPECT_EQ((Bytes{0x7F, 0xFF, 0xFF, 0xC0, 0x00, 0x00, 0x40, 0x00, 0x00}),
              marshal(o, SomSkeletonJointMaxWorldOriMarshal));

    // A unit orientation goes through the compact form and back within the record's steps.
    FastOri q;
    // The axis is already of unit length (0.36 + 0.64 = 1), and none of its parts lies at an end
    // of the field ranges.
    q.setAxisAngle(Triple(0.0, 0.6, 0.8), 70.0);
    SomSkeletonJointMaxWorldOri r{};
    q.marshalAnimationDasp(&r.ori);
    const Bytes bytes = marshal(r, SomSkeletonJointMaxWorldOriMarshal);
    SomSkeletonJointMaxWorldOri back{};
    unsigned used = 0;
    ASSERT_EQ(Ok, SomSkeletonJointMaxWorldOriDemarshal(bytes.data(), 9, &back, &used));
    FastOri q2;
    q2.demarshalAnimationDasp(back.ori);
    // The components are compared one by one, so the sign must survive too, although q and -q are
    // the same rotation. The tolerance leaves room for steps of 2 / 8388607, about 2.4e-7.
    EXPECT_NEAR(q.x, q2.x, 1e-6);
    EXPECT_NEAR(q.y, q2.y, 1e-6);
    EXPECT_NEAR(q.z, q2.z, 1e-6);
    EXPECT_NEAR(q.w, q2.w, 1e-6);
    // This prints o, not the rotated r, so the text shows the values last assigned above.
    EXPECT_EQ("SomSkeletonJointMaxWorldOri={ ori={rejectedAxis=1 w=1.0000000000000000e+00 xy=-1.0000000000000000e+00 "
              "yz=0.0000000000000000e+00}}\n",
              print(o, SomSkeletonJointMaxWorldOriPrettyPrintToBuffer));
}

TEST(SomDaspBasic, JointNamesOfZeroEightAndThirtyNineCharacters)
{
    SomSkeletonJointName n{};
    EXPECT_EQ((Bytes{0x00}), marshal(n, SomSkeletonJointNameMarshal));  // the null string
    n.name = leaky(u"");
    EXPECT_EQ((Bytes{0x00}), marshal(n, SomSkeletonJointNameMarshal));
    n.name = leaky(u"abcdefgh");
    // A length of 6 bits followed by 7 bits for each character: 6 + 8 * 7 = 62 bits, padded to 8
    // bytes. The leading 0x23 starts with 001000, the length 8.
    EXPECT_EQ((Bytes{0x23, 0x0E, 0x2C, 0x79, 0x32, 0xE6, 0xCF, 0xA0}), marshal(n, SomSkeletonJointNameMarshal));
    EXPECT_EQ("SomSkeletonJointName={name=\"abcdefgh\"}\n", print(n, SomSkeletonJointNamePrettyPrintToBuffer));

    const std::u16string longest(39, u'z');
    n.name = leaky(longest.c_str());
    const Bytes b39 = marshal(n, SomSkeletonJointNameMarshal);
    // 6 + 39 * 7 = 279 bits, which need 35 bytes.
    ASSERT_EQ(35u, b39.size());
    SomSkeletonJointName back{};
    unsigned used = 0;
    ASSERT_EQ(Ok, SomSkeletonJointNameDemarshal(b39.data(), 35, &back, &used));
    EXPECT_EQ(35u, used);
    EXPECT_EQ(longest, text(back.name));

    // Names the field cannot carry are refused; nothing is written.
    TestLogCapture log(u"daspc");
    // Forty would still fit the 6-bit length, so this refusal comes from the field's own limit of
    // 39 characters; the next name fails because U+00E9 does not fit in 7 bits.
    const std::u16string tooLong(40, u'z');
    n.name = leaky(tooLong.c_str());
    EXPECT_EQ(0u, marshal(n, SomSkeletonJointNameMarshal).size());
    n.name = leaky(u"caf\u00E9");
    EXPECT_EQ(0u, marshal(n, SomSkeletonJointNameMarshal).size());
    EXPECT_TRUE(log.has(u"daspc: SomSkeletonJointName holds a string that its field cannot carry\n", 4));
    // 40 characters do not parse either: the item is passed over and the name stays empty.
    const std::string longText = "SomSkeletonJointName={name=\"" + std::string(40, 'z') + "\"}";
    // The return value counts the characters consumed, and here it covers the whole text even
    // though the name was dropped. back still held 39 characters from the earlier read, so the
    // empty name below shows that parsing clears it.
    EXPECT_EQ(longText.size(),
              SomSkeletonJointNamePrettyParse(longText.c_str(), static_cast<unsigned>(longText.size()), &back));
    EXPECT_EQ(u"", text(back.name));
}

TEST(SomDaspBasic, ParentIndexAndColourKeepEveryValueOfTheirWidth)
{
    for (u32 v : {0u, 1u, 0x1234u, 0xFFFFu}) {
        SomSkeletonJointParentIndex p{v};
        const Bytes b = marshal(p, SomSkeletonJointParentIndexMarshal);
        EXPECT_EQ((Bytes{static_cast<u8>(v >> 8), static_cast<u8>(v)}), b);
        SomSkeletonJointParentIndex back{};
        unsigned used = 0;
        ASSERT_EQ(Ok, SomSkeletonJointParentIndexDemarshal(b.data(), 2, &back, &used));
        EXPECT_EQ(v, back.parentIndex);
    }
    for (u32 v : {0u, 0x80000000u, 0xAABBCCDDu, 0xFFFFFFFFu}) {
        SomRgba8 c{v};
        const Bytes b = marshal(c, SomRgba8Marshal);
        SomRgba8 back{};
        unsigned used = 0;
        ASSERT_EQ(Ok, SomRgba8Demarshal(b.data(), 4, &back, &used));
        EXPECT_EQ(v, back.externalRgba8);
        // Printed through %d (negative from 2^31 on) and parsed back to the same bits.
        const std::string t = print(c, SomRgba8PrettyPrintToBuffer);
        SomRgba8 parsed{};
        // A result of 0 means that the text did not parse, so it must be ruled out before the
        // parsed colour is compared.
        EXPECT_NE(0u, SomRgba8PrettyParse(t.c_str(), static_cast<unsigned>(t.size()), &parsed));
        EXPECT_EQ(v, parsed.externalRgba8);
    }
}

TEST(SomDaspSection, PreComponentsWithAndWithoutTextures)
{
    SomFilePreComponents1 p{};
    p.numComponents = 1;
    p.numGeometryFamilies = 2;
    p.numGeometriesPerGeometryFamily = 3;
    p.numJoints = 4;
    // With no textures the count takes two bytes, and the four 32-bit numbers follow at once: 2 +
    // 16 = 18 bytes.
    EXPECT_EQ((Bytes{0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4}), marshal(p, SomFilePreComponents1Marshal));
    p.numTextures = 1;
    p.textureArray[0].name = leaky(u"ab");
    p.textureFlagsArray[0] = 7;
    // After the two count bytes, 05 87 10 holds the length 2 in 7 bits and two letters of 7 bits,
    // 21 bits padded to three bytes. The flags follow in 32 bits, then the four numbers: 2 + 3 + 4
    // + 16 = 25.
    const Bytes expected = {0x00, 0x80, 0x05, 0x87, 0x10, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01,
                            0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04};
    EXPECT_EQ(expected, marshal(p, SomFilePreComponents1Marshal));
    SomFilePreComponents1 back{};
    unsigned used = 0;
    ASSERT_EQ(Ok, SomFilePreComponents1Demarshal(expected.data(), 25, &back, &used));
    EXPECT_EQ(25u, used);
    EXPECT_EQ(u"ab", text(back.textureArray[0].name));
    EXPECT_EQ(7u, back.textureFlagsArray[0]);
    EXPECT_EQ(4u, back.numJoints);

    p.textureArray[0].name = leaky(u"a");
    const Bytes a = marshal(p, SomFilePreComponents1Marshal);
    // Guards the two reads below, since a refused record would come back as an empty vector. One
    // letter shifts to 0000001 1100001 00, which is 03 84.
    ASSERT_GE(a.size(), 4u);
    EXPECT_EQ(0x03, a[2]);
    EXPECT_EQ(0x84, a[3]);

    // A name longer than 63 characters is refused.
    const std::u16string long64(64, u'x');
    p.textureArray[0].name = leaky(long64.c_str());
    TestLogCapture log(u"daspc");
    EXPECT_EQ(0u, marshal(p, SomFilePreComponents1Marshal).size());
}

TEST(SomDaspSection, PreComponentsCountsAboveTheArraysAreRefused)
{
    // numTextures 257 (9 bits, padded), then nothing: the reader stops at the count.
    const Bytes texturesOver = {0x80, 0x80, 0, 0, 0, 0};
    SomFilePreComponents1 p{};
    unsigned used = 0;
    // Capture has to begin before the first failing read, because the messages are checked
    // alongside the results.
    TestLogCapture log(u"daspc");
    EXPECT_EQ(Error, SomFilePreComponents1Demarshal(texturesOver.data(), static_cast<unsigned>(texturesOver.size()), &p,
                                                    &used));
    EXPECT_TRUE(log.has(u"daspc: 257 > 256\n", 4));

    // 33 blends after an empty components part.
    Bytes blendsOver(18, 0);
    // The blend count fills the upper 6 bits of its byte, hence the shift by 2.
    blendsOver.push_back(33 << 2);
    SomFilePreComponents2 p2{};
    EXPECT_EQ(Error, SomFilePreComponents2Demarshal(blendsOver.data(), static_cast<unsigned>(blendsOver.size()), &p2,
                                                    &used));
    EXPECT_TRUE(log.has(u"daspc: 33 > 32\n", 4));

    // Joint and texture index counts above 8, lights above 8, colour-map colours above 32.
    const Bytes jointsOver = {0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    SomFileVbufIbufHeader10 h{};
    EXPECT_EQ(Error, SomFileVbufIbufHeader10Demarshal(jointsOver.data(), static_cast<unsigned>(jointsOver.size()), &h,
                                                      &used));
    EXPECT_TRUE(log.has(u"daspc: 9 > 8\n", 4));
    // With no joint indices the texture counts come straight after the joint counts. The low half
    // of the byte holds the maximum, here 15, and that is the number tested against the array of
    // 8.
    const Bytes texturesIndexOver = {0x00, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    SomFileVbufIbufHeader1 h1{};
    EXPECT_EQ(Error, SomFileVbufIbufHeader1Demarshal(texturesIndexOver.data(),
                                                     static_cast<unsigned>(texturesIndexOver.size()), &h1, &used));
    EXPECT_TRUE(log.has(u"daspc: 15 > 8\n", 4));
    // 500 bytes are more than the largest settings record of 460, so these reads cannot fail for
    // lack of data. In the first byte the light count sits below two flags and above two more
    // bits, hence the shift by 2.
    Bytes lightsOver(500, 0);
    lightsOver[0] = 9 << 2;
    SomFileSettings1 s{};
    EXPECT_EQ(Error, SomFileSettings1Demarshal(lightsOver.data(), 500, &s, &used));
    Bytes colorsOver(500, 0);
    // Without lights the colour count is in the last byte of the 44-byte record, so its index is
    // 43.
    colorsOver[43] = 33 << 2;
    EXPECT_EQ(Error, SomFileSettings1Demarshal(colorsOver.data(), 500, &s, &used));
    EXPECT_TRUE(log.has(u"daspc: 33 > 32\n", 4));
    // 32 is the limit itself and must be accepted; each colour-map entry then adds 8 bytes, 256 in
    // all.
    colorsOver[43] = 32 << 2;
    EXPECT_EQ(Ok, SomFileSettings1Demarshal(colorsOver.data(), 500, &s, &used));
    EXPECT_EQ(44u + 256u, used);
}

TEST(SomDaspSection, BlendFactorAndScalesAndTheTwoBlendText)
{
    SomFilePreComponents2 p{};
    p.numBlends = 2;
    for (int b = 0; b < 2; ++b) {
        SomFileBlend& blend = p.blends[b];
        blend.numTextures = 2;
        for (int t = 0; t < 2; ++t) {
            // The four textures get the numbers 1 to 4, so one that lands in the wrong blend or
            // place shows up in the checks at the end.
            blend.textureArray[t].texAssetIndex = static_cast<u32>(b * 2 + t + 1);
            blend.textureArray[t].texCoordIndex = static_cast<u32>(t);
            // Scales run from 0 to 256 in 65535 steps: 1.0 is 255.996 steps and is stored as 256,
            // while 256.0 takes the top code exactly.
            blend.textureArray[t].uScale = 1.0;
            blend.textureArray[t].vScale = 256.0;
        }
        blend.type = 5;
        blend.vertexColor = 1;
        blend.factor = 0.5;
    }
    const Bytes bytes = marshal(p, SomFilePreComponents2Marshal);
    // Components (18), the blend count, two blends of 4 + 5 x 2 bytes.
    ASSERT_EQ(18u + 1u + 2u * 14u, bytes.size());
    EXPECT_EQ(2 << 2, bytes[18]);
    const u8* blend0 = &bytes[19];
    EXPECT_EQ(2 << 6, blend0[0]);
    EXPECT_EQ(0x10, blend0[1]);  // texture 1, coordinates 0
    EXPECT_EQ(0x01, blend0[2]);  // uScale 1: 01 00
    EXPECT_EQ(0x00, blend0[3]);
    EXPECT_EQ(0xFF, blend0[4]);  // vScale 256: FF FF
    EXPECT_EQ(0xFF, blend0[5]);
    EXPECT_EQ((5 << 2) | 2, blend0[11]);  // type, vertex colour, single texturing
    EXPECT_EQ(0x80, blend0[12]);          // factor 0.5: 80 00
    EXPECT_EQ(0x00, blend0[13]);

    SomFilePreComponents2 back{};
    unsigned used = 0;
    ASSERT_EQ(Ok, SomFilePreComponents2Demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used));
    EXPECT_EQ(bytes.size(), used);
    // The reader gives the value of the stored code, not the one first assigned: 32768 / 65535 for
    // the factor and 256 * 256 / 65535 for uScale.
    EXPECT_DOUBLE_EQ(0.5000076295109483, back.blends[1].factor);
    EXPECT_DOUBLE_EQ(1.0000152590218967, back.blends[0].textureArray[1].uScale);
    EXPECT_DOUBLE_EQ(256.0, back.blends[0].textureArray[1].vScale);

    // The printed text parses back to the same record, each texture in its own blend and place.
    const std::string t = print(back, SomFilePreComponents2PrettyPrintToBuffer);
    SomFilePreComponents2 parsed{};
    ASSERT_EQ(t.size(), SomFilePreComponents2PrettyParse(t.c_str(), static_cast<unsigned>(t.size()), &parsed));
    // The text was printed from values already rounded to codes, so writing them again must land
    // on the same codes and give the same bytes.
    EXPECT_EQ(bytes, marshal(parsed, SomFilePreComponents2Marshal));
    EXPECT_EQ(3u, parsed.blends[1].textureArray[0].texAssetIndex);
    EXPECT_EQ(4u, parsed.blends[1].textureArray[1].texAssetIndex);
}

TEST(SomDaspSection, PreComponents10ComponentHeaderAndBufferHeaders)
{
    SomFilePreComponents10 p{256, 1, 2, 3, 4};
    const Bytes pb = marshal(p, SomFilePreComponents10Marshal);
    // Here the 9-bit count is not padded, unlike in SomFilePreComponents1. The next number
    // therefore ends at bit 40, and its value 1 appears as the 0x80 of the sixth byte; 9 + 4 * 32
    // = 137 bits take 18 bytes.
    EXPECT_EQ((Bytes{0x80, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x80, 0x00, 0x00,
                     0x02, 0x00}),
              pb);

    SomFileComponentHeader9 c{{3}, 40};
    // The scale follows the 32-bit count in 6 bits: 40 << 2 is 0xA0.
    EXPECT_EQ((Bytes{0x00, 0x00, 0x00, 0x03, 0xA0}), marshal(c, SomFileComponentHeader9Marshal));
    EXPECT_EQ("SomFileComponentHeader9={ v1={numVbufIbufs=3} scale=40}\n",
              print(c, SomFileComponentHeader9PrettyPrintToBuffer));

    SomFileVbufIbufHeader10 h10{};
    h10.numVertices = 7;
    EXPECT_EQ(23u, marshal(h10, SomFileVbufIbufHeader10Marshal).size());

    SomFileVbufIbufHeader2 h{};
    h.header.numJointIndexes = 1;
    // The maximum, not the number in use, decides how many indices are stored. With 1 in use and a
    // maximum of 2, the first byte is 0x12 and both 5 and 6 follow.
    h.header.maxJointIndexes = 2;
    h.header.jointIndex[0] = 5;
    h.header.jointIndex[1] = 6;
    h.header.numTextureIndexes = 1;
    h.header.maxTextureIndexes = 1;
    h.header.textureIndex[0] = 9;
    h.header.fileVertexFormat = 0x21;
    h.header.renVertexFormat = 0x21;
    h.header.materialProperties = {{1}, {2}, {3}, {4}, 0.5};
    h.header.fileIbufType = 5;
    h.header.provideMaterialProperties = 1;
    h.header.renderContextAlphaModulator = 255;
    h.header.renderContextColorModulator.externalRgb8 = 0x11223344;
    h.header.fileDrawMode = 2;
    h.header.fileLightingMode = 3;
    h.header.numVertices = 100;
    h.header.numIndexes = 0xFFFFFFFF;
    h.blendIndex = 5;
    h.useBlend = 1;
    // Past the 32-bit buffer type the fields leave the byte boundaries: the colour 0x11223344
    // begins two bits into 0xC4. The last byte, 0xEC, is 11 101 1 00: the end of numIndexes,
    // blendIndex 5, useBlend 1 and two pad bits.
    const Bytes expected = {0x12, 0x05, 0x06, 0x11, 0x09, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00,
                            0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x80,
                            0x00, 0x00, 0x00, 0x00, 0x05, 0xBF, 0xC4, 0x48, 0x8C, 0xD1, 0x00, 0x00, 0x00, 0x00, 0x80,
                            0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x19, 0x3F, 0xFF, 0xFF, 0xFF, 0xEC};
    EXPECT_EQ(expected, marshal(h, SomFileVbufIbufHeader2Marshal));
    SomFileVbufIbufHeader2 back{};
    unsigned used = 0;
    ASSERT_EQ(Ok, SomFileVbufIbufHeader2Demarshal(expected.data(), 57, &back, &used));
    EXPECT_EQ(57u, used);
    EXPECT_EQ(6u, back.header.jointIndex[1]);
    EXPECT_EQ(0xFFFFFFFFu, back.header.numIndexes);
    EXPECT_EQ(5u, back.blendIndex);
    EXPECT_EQ(1u, back.useBlend);
}

TEST(SomDaspSection, SettingsOfFortyFourAndFourHundredSixtyBytes)
{
    SomFileSettings1 s{};
    // 360 is the upper end of the angle range, so its 32-bit field, at bytes 9 to 12, becomes all
    // ones.
    s.insideEdgeLineMaxAngle = 360.0;
    const Bytes small = marshal(s, SomFileSettings1Marshal);
    ASSERT_EQ(44u, small.size());
    EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFF}), Bytes(small.begin() + 9, small.begin() + 13));
    EXPECT_EQ((Bytes{0, 0, 0, 0}), Bytes(small.begin() + 22, small.begin() + 26));

    s.numLightSources = 8;
    s.numColorMapColors = 32;
    for (int i = 0; i < 8; ++i)
        s.lightVectorArray[i] = {1.0 * i, 2.0, -3.0};
    for (int i = 0; i < 32; ++i)
        s.toColorsArray[i].externalRgba8 = 0xFF000000u + static_cast<u32>(i);
    const Bytes large = marshal(s, SomFileSettings1Marshal);
    // 44 bytes as before, 8 lights of 20 bytes and 32 colour-map entries of 8 bytes: 44 + 160 +
    // 256 = 460.
    ASSERT_EQ(460u, large.size());
    EXPECT_EQ(0x20, large[0]);  // two flags, 8 lights, two zero bits
    SomFileSettings1 back{};
    unsigned used = 0;
    ASSERT_EQ(Ok, SomFileSettings1Demarshal(large.data(), 460, &back, &used));
    EXPECT_EQ(460u, used);
    EXPECT_EQ(0xFF00001Fu, back.toColorsArray[31].externalRgba8);
    EXPECT_NEAR(7.0, back.lightVectorArray[7].x, 0.001);
}

TEST(SomDaspSection, LevelOfDetailAndIndexEntries)
{
    // The distance range is 0 to 100000 on 32 bits, so its two ends give all ones and all zeros.
    SomFileLodDistance d{100000.0};
    EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFF}), marshal(d, SomFileLodDistanceMarshal));
    d.lodDistance = 0.0;
    EXPECT_EQ((Bytes{0, 0, 0, 0}), marshal(d, SomFileLodDistanceMarshal));
    SomFileGenericIndex g{0xFFFFFFFFu};
    EXPECT_EQ("SomFileGenericIndex={index=-1}\n", print(g, SomFileGenericIndexPrettyPrintToBuffer));
    SomFileCollisionMeshHeader m{};
    EXPECT_EQ(24u, marshal(m, SomFileCollisionMeshHeaderMarshal).size());
    SomFileCollisionsHeader c{1, 2};
    // The two counts have different widths: 16 bits for the first, 32 for the second.
    EXPECT_EQ((Bytes{0, 1, 0, 0, 0, 2}), marshal(c, SomFileCollisionsHeaderMarshal));
}

TEST(SomDaspTypes, EdpropDescriptorsChecksAndRounding)
{
    EdpropTypeDesc desc{};
    InitSomAngleEdpropTypeDesc(&desc);
    EXPECT_EQ(EdpropTypeFloatRange, desc.type);
    EXPECT_EQ(0.0f, desc.floatRange.minimum);
    EXPECT_EQ(360.0f, desc.floatRange.maximum);
    // The step is the range divided by the highest 32-bit code, computed in double and then
    // narrowed to the descriptor's float.
    EXPECT_EQ(static_cast<float>(360.0 / 4294967295.0), desc.floatRange.step);

    EdpropValue v{};
    v.type = EdpropTypeFloatRange;
    v.floatRange = -1.024f;  // -1.0240000486373901 as a double: outside
    EXPECT_FALSE(CheckSomC14EdpropValue(v));
    v.floatRange = 1.023f;  // 1.0230000019073486
    EXPECT_FALSE(CheckSomC14EdpropValue(v));
    v.floatRange = 1.0f;
    EXPECT_TRUE(CheckSomC14EdpropValue(v));
    // This upper end is a multiple of 1/512 that a float holds exactly, so unlike 1.023f it does
    // not drift past the limit.
    v.floatRange = 255.998046875f;
    EXPECT_TRUE(CheckSomC18EdpropValue(v));
    v.floatRange = 0.0f;
    EXPECT_TRUE(CheckSomLodDistanceEdpropValue(v));
    // Comparisons with NaN are false, so a range check must be built to refuse it rather than let
    // it through.
    v.floatRange = std::nanf("");
    EXPECT_FALSE(CheckSomUnit8EdpropValue(v));

    EXPECT_EQ(100000.0, RoundSomLodDistance(150000.0));
    EXPECT_EQ(0.0, RoundSomLodDistance(-5.0));
    // 0.5 * 255 = 127.5 goes up to code 128, and 128 / 255 is the value expected here.
    EXPECT_EQ(0.5019607843137255, RoundSomUnit8(0.5));
    EXPECT_EQ(RoundSomDouble(12.3), RoundSomCoordinate(12.3));
    EXPECT_EQ(RoundSomUnit16(0.3), RoundSomFraction16(0.3));
}

TEST(SomDaspIndex, SingleIndicesAndListsOfEveryWidth)
{
    SomVertexIndex4 i4{15};
    // An index narrower than its bytes is placed at the top and padded with zeros below: 15 in 4
    // bits is 0xF0, 511 in 9 bits is FF 80.
    EXPECT_EQ((Bytes{0xF0}), marshal(i4, SomVertexIndex4Marshal));
    SomVertexIndex9 i9{511};
    EXPECT_EQ((Bytes{0xFF, 0x80}), marshal(i9, SomVertexIndex9Marshal));
    SomVertexIndex i16{4660};
    EXPECT_EQ((Bytes{0x12, 0x34}), marshal(i16, SomVertexIndexMarshal));

    // The lists carry their full element arrays inside them, up to 32767 entries for 15 bits, so
    // they are static to stay off the stack.
    static SomVertexIndexArray4 a4{};
    a4.count = 3;
    a4.index[0].index = 1;
    a4.index[1].index = 2;
    a4.index[2].index = 3;
    // The count has the width of an index and is padded to whole bytes before the indices start: 3
    // becomes 0x30, then 1, 2, 3 pack into 12 30.
    EXPECT_EQ((Bytes{0x30, 0x12, 0x30}), marshal(a4, SomVertexIndexArray4Marshal));
    EXPECT_EQ("SomVertexIndexArray4={count=3 index=[index=1, index=2, index=3]}\n",
              print(a4, SomVertexIndexArray4PrettyPrintToBuffer));
    static SomVertexIndexArray8 a8{};
    a8.count = 2;
    a8.index[0].index = 7;
    a8.index[1].index = 255;
    EXPECT_EQ((Bytes{0x02, 0x07, 0xFF}), marshal(a8, SomVertexIndexArray8Marshal));
    static SomVertexIndexArray9 a9{};
    a9.count = 1;
    a9.index[0].index = 511;
    EXPECT_EQ((Bytes{0x00, 0x80, 0xFF, 0x80}), marshal(a9, SomVertexIndexArray9Marshal));
    static SomVertexIndexArray15 a15{};
    a15.count = 2;
    a15.index[0].index = 32767;
    a15.index[1].index = 1;
    const Bytes b15 = marshal(a15, SomVertexIndexArray15Marshal);
    // The count 2 in 15 bits is 00 04. The indices then run on without padding between them: 15
    // ones, 1 in the next 15 bits, and two pad bits at the end.
    EXPECT_EQ((Bytes{0x00, 0x04, 0xFF, 0xFE, 0x00, 0x04}), b15);

    // Empty lists: the header alone.
    static SomVertexIndexArray7 e7{};
    EXPECT_EQ((Bytes{0x00}), marshal(e7, SomVertexIndexArray7Marshal));
    static SomVertexIndexArray12 e12{};
    EXPECT_EQ((Bytes{0x00, 0x00}), marshal(e12, SomVertexIndexArray12Marshal));

    // A list ending inside its indices is refused.
    static SomVertexIndexArray15 back{};
    unsigned used = 0;
    TestLogCapture log(u"daspc");
    // Five bytes leave 24 bits after the header, short of the 30 that two indices need.
    EXPECT_EQ(Error, SomVertexIndexArray15Demarshal(b15.data(), 5, &back, &used));
    EXPECT_EQ(Ok, SomVertexIndexArray15Demarshal(b15.data(), 6, &back, &used));
    EXPECT_EQ(6u, used);
    EXPECT_EQ(32767u, back.index[0].index);

    // The largest list of 15 bits fits the codec's buffer block.
    static SomVertexIndexArray15 full{};
    full.count = 32767;
    for (u32 i = 0; i < 32767; ++i)
        full.index[i].index = i;
    PoTbuf* tbuf = SomVertexIndexArray15Marshal(full);
    ASSERT_NE(nullptr, tbuf);
    // 32767 * 15 = 491505 bits need 61439 bytes, and the two-byte count makes 61441.
    EXPECT_EQ(61441u, tbuf->length());
    ASSERT_EQ(Ok, SomVertexIndexArray15Demarshal(tbuf, 0, tbuf->length(), &back, &used));
    EXPECT_EQ(61441u, used);
    EXPECT_EQ(32766u, back.index[32766].index);
    tbuf->deleteMe(__FILE__, __LINE__);

    // A text with more elements than its count does not parse.
    const std::string extra = "SomVertexIndexArray4={count=1 index=[index=1, index=2]}";
    EXPECT_EQ(0u, SomVertexIndexArray4PrettyParse(extra.c_str(), static_cast<unsigned>(extra.size()), &a4));
}

}  // namespace
