// The URL functions' script package on the real engine: registration, results and nil, the type
// checks, doids as script numbers and the close function.
#include "Script/test/ScriptEngineTestSupport.h"

#include "Script/ScriptExtensionMan.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "Url/PoxUrlGenerator.h"

#include <string>

namespace {

// Configures the process-wide generator from XML text.
void ConfigureDefault(const char16_t* text)
{
    // The document lives just for this call. The tests read URLs after the release below, so
    // configure() has to take everything it needs from the elements before it returns.
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(text);
    // A failing ASSERT returns from this helper alone, not from the test that called it, so the
    // test goes on and shows further mismatches.
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    ASSERT_EQ(DefaultUrlGenerator()->configure(doc->rootElement()), Ok);
    doc->release();
}

// A configuration without mappings leaves the process-wide generator unconfigured.
void ClearDefault()
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(u"<UrlConfig><UrlMappings></UrlMappings></UrlConfig>");
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    // The result is not checked: configure() answers Error for a list of mappings that is empty,
    // and that is the state wanted here.
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

// Each mapping is a printf-like template in which the word Base is replaced from UrlVars, so
// Base/help becomes the host followed by /help. The XML-escaped ampersands reach the template as
// plain ones. The conversions must match what the script functions pass: a doid for %llu, texts
// for %s and ten values for FindPerson.
const char16_t* const kConfig =
    u"<UrlConfig><UrlMappings>"
    u"<Help>Base/help</Help>"
    u"<LocalResourceUrl>Base/res/%s</LocalResourceUrl>"
    u"<Item>Base/item?id=%llu</Item>"
    u"<Search>Base/search?q=%s</Search>"
    u"<Back>Base/item?id=%llu&amp;return=%s</Back>"
    u"<Act>Base/act?a=%s&amp;b=%s&amp;id=%llu</Act>"
    u"<FindPerson>Base/find?%s,%s,%s,%s,%s,%s,%s,%s,%s,%s</FindPerson>"
    u"</UrlMappings><UrlVars><Base>http://www.example.test</Base></UrlVars></UrlConfig>";

// Starts two engines, so that a test can show that the functions work in both and not just in the
// first one.
class UrlFunctionsBindings : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        // The base fixture sets up first; the two engines are then started through its start().
        ScriptEngineFixture::SetUp();
        system = start(u"System")->myScriptEngine();
        borrower = start(u"Borrower")->myScriptEngine();
    }
    PixScriptEngine* system = nullptr;
    PixScriptEngine* borrower = nullptr;
};

// Looks up the registration entries alone, so no engine is started.
TEST(UrlFunctionsPackage, IsFiledAtLevelZeroWithItsCloseAtFour)
{
    const ScriptExtensionEntry* open = DefaultExtensionMan()->find(u"tolua_UrlFunctions_open");
    const ScriptExtensionEntry* close = DefaultExtensionMan()->find(u"tolua_UrlFunctions_close");
    // The entries are asserted before the level checks, which read through them.
    ASSERT_NE(open, nullptr);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(open->level, 0);
    EXPECT_EQ(close->level, 4);
}

TEST_F(UrlFunctionsBindings, AnUnconfiguredGeneratorGivesNilThenTheUrls)
{
    // The generator is shared by the whole process and an earlier test may have configured it, so
    // the unconfigured state is made here and not assumed.
    ClearDefault();
    ASSERT_FALSE(DefaultUrlGenerator()->isConfigured());
    EXPECT_EQ(Eval(system, "GenerateGenericUrl('Help')"), "nil");
    EXPECT_EQ(Eval(system, "type(GenerateUrlWithDoid('Item', 5))"), "nil");
    ConfigureDefault(kConfig);
    // One configuration serves both engines, as their functions use the same default generator.
    for (PixScriptEngine* e : {system, borrower}) {
        EXPECT_EQ(Eval(e, "GenerateGenericUrl('Help')"), "http://www.example.test/help");
        // A space in an argument becomes a plus sign, while the dot needs no encoding.
        EXPECT_EQ(Eval(e, "GenerateLocalResourceUrl('a b.png')"), "http://www.example.test/res/a+b.png");
        EXPECT_EQ(Eval(e, "GenerateUrlWithDoid('Item', 1234567890123)"), "http://www.example.test/item?id=1234567890123");
        // The decimal escapes 195 and 169 are the two UTF-8 bytes of an accented e. Each byte is
        // percent-encoded by itself, in lower-case hex: c3 and a9.
        EXPECT_EQ(Eval(e, "GenerateUrlWithString('Search', 'caf\\195\\169')"), "http://www.example.test/search?q=caf%c3%a9");
        EXPECT_EQ(Eval(e, "GenerateReturnUrl('Back', 7, 'home')"), "http://www.example.test/item?id=7&return=home");
        EXPECT_EQ(Eval(e, "GenerateOperationUrl('Act', 'x', 'y', 9)"), "http://www.example.test/act?a=x&b=y&id=9");
        // The flag is the ninth argument of the call but the fifth value in the URL, after the
        // text 4. The number 1 is printed as 1, and nil in the next call as 0.
        EXPECT_EQ(Eval(e, "GenerateFindPersonUrl('1','2','3','4','5','6','7','8', 1, '9')"),
                  "http://www.example.test/find?1,2,3,4,1,5,6,7,8,9");
        EXPECT_EQ(Eval(e, "GenerateFindPersonUrl('1','2','3','4','5','6','7','8', nil, '9')"),
                  "http://www.example.test/find?1,2,3,4,0,5,6,7,8,9");
        // A type the generator cannot fill gives nil, not an error.
        EXPECT_EQ(Eval(e, "GenerateGenericUrl('Missing')"), "nil");
        // Item wants a number and gets a text. The empty error shows that the script went on, and
        // x keeps the result for the next line.
        EXPECT_EQ(ErrorOf(e, "x = GenerateUrlWithString('Item', 'text')"), "");
        EXPECT_EQ(Eval(e, "x"), "nil");
    }
}

