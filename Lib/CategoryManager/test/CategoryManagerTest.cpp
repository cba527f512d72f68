// The category table from XML and the manager's answers, over a fixture tree and a cyclic one.
#include "CategoryManager/PiCategoryManager.h"

#include "NarrowText.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds category tables from small XML texts and compares the category manager's answers with
// trees known in advance, including one whose parents form a cycle. A test writes its categories
// with Cat; load parses the text, builds the table into source and connects a new manager to that
// source and to a clock the test can move. The questions then go through m, and changing
// source.table or the clock between two questions shows how the manager reacts. The filter test
// needs no manager and works on a parsed element directly.
PoXmlElement* ParseXml(const std::u16string& text)
{
    PoPrintableTbufChain out(TBUF_HERE);
    out.appendString(text.c_str());
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    EXPECT_TRUE(doc->readFromTbufChain(out.getTbufChain()));
    PoXmlElement* root = doc->rootElement();
    // Taking the root out of the document first keeps it alive past release(); the caller then
    // owns it and ends it with deleteMe().
    doc->setRootElement(nullptr);
    doc->release();
    return root;
}

// Widens char by char, which is right for the ASCII digits of std::to_string and not for
// multi-byte text.
std::u16string NarrowToU16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Cat(11, 10, u"Hats") gives category 11 under parent 10. A null name leaves CatName out, while
// Deprecated is written even when 0, because the reader skips a category without it.
std::u16string Cat(int id, int parent, const char16_t* name, int deprecated = 0)
{
    std::u16string s = u"<Category><CategoryId>" + NarrowToU16(std::to_string(id)) + u"</CategoryId>";
    s += u"<ParentId>" + NarrowToU16(std::to_string(parent)) + u"</ParentId>";
    if (name != nullptr)
        s += std::u16string(u"<CatName>") + name + u"</CatName>";
    s += u"<Deprecated>" + NarrowToU16(std::to_string(deprecated)) + u"</Deprecated></Category>";
    return s;
}

// The tree: 10 root; 11 Hats, 12 Shoes, 13 Staff Only, 14 Zamta Corporate under it; 21, 22 under
// 11; 31 under 21; 41 under 13.
const std::u16string kTree = u"<Categories>" + Cat(10, 0, u"Root") + Cat(12, 10, u"Shoes") + Cat(11, 10, u"Hats") +
                             Cat(13, 10, u"Staff Only") + Cat(14, 10, u"Zamta Corporate") + Cat(21, 11, u"Red") +
                             Cat(22, 11, u"Blue") + Cat(31, 21, u"Crimson") + Cat(41, 13, u"Internal") +
                             u"</Categories>";

// Counts as loaded while table is set. It does not own the table, and reload() only counts its
// calls, leaving table and time as they were, so a test can tell whether the manager asked for a
// reload.
class Source final : public PixCategoryManagerData
{
public:
    bool isLoaded() override { return table != nullptr; }
    double loadTime() override { return time; }
    void reload() override { ++reloads; }
    u32 numCategories() override { return table != nullptr ? table->members() : 0; }
    CategoryHash* categoryHash() override { return table; }
    CategoryHash* table = nullptr;
    double time = 100;
    int reloads = 0;
};

class CategoryTest : public ::testing::Test
{
protected:
    // The parsed element goes as soon as the table is built, so nothing read from the table later
    // may depend on it. A test calls this once, since the destructor deletes just the manager held
    // in man at the end.
    void load(const std::u16string& xml)
    {
        PoXmlElement* e = ParseXml(xml);
        delete source.table;
        source.table = NewCategoryHashFromXml(e);
        e->deleteMe();
        man = NewCategoryManager();
        man->setCategoryManagerData(&source);
        man->setTimeClock(&clock);
        man->setRunMode(RunModeOperating);
        m = man->categoryManager();
    }
    ~CategoryTest() override
    {
        // The manager goes before the table, which it reaches through source.
        if (man != nullptr)
            man->deleteMe();
        delete source.table;
    }
    static std::vector<u64> Ids(const CategoryVector& v)
    {
        std::vector<u64> out;
        for (const Category* c : v)
            out.push_back(c->categoryId);
        return out;
    }

    Source source;
    VirtualClock clock{1000.0};
    PoCategoryManager* man = nullptr;
    PiCategoryManager* m = nullptr;
};

