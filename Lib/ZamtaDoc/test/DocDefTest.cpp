#include "DocScriptFixture.h"

#include "NarrowText.h"
#include "TxmlSources/PoXmlElement.h"

#include <string>

namespace {

std::string Text(const WChar* text)
{
    return text != nullptr ? NarrowText(text) : "(null)";
}

class DocDefTest : public DocScriptFixture
{
protected:
    ~DocDefTest() override
    {
        if (def != nullptr)
            def->deleteMe();
    }
    PixDocDef* load(const std::u16string& name, const std::string& script)
    {
        putScript(name, script);
        def = newDef(name.c_str());
        def->pixDocDef()->addUser(&user);
        def->pixDocDef()->setKeptRunMode(RunModeOperating);
        settle();
        return def->pixDocDef();
    }

    PoxDocDef* def = nullptr;
    RecordingDocDefUser user;
};

TEST_F(DocDefTest, AnswersFromTheScriptsFunctions)
{
    PixDocDef* d = load(u"script/doc/letter.zs", LetterScript());
    ASSERT_EQ(d->loadState(), DocDefLoadStateLoaded);
    EXPECT_EQ(user.heard, std::vector<std::string>{"loaded"});
    EXPECT_EQ(d->keptRunMode(), RunModeOperating);
    EXPECT_EQ(Text(d->name()), "Letter");
    EXPECT_EQ(Text(d->zamtaDocType()), "note");
    EXPECT_EQ(Text(d->icon()), "icons/letter.png");
    EXPECT_EQ(Text(d->assetName()), "pictures/letter.png");
    EXPECT_TRUE(d->editable());
    EXPECT_FALSE(d->editableOnce());
    EXPECT_FALSE(d->couldBeListed()) << "an absent function is false";
    EXPECT_FALSE(d->copyLimited()) << "no CopyLimited value";
    EXPECT_TRUE(d->hasLinks());
    EXPECT_EQ(d->totalLinks(), 3);
    EXPECT_EQ(d->signSlot(DocDefSignSlotTitle), 0);
    EXPECT_EQ(d->signSlot(DocDefSignSlotHeader), -1) << "nil is no slot";
    EXPECT_EQ(d->signSlot(3), -1);
    EXPECT_EQ(static_cast<double>(d->status(41)), 42.0) << "the status function sees the poid";
    EXPECT_TRUE(d->buildMenu(1).isNil());
    ASSERT_EQ(d->numAppearanceNames(), 2);
    EXPECT_EQ(Text(d->appearanceName(1)), "fancy");
    EXPECT_EQ(d->appearanceName(2), nullptr);

    ASSERT_EQ(d->numElements(), 3);
    EXPECT_EQ(d->element(3), nullptr);
    PixZamtaDocElement* greeting = d->element(0);
    EXPECT_EQ(Text(greeting->name()), "Greeting");
    EXPECT_EQ(Text(greeting->prompt()), "Say hello");
    EXPECT_FALSE(greeting->isNumeric());
    EXPECT_EQ(Text(greeting->textValue()), "hi");
    EXPECT_TRUE(greeting->editable());
    EXPECT_EQ(greeting->signSlot(), 2);
    EXPECT_FALSE(greeting->changed()) << "an element starts unchanged";
    PixZamtaDocElement* allow = d->element(1);
    EXPECT_TRUE(allow->isNumeric());
    EXPECT_EQ(allow->typeFlag(), 1);
    EXPECT_EQ(allow->numericValue(), 1);
    EXPECT_EQ(allow->signSlot(), -1);
    PixZamtaDocElement* secret = d->element(2);
    EXPECT_TRUE(secret->ownerOnly());
    EXPECT_FALSE(secret->editable());
    EXPECT_EQ(secret->textValue(), nullptr);
}

TEST_F(DocDefTest, LongTextsAreCutAndAppearanceNamesStopAtEight)
{
    std::string names;
    for (int i = 0; i < 10; ++i)
        names += "{ name = 'look" + std::to_string(i) + "' },";
    PixDocDef* d = load(u"script/doc/many.zs", "return { nameFunc = function(t) return strrep('n', 40) end,"
                                               " iconFunc = function(t) return strrep('i', 300) end,"
                                               " CopyLimited = 1,"
                                               " appearanceNameFunc = function(s, t) return {" +
                                                   names + "} end }");
    ASSERT_EQ(d->loadState(), DocDefLoadStateLoaded);
    EXPECT_EQ(Text(d->name()), std::string(31, 'n'));
    EXPECT_EQ(Text(d->icon()), std::string(191, 'i'));
    EXPECT_TRUE(d->copyLimited());
    ASSERT_EQ(d->numAppearanceNames(), 8);
    EXPECT_EQ(Text(d->appearanceName(7)), "look7");
    EXPECT_EQ(d->numElements(), 0) << "no elements function";
    EXPECT_EQ(Text(d->zamtaDocType()), "") << "a missing function gives an empty text";
}

TEST_F(DocDefTest, ElementWithoutLimitsIsANumberBetweenZeroAndZero)
{
    PixDocDef* d = load(u"script/doc/bare.zs",
                        "return { elementsFunc = function(s, t) return { { Name = 'Count', Value = 5 } } end }");
    ASSERT_EQ(d->numElements(), 1);
    PixZamtaDocElement* e = d->element(0);
    EXPECT_TRUE(e->isNumeric());
    EXPECT_EQ(e->numericValue(), 0) << "5 lies outside 0..0";
    EXPECT_TRUE(e->setNumericValue(0));
    EXPECT_FALSE(e->setNumericValue(1));
}

TEST_F(DocDefTest, ScriptsThatFailOrLeaveTheScriptRootDoNotLoad)
{
    struct Case
    {
        const char16_t* name;
        const char* script;
    };
    fs.putFile(u"/outside.zs", "return { nameFunc = function(t) return 'Escaped' end }");
    const Case cases[] = {
        {u"script/doc/broken.zs", "return { nameFunc = "},
        {u"script/doc/missing.zs", nullptr},
        {u"../outside.zs", nullptr},
        {u"/outside.zs", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NarrowText(c.name));
        TestLogCapture log(u"ZamtaDoc");
        if (c.script != nullptr)
            putScript(c.name, c.script);
        RecordingDocDefUser failed;
        PoxDocDef* d = newDef(c.name);
        d->pixDocDef()->addUser(&failed);
        d->pixDocDef()->addUser(&failed);
        d->pixDocDef()->setKeptRunMode(RunModeOperating);
        settle();
        EXPECT_EQ(d->pixDocDef()->loadState(), DocDefLoadStateFailed);
        EXPECT_EQ(failed.heard, std::vector<std::string>{"error"}) << "each user is told once";
        EXPECT_TRUE(log.has(u"Error executing script " + std::u16string(c.name) + u"\n", 3));
        EXPECT_EQ(Text(d->pixDocDef()->name()), "");
        d->deleteMe();
        EXPECT_EQ(failed.heard.back(), "gone");
    }
}

TEST_F(DocDefTest, StoppingTellsTheUsersOnce)
{
    PixDocDef* d = load(u"script/doc/letter.zs", LetterScript());
    RecordingDocDefUser other;
    d->addUser(&other);
    d->removeUser(&user);
    def->deleteMe();
    def = nullptr;
    EXPECT_EQ(other.heard, std::vector<std::string>{"gone"});
    EXPECT_EQ(user.heard, std::vector<std::string>{"loaded"});
}

// --- Elements ---------------------------------------------------------------------------------------

PixZamtaDocElement* TextElement(const WChar* name, int length)
{
    PoxZamtaDocElement* made = NewZamtaDocElement();
    made->setName(name);
    made->setMaxTextLength(length);
    made->setRunMode(RunModeOperating);
    return made->pixZamtaDocElement();
}

TEST(ZamtaDocElementTest, TextLongerThanItsMaximumIsCutWithAWarning)
{
    FidEnableFidsInThread();
    TestLogCapture log(u"ZamtaDoc");
    PixZamtaDocElement* e = TextElement(u"Note", 10);
    EXPECT_TRUE(e->setTextValue(u"abcdefghijkl"));
    EXPECT_EQ(Text(e->textValue()), "abcdefghij");
    EXPECT_TRUE(e->changed());
    EXPECT_TRUE(log.has(u"ZamtadocElement: Value too big - vill be truncated!", 4));
    e->clearChanged();
    e->setTextValue(u"abcdefghij");
    EXPECT_FALSE(e->changed()) << "the same text again";
    e->release();

    PixZamtaDocElement* unlimited = TextElement(u"Free", 0);
    unlimited->setTextValue(std::u16string(500, u'x').c_str());
    EXPECT_EQ(Text(unlimited->textValue()).size(), 500u);
    unlimited->setFurtherText(u"more");
    PixZamtaDocElement* copy = unlimited->clone();
    EXPECT_EQ(copy->furtherText(), nullptr) << "the further text is not cloned";
    EXPECT_EQ(Text(copy->textValue()).size(), 500u);
    EXPECT_FALSE(copy->changed());
    copy->release();
    unlimited->release();
}

TEST(ZamtaDocElementTest, NumbersStayWithinTheirLimitsAndCloneKeepsTheFields)
{
    FidEnableFidsInThread();
    PoxZamtaDocElement* made = NewZamtaDocElement();
    made->setName(u"Score");
    made->setPrompt(u"How many?");
    made->setTypeFlag(7);
    made->setNumericLimits(-5, 5);
    made->setRunMode(RunModeOperating);
    PixZamtaDocElement* e = made->pixZamtaDocElement();
    struct Case
    {
        int value;
        bool accepted;
        bool changed;
    };
    const Case cases[] = {{0, true, false}, {-5, true, true}, {6, false, false}, {-6, false, false}, {5, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        e->clearChanged();
        const int before = e->numericValue();
        EXPECT_EQ(e->setNumericValue(c.value), c.accepted);
        EXPECT_EQ(e->changed(), c.changed);
        EXPECT_EQ(e->numericValue(), c.accepted ? c.value : before);
    }
    e->setOwnerOnly(true);
    e->setSignSlot(4);
    PixZamtaDocElement* copy = e->clone();
    EXPECT_EQ(Text(copy->name()), "Score");
    EXPECT_EQ(Text(copy->prompt()), "How many?");
    EXPECT_EQ(copy->typeFlag(), 1);
    EXPECT_TRUE(copy->ownerOnly());
    EXPECT_EQ(copy->signSlot(), 4);
    EXPECT_EQ(copy->numericValue(), 5);
    EXPECT_FALSE(copy->setNumericValue(9)) << "limits are cloned";
    PoXmlElement* xml = copy->toXml();
    EXPECT_EQ(Text(xml->tag()), "Score");
    EXPECT_EQ(Text(xml->stringValue()), "5");
    xml->deleteMe();
    copy->release();
    e->release();
}

}  // namespace
