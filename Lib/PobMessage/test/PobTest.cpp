// The owned-item record: XML read and write, digests, clone and release, interfaces.
#include "PobMessage/Pob.h"

#include "PobMessage/PixLivePob.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "WireRecordBytes.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// A parsed document of the text (released by the caller).
PoXmlDocument* Parse(const std::u16string& text)
{
    // The text goes in as raw two-byte units in the machine's byte order, with no byte order mark
    // or terminator, so the byte count is twice the character count.
    std::vector<u8> bytes(text.size() * 2);
    std::memcpy(bytes.data(), text.data(), bytes.size());
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    u8* data;
    PoTbufChain* owned = MakeTbufChain(NewWireTbuf(bytes.size(), &data, TBUF_HERE));
    std::memcpy(data, bytes.data(), bytes.size());
    EXPECT_TRUE(document->readFromTbufChain(owned));
    return document;
}

// Takes the printed chain as bytes and reads each two of them as one UTF-16 unit, so that the
// tests can search and compare the output as text.
std::u16string PrintXml(PoxPob* pob)
{
    PoPrintableTbufChain out(TBUF_HERE);
    pob->printXml(&out);
    const std::vector<u8> bytes = TakeChainBytes(out.getTbufChain());
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), bytes.size());
    return text;
}

// Counts references instead of managing its own life: dropReference doesn't delete, so a test can
// keep the object on its stack. The count starts at 1 for the test's own hold, and a final count
// of 1 shows that the references taken during the test came back.
class FakeLivePob final : public PixLivePob
{
public:
    void setPobHostContext(PobHostContext) override {}
    void init(PiPob*, PixEnvironment*, PixScheduler*, PixOidpropManager*, PixTaskRequestAdapter*,
              PixPobDirectory*) override
    {
    }
    PixTaskRequest* newStartOperatingRequest() override { return nullptr; }
    PixTaskRequest* newStopOperatingRequest() override { return nullptr; }
    bool isReady() override { return true; }
    // The index is ignored and one name is known, so a hit shows that a lookup was passed on to
    // this object.
    void* getInterface(const StringId& name, int) override { return name == GetStringId(u"Live") ? this : nullptr; }
    PixLivePob* addReference() override
    {
        ++references;
        return this;
    }
    void dropReference() override { --references; }
    int references = 1;
};

// Reports its destruction through a flag that must outlive it, because the destructor writes to
// the flag.
class Attached final : public RunModeMixIn
{
public:
    explicit Attached(bool* gone) : gone_(gone) {}
    ~Attached() override { *gone_ = true; }

private:
    bool* gone_;
};

// Runs the same body under both accepted root tags. Poid sits inside Wrap to show that the search
// goes below the direct children, Owner is 2^64 - 1, and PurchaseTime is present but empty, which
// must read as an empty string and not as null.
TEST(PobTest, ReadsPobAndMatchElements)
{
    for (const char16_t* tag : {u"Pob", u"Match"}) {
        const std::u16string t(tag);
        PoXmlDocument* doc = Parse(u"<" + t + u"><Wrap><Poid>5</Poid></Wrap><Piad>1</Piad><Type>1001</Type>"
                                   u"<Details>4</Details><Owner>18446744073709551615</Owner><Url>http://x/a&amp;b</Url>"
                                   u"<PurchaseTime></PurchaseTime><PurchasePrice>6</PurchasePrice>"
                                   u"<ProductsPid>7</ProductsPid><ReturnPriceGridsId>8</ReturnPriceGridsId>"
                                   u"<PossessorId>9</PossessorId><Flags>2</Flags>"
                                   u"<XmlExtras><Outfit><Part>hat</Part></Outfit></XmlExtras></" +
                                   t + u">");
        PoxPob* pob = NewPob();
        TestLogCapture log(u"Txml");
        pob->readFromXml(doc->rootElement());
        PiPob* p = pob->pob();
        EXPECT_EQ(p->poid(), 5u);
        EXPECT_EQ(p->type(), 1001u);
        EXPECT_EQ(p->owner(), ~0ull);
        EXPECT_EQ(std::u16string(p->url()), u"http://x/a&b");
        EXPECT_EQ(std::u16string(p->purchasetime()), u"");
        EXPECT_EQ(p->flags(), 2u);
        ASSERT_NE(p->xmlExtras(), nullptr);
        // The stored document has the XmlExtras element itself as its root, not the Outfit below
        // it.
        EXPECT_EQ(std::u16string(p->xmlExtras()->rootElement()->tag()), u"XmlExtras");
        EXPECT_TRUE(log.lines.empty());
        p->releasePob();
        doc->release();
    }
}

