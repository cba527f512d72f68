#include "Datatype/PoxWordDictionary.h"

#include "MemFileSystem.h"
#include "TestLogCapture.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string FixtureBytes(const char* name)
{
    std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

void AddWords(PoxWordDictionary* d, const std::u16string& text)
{
    PoPrintableTbufChain out(__FILE__, __LINE__);
    out.appendString(text.c_str());
    PoTbufChain* chain = out.getTbufChain();
    d->addWordsFromChain(chain);
    TbufChainDelete(chain, TBUF_HERE);
}

// The process-wide dictionary loaded from the fixture word file through the file system.
class DefaultDictionary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dictionary = DefaultCurseWordDictionary();
        fs.putFile(CurseWordFileName, FixtureBytes("badwords.txt"));
        dictionary->setFileSystem(&fs);
        dictionary->setRunMode(RunModeOperating);
    }
    void TearDown() override { dictionary->setRunMode(RunModeReboot); }
    std::string censored(const std::u16string& text)
    {
        std::u16string copy = text;
        deVulgarize(copy.data());
        return Narrow(copy);
    }
    MemFileSystem fs;
    PoxWordDictionary* dictionary = nullptr;
};

TEST(WordDictionaryDefault, WithoutTheDictionaryNothingIsFlaggedOrChanged)
{
    // Runs before any test of this process makes the process-wide dictionary.
    std::u16string text = u"darn";
    EXPECT_FALSE(deVulgarize(text.data()));
    EXPECT_EQ(text, u"darn");
    EXPECT_FALSE(isVulgar(u"darn"));
    EXPECT_TRUE(notVulgar(u"darn"));
    EXPECT_FALSE(notVulgar(nullptr));
    EXPECT_FALSE(isVulgar(nullptr));
    // Made but not yet read: still empty.
    DefaultCurseWordDictionary();
    EXPECT_TRUE(notVulgar(u"darn"));
    EXPECT_FALSE(deVulgarize(text.data()));
    EXPECT_EQ(DefaultCurseWordDictionary(), DefaultCurseWordDictionary());
}

TEST_F(DefaultDictionary, ReadsTheWordFileWithTheAuthorisingDoidAndReleasesIt)
{
    EXPECT_EQ(fs.openFiles(), 0);
    ASSERT_EQ(fs.reads().size(), 1u);
    EXPECT_EQ(fs.reads()[0], CurseWordFileName);
    EXPECT_TRUE(isVulgar(u"darn"));
    EXPECT_FALSE(notVulgar(u"DARN"));
    EXPECT_TRUE(notVulgar(u"hello"));
    // Stopping empties the table.
    dictionary->setRunMode(RunModeFrozen);
    EXPECT_FALSE(isVulgar(u"darn"));
}

TEST_F(DefaultDictionary, CensorsMatchesCyclingThroughTheMarks)
{
    const struct
    {
        std::u16string text;
        std::string expected;
    } cases[] = {
        {u"oh darn!", "oh #%!*!"},
        {u"DaRn", "#%!*"},
        {u"heck-it now", "#%!*#%!"  " now"},  // the hyphen between the words is covered too
        {u"heck now", "heck now"},                 // the first word alone is no phrase end
        {u"darn and darn", "#%!* and #%!*"},       // the cycle goes on: 4 marks then the next 4
        {u"dar darn", "dar #%!*"},
        {u"darnit", "darnit"},                     // a longer word is a different word
        {u"foo bar baz!", "#%!*#%!*#%!"  "!"},
        {u"foo bar", "foo bar"},
    };
    for (const auto& c : cases) EXPECT_EQ(censored(c.text), c.expected) << Narrow(c.text);
}

TEST_F(DefaultDictionary, TheCycleContinuesFromMatchToMatch)
{
    std::u16string text = u"darn heck it";
    EXPECT_TRUE(deVulgarize(text.data()));
    EXPECT_EQ(Narrow(text), "#%!* #%!*#%!");
    std::u16string three = u"heck, it";
    EXPECT_TRUE(deVulgarize(three.data()));
    EXPECT_EQ(Narrow(three), "#%!*#%!*");
}