TEST_F(CategoryTest, ReadingSkipsIncompleteCategories)
{
    // Category 2 has no Deprecated and category 4 has neither name nor hash, so both are skipped
    // and 1 and 3 remain. Category 3 has a hash and a name: the hash is kept, even as 0, and the
    // name stays null.
    load(u"<Categories>" + Cat(1, 0, u"A") +
         u"<Category><CategoryId>2</CategoryId><ParentId>1</ParentId><CatName>x</CatName></Category>"
         u"<Category><CategoryId>3</CategoryId><ParentId>1</ParentId><Deprecated>1</Deprecated>"
         u"<CatNameHash>0</CatNameHash><CatName>named</CatName><CatData><Color>red</Color></CatData></Category>"
         u"<Category><CategoryId>4</CategoryId><ParentId>1</ParentId><Deprecated>0</Deprecated></Category>"
         u"<Other></Other></Categories>");
    ASSERT_NE(source.table, nullptr);
    EXPECT_EQ(source.table->members(), 2u);
    EXPECT_EQ(m->category(2), nullptr);
    Category* c = m->category(3);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->name.isNull());
    EXPECT_EQ(c->catNameHash, 0u);
    EXPECT_TRUE(c->deprecated);
    ASSERT_NE(c->catData, nullptr);
    EXPECT_EQ(NarrowText(c->catData->searchTreeForStringValue(u"Color", -1)), "red");
    // A root element with another name gives no table at all, rather than an empty one.
    PoXmlElement* wrong = ParseXml(u"<Cats></Cats>");
    EXPECT_EQ(NewCategoryHashFromXml(wrong), nullptr);
    wrong->deleteMe();
}

TEST_F(CategoryTest, TreeQuestions)
{
    load(kTree);
    EXPECT_EQ(Ids(m->topLevelCategories()), (std::vector<u64>{10}));
    // 13 and 14 also lie directly under the root but are left out. The answer is in id order,
    // although 12 comes before 11 in the XML.
    EXPECT_EQ(Ids(m->publicCategories()), (std::vector<u64>{11, 12}));
    EXPECT_EQ(Ids(m->childCategories(11)), (std::vector<u64>{21, 22}));
    // The answer holds the leaves below a category, not its direct children: 21 is replaced by its
    // child 31, and 22 has no children. A leaf answers with itself, an unknown id with nothing.
    EXPECT_EQ(m->getChildrenForCategory(11), (CategoryIdVector{22, 31}));
    EXPECT_EQ(m->getChildrenForCategory(10), (CategoryIdVector{12, 14, 22, 31, 41}));
    EXPECT_EQ(m->getChildrenForCategory(31), (CategoryIdVector{31}));
    EXPECT_EQ(m->getChildrenForCategory(99), (CategoryIdVector{}));
    EXPECT_EQ(Ids(m->pathToRoot(31)), (std::vector<u64>{31, 21, 11, 10}));
    EXPECT_EQ(Ids(m->pathToRoot(99)), (std::vector<u64>{}));
}

TEST_F(CategoryTest, TestParents)
{
    load(kTree);
    TestLogCapture log(u"CategoryManager");
    // An empty list gives 1 although the tree has no category 1. Otherwise the nearest listed
    // category on the way up is the answer, the category itself included: from 31 the walk meets
    // 31, 21, 11, 10, so {21, 11} gives 21.
    EXPECT_EQ(m->testParents({}, 1), 1u);
    EXPECT_EQ(m->testParents({11, 12}, 31), 11u);
    EXPECT_EQ(m->testParents({21, 11}, 31), 21u);
    EXPECT_EQ(m->testParents({31}, 31), 31u);
    EXPECT_EQ(m->testParents({12}, 31), 0u);
    EXPECT_EQ(m->testParents({12}, 77), 0u);
    EXPECT_TRUE(log.has(u"CategoryManager::testParents Category 77 *NOT* found in CategoryManager!\n", 3));
    // The remembered answers belong to their list.
    EXPECT_EQ(m->testParents({11, 12}, 31), 11u);
    // The same category with another list must not get the 11 remembered for {11, 12}.
    EXPECT_EQ(m->testParents({10}, 31), 10u);
}

TEST_F(CategoryTest, ACycleEndsEveryWalk)
{
    // The parents run 1 to 3, 3 to 2 and 2 to 1, while 4 stands alone as a root. From 2 the walk
    // goes 2, 1, 3, 2 and is cut at four steps, the size of the table.
    load(u"<Categories>" + Cat(1, 3, u"a") + Cat(2, 1, u"b") + Cat(3, 2, u"c") + Cat(4, 0, u"root") +
         u"</Categories>");
    EXPECT_EQ(m->testParents({4}, 2), 0u);
    // The walk stops after as many steps as the table has categories.
    EXPECT_EQ(m->pathToRoot(2).size(), 4u);
    EXPECT_EQ(m->getChildrenForCategory(1), (CategoryIdVector{1}));
    EXPECT_EQ(m->getChildrenForCategory(4), (CategoryIdVector{4}));
}