// The preset fields tell three outcomes apart: a number that doesn't parse keeps the old 77, an
// empty number replaces 3 with 0, and an absent text replaces the old string with null.
TEST(PobTest, MissingAndMalformedNumbersKeepTheirValue)
{
    PoXmlDocument* doc = Parse(u"<Pob><Poid>12ab</Poid><Piad></Piad></Pob>");
    PoxPob* pob = NewPob();
    pob->setPoid(77);
    pob->setPiad(3);
    pob->setUrl(u"kept?");
    TestLogCapture log(u"Txml");
    pob->readFromXml(doc->rootElement());
    EXPECT_EQ(pob->pob()->poid(), 77u);
    EXPECT_EQ(pob->pob()->ia(), 0u);  // an empty element reads as 0
    EXPECT_EQ(pob->pob()->url(), nullptr);  // a missing text key stores null
    // Poid is present here, yet 12ab is reported with the same message as Type, which is absent.
    EXPECT_TRUE(log.contains(u"is missing numeric key name Poid\n", 5));
    EXPECT_TRUE(log.contains(u"is missing numeric key name Type\n", 5));
    EXPECT_TRUE(log.contains(u"is missing PoXmlDocument key name XmlExtras\n", 5));
    pob->deleteMe();
    doc->release();
}

// Each key is read from its first element in pre-order (an earlier child's subtree before a
// later child), and the missing keys are reported in the fields' order.
TEST(PobTest, FirstElementOfEachKeyInPreOrderAndMissingKeysInOrder)
{
    // Poid and Url come first inside A, but Flags comes first as a direct child, so the expected
    // 1, inner and 3 follow the order of the text and not the depth.
    PoXmlDocument* doc = Parse(u"<Pob><A><Poid>1</Poid><Url>inner</Url></A><Poid>2</Poid><Flags>3</Flags>"
                               u"<B><Flags>4</Flags><XmlExtras><First></First></XmlExtras></B><Url>outer</Url>"
                               u"<XmlExtras><Second></Second></XmlExtras></Pob>");
    PoxPob* pob = NewPob();
    TestLogCapture log(u"Txml");
    pob->readFromXml(doc->rootElement());
    PiPob* p = pob->pob();
    EXPECT_EQ(p->poid(), 1u);
    EXPECT_EQ(p->flags(), 3u);
    EXPECT_EQ(std::u16string(p->url()), u"inner");
    EXPECT_EQ(p->purchasetime(), nullptr);
    ASSERT_NE(p->xmlExtras(), nullptr);
    ASSERT_NE(p->xmlExtras()->rootElement()->firstChild(), nullptr);
    EXPECT_EQ(std::u16string(p->xmlExtras()->rootElement()->firstChild()->tag()), u"First");
    std::vector<std::string> missing;
    for (const std::string& line : log.narrowLines()) {
        const size_t at = line.find("is missing numeric key name ");
        // The searched phrase is 28 characters long, so substr leaves the key name and its
        // newline. PurchaseTime is missing too, but it is a text key and so isn't expected in this
        // list.
        if (at != std::string::npos)
            missing.push_back(line.substr(at + 28));
    }
    const std::vector<std::string> expected = {"Piad\n", "Type\n", "Details\n", "Owner\n", "PurchasePrice\n",
                                               "ProductsPid\n", "ReturnPriceGridsId\n", "PossessorId\n"};
    EXPECT_EQ(missing, expected);
    p->releasePob();
    doc->release();
}

// A root tag other than the accepted ones leaves the record as it was: Poid stays 0 although the
// element holds 5.
TEST(PobTest, WrongTagChangesNothing)
{
    PoXmlDocument* doc = Parse(u"<Item><Poid>5</Poid></Item>");
    PoxPob* pob = NewPob();
    TestLogCapture log(u"Pob");
    pob->readFromXml(doc->rootElement());
    EXPECT_EQ(pob->pob()->poid(), 0u);
    EXPECT_TRUE(log.has(u"Unexpected format for Pob XML file!\n", 4));
    pob->deleteMe();
    doc->release();
}

TEST(PobTest, PrintXmlReadsBack)
{
    PoxPob* pob = NewPob();
    pob->setPoid(5);
    // 2^63 doesn't fit a signed 64-bit number, so it shows that flags are printed and read as
    // unsigned.
    pob->setFlags(0x8000000000000000ull);
    pob->setUrl(u"a<b");
    PoXmlDocument* extras = Parse(u"<Outfit><Part>hat</Part></Outfit>");
    // The document is handed over to the record here; the test releases doc at the end but not
    // extras.
    pob->setXmlExtras(extras);
    const std::u16string text = PrintXml(pob);
    EXPECT_EQ(text.find(u"<PurchaseTime"), std::u16string::npos);  // a null text writes no element
    EXPECT_NE(text.find(u"<Flags>9223372036854775808</Flags>"), std::u16string::npos);
    EXPECT_NE(text.find(u"<XmlExtras><Outfit><Part>hat</Part></Outfit></XmlExtras>"), std::u16string::npos)
        << std::string(text.begin(), text.end());
    PoXmlDocument* doc = Parse(text);
    PoxPob* back = NewPob();
    back->readFromXml(doc->rootElement());
    EXPECT_EQ(back->pob()->flags(), 0x8000000000000000ull);
    EXPECT_EQ(std::u16string(back->pob()->url()), u"a<b");
    // Reading keeps XmlExtras as the root of the stored document, and printing wraps that root in
    // XmlExtras again, so the second print has one more level. The text before it must be
    // identical.
    EXPECT_EQ(PrintXml(back), text.substr(0, text.find(u"<XmlExtras>")) + u"<XmlExtras><XmlExtras><Outfit><Part>hat</Part></Outfit></XmlExtras></XmlExtras></Pob>");
    WChar small[12];
    // The size includes the terminator: 12 units hold the first 11 characters and a null.
    pob->printToString(small, 12);
    EXPECT_EQ(std::u16string(small), text.substr(0, 11));
    back->deleteMe();
    pob->deleteMe();
    doc->release();
}

