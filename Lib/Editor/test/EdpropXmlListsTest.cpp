// Lists of edprops in XML: lookups, add-or-replace, removal, merging, checksums, database rows,
// the position list and pairs read from query strings.
#include "Editor/EdpropXmlLists.h"
#include "EditorTestSupport.h"
#include "TestEditable.h"

#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoTbufChain.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

// Takes over the chain: its UTF-16 bytes are copied flat, turned into UTF-8, and the chain is
// deleted. A caller can read a chain this way once, and its own pointer is stale afterwards.
std::string ChainText(PoTbufChain* chain)
{
    std::vector<char> bytes(chain->chainLength());
    chain->copyChainData(0, bytes.data(), static_cast<u32>(bytes.size()));
    // The chain length counts bytes, so the text gets half as many code units. A stray odd byte
    // would be dropped: 7 bytes give 3 units, and the copy below then takes 6.
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    chain->deleteMe(__FILE__, __LINE__);
    return U8(text);
}

// The order of the children matters, since tests address them by index. Children 0 and 4 share the
// path /a, child 1 has no path, child 2 spells its path without the slash and holds an integer
// that does not parse, and child 3 is the readable /b.
const char* kList = "<edprops>"
                    "<WAVP><WA>/a</WA><WAT>I</WAT><WV>1</WV></WAVP>"
                    "<WAVP><WAT>I</WAT><WV>2</WV></WAVP>"
                    "<WAVP><WA>b</WA><WAT>I</WAT><WV>x</WV></WAVP>"
                    "<WAVP><WA>/b</WA><WAT>I</WAT><WV>3</WV></WAVP>"
                    "<WAVP><WA>/a</WA><WAT>I</WAT><WV>4</WV></WAVP>"
                    "</edprops>";

TEST(EdpropLists, Lookups)
{
    ParsedXml list(kList);
    ASSERT_TRUE(list.ok());
    EdpropValue v;
    // The leading slash does not count in a match: asking for "a" finds "/a". Of the two entries
    // with that path the first wins, so the value is 1 and not 4.
    ASSERT_TRUE(SingleNamedEdpropFromXmlEncoding(list.root(), u"a", &v));
    EXPECT_EQ(v.integerRange, 1);
    // The first "b" does not read: the single-name lookup goes on, the extraction fails.
    ASSERT_TRUE(SingleNamedEdpropFromXmlEncoding(list.root(), u"/b", &v));
    EXPECT_EQ(v.integerRange, 3);
    // This is the query that has just succeeded with 3. Here the first entry with a matching path
    // decides, and that is child 2 with its value x.
    EXPECT_EQ(ExtractEdpropFromEdprops(list.root(), u"/b", &v), Error);
    EXPECT_EQ(ExtractEdpropFromEdprops(list.root(), u"/a", &v), Ok);
    // The path exists, so it is the missing output that makes this an error.
    EXPECT_EQ(ExtractEdpropFromEdprops(list.root(), u"/a", nullptr), Error);
    EXPECT_EQ(ExtractEdpropFromEdprops(list.root(), u"/c", &v), Error);
    EXPECT_EQ(ExtractEdpropFromEdprops(nullptr, u"/a", &v), Error);
    EXPECT_FALSE(SingleNamedEdpropFromXmlEncoding(nullptr, u"/a", &v));

    // With mode 3 in WV, WV_0 carries the delegate as a plain number instead of a coordinate
    // triple, and WV_1 carries the layer.
    ParsedXml pos("<edprops><WAVP><WA>/posOrDel</WA><WAT>P</WAT><WV>3</WV><WV_0>12</WV_0><WV_1>2</WV_1></WAVP></edprops>");
    EdpropPosOrDel p{};
    ASSERT_TRUE(ExtractPosOrDelFromEdprops(pos.root(), &p));
    EXPECT_EQ(p.posDelegate, 12u);
    EXPECT_EQ(p.layer, 2);
    // The pair element itself is accepted as well as the list that holds it.
    ASSERT_TRUE(ExtractPosOrDelFromEdprops(pos.root()->nthChild(0), &p));
    EXPECT_FALSE(ExtractPosOrDelFromEdprops(list.root(), &p));
}

