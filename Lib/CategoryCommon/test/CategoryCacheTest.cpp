// The two-slot category cache: tables, their times, freshness and the managers over them.
#include "CategoryCommon/PixCategoryCache.h"

#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

namespace {

// Parses the text into a table the caller owns; the cache takes it over in the test. The document
// can be released before the return because the table holds its own copies of names and data.
CategoryHash* Table(const char16_t* xml)
{
    PoPrintableTbufChain out(TBUF_HERE);
    out.appendString(xml);
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    EXPECT_TRUE(doc->readFromTbufChain(out.getTbufChain()));
    CategoryHash* table = NewCategoryHashFromXml(doc->rootElement());
    doc->release();
    return table;
}

TEST(CategoryCache, EntriesManagersAndFreshness)
{
    VirtualClock clock(500.0);
    PixCategoryCache* cache = NewCategoryCache(&clock);
    EXPECT_EQ(cache->categoryHash(0), nullptr);
    EXPECT_FALSE(cache->isFresh(0, 60));
    EXPECT_EQ(cache->categoryManager(2), nullptr);
    // A manager exists for an entry without a table and gives empty answers, so callers need not
    // test for a table first.
    EXPECT_TRUE(cache->categoryManager(0)->topLevelCategories().empty());

    cache->setCategoryHash(0, Table(u"<Categories><Category><CategoryId>5</CategoryId><ParentId>0</ParentId>"
                                    u"<CatName>Root</CatName><Deprecated>0</Deprecated></Category></Categories>"));
    ASSERT_NE(cache->categoryHash(0), nullptr);
    EXPECT_EQ(cache->categoryManager(0)->topLevelCategories().size(), 1u);
    EXPECT_TRUE(cache->categoryManager(1)->topLevelCategories().empty());
    EXPECT_TRUE(cache->isFresh(0, 60));
    // Exactly 500 + 60: the age limit is exclusive, so the table was fresh just before 560 and is
    // stale at it.
    clock.setTime(560.0);
    EXPECT_FALSE(cache->isFresh(0, 60));
    // A new table replaces the old one and restarts its age.
    cache->setCategoryHash(0, Table(u"<Categories><Category><CategoryId>6</CategoryId><ParentId>0</ParentId>"
                                    u"<CatName>R</CatName><Deprecated>0</Deprecated></Category></Categories>"));
    // The clock still stands at 560, so only the new stamp can make the entry fresh, now until
    // 620.
    EXPECT_TRUE(cache->isFresh(0, 60));
    EXPECT_NE(cache->categoryManager(0)->category(6), nullptr);
    // Category 5 is gone because tables are replaced whole, not merged.
    EXPECT_EQ(cache->categoryManager(0)->category(5), nullptr);
    cache->release();
}

}  // namespace
