/*
 * Exercises the XML helpers: entity escaping and unescaping, typed child elements, slash-separated
 * paths, colour parsing, subtree filters, error elements, tree merging and printing into buffer
 * chains. The tree tests build a small tree with Leaf, call a helper and mostly compare the print
 * of the whole tree, so an unwanted change elsewhere in it shows up too. Tests share no trees: a
 * root is either put under a TreeGuard or deleted by hand with deleteMe. The chain tests read
 * their results through ChainText, which also deletes the chain.
 */
#include "LogApi/Log.h"
#include "TestLogCapture.h"
#include "Math/Triple.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/PoxXmlSimpleXPathFilter.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Appends the new element last under parent, so children print in the order of the Leaf calls. A
// null parent gives a detached root that the caller has to release. A null value leaves
// setStringValue uncalled, which is how elements without text are made.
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

std::u16string Unescaped(const std::u16string& text)
{
    std::u16string copy = text;
    XmlEntityUnescapeInPlace(copy.data());
    // Reading through c_str() stops at the terminator the unescaper wrote. "&lt;" leaves "<" in a
    // string whose size() is still 4, and copying it whole would keep the leftovers.
    return std::u16string(copy.c_str());
}

// XML 1.0, section 4.6: the predefined entities.
struct Reference
{
    // Bare name; the tests add the ampersand and semicolon where a full reference is needed.
    const char16_t* name;
    char16_t character;
};
const Reference kXmlPredefined[] = {
    {u"lt", 0x3C}, {u"gt", 0x3E}, {u"amp", 0x26}, {u"apos", 0x27}, {u"quot", 0x22},
};

// HTML 4.01 character entity references (Latin-1 and special sets) that the unescaper knows.
const Reference kHtml4[] = {
    {u"iexcl", 161},  {u"cent", 162},   {u"pound", 163},  {u"yen", 165},    {u"brvbar", 166}, {u"sect", 167},
    {u"copy", 169},   {u"laquo", 171},  {u"reg", 174},    {u"deg", 176},    {u"micro", 181},  {u"middot", 183},
    {u"raquo", 187},  {u"iquest", 191}, {u"Agrave", 192}, {u"Aacute", 193}, {u"Acirc", 194},  {u"Atilde", 195},
    {u"Auml", 196},   {u"Aring", 197},  {u"AElig", 198},  {u"Ccedil", 199}, {u"Egrave", 200}, {u"Eacute", 201},
    {u"Ecirc", 202},  {u"Euml", 203},   {u"Igrave", 204}, {u"Iacute", 205}, {u"Icirc", 206},  {u"Iuml", 207},
    {u"ETH", 208},    {u"Ntilde", 209}, {u"Ograve", 210}, {u"Oacute", 211}, {u"Ocirc", 212},  {u"Otilde", 213},
    {u"Ouml", 214},   {u"times", 215},  {u"Oslash", 216}, {u"Ugrave", 217}, {u"Uacute", 218}, {u"Ucirc", 219},
    {u"Uuml", 220},   {u"Yacute", 221}, {u"THORN", 222},  {u"szlig", 223},  {u"agrave", 224}, {u"aacute", 225},
    {u"acirc", 226},  {u"atilde", 227}, {u"auml", 228},   {u"aring", 229},  {u"aelig", 230},  {u"ccedil", 231},
    {u"egrave", 232}, {u"eacute", 233}, {u"ecirc", 234},  {u"euml", 235},   {u"igrave", 236}, {u"iacute", 237},
    {u"icirc", 238},  {u"iuml", 239},   {u"eth", 240},    {u"ntilde", 241}, {u"ograve", 242}, {u"oacute", 243},
    {u"ocirc", 244},  {u"otilde", 245}, {u"ouml", 246},   {u"divide", 247}, {u"oslash", 248}, {u"ugrave", 249},
    {u"uacute", 250}, {u"ucirc", 251},  {u"uuml", 252},   {u"yacute", 253}, {u"thorn", 254},  {u"yuml", 255},
    {u"lsquo", 8216}, {u"rsquo", 8217}, {u"ldquo", 8220}, {u"rdquo", 8221}, {u"euro", 8364},  {u"trade", 8482},
};

TEST(XmlEntities, PredefinedBothWays)
{
    for (const Reference& r : kXmlPredefined) {
        const std::u16string character(1, r.character);
        const std::u16string entity = std::u16string(u"&").append(r.name).append(u";");
        WChar out[16];
        // The returned length leaves out the terminator: 4 for "&lt;", 6 for "&apos;".
        EXPECT_EQ(XmlEntityEscape(out, 16, character.c_str()), entity.size());
        EXPECT_EQ(U8(out), U8(entity));
        EXPECT_EQ(U8(Unescaped(entity)), U8(character));
        EXPECT_EQ(XmlNamedEntityCharacter(r.name, std::char_traits<char16_t>::length(r.name)), r.character);
    }
}

