// The material's wire form: the bytes of an empty form, round trips, the custom float, colours
// without alpha, names that do not fit, a newer version, unknown indexes and truncated forms.
#include "Fid/Fid.h"
#include "Material/PixMaterialFactory.h"
#include "Math/Float.h"

#include "RecordingTextureFactory.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Turns materials into their wire form and reads such bytes back into new materials, checking the
// exact bytes, the recovered properties and the handling of short, newer or partly unknown input.
// The bytes come from marshal or are written by hand, may be altered or cut, and then go through
// read, which gives a second material and a result code, 0 meaning success. The tests release the
// materials themselves, and the fixture destroys the factory afterwards. The log capture covers
// the whole of a test, so a count of messages includes those of earlier steps.
class MaterialRecordsTest : public ::testing::Test
{
protected:
    MaterialRecordsTest()
    {
        FidEnableFidsInThread();
        pox = NewImpMaterialFactory1();
        f = pox->factory();
    }
    ~MaterialRecordsTest() override { f->destroy(); }
    std::vector<u8> marshal(PixMaterial* m)
    {
        // The buffer is shrunk to the size that marshal returns. That is 0 when the form does not
        // fit, so a failure shows up as an empty vector.
        std::vector<u8> out(512);
        out.resize(m->marshal(out.data(), static_cast<u32>(out.size())));
        return out;
    }
    // Hands back the material even when demarshal fails, so the caller must release it in either
    // case. It starts out named "reader", which shows a test whether the name really came from the
    // bytes.
    PixMaterial* read(const std::vector<u8>& bytes, int* result, int* used = nullptr)
    {
        PixMaterial* m = f->newMaterial(u"reader", StringId());
        int u = 0;
        *result = m->demarshal(bytes.data(), static_cast<u32>(bytes.size()), used != nullptr ? used : &u);
        return m;
    }

    PoxMaterialFactory* pox;
    PixMaterialFactory* f;
    // As a member it is built before the constructor body and destroyed after the destructor body,
    // so it is in place while the factory is created and destroyed.
    TestLogCapture log{u"Material"};
};

