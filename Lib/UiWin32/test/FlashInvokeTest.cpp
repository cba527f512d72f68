/*
 * Checks the XML text form in which Flash calls and values travel, in both directions. Decoding is
 * tried on accepted texts, on texts that must be refused with a single log line, and at the limits
 * of depth and size. Encoding is compared with exact text and then fed back to the decoder, so
 * that the two halves have to agree with each other.
 */
#include "UiWin32/FlashInvoke.h"

#include "TestLogCapture.h"

#include "NarrowText.h"
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Only the pointer is handed on, so text behind an embedded zero would not be seen.
std::string Narrow(const std::u16string& text)
{
    return NarrowText(text.c_str());
}

// Builds an array or an object; the members of an array carry their index as a text name, such as
// 0 and 1.
FlashValue Members(FlashValue::Type type, std::vector<FlashMember> members)
{
    FlashValue value;
    value.type = type;
    value.members = std::move(members);
    return value;
}

// For the types that are complete without content: null, undefined and an empty array.
FlashValue Of(FlashValue::Type type)
{
    FlashValue value;
    value.type = type;
    return value;
}

using T = FlashValue::Type;

TEST(FlashInvokeTest, DecodesCalls)
{
    struct Case
    {
        std::u16string xml;
        std::u16string name;
        std::vector<FlashValue> arguments;
    };
    // The first three rows are the ways to have no arguments: an empty element, a self-closed one
    // and none at all. The third also swaps the attributes, and a later row leaves returntype out.
    // White space between elements is skipped, and -2.5e3 reads as -2500.
    const Case cases[] = {
        {u"<invoke name=\"f\" returntype=\"xml\"><arguments></arguments></invoke>", u"f", {}},
        {u"<invoke name=\"f\" returntype=\"xml\"><arguments/></invoke>", u"f", {}},
        {u"<invoke returntype=\"xml\" name=\"go\"/>", u"go", {}},
        {u" <invoke name=\"f\" returntype=\"xml\">\n <arguments>\n  <string>a &amp; b &lt;c&gt; &quot;&apos;</string>"
         u"<number>-2.5e3</number><true/><false/><null/><undefined/><string/></arguments></invoke>\n",
         u"f",
         {FlashValue::String(u"a & b <c> \"'"), FlashValue::Number(-2500), FlashValue::Bool(true),
          FlashValue::Bool(false), Of(T::Null), Of(T::Undefined), FlashValue::String(u"")}},
        // Character references, white space inside a string kept.
        {u"<invoke name=\"a&amp;b\"><arguments><string> &#233;&#x1F600; </string></arguments></invoke>", u"a&b",
         {FlashValue::String(u" \u00e9\U0001F600 ")}},
        // Nesting: an array of an object.
        {u"<invoke name=\"n\" returntype=\"xml\"><arguments><array><property id=\"0\"><object>"
         u"<property id=\"k\"><number>1</number></property><property id=\"s\"><string>v</string></property>"
         u"</object></property><property id=\"1\"><array/></property></array></arguments></invoke>",
         u"n",
         {Members(T::Array, {{u"0", Members(T::Object, {{u"k", FlashValue::Number(1)}, {u"s", FlashValue::String(u"v")}})},
                             {u"1", Of(T::Array)}})}},
    };
    for (const Case& c : cases) {
        // Names the failing text, since the argument comparison below reports no more than true or
        // false.
        SCOPED_TRACE(Narrow(c.xml));
        FlashInvoke call;
        ASSERT_TRUE(FlashInvokeCodec::decodeInvoke(c.xml, &call));
        EXPECT_EQ(Narrow(call.name), Narrow(c.name));
        EXPECT_TRUE(call.arguments == c.arguments);
    }
}

TEST(FlashInvokeTest, RefusesOtherTextWithOneLine)
{
    // In order: no text, a wrong root, a missing, empty or single-quoted name, an unknown or
    // repeated attribute, mismatched tags, an unknown entity, references to zero and to a lone
    // surrogate, bad or empty numbers, an unknown type, array members without an id or under
    // another tag, a second root, a missing end, a comment and bare text.
    const std::u16string refused[] = {
        u"",
        u"<call name=\"f\"><arguments/></call>",
        u"<invoke><arguments/></invoke>",
        u"<invoke name=\"\"/>",
        u"<invoke name='f'/>",
        u"<invoke name=\"f\" extra=\"1\"/>",
        u"<invoke name=\"f\" name=\"g\"/>",
        u"<invoke name=\"f\"><arguments><string>a</strong></arguments></invoke>",
        u"<invoke name=\"f\"><arguments><string>a &bogus; b</string></arguments></invoke>",
        u"<invoke name=\"f\"><arguments><string>&#0;</string></arguments></invoke>",
        u"<invoke name=\"f\"><arguments><string>&#xD800;</string></arguments></invoke>",
        u"<invoke name=\"f\"><arguments><number>1x</number></arguments></invoke>",
        u"<invoke name=\"f\"><arguments><number>inf</number></arguments></invoke>",
        u"<invoke name=\"f\"><arguments><number/></arguments></invoke>",
        u"<invoke name=\"f\"><arguments><date>0</date></arguments></invoke>",
        u"<invoke name=\"f\"><arguments><array><property><null/></property></array></arguments></invoke>",
        u"<invoke name=\"f\"><arguments><array><item id=\"0\"><null/></item></array></arguments></invoke>",
        u"<invoke name=\"f\"><arguments><null/></arguments></invoke><invoke name=\"g\"/>",
        u"<invoke name=\"f\"><arguments><null/></arguments>",
        u"<invoke name=\"f\"><arguments><!-- c --></arguments></invoke>",
        u"<invoke name=\"f\"><arguments>text</arguments></invoke>",
    };
    for (const std::u16string& xml : refused) {
        SCOPED_TRACE(Narrow(xml));
        // Made anew for each text, so the count of one line below belongs to this text alone.
        TestLogCapture log(u"UiWin32");
        FlashInvoke call;
        EXPECT_FALSE(FlashInvokeCodec::decodeInvoke(xml, &call));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].priority, 2);
        EXPECT_NE(log.lines[0].message.find(u"Flash invoke refused"), std::u16string::npos);
    }
}