TEST(EdpropLists, AddOrReplaceAndRemove)
{
    ParsedXml list(kList);
    // The path is spelled without the slash on purpose: it must still match the stored "/a". The
    // whole element is swapped, so the list then shows the new spelling.
    ParsedXml replacement("<WAVP><WA>a</WA><WAT>I</WAT><WV>9</WV></WAVP>");
    ASSERT_TRUE(AddOrReplaceEdpropAttribute(list.root(), replacement.root()));
    EXPECT_EQ(Print(list.root()->nthChild(0)), "<WAVP><WA>a</WA><WAT>I</WAT><WV>9</WV></WAVP>");
    // A replacement stops at the first match, so the second /a keeps its 4 and the count stays at
    // 5.
    EXPECT_EQ(Print(list.root()->nthChild(4)), "<WAVP><WA>/a</WA><WAT>I</WAT><WV>4</WV></WAVP>");
    EXPECT_EQ(list.root()->numChildren(), 5u);
    ParsedXml added("<WAVP><WA>/new</WA><WAT>I</WAT><WV>5</WV></WAVP>");
    // No entry has this path, so the pair is appended and the count goes from 5 to 6.
    ASSERT_TRUE(AddOrReplaceEdpropAttribute(list.root(), added.root()));
    EXPECT_EQ(list.root()->numChildren(), 6u);
    ParsedXml pathless("<WAVP><WAT>I</WAT><WV>5</WV></WAVP>");
    // Without a path there is nothing to match on, so the pair is refused rather than appended.
    EXPECT_FALSE(AddOrReplaceEdpropAttribute(list.root(), pathless.root()));

    // Removal, unlike replacement, takes out all the matches: child 0, now spelled "a", and child
    // 4, spelled "/a". That leaves 6 - 2 = 4 entries, and the next removal of the same path finds
    // nothing.
    EXPECT_TRUE(RemoveEdpropAttribute(list.root(), u"/a"));
    EXPECT_EQ(list.root()->numChildren(), 4u);
    EXPECT_FALSE(RemoveEdpropAttribute(list.root(), u"a"));
    // The predicate sees the path as it is stored, without slash folding. So /b and /new go,
    // giving 2, while "b" and the pair without a path stay.
    EXPECT_EQ(RemoveMatchingEdprops(list.root(), [](const WChar* path) { return path[0] == u'/'; }), 2u);
    EXPECT_EQ(Print(list.root()),
              "<edprops><WAVP><WAT>I</WAT><WV>2</WV></WAVP><WAVP><WA>b</WA><WAT>I</WAT><WV>x</WV></WAVP></edprops>");
}

TEST(EdpropLists, ReplaceMergesInPlace)
{
    ParsedXml target("<edprops><WAVP><WA>/a</WA><WAT>I</WAT><WV>1</WV></WAVP>"
                     "<WAVP><WA>/b</WA><WAT>I</WAT><WV>2</WV></WAVP></edprops>");
    // The source covers three cases: an element that is no pair, a "b" that must replace "/b" at
    // its old position even though the type changes, and a path that occurs twice under two
    // spellings.
    ParsedXml source("<edprops><junk>1</junk><WAVP><WA>b</WA><WAT>F</WAT><WV>2.5</WV></WAVP>"
                     "<WAVP><WA>/c</WA><WAT>I</WAT><WV>3</WV></WAVP>"
                     "<WAVP><WA>c</WA><WAT>I</WAT><WV>4</WV></WAVP></edprops>");
    TestLogCapture log;
    // A foreign element is logged and skipped without failing the merge. The pairs are applied one
    // after the other, so /c is first appended and then replaced by c, which leaves one entry with
    // the value 4.
    ASSERT_TRUE(ReplaceEdpropsInXmlElement(target.root(), source.root()));
    EXPECT_TRUE(HasLine(log, "ReplaceEdpropsInXmlElement: expected junk to be WAVP, skipping"));
    EXPECT_EQ(Print(target.root()), "<edprops><WAVP><WA>/a</WA><WAT>I</WAT><WV>1</WV></WAVP>"
                                    "<WAVP><WA>b</WA><WAT>F</WAT><WV>2.5</WV></WAVP>"
                                    "<WAVP><WA>c</WA><WAT>I</WAT><WV>4</WV></WAVP></edprops>");

    // A source pair without a path stops the merge; what came before stays.
    ParsedXml broken("<edprops><WAVP><WA>/d</WA><WAT>I</WAT><WV>5</WV></WAVP><WAVP><WAT>I</WAT></WAVP>"
                     "<WAVP><WA>/e</WA><WAT>I</WAT><WV>6</WV></WAVP></edprops>");
    EXPECT_FALSE(ReplaceEdpropsInXmlElement(target.root(), broken.root()));
    // The three entries from before plus /d make 4; /e comes after the broken pair and is not
    // reached. A failed merge is therefore not rolled back, and a caller that needs all or nothing
    // must work on a copy.
    EXPECT_EQ(target.root()->numChildren(), 4u);

    // The text overload parses its argument first. The root may be a single pair instead of a
    // list, and it replaces the existing /a, so the lookup below reads 7.
    EXPECT_TRUE(ReplaceEdpropsInXmlElement(target.root(), u"<WAVP><WA>/a</WA><WAT>I</WAT><WV>7</WV></WAVP>"));
    EdpropValue v;
    ASSERT_EQ(ExtractEdpropFromEdprops(target.root(), u"a", &v), Ok);
    EXPECT_EQ(v.integerRange, 7);
    EXPECT_FALSE(ReplaceEdpropsInXmlElement(target.root(), u"not xml <"));
}

