// The element's script package on the real engine: interned names handed back, the overloads, the
// typed searches, printing, the checksum cells and the refusals of nil.
#include "Script/test/ScriptEngineTestSupport.h"

#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"

#include <zlib.h>

#include <string>

namespace {

// Both engines get the same C++ element as global E, so what a script changes through one is
// visible through the other. child() appends to root, and the tests do not delete those elements
// themselves; root is deleted in TearDown().
class XmlBindings : public SharedStatesFixture
{
protected:
    void SetUp() override
    {
        SharedStatesFixture::SetUp();
        root = NewXmlElement();
        root->setTag(StringId(u"a"));
        for (PixScriptEngine* e : {system, borrower}) e->setGlobalUserType("E", root, "PoXmlElement");
    }
    void TearDown() override
    {
        root->deleteMe();
        SharedStatesFixture::TearDown();
    }
    PoXmlElement* child(const char16_t* tag)
    {
        PoXmlElement* c = NewXmlElement();
        c->setTag(StringId(tag));
        root->appendChild(c);
        return c;
    }
    PoXmlElement* root = nullptr;
};

// Feeds each UTF-16 unit to zlib low byte first, so u"a" becomes the bytes 61 00 in hex. Passing
// an earlier result as crc continues that checksum, which lets several texts be chained.
u32 Crc(u32 crc, const std::u16string& text)
{
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xff));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return static_cast<u32>(crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

TEST(XmlBindingPackage, IsFiledAtLevelOneWithItsCloseAtFour)
{
    ExpectPackageFiled("PoXmlElement", 1);
}

TEST_F(XmlBindings, InternedNamesComeBackAfterTheResult)
{
    child(u"item");
    child(u"other");
    child(u"item");
    for (PixScriptEngine* e : {system, borrower}) {
        // A call that takes a name returns its result first and then the name, so two items give 2
        // and "item". Without a name there is only the count, here 3. Setting the tag to the value
        // it already has keeps the tree the same for the second engine.
        RunOk(e, "N, T = E:numChildren('item'); A = E:numChildren(); S = E:setTag('a')");
        EXPECT_EQ(Eval(e, "N .. ',' .. T"), "2,item");
        EXPECT_EQ(Eval(e, "A"), "3");
        EXPECT_EQ(Eval(e, "S .. ',' .. E:tag() .. ',' .. E:stringIdTag()"), "a,a,a");
        RunOk(e, "C, U = E:nthTagElement('item', 1)");
        EXPECT_EQ(Eval(e, "tolua.type(C) .. ',' .. U"), "PoXmlElement,item");
        // The index counts from 0, so 1 means the second "item", which is the third child. The
        // script must hold that very element, not a copy.
        EXPECT_EQ(static_cast<void*>(e->getGlobal("C")), static_cast<void*>(root->nthTagElement(u"item", 1)));
        // A missing attribute still hands its name back. Its value is nil, and so is the answer of
        // hasAttribute(), which is not false.
        RunOk(e, "V, W = E:attributeValue('none'); H, X = E:hasAttribute('none')");
        EXPECT_EQ(Eval(e, "tostring(V) .. ',' .. W .. ',' .. tostring(H) .. ',' .. X"), "nil,none,nil,none");
    }
}

TEST_F(XmlBindings, ScriptValueFormsTakeAValueTaggedConstScriptValue)
{
    child(u"item");
    ScriptValue tag(u"item");
    system->setGlobalUserType("SV", &tag, "const ScriptValue");
    RunOk(system, "N, T = E:numChildren(SV); C, U = E:nthTagElement(SV, 0)");
    // In this form the name is not handed back, so the second result is nil, unlike in the calls
    // that pass a string.
    EXPECT_EQ(Eval(system, "N .. ',' .. tostring(T)"), "1,nil");
    EXPECT_EQ(Eval(system, "tolua.type(C) .. ',' .. tostring(U)"), "PoXmlElement,nil");
}

TEST_F(XmlBindings, NumbersOfAttributesGiveTheFlagTheNameAndTheNumber)
{
    const struct
    {
        const char16_t* text;
        // The flag is set only if the whole text is a number. "4x" gives no flag but still the 4
        // read before the x, and a missing attribute gives the default 7.
        const char* expected;
    } cases[] = {{u"42", "1,n,42"}, {u"4x", "nil,n,4"}, {nullptr, "nil,n,7"}};
    for (const auto& c : cases) {
        // Attributes are cleared each time, so that the last case really finds none instead of the
        // text left by the case before.
        root->removeAllAttributes();
        if (c.text != nullptr) root->setAttribute(StringId(u"n"), c.text);
        RunOk(system, "F, N, V = E:uint64AttributeValue('n', 7)");
        EXPECT_EQ(Eval(system, "tostring(F) .. ',' .. N .. ',' .. V"), c.expected);
    }
    root->setAttribute(StringId(u"d"), u"2.5");
    RunOk(system, "F, N, V = E:doubleAttributeValue('d', 0)");
    EXPECT_EQ(Eval(system, "F .. ',' .. N .. ',' .. V"), "1,d,2.5");
}

TEST_F(XmlBindings, SearchesFollowTheConstnessOfSelf)
{
    PoXmlElement* b = child(u"b");
    b->createValue()->setStringValue(u"12");
    child(u"empty");
    // K is the same element as E under a const type, so any difference between the two searches
    // comes from the type alone.
    system->setGlobalUserType("K", root, "const PoXmlElement");
    RunOk(system, "X = E:searchTreeForXmlElement('b'); Y = K:searchTreeForXmlElement('b'); Z = E:searchTreeForXmlElement('b', 0)");
    EXPECT_EQ(Eval(system, "tolua.type(X)"), "PoXmlElement");
    EXPECT_EQ(Eval(system, "tolua.type(Y)"), "const PoXmlElement");
    EXPECT_EQ(Eval(system, "Z"), "nil") << "depth 0 searches only the element itself";
    EXPECT_EQ(Eval(system, "E:searchTreeForStringValue('b')"), "12");
    // An element that is found but has no value gives an empty string, while one that is not found
    // gives nil.
    EXPECT_EQ(Eval(system, "E:searchTreeForStringValue('empty')"), "");
    EXPECT_EQ(Eval(system, "E:searchTreeForStringValue('none')"), "nil");
    // The numeric search returns a flag and a number. When nothing is found the flag is nil and
    // the number is the default passed in, here 3.
    RunOk(system, "F, V = E:searchTreeForNumericValue('b', 3); G, W = E:searchTreeForNumericValue('none', 3)");
    EXPECT_EQ(Eval(system, "F .. ',' .. V .. ',' .. tostring(G) .. ',' .. W"), "1,12,nil,3");
}

TEST_F(XmlBindings, DecodedBytesBelongToTheScriptAndBoundTheFixedSizeSearch)
{
    child(u"bin")->createValue()->setStringValue(u"AQID");  // 1 2 3
    // The text decodes to three bytes, so L is 3, and the buffer P can then receive a fixed-size
    // value of 3. For an element that is not found the length is 0, not the 9 passed in.
    RunOk(system, "P, L = E:searchTreeForBinaryValue('bin', 0); OK = E:searchTreeForFixedSizeBinaryValue('bin', 3, P)\n"
                  "M, Q = E:searchTreeForBinaryValue('none', 9)");
    EXPECT_EQ(Eval(system, "L .. ',' .. OK"), "3,1");
    EXPECT_EQ(Eval(system, "tostring(M) .. ',' .. Q"), "nil,0");
    // P holds three bytes here as well, so asking for four is refused with an error instead of
    // writing past its end.
    EXPECT_EQ(ErrorOf(system, "local P = E:searchTreeForBinaryValue('bin', 0); E:searchTreeForFixedSizeBinaryValue('bin', 4, P)"),
              "error in function 'searchTreeForFixedSizeBinaryValue'. in func "
              "toluaI_PoXmlElement_PoXmlElement_searchTreeForFixedSizeBinaryValue00\n"
              "     argument #4 is 'XmlBinaryValue'; 'bytes' expected.\n");
    // The script's references are dropped and a collection is run, so the decoded bytes are let go
    // within the test.
    RunOk(system, "P = nil; M = nil; collectgarbage()");
}

TEST_F(XmlBindings, PrintingWithTheDefaultsWritesShortEndTags)
{
    child(u"b");
    PoPrintableTbufChain printable(__FILE__, __LINE__);
    system->setGlobalUserType("P", &printable, "PoPrintableTbufChain");
    RunOk(system, "E:printToTbufChain(P); C = E:tbufChain('script', 1)");
    PoTbufChain* chain = printable.getTbufChain();
    // Chain lengths are in bytes and the text is UTF-16, hence the division by 2.
    std::u16string text(chain->chainLength() / 2, u'\0');
    chain->copyChainData(0, text.data(), chain->chainLength());
    EXPECT_EQ(text, u"<a><b></></>");
    auto* made = static_cast<PoTbufChain*>(static_cast<void*>(system->getGlobal("C")));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->equals(chain));
    // The chain that tbufChain() returned is deleted by the test; the script does not free it.
    made->deleteMe(__FILE__, __LINE__);
}

