/*
 * Tests an XML element class by building small trees by hand and checking what its operations give
 * back. Most tests make elements with the two helpers below, then compare the printed text, found
 * pointers, counts or checksums with literals written out beside them. Printing is the usual probe
 * for structure, since one string shows tags, attributes, child order and value together. Released
 * elements go to a free list shared by the whole process, so tests that count or predict reuse
 * clear it first. The last test builds trees so deep that any walk using one call frame per level
 * would be at risk.
 */
#include "Script/ScriptValue.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Math/Triple.h"

namespace {

// Builds one element and hangs it at the end of the parent's children. A null parent leaves it as
// a root that the caller must release; otherwise releasing the root releases it too. A null value
// makes no value at all, which is not the same as an empty string. A null tag is passed on as it
// is, which the printing cases use.
PoXmlElement* Leaf(PoXmlElement* parent, const WChar* tag, const WChar* value)
{
    PoXmlElement* e = NewXmlElement();
    e->setTag(tag);
    if (value)
        e->setStringValue(value);
    if (parent)
        parent->appendChild(e);
    return e;
}

// The tag "cdata" alone sets these elements apart: they print as bare escaped text without tags,
// and a sole one can stand in for its parent's value.
PoXmlElement* Cdata(PoXmlElement* parent, const WChar* text) { return Leaf(parent, u"cdata", text); }

TEST(XmlElementPrint, GoldenStrings)
{
    // One tree with its print flags and the exact text expected. The builders are lambdas without
    // captures, so they convert to plain function pointers and each tree is made only when its
    // case runs.
    struct Case
    {
        const char* name;
        PoXmlElement* (*build)();
        // With full off, end tags shrink to "</>". With tags off, the outermost element loses its
        // start and end tag but keeps its content. With indent on, each start tag goes on a new
        // line, two spaces deeper per level.
        bool full, tags, indent;
        const char* expected;
    };
    static const Case cases[] = {
        {"escaped value, full", [] { return Leaf(nullptr, u"a", u"x<y"); }, true, true, false, "<a>x&lt;y</a>"},
        {"escaped value, short", [] { return Leaf(nullptr, u"a", u"x<y"); }, false, true, false, "<a>x&lt;y</>"},
        {"empty element", [] { return Leaf(nullptr, u"a", nullptr); }, true, true, false, "<a></a>"},
        {"empty element, short", [] { return Leaf(nullptr, u"a", nullptr); }, false, true, false, "<a></>"},
        {"no tag", [] { return Leaf(nullptr, nullptr, u"v"); }, true, true, false, "<ERRORNOTAG>v</ERRORNOTAG>"},
        {"no tag, short", [] { return Leaf(nullptr, nullptr, nullptr); }, false, true, false, "<ERRORNOTAG></>"},
        {"childless cdata", [] { return Cdata(nullptr, u"hi & <you>"); }, true, true, true, "hi &amp; &lt;you&gt;"},
        {"nested, indented",
         [] {
             // Indented output begins with a newline even before the root, while end tags get no
             // line of their own. That is why "</b></a>" closes on one line.
             PoXmlElement* a = Leaf(nullptr, u"a", nullptr);
             Leaf(a, u"b", u"v")->setAttribute(GetStringId(u"x"), u"1");
             return a;
         },
         true, true, true, "\n<a>\n  <b x=\"1\">v</b></a>"},
        {"three levels, indented, short end tags",
         [] {
             // Element c sits at level 2 and so gets four spaces; d is back at level 1 with two.
             // The run "</></>" after c closes c and then b.
             PoXmlElement* a = Leaf(nullptr, u"a", nullptr);
             PoXmlElement* b = Leaf(a, u"b", nullptr);
             Leaf(b, u"c", u"1");
             Leaf(a, u"d", nullptr);
             return a;
         },
         false, true, true, "\n<a>\n  <b>\n    <c>1</></>\n  <d></></>"},
        {"without the outer tags",
         [] {
             // The value "tail" is set before the children exist but prints after them: an
             // element's own value always follows its children in the output.
             PoXmlElement* a = Leaf(nullptr, u"a", u"tail");
             Leaf(a, u"b", u"1");
             Leaf(a, u"c", u"2");
             return a;
         },
         true, false, false, "<b>1</b><c>2</c>tail"},
        {"without the outer tags, indented",
         [] {
             // Leaving out the outer tags does not move the children up a level: b is still
             // indented by two spaces, as if "<a>" stood above it.
             PoXmlElement* a = Leaf(nullptr, u"a", nullptr);
             Leaf(a, u"b", u"1");
             return a;
         },
         true, false, true, "\n  <b>1</b>"},
        {"attributes in order, values escaped, references kept",
         [] {
             // An ampersand that already starts a reference is left alone, so "&amp;" and "&#233;"
             // pass through, while the lone "&" becomes "&amp;". Escaping twice would turn the
             // first into "&amp;amp;".
             PoXmlElement* a = Leaf(nullptr, u"a", u"&amp; &#233; & 'q'");
             // Attributes print in the order they were set, so z comes before b. In the value of b
             // the bare "<" is escaped, the "&lt;" after it is kept and ">" is escaped, giving
             // "&lt;&lt;&gt;".
             a->setAttribute(GetStringId(u"z"), u"say \"hi\"");
             a->setAttribute(GetStringId(u"b"), u"<&lt;>");
             return a;
         },
         true, true, false, "<a z=\"say &quot;hi&quot;\" b=\"&lt;&lt;&gt;\">&amp; &#233; &amp; &apos;q&apos;</a>"},
        {"cdata among children",
         [] {
             PoXmlElement* a = Leaf(nullptr, u"a", nullptr);
             Cdata(a, u"one");
             Leaf(a, u"b", nullptr);
             Cdata(a, u"two>");
             return a;
         },
         true, true, false, "<a>one<b></b>two&gt;</a>"},
        {"binary value as Base64",
         [] {
             PoXmlElement* a = Leaf(nullptr, u"a", nullptr);
             // The bits of fb ff 00 split into the six-bit groups 62, 63, 60 and 0, which are "+",
             // "/", "8" and "A" in Base64. The case thus covers both characters of the alphabet
             // that are neither letters nor digits.
             const u8 bytes[] = {0xfb, 0xff, 0x00};
             a->setBinaryValue(bytes, 3);
             return a;
         },
         true, true, false, "<a>+/8A</a>"},
        {"interned value", [] {
             PoXmlElement* a = Leaf(nullptr, u"a", nullptr);
             // A value held as an interned id goes through the same escaping as ordinary text.
             a->setStringIdValue(GetStringId(u"id>1"));
             return a;
         },
         true, true, false, "<a>id&gt;1</a>"},
    };
    // A mismatch is reported under the case's name and the loop goes on, so the tree is released
    // either way and later cases still run.
    for (const Case& c : cases) {
        PoXmlElement* e = c.build();
        EXPECT_EQ(Print(e, c.full, c.tags, c.indent), c.expected) << c.name;
        e->deleteMe();
    }
}

TEST(XmlElementPrint, PrintfConversion)
{
    PoXmlElement* a = Leaf(nullptr, u"a", nullptr);
    TreeGuard guard(a);
    Leaf(a, u"b", u"1<2");
    WChar out[200];
    // The %X conversion takes an element pointer here and prints the tree on one line with full
    // end tags; the l modifier below adds the indentation.
    SnprintfU(out, 200, u"[%X]", a);
    EXPECT_EQ(U8(out), "[<a><b>1&lt;2</b></a>]");
    SnprintfU(out, 200, u"[%lX]", a);
    EXPECT_EQ(U8(out), "[\n<a>\n  <b>1&lt;2</b></a>]");
    // The cast matters: a variadic argument has no parameter type to convert to, so the null must
    // already be a pointer to an element. It prints as a fixed text instead of being followed.
    SnprintfU(out, 200, u"[%X]", static_cast<PoXmlElement*>(nullptr));
    EXPECT_EQ(U8(out), "[(null xml)]");
    // A short output keeps what fits.
    SnprintfU(out, 6, u"%X", a);
    // The size of 6 counts the terminating null, so five units of the text remain.
    EXPECT_EQ(U8(out), "<a><b");
}

TEST(XmlElementValue, CdataEncapsulation)
{
    // value() looks through a sole cdata child: with no child it is null, with one cdata child it
    // is that child, and with two it is null again because neither can stand for the whole.
    PoXmlElement* a = Leaf(nullptr, u"a", nullptr);
    TreeGuard guard(a);
    EXPECT_EQ(a->value(), nullptr);
    PoXmlElement* c = Cdata(a, u"5");
    ASSERT_NE(a->value(), nullptr);
    // The cast converts the child to its value interface, the type value() returns, so both sides
    // are compared as the same kind of pointer.
    EXPECT_EQ(a->value(), static_cast<PiXmlValue*>(c));
    EXPECT_EQ(a->value()->uint32Value(), 5u);
    Cdata(a, u"6");
    EXPECT_EQ(a->value(), nullptr);
    PoXmlElement* b = Leaf(nullptr, u"b", nullptr);
    TreeGuard guardB(b);
    Cdata(b, u"7");
    // Asking for a value to write to dissolves the encapsulation: the sole cdata child is removed
    // and b gets a value of its own. A pointer to that child must not be used afterwards.
    PiXmlValue* v = b->createValue();
    EXPECT_EQ(b->numChildren(), 0u);
    // This accessor does not look into cdata children, so the match proves that createValue
    // returned the element's own value.
    EXPECT_EQ(v, b->valueNoIgnoreCdataEncapsulation());
    v->setStringValue(u"8");
    EXPECT_EQ(U8(b->value()->stringValue()), "8");
    // A sole child that is not cdata gives no value; an own value wins over a cdata child.
    PoXmlElement* d = Leaf(nullptr, u"d", nullptr);
    TreeGuard guardD(d);
    Leaf(d, u"e", u"1");
    EXPECT_EQ(d->value(), nullptr);
    PoXmlElement* f = Leaf(nullptr, u"f", u"own");
    TreeGuard guardF(f);
    Cdata(f, u"inner");
    EXPECT_EQ(U8(f->value()->stringValue()), "own");
    // createValue keeps children when there is more than a sole cdata child.
    Leaf(f, u"g", nullptr);
    // Here the cdata child has a sibling, so it counts as content and both children stay.
    f->createValue();
    EXPECT_EQ(f->numChildren(), 2u);
}

// Values and attribute values of every storage size class come back whole; replacing a value
// with a part of itself works in each.
TEST(XmlElementValue, EveryLengthClass)
{
    PoXmlElement* a = Leaf(nullptr, u"a", nullptr);
    TreeGuard guard(a);
    const StringId name = GetStringId(u"n");
    // The lengths 18 and 19 straddle the limit for short values; most of the others sit at or next
    // to powers of two, where a storage size is likely to change.
    for (size_t length : {0, 1, 7, 8, 15, 16, 18, 19, 31, 32, 33, 63, 64, 65, 200}) {
        SCOPED_TRACE(length);
        std::u16string text;
        // The letters run through the alphabet, so a lost, doubled or shifted unit shows up in the
        // comparison, which a run of one letter would hide.
        for (size_t i = 0; i < length; ++i)
            text += static_cast<char16_t>(u'a' + i % 26);
        a->setStringValue(text.c_str());
        EXPECT_EQ(a->hasShortStringValue(), length <= 18);
        EXPECT_TRUE(a->stringValue() == text);
        a->setAttribute(name, text.c_str());
        EXPECT_TRUE(a->attributeValue(name) == text);
        // At length 0 the source one unit further on would lie past the terminator, so the
        // overlapping replacement needs a longer text.
        if (length > 1) {
            // The source points into the storage being replaced, so the setter must not free or
            // overwrite it before reading it. From length 19 the new text has 18 units, so this
            // step also crosses from the long form to the short one.
            a->setStringValue(a->stringValue() + 1);
            EXPECT_TRUE(a->stringValue() == text.substr(1));
            a->setAttribute(name, a->attributeValue(name) + 1);
            EXPECT_TRUE(a->attributeValue(name) == text.substr(1));
        }
        // Removing the attribute makes the next round add it afresh, so each length is tested both
        // as a new attribute and as a replacement.
        a->removeAttribute(name);
        EXPECT_EQ(a->numAttributes(), 0u);
    }
}

TEST(XmlElementValue, ShortStringThreshold)
{
    PoXmlElement* a = Leaf(nullptr, u"a", nullptr);
    TreeGuard guard(a);
    // Eighteen units is the longest text kept in the short form; one more moves the value out of
    // it.
    const WChar* eighteen = u"123456789012345678";
    const WChar* nineteen = u"1234567890123456789";
    a->setStringValue(eighteen);
    EXPECT_TRUE(a->hasShortStringValue());
    EXPECT_EQ(U8(a->stringValue()), U8(eighteen));
    a->setStringValue(nineteen);
    EXPECT_FALSE(a->hasShortStringValue());
    EXPECT_EQ(U8(a->stringValue()), U8(nineteen));
    // An empty string is a value, held in the short form, and reads back as "". A null pointer
    // takes the value away, and the reader then returns null.
    a->setStringValue(u"");
    EXPECT_TRUE(a->hasShortStringValue());
    EXPECT_EQ(U8(a->stringValue()), "");
    a->setStringValue(nullptr);
    EXPECT_EQ(a->stringValue(), nullptr);
    // The form decides, not the length: an interned value of one unit is still not a short string.
    a->setStringIdValue(GetStringId(u"x"));
    EXPECT_FALSE(a->hasShortStringValue());
    EXPECT_EQ(U8(a->stringValue()), "x");
    // The new text may come from the current value.
    a->setStringValue(u"short");
    a->setStringValue(a->stringValue());
    EXPECT_EQ(U8(a->stringValue()), "short");
    a->setStringValue(a->stringValue() + 2);
    EXPECT_EQ(U8(a->stringValue()), "ort");
    a->setStringValue(u"a value long enough for the heap");
    a->setStringValue(a->stringValue() + 2);
    EXPECT_EQ(U8(a->stringValue()), "value long enough for the heap");
}

TEST(XmlElementValue, TypedReaders)
{
    // One text with what each typed reader makes of it. The real and float readers are checked
    // against the double column.
    struct Case
    {
        const WChar* text;
        u32 u32v;
        u64 u64v;
        double dv;
        bool bv;
    };
    // Numeric readers skip leading spaces and stop at the first character that does not fit, so
    // "42abc" is 42. For "-1.5e2x" the integer readers stop at the point and wrap -1 to all ones,
    // while the double reader takes the exponent and gives -150. The bool reader takes words such
    // as "yes" only as the whole text, so "yes " with its trailing space is false; other texts are
    // true when their number is not zero.
    const Case cases[] = {
        {u"42abc", 42, 42, 42, true},
        {u"", 0, 0, 0, false},
        {u"abc", 0, 0, 0, false},
        {u"18446744073709551615", 0xffffffffu, 18446744073709551615ull, 1.8446744073709552e19, true},
        {u"-1.5e2x", 0xffffffffu, static_cast<u64>(-1), -150, true},
        {u"yes", 0, 0, 0, true},
        {u"0.0", 0, 0, 0, false},
        {u"On", 0, 0, 0, true},
        {u"yes ", 0, 0, 0, false},
        {u"  2", 2, 2, 2, true},
    };
    PoXmlElement* a = Leaf(nullptr, u"a", nullptr);
    TreeGuard guard(a);
    // Readers on an element without a value give zero or false, so callers need no check
    // beforehand.
    EXPECT_EQ(a->uint32Value(), 0u);
    EXPECT_EQ(a->doubleValue(), 0.0);
    EXPECT_FALSE(a->boolValue());
    for (const Case& c : cases) {
        a->setStringValue(c.text);
        EXPECT_EQ(a->uint32Value(), c.u32v) << U8(c.text);
        EXPECT_EQ(a->uint64Value(), c.u64v) << U8(c.text);
        EXPECT_EQ(a->doubleValue(), c.dv) << U8(c.text);
        EXPECT_EQ(a->realValue(), c.dv) << U8(c.text);
        EXPECT_EQ(a->floatValue(), static_cast<float>(c.dv)) << U8(c.text);
        EXPECT_EQ(a->boolValue(), c.bv) << U8(c.text);
    }
    a->setFormattedValue(u"%d-%s", 7, u"x");
    EXPECT_EQ(U8(a->stringValue()), "7-x");
    // The text is "7-x", and the integer reader stops at the dash.
    EXPECT_EQ(a->intValue(), 7);
}

TEST(XmlElementValue, Binary)
{
    PoXmlElement* a = Leaf(nullptr, u"a", nullptr);
    TreeGuard guard(a);
    // Stepping by 7, which shares no factor with 256, makes any 256 bytes in a row distinct. The
    // buffer of 300 therefore holds every byte value, zero included.
    std::vector<u8> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<u8>(i * 7);
    for (u32 n : {1u, 2u, 3u, 10u, 11u, 300u}) {
        a->setBinaryValue(bytes.data(), n);
        // A binary value has no text form to point to, so the string reader gives null although a
        // value exists.
        EXPECT_EQ(a->stringValue(), nullptr);
        ASSERT_NE(a->value(), nullptr);
        u32 length = 0;
        // The caller owns the returned array and must free it with delete[].
        u8* out = a->binaryValue(&length);
        // This has to stop the test on a mismatch, since the memcmp below would otherwise read n
        // bytes from an array of another size.
        ASSERT_EQ(length, n);
        EXPECT_EQ(std::memcmp(out, bytes.data(), n), 0);
        delete[] out;
    }
    // Null data or a length of zero clears the value, whatever the other argument says.
    a->setBinaryValue(nullptr, 4);
    EXPECT_EQ(a->value(), nullptr);
    a->setBinaryValue(bytes.data(), 0);
    EXPECT_EQ(a->value(), nullptr);
    // The 7 is there to be overwritten: without a value the reader must return null and also set
    // the length to 0.
    u32 length = 7;
    EXPECT_EQ(a->binaryValue(&length), nullptr);
    EXPECT_EQ(length, 0u);
    // A string value decodes alike.
    a->setStringValue(u"AAEC");
    // In "AAEC" the characters stand for 0, 0, 4 and 2; their 24 bits regroup into the bytes 0, 1
    // and 2.
    u8* out = a->binaryValue(&length);
    ASSERT_EQ(length, 3u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 2);
    delete[] out;
}

TEST(XmlElementChildren, InsertRemoveAndLookups)
{
    PoXmlElement* a = Leaf(nullptr, u"a", nullptr);
    TreeGuard guard(a);
    PoXmlElement* b1 = Leaf(a, u"b", u"1");
    Leaf(a, u"c", u"x");
    PoXmlElement* b2 = Leaf(a, u"b", u"2");
    EXPECT_TRUE(a->children());
    EXPECT_EQ(a->numChildren(), 3u);
    EXPECT_EQ(a->numChildren(u"b"), 2u);
    EXPECT_EQ(a->numChildren(GetStringId(u"c")), 1u);
    EXPECT_EQ(a->numChildren(u"never-interned-tag-xyz"), 0u);
    // The index starts at 0 and counts matching tags only: b2 is the third child but the second b.
    EXPECT_EQ(a->nthTagElement(u"b", 1), b2);
    EXPECT_EQ(a->nthTagElement(u"b", 2), nullptr);
    // A script value stands for its text; a value that is not a string for the null text.
    EXPECT_EQ(a->numChildren(ScriptValue("b")), 2u);
    EXPECT_EQ(a->numChildren(ScriptValue(u"c")), 1u);
    EXPECT_EQ(a->numChildren(ScriptValue(3)), a->numChildren(static_cast<const WChar*>(nullptr)));
    EXPECT_EQ(a->nthTagElement(ScriptValue("b"), 1), b2);
    EXPECT_EQ(a->nthTagElement(ScriptValue("b"), 2), nullptr);
    EXPECT_EQ(a->nthTagElement(ScriptValue(), 0), a->nthTagElement(static_cast<const WChar*>(nullptr), 0));
    EXPECT_EQ(a->nthChild(0), b1);
    EXPECT_EQ(a->nthChild(3), nullptr);

    PoXmlElement* first = Leaf(nullptr, u"first", nullptr);
    // Positions refer to the list as it is at each call. After first goes in at 0 the order is
    // first, b, c, b, so position 2 puts mid between the first b and c. A position at or past the
    // end appends.
    a->insert(first, 0);
    PoXmlElement* mid = Leaf(nullptr, u"mid", nullptr);
    a->insert(mid, 2);
    PoXmlElement* last = Leaf(nullptr, u"last", nullptr);
    a->insert(last, a->numChildren());
    PoXmlElement* beyond = Leaf(nullptr, u"beyond", nullptr);
    a->insert(beyond, 100);
    EXPECT_EQ(Print(a), "<a><first></first><b>1</b><mid></mid><c>x</c><b>2</b><last></last><beyond></beyond></a>");

    PoXmlElement* stranger = Leaf(nullptr, u"s", nullptr);
    // Removing an element that is not a child fails and leaves it alone even with the release flag
    // set, so the caller still has to release it.
    EXPECT_EQ(a->removeChild(stranger, true), Error);
    stranger->deleteMe();
    // With the flag false the child is only unlinked: its sibling link is cleared and the caller
    // becomes responsible for it. With true, as below, it is released as well.
    EXPECT_EQ(a->removeChild(beyond, false), Ok);
    EXPECT_EQ(beyond->nextSibling(), nullptr);
    beyond->deleteMe();
    EXPECT_EQ(a->removeChild(first, true), Ok);
    // Taking out the last child must move the list's end back to b2, or the next append would link
    // to a released element.
    EXPECT_EQ(a->removeChild(last, true), Ok);
    Leaf(a, u"end", nullptr);  // appends after the new last child
    EXPECT_EQ(Print(a), "<a><b>1</b><mid></mid><c>x</c><b>2</b><end></end></a>");
    a->removeAllChildren();
    EXPECT_EQ(a->numChildren(), 0u);
    EXPECT_EQ(Print(a), "<a></a>");
}

TEST(XmlElementChildren, Iterator)
{
    PoXmlElement* a = Leaf(nullptr, u"a", nullptr);
    TreeGuard guard(a);
    PoXmlElement* b1 = Leaf(a, u"b", nullptr);
    PoXmlElement* c1 = Cdata(a, u"text");
    PoXmlElement* d = Leaf(a, u"d", nullptr);
    PoXmlElement* b2 = Leaf(a, u"b", nullptr);
    const WChar* longTag = u"abcdefghijklmnopqrstuvwxyz0123456789";  // 36 characters
    Leaf(a, longTag, nullptr);

    // A null filter lets every tag through, but cdata children are skipped until they are asked
    // for, so the text between b1 and d does not appear.
    PoXmlIterator* it = NewXmlIterator(a, nullptr);
    EXPECT_EQ(it->next(), b1);
    EXPECT_EQ(it->next(), d);
    EXPECT_EQ(it->next(), b2);
    EXPECT_NE(it->next(), nullptr);
    EXPECT_EQ(it->next(), nullptr);
    it->reset();
    it->setIncludeCdata(true);
    EXPECT_EQ(it->next(), b1);
    EXPECT_EQ(it->next(), c1);
    // A filter set in mid-walk takes effect from the current position: after c1 the iterator
    // passes over d and gives b2, without returning to b1.
    it->setTagFilter(u"b");
    EXPECT_EQ(it->next(), b2);
    EXPECT_EQ(it->next(), nullptr);
    // An empty filter lifts the restriction, just as a null one does at creation.
    it->setTagFilter(u"");
    it->reset();
    EXPECT_EQ(it->next(), b1);
    it->deleteMe();

    it = NewXmlIterator(static_cast<const PoXmlElement*>(a), longTag);
    EXPECT_EQ(it->next(), nullptr);  // tags longer than 31 characters never match
    it->deleteMe();
}

TEST(XmlElementAttributes, OrderReplaceAndNumbers)
{
    PoXmlElement* a = Leaf(nullptr, u"a", nullptr);
    TreeGuard guard(a);
    StringId x = GetStringId(u"x"), y = GetStringId(u"y"), z = GetStringId(u"z");
    EXPECT_FALSE(a->hasAttribute(x));
    EXPECT_EQ(a->attributeValue(x), nullptr);
    // The output pointers may be null, and an index past the end gives false.
    EXPECT_FALSE(a->nthAttribute(0, nullptr, nullptr));
    a->setAttribute(x, u"12");
    a->setAttribute(y, u"12x");
    a->setAttribute(z, u"-2.5");
    // Setting x again replaces its value in place: the count stays at 3 and x keeps index 0.
    a->setAttribute(x, u"13");
    EXPECT_EQ(a->numAttributes(), 3u);
    StringId name;
    const WChar* value = nullptr;
    ASSERT_TRUE(a->nthAttribute(0, &name, &value));
    EXPECT_EQ(name, x);
    EXPECT_EQ(U8(value), "13");
    EXPECT_FALSE(a->nthAttribute(3, &name, &value));
    u64 n = 0;
    // The result is true only if the whole text is a number that fits. For "12x" it is false
    // although 12 is still written, so callers must test the result and not the output.
    EXPECT_TRUE(a->uint64AttributeValue(x, &n));
    EXPECT_EQ(n, 13u);
    EXPECT_FALSE(a->uint64AttributeValue(y, &n));
    EXPECT_EQ(n, 12u);  // written even when not whole
    // This is 2 to the power 64, one more than the largest 64-bit value.
    a->setAttribute(y, u"18446744073709551616");
    EXPECT_FALSE(a->uint64AttributeValue(y, &n));  // beyond 64 bits
    double d = 0;
    EXPECT_TRUE(a->doubleAttributeValue(z, &d));
    EXPECT_EQ(d, -2.5);
    EXPECT_FALSE(a->doubleAttributeValue(GetStringId(u"missing"), &d));
    a->removeAttribute(y);
    EXPECT_EQ(Print(a), "<a x=\"13\" z=\"-2.5\"></a>");
    a->removeAllAttributes();
    EXPECT_EQ(a->numAttributes(), 0u);
    a->setAttribute(y, u"again");
    EXPECT_EQ(Print(a), "<a y=\"again\"></a>");
}

// Replacing a value: longer, shorter, then from a part of the value itself; the order stays.
TEST(XmlElementAttributes, ReplacedValuesOfEveryLength)
{
    PoXmlElement* a = Leaf(nullptr, u"a", nullptr);
    TreeGuard guard(a);
    StringId x = GetStringId(u"x"), y = GetStringId(u"y");
    a->setAttribute(x, u"ab");
    a->setAttribute(y, u"1");
    a->setAttribute(x, u"a much longer value than before");
    EXPECT_EQ(Print(a), "<a x=\"a much longer value than before\" y=\"1\"></a>");
    a->setAttribute(x, u"short");
    EXPECT_EQ(Print(a), "<a x=\"short\" y=\"1\"></a>");
    // From "short" the source starts at its third unit, so the new value "ort" is read out of the
    // text it replaces.
    a->setAttribute(x, a->attributeValue(x) + 2);
    a->setAttribute(y, a->attributeValue(y));
    EXPECT_EQ(Print(a), "<a x=\"ort\" y=\"1\"></a>");
    // An empty value keeps the attribute, which prints as y=""; only removal takes it out.
    a->setAttribute(y, u"");
    a->removeAttribute(x);
    EXPECT_EQ(Print(a), "<a y=\"\"></a>");
}

// The depth counts levels below the start: 0 looks at the start element alone, 1 adds its
// children, and -1 sets no limit.
struct StringSearch
{
    const WChar* tag;
    int depth;
    const char* expected;
};

// searchTreeForStringValue from root for each case ("(null)" for no element).
void ExpectStringSearches(const PoXmlElement* root, std::initializer_list<StringSearch> cases)
{
    for (const StringSearch& c : cases)
        EXPECT_EQ(U8(root->searchTreeForStringValue(c.tag, c.depth)), c.expected) << U8(c.tag) << " " << c.depth;
}

TEST(XmlElementSearch, DepthAndReaders)
{
    // <r><n></n><m>12x</m><k><d>2.5</d><deep><n>7</n></deep></k></r>
    PoXmlElement* r = Leaf(nullptr, u"r", nullptr);
    TreeGuard guard(r);
    Leaf(r, u"n", nullptr);
    Leaf(r, u"m", u"12x");
    PoXmlElement* k = Leaf(r, u"k", nullptr);
    Leaf(k, u"d", u"2.5");
    PoXmlElement* deep = Leaf(k, u"deep", nullptr);
    PoXmlElement* n7 = Leaf(deep, u"n", u"7");

    // An element found without a value gives the empty text, while no match gives null. The
    // unlimited search for n therefore ends at the first, valueless n and returns "" instead of
    // going on to the 7.
    ExpectStringSearches(r, {
                                {u"r", 0, ""},
                                {u"m", 0, "(null)"},
                                {u"m", 1, "12x"},
                                {u"d", 1, "(null)"},
                                {u"d", 2, "2.5"},
                                {u"d", -1, "2.5"},
                                {u"nothing", -1, "(null)"},
                                {u"n", -1, ""},
                            });

    // The 99 shows that the output is written: the valueless n counts as found and reads as 0.
    u64 v = 99;
    EXPECT_TRUE(r->searchTreeForNumericValue(u"n", &v, -1));  // the first n has no value
    EXPECT_EQ(v, 0u);
    // A match alone is not enough: "12x" is not wholly a number, so the numeric search reports
    // failure.
    EXPECT_FALSE(r->searchTreeForNumericValue(u"m", &v, -1));
    EXPECT_FALSE(r->searchTreeForNumericValue(u"absent", &v, -1));
    // Starting from k leaves the valueless n outside the searched subtree, so the first match is
    // now the 7.
    EXPECT_TRUE(k->searchTreeForNumericValue(u"n", &v, -1));
    EXPECT_EQ(v, 7u);
    double d = 0;
    EXPECT_TRUE(r->searchTreeForDoubleNumericValue(u"d", &d, -1));
    EXPECT_EQ(d, 2.5);
    EXPECT_FALSE(r->searchTreeForDoubleNumericValue(u"m", &d, -1));
    EXPECT_EQ(r->searchTreeForXmlElement(u"deep", -1), deep);
    EXPECT_EQ(r->searchTreeForXmlElement(u"deep", 1), nullptr);
    EXPECT_EQ(k->searchTreeForXmlElement(u"n", 2), n7);
}

// More pending elements than the walk keeps on its own stack: the order stays pre-order (an
// element's subtree before its next sibling) and the first match in it is found.
TEST(XmlElementSearch, WideAndDeepTreesKeepPreOrder)
{
    PoXmlElement* r = Leaf(nullptr, u"r", nullptr);
    TreeGuard guard(r);
    PoXmlElement* first = Leaf(r, u"c", nullptr);
    // The chain of d elements starts at first, after its 150 w children, so the deep target lies
    // below a wide level as well as at the end of a long chain.
    PoXmlElement* nested = first;
    for (int i = 0; i < 150; ++i)
        Leaf(first, u"w", nullptr);
    for (int i = 0; i < 100; ++i)
        nested = Leaf(nested, u"d", nullptr);
    Leaf(nested, u"target", u"deep");
    // These siblings are still waiting while the walk is inside first. The deep target must be
    // found before the one among them.
    for (int i = 0; i < 200; ++i)
        Leaf(r, u"s", nullptr);
    PoXmlElement* last = Leaf(r, u"target", u"sibling");
    Leaf(r, u"only", u"end");
    EXPECT_EQ(U8(r->searchTreeForStringValue(u"target", -1)), "deep");
    // With a limit of 1 the deep target is out of reach, so the sibling is the first match.
    EXPECT_EQ(r->searchTreeForXmlElement(u"target", 1), last);
    EXPECT_EQ(U8(r->searchTreeForStringValue(u"only", -1)), "end");
    EXPECT_EQ(U8(r->searchTreeForStringValue(u"only", 0)), "(null)");
    EXPECT_EQ(r->searchTreeForXmlElement(u"absent-tag-never-made", -1), nullptr);
}

// A chain 100 levels deep with a later sibling at every level: the walk finishes each subtree
// before the sibling after it, at every depth and within a depth limit, also past the levels it
// keeps on its own stack. Pre-order: r, d1 ... d100, bottom, s100, s99 ... s1, end.
TEST(XmlElementSearch, DeepChainWithSiblingsAtEveryLevelKeepsPreOrder)
{
    constexpr int kLevels = 100;
    PoXmlElement* r = Leaf(nullptr, u"r", nullptr);
    TreeGuard guard(r);
    // d[0] is the root and d[k] lies k levels below it, so bottom ends up at level 101.
    std::vector<PoXmlElement*> d{r};
    for (int k = 1; k <= kLevels; ++k)
        d.push_back(Leaf(d.back(), u"d", nullptr));
    PoXmlElement* bottom = Leaf(d.back(), u"bottom", u"b");
    std::vector<PoXmlElement*> s(kLevels + 1, nullptr);
    for (int k = kLevels; k >= 1; --k) {
        const std::string digits = std::to_string(k);
        const std::u16string value(digits.begin(), digits.end());
        // s[k] is added after d[k] under the same parent, which puts it at level k and behind the
        // whole subtree of d[k]. Its value is its own level, so a search result tells where it was
        // found.
        s[k] = Leaf(d[k - 1], u"s", value.c_str());
    }
    PoXmlElement* end = Leaf(r, u"end", u"e");

    // The first s in pre-order is the deepest one within the limit: a depth of 5 reaches s5 but
    // not s6, so the answer is "5", and without a limit it is "100". The element bottom needs a
    // limit of 101.
    ExpectStringSearches(r, {
                                {u"s", -1, "100"},
                                {u"s", 1, "1"},
                                {u"s", 5, "5"},
                                {u"s", 64, "64"},
                                {u"s", 65, "65"},
                                {u"end", -1, "e"},
                                {u"end", 1, "e"},
                                {u"bottom", -1, "b"},
                                {u"bottom", kLevels, "(null)"},
                                {u"bottom", kLevels + 1, "b"},
                                {u"s", 0, "(null)"},
                            });

    const StringId keys[] = {GetStringId(u"end"), GetStringId(u"s"), GetStringId(u"bottom"), GetStringId(u"r"),
                             GetStringId(u"absent-key")};
    const PoXmlElement* found[5];
    // One call looks up all the keys, and each result slot gets the first match for the key at the
    // same index, or null. The start element itself can match, as r does.
    r->searchTreeForXmlElements(keys, 5, found, -1);
    EXPECT_EQ(found[0], end);
    EXPECT_EQ(found[1], s[kLevels]);
    EXPECT_EQ(found[2], bottom);
    EXPECT_EQ(found[3], r);
    EXPECT_EQ(found[4], nullptr);
    // The array is reused, so the null for bottom also shows that slots without a match are
    // overwritten and do not keep an earlier result.
    r->searchTreeForXmlElements(keys, 5, found, 3);
    EXPECT_EQ(found[0], end);
    EXPECT_EQ(found[1], s[3]);
    EXPECT_EQ(found[2], nullptr);
    EXPECT_EQ(d[2]->searchTreeForXmlElement(u"end", -1), nullptr);  // the walk stays below its start
    EXPECT_EQ(d[2]->searchTreeForXmlElement(u"s", -1), s[kLevels]);
    // The limit is measured from the start element: one level below d[2] lie d[3] and s[3].
    EXPECT_EQ(d[2]->searchTreeForXmlElement(u"s", 1), s[3]);
}

TEST(XmlElementSearch, BinaryValues)
{
    PoXmlElement* r = Leaf(nullptr, u"r", nullptr);
    TreeGuard guard(r);
    Leaf(r, u"bin", nullptr);  // no value: the search goes on
    PoXmlElement* holder = Leaf(r, u"h", nullptr);
    const u8 bytes[] = {1, 2, 3, 4};
    AddBinarySubElement(holder, u"bin", bytes, 4);
    u32 length = 0;
    u8* out = r->searchTreeForBinaryValue(u"bin", &length, -1);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(std::memcmp(out, bytes, 4), 0);
    delete[] out;
    u8 fixed[4] = {};
    // The stored size must equal the requested one exactly. A request for 3 of the 4 bytes fails
    // and leaves the buffer untouched, instead of copying a part.
    EXPECT_FALSE(r->searchTreeForFixedSizeBinaryValue(u"bin", fixed, 3, -1));
    EXPECT_EQ(fixed[0], 0);
    EXPECT_TRUE(r->searchTreeForFixedSizeBinaryValue(u"bin", fixed, 4, -1));
    EXPECT_EQ(std::memcmp(fixed, bytes, 4), 0);
    // The limit of 1 reaches only the valueless element, so the result is null and the length is
    // set to 0.
    EXPECT_EQ(r->searchTreeForBinaryValue(u"bin", &length, 1), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(XmlElementSearch, Triples)
{
    PoXmlElement* r = Leaf(nullptr, u"r", nullptr);
    TreeGuard guard(r);
    PoXmlElement* t = Leaf(r, u"t", nullptr);
    struct Case
    {
        const WChar* text;
        bool ok;
    };
    // The brackets are optional, spaces may follow the commas and text after the third number is
    // ignored. Fewer than three numbers make the read fail.
    const Case cases[] = {{u"(1,2,3)", true}, {u"1,2,3", true}, {u"1, 2, 3 tail", true}, {u"1,2", false}, {u"", false}};
    for (const Case& c : cases) {
        t->setStringValue(c.text);
        // The nines reveal a partial write: for "1,2" the first component must still be 9,
        // although a 1 could be read.
        Triple v(9, 9, 9);
        EXPECT_EQ(r->searchTreeForTripleValue(u"t", &v, -1), c.ok) << U8(c.text);
        EXPECT_EQ(v.x(), c.ok ? 1 : 9);
        EXPECT_EQ(v.z(), c.ok ? 3 : 9);
        Triple w(9, 9, 9);
        EXPECT_EQ(t->tripleValue(&w), c.ok);
        EXPECT_EQ(w.y(), c.ok ? 2 : 9);
    }
}

TEST(XmlElementChecksum, GoldenValuesAndSkippedElements)
{
    // <a x="1"><b>v</b>w</a>: a, x, 1, b, v, w as UTF-16LE.
    PoXmlElement* a = Leaf(nullptr, u"a", u"w");
    TreeGuard guard(a);
    a->setAttribute(GetStringId(u"x"), u"1");
    Leaf(a, u"b", u"v");
    // The literal pins the algorithm itself, while the comparison below derives the same number
    // with zlib from the bytes in the order they enter. The own value w comes last, after the
    // child, as in the printed form.
    EXPECT_EQ(a->checksum(0), 0x0fcdcea7u);
    const u8 bytes[] = {'a', 0, 'x', 0, '1', 0, 'b', 0, 'v', 0, 'w', 0};
    EXPECT_EQ(a->checksum(0), static_cast<u32>(crc32(0, bytes, sizeof bytes)));

    u32 before = a->checksum(0);
    // An element with this tag is left out together with everything under it, so a checksum can be
    // stored inside the tree it covers. Asked for its own checksum, it returns the starting value
    // unchanged.
    PoXmlElement* mark = Leaf(nullptr, u"txmlChecksum", u"12345");
    a->insert(mark, 1);
    Leaf(mark, u"inner", u"ignored");
    EXPECT_EQ(a->checksum(0), before);
    EXPECT_EQ(mark->checksum(77), 77u);
    // Non-ASCII units enter as two bytes each, low byte first.
    PoXmlElement* r = Leaf(nullptr, u"r", nullptr);
    TreeGuard guardR(r);
    // The two units enter as e9 00 and ac 20.
    r->setAttribute(GetStringId(u"k"), u"\u00e9\u20ac");
    EXPECT_EQ(r->checksum(0), 0x7bcf6b82u);
    // Values and order matter.
    Leaf(a, u"c", u"1");
    EXPECT_NE(a->checksum(0), before);
}

TEST(XmlElementChecksum, DeepTreesAndLongTextsInDocumentOrder)
{
    // A chain 40 elements deep, each with an attribute; the innermost value is 3,000 units long.
    // Tags and attributes enter as each element opens, values as it closes.
    constexpr int Depth = 40;
    std::u16string expected;
    std::vector<std::u16string> values;
    PoXmlElement* root = nullptr;
    PoXmlElement* parent = nullptr;
    for (int i = 0; i < Depth; ++i) {
        const std::u16string tag = u"t" + std::u16string(1, static_cast<char16_t>(u'A' + i));
        // The outer values run through lengths 0, 1 and 2, so empty values occur among them too.
        const std::u16string value = i == Depth - 1 ? std::u16string(3000, u'\u00e9') : std::u16string(i % 3, u'v');
        PoXmlElement* e = Leaf(parent, tag.c_str(), value.c_str());
        e->setAttribute(GetStringId(u"k"), u"\u20ac1");
        // Only the opening part is collected here. The values are kept aside, because each enters
        // the checksum after everything nested inside its element.
        expected += tag + u"k\u20ac1";
        values.push_back(value);
        if (!root)
            root = e;
        parent = e;
    }
    TreeGuard guard(root);
    // Elements close from the innermost outwards, so the values follow in reverse order of
    // creation.
    for (auto v = values.rbegin(); v != values.rend(); ++v)
        expected += *v;
    std::vector<u8> bytes;
    for (char16_t unit : expected) {
        bytes.push_back(static_cast<u8>(unit & 0xff));
        bytes.push_back(static_cast<u8>(unit >> 8));
    }
    // A start value other than 0 checks that it is handed on as the running CRC.
    const u32 seed = 0x12345678;
    EXPECT_EQ(root->checksum(seed), static_cast<u32>(crc32(seed, bytes.data(), static_cast<uInt>(bytes.size()))));
}

TEST(XmlElementCopy, CopyAndSwap)
{
    PoXmlElement* src = Leaf(nullptr, u"s", u"top");
    TreeGuard guardS(src);
    src->setAttribute(GetStringId(u"x"), u"1");
    PoXmlElement* b = Leaf(src, u"b", u"1");
    b->setAttribute(GetStringId(u"y"), u"2");
    const u8 bytes[] = {1, 2};
    AddBinarySubElement(src, u"bin", bytes, 2);
    Cdata(src, u"text");

    PoXmlElement* dst = Leaf(nullptr, u"d", nullptr);
    TreeGuard guardD(dst);
    Leaf(dst, u"old", nullptr);
    // The copy takes over the source's tag and string value and adds the copied children behind
    // those the target already has. The printed result shows neither the attributes x and y nor
    // the bytes of bin.
    dst->copyElement(__FILE__, __LINE__, src);
    EXPECT_EQ(Print(dst), "<s><old></old><b>1</b><bin></bin>texttop</s>");

    PoXmlElement* p = Leaf(nullptr, u"p", u"pv");
    TreeGuard guardP(p);
    p->setAttribute(GetStringId(u"pa"), u"1");
    Leaf(p, u"pc", nullptr);
    PoXmlElement* q = Leaf(nullptr, u"q", nullptr);
    TreeGuard guardQ(q);
    const u8 more[] = {7};
    q->setBinaryValue(more, 1);
    // Tag, value and children change places, while attributes stay with their element: p becomes q
    // in name and content but keeps pa. The single byte 7 prints as "Bw==".
    p->swap(q);
    EXPECT_EQ(Print(p), "<q pa=\"1\">Bw==</q>");
    EXPECT_EQ(Print(q), "<p><pc></pc>pv</p>");
    // The append must land behind pc, which holds only if the end of the child list moved along
    // with the children.
    Leaf(q, u"after", nullptr);
    EXPECT_EQ(Print(q), "<p><pc></pc><after></after>pv</p>");
}

// A copy makes each child and copies it whole before the next child, so the free list's elements
// go to the copies in document order; the copied tree keeps every tag, value and child order.
TEST(XmlElementCopy, CopiesTakeFreeElementsInDocumentOrder)
{
    ClearXmlElementFreeList();
    PoXmlElement* src = Leaf(nullptr, u"r", u"rv");
    TreeGuard guardS(src);
    PoXmlElement* a = Leaf(src, u"a", nullptr);
    Leaf(a, u"a1", u"1");
    Leaf(Leaf(a, u"a2", u"2"), u"a21", u"21");
    Leaf(src, u"b", u"a value long enough for the heap");
    Leaf(Leaf(src, u"c", nullptr), u"c1", nullptr);
    const char* const printed = "<r><a><a1>1</a1><a2><a21>21</a21>2</a2></a><b>a value long enough for the heap</b>"
                                "<c><c1></c1></c>rv</r>";
    ASSERT_EQ(Print(src), printed);

    // The target is made before the spare elements, so it is not one of them and they serve the
    // copied descendants alone.
    PoXmlElement* dst = NewXmlElement();
    TreeGuard guardD(dst);
    // One for each descendant of the source: a, a1, a2, a21, b, c and c1.
    constexpr int kCopies = 7;
    PoXmlElement* spare[kCopies];
    // All the spares must exist before the first is released. Releasing each at once would hand
    // the same element out again and leave a single one on the list.
    for (PoXmlElement*& e : spare)
        e = NewXmlElement();
    for (PoXmlElement* e : spare)
        e->deleteMe();
    ASSERT_EQ(XmlElementFreeListSize(), static_cast<size_t>(kCopies));

    dst->copyElement(__FILE__, __LINE__, src);
    EXPECT_EQ(Print(dst), printed);
    EXPECT_EQ(XmlElementFreeListSize(), 0u);
    // Pre-order over the copies (the root is dst itself): the last released comes first.
    std::vector<PoXmlElement*> order;
    // A pre-order walk with its own stack: the children are pushed in reverse so that the first
    // child is on top and its subtree is finished before the next sibling.
    std::vector<PoXmlElement*> pending{dst};
    while (!pending.empty()) {
        PoXmlElement* e = pending.back();
        pending.pop_back();
        if (e != dst)
            order.push_back(e);
        std::vector<PoXmlElement*> kids;
        for (PoXmlElement* k = e->firstChild(); k; k = k->nextSibling())
            kids.push_back(k);
        pending.insert(pending.end(), kids.rbegin(), kids.rend());
    }
    ASSERT_EQ(order.size(), static_cast<size_t>(kCopies));
    // The list hands out the last released element first, so copy 0 is spare[6] and copy 6 is
    // spare[0].
    for (int i = 0; i < kCopies; ++i)
        EXPECT_EQ(order[i], spare[kCopies - 1 - i]) << "copy " << i << " in document order";
}

TEST(XmlElementLifecycle, FreeListRecyclesAndRetags)
{
    // Elements released by earlier tests may still be on the list, so the counts mean something
    // only after it has been cleared.
    ClearXmlElementFreeList();
    EXPECT_EQ(XmlElementFreeListSize(), 0u);
    PoXmlElement* a = Leaf(nullptr, u"a", u"a long value for the heap");
    a->setAttribute(GetStringId(u"x"), u"1");
    Leaf(Leaf(a, u"b", u"short"), u"c", nullptr);
    a->deleteMe();
    EXPECT_EQ(XmlElementFreeListSize(), 3u);
    // The released element is still readable here because it waits on the list; the check must
    // come before the list is cleared.
    EXPECT_FALSE(a->isLive());
    PoXmlElement* again = NewXmlElement();
    EXPECT_EQ(XmlElementFreeListSize(), 2u);
    EXPECT_TRUE(again->isLive());
    // A recycled element must show nothing of its former tag, children, attributes or value.
    EXPECT_EQ(again->tag(), nullptr);
    EXPECT_EQ(again->numChildren(), 0u);
    EXPECT_EQ(again->numAttributes(), 0u);
    EXPECT_EQ(again->stringValue(), nullptr);
    again->deleteMe();
    ClearXmlElementFreeList();
    EXPECT_EQ(XmlElementFreeListSize(), 0u);

    // The value is built from a printf-style format. The typed null says that there is no parent,
    // so the result is a root; with a parent, as below, the new element is added to it.
    PoXmlElement* made = NewXmlElement(static_cast<PoXmlElement*>(nullptr), u"n", u"%llu", 12345678901234ull);
    TreeGuard guard(made);
    EXPECT_EQ(Print(made), "<n>12345678901234</n>");
    NewXmlElement(made, GetStringId(u"m"), u"%s", u"x");
    EXPECT_EQ(Print(made), "<n><m>x</m>12345678901234</n>");
}

// A released tree joins the free list element by element in release order (the root, then the
// descendants depth first), so the last released is reused first.
TEST(XmlElementLifecycle, ReleasedTreeIsReusedLastFirst)
{
    ClearXmlElementFreeList();
    PoXmlElement* a = Leaf(nullptr, u"a", nullptr);
    PoXmlElement* b = Leaf(a, u"b", nullptr);
    PoXmlElement* c = Leaf(b, u"c", nullptr);
    PoXmlElement* d = Leaf(a, u"d", nullptr);
    a->deleteMe();
    EXPECT_EQ(XmlElementFreeListSize(), 4u);
    PoXmlElement* reused[4];
    // Each new element is kept, not released, so the four calls empty the list and reveal its
    // order.
    for (PoXmlElement*& e : reused)
        e = NewXmlElement();
    EXPECT_EQ(reused[0], d);
    EXPECT_EQ(reused[1], c);
    EXPECT_EQ(reused[2], b);
    EXPECT_EQ(reused[3], a);
    EXPECT_EQ(XmlElementFreeListSize(), 0u);
    for (PoXmlElement* e : reused)
        e->deleteMe();
    ClearXmlElementFreeList();
}

// Each statement runs in a child process that is expected to die, so the parent's elements and
// free list are unaffected. The empty pattern accepts any message.
TEST(XmlElementLifecycleDeathTest, ReleasedElementsStop)
{
    EXPECT_DEATH(
        {
            PoXmlElement* a = NewXmlElement();
            a->deleteMe();
            a->deleteMe();
        },
        "");
    // Linking a released element into a live tree must stop the process too, since the list could
    // hand the same element out again.
    EXPECT_DEATH(
        {
            PoXmlElement* a = NewXmlElement();
            PoXmlElement* b = NewXmlElement();
            b->deleteMe();
            a->appendChild(b);
        },
        "");
}

TEST(XmlElementDeep, WalksDoNotRecurse)
{
    // At this depth a recursive walk would need 200,000 nested calls, more than a usual thread
    // stack holds.
    constexpr int kDepth = 200000;
    PoXmlElement* root = Leaf(nullptr, u"l", nullptr);
    PoXmlElement* at = root;
    for (int i = 0; i < kDepth; ++i)
        at = Leaf(at, u"l", nullptr);
    at->setStringValue(u"bottom");
    Leaf(at, u"leaf", u"x");

    StringSink sink;
    root->printToSink(sink, true, true, false);
    const std::u16string& text = sink.text_;
    // There are kDepth + 1 elements with the tag l, the root included, each adding the seven units
    // of "<l></l>".
    EXPECT_EQ(text.size(), (kDepth + 1) * std::strlen("<l></l>") + std::strlen("<leaf>x</leaf>bottom"));
    EXPECT_EQ(text.substr(0, 6), u"<l><l>");
    // Skipping three units per start tag leads to the innermost content, where the child leaf
    // comes before the value "bottom". The 24 units are those 20 plus the first end tag.
    EXPECT_EQ(text.substr(3 * (kDepth + 1), 24), u"<leaf>x</leaf>bottom</l>");

    EXPECT_NE(root->checksum(0), 0u);
    EXPECT_EQ(U8(root->searchTreeForStringValue(u"leaf", -1)), "x");

    PoXmlElement* copy = NewXmlElement();
    copy->copyElement(__FILE__, __LINE__, root);
    // Equal checksums stand for equal trees here, which is possible since no element has an
    // attribute or a binary value.
    EXPECT_EQ(copy->checksum(0), root->checksum(0));
    PoXmlElement* merged = NewXmlElement();
    // The merge target gets the root's tag beforehand, because the tag enters the checksum
    // compared below.
    merged->setTag(u"l");
    MergeXmlTrees(__FILE__, __LINE__, merged, root);
    EXPECT_EQ(merged->checksum(0), root->checksum(0));
    // Releasing walks the whole depth as well, so these calls are part of the test.
    merged->deleteMe();
    copy->deleteMe();
    root->deleteMe();
    ClearXmlElementFreeList();
}

}  // namespace