TEST_F(CategoryTest, XmlByIdAndByNameWithNamelessCategories)
{
    load(u"<Categories>" + Cat(3, 0, u"b") + Cat(1, 3, u"c") +
         u"<Category><CategoryId>2</CategoryId><ParentId>3</ParentId><Deprecated>1</Deprecated>"
         u"<CatNameHash>77</CatNameHash></Category></Categories>");
    PoXmlElement* byId = m->categoriesXml(true);
    PoTbufChain* chain = byId->tbufChain(__FILE__, __LINE__, true, true, false);
    // chainLength() counts bytes, and a unit has two of them.
    std::u16string text(chain->chainLength() / 2, u'\0');
    chain->copyChainData(0, text.data(), chain->chainLength());
    chain->deleteMe(TBUF_HERE);
    EXPECT_EQ(NarrowText(text.c_str()),
              "<Categories><Category><CategoryId>1</CategoryId><ParentId>3</ParentId><CatName>c</CatName>"
              "<Deprecated>0</Deprecated></Category><Category><CategoryId>2</CategoryId><ParentId>3</ParentId>"
              "<CatName></CatName><Deprecated>1</Deprecated></Category><Category><CategoryId>3</CategoryId>"
              "<ParentId>0</ParentId><CatName>b</CatName><Deprecated>0</Deprecated></Category></Categories>");
    byId->deleteMe();
    PoXmlElement* byName = m->categoriesXmlByName(false);
    // By name the nameless category 2 comes first, then 3 with "b" and 1 with "c".
    ASSERT_EQ(byName->numChildren(), 3u);
    u64 id = 0;
    byName->nthChild(0)->searchTreeForNumericValue(u"CategoryId", &id, -1);
    EXPECT_EQ(id, 2u);
    byName->nthChild(2)->searchTreeForNumericValue(u"CategoryId", &id, -1);
    EXPECT_EQ(id, 1u);
    byName->nthChild(0)->searchTreeForNumericValue(u"CatNameHash", &id, -1);
    EXPECT_EQ(id, 77u);
    byName->deleteMe();
}

TEST_F(CategoryTest, UnloadedSourceGivesEmptyAnswersAndFreshening)
{
    load(kTree);
    // The table is kept aside and put back, so that the later checks and the destructor still have
    // it.
    CategoryHash* table = source.table;
    source.table = nullptr;
    EXPECT_TRUE(m->topLevelCategories().empty());
    EXPECT_EQ(m->category(10), nullptr);
    PoXmlElement* empty = m->categoriesXml(true);
    EXPECT_EQ(empty->numChildren(), 0u);
    empty->deleteMe();
    source.table = table;
    TestLogCapture log(u"CategoryManager");
    // The data dates from 100 and the clock says 1000, an age of 900. A limit of 0 asks for no
    // reload, nor does 1000; at 1200 the age is 1100 and passes the limit.
    m->freshenCategoryData(0);
    m->freshenCategoryData(1000);
    EXPECT_EQ(source.reloads, 0);
    clock.setTime(1200);
    m->freshenCategoryData(1000);
    EXPECT_EQ(source.reloads, 1);
    EXPECT_TRUE(log.has(u"CategoryManager::freshenCategoryData calling categoryManagerData_->reload\n", 3));
}

TEST(CategoryFilter, KeepsChildrenWithANonZeroKey)
{
    PoXmlElement* e = ParseXml(u"<Categories><Category><Id>1</Id><Show>1</Show></Category>"
                               u"<Category><Id>2</Id><Show>0</Show></Category><Category><Id>3</Id></Category>"
                               u"<Category><Id>4</Id><X><Show>2</Show></X></Category></Categories>");
    // 1 and 4 stay: the key is also found deeper in the category, and 2 counts as well as 1. A
    // zero or a missing key removes the category.
    CategoryFilterCategoriesXmlOnBoolean(e, u"Show");
    ASSERT_EQ(e->numChildren(), 2u);
    u64 id = 0;
    e->nthChild(1)->searchTreeForNumericValue(u"Id", &id, -1);
    EXPECT_EQ(id, 4u);
    e->deleteMe();
}

}  // namespace
