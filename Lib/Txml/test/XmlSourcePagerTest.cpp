/*
 * Checks two sources that work on the key before they pass a request down. The pager cuts a child
 * selector off the end and keeps just the chosen children of the fetched document; the splitter
 * uses a name at the front to choose the source that gets the rest. The selector rules are tested
 * directly through XmlPagerExtract, the rest through requests to a fake inner source. The last
 * test stacks both, so one key loses its name in the splitter and its selector in the pager.
 */
#include "TxmlSources/XmlSourcePager.h"
#include "TxmlSources/XmlSourceSplitter.h"

#include "XmlSourceFakes.h"

#include <gtest/gtest.h>

namespace {

// The first item as the pager delivers it: its own k=1 is dropped, while its child sub keeps s=2.
const std::string kA = "E(item)[E(sub){s=2}=x]";
const std::string kB = "E(item)=B";
const std::string kC = "E(item)=C";

TEST(XmlSourcePager, SelectorsPickChildren)
{
    struct Case
    {
        const char16_t* selector;
        std::string children;
    };
    // A single number counts from 0, a range from 1 with both ends included: item:1 gives B, the
    // second item, but item:1-1 gives A and item:2-3 gives B and C. Without a tag the count runs
    // over children of any tag, so 2 is B because note stands at 1. A tag alone gives its first
    // match, a tag with a bare colon gives all matches, and an index past the end, such as item:7,
    // gives none.
    const Case cases[] = {
        {u"item:", kA + kB + kC}, {u"item:0", kA},     {u"item:1", kB},     {u"item:1-1", kA},
        {u"item:2-3", kB + kC},   {u"2", kB},          {u"item", kA},       {u"note:", "E(note)"},
        {u"item:7", ""},          {u"1-2", kA + "E(note)"}, {u"item:-1", kA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.selector));
        PoXmlElement* fetched = NewXmlElement_(__FILE__, __LINE__);
        // Set to show that attributes of the fetched root are not carried over: the expected dump
        // has none.
        fetched->setAttribute(GetStringId(u"root"), u"r");
        FillDoc(fetched);
        PoXmlElement* dest = NewXmlElement_(__FILE__, __LINE__);
        TreeGuard g1(fetched), g2(dest);
        XmlPagerExtract(c.selector, fetched, dest);
        EXPECT_EQ("E(doc)" + (c.children.empty() ? "" : "[" + c.children + "]"), Dump(dest));
    }
}

TEST(XmlSourcePager, FetchesTheBaseKeyAndKeepsTheSelectedChildren)
{
    FakeSource inner;
    XmlSourcePager* pager = NewXmlSourcePager();
    pager->setXmlSource(&inner);
    pager->setRunMode(RunModeOperating);
    PoXmlElement* dest = NewXmlElement_(__FILE__, __LINE__);
    TreeGuard g(dest);

    RecordingRequester r;
    PixTaskRequest* t = pager->xmlSource()->configure(GetStringId(u"a!b!item:1-2"), dest);
    // The key is cut at its last exclamation mark: a!b is fetched and item:1-2 stays behind as the
    // selector.
    EXPECT_EQ(std::vector<std::string>{"a!b"}, inner.keys);
    // The inner source fills a separate element, so unselected children do not reach the caller's
    // destination.
    EXPECT_NE(dest, inner.pending[0]->destination_);
    t->setRequester(&r);
    t->startRequest();
    inner.pending[0]->complete();
    EXPECT_EQ(std::vector<std::string>{"complete"}, r.events);
    EXPECT_EQ("E(doc)[" + kA + kB + "]", Dump(dest));

    // Keys without a selector reach the inner source unchanged, with the caller's destination.
    for (const char16_t* key : {u"doc!", u"doc"}) {
        PixTaskRequest* plain = pager->configure(GetStringId(key), dest);
        EXPECT_EQ(U8(key), inner.keys.back());
        EXPECT_EQ(dest, inner.pending.back()->destination_);
        plain->cancelRequest();
    }
    // A failure leaves the destination untouched; a cancel frees the temporary element.
    PoXmlElement* other = NewXmlElement_(__FILE__, __LINE__);
    TreeGuard g2(other);
    RecordingRequester r2;
    PixTaskRequest* failing = pager->configure(GetStringId(u"doc!item:"), other);
    failing->setRequester(&r2);
    failing->startRequest();
    inner.pending[0]->fail(5, u"no");
    EXPECT_EQ(std::vector<std::string>{"error 5 no"}, r2.events);
    EXPECT_EQ("E((null))", Dump(other));
    pager->configure(GetStringId(u"doc!item:"), other)->cancelRequest();
    EXPECT_TRUE(inner.pending.empty());

    inner.returnNull = true;
    EXPECT_EQ(nullptr, pager->configure(GetStringId(u"doc!item:"), other));

    // Unlike configure, invalidation forwards the whole key, selector included.
    pager->invalidateXmlSource(GetStringId(u"doc!item:"));
    EXPECT_EQ(std::vector<std::string>{"doc!item:"}, inner.invalidated);
    // Releasing an operating pager releases its inner source once.
    pager->releaseXmlSource();
    EXPECT_EQ(1, inner.released);
}