// Unlike printXml, this path writes null texts as empty elements, so a new record gives twelve
// children with Url and PurchaseTime among them, but no XmlExtras.
TEST(PobTest, PrintToXmlElementOfANewPob)
{
    PoxPob* pob = NewPob();
    PoXmlElement* parent = NewXmlElement();
    parent->setTag(u"List");
    pob->pob()->printToXmlElement(parent);
    PoXmlElement* element = parent->nthTagElement(u"Pob", 0);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->numChildren(), 12u);
    const WChar* order[] = {u"Poid",          u"Piad",        u"Type",
                            u"Details",       u"Owner",       u"Url",
                            u"PurchaseTime",  u"PurchasePrice", u"ProductsPid",
                            u"ReturnPriceGridsId", u"PossessorId", u"Flags"};
    for (u32 i = 0; i < 12; ++i)
        EXPECT_EQ(std::u16string(element->nthChild(i)->tag()), order[i]);
    PoxPob* back = NewPob();
    // The 9 must be replaced by 0, which shows that a zero is written out as an element and not
    // left out.
    back->setPoid(9);
    back->readFromXml(element);
    EXPECT_EQ(back->pob()->poid(), 0u);
    EXPECT_EQ(std::u16string(back->pob()->url()), u"");
    back->deleteMe();
    parent->deleteMe();
    pob->deleteMe();
}

TEST(PobTest, Digests)
{
    PoxPob* pob = NewPob();
    pob->setPoid(5);
    pob->setFlags(PobFlagsNoGive);
    // The full digest adds seed, Poid and flags, 7 + 5 + 2 = 14, while the other one leaves the
    // flags out, 7 + 5 = 12.
    EXPECT_EQ(pob->pob()->calculateFullDigest(7), 14u);
    EXPECT_EQ(pob->pob()->calculateDigest(7), 12u);
    pob->setOwner(~0ull);
    pob->setDetails(10);
    // seed 7 + 5 + 2 + 10 + (2^64 - 1) wraps to 23.
    EXPECT_EQ(pob->pob()->calculateFullDigest(7), 23u);
    // The seed 2^64 - 1 plus 5 wraps to 4; the owner and details set above don't enter this
    // digest.
    EXPECT_EQ(pob->pob()->calculateDigest(~0ull), 4u);
    pob->deleteMe();
}

TEST(PobTest, CloneLivesOnItsOwn)
{
    // Both orders of destruction are tried, because a copy that used the source's extras without a
    // hold of its own could pass in one order and fail in the other.
    for (bool sourceFirst : {true, false}) {
        FakeLivePob live;
        bool attachedGone = false;
        PoxPob* pob = NewPob();
        pob->setPoid(3);
        pob->setXmlExtras(Parse(u"<Look></Look>"));
        pob->setLivePob(live.addReference());
        pob->setAttachedObject(new Attached(&attachedGone));
        pob->setRunMode(RunModeOperating);
        PiPob* copy = pob->pob()->clone();
        // One reference is the test's own, one is the source's and one was taken by clone.
        EXPECT_EQ(live.references, 3);
        EXPECT_EQ(copy->poid(), 3u);
        ASSERT_NE(copy->xmlExtras(), nullptr);
        EXPECT_EQ(std::u16string(copy->xmlExtras()->rootElement()->tag()), u"Look");
        if (sourceFirst) {
            pob->deleteMe();
            // The attached object goes with the source while the copy is still alive, so the copy
            // has no hold on it.
            EXPECT_TRUE(attachedGone);
            EXPECT_EQ(std::u16string(copy->xmlExtras()->rootElement()->tag()), u"Look");
            copy->releasePob();
        } else {
            copy->releasePob();
            EXPECT_EQ(std::u16string(pob->pob()->xmlExtras()->rootElement()->tag()), u"Look");
            pob->deleteMe();
        }
        EXPECT_EQ(live.references, 1);
    }
}

TEST(PobTest, Interfaces)
{
    FakeLivePob live;
    PoxPob* pob = NewPob();
    const StringId self = InterfaceStringIdFromTypeInfo(typeid(PiPob));
    // The record answers to its own interface name at index 0 and gives null at index 1. A name
    // that isn't its own is passed on to the live object once one is set.
    EXPECT_EQ(pob->pob()->getInterface(self, 0), pob->pob());
    EXPECT_EQ(pob->pob()->getInterface(self, 1), nullptr);
    pob->setLivePob(live.addReference());
    EXPECT_EQ(pob->pob()->getInterface(GetStringId(u"Live"), 0), &live);
    pob->deleteMe();
    EXPECT_EQ(live.references, 1);
}

}  // namespace