TEST(XmlEntities, Html4ReferencesUnescape)
{
    // Pins the table size, so a row lost in an edit fails here instead of quietly shortening the
    // loop below.
    EXPECT_EQ(ZAMTA_ARRAY_COUNT(kHtml4), 84u);
    for (const Reference& r : kHtml4) {
        // The x and y show that the neighbours of a reference survive. Both unescapers, in place
        // and to a buffer, have to give the same text.
        const std::u16string entity = u"x&" + std::u16string(r.name) + u";y";
        EXPECT_EQ(Unescaped(entity), std::u16string(u"x") + r.character + u"y") << U8(r.name);
        WChar out[16];
        XmlEntityUnescape(out, 16, entity.c_str());
        EXPECT_EQ(std::u16string(out), std::u16string(u"x") + r.character + u"y") << U8(r.name);
    }
    // The one name beyond HTML 4.
    EXPECT_EQ(U8(Unescaped(u"&sharp;")), "#");
    // Names are matched in full and by case.
    EXPECT_EQ(U8(Unescaped(u"&Copy; &copyx; &cop;")), "&Copy; &copyx; &cop;");
    // Characters outside the table are not escaped.
    WChar out[16];
    XmlEntityEscape(out, 16, u"\u00e9\u20ac");
    EXPECT_EQ(std::u16string(out), u"\u00e9\u20ac");
}

