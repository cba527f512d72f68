// The owned-item package on the real engine: 64-bit values as script numbers, texts, the extra
// XML through the read-only view, printing into an element, copies and release.
#include "Script/test/ScriptEngineTestSupport.h"

#include "PobMessage/Pob.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include <string>

namespace {

class PiPobBindings : public SharedStatesFixture
{
protected:
    void SetUp() override
    {
        SharedStatesFixture::SetUp();
        pob = NewPob();
        pob->setPoid(5);
        pob->setPiad(6);
        pob->setType(PobTypeAvOutfit);
        pob->setOwner(1234567890123ull);
        pob->setFlags(0x8000000000000000ull | PobFlagsNoGive);
        pob->setPurchasetime(u"2006-01-02");
        for (PixScriptEngine* e : {system, borrower}) e->setGlobalUserType("P", pob->pob(), "PiPob");
    }
    void TearDown() override
    {
        pob->deleteMe();
        SharedStatesFixture::TearDown();
    }
    PoxPob* pob = nullptr;
};

TEST(PiPobPackage, IsFiledAtLevelOne) { ExpectPackageFiled("PiPob", 1); }

TEST_F(PiPobBindings, NumbersAndTextsOfTheItem)
{
    const struct
    {
        const char* expression;
        const char* value;
    } cases[] = {
        {"P:poid()", "5"},
        {"P:ia()", "6"},
        {"P:type()", "1002"},
        {"P:owner()", "1234567890123"},
        // The top bit set reads negative.
        {"P:flags() < 0", "1"},
        {"P:flags()", "-9.223372036854776e+18"},
        {"P:purchasetime()", "2006-01-02"},
        {"P:url()", "nil"},
        {"P:calculateDigest(7)", "12"},
        {"P:details()", "0"},
    };
    for (PixScriptEngine* e : {system, borrower})
        for (const auto& c : cases) EXPECT_EQ(Eval(e, c.expression), c.value) << c.expression;
    pob->setUrl(u"");
    EXPECT_EQ(Eval(system, "P:url()"), "");
    EXPECT_EQ(Eval(system, "type(P:url())"), "string");
    RunOk(borrower, "P:setDetails(10)");
    EXPECT_EQ(pob->pob()->details(), 10u);
    EXPECT_EQ(ErrorOf(system, "P:calculateDigest('x')"),
              "error in function 'calculateDigest'. in func toluaI_PiPob_PiPob_calculateDigest00\n"
              "     argument #2 is 'string'; 'number' expected.\n");
    EXPECT_EQ(ErrorOf(system, "PiPob.calculateDigest(nil, 1)"),
              "invalid 'self' in function 'calculateDigest' in func toluaI_PiPob_PiPob_calculateDigest00");
}

TEST_F(PiPobBindings, ExtraXmlIsReadThroughAReadOnlyView)
{
    EXPECT_EQ(Eval(system, "P:xmlExtras()"), "nil");
    PoXmlDocument* extras = NewXmlDocument(__FILE__, __LINE__);
    pob->setXmlExtras(extras);
    RunOk(system, "X = P:xmlExtras()");
    EXPECT_EQ(Eval(system, "tolua.type(X)"), "const PoXmlDocument");
    EXPECT_EQ(static_cast<void*>(system->getGlobal("X")), static_cast<void*>(extras));
}

TEST_F(PiPobBindings, PrintsIntoAnElementAndCopies)
{
    PoXmlElement* parent = NewXmlElement();
    parent->setTag(u"List");
    system->setGlobalUserType("E", parent, "PoXmlElement");
    RunOk(system, "P:printToXmlElement(E); C = P:clone()");
    PoXmlElement* element = parent->nthTagElement(u"Pob", 0);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->numChildren(), 12u);
    EXPECT_EQ(std::u16string(element->searchTreeForStringValue(u"PurchaseTime", -1)), u"2006-01-02");
    EXPECT_EQ(Eval(system, "C:owner()"), "1234567890123");
    EXPECT_NE(static_cast<void*>(system->getGlobal("C")), static_cast<void*>(pob->pob()));
    EXPECT_NE(ErrorOf(system, "P:printToXmlElement(nil)"), "");
    RunOk(system, "C:releasePob()");
    EXPECT_EQ(Eval(system, "castToPiPob(E) ~= nil"), "1");
    parent->deleteMe();
}

TEST(PiPobPackage, CloseRemovesTheClassAndItsCast) { ExpectCloseRemoves("PiPob", {"PiPob", "castToPiPob"}); }

}  // namespace
