// The aggregate skin helper's records: hand-computed bytes of the header and component records
// (names starting mid-byte), their sizes, the weights' 1/64 grid, the text form, and the readers'
// refusals of records that run past their bytes.
#include "Skute/SkuteAggregateSkinHelperDasp.h"

#include "Edprop/EdpropTypeDesc.h"
#include "Env/EnvAccessors.h"
#include "Tbuf/PoTbuf.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

namespace {

// Records hold their names as StringIdLeaky, so the text is interned as a StringId first and then
// converted. The test names below all go through here.
StringIdLeaky Leaky(const char16_t* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

// A name without characters comes back as the empty string, so a comparison with u"" passes for a
// null pointer as well as for an empty text.
std::u16string Text(const StringIdLeaky& name)
{
    const WChar* chars = name.chars();
    return chars != nullptr ? std::u16string(chars) : std::u16string();
}

// The marshal call returns the number of bytes written, and the buffer is cut to that. A refused
// record returns 0 and so gives an empty vector, which is what the refusal tests look for.
std::vector<u8> MarshalHeader(const SkuteSkinHeaderDasp& r)
{
    std::vector<u8> out(512);
    out.resize(SkuteSkinHeaderDaspMarshal(r, out.data(), static_cast<unsigned>(out.size())));
    return out;
}

std::vector<u8> MarshalComponent(const SkuteSkinComponentDasp& r)
{
    std::vector<u8> out(512);
    out.resize(SkuteSkinComponentDaspMarshal(r, out.data(), static_cast<unsigned>(out.size())));
    return out;
}

// step 0xABC, version 0x5A, skeleton "ab", weights 0.5 and -2, colour 0x00FF00, 3 skins.
SkuteSkinHeaderDasp SampleHeader()
{
    // Value-initialised, so entries past the counts stay zero. The three step digits differ, so a
    // swapped or shifted half byte shows up in the expected bytes.
    SkuteSkinHeaderDasp h{};
    h.step = 0xABC;
    h.version = 0x5A;
    h.skeletonName.filename = Leaky(u"ab");
    h.numSiblingWeights = 2;
    h.siblingWeights[0] = 0.5f;
    h.siblingWeights[1] = -2.0f;
    h.numFeatureColors = 1;
    h.featureColors[0].color = 0x00FF00;
    h.numSkins = 3;
    return h;
}

// step 0x123, skute "h", textures "a" and "", weights 1.99 and -0.5.
SkuteSkinComponentDasp SampleComponent()
{
    SkuteSkinComponentDasp c{};
    c.step = 0x123;
    c.skuteName.filename = Leaky(u"h");
    c.numTextureNames = 2;
    c.textureNames[0].filename = Leaky(u"a");
    c.textureNames[1].filename = Leaky(u"");
    c.numPhenomorphWeights = 2;
    // 1.99 lies between two wire steps: it is written as 255 and reads back as 1.984375. A test
    // that compares values or text exactly has to expect the rounded number or put it in first.
    c.phenomorphWeights[0] = 1.99f;
    c.phenomorphWeights[1] = -0.5f;
    return c;
}

// Header: step (12 bits), version (8), name length (5) from bit 20, 7-bit characters, padding.
const std::vector<u8> kHeaderBytes = {
    0xAB,              // step bits 11-4
    0xC5,              // step bits 3-0, version bits 7-4
    0xA1,              // version bits 3-0, length 2 bits 4-1
    0x61,              // length bit 0, 'a'
    0xC4,              // 'b', padding
    0x20, 0xA0, 0x00,  // 2 weights: 0.5 -> 160, -2 -> 0
    0x08, 0x00, 0xFF, 0x00,  // 1 colour
    0x30,              // 3 skins
};

// The 12-bit step and 5-bit length end one bit into the third byte, so 'h' (0x68) fills the other
// seven bits and needs no padding. Each texture name starts on a fresh byte: 00001 then 1100001
// gives 0x0E 0x10. The texture count sits in the top three bits of its byte (2 << 5), the weight
// count in the top five (2 << 3).
const std::vector<u8> kComponentBytes = {
    0x12,              // step bits 11-4
    0x30,              // step bits 3-0, length 1 bits 4-1
    0xE8,              // length bit 0, 'h'
    0x40,              // 2 texture names
    0x0E, 0x10,        // "a": length 1, 'a', padding
    0x00,              // "": length 0, padding
    0x10, 0xFF, 0x60,  // 2 weights: 1.99 -> 255, -0.5 -> 96
};

TEST(SkuteAggregateSkinHelperDasp, HeaderBytesStartTheNameMidByte)
{
    // Writing and reading are each checked against the hand-computed bytes rather than against
    // each other, so an error made alike in both directions cannot cancel out.
    EXPECT_EQ(MarshalHeader(SampleHeader()), kHeaderBytes);

    SkuteSkinHeaderDasp back{};
    unsigned used = 0;
    ASSERT_EQ(SkuteSkinHeaderDaspDemarshal(kHeaderBytes.data(), static_cast<unsigned>(kHeaderBytes.size()), &back,
                                           &used),
              Ok);
    EXPECT_EQ(used, kHeaderBytes.size());
    EXPECT_EQ(back.step, 0xABCu);
    EXPECT_EQ(back.version, 0x5Au);
    EXPECT_EQ(Text(back.skeletonName.filename), u"ab");
    ASSERT_EQ(back.numSiblingWeights, 2u);
    EXPECT_EQ(back.siblingWeights[0], 0.5f);
    EXPECT_EQ(back.siblingWeights[1], -2.0f);
    ASSERT_EQ(back.numFeatureColors, 1u);
    EXPECT_EQ(back.featureColors[0].color, 0x00FF00u);
    EXPECT_EQ(back.numSkins, 3u);
}

TEST(SkuteAggregateSkinHelperDasp, ComponentBytesStartTheNameMidByte)
{
    EXPECT_EQ(MarshalComponent(SampleComponent()), kComponentBytes);

    SkuteSkinComponentDasp back{};
    unsigned used = 0;
    ASSERT_EQ(SkuteSkinComponentDaspDemarshal(kComponentBytes.data(), static_cast<unsigned>(kComponentBytes.size()),
                                              &back, &used),
              Ok);
    EXPECT_EQ(used, kComponentBytes.size());
    EXPECT_EQ(back.step, 0x123u);
    EXPECT_EQ(Text(back.skuteName.filename), u"h");
    ASSERT_EQ(back.numTextureNames, 2u);
    EXPECT_EQ(Text(back.textureNames[0].filename), u"a");
    EXPECT_EQ(Text(back.textureNames[1].filename), u"");
    ASSERT_EQ(back.numPhenomorphWeights, 2u);
    // The reader gives the grid value, not the 1.99 that was written: 255 / 64 - 2 = 1.984375.
    EXPECT_EQ(back.phenomorphWeights[0], 1.984375f);
    EXPECT_EQ(back.phenomorphWeights[1], -0.5f);
}

TEST(SkuteAggregateSkinHelperDasp, RecordSizes)
{
    // An empty header: 7 bytes, the skin count in the last byte's high half.
    SkuteSkinHeaderDasp empty{};
    empty.numSkins = 15;
    // Step, version and an empty name take 25 bits, padded to 4 bytes; the weight, colour and skin
    // counts then take one byte each. 15 is the largest skin count that fits in the high four
    // bits, hence 0xF0.
    EXPECT_EQ(MarshalHeader(empty), (std::vector<u8>{0, 0, 0, 0, 0, 0, 0xF0}));

    // A component without a skute or texture names: 5 + n bytes.
    for (u32 n : {0u, 3u, 31u}) {
        SCOPED_TRACE(n);
        SkuteSkinComponentDasp c{};
        c.numPhenomorphWeights = n;
        for (u32 k = 0; k < n; ++k)
            c.phenomorphWeights[k] = 0.0f;
        const std::vector<u8> bytes = MarshalComponent(c);
        ASSERT_EQ(bytes.size(), 5u + n);
        // Step and empty skute name take 17 bits, padded to 3 bytes, then comes the texture count,
        // so the weight count is byte 4. It sits in the top five bits: 3 gives 0x18, and 31, the
        // most it can hold, gives 0xF8.
        EXPECT_EQ(bytes[4], n << 3);
        for (u32 k = 0; k < n; ++k)
            EXPECT_EQ(bytes[5 + k], 128);  // 0 -> (0 + 2) x 64
    }

    // A 31-character name: 1 + 7 x 31 bits after the header's first 20.
    SkuteSkinHeaderDasp longName{};
    longName.skeletonName.filename = Leaky(u"abcdefghijklmnopqrstuvwxyz01234");
    // The 6 is three bytes for step, version and the upper four length bits, plus one byte for
    // each of the three counts. The rest is the last length bit, 217 character bits and rounding
    // up: 225 / 8 = 28, so 34 bytes in all.
    EXPECT_EQ(MarshalHeader(longName).size(), 6u + (1u + 7u * 31u + 7u) / 8u);
}

TEST(SkuteAggregateSkinHelperDasp, WeightsOnTheGrid)
{
    struct Case
    {
        float written;
        u8 wire;
        float read;
    };
    // The wire byte is trunc((w + 2) * 64 + 0.5). For 0.26 that is trunc(145.14) = 145, read back
    // as 0.265625; for -0.01 it is trunc(127.86) = 127, read back as -0.015625.
    const Case cases[] = {
        {0.5f, 160, 0.5f},
        {1.99f, 255, 1.984375f},
        {1.984375f, 255, 1.984375f},
        {-2.0f, 0, -2.0f},
        {0.0078125f, 129, 0.015625f},  // half a step rounds up
        {0.26f, 145, 0.265625f},
        {-0.01f, 127, -0.015625f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        SkuteSkinHeaderDasp h{};
        h.numSiblingWeights = 1;
        h.siblingWeights[0] = c.written;
        const std::vector<u8> bytes = MarshalHeader(h);
        ASSERT_EQ(bytes.size(), 8u);
        // With an empty name the first four bytes are step, version and length, byte 4 is the
        // weight count and byte 5 the single weight; the colour and skin counts make up the 8.
        EXPECT_EQ(bytes[5], c.wire);
        SkuteSkinHeaderDasp back{};
        unsigned used = 0;
        ASSERT_EQ(SkuteSkinHeaderDaspDemarshal(bytes.data(), 8, &back, &used), Ok);
        // Exact comparison is sound here because multiples of 1/64 in this range have exact float
        // values.
        EXPECT_EQ(back.siblingWeights[0], c.read);
    }
}

TEST(SkuteAggregateSkinHelperDasp, WritersRefuseWhatTheWireCannotCarry)
{
    // Weights whose step falls outside the byte, and names the 5-bit length or 7-bit units cannot
    // carry, refuse the whole record instead of writing it clamped or cut.
    struct WeightCase
    {
        float weight;
        bool written;
    };
    // The bounds apply before truncation. -2.01 gives -0.64 + 0.5 = -0.14, which would truncate to
    // a valid 0 but must be refused, while -2.0078125 gives exactly 0 and passes. At the top,
    // 1.9921875 gives 255.5 + 0.5 = 256, one past the byte. NaN has no step at all.
    const WeightCase weights[] = {
        {-2.5f, false},
        {-2.0078125f, true},   // rounds up onto -2
        {-2.01f, false},
        {1.99f, true},         // rounds onto 1.984375
        {1.9921875f, false},   // half a step above the top rounds past the byte
        {2.0f, false},
        {__builtin_nanf(""), false},
    };
    for (const WeightCase& c : weights) {
        SCOPED_TRACE(c.weight);
        TestLogCapture log(u"daspc");
        SkuteSkinHeaderDasp h{};
        h.numSiblingWeights = 1;
        h.siblingWeights[0] = c.weight;
        // One weight adds one byte to the empty sizes, 7 for a header and 5 for a component. A
        // refusal returns 0, not a partial length.
        EXPECT_EQ(MarshalHeader(h).size(), c.written ? 8u : 0u);
        SkuteSkinComponentDasp comp{};
        comp.numPhenomorphWeights = 1;
        comp.phenomorphWeights[0] = c.weight;
        EXPECT_EQ(MarshalComponent(comp).size(), c.written ? 6u : 0u);
        if (!c.written) {
            EXPECT_TRUE(log.has(u"daspc: SkuteSkinHeaderDasp holds a text or a value its field cannot carry\n", 4));
            // The overload that takes only the record returns a pointer, so it reports the same
            // refusal as null instead of as a zero length.
            EXPECT_EQ(SkuteSkinComponentDaspMarshal(comp), nullptr);
        }
    }

    struct NameCase
    {
        const char16_t* name;
        bool written;
    };
    // A five-bit length reaches 31, so 32 characters are one too many. The last name is short
    // enough, but U+00E9 is 233 and a 7-bit unit stops at 127.
    const NameCase names[] = {
        {u"abcdefghijklmnopqrstuvwxyz01234", true},    // 31 characters
        {u"abcdefghijklmnopqrstuvwxyz012345", false},  // 32
        {u"caf\u00e9", false},
    };
    for (const NameCase& c : names) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        TestLogCapture log(u"daspc");
        SkuteSkinHeaderDasp h{};
        h.skeletonName.filename = Leaky(c.name);
        EXPECT_EQ(MarshalHeader(h).size() != 0, c.written);
        SkuteSkinComponentDasp comp{};
        comp.numTextureNames = 2;
        // The name goes in the second texture slot, after an empty one, so a check that looked
        // only at the skute name or the first texture would miss it.
        comp.textureNames[1].filename = Leaky(c.name);
        EXPECT_EQ(MarshalComponent(comp).size() != 0, c.written);
        // Each of the two refused records logs one line; accepted names must log nothing.
        EXPECT_EQ(log.count(u"cannot carry", 4), c.written ? 0 : 2);
    }
}

TEST(SkuteAggregateSkinHelperDasp, TextForm)
{
    char text[1024];
    SkuteSkinHeaderDasp header = SampleHeader();
    SkuteSkinHeaderDaspPrettyPrintToBuffer(text, sizeof text, &header);
    // Integers are printed in decimal: 2748 is 0xABC, 90 is 0x5A and 65280 is 0x00FF00. The
    // parser's return value below is the number of characters consumed, which includes the final
    // newline.
    const std::string headerText =
        "SkuteSkinHeaderDasp={step=2748 version=90 skeletonName={filename=\"ab\"} numSiblingWeights=2 "
        "siblingWeights=[=5.0000000000000000e-01, =-2.0000000000000000e+00] numFeatureColors=1 "
        "featureColors=[color=65280] numSkins=3}\n";
    EXPECT_EQ(std::string(text), headerText);
    SkuteSkinHeaderDasp parsedHeader{};
    EXPECT_EQ(SkuteSkinHeaderDaspPrettyParse(headerText.data(), static_cast<unsigned>(headerText.size()),
                                             &parsedHeader),
              headerText.size());
    EXPECT_EQ(MarshalHeader(parsedHeader), kHeaderBytes);

    SkuteSkinComponentDasp component = SampleComponent();
    // The text carries the float's own value, not its wire step, so the sample's 1.99 would print
    // differently. The replacement still marshals to 255, which lets the parsed record be compared
    // with kComponentBytes.
    component.phenomorphWeights[0] = 1.984375f;
    SkuteSkinComponentDaspPrettyPrintToBuffer(text, sizeof text, &component);
    const std::string componentText =
        "SkuteSkinComponentDasp={step=291 skuteName={filename=\"h\"} numTextureNames=2 "
        "textureNames=[filename=\"a\", filename=\"\"] numPhenomorphWeights=2 "
        "phenomorphWeights=[=1.9843750000000000e+00, =-5.0000000000000000e-01]}\n";
    EXPECT_EQ(std::string(text), componentText);
    SkuteSkinComponentDasp parsedComponent{};
    EXPECT_EQ(SkuteSkinComponentDaspPrettyParse(componentText.data(), static_cast<unsigned>(componentText.size()),
                                                &parsedComponent),
              componentText.size());
    EXPECT_EQ(MarshalComponent(parsedComponent), kComponentBytes);

    TestLogCapture log(u"daspc");
    PoTbuf* out = nullptr;
    // A well-formed start under the wrong record name: the component parser must consume nothing,
    // leave the output pointer null and log the text it was given.
    const std::string bad = "SkuteSkinHeaderDasp={step=1}";
    EXPECT_EQ(SkuteSkinComponentDasp::daspPrettyParse(&out, bad.data(), static_cast<unsigned>(bad.size())), 0u);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(log.has(u"SkuteSkinComponentDasp::daspPrettyParse: cannot parse my state: "
                        u"SkuteSkinHeaderDasp={step=1}\n",
                        4));
}

TEST(SkuteAggregateSkinHelperDasp, ReadersStayInsideTheirBytes)
{
    struct Case
    {
        const char* name;
        bool header;
        unsigned length;
    };
    // Length 4 ends just after 'a', with 'b' still to come; 12 drops only the last of 13 bytes.
    // For the component, 5 keeps the first three bits of the texture's 'a', and 9 drops the second
    // weight.
    const Case cases[] = {
        {"header cut inside the name", true, 4},
        {"header cut before the skin count", true, 12},
        {"component cut inside a texture name", false, 5},
        {"component cut inside the weights", false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestLogCapture log(u"daspc");
        unsigned used = 0;
        if (c.header) {
            SkuteSkinHeaderDasp r{};
            EXPECT_EQ(SkuteSkinHeaderDaspDemarshal(kHeaderBytes.data(), c.length, &r, &used), Error);
        } else {
            SkuteSkinComponentDasp r{};
            EXPECT_EQ(SkuteSkinComponentDaspDemarshal(kComponentBytes.data(), c.length, &r, &used), Error);
        }
        EXPECT_EQ(log.count(u" > 0x", 4), 1);
    }
}

TEST(SkuteAggregateSkinHelperDasp, ArrayOfRecords)
{
    const SkuteSkinComponentDasp records[2] = {SampleComponent(), SkuteSkinComponentDasp{}};
    std::vector<u8> bytes(64);
    const unsigned n = SkuteSkinComponentDaspMarshal(records, 2, bytes.data(), static_cast<unsigned>(bytes.size()));
    ASSERT_EQ(n, kComponentBytes.size() + 5u);
    EXPECT_TRUE(std::equal(kComponentBytes.begin(), kComponentBytes.end(), bytes.begin()));
    // The second record is empty and takes 5 bytes, so this is its weight count and the last of
    // the 15 bytes written.
    EXPECT_EQ(bytes[kComponentBytes.size() + 4], 0);

    SkuteSkinComponentDasp back[3] = {};
    unsigned used = 0;
    ASSERT_EQ(SkuteSkinComponentDaspDemarshal(bytes.data(), n, back, 256, 2, &used), Ok);
    EXPECT_EQ(used, n);
    EXPECT_EQ(Text(back[0].skuteName.filename), u"h");
    EXPECT_EQ(back[1].numPhenomorphWeights, 0u);

    // A third record would start at the end of the bytes.
    TestLogCapture log(u"daspc");
    // Two records use up all 15 bytes, so the third is refused at its start, position 15 against
    // end 15, even though the array has room for it.
    EXPECT_EQ(SkuteSkinComponentDaspDemarshal(bytes.data(), n, back, 256, 3, &used), Error);
    EXPECT_TRUE(log.has(u"daspc: 15 >= 15\n", 4));
}

}  // namespace

namespace {

TEST(SkuteAggregateSkinHelperDasp, EditableWeightsStayOnTheWireGrid)
{
    EdpropTypeDesc desc{};
    InitSkuteSkinWeightEdpropTypeDesc(&desc);
    EXPECT_EQ(desc.type, EdpropTypeFloatRange);
    EXPECT_EQ(desc.floatRange.minimum, -2.0f);
    EXPECT_EQ(desc.floatRange.maximum, 1.984375f);
    EXPECT_EQ(desc.floatRange.step, 1.0f / 64.0f);
    struct Case
    {
        float value;
        bool accepted;
    };
    // The editor is stricter than the writer at both ends. 1.99 and -2.0001 would round onto the
    // grid's end values when marshalled, but here they lie outside the range and are refused.
    const Case cases[] = {{-2.0f, true},  {1.984375f, true}, {0.0f, true},          {-2.0001f, false},
                          {1.99f, false}, {-2.5f, false},    {std::nanf(""), false}};
    for (const Case& c : cases) {
        EdpropValue v;
        v.floatRange = c.value;
        EXPECT_EQ(CheckSkuteSkinWeightEdpropValue(v), c.accepted) << c.value;
    }
    // Quantised as the wire writes a weight: b = trunc((w + 2) * 64 + 0.5), read back b / 64 - 2.
    EXPECT_EQ(RoundSkuteSkinWeight(0.5), 0.5);
    // (0.3 + 2) * 64 + 0.5 = 147.7, truncated to 147, which reads back as 0.296875.
    EXPECT_EQ(RoundSkuteSkinWeight(0.3), 147.0 / 64.0 - 2.0);
    EXPECT_EQ(RoundSkuteSkinWeight(-2.0), -2.0);
    EXPECT_EQ(RoundSkuteSkinWeight(1.984375), 1.984375);
}

TEST(SkuteAggregateSkinHelperDasp, EditableFileNames)
{
    struct Kind
    {
        void (*init)(EdpropTypeDesc*);
        bool (*check)(const EdpropValue&);
        // Held by reference, so each entry compares the descriptor with the environment name
        // object itself. Models and skutes share a directory variable and differ in their pattern.
        const StringId& directory;
        const StringId& pattern;
    };
    const Kind kinds[] = {
        {InitSkuteModelFileNameEdpropTypeDesc, CheckSkuteModelFileNameEdpropValue, SomAssetDirectoryEnvName,
         SomAssetExpectedFilePatternEnvName},
        {InitSkuteSkuteFileNameEdpropTypeDesc, CheckSkuteSkuteFileNameEdpropValue, SomAssetDirectoryEnvName,
         SkuteAssetExpectedFilePatternEnvName},
        {InitSkuteTextureFileNameEdpropTypeDesc, CheckSkuteTextureFileNameEdpropValue, TexAssetDirectoryEnvName,
         TexAssetExpectedFilePatternEnvName},
    };
    for (const Kind& k : kinds) {
        EdpropTypeDesc desc{};
        k.init(&desc);
        EXPECT_EQ(desc.type, EdpropTypeFilename);
        EXPECT_EQ(desc.filename.maxLength, 192u);
        EXPECT_EQ(desc.filename.directoryVariable, k.directory);
        EXPECT_EQ(desc.filename.patternVariable, k.pattern);
        // The maximum of 192 is exclusive: 191 is the longest name accepted and 192 the first
        // refused. An empty name is accepted.
        for (size_t length : {size_t(0), size_t(191), size_t(192), size_t(250)}) {
            EdpropValue v;
            // The temporary string lives until the end of this statement, so its c_str() stays
            // valid while Leaky interns it.
            v.filename = Leaky(std::u16string(length, u'f').c_str());
            EXPECT_EQ(k.check(v), length < 192) << length;
        }
    }
}

}  // namespace
