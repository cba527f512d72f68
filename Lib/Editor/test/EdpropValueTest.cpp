// Edprop values: type names, equality, text forms, the XML encoding written and read back, query
// keys and path helpers.
#include "Editor/EdpropFunctions.h"
#include "EditorTestSupport.h"

#include "Math/FastOri.h"
#include "TxmlSources/XmlFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks the functions that work on single edprop values, with no object tree involved. Small
// helpers make the inputs, and RoundTrip takes a value through writing, printing, parsing and
// reading, so one case can check the exact text as well as the value that comes back. The expected
// strings are complete, so a change in number format, tag order or escaping shows up here. The
// tests at the end cover query keys and path helpers, including the buffer that the key functions
// share.
StringIdLeaky Leaky(const WChar* text) { return StringIdToStringIdLeaky(GetStringId(text)); }

// Sets the type and leaves the payload as a new EdpropValue has it. Some tests rely on that, such
// as the one that expects an unset string to print as empty text.
EdpropValue Value(EdpropType type)
{
    EdpropValue v;
    v.type = type;
    return v;
}

TEST(EdpropTypes, FromStringByLetterOrFullName)
{
    // EdpropTypeCount is the answer for text that names no type. "Integer" is accepted while
    // "EdpropTypeInteger" is not, because the full name ends in Range.
    const struct
    {
        const WChar* text;
        EdpropType type;
    } cases[] = {
        {u"8", EdpropTypeRgb8BitColor},        {u"EdpropTypeUint64", EdpropTypeUint64},
        {u"Ed", EdpropTypeCount},              {u"Integer", EdpropTypeIntegerRange},
        {u"EdpropTypeInteger", EdpropTypeCount}, {u"I", EdpropTypeIntegerRange},
        {u"6", EdpropTypeUint64},              {u"A", EdpropTypeNamedAttribute},
        {u"x", EdpropTypeCount},               {u"", EdpropTypeCount},
        {u"EdpropTypePosOrDel", EdpropTypePosOrDel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EdpropTypeFromString(c.text), c.type) << U8(c.text);
    // Both text forms of a type must lead back to it. The loop runs up to EdpropTypeCount, so a
    // type added before that entry is tested without a change here.
    for (u32 t = 0; t < EdpropTypeCount; ++t) {
        EXPECT_EQ(EdpropTypeFromString(EdpropStringFromType(static_cast<EdpropType>(t))), t);
        EXPECT_EQ(EdpropTypeFromString(EdpropTypeNames[t]), t);
    }
    EXPECT_EQ(U8(EdpropSetResultToString(EdpropSetResultDeniedByUserRequest)), "EdpropSetResultDeniedByUserRequest");
    EXPECT_EQ(U8(EdpropSetResultToString(static_cast<EdpropSetResult>(9))), "unknown");
}

TEST(EdpropValues, Equality)
{
    EdpropValue a = Value(EdpropTypeString), b = Value(EdpropTypeString);
    a.string = Leaky(u"lamp");
    // The copy puts the same characters at another address, so the values can match by content but
    // not through a shared literal.
    b.string = StringIdToStringIdLeaky(GetStringId(std::u16string(u"lamp").c_str()));
    EXPECT_TRUE(EdpropValuesEqual(a, b));
    EXPECT_TRUE(EdpropValuesEqual(b, a));
    b.string = Leaky(u"lamp2");
    EXPECT_FALSE(EdpropValuesEqual(a, b));

    EdpropValue f = Value(EdpropTypeFloatRange);
    f.floatRange = std::numeric_limits<float>::quiet_NaN();
    // NaN is not equal to itself, so the floats must be compared as numbers; comparing their bytes
    // would give true.
    EXPECT_FALSE(EdpropValuesEqual(f, f));

    EdpropValue none = Value(EdpropTypeCount);
    // A value without a valid type equals nothing, not even itself.
    EXPECT_FALSE(EdpropValuesEqual(none, none));
    EdpropValue beyond = Value(static_cast<EdpropType>(40));
    EXPECT_FALSE(EdpropValuesEqual(beyond, beyond));

    EdpropValue i = Value(EdpropTypeIntegerRange), u = Value(EdpropTypeEnumeration);
    EXPECT_FALSE(EdpropValuesEqual(i, u));

    EdpropValue p = Value(EdpropTypePosOrDel), q = Value(EdpropTypePosOrDel);
    p.posOrDel.posMode = q.posOrDel.posMode = 2;
    p.posOrDel.posDelegate = q.posOrDel.posDelegate = 77;
    EXPECT_TRUE(EdpropValuesEqual(p, q));
    // The mode and the delegate still match here, so a difference in the layer alone is enough to
    // make the values unequal.
    q.posOrDel.layer = 1;
    EXPECT_FALSE(EdpropValuesEqual(p, q));
}

TEST(EdpropValues, CopyTakesThePayloadOfValidTypesOnly)
{
    EdpropValue from = Value(EdpropTypeDoid);
    from.doid = 0x1122334455667788ull;
    EdpropValue to;
    CopyEdprop(&to, from);
    EXPECT_TRUE(EdpropValuesEqual(to, from));

    EdpropValue bad = Value(static_cast<EdpropType>(13));
    bad.doid = 5;
    EdpropValue kept = Value(EdpropTypeDoid);
    kept.doid = 9;
    // The type is copied even when it is not valid, but the payload is not: kept ends with type 13
    // and its own 9, not the 5.
    CopyEdprop(&kept, bad);
    EXPECT_EQ(kept.type, 13u);
    EXPECT_EQ(kept.doid, 9u);
}

TEST(EdpropValues, TextForms)
{
    EdpropValue v = Value(EdpropTypeIntegerRange);
    v.integerRange = -4;
    EXPECT_EQ(U8(EdpropValueToString(v)), "-4");
    v = Value(EdpropTypeRgb8BitColor);
    v.rgb8BitColor = {255, 0, 17};
    EXPECT_EQ(U8(EdpropValueToString(v)), "( 255.000000, 0.000000, 17.000000 )");
    v = Value(EdpropTypeString);
    EXPECT_EQ(U8(EdpropValueToString(v)), "");
    v = Value(EdpropTypeUint64);
    // This text form is unsigned. The XML form of the same value is "-1", as the golden test below
    // shows.
    v.uint64 = ~0ull;
    EXPECT_EQ(U8(EdpropValueToString(v)), "18446744073709551615");
    v = Value(EdpropTypeNamedAttribute);
    EXPECT_EQ(U8(EdpropValueToString(v)), "'Namedattribute'");
    v = Value(EdpropTypeCount);
    EXPECT_EQ(U8(EdpropValueToString(v)), "unknown");
}

TEST(EdpropValues, ColourAndOrientationConversions)
{
    EdpropValue v = Value(EdpropTypeRgb8BitColor);
    // The top byte 0xAB is dropped, and red, green and blue come from the next three bytes. The
    // way back therefore gives 0x102030 with a zero top byte.
    SetEdpropValueFromRgb8BitColor(&v, 0xAB102030);
    EXPECT_EQ(v.rgb8BitColor.red, 0x10);
    EXPECT_EQ(v.rgb8BitColor.green, 0x20);
    EXPECT_EQ(v.rgb8BitColor.blue, 0x30);
    u32 rgb = 0;
    SetRgb8BitColorFromEdpropValue(&rgb, v);
    EXPECT_EQ(rgb, 0x102030u);

    FastOri ori;
    ori.setHpr(30, 10, 0);
    EdpropValue o = Value(EdpropTypeCartesianOri);
    SetEdpropValueFromOri(&o, ori);
    // The angles pass through a FastOri and are worked out again from it, so they are compared
    // with a tolerance.
    EXPECT_NEAR(o.cartesianOri.heading, 30, 1e-4);
    EXPECT_NEAR(o.cartesianOri.pitch, 10, 1e-4);
    FastOri back;
    SetOriFromEdpropValue(&back, o);
    double h = 0, p = 0, r = 0;
    back.hpr(&h, &p, &r);
    EXPECT_NEAR(h, 30, 1e-4);
}

TEST(EdpropValues, TypedMembersAndTheCheckedRealConversion)
{
    EdpropValue v = Value(EdpropTypeIntegerRange);
    const s32 i = -7;
    // The kind of member is known from the pointer's type, here an s32, and it has to suit the
    // edprop type given as the first argument.
    EXPECT_EQ(EdpropTypeAndBufferToValue(EdpropTypeIntegerRange, &i, &v), Ok);
    EXPECT_EQ(v.integerRange, -7);
    const double d = 2.5;
    EXPECT_EQ(EdpropTypeAndBufferToValue(EdpropTypeFloatRange, &d, &v), Ok);
    EXPECT_EQ(v.floatRange, 2.5f);
    const Triple t(1, 2, 3);
    EXPECT_EQ(EdpropTypeAndBufferToValue(EdpropTypeCartesianPos, &t, &v), Ok);
    EXPECT_EQ(v.cartesianPos.z(), 3);
    EXPECT_EQ(EdpropTypeAndBufferToValue(EdpropTypeString, u"name", &v), Ok);
    EXPECT_EQ(U8(v.string.chars()), "name");
    const u64 doid = 1ull << 40;
    EXPECT_EQ(EdpropTypeAndBufferToValue(EdpropTypeDoid, &doid, &v), Ok);
    EXPECT_EQ(v.doid, doid);
    // A member of another kind than the type keeps leaves the value alone.
    EXPECT_EQ(EdpropTypeAndBufferToValue(EdpropTypeEnumeration, &i, &v), Error);
    EXPECT_EQ(EdpropTypeAndBufferToValue(EdpropTypeRgb8BitColor, &d, &v), Error);
    // The doid from the last accepted call is still there, so the two refused calls did not touch
    // the payload.
    EXPECT_EQ(v.doid, doid);

    u64 n = 0;
    EXPECT_TRUE(EdpropRealToInteger(300.7, &n));
    // The fraction is cut first, giving 300, and the low byte of 300 is 300 - 256 = 44.
    EXPECT_EQ(static_cast<u8>(n), 44);
    EXPECT_TRUE(EdpropRealToInteger(-1.5, &n));
    // -1.5 is cut to -1, which as an unsigned 64-bit number has all bits set.
    EXPECT_EQ(n, ~0ull);
    // The accepted range runs from -2^63, which is included, up to 2^64, which is not. It covers
    // both signed and unsigned 64-bit values, while infinity and NaN are refused.
    EXPECT_TRUE(EdpropRealToInteger(-9223372036854775808.0, &n));
    EXPECT_FALSE(EdpropRealToInteger(18446744073709551616.0, &n));
    EXPECT_FALSE(EdpropRealToInteger(-1e19, &n));
    EXPECT_FALSE(EdpropRealToInteger(std::numeric_limits<double>::infinity(), &n));
    EXPECT_FALSE(EdpropRealToInteger(std::nan(""), &n));
}

// Writes the value as a "WAVP", prints it, parses the text and reads it back.
struct RoundTrip
{
    explicit RoundTrip(const EdpropValue& v, u64 flags = 0)
    {
        PoXmlElement* parent = NewXmlElement();
        parent->setTag(u"edprops");
        WriteAttributeValuePairAsChildOfXmlElement(parent, u"/p", v, flags);
        // The pair is printed before the parent is deleted, because it is a child of that parent.
        // Printing the pair alone makes WAVP the root of the parsed text, which is what the reader
        // is given.
        text = Print(parent->nthChild(0));
        parent->deleteMe();
        ParsedXml parsed(text);
        EXPECT_TRUE(parsed.ok()) << text;
        if (parsed.ok())
            ok = ReadEdpropValueFromXmlElement(parsed.root(), &back, &flagsBack);
    }
    std::string text;
    EdpropValue back;
    // Preset to a value that no case writes, so a 0 read back proves that the reader stored it
    // when the element has no edpflags.
    u64 flagsBack = 99;
    bool ok = false;
};

TEST(EdpropXml, GoldenWavpPerType)
{
    EdpropValue v = Value(EdpropTypeIntegerRange);
    v.integerRange = -12;
    RoundTrip integer(v);
    EXPECT_EQ(integer.text, "<WAVP><WA>/p</WA><WAT>I</WAT><WV>-12</WV></WAVP>");
    EXPECT_TRUE(integer.ok && EdpropValuesEqual(integer.back, v));
    EXPECT_EQ(integer.flagsBack, 0u);

    v = Value(EdpropTypeFloatRange);
    v.floatRange = 0.1f;
    RoundTrip real(v);
    EXPECT_EQ(real.text, "<WAVP><WA>/p</WA><WAT>F</WAT><WV>0.100000</WV></WAVP>");
    // Six decimals are enough here: "0.100000" parses to the same float as 0.1f, so the value
    // survives unchanged.
    EXPECT_TRUE(real.ok && EdpropValuesEqual(real.back, v));

    v = Value(EdpropTypeRgb8BitColor);
    v.rgb8BitColor = {10, 20, 30};
    RoundTrip rgb(v);
    EXPECT_EQ(rgb.text, "<WAVP><WA>/p</WA><WAT>8</WAT><WV>10.000,20.000,30.000</WV></WAVP>");
    EXPECT_TRUE(rgb.ok && EdpropValuesEqual(rgb.back, v));

    v = Value(EdpropTypeCartesianPos);
    v.cartesianPos = Triple(1.23456, -2, 0);
    RoundTrip pos(v);
    EXPECT_EQ(pos.text, "<WAVP><WA>/p</WA><WAT>C</WAT><WV>1.235,-2.000,0.000</WV></WAVP>");
    ASSERT_TRUE(pos.ok);
    // Positions are written with three decimals, so 1.23456 comes back as 1.235. That is why x is
    // compared with the rounded number and not with the original value.
    EXPECT_EQ(pos.back.cartesianPos.x(), 1.235);

    v = Value(EdpropTypeCartesianOri);
    v.cartesianOri = {90, 0, -45};
    RoundTrip ori(v);
    EXPECT_EQ(ori.text, "<WAVP><WA>/p</WA><WAT>O</WAT><WV>90.000,0.000,-45.000</WV></WAVP>");
    EXPECT_TRUE(ori.ok && EdpropValuesEqual(ori.back, v));

    v = Value(EdpropTypePosOrDel);
    // The mode decides what WV_0 holds: a position triple for mode 1 and the delegate for mode 2.
    // WV_1 holds the layer in both.
    v.posOrDel.posMode = 1;
    v.posOrDel.layer = 3;
    v.posOrDel.position = Triple(1, 2, 3);
    RoundTrip placed(v);
    EXPECT_EQ(placed.text,
              "<WAVP><WA>/p</WA><WAT>P</WAT><WV>1</WV><WV_0>1.000,2.000,3.000</WV_0><WV_1>3</WV_1></WAVP>");
    EXPECT_TRUE(placed.ok && EdpropValuesEqual(placed.back, v));
    v.posOrDel.posMode = 2;
    // Written as a signed number: 2^63 + 5 - 2^64 = -9223372036854775803. Reading turns it back
    // into the same 64 bits, so nothing is lost.
    v.posOrDel.posDelegate = 0x8000000000000005ull;
    RoundTrip carried(v);
    EXPECT_EQ(carried.text,
              "<WAVP><WA>/p</WA><WAT>P</WAT><WV>2</WV><WV_0>-9223372036854775803</WV_0><WV_1>3</WV_1></WAVP>");
    EXPECT_TRUE(carried.ok && EdpropValuesEqual(carried.back, v));

    v = Value(EdpropTypeString);
    v.string = Leaky(u"a<b");
    RoundTrip text(v);
    EXPECT_EQ(text.text, "<WAVP><WA>/p</WA><WAT>S</WAT><WV>a&lt;b</WV></WAVP>");
    EXPECT_TRUE(text.ok && EdpropValuesEqual(text.back, v));

    v = Value(EdpropTypeDoid);
    v.doid = (1ull << 63) + 5;
    // Flags that are not zero add an edpflags element between the path and the type. The cases
    // written with flags 0 have no such element.
    RoundTrip doid(v, 0x6);
    EXPECT_EQ(doid.text,
              "<WAVP><WA>/p</WA><edpflags>6</edpflags><WAT>D</WAT><WV>-9223372036854775803</WV></WAVP>");
    EXPECT_TRUE(doid.ok && EdpropValuesEqual(doid.back, v));
    EXPECT_EQ(doid.flagsBack, 6u);

    v = Value(EdpropTypeNamedAttribute);
    // The type of this attribute is still 0, and then the names are written empty even though one
    // is set.
    v.namedAttribute.name = Leaky(u"ignored");
    RoundTrip none(v);
    EXPECT_EQ(none.text, "<WAVP><WA>/p</WA><WAT>A</WAT><WV>0</WV><WV_0></WV_0><WV_1></WV_1></WAVP>");
    ASSERT_TRUE(none.ok);
    EXPECT_EQ(none.back.namedAttribute.type, 0);
    v.namedAttribute = {4, Leaky(u"hat"), Leaky(u"red")};
    RoundTrip named(v);
    EXPECT_TRUE(named.ok && EdpropValuesEqual(named.back, v));

    v = Value(EdpropTypeUint64);
    v.uint64 = ~0ull;
    RoundTrip big(v);
    EXPECT_EQ(big.text, "<WAVP><WA>/p</WA><WAT>6</WAT><WV>-1</WV></WAVP>");
    EXPECT_TRUE(big.ok && EdpropValuesEqual(big.back, v));
}

TEST(EdpropXml, ReadsOfHandWrittenElements)
{
    // None of these elements has a WA, so reading a value does not depend on a path. The table
    // checks just success or failure; the values themselves are checked below it.
    const struct
    {
        const char* xml;
        bool ok;
    } cases[] = {
        {"<WAVP><WAT>P</WAT><WV>2</WV><WV_0>77</WV_0></WAVP>", true},          // no layer: 0
        {"<WAVP><WAT>P</WAT><WV>1</WV><WV_0>1,2,3</WV_0></WAVP>", true},
        {"<WAVP><WAT>P</WAT><WV>1</WV><WV_0>77</WV_0></WAVP>", false},         // posMode 1 needs a triple
        {"<WAVP><WAT>P</WAT><WV>1</WV></WAVP>", false},
        {"<WAVP><WV>1</WV></WAVP>", false},                                    // no type
        {"<WAVP><WAT>Z</WAT><WV>1</WV></WAVP>", false},
        {"<WAVP><WAT>I</WAT></WAVP>", false},
        {"<WAVP><WAT>I</WAT><WV>x</WV></WAVP>", false},
        {"<WAVP><WAT>EdpropTypeIntegerRange</WAT><WV>4294967301</WV></WAVP>", true},  // low 32 bits: 5
        {"<WAVP><WAT>A</WAT><WV>1</WV><WV_0>n</WV_0></WAVP>", false},
        {"<WAVP><WAT>8</WAT><WV>300.9,2,3</WV></WAVP>", true},                  // red 44
        {"<WAVP><WAT>8</WAT><WV>1e300,2,3</WV></WAVP>", false},
        {"<WAVP><WAT>8</WAT><WV>nan,2,3</WV></WAVP>", false},
        {"<WAVP><WAT>S</WAT><WV></WV></WAVP>", true},
    };
    for (const auto& c : cases) {
        ParsedXml parsed(c.xml);
        ASSERT_TRUE(parsed.ok()) << c.xml;
        EdpropValue v;
        EXPECT_EQ(ReadEdpropValueFromXmlElement(parsed.root(), &v, nullptr), c.ok) << c.xml;
    }

    ParsedXml carried("<WAVP><WAT>P</WAT><WV>2</WV><WV_0>77</WV_0></WAVP>");
    EdpropValue v;
    ASSERT_TRUE(ReadEdpropValueFromXmlElement(carried.root(), &v, nullptr));
    EXPECT_EQ(v.posOrDel.layer, 0);
    EXPECT_EQ(v.posOrDel.posDelegate, 77u);
    // 4294967301 is 2^32 + 5, so keeping the low 32 bits gives 5.
    ParsedXml low("<WAVP><WAT>I</WAT><WV>4294967301</WV></WAVP>");
    ASSERT_TRUE(ReadEdpropValueFromXmlElement(low.root(), &v, nullptr));
    EXPECT_EQ(v.integerRange, 5);
    ParsedXml red("<WAVP><WAT>8</WAT><WV>300.9,2,3</WV></WAVP>");
    ASSERT_TRUE(ReadEdpropValueFromXmlElement(red.root(), &v, nullptr));
    // 300.9 is cut to 300, and its low byte is 44. A component that does not fit 64 bits, such as
    // 1e300 in the table, is refused instead.
    EXPECT_EQ(v.rgb8BitColor.red, 44);
    // A failed read leaves the type set.
    ParsedXml failed("<WAVP><WAT>C</WAT><WV>1,2</WV></WAVP>");
    EXPECT_FALSE(ReadEdpropValueFromXmlElement(failed.root(), &v, nullptr));
    // The value was a colour before this read, so the type changed although the triple has just
    // two numbers. A caller has to go by the return value and not by the type.
    EXPECT_EQ(v.type, EdpropTypeCartesianPos);
}

TEST(EdpropXml, ElementFromComponentsAndAugmentedTags)
{
    PoXmlElement* e = NewXmlElement();
    TreeGuard guard(e);
    // The texts go into the element as given: the long type name and the five decimals are kept,
    // and the reader accepts both.
    GetEdpropXmlElementFromComponents(e, u"/angle", u"EdpropTypeFloatRange", u"0.50000", 0);
    EXPECT_EQ(Print(e), "<WAVP><WA>/angle</WA><WAT>EdpropTypeFloatRange</WAT><WV>0.50000</WV></WAVP>");
    EdpropValue v;
    ASSERT_TRUE(ReadEdpropValueFromXmlElement(e, &v, nullptr));
    EXPECT_EQ(v.floatRange, 0.5f);

    WChar tag[EditorAugmentedValueTagSize];
    // The number becomes the suffix of the tag, so 1 gives the same "WV_1" that holds the layer of
    // a posOrDel value.
    EditorCreateAugmentedValueTag(tag, 1);
    EXPECT_EQ(U8(tag), "WV_1");
}

TEST(EdpropQueryKeys, SharedStaticBuffer)
{
    EXPECT_EQ(U8(EditorModifyEdpropValueNthKeyComponent(3, 1)), "EdpropValue3_1");
    EXPECT_EQ(U8(EditorModifyEdpropPathNthKey(12)), "EdpropPath12");
    // The pointer is kept on purpose. The next key call, though made for a path, changes the text
    // behind it, so a key must be used or copied before another one is asked for.
    const WChar* key = EditorModifyEdpropValueNthKey(0);
    EXPECT_EQ(U8(key), "EdpropValue0");
    EditorModifyEdpropPathNthKey(4);
    EXPECT_EQ(U8(key), "EdpropPath4");
}

TEST(EdpropPaths, MatchTokensAndBackslashes)
{
    // One leading slash is ignored on either side, but not two. Case counts, and the whole path
    // must match, so "/lamp" does not match a path below it.
    EXPECT_TRUE(EdpropPathNameMatch(u"/heading", u"heading"));
    EXPECT_TRUE(EdpropPathNameMatch(u"heading", u"/heading"));
    EXPECT_FALSE(EdpropPathNameMatch(u"//heading", u"heading"));
    EXPECT_FALSE(EdpropPathNameMatch(u"/Heading", u"heading"));
    EXPECT_FALSE(EdpropPathNameMatch(u"/lamp/colour", u"/lamp"));

    // One more than the longest token, for the terminating zero.
    WChar token[EdpropPathTokenMaxLength + 1];
    const WChar* rest = nullptr;
    const WChar* path = u"//lamp/colour";
    ASSERT_TRUE(GetEditableIdPathStringToken(path, token, &rest));
    EXPECT_EQ(U8(token), "lamp");
    // Two slashes and the four letters of "lamp" make 6. The rest begins at the next slash, which
    // the following call skips.
    EXPECT_EQ(rest, path + 6);
    ASSERT_TRUE(GetEditableIdPathStringToken(rest, token, &rest));
    EXPECT_EQ(U8(token), "colour");
    EXPECT_EQ(*rest, 0);
    // Slashes alone hold no token: the call returns false and leaves an empty string in the
    // buffer.
    EXPECT_FALSE(GetEditableIdPathStringToken(u"///", token, &rest));
    EXPECT_EQ(token[0], 0);

    bool tooLong = false;
    const std::u16string longToken(40, u'x');
    // A token of 40 characters still returns true. It is cut to fit the buffer but consumed to its
    // end, so the flag is what tells a caller that the text is not the whole token.
    ASSERT_TRUE(GetEditableIdPathStringToken(longToken.c_str(), token, &rest, &tooLong));
    EXPECT_TRUE(tooLong);
    EXPECT_EQ(std::u16string(token).size(), EdpropPathTokenMaxLength);
    EXPECT_EQ(*rest, 0);

    WChar text[] = u"a\\b\\c";
    // The count covers the first three characters, so the backslash at index 1 is changed and the
    // one at index 3 stays.
    EditorConvertBackslashes(text, 3);
    EXPECT_EQ(U8(text), "a/b\\c");
}

}  // namespace