TEST_F(MaterialRecordsTest, AnEmptyMaterialIsLengthHeaderAndIntMask)
{
    PixMaterial* m = f->newMaterial(u"m", StringId());
    // Length 16 low byte first; the name: 6-bit length 1, 'm' in 7 bits, padded (0x07 0x68);
    // versions 2 and 1; four empty masks; the empty int mask.
    const std::vector<u8> expected = {0x10, 0x00, 0x07, 0x68, 0x02, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(marshal(m), expected);
    // The form needs 16 bytes. One byte and 15 bytes are both refused with 0, never with the
    // length of a partial form.
    u8 small[1];
    EXPECT_EQ(m->marshal(small, 1), 0u);
    u8 tight[15];
    EXPECT_EQ(m->marshal(tight, sizeof tight), 0u);
    m->releaseMaterial();
}

TEST_F(MaterialRecordsTest, RoundTripOfEveryKind)
{
    PixMaterial* m = f->newMaterial(u"brick_wall", StringId());
    m->setBoolProp(MaterialLit, false);
    m->setBoolProp(MaterialFog, true);
    m->setFloatProp(MaterialAlpha, 0.3f);
    m->setFloatProp(MaterialAnimArg2, -12.5f);
    m->setColorProp(MaterialAmbient, 0x80123456);
    m->setMapProp(MaterialColorMap, u"walls/brick");
    m->setMapProp(MaterialReflectivityMap, u"env");
    m->setIntProp(MaterialDrawModeProp, 4);
    m->setIntProp(MaterialFilterMode, -5);
    const std::vector<u8> bytes = marshal(m);
    ASSERT_FALSE(bytes.empty());
    // The first two bytes give the length of the whole form, themselves included, low byte first:
    // a form of 300 bytes would begin 0x2C 0x01.
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), static_cast<int>(bytes.size()));
    int result = -1;
    PixMaterial* r = read(bytes, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::u16string(r->name()), u"brick_wall");
    // Starts as the opposite of the expected value, so the check fails if the getter reports
    // success without writing. A property set to false must stay distinct from one never set.
    bool b = true;
    EXPECT_EQ(r->getBoolProp(MaterialLit, &b), 0);
    EXPECT_FALSE(b);
    EXPECT_TRUE(r->boolProp(MaterialFog));
    // The getters return 1 for a property that is not set; the out pointer may then be null.
    EXPECT_EQ(r->getBoolProp(MaterialZTest, nullptr), 1);
    // 0.3 as the nearest 16-bit custom float (4 exponent bits, bias 2, 11 mantissa bits).
    Float reference;
    reference.setCustomRepresentation(4, 2, 11, Float(0.3f).customRepresentation(4, 2, 11));
    EXPECT_EQ(r->floatProp(MaterialAlpha), reference.value);
    // At 0.3, which is 1.2 times 2^-2, one step of an 11-bit mantissa is 2^-13, about 0.00012. The
    // tolerance of about 0.00029 is a little over two steps.
    EXPECT_NEAR(r->floatProp(MaterialAlpha), 0.3, 0.3 / 1024);
    // Compared exactly: 12.5 is 1.5625 times 2^3, and the fraction 0.5625 is 9/16, which needs
    // only 4 of the 11 mantissa bits.
    EXPECT_EQ(r->floatProp(MaterialAnimArg2), -12.5f);
    EXPECT_EQ(r->colorProp(MaterialAmbient), 0x00123456u);  // the alpha byte is not carried
    EXPECT_EQ(std::u16string(r->mapProp(MaterialColorMap)), u"walls/brick");
    EXPECT_EQ(std::u16string(r->mapProp(MaterialReflectivityMap)), u"env");
    EXPECT_EQ(r->getMapProp(MaterialOpacityMap, nullptr), 1);
    EXPECT_EQ(r->intProp(MaterialDrawModeProp), 4);
    EXPECT_EQ(r->intProp(MaterialFilterMode), -5);
    EXPECT_EQ(r->getIntProp(MaterialAnimType, nullptr), 1);
    m->releaseMaterial();
    r->releaseMaterial();
}

TEST_F(MaterialRecordsTest, NamesOfSixtyThreeUnitsFitOthersAreCut)
{
    // 63 is the largest length that the 6-bit count in front of a name can hold.
    const std::u16string longest(63, u'n');
    PixMaterial* m = f->newMaterial(longest.c_str(), StringId());
    int result = -1;
    PixMaterial* r = read(marshal(m), &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::u16string(r->name()), longest);
    m->releaseMaterial();
    r->releaseMaterial();

    // The cut at 63 units removes the accented letter along with the last x's, so this name tests
    // the length alone. The map name below is short and tests a character beyond 7 bits, which is
    // read back as '?'.
    const std::u16string tooLong = std::u16string(70, u'x') + u"\u00e9";
    PixMaterial* big = f->newMaterial(tooLong.c_str(), StringId());
    big->setMapProp(MaterialColorMap, u"caf\u00e9");
    PixMaterial* back = read(marshal(big), &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::u16string(back->name()), std::u16string(63, u'x'));
    EXPECT_EQ(std::u16string(back->mapProp(MaterialColorMap)), u"caf?");
    // The count takes in the 63-unit name marshalled earlier, which must add nothing. The cut name
    // and the replaced character together give a single such message.
    int lines = 0;
    for (const auto& l : log.lines)
        lines += l.message.find(u"does not fit the wire form") != std::u16string::npos ? 1 : 0;
    EXPECT_EQ(lines, 1);
    big->releaseMaterial();
    back->releaseMaterial();
}

TEST_F(MaterialRecordsTest, VersionThreeChangesOnlyTheName)
{
    PixMaterial* m = f->newMaterial(u"m", StringId());
    m->setIntProp(MaterialDrawModeProp, 2);
    std::vector<u8> bytes = marshal(m);
    // Offset 5 holds only for a one-letter name: two length bytes, then 6 + 7 bits of name padded
    // to two bytes, then the two version bytes at 4 and 5.
    bytes[5] = 3;  // versionToRead
    int result = -1;
    PixMaterial* r = read(bytes, &result);
    // Result 1 marks a form that is too new to read in full: the name is taken, but the draw mode
    // set above must not appear.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(std::u16string(r->name()), u"m");
    EXPECT_FALSE(r->anyPropSet());
    m->releaseMaterial();
    r->releaseMaterial();
}

