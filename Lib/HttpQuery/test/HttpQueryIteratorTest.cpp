/*
 * Tests an iterator that walks the key and value pairs of a PoxHttpQuery, and a lookup function on
 * the same query type. The iterator stays tied to its query: each change tried here puts it past
 * the end, and reset starts it again. Deleting the query detaches the iterators still alive, which
 * then report no pair.
 */
#include "HttpQuery/HttpQueryFunctions.h"
#include "HttpQuery/HttpQueryIterator.h"
#include "HttpQuery/PoxHttpQuery.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// A null becomes the text (null), so a missing key or value does not compare equal to an empty
// one.
std::u16string Text(const WChar* t) { return t ? std::u16string(t) : u"(null)"; }

TEST(HttpQueryIterator, WalksThePairsInOrder)
{
    PoxHttpQuery q;
    q.setQueryString(u"A=1&b=x%20y&c");
    HttpQueryIterator it(q);
    std::u16string seen;
    for (; it.valid(); it.next())
        seen += Text(it.key()) + u"=" + Text(it.value()) + u";";
    // The key A is folded to a, %20 is decoded, and c without an equals sign has an empty value,
    // not a null one.
    EXPECT_EQ(seen, u"a=1;b=x y;c=;");
    EXPECT_EQ(it.key(), nullptr);
    it.next();  // past the end: nothing
    EXPECT_FALSE(it.valid());
    it.reset();
    EXPECT_EQ(Text(it.key()), u"a");
}

TEST(HttpQueryIterator, AnEmptyQueryGivesNoPair)
{
    PoxHttpQuery q;
    HttpQueryIterator it(q);
    EXPECT_FALSE(it.valid());
    EXPECT_EQ(it.value(), nullptr);
}

TEST(HttpQueryIterator, EveryChangeOfThePairsLeavesItPastTheEnd)
{
    const std::pair<const char*, std::function<void(PoxHttpQuery&)>> changes[] = {
        {"setValue", [](PoxHttpQuery& q) { q.setValue(u"d", u"4", false); }},
        {"setValue replacing", [](PoxHttpQuery& q) { q.setValue(u"a", u"9", true); }},
        {"unSetValue", [](PoxHttpQuery& q) { q.unSetValue(u"b"); }},
        {"clear", [](PoxHttpQuery& q) { q.clear(); }},
        {"setQueryString", [](PoxHttpQuery& q) { q.setQueryString(u"z=1"); }},
        {"setNumericValue", [](PoxHttpQuery& q) { q.setNumericValue(u"n", 5, true); }},
        {"swap", [](PoxHttpQuery& q) {
             // The other query is empty, so q ends without pairs and the reset below finds a null
             // key.
             PoxHttpQuery other;
             q.swap(other);
         }},
    };
    for (const auto& [name, change] : changes) {
        PoxHttpQuery q;
        q.setQueryString(u"a=1&b=2");
        HttpQueryIterator first(q), second(q);
        second.next();
        change(q);
        EXPECT_FALSE(first.valid()) << name;
        EXPECT_FALSE(second.valid()) << name;
        EXPECT_EQ(first.key(), nullptr) << name;
        first.reset();
        // Compared as pointers: after a reset the iterator hands out the query's own first key, or
        // null when no pair is left.
        EXPECT_EQ(first.key(), q.nthKey(0)) << name << ": reset starts again on the changed query";
    }
}

TEST(HttpQueryIterator, ReadingDoesNotInvalidate)
{
    PoxHttpQuery q;
    q.setQueryString(u"a=1&b=2");
    HttpQueryIterator it(q);
    q.queryString();
    q.value(u"b");
    EXPECT_EQ(q.numKeys(), 2u);
    EXPECT_EQ(Text(it.key()), u"a");
}

TEST(HttpQueryIterator, OutlivesItsQuery)
{
    auto* q = new PoxHttpQuery;
    q->setQueryString(u"a=1");
    auto* early = new HttpQueryIterator(*q);
    HttpQueryIterator late(*q);
    delete early;  // leaves the query's list
    q->deleteMe();
    EXPECT_EQ(late.query(), nullptr);
    EXPECT_FALSE(late.valid());
    late.reset();
    late.next();
    EXPECT_FALSE(late.valid());
}

TEST(ExtractKeyFromQuery, GivesTheValueOrAnEmptyText)
{
    PoxHttpQuery q;
    q.setQueryString(u"A=1&c");
    EXPECT_EQ(Text(ExtractKeyFromQuery(u"a", &q)), u"1");
    EXPECT_EQ(Text(ExtractKeyFromQuery(u"c", &q)), u"");
    EXPECT_EQ(Text(ExtractKeyFromQuery(u"d", &q)), u"");
    EXPECT_EQ(Text(ExtractKeyFromQuery(u"d", nullptr)), u"");
}

}  // namespace
