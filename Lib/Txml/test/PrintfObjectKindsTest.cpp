// The object conversions of the formatting engine take only their own kind of object: %ts a
// buffer, %Ts a chain, %X an XML element. Any other pointer prints nothing and logs; %p prints
// every pointer.
#include "Tbuf/PoTbufChain.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Holds one live object for each kind that the conversions tell apart, plus a plain int whose
// address stands for a pointer of no known kind. It owns the chain and the element and frees both
// in the destructor, so copying is deleted: a copy would free them a second time.
struct Objects
{
    Objects()
    {
        chain = MakeTbufChain(NewTbuf());
        // Four bytes are the two UTF-16 units of "ok"; the literal's terminating zero stays out of
        // the chain.
        std::memcpy(chain->extend(4, TBUF_HERE), u"ok", 4);
        element = NewXmlElement();
        element->setTag(u"e");
    }
    ~Objects()
    {
        chain->deleteMe(TBUF_HERE);
        element->deleteMe();
    }
    Objects(const Objects&) = delete;
    Objects& operator=(const Objects&) = delete;

    // Owned; the buffer that chain->head() returns belongs to this chain and is not freed on its
    // own.
    PoTbufChain* chain;
    PoXmlElement* element;
    int plain = 5;
};

// The whole output, embedded zero units included.
std::u16string Format(const WChar* format, const PrintfArg& arg)
{
    WChar out[64];
    PrintfArgSource source;
    // The source points at the caller's argument instead of holding it, so arg has to live until
    // VsnprintfU returns.
    source.args = &arg;
    source.argCount = 1;
    const int n = VsnprintfU(out, 64, format, source);
    // Building the string from the returned count keeps zero units in the middle, which a build
    // from the terminator would cut off. The expected texts must fit into the 64 units of out.
    return std::u16string(out, static_cast<size_t>(n));
}

}  // namespace

TEST(PrintfObjectKinds, EachConversionTakesOnlyItsOwnKind)
{
    using namespace std::string_literals;
    Objects o;
    using Pack = std::function<PrintfArg(Objects&)>;
    // The cases hold functions, not finished arguments, so that packing happens inside the loop
    // against the one shared set of objects.
    const Pack buffer = [](Objects& x) { return ToPrintfArg(x.chain->head()); };
    const Pack chain = [](Objects& x) { return ToPrintfArg(x.chain); };
    const Pack element = [](Objects& x) { return ToPrintfArg(x.element); };
    const Pack constElement = [](Objects& x) { return ToPrintfArg(static_cast<const PoXmlElement*>(x.element)); };
    const Pack plain = [](Objects& x) { return ToPrintfArg(&x.plain); };
    // The cast drops the static type. The pointer still addresses a real chain, yet %Ts has to
    // refuse it, which shows that the kind comes from the type at the call and not from the memory
    // behind the pointer.
    const Pack untyped = [](Objects& x) { return ToPrintfArg(static_cast<const void*>(x.chain)); };
    const Pack text = [](Objects&) { return ToPrintfArg(u"text"); };
    const Pack number = [](Objects&) { return ToPrintfArg(7); };
    struct Case
    {
        const char* name;
        const WChar* format;
        Pack arg;
        std::u16string expected;
        bool refused;
    };
    // With %ta the buffer's bytes come out as one unit per byte: "ok" is stored as o, 0, k, 0,
    // hence six units with the brackets. The s suffix is needed there, since a plain literal would
    // end at its first zero.
    const Case cases[] = {
        {"buffer as %ts", u"[%ts]", buffer, u"[ok]", false},
        {"buffer as %ta", u"[%ta]", buffer, u"[o\0k\0]"s, false},
        {"chain as %Ts", u"[%Ts]", chain, u"[ok]", false},
        {"element as %X", u"[%X]", element, u"[<e></e>]", false},
        {"const element as %lX", u"[%lX]", constElement, u"[\n<e></e>]", false},
        {"chain as %ts", u"[%ts]", chain, u"[]", true},
        {"element as %ts", u"[%ts]", element, u"[]", true},
        {"plain pointer as %ts", u"[%ts]", plain, u"[]", true},
        {"buffer as %Ts", u"[%Ts]", buffer, u"[]", true},
        {"element as %Ta", u"[%Ta]", element, u"[]", true},
        {"untyped chain as %Ts", u"[%Ts]", untyped, u"[]", true},
        {"text as %Ts", u"[%Ts]", text, u"[]", true},
        {"chain as %X", u"[%X]", chain, u"[]", true},
        {"buffer as %lX", u"[%lX]", buffer, u"[]", true},
        {"plain pointer as %X", u"[%X]", plain, u"[]", true},
        {"number as %X", u"[%X]", number, u"[]", true},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the refusal logged by one case from being found in the
        // next.
        TestLogCapture log(u"Unicode");
        EXPECT_EQ(Format(c.format, c.arg(o)), c.expected) << c.name;
        // Checked in both directions: a refused pointer has to log, and an accepted one has to
        // stay silent.
        EXPECT_EQ(log.contains(u"Format conversion"), c.refused) << c.name << ": " << U8(log.text());
    }
}