// Elements nest at most 16 deep (a value always ends a branch, so 15 is the deepest call that can
// be read and 17 the next one); text up to 64 KiB (UTF-16) is read.
TEST(FlashInvokeTest, Bounds)
{
    // invoke, arguments, then pairs of array and property, ending in a null: 2 * pairs + 3 deep.
    auto nested = [](int pairs) {
        std::u16string open = u"<invoke name=\"f\"><arguments>";
        std::u16string close = u"</arguments></invoke>";
        for (int i = 0; i < pairs; ++i) {
            open += u"<array><property id=\"0\">";
            // The closing tags go in front of those already there, so that they close in reverse
            // order of opening.
            close = u"</property></array>" + close;
        }
        return open + u"<null/>" + close;
    };
    FlashInvoke call;
    EXPECT_TRUE(FlashInvokeCodec::decodeInvoke(nested(6), &call));
    {
        // The inner block ends this capture before the later one is made, so each counts its own
        // lines.
        TestLogCapture log(u"UiWin32");
        EXPECT_FALSE(FlashInvokeCodec::decodeInvoke(nested(7), &call));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].message.find(u"nested too deep"), std::u16string::npos);
    }

    const std::u16string head = u"<invoke name=\"f\"><arguments><string>";
    const std::u16string tail = u"</string></arguments></invoke>";
    // The limit is in bytes and the string in units of two, hence the half: 32768 units less 36
    // for the head and 30 for the tail leave 32702 letters.
    std::u16string fits = head + std::u16string(FlashInvokeCodec::MaxBytes / 2 - head.size() - tail.size(), u'x') + tail;
    ASSERT_EQ(fits.size() * 2, FlashInvokeCodec::MaxBytes);
    EXPECT_TRUE(FlashInvokeCodec::decodeInvoke(fits, &call));
    // One letter more makes 32769 units, or 65538 bytes, in a text that is otherwise still well
    // formed.
    const std::u16string over = head + u"x" + fits.substr(head.size());
    TestLogCapture log(u"UiWin32");
    EXPECT_FALSE(FlashInvokeCodec::decodeInvoke(over, &call));
    EXPECT_EQ(log.lines.size(), 1u);
    FlashValue value;
    // The limit holds for a single value too, and leading spaces count towards it although they
    // carry nothing.
    EXPECT_FALSE(FlashInvokeCodec::decodeValue(std::u16string(FlashInvokeCodec::MaxBytes / 2, u' ') + u"<null/>", &value));
}

TEST(FlashInvokeTest, EncodesInTheReturnAndCallForms)
{
    // Double quotes are escaped inside an element as well, not just in attributes.
    EXPECT_EQ(Narrow(FlashInvokeCodec::encodeValue(FlashValue::String(u"<a & \"b\">"))),
              "<string>&lt;a &amp; &quot;b&quot;&gt;</string>");
    EXPECT_EQ(Narrow(FlashInvokeCodec::encodeValue(FlashValue::Number(42))), "<number>42</number>");
    EXPECT_EQ(Narrow(FlashInvokeCodec::encodeValue(FlashValue::Number(-0.125))), "<number>-0.125</number>");
    EXPECT_EQ(Narrow(FlashInvokeCodec::encodeValue(Members(T::Object, {{u"a", Of(T::Null)}}))),
              "<object><property id=\"a\"><null/></property></object>");
    FlashInvoke call;
    call.name = u"echo";
    call.arguments = {FlashValue::Bool(true), Of(T::Undefined)};
    EXPECT_EQ(Narrow(FlashInvokeCodec::encodeInvoke(call)),
              "<invoke name=\"echo\" returntype=\"xml\"><arguments><true/><undefined/></arguments></invoke>");

    // What is written reads back the same.
    const FlashValue mixed = Members(
        T::Array, {{u"0", FlashValue::Number(std::nan(""))}, {u"1", FlashValue::Number(-1.0 / 0.0)},
                   {u"2", FlashValue::Number(0.1)}, {u"3", FlashValue::String(u"\u00e9'&")}});
    // The number 0.1 has no exact binary form, so it must be written with enough digits to give
    // the same double again.
    FlashValue back;
    ASSERT_TRUE(FlashInvokeCodec::decodeValue(FlashInvokeCodec::encodeValue(mixed), &back));
    // NaN is unequal to itself as a plain double, so this holds only if the comparison of two
    // values treats NaN as equal to NaN.
    EXPECT_TRUE(back == mixed);
}

}  // namespace