TEST(EdpropLists, ChecksumFollowsContentAndOrder)
{
    ParsedXml a("<edprops><WAVP><WA>/a</WA><WAT>I</WAT><WV>1</WV></WAVP>"
                "<WAVP><WA>/b</WA><WAT>I</WAT><WV>2</WV></WAVP></edprops>");
    // Holds the same two readable pairs as the list above, plus a foreign element and a pair
    // without a path. Neither of those may change the checksum.
    ParsedXml same("<edprops><other>x</other><WAVP><WA>/a</WA><WAT>I</WAT><WV>1</WV></WAVP>"
                   "<WAVP><WAT>I</WAT></WAVP><WAVP><WA>/b</WA><WAT>I</WAT><WV>2</WV></WAVP></edprops>");
    ParsedXml swapped("<edprops><WAVP><WA>/b</WA><WAT>I</WAT><WV>2</WV></WAVP>"
                      "<WAVP><WA>/a</WA><WAT>I</WAT><WV>1</WV></WAVP></edprops>");
    const u32 sum = ChecksumEdpropsInXmlElement(a.root());
    EXPECT_EQ(ChecksumEdpropsInXmlElement(same.root()), sum);
    // The sum depends on order, so two lists with equal pairs in a different order count as
    // different.
    EXPECT_NE(ChecksumEdpropsInXmlElement(swapped.root()), sum);
    ParsedXml empty("<edprops></edprops>");
    // With no pairs to add, the sum is 0.
    EXPECT_EQ(ChecksumEdpropsInXmlElement(empty.root()), 0u);
}

TEST(EdpropLists, DatabaseRows)
{
    // The cells of a row are path, type and value. Row /b lacks the value cell and fails as a
    // pair; row /c makes a pair, but its value has two numbers and fails when it is read. The two
    // failures give different log lines.
    ParsedXml result("<result><answer>"
                     "<r><c>/a</c><c>I</c><c>5</c></r>"
                     "<r><c>/b</c><c>I</c></r>"
                     "<r><c>/c</c><c>C</c><c>1,2</c></r>"
                     "<r><c>/angle</c><c>F</c><c>3</c></r>"
                     "</answer></result>");
    TestLogCapture log;
    PoTbufChain* chain = nullptr;
    // Bad rows are dropped and logged, yet the result is still "Success". Callers cannot tell from
    // the result that entries are missing.
    EXPECT_EQ(U8(CreateEdPropsTbufChainFromDatabaseXmlElement(result.root(), u"Repo", &chain)), "Success");
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(ChainText(chain), "<edprops><WAVP><WA>/a</WA><WAT>I</WAT><WV>5</WV></WAVP>"
                                "<WAVP><WA>/angle</WA><WAT>F</WAT><WV>3</WV></WAVP></edprops>");
    EXPECT_TRUE(HasLine(log, "AvProService::addAvProStep3Response: bad Edprop pair: <r>"));
    EXPECT_TRUE(HasLine(log, "RepoService: bad EdpropValue: <WAVP>"));

    // ChainText has deleted the first chain, so the stale pointer is cleared before the next call.
    chain = nullptr;
    // The heading takes the place of the value in the /angle row: the 3 from the database becomes
    // 0.50000, and the type is written by its long name instead of the letter F. The /a row comes
    // out as before.
    EXPECT_EQ(U8(CreateEdPropsTbufChainFromDatabaseXmlElementAndHeading(result.root(), 0.5, u"Repo", &chain)),
              "Success");
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(ChainText(chain),
              "<edprops><WAVP><WA>/a</WA><WAT>I</WAT><WV>5</WV></WAVP>"
              "<WAVP><WA>/angle</WA><WAT>EdpropTypeFloatRange</WAT><WV>0.50000</WV></WAVP></edprops>");

    ParsedXml noRows("<result><answer></answer></result>");
    // An answer without rows succeeds but makes no chain. Callers must test the pointer as well as
    // the result before they use it.
    chain = nullptr;
    EXPECT_EQ(U8(CreateEdPropsTbufChainFromDatabaseXmlElement(noRows.root(), u"Repo", &chain)), "Success");
    EXPECT_EQ(chain, nullptr);
    ParsedXml noAnswer("<result><error>1</error></result>");
    EXPECT_EQ(U8(CreateEdPropsTbufChainFromDatabaseXmlElement(noAnswer.root(), u"Repo", &chain)),
              "Improperly formatted result from Sql service");
}