TEST_F(XmlBindings, TextOfTheBasicPlaneRoundTrips)
{
    for (PixScriptEngine* e : {system, borrower}) {
        // The script passes UTF-8 as decimal escapes: 195 169 is U+00E9 and 226 130 172 is U+20AC.
        // The element stores UTF-16, which the last check reads directly from C++.
        RunOk(e, "N = E:setAttribute('t', 'caf\\195\\169 \\226\\130\\172'); V = E:attributeValue('t')");
        EXPECT_EQ(Eval(e, "N"), "t");
        EXPECT_EQ(Eval(e, "V"), "caf\xc3\xa9 \xe2\x82\xac");
    }
    EXPECT_EQ(std::u16string(root->attributeValue(StringId(u"t"))), u"caf\u00e9 \u20ac");
}

TEST_F(XmlBindings, ChecksumsAreCellsChainedOverTheUtf16Texts)
{
    root->setAttribute(StringId(u"k"), u"v");
    child(u"b")->createValue()->setStringValue(u"x");
    // A nil argument starts from 0, while passing S continues from its value. T therefore covers
    // the same texts a second time and differs from a fresh checksum.
    RunOk(system, "S = E:checksum(nil); T = E:checksum(S)");
    EXPECT_EQ(Eval(system, "tolua.type(S)"), "CRC32");
    u32 expected = 0;
    // The order matters to a checksum: the element's tag, its attribute's name and value, then the
    // child's tag and its value.
    for (const char16_t* text : {u"a", u"k", u"v", u"b", u"x"}) expected = Crc(expected, text);
    EXPECT_EQ(*static_cast<const u32*>(static_cast<void*>(system->getGlobal("S"))), expected);
    u32 twice = expected;
    for (const char16_t* text : {u"a", u"k", u"v", u"b", u"x"}) twice = Crc(twice, text);
    EXPECT_EQ(*static_cast<const u32*>(static_cast<void*>(system->getGlobal("T"))), twice);
    RunOk(system, "S = nil; T = nil; collectgarbage()");
}

TEST_F(XmlBindings, NilAndOutOfRangeArgumentsAreRefused)
{
    child(u"b");
    const struct
    {
        const char* code;
        const char* error;
    } cases[] = {
        {"E:appendChild(nil)", "invalid 'child' in function 'appendChild' in func toluaI_PoXmlElement_PoXmlElement_appendChild00"},
        {"E:swap(nil)", "invalid 'other' in function 'swap' in func toluaI_PoXmlElement_PoXmlElement_swap00"},
        {"E:numChildren(nil)", "invalid 'tag' in function 'numChildren' in func toluaI_PoXmlElement_PoXmlElement_numChildren03"},
        {"E:searchTreeForTripleValue('b', nil)",
         "invalid 'triple' in function 'searchTreeForTripleValue' in func toluaI_PoXmlElement_PoXmlElement_searchTreeForTripleValue00"},
        {"E:insert(E:nthChild(0), 2)",
         "error in function 'insert'. in func toluaI_PoXmlElement_PoXmlElement_insert00\n     argument #0 is ''; '' expected.\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(system, c.code), c.error) << c.code;
    // The refused calls must leave the tree as it was, with its one child still in place.
    EXPECT_EQ(root->numChildren(), 1u);
}

}  // namespace