TEST_F(MaterialRecordsTest, UnknownIndexesAreWarnedAndSkipped)
{
    // Header of "m" with float bit 5, colour bit 4, map bit 6; then those values (the map "a0":
    // 6-bit length 2, two 7-bit units, padded: 0x0B 0x0B 0x00); the int mask with bits 0 and 7,
    // then 7 and -2.
    const std::vector<u8> bytes = {0,    0,    0x07, 0x68, 0x02, 0x01, 0x00, 0x00, 0x00, 0x20, 0x00, 0x10,
                                   0x00, 0x40, 0x3C, 0x00, 0x01, 0x02, 0x03, 0x0B, 0x0B, 0x00, 0x00, 0x81,
                                   0x00, 0x00, 0x00, 0x07, 0xFF, 0xFF, 0xFF, 0xFE};
    // Bit i of a 16-bit mask, high byte first, announces a value for index i, so 0x0020 is float 5
    // and 0x0081 is ints 0 and 7. The length bytes are 0 here and the read still succeeds.
    int result = -1;
    PixMaterial* r = read(bytes, &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(log.has(u"tag=93c13349 Warning: material 'm' contains unknown color prop 4 (value 00010203)\n"));
    EXPECT_TRUE(log.has(u"tag=58c8c631 Warning: material 'm' contains unknown map prop 6 (value 'a0')\n"));
    EXPECT_TRUE(log.has(u"tag=bed7ed2a Warning: material 'm' contains unknown int prop 7 (value -2)\n"));
    bool floatWarned = false;
    // Only the start of this message is compared, since rfind with position 0 matches nowhere
    // else; the printed float value is left open.
    for (const auto& l : log.lines)
        floatWarned = floatWarned ||
                      l.message.rfind(u"tag=b199037b Warning: material 'm' contains unknown float prop 5 (value ", 0) == 0;
    EXPECT_TRUE(floatWarned);
    // Int 0 comes after the unknown float, colour and map values. Reading 7 here proves that those
    // were consumed at their full size and not just ignored, which would have shifted all that
    // follows.
    EXPECT_EQ(r->intProp(MaterialDrawModeProp), 7);
    EXPECT_EQ(r->getFloatProp(MaterialAlpha, nullptr), 1);
    EXPECT_EQ(r->getColorProp(MaterialAmbient, nullptr), 1);
    r->releaseMaterial();
}

TEST_F(MaterialRecordsTest, TruncatedFormsFailWithoutReadingPastTheData)
{
    PixMaterial* m = f->newMaterial(u"truncated", StringId());
    m->setBoolProp(MaterialTwoSided, true);
    m->setFloatProp(MaterialAnimSpeed, 2.0f);
    m->setColorProp(MaterialEmissive, 0x00FF00);
    m->setMapProp(MaterialDetailMap, u"detail");
    m->setIntProp(MaterialNumFrames, 3);
    const std::vector<u8> full = marshal(m);
    // Guards the loop below: if marshal had failed, the vector would be empty and the loop would
    // pass without testing a single cut.
    ASSERT_GT(full.size(), 20u);
    // The cuts start at 2, so the length field is always present and still states the full length,
    // while the size passed to demarshal is the shorter one.
    for (size_t n = 2; n < full.size(); ++n) {
        // An exact-size copy, so that the address sanitizer sees any read past it.
        std::vector<u8> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        // Starts at 0, the success value, so the check also fails if demarshal leaves the result
        // untouched.
        int result = 0;
        PixMaterial* r = read(cut, &result);
        EXPECT_NE(result, 0) << n;
        r->releaseMaterial();
    }
    int result = -1;
    PixMaterial* whole = read(full, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(whole->intProp(MaterialNumFrames), 3);
    whole->releaseMaterial();
    m->releaseMaterial();
}

} // namespace