TEST(EdpropLists, PositionList)
{
    EdpropPosOrDel p{};
    p.posMode = 0;
    p.layer = 1;
    p.position = Triple(1, 2, 3);
    PoTbufChain* chain = nullptr;
    ASSERT_TRUE(CreateEdPropsTbufChainForPosOrDel(&p, &chain));
    // Mode 0 writes the position as one comma-separated triple with three decimals; the layer goes
    // into WV_1.
    EXPECT_EQ(ChainText(chain), "<edprops><WAVP><WA>posOrDel</WA><WAT>EdpropTypePosOrDel</WAT><WV>0</WV>"
                                "<WV_0>1.000,2.000,3.000</WV_0><WV_1>1</WV_1></WAVP></edprops>");
    p.posMode = 3;
    // The largest 64-bit value shows that the delegate is printed and read as unsigned: a signed
    // conversion would print -1.
    p.posDelegate = ~0ull;
    // The pointer still holds the chain deleted by ChainText. The assertion ends the test if the
    // call fails, so that old address is not read again.
    ASSERT_TRUE(CreateEdPropsTbufChainForPosOrDel(&p, &chain));
    const std::string text = ChainText(chain);
    EXPECT_NE(text.find("<WV_0>18446744073709551615</WV_0>"), std::string::npos);
    ParsedXml back(text);
    EdpropPosOrDel q{};
    ASSERT_TRUE(ExtractPosOrDelFromEdprops(back.root(), &q));
    EXPECT_EQ(q.posDelegate, ~0ull);
}

// Builds a tree with one object, "o", that has one edprop per type. The edprop's name is the
// type's name and its index is the type's number, so the path /o/EdpropTypeDoid selects both, and
// read() can check them against each other.
class QueryPairs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        for (u32 t = 0; t < EdpropTypeCount; ++t)
            object.add(EdpropTypeNames[t], static_cast<EdpropType>(t));
        root.addChild(u"o", &object);
    }
    // Reads pair 0 of the query text.
    bool read(const std::u16string& text, EdpropValue* v)
    {
        PoxHttpQuery query;
        query.setQueryString(text.c_str());
        // The index and the owner start with values that a successful read has to replace.
        u32 index = 99;
        PixEditableObject* owner = nullptr;
        const bool ok = ReadEdpropPairFromHttpQuery(0, &query, &root, v, &index, &owner);
        if (ok) {
            EXPECT_EQ(owner, &object);
            // The index comes from the path and the type from the value that was read; both must
            // lead to the same name. Making one side a string object compares the text and not the
            // pointers.
            EXPECT_EQ(EdpropTypeNames[index], std::u16string(EdpropTypeNames[v->type]));
        }
        return ok;
    }
    TestEditable root;
    TestEditable object;
};