TEST(PrintfObjectKinds, RefusalNamesTheConversionAndBothKinds)
{
    Objects o;
    TestLogCapture log(u"Unicode");
    WChar out[32];
    // Two units are the angle brackets alone. The width in %-3Ts adds no padding once the
    // conversion is refused.
    EXPECT_EQ(2, SnprintfU(out, 32, u"<%-3Ts%X>", o.chain->head(), o.chain));
    EXPECT_EQ(std::u16string(u"<>"), out);
    // The message quotes the conversion as written in the format, flags and width included.
    EXPECT_TRUE(log.has(u"Format conversion \"%-3Ts\" takes a buffer chain, not a buffer: nothing printed\n"))
        << U8(log.text());
    EXPECT_TRUE(log.has(u"Format conversion \"%X\" takes an XML element, not a buffer chain: nothing printed\n"))
        << U8(log.text());
    // The arguments after a refused one keep their places.
    EXPECT_EQ(5, SnprintfU(out, 32, u"%X%d|%Ts", o.chain, 42, o.chain));
    EXPECT_EQ(std::u16string(u"42|ok"), out);
}

TEST(PrintfObjectKinds, NullAndMissingObjectsAreNotRefused)
{
    TestLogCapture log(u"Unicode");
    WChar out[32];
    // A typed null and a bare nullptr both count as a missing object, not as one of the wrong
    // kind: the buffer and chain conversions print nothing and %X prints its own placeholder.
    SnprintfU(out, 32, u"[%Ts|%ts|%X]", static_cast<PoTbufChain*>(nullptr), nullptr, static_cast<PoXmlElement*>(nullptr));
    EXPECT_EQ(std::u16string(u"[||(null xml)]"), out);
    // Two conversions share one argument here, so %Ts finds none left; that prints nothing and is
    // not logged as a refusal either.
    SnprintfU(out, 32, u"[%X|%Ts]", nullptr);
    EXPECT_EQ(std::u16string(u"[(null xml)|]"), out);
    EXPECT_FALSE(log.contains(u"Format conversion")) << U8(log.text());
}

TEST(PrintfObjectKinds, PercentPPrintsEveryPointer)
{
    Objects o;
    TestLogCapture log(u"Unicode");
    // Runs parallel to args below: entry i of both must name the same object.
    const void* pointers[] = {o.chain->head(), o.chain, o.element, &o.plain};
    const PrintfArg args[] = {ToPrintfArg(o.chain->head()), ToPrintfArg(o.chain), ToPrintfArg(o.element),
                              ToPrintfArg(&o.plain)};
    for (size_t i = 0; i < std::size(args); ++i) {
        char expected[32];
        // Zero padding gives at least eight hex digits; a longer address prints in full.
        std::snprintf(expected, sizeof expected, "0x%08llx",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointers[i])));
        EXPECT_EQ(U8(Format(u"%p", args[i])), expected) << i;
    }
    EXPECT_FALSE(log.contains(u"Format conversion"));
}