TEST(XmlEntities, UnescapeInPlace)
{
    // "&amp;amp;" has to end as "&amp;": the result of a replacement is not scanned again.
    std::u16string text = u"a &lt;b&gt; &amp;amp; &#65;&#x42;";
    // The result is true here, where references were replaced, and false below, where the text
    // comes back unchanged.
    EXPECT_TRUE(XmlEntityUnescapeInPlace(text.data()));
    EXPECT_EQ(U8(text.c_str()), "a <b> &amp; AB");
    std::u16string unknown = u"&foo; & x";
    EXPECT_FALSE(XmlEntityUnescapeInPlace(unknown.data()));
    EXPECT_EQ(U8(unknown.c_str()), "&foo; & x");

    struct Case
    {
        const char16_t* in;
        std::u16string out;
    };
    // Values above 0xFFFF become two UTF-16 units, and values beyond 0x10FFFF become U+FFFD. Zero,
    // an upper-case X and a reference without digits leave the text alone. Reading stops at the
    // first character that is no digit, but the reference still runs to its semicolon, so
    // "&#65abc;" gives "A". 55357 is 0xD83D and 56832 is 0xDE00, which side by side are the
    // surrogate pair of U+1F600.
    const Case cases[] = {
        {u"&#x1F600;", u"\U0001F600"},
        {u"&#65536;", u"\U00010000"},
        {u"&#x10FFFF;", u"\U0010FFFF"},
        {u"&#x110000;", u"\uFFFD"},
        {u"&#99999999999;", u"\uFFFD"},
        {u"&#xFFFF;", std::u16string(1, 0xFFFF)},
        {u"&#55357;&#56832;", u"\U0001F600"},  // two halves written separately stay as they are
        {u"&#0;", u"&#0;"},
        {u"&#X41;", u"&#X41;"},
        {u"&#;", u"&#;"},
        {u"&#65abc;", u"A"},
        {u"&#xe9;&#XE9", u"\u00e9&#XE9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Unescaped(c.in), c.out) << U8(c.in);
}

TEST(XmlEntities, UnescapeToBuffer)
{
    TestLogCapture capture;
    WChar out[64];
    // The buffer form differs from the in-place form, which leaves an unknown reference as it is:
    // here the whole "&foo;" becomes one '*', giving length 3, and a line is logged.
    EXPECT_EQ(XmlEntityUnescape(out, 64, u"x&foo;y"), 3u);
    EXPECT_EQ(U8(out), "x*y");
    ASSERT_EQ(capture.lines.size(), 1u);
    // The message quotes the input from the ampersand onwards, so the y after the reference is in
    // it.
    EXPECT_EQ(capture.narrowLines(true)[0], "Xml 3 XmlEntityUnescape - unknown entity escape '&foo;y' encountered\n");
    XmlEntityUnescape(out, 64, u"x & y");
    EXPECT_EQ(U8(out), "x & y");
    XmlEntityUnescape(out, 64, u"&lt;&#x1F600;");
    EXPECT_EQ(std::u16string(out), u"<\U0001F600");
    // count bounds the output: count - 1 characters and the terminator.
    EXPECT_EQ(XmlEntityUnescape(out, 3, u"abcdef"), 2u);
    EXPECT_EQ(U8(out), "ab");
    EXPECT_EQ(XmlEntityUnescape(out, 2, u"a&#x1F600;"), 1u);  // a pair does not fit
    EXPECT_EQ(U8(out), "a");
}

TEST(XmlEntities, EscapeLimits)
{
    WChar out[32];
    for (size_t count = 0; count < 8; ++count) {
        // The marker tells an untouched buffer from an emptied one: count 0 must not write at all,
        // while sizes that are too small must still write a terminator.
        out[0] = u'?';
        size_t n = XmlEntityEscape(out, count, u"<");
        if (count == 0) {
            EXPECT_EQ(n, 0u);
            EXPECT_EQ(out[0], u'?');
        } else if (count <= 5) {
            // An entity is written whole or not at all. "&lt;" and its terminator take five units,
            // yet it is accepted only from count 6, so a buffer for it needs one spare unit.
            EXPECT_EQ(n, 0u) << count;
            EXPECT_EQ(out[0], 0);
        } else {
            EXPECT_EQ(U8(out), "&lt;") << count;
        }
    }
    EXPECT_EQ(XmlEntityEscape(out, 4, u"abcdef"), 3u);
    EXPECT_EQ(U8(out), "abc");
    // A null buffer with count 0 measures the result, whereas a real buffer with count 0 gave 0
    // above. The length here is 1 + 9 + 6 + 1 + 6 = 23.
    EXPECT_EQ(XmlEntityEscape(nullptr, 0, u"a&amp;\"b'"), std::u16string(u"a&amp;amp;&quot;b&apos;").size());
    // This escaper also escapes the ampersand of an existing reference, so running it on text that
    // is already escaped escapes it twice.
    XmlEntityEscape(out, 32, u"&amp;");
    EXPECT_EQ(U8(out), "&amp;amp;");

    // Both results are read after the second call, so two calls in a row must not share a buffer.
    const WChar* first = XmlEntityEscapeStatic(u"<1>");
    const WChar* second = XmlEntityEscapeStatic(u"&2");
    EXPECT_NE(first, second);
    EXPECT_EQ(U8(first), "&lt;1&gt;");
    EXPECT_EQ(U8(second), "&amp;2");
}

TEST(XmlEntities, EscapeKeepsReferencesAndChecks)
{
    struct Case
    {
        const char16_t* in;
        const char* out;
        // Expected answer of NeedsXmlEscaping; in these rows it is true exactly where out differs
        // from in.
        bool needs;
    };
    // The sink escaper keeps an ampersand that already starts a reference, judged by shape and not
    // by a list of known names. Six letters pass, as in "&abcdef;", and seven do not; an empty
    // name or one with a hyphen is escaped as well.
    const Case cases[] = {
        {u"a&b", "a&amp;b", true},
        {u"&amp;", "&amp;", false},
        {u"&#233;", "&#233;", false},
        {u"&abcdef;", "&abcdef;", false},
        {u"&abcdefg;", "&amp;abcdefg;", true},
        {u"&;", "&amp;;", true},
        {u"&a-b;", "&amp;a-b;", true},
        {u"plain", "plain", false},
        {u"'q\"", "&apos;q&quot;", true},
        {u"x>", "x&gt;", true},
    };
    for (const Case& c : cases) {
        StringSink sink;
        XmlEntityEscapeStringToSink(sink, c.in);
        EXPECT_EQ(U8(sink.text_), c.out) << U8(c.in);
        EXPECT_EQ(NeedsXmlEscaping(c.in), c.needs) << U8(c.in);
    }
    // XmlSafe accepts null and ordinary references. It refuses direct references to hearts and
    // diams, and suit names that follow an escaped ampersand, as in "&amp;spades;".
    EXPECT_TRUE(XmlSafe(u"&amp; &lt;"));
    EXPECT_TRUE(XmlSafe(nullptr));
    for (const char16_t* bad : {u"x&hearts;", u"&amp;hearts;", u"&diams;y", u"&amp;diamonds;", u"&amp;spades;",
                                u"&amp;clubs;"})
        EXPECT_FALSE(XmlSafe(bad)) << U8(bad);
    // These two names are accepted as direct references; above they are refused only behind
    // "&amp;".
    EXPECT_TRUE(XmlSafe(u"&spades; &clubs;"));
}

TEST(XmlSubElements, TypedValues)
{
    PoXmlElement* r = Leaf(nullptr, u"r", nullptr);
    TreeGuard guard(r);
    AddWcharSubElement(r, u"w", u"text");
    // Null text, like StringIdNull below, adds no element at all, so the tag "skipped" must not
    // appear in the print.
    AddWcharSubElement(r, u"skipped", nullptr);
    AddStringIdSubElement(r, u"id", GetStringId(u"sid"));
    AddStringIdSubElement(r, u"skipped", StringIdNull);
    // Each byte of a char string is read as one character: 0xE9 becomes U+00E9, which prints as
    // the two UTF-8 bytes C3 A9.
    AddCharSubElement(r, u"c", "caf\xe9");
    AddCharSubElement(r, u"skipped", nullptr);
    AddIntSubElement(r, u"i", -42);
    AddUint64SubElement(r, u"u", 18446744073709551615ull);
    // The same 64 bits print unsigned through the helper above and as -1 through this one, which
    // writes the value as signed.
    AddDoidSubElement(r, u"doid", 18446744073709551615ull);
    AddBoolSubElement(r, u"t", true);
    AddBoolSubElement(r, u"f", false);
    // Doubles print with six decimals and triples with three, so 1.0 / 3 ends as 0.333.
    AddDoubleSubElement(r, u"d", 2.5);
    AddTripleSubElement(r, u"p", Triple(1, -2.5, 1.0 / 3));
    PoXmlElement* nest = AddComplexSubElement(r, u"n");
    AddIntSubElement(nest, u"in", 1);
    EXPECT_EQ(Print(r), "<r><w>text</w><id>sid</id><c>caf\xc3\xa9</c><i>-42</i><u>18446744073709551615</u>"
                        "<doid>-1</doid><t>1</t><f>0</f><d>2.500000</d><p>1.000,-2.500,0.333</p><n><in>1</in></n></r>");
}

TEST(XmlPaths, GetSetAndCopy)
{
    PoXmlElement* root = Leaf(nullptr, u"root", nullptr);
    TreeGuard guard(root);
    // Missing steps are created on the way. This call makes both a and b; setting a/c later reuses
    // the same a.
    EXPECT_TRUE(SetXmlValueAtPath(root, u"a/b", u"1"));
    EXPECT_EQ(Print(root), "<root><a><b>1</b></a></root>");
    EXPECT_TRUE(SetXmlValueAtPath(root, u"a/b", u"2"));
    EXPECT_TRUE(SetXmlValueAtPath(root, u"a/c", u"3"));
    EXPECT_EQ(Print(root), "<root><a><b>2</b><c>3</c></a></root>");
    EXPECT_EQ(U8(GetXmlStringValueAtPath(root, u"a/c")), "3");
    EXPECT_EQ(GetXmlElementAtPath(root, u"a/x"), nullptr);
    EXPECT_EQ(GetXmlElementAtPath(nullptr, u"a"), nullptr);
    // An empty path names the starting element itself.
    EXPECT_EQ(GetXmlElementAtPath(root, u""), root);
    // The element a exists but has only children, so its value is null and not an empty string.
    EXPECT_EQ(GetXmlValueAtPath(root, u"a"), nullptr);

    // A value held in a cdata child.
    PoXmlElement* d = Leaf(GetXmlElementAtPath(root, u"a"), u"d", nullptr);
    Leaf(d, u"cdata", u"inside");
    EXPECT_EQ(U8(GetXmlStringValueAtPath(root, u"a/d")), "inside");
    // Setting a value also removes the cdata child, so the element is not left with two competing
    // texts.
    EXPECT_TRUE(SetXmlValueAtPath(root, u"a/d", u"replaced"));
    EXPECT_EQ(d->numChildren(), 0u);
    EXPECT_EQ(U8(GetXmlStringValueAtPath(root, u"a/d")), "replaced");

    // Steps longer than 79 characters are refused.
    std::u16string longStep(80, u'x');
    EXPECT_FALSE(SetXmlValueAtPath(root, (u"a/" + longStep).c_str(), u"v"));
    EXPECT_EQ(GetXmlElementAtPath(root, (u"a/" + longStep).c_str()), nullptr);
    std::u16string fits(79, u'y');
    EXPECT_TRUE(SetXmlValueAtPath(root, (u"a/" + fits).c_str(), u"v"));
    EXPECT_EQ(U8(GetXmlStringValueAtPath(root, (u"a/" + fits).c_str())), "v");

    PoXmlElement* dst = Leaf(nullptr, u"dst", nullptr);
    TreeGuard guardD(dst);
    // A missing source must leave dst untouched, without even the step a created in it.
    EXPECT_FALSE(CopyXmlValueAtPath(dst, root, u"a/missing"));
    EXPECT_EQ(dst->numChildren(), 0u);
    EXPECT_TRUE(CopyXmlValueAtPath(dst, root, u"a/b"));
    EXPECT_EQ(Print(dst), "<dst><a><b>2</b></a></dst>");
    PoXmlElement* sub = Leaf(GetXmlElementAtPath(root, u"a"), u"sub", nullptr);
    Leaf(sub, u"x", u"9")->setAttribute(GetStringId(u"att"), u"no");
    // The element sub has no text of its own, so this shows that the copy takes the child elements
    // along. The attribute on x is not carried over.
    EXPECT_TRUE(CopyXmlValueAtPath(dst, root, u"a/sub"));
    EXPECT_EQ(Print(dst), "<dst><a><b>2</b><sub><x>9</x></sub></a></dst>");

    PoXmlElement* out = Leaf(nullptr, u"out", nullptr);
    TreeGuard guardO(out);
    PoXmlElement* a = GetXmlElementAtPath(root, u"a");
    // The match under a is copied with the new tag, children included. With no match the result is
    // Error and nothing is added, as the final print confirms.
    EXPECT_EQ(CopyXmlValueWithTagReplace(out, a, u"b", u"bee"), Ok);
    EXPECT_EQ(CopyXmlValueWithTagReplace(out, a, u"sub", u"renamed"), Ok);
    EXPECT_EQ(CopyXmlValueWithTagReplace(out, a, u"none", u"x"), Error);
    EXPECT_EQ(Print(out), "<out><bee>2</bee><renamed><x>9</x></renamed></out>");
}

TEST(XmlColor, Readings)
{
    struct Case
    {
        const char16_t* text;
        Result result;
        // Failing rows expect 7, the value color starts with: a failed reading must not write to
        // the output.
        u32 color;
        const char* error;
    };
    // One prefix is stripped before the check, and the message quotes what remains, so "##12" is
    // reported as '#12' and "#12 " keeps its trailing space. An element without text is no error
    // and reads as 0.
    const Case cases[] = {
        {u"#ff8000", Ok, 0xFF8000, ""},
        {u"0xFF8000", Ok, 0xFF8000, ""},
        {u"0Xff8000", Ok, 0xFF8000, ""},
        {u"$ff8000", Ok, 0xFF8000, ""},
        {u"ff8000", Ok, 0xFF8000, ""},
        {u"", Ok, 0, ""},
        {u"12g", Error, 7, "color is mal-formed (is '12g', expected #rrggbb)"},
        {u"#12 ", Error, 7, "color is mal-formed (is '12 ', expected #rrggbb)"},
        {u"##12", Error, 7, "color is mal-formed (is '#12', expected #rrggbb)"},
    };
    for (const Case& c : cases) {
        PoXmlElement* r = Leaf(nullptr, u"r", nullptr);
        // The empty row gets an element with no value set, not one holding an empty string.
        Leaf(r, u"col", c.text[0] ? c.text : nullptr);
        u32 color = 7;
        WChar error[100] = {};
        EXPECT_EQ(SearchXmlElementForColor(r, u"col", &color, error, 100), c.result) << U8(c.text);
        EXPECT_EQ(color, c.color) << U8(c.text);
        EXPECT_EQ(U8(error), c.error);
        r->deleteMe();
    }
    PoXmlElement* r = Leaf(nullptr, u"r", nullptr);
    TreeGuard guard(r);
    WChar error[100] = {};
    u32 color = 0;
    // In contrast to an element without text, an absent element is an error, and the message names
    // its tag.
    EXPECT_EQ(SearchXmlElementForColor(r, u"bg", &color, error, 100), Error);
    EXPECT_EQ(U8(error), "color element 'bg' is missing");
}

// <r><a><b>1</b><c>2</c></a><d><c>3<e/></c></d><f/></r>
PoXmlElement* FilterTree()
{
    // Print puts an element's own text after its children, so av and rv close the expected
    // strings. The attribute on a separates the two operations: pruning keeps it, copying drops
    // it.
    PoXmlElement* r = Leaf(nullptr, u"r", u"rv");
    PoXmlElement* a = Leaf(r, u"a", u"av");
    a->setAttribute(GetStringId(u"at"), u"1");
    Leaf(a, u"b", u"1");
    Leaf(a, u"c", u"2");
    PoXmlElement* d = Leaf(r, u"d", nullptr);
    PoXmlElement* c = Leaf(d, u"c", u"3");
    Leaf(c, u"e", nullptr);
    Leaf(r, u"f", nullptr);
    return r;
}

TEST(XmlFilters, PruneAndCopyFiltered)
{
    struct Case
    {
        std::vector<const char16_t*> paths;
        // Expected return value of PruneXmlSubtree: true when no path matches in the tree.
        bool nothing;
        // Null means that the tree must stay exactly as it was.
        const char* pruned;
        // Null means that CopyFilteredSubtree must return null.
        const char* copied;
    };
    // A path is compared with the end of an element's chain of tags: "c" finds both c elements,
    // "a/c" just the one under a, and "b/c" none. A match keeps its whole subtree, and its
    // ancestors keep their own text but lose their other children. Several paths add up, and
    // surplus slashes do not count. Without a match, pruning still leaves the root with its text,
    // while copying gives null.
    const Case cases[] = {
        {{u"c"}, false, "<r><a at=\"1\"><c>2</c>av</a><d><c><e></e>3</c></d>rv</r>",
         "<r><a><c>2</c>av</a><d><c><e></e>3</c></d>rv</r>"},
        {{u"a/c"}, false, "<r><a at=\"1\"><c>2</c>av</a>rv</r>", "<r><a><c>2</c>av</a>rv</r>"},
        {{u"/r//d/c/"}, false, "<r><d><c><e></e>3</c></d>rv</r>", "<r><d><c><e></e>3</c></d>rv</r>"},
        {{u"x", u"f", u"b"}, false, "<r><a at=\"1\"><b>1</b>av</a><f></f>rv</r>", "<r><a><b>1</b>av</a><f></f>rv</r>"},
        {{u"a"}, false, "<r><a at=\"1\"><b>1</b><c>2</c>av</a>rv</r>", "<r><a><b>1</b><c>2</c>av</a>rv</r>"},
        {{u"r"}, false, nullptr, "<r><a><b>1</b><c>2</c>av</a><d><c><e></e>3</c></d><f></f>rv</r>"},
        {{u"zz"}, true, "<r>rv</r>", nullptr},
        {{u"b/c"}, true, "<r>rv</r>", nullptr},
    };
    for (const Case& c : cases) {
        PoxXmlSimpleXPathFilter* filter = NewXmlSimpleXPathFilter();
        for (const char16_t* p : c.paths)
            EXPECT_TRUE(filter->addPath(p));
        PoXmlElement* tree = FilterTree();
        // The copy has to come before the pruning, which changes this tree in place.
        PoXmlElement* copy = CopyFilteredSubtree(tree, filter->xmlElementFilter());
        if (c.copied) {
            ASSERT_NE(copy, nullptr) << U8(c.paths[0]);
            EXPECT_EQ(Print(copy), c.copied) << U8(c.paths[0]);
            copy->deleteMe();
        } else {
            EXPECT_EQ(copy, nullptr);
        }
        std::string before = Print(tree);
        EXPECT_EQ(PruneXmlSubtree(tree, filter->xmlElementFilter()), c.nothing) << U8(c.paths[0]);
        EXPECT_EQ(Print(tree), c.pruned ? c.pruned : before) << U8(c.paths[0]);
        tree->deleteMe();
        filter->deleteMe();
    }
}

TEST(XmlFilters, PathLimits)
{
    PoxXmlSimpleXPathFilter* filter = NewXmlSimpleXPathFilter();
    // A path without a single step is refused, whether it is empty, null or made of slashes.
    EXPECT_FALSE(filter->addPath(u""));
    EXPECT_FALSE(filter->addPath(u"///"));
    EXPECT_FALSE(filter->addPath(nullptr));
    std::u16string step99(99, u's'), step100(100, u's');
    EXPECT_TRUE(filter->addPath(step99.c_str()));
    EXPECT_FALSE(filter->addPath(step100.c_str()));
    std::u16string fifty, fiftyOne;
    for (int i = 0; i < 50; ++i)
        fifty += u"a/";
    // The slash that ends fifty opens no step of its own, so one more "a" makes exactly 51 steps,
    // one over the limit.
    fiftyOne = fifty + u"a";
    EXPECT_TRUE(filter->addPath(fifty.c_str()));
    EXPECT_FALSE(filter->addPath(fiftyOne.c_str()));
    filter->deleteMe();
}

TEST(XmlFilters, DeepTreesStayWithinTheAncestorArray)
{
    // 150 levels of "l" with an "m" at the bottom: the walk looks 100 levels deep.
    PoXmlElement* root = Leaf(nullptr, u"l", nullptr);
    PoXmlElement* at = root;
    // 149 rounds plus the root give the 150 levels, which puts m on level 151.
    for (int i = 1; i < 150; ++i)
        at = Leaf(at, u"l", nullptr);
    Leaf(at, u"m", nullptr);
    PoxXmlSimpleXPathFilter* filter = NewXmlSimpleXPathFilter();
    filter->addPath(u"l/m");
    // An m below the depth looked at counts as no match, so the copy is null, and the pruning
    // reports true and strips the root of its children.
    EXPECT_EQ(CopyFilteredSubtree(root, filter->xmlElementFilter()), nullptr);
    EXPECT_TRUE(PruneXmlSubtree(root, filter->xmlElementFilter()));
    EXPECT_EQ(root->numChildren(), 0u);
    root->deleteMe();

    // Within 100 levels it is found.
    root = Leaf(nullptr, u"l", nullptr);
    at = root;
    // 98 rounds plus the root give 99 levels of l, so m sits on level 100. The filter is used
    // again although the first tree is gone.
    for (int i = 1; i < 99; ++i)
        at = Leaf(at, u"l", nullptr);
    Leaf(at, u"m", nullptr);
    PoXmlElement* copy = CopyFilteredSubtree(root, filter->xmlElementFilter());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->searchTreeForXmlElement(u"m", -1) != nullptr, true);
    copy->deleteMe();
    EXPECT_FALSE(PruneXmlSubtree(root, filter->xmlElementFilter()));
    EXPECT_NE(root->searchTreeForXmlElement(u"m", -1), nullptr);
    root->deleteMe();
    filter->deleteMe();
}

TEST(XmlErrors, EncodeAndExtract)
{
    PoXmlElement* answer = Leaf(nullptr, u"answer", nullptr);
    TreeGuard guard(answer);
    // The nonzero start shows that the extractor resets the code to 0 when it finds none; the
    // details then fall back to a fixed text.
    u64 code = 5;
    const WChar* details = nullptr;
    XmlExtractErrorCodeAndDetailsFromXmlElement(&code, &details, answer);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(U8(details), "unknown error");

    PoXmlElement* inner = Leaf(answer, u"inner", nullptr);
    Leaf(inner, u"Error", u"plain error");
    // The code pointer may be null. An element tagged Error supplies the details while there is no
    // ErrorDetails element.
    XmlExtractErrorCodeAndDetailsFromXmlElement(nullptr, &details, answer);
    EXPECT_EQ(U8(details), "plain error");

    XmlEncodeErrorCodeAndDetailsWithinXmlElement(18446744073709551615ull, u"bad <thing>", answer);
    // Null details add just the code, with no ErrorDetails element.
    XmlEncodeErrorCodeAndDetailsWithinXmlElement(3, nullptr, inner);
    EXPECT_EQ(Print(answer), "<answer><inner><Error>plain error</Error><ErrorCode>3</ErrorCode></inner>"
                             "<ErrorCode>18446744073709551615</ErrorCode><ErrorDetails>bad &lt;thing&gt;"
                             "</ErrorDetails></answer>");
    XmlExtractErrorCodeAndDetailsFromXmlElement(&code, &details, answer);
    EXPECT_EQ(code, 3u);  // pre-order: the inner code comes first
    // ErrorDetails wins over Error, although Error comes earlier in the tree. The value is held
    // unescaped; the entities in the print above arise only on output.
    EXPECT_EQ(U8(details), "bad <thing>");
}

TEST(XmlMerge, ValuesChildrenAndTags)
{
    PoXmlElement* dst = Leaf(nullptr, u"cfg", u"old");
    TreeGuard guardD(dst);
    dst->setAttribute(GetStringId(u"keep"), u"1");
    PoXmlElement* dx = Leaf(dst, u"x", u"1");
    Leaf(dx, u"deep", u"d1");
    // A second child with the same tag: the x from src is merged into the first one, and this one
    // has to stay as it is.
    Leaf(dst, u"x", u"second");
    Leaf(dst, u"y", nullptr);

    PoXmlElement* src = Leaf(nullptr, u"cfg", nullptr);
    TreeGuard guardS(src);
    // Attributes are not merged: the result shows keep from dst but not this one.
    src->setAttribute(GetStringId(u"not"), u"merged");
    PoXmlElement* sx = Leaf(src, u"x", u"2");
    Leaf(sx, u"deep", u"d2");
    Leaf(sx, u"new", u"n");
    // Neither this text nor "old" is left on the merged root, whereas the cdata under y below
    // becomes the value of y.
    Leaf(src, u"cdata", u"ignored");
    PoXmlElement* sy = Leaf(src, u"y", nullptr);
    Leaf(sy, u"cdata", u"yv");
    Leaf(src, u"z", u"appended");
    const WChar* longTag = u"abcdefghijklmnopqrstuvwxyz012345";  // 32 characters
    // A tag of this length is not paired with its namesake in dst, so L1 is appended as a second
    // element and L0 stays. Additions follow the order in src, which puts z before it.
    Leaf(src, longTag, u"L1");
    Leaf(dst, longTag, u"L0");

    // Merging goes down the levels: under the first x, deep changes from d1 to d2 and new is
    // added.
    MergeXmlTrees(__FILE__, __LINE__, dst, src);
    EXPECT_EQ(Print(dst), "<cfg keep=\"1\"><x><deep>d2</deep><new>n</new>2</x><x>second</x><y>yv</y>"
                          "<abcdefghijklmnopqrstuvwxyz012345>L0</abcdefghijklmnopqrstuvwxyz012345>"
                          "<z>appended</z><abcdefghijklmnopqrstuvwxyz012345>L1</abcdefghijklmnopqrstuvwxyz012345>"
                          "</cfg>");
}

}  // namespace