TEST_F(QueryPairs, EachType)
{
    EdpropValue v;
    ASSERT_TRUE(read(u"EdpropPath0=/o/EdpropTypeIntegerRange&EdpropValue0=-5", &v));
    EXPECT_EQ(v.integerRange, -5);
    ASSERT_TRUE(read(u"EdpropPath0=/o/EdpropTypeFloatRange&EdpropValue0=1.5", &v));
    EXPECT_EQ(v.floatRange, 1.5f);
    ASSERT_TRUE(read(u"EdpropPath0=/o/EdpropTypeEnumeration&EdpropValue0=2", &v));
    EXPECT_EQ(v.enumeration, 2u);
    // Values with several parts use numbered suffixes. Part 0 is the mode; with mode 1, parts 1 to
    // 3 are the coordinates and part 4 is the layer.
    ASSERT_TRUE(read(u"EdpropPath0=/o/EdpropTypePosOrDel&EdpropValue0_0=1&EdpropValue0_1=1&EdpropValue0_2=2&"
                     u"EdpropValue0_3=3&EdpropValue0_4=6",
                     &v));
    EXPECT_EQ(v.posOrDel.position.z(), 3);
    EXPECT_EQ(v.posOrDel.layer, 6);
    // With mode 2, part 1 is the delegate, so no coordinates are needed.
    ASSERT_TRUE(read(u"EdpropPath0=/o/EdpropTypePosOrDel&EdpropValue0_0=2&EdpropValue0_1=77", &v));
    EXPECT_EQ(v.posOrDel.posDelegate, 77u);
    EXPECT_EQ(v.posOrDel.layer, 0);  // a missing layer reads 0
    ASSERT_TRUE(read(u"EdpropPath0=/o/EdpropTypeCartesianPos&EdpropValue0_0=1&EdpropValue0_1=2&EdpropValue0_2=3", &v));
    EXPECT_EQ(v.cartesianPos.y(), 2);
    ASSERT_TRUE(read(u"EdpropPath0=/o/EdpropTypeCartesianOri&EdpropValue0_0=90&EdpropValue0_1=0&EdpropValue0_2=0", &v));
    EXPECT_EQ(v.cartesianOri.heading, 90);
    ASSERT_TRUE(read(u"EdpropPath0=/o/EdpropTypeRgb8BitColor&EdpropValue0_0=300&EdpropValue0_1=2&EdpropValue0_2=3", &v));
    // Colour parts are cut to 8 bits and not clamped: 300 - 256 = 44.
    EXPECT_EQ(v.rgb8BitColor.red, 44);
    ASSERT_TRUE(read(u"EdpropPath0=/o/EdpropTypeString&EdpropValue0=hi+there", &v));
    // A plus sign in the query stands for a space.
    EXPECT_EQ(U8(v.string.chars()), "hi there");
    ASSERT_TRUE(read(u"EdpropPath0=/o/EdpropTypeFilename&EdpropValue0=a.png", &v));
    EXPECT_EQ(U8(v.filename.chars()), "a.png");
    ASSERT_TRUE(read(u"EdpropPath0=/o/EdpropTypeDoid&EdpropValue0=-9223372036854775803", &v));
    // A doid may come as signed text. The negative number wraps into the unsigned range: 2^64 -
    // 9223372036854775803 = 2^63 + 5.
    EXPECT_EQ(v.doid, (1ull << 63) + 5);
    ASSERT_TRUE(read(u"EdpropPath0=/o/EdpropTypeUint64&EdpropValue0=18446744073709551615", &v));
    EXPECT_EQ(v.uint64, ~0ull);
    // The parts are type, name and value, in that order.
    ASSERT_TRUE(read(u"EdpropPath0=/o/EdpropTypeNamedAttribute&EdpropValue0_0=2&EdpropValue0_1=n&EdpropValue0_2=v", &v));
    EXPECT_EQ(v.namedAttribute.type, 2);
    EXPECT_EQ(U8(v.namedAttribute.value.chars()), "v");
}

TEST_F(QueryPairs, Failures)
{
    EdpropValue v;
    EXPECT_FALSE(read(u"EdpropValue0=5", &v));
    EXPECT_FALSE(read(u"EdpropPath0=/o/none&EdpropValue0=5", &v));
    // The path leads to the object itself and names no edprop, which fails just as an unknown name
    // does.
    EXPECT_FALSE(read(u"EdpropPath0=/o&EdpropValue0=5", &v));
    EXPECT_FALSE(read(u"EdpropPath0=/o/EdpropTypeIntegerRange", &v));
    // Text that is no number is refused instead of being read as 0.
    EXPECT_FALSE(read(u"EdpropPath0=/o/EdpropTypeIntegerRange&EdpropValue0=five", &v));
    // The third coordinate is missing. Unlike the layer, a coordinate has no default, so the read
    // fails.
    EXPECT_FALSE(read(u"EdpropPath0=/o/EdpropTypePosOrDel&EdpropValue0_0=1&EdpropValue0_1=1&EdpropValue0_2=2", &v));
    EXPECT_FALSE(read(u"EdpropPath0=/o/EdpropTypeNamedAttribute&EdpropValue0_0=2&EdpropValue0_1=n", &v));
    EXPECT_FALSE(read(u"EdpropPath0=/o/EdpropTypeRgb8BitColor&EdpropValue0_0=1&EdpropValue0_1=2", &v));
}

}  // namespace