TEST(XmlSourceSplitter, RoutesByNameAndInvalidates)
{
    FakeSource conf, first, second;
    XmlSourceSplitter* splitter = NewXmlSourceSplitter();
    splitter->addXmlSource(u"conf", &conf);
    splitter->addXmlSource(u"zz", &first);
    // A second source under a name already in use. The checks below show that it gets no request,
    // no invalidation and no release.
    splitter->addXmlSource(u"zz", &second);
    splitter->setRunMode(RunModeOperating);
    PoXmlElement* dest = NewXmlElement_(__FILE__, __LINE__);
    TreeGuard g(dest);

    PixTaskRequest* t = splitter->xmlSource()->configure(GetStringId(u"conf:cfg.xml"), dest);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(std::vector<std::string>{"cfg.xml"}, conf.keys);
    t->cancelRequest();
    // A key without a colon, an unknown name and an empty key each give null, so callers have to
    // check the result before using it.
    for (const char16_t* key : {u"cfg.xml", u"other:cfg.xml", u""})
        EXPECT_EQ(nullptr, splitter->configure(GetStringId(key), dest)) << U8(key);
    splitter->configure(GetStringId(u"zz:a"), dest)->cancelRequest();
    EXPECT_EQ(std::vector<std::string>{"a"}, first.keys);
    EXPECT_TRUE(second.keys.empty());

    // A bare name reaches its source as the null key, name:key as the key alone, and an unknown
    // name goes nowhere. StringIdEmpty is passed to both conf and the first zz source.
    splitter->invalidateXmlSource(GetStringId(u"conf"));
    splitter->invalidateXmlSource(GetStringId(u"conf:cfg.xml"));
    splitter->invalidateXmlSource(GetStringId(u"nobody:x"));
    splitter->invalidateXmlSource(StringIdEmpty);
    EXPECT_EQ((std::vector<std::string>{"(null)", "cfg.xml", "(empty)"}), conf.invalidated);
    EXPECT_EQ(std::vector<std::string>{"(empty)"}, first.invalidated);
    EXPECT_TRUE(second.invalidated.empty());

    splitter->releaseXmlSource();
    EXPECT_EQ(1, conf.released);
    EXPECT_EQ(1, first.released);
    EXPECT_EQ(0, second.released);
}

TEST(XmlSourceSplitter, StacksOverAPager)
{
    FakeSource inner;
    XmlSourcePager* pager = NewXmlSourcePager();
    pager->setXmlSource(&inner);
    pager->setRunMode(RunModeOperating);
    XmlSourceSplitter* splitter = NewXmlSourceSplitter();
    splitter->addXmlSource(u"conf", pager->xmlSource());
    splitter->setRunMode(RunModeOperating);
    PoXmlElement* dest = NewXmlElement_(__FILE__, __LINE__);
    TreeGuard g(dest);
    // The fake completes inside its start, so the result passes up through both layers without a
    // call to complete() here.
    inner.sync = true;
    RecordingRequester r;
    PixTaskRequest* t = splitter->configure(GetStringId(u"conf:doc!item:1-2"), dest);
    t->setRequester(&r);
    t->startRequest();
    EXPECT_EQ(std::vector<std::string>{"doc"}, inner.keys);
    EXPECT_EQ(std::vector<std::string>{"complete"}, r.events);
    EXPECT_EQ("E(doc)[" + kA + kB + "]", Dump(dest));
    // One release runs down the whole stack, from splitter to pager to fake.
    splitter->releaseXmlSource();
    EXPECT_EQ(1, inner.released);
}

} // namespace