#include "Tbuf/PoPrintableTbufChain.h"

namespace {

// Takes over the chain and deletes it after reading, so a caller must not touch it afterwards. A
// null chain gives a visible marker instead of a crash.
std::string ChainText(PoTbufChain* chain)
{
    if (!chain)
        return "(null)";
    // Allocated larger than expected, then cut to the length that extractUtf8 returns.
    std::string out(chain->chainLength() * 2 + 1, '\0');
    out.resize(chain->extractUtf8(out.data(), static_cast<u32>(out.size())));
    chain->deleteMe(__FILE__, __LINE__);
    return out;
}

TEST(XmlChains, PrintingIntoChains)
{
    PoXmlElement* a = Leaf(nullptr, u"a", nullptr);
    TreeGuard guard(a);
    Leaf(a, u"b", u"x<y")->setAttribute(GetStringId(u"k"), u"&v");
    // The last flag adds the layout, here a leading newline and the indentation. With the first
    // two off as well, as in the next call, the tag of a itself is left out and the closing tag
    // shrinks to a bare one without a name.
    EXPECT_EQ(ChainText(a->tbufChain(__FILE__, __LINE__, true, true, true)), "\n<a>\n  <b k=\"&amp;v\">x&lt;y</b></a>");
    EXPECT_EQ(ChainText(a->tbufChain(__FILE__, __LINE__, false, false, false)), "<b k=\"&amp;v\">x&lt;y</>");

    PoPrintableTbufChain out(__FILE__, __LINE__);
    out.appendString(u"[");
    a->printToTbufChain(&out, true, true, false);
    // appendString and this call add to the same chain, but this one escapes the lone ampersand
    // and the angle bracket while keeping the existing "&amp;".
    XmlEntityEscapeStringToTbufChain(&out, u"] a&b &amp; <");
    PrintXmlTagToTbufChain(&out, u"t", u"1>0");
    EXPECT_EQ(ChainText(out.getTbufChain()), "[<a><b k=\"&amp;v\">x&lt;y</b></a>] a&amp;b &amp; &lt;<t>1&gt;0</t>\n");

    // A text of many blocks.
    PoXmlElement* big = Leaf(nullptr, u"big", nullptr);
    TreeGuard guardBig(big);
    std::u16string value(30000, u'&');
    big->setStringValue(value.c_str());
    std::string printed = ChainText(big->tbufChain(__FILE__, __LINE__, true, true, false));
    // The tags take 5 and 6 characters and each '&' grows to the five of "&amp;", 150011 in all. A
    // character lost or doubled between blocks would change the size.
    EXPECT_EQ(printed.size(), 5 + 30000 * 5 + 6);
    EXPECT_EQ(printed.substr(0, 15), "<big>&amp;&amp;");
}

TEST(XmlChains, PrintableChainWritesEscapedElements)
{
    struct Case
    {
        // Null and empty text print alike, as an element with nothing in it.
        const char16_t* text;
        const char16_t* tag;
        const char* printed;
    } cases[] = {
        {u"a&b <c> 'q' \"d\" &amp;", u"V", "<V>a&amp;b &lt;c&gt; &apos;q&apos; &quot;d&quot; &amp;</V>\n"},
        {u"", u"V", "<V></V>\n"},
        {nullptr, u"name", "<name></name>\n"},
    };
    for (const Case& c : cases) {
        PoPrintableTbufChain out(__FILE__, __LINE__);
        // The x shows that the element is added after text already in the chain; the newline at
        // the end comes from the element call.
        out.print(u"x");
        out.printEscapedXmlStringWithTag(c.text, c.tag);
        EXPECT_EQ(ChainText(out.getTbufChain()), std::string("x") + c.printed);
    }
}

TEST(XmlChains, ErrorElements)
{
    PoPrintableTbufChain out(__FILE__, __LINE__);
    // Empty details give an empty element, whereas null in the next call gives none.
    XmlEncodeErrorCodeAndDetailsWithinPrintableTbufChain(42, u"", &out);
    EXPECT_EQ(ChainText(out.getTbufChain()), "<ErrorCode>42</ErrorCode><ErrorDetails></ErrorDetails>");
    // The chain from the first call went to ChainText and was deleted there, so out starts empty
    // again and the expected text holds nothing of the earlier code 42.
    XmlEncodeErrorCodeAndDetailsWithinPrintableTbufChain(7, nullptr, &out);
    EXPECT_EQ(ChainText(out.getTbufChain()), "<ErrorCode>7</ErrorCode>");
    // Details are escaped without regard to existing references, so "&amp;" becomes "&amp;amp;",
    // whereas printEscapedXmlStringWithTag keeps it as it is.
    XmlEncodeErrorCodeAndDetailsWithinPrintableTbufChain(1, u"\"\"&amp;", &out);
    EXPECT_EQ(ChainText(out.getTbufChain()),
              "<ErrorCode>1</ErrorCode><ErrorDetails>&quot;&quot;&amp;amp;</ErrorDetails>");
}

}  // namespace