TEST_F(DefaultDictionary, ContainsWordJoinsLettersAndDigitsIgnoringCase)
{
    const struct
    {
        const char16_t* text;
        bool vulgar;
    } cases[] = {
        {u"DARN", true},       {u"xxdarnxx", true}, {u"d.a-r n", true},  {u"heck", true},  // a prefix counts
        {u"hecks", true},      {u"it", false},      {u"heckit", true}, {u"dar", false},
        {u"foo", true},        {u"bar", false},     {u"", false},        {u"super-califragilistic word", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isVulgar(c.text), c.vulgar) << Narrow(c.text);
}

TEST_F(DefaultDictionary, OnlyTheFirst511LettersAndDigitsAreJoined)
{
    std::u16string text(511, u'x');
    EXPECT_FALSE(isVulgar((text + u"darn").c_str()));
    text.resize(507);
    EXPECT_TRUE(isVulgar((text + u"darn").c_str()));
}

TEST_F(DefaultDictionary, LongLinesAreAddedWhole)
{
    // "beyond twenty units here" is one phrase: its first word is a prefix entry; a fragment of the
    // line ("s here") flags nothing.
    EXPECT_TRUE(isVulgar(u"beyond"));
    EXPECT_FALSE(isVulgar(u"here"));
    EXPECT_FALSE(isVulgar(u"s"));
    // A word of 20 or more units never fits the match buffer.
    EXPECT_EQ(censored(u"supercalifragilisticword"), "supercalifragilisticword");
    EXPECT_TRUE(isVulgar(u"supercalifragilisticword"));
}

TEST_F(DefaultDictionary, FindNextMatchGivesPositionLengthAndThePhrase)
{
    const std::u16string text = u"say Foo, bar baz twice";
    const WChar* position = text.c_str();
    int length = 0;
    const WChar* phrase = dictionary->myWordDictionary()->findNextMatch(&position, &length);
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(std::u16string(phrase), u"foo bar baz");
    EXPECT_EQ(position - text.c_str(), 4);
    EXPECT_EQ(length, 12);
    position += length;
    EXPECT_EQ(dictionary->myWordDictionary()->findNextMatch(&position, &length), nullptr);
    EXPECT_EQ(*position, 0);
}

TEST_F(DefaultDictionary, CensorsAnElementTreeWhole)
{
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"chat");
    root->createValue()->setStringValue(u"darn");
    NewXmlElement(root, u"line", u"%s", u"clean");
    PoXmlElement* deep = NewXmlElement(root, u"line", u"%s", u"x");
    std::u16string longText(12000, u'a');
    longText += u" heck it";
    NewXmlElement(deep, u"long", u"%s", u"")->createValue()->setStringValue(longText.c_str());
    EXPECT_TRUE(deVulgarize(root));
    EXPECT_EQ(Narrow(root->value()->stringValue()), "#%!*");
    EXPECT_EQ(Narrow(root->nthChild(0)->value()->stringValue()), "clean");
    const std::u16string after = root->searchTreeForStringValue(u"long", -1);
    EXPECT_EQ(after.size(), longText.size()) << "a long text is not cut";
    EXPECT_EQ(Narrow(after.substr(12000)), " #%!*#%!");
    EXPECT_FALSE(deVulgarize(root));
    root->deleteMe();
}

TEST(WordDictionaryFile, AMissingFileLeavesItEmptyAndIsLogged)
{
    TestLogCapture log(u"Datatype");
    MemFileSystem fs;
    PoxWordDictionary* d = NewWordDictionary();
    d->setFileSystem(&fs);
    d->setRunMode(RunModeOperating);
    EXPECT_EQ(log.count(u"CensorServer::onReadError (file /resources/censor/badwords.txt): "), 1);
    EXPECT_FALSE(d->myWordDictionary()->containsWord(u"darn"));
    EXPECT_EQ(fs.openFiles(), 0);
    d->deleteMe();
}

TEST(WordDictionaryChain, PhrasesAreWordsOfLettersAndDigitsLowerCased)
{
    PoxWordDictionary* d = NewWordDictionary();
    AddWords(d, u"Bad-Word 2\r\n\r\nx9\n");
    PixWordDictionary* w = d->myWordDictionary();
    EXPECT_TRUE(w->containsWord(u"BAD"));
    EXPECT_TRUE(w->containsWord(u"x9"));
    EXPECT_FALSE(w->containsWord(u"word"));
    std::u16string text = u"a bad word  2 b";
    const WChar* p = text.c_str();
    int length = 0;
    const WChar* phrase = w->findNextMatch(&p, &length);
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(std::u16string(phrase), u"bad word 2");
    EXPECT_EQ(p - text.c_str(), 2);
    EXPECT_EQ(length, 11);
    // Words added later are found by containsWord too.
    AddWords(d, u"later");
    EXPECT_TRUE(w->containsWord(u"sooner or later"));
    d->deleteMe();
}

TEST(WordDictionaryChain, WordsOfEachAddedLengthAndNonAsciiLettersMatch)
{
    PoxWordDictionary* d = NewWordDictionary();
    AddWords(d, u"ab\n\u00c4rger\n");
    PixWordDictionary* w = d->myWordDictionary();
    struct Case
    {
        const char16_t* text;
        const char16_t* phrase;  // null: no match
    };
    const Case before[] = {{u"x ab y", u"ab"}, {u"x abc y", nullptr}, {u"\u00e4RGER!", u"\u00e4rger"}, {u"arger", nullptr}};
    const Case after[] = {{u"x abc y", u"abc"}, {u"x ab y", u"ab"}, {u"abcd", nullptr}};
    auto check = [w](const Case& c) {
        std::u16string text = c.text;
        const WChar* p = text.c_str();
        int length = 0;
        const WChar* phrase = w->findNextMatch(&p, &length);
        if (c.phrase == nullptr) {
            EXPECT_EQ(phrase, nullptr);
        } else {
            ASSERT_NE(phrase, nullptr);
            EXPECT_EQ(std::u16string(phrase), c.phrase);
        }
    };
    for (const Case& c : before)
        check(c);
    // Joined letters: the non-ASCII word inside others, in any case.
    EXPECT_TRUE(w->containsWord(u"x\u00c4rGeRx"));
    EXPECT_FALSE(w->containsWord(u"x\u00c4rGx"));
    // An entry of a length not listed before is looked up once added.
    AddWords(d, u"abc\n");
    for (const Case& c : after)
        check(c);
    d->deleteMe();
}

}  // namespace
