// Generated edprop descriptors, value checks and rounding of the sample schema's named types, and
// the generated text-to-buffer parse of a record with every field kind.
#include "Daspc/SampleRecords.h"
#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"
#include "Tbuf/PoTbuf.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// A descriptor whose other members must survive the generated initialisers.
EdpropTypeDesc preset()
{
    // The reserved words start non-zero, so the later comparisons with 0 show that an initialiser
    // cleared them. The type is neither of the two types under test, so it has to be overwritten
    // as well.
    EdpropTypeDesc d;
    d.type = EdpropTypeString;
    d.filename.reserved0 = 0xDEAD;
    d.filename.reserved1 = 0xBEEF;
    d.floatRange.reserved[0] = d.floatRange.reserved[1] = 0x5A5A5A5A;
    d.editableId = u"id";
    d.name = u"Name";
    d.category = u"Standard";
    d.flags = 0x6;
    return d;
}

// Compares the texts, not the pointers, with the literals set in preset(); the two functions have
// to change together.
void expectOthersKept(const EdpropTypeDesc& d)
{
    EXPECT_EQ(std::u16string(d.editableId), u"id");
    EXPECT_EQ(std::u16string(d.name), u"Name");
    EXPECT_EQ(std::u16string(d.category), u"Standard");
    EXPECT_EQ(d.flags, 0x6u);
}

EdpropValue floatValue(float f)
{
    EdpropValue v;
    v.type = EdpropTypeFloatRange;
    v.floatRange = f;
    return v;
}

EdpropValue filenameValue(const std::u16string& text)
{
    EdpropValue v;
    v.type = EdpropTypeFilename;
    v.filename = StringIdToStringIdLeaky(GetStringId(text.c_str()));
    return v;
}

TEST(GeneratedEdprops, RealTypeDescriptor)
{
    EdpropTypeDesc d = preset();
    InitSampleAngleEdpropTypeDesc(&d);
    EXPECT_EQ(d.type, EdpropTypeFloatRange);
    EXPECT_EQ(d.floatRange.minimum, -100.0f);
    EXPECT_EQ(d.floatRange.maximum, 100.0f);
    // (max - min) / (2^24 - 1) as a float.
    EXPECT_EQ(d.floatRange.step, static_cast<float>(200.0 / 16777215.0));
    EXPECT_EQ(d.floatRange.reserved[0], 0u);
    EXPECT_EQ(d.floatRange.reserved[1], 0u);
    expectOthersKept(d);
}

// The bounds themselves pass and the nearest float beyond each bound fails; around 100 that is a
// step of about 0.0000076. NaN needs its own case because its comparisons with numbers are false,
// so a test written as "below minimum or above maximum" would accept it.
TEST(GeneratedEdprops, RealTypeCheckIsInclusiveAndRefusesNaN)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float value;
        bool ok;
    } cases[] = {
        {-100.0f, true},
        {100.0f, true},
        {0.0f, true},
        {std::nextafter(100.0f, inf), false},
        {std::nextafter(-100.0f, -inf), false},
        {std::numeric_limits<float>::quiet_NaN(), false},
        {inf, false},
        {-inf, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckSampleAngleEdpropValue(floatValue(c.value)), c.ok) << c.value;
}

TEST(GeneratedEdprops, RoundingClampsToTheGrid)
{
    // The nearest grid index for 1.0 is (1 + 100) / 200 x 16777215 = 8472493.575, rounded to
    // 8472494. Mapped back, 8472494 x 200 / 16777215 - 100 gives this value.
    EXPECT_EQ(RoundSampleAngle(1.0), 1.0000050663951043);
    EXPECT_EQ(RoundSampleAngle(150.0), 100.0);
    EXPECT_EQ(RoundSampleAngle(-150.0), -100.0);
    // A value already on the grid must map to itself, otherwise repeated rounding would drift.
    EXPECT_EQ(RoundSampleAngle(RoundSampleAngle(12.345)), RoundSampleAngle(12.345));
}