TEST_F(UrlFunctionsBindings, DoidsTravelAsScriptNumbers)
{
    ConfigureDefault(kConfig);
    // 2^53 + 1 is held by the script as 2^53.
    EXPECT_EQ(Eval(system, "GenerateUrlWithDoid('Item', 9007199254740993)"),
              "http://www.example.test/item?id=9007199254740992");
    // The fraction is cut, not rounded: 12.9 gives 12.
    EXPECT_EQ(Eval(system, "GenerateUrlWithDoid('Item', 12.9)"), "http://www.example.test/item?id=12");
}

TEST_F(UrlFunctionsBindings, ArgumentsFailingTheTypeChecksRaiseTheBindingError)
{
    // One case each for a wrong type, a missing argument and a surplus one. A missing argument is
    // reported as '[no object]' found, a surplus one as '[no object]' expected.
    const struct
    {
        const char* code;
        const char* error;
    } cases[] = {
        {"GenerateUrlWithDoid('Item', 'seven')",
         "error in function 'GenerateUrlWithDoid'. in func toluaI_UrlFunctions_GenerateUrlWithDoid00\n"
         "     argument #2 is 'string'; 'number' expected.\n"},
        {"GenerateFindPersonUrl('1','2','3','4','5','6','7','8', 1)",
         "error in function 'GenerateFindPersonUrl'. in func toluaI_UrlFunctions_GenerateFindPersonUrl00\n"
         "     argument #10 is '[no object]'; 'string' expected.\n"},
        {"GenerateGenericUrl('Help', 2)",
         "error in function 'GenerateGenericUrl'. in func toluaI_UrlFunctions_GenerateGenericUrl00\n"
         "     argument #2 is 'number'; '[no object]' expected.\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(system, c.code), c.error) << c.code;
}

TEST_F(UrlFunctionsBindings, GeneratorsAreUserTypesWithoutMembers)
{
    // Both results are put in globals so that the C++ side can fetch the pointers behind them.
    RunOk(system, "D = DefaultUrlGenerator(); N = NewUrlGenerator()");
    EXPECT_EQ(Eval(system, "tolua.type(D)"), "PoxUrlGenerator");
    // Equal addresses show that the script holds the process-wide generator itself and not a copy.
    EXPECT_EQ(static_cast<void*>(system->getGlobal("D")), static_cast<void*>(DefaultUrlGenerator()));
    auto* made = static_cast<PoxUrlGenerator*>(static_cast<void*>(system->getGlobal("N")));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, DefaultUrlGenerator());
    EXPECT_FALSE(made->isConfigured());
    // The type has a name in the script but no methods, so a call of reload through it raises an
    // error.
    EXPECT_NE(ErrorOf(system, "D:reload()"), "");
    // The test made this generator through the script and frees it itself.
    made->deleteMe();
}

TEST(UrlFunctionsPackage, CloseRemovesEveryFunction)
{
    // The list has to name each function of the package; one left out here would go unchecked.
    ExpectCloseRemoves("UrlFunctions", {"GenerateFindPersonUrl", "GenerateGenericUrl", "GenerateLocalResourceUrl",
                                               "GenerateUrlWithDoid", "GenerateReturnUrl", "GenerateUrlWithString",
                                               "GenerateOperationUrl", "NewUrlGenerator", "DefaultUrlGenerator"});
}

}  // namespace