TEST(GeneratedEdprops, FilenameTypeDescriptors)
{
    struct Case
    {
        void (*init)(EdpropTypeDesc*);
        const char16_t* directory;
        const char16_t* pattern;
    } cases[] = {
        {InitSampleTextureEdpropTypeDesc, u"textureDirectory", u"textureFilePattern"},
        {InitSampleModelEdpropTypeDesc, u"modelDirectory", u"modelFilePattern"},
    };
    for (const Case& c : cases) {
        // A fresh descriptor for each case, so that a member one initialiser misses cannot be
        // hidden by what the previous one wrote.
        EdpropTypeDesc d = preset();
        c.init(&d);
        EXPECT_EQ(d.type, EdpropTypeFilename);
        EXPECT_EQ(d.filename.maxLength, 192u);
        EXPECT_TRUE(d.filename.directoryVariable == GetStringId(c.directory));
        EXPECT_TRUE(d.filename.patternVariable == GetStringId(c.pattern));
        EXPECT_EQ(d.filename.reserved0, 0u);
        EXPECT_EQ(d.filename.reserved1, 0u);
        expectOthersKept(d);
    }
}

TEST(GeneratedEdprops, FilenameCheckNeedsFewerThan192Characters)
{
    // Both functions take the same signature and must keep the same limit: a maxLength of 192 is
    // exclusive, so 191 characters pass and 192 fail.
    for (bool (*check)(const EdpropValue&) : {CheckSampleTextureEdpropValue, ValidateSampleModelEdprop}) {
        EXPECT_TRUE(check(filenameValue(std::u16string(191, u'a'))));
        EXPECT_FALSE(check(filenameValue(std::u16string(192, u'a'))));
        EXPECT_FALSE(check(filenameValue(std::u16string(500, u'b'))));
        EXPECT_TRUE(check(filenameValue(u"")));
        // Only the type is set; the filename left by default construction must pass just as the
        // empty string does.
        EdpropValue null;
        null.type = EdpropTypeFilename;
        EXPECT_TRUE(check(null));
    }
}

TEST(GeneratedEdprops, DaspPrettyParseOfEveryFieldKind)
{
    // The colour is written as a signed 32-bit number: -2130771967 is 0x80FF0001. The lengths
    // passed below are sizeof minus 1, which leaves out the terminating zero.
    const char text[] =
        "SampleMixed={kind=7 angle=1.0 name=\"ab\" numPoints=2 where={x=100 y=0.5 flag=1} "
        "points=[x=1 y=-1 flag=0, x=16383 y=1 flag=1] tags=[=2748, =291] colour=-2130771967}\n";
    PoTbuf* out = nullptr;
    const unsigned n = SampleMixed::daspPrettyParse(&out, text, sizeof text - 1);
    EXPECT_EQ(n, sizeof text - 1);
    ASSERT_NE(out, nullptr);
    SampleMixed parsed{};
    // A second route to the same bytes: parse into the struct, then marshal it. The buffer from
    // daspPrettyParse has to hold exactly that result.
    ASSERT_EQ(SampleMixedPrettyParse(text, sizeof text - 1, &parsed), n);
    std::vector<u8> expected(64);
    // Marshal returns the number of bytes written, or 0 when it refuses, so the vector shrinks to
    // the record and an empty one means failure.
    expected.resize(SampleMixedMarshal(parsed, expected.data(), static_cast<unsigned>(expected.size())));
    ASSERT_FALSE(expected.empty());
    std::vector<u8> got(out->length());
    out->copyData(0, got.data(), out->length());
    EXPECT_EQ(got, expected);
    out->deleteMe(TBUF_HERE);

    // The capture has to exist before the failing call, because the message is logged during the
    // parse.
    TestLogCapture capture;
    PoTbuf* untouched = nullptr;
    // The closing brace is absent: the parse returns 0, leaves the output pointer as it was and
    // logs the input text followed by a newline.
    const char unclosed[] = "SampleLabel={label=\"x\"";
    EXPECT_EQ(SampleLabel::daspPrettyParse(&untouched, unclosed, sizeof unclosed - 1), 0u);
    EXPECT_EQ(untouched, nullptr);
    EXPECT_TRUE(capture.has(u"SampleLabel::daspPrettyParse: cannot parse my state: SampleLabel={label=\"x\"\n", 4));
}

}  // namespace
