// Edprop lists beside pugixml and libxml2: writing 1,000 "WAVP" edprops of mixed types into an
// "edprops" tree and printing it, then parsing the text and reading every value back (ours from
// UTF-16 text through ReadEdpropValueFromXmlElement; the peers from UTF-8 text with the same
// per-type conversions). And ChecksumEdpropsInXmlElement over the list beside zlib's crc32 over
// its printed text and over the bytes the checksum covers, all in bytes of the printed text per
// second.
#include "Editor/EdpropFunctions.h"
#include "Editor/EdpropXmlLists.h"
#include "Fid/Fid.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaText/Utf8.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <pugixml.hpp>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs three jobs over one fixed list of edprops: build and print a tree, parse and read it back,
// and checksum it. Items() supplies the same values to all sides; our side goes through the
// library's own writer and reader, while pugixml and libxml2 share ValueTexts for writing and
// ReadValue for reading, so those two differ only in their XML work. Each parse benchmark prints
// its input once before the loop and demands that all 1,000 values read back. The checksum
// benchmarks all divide by the same printed UTF-8 size, which makes their rates comparable.
constexpr int kEdprops = 1000;

// One edprop to write. The path is kept in both encodings so that neither side has to convert it
// while being timed.
struct Item
{
    std::u16string path;
    std::string path8;
    EdpropValue value;
};

// 1,000 edprops cycling through integers, reals, positions, colours, strings, doids and
// positions-or-carriers.
const std::vector<Item>& Items()
{
    // Built on the first call and then shared by every benchmark, so all of them see identical
    // values.
    static const std::vector<Item> items = [] {
        std::vector<Item> out;
        for (int i = 0; i < kEdprops; ++i) {
            Item it;
            // Integer division puts ten edprops under each part: i = 25 gives /part2/edprop25.
            it.path8 = "/part" + std::to_string(i / 10) + "/edprop" + std::to_string(i);
            // Copying byte by byte into 16-bit units is a correct widening only because the path
            // is plain ASCII.
            it.path.assign(it.path8.begin(), it.path8.end());
            EdpropValue& v = it.value;
            // 1,000 is 142 full rounds of seven plus six, so the first six kinds occur 143 times
            // and the last one 142 times.
            switch (i % 7) {
            // Starts at -500 and turns positive from i = 42 (46), so signs are printed and parsed
            // too.
            case 0: v.type = EdpropTypeIntegerRange; v.integerRange = i * 13 - 500; break;
            // Multiples of a quarter are exact in a float and in six printed decimals, so the text
            // loses nothing.
            case 1: v.type = EdpropTypeFloatRange; v.floatRange = static_cast<float>(i) * 0.25f; break;
            case 2: v.type = EdpropTypeCartesianPos; v.cartesianPos = Triple(i * 1.5, -i * 0.5, 3.25); break;
            // The cast keeps the low eight bits: i = 255 gives red 255, and the next colour, i =
            // 262, gives 6.
            case 3: v.type = EdpropTypeRgb8BitColor; v.rgb8BitColor = {static_cast<u8>(i), 20, 30}; break;
            case 4:
                v.type = EdpropTypeString;
                v.string = StringIdToStringIdLeaky(GetStringId(u"A lamp post by the road"));
                break;
            // The base is 2 to the power 32, so each doid needs more than 32 bits; i = 5 gives
            // 4294967301.
            case 5: v.type = EdpropTypeDoid; v.doid = 0x100000000ull + static_cast<u64>(i); break;
            default:
                v.type = EdpropTypePosOrDel;
                v.posOrDel.posMode = 0;
                v.posOrDel.layer = 1;
                v.posOrDel.position = Triple(i, 2, 3);
                break;
            }
            out.push_back(it);
        }
        return out;
    }();
    return items;
}

// --- Ours ----------------------------------------------------------------------------------------

PoXmlElement* BuildOurs()
{
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"edprops");
    for (const Item& it : Items())
        WriteAttributeValuePairAsChildOfXmlElement(root, it.path.c_str(), it.value, 0);
    return root;
}

// Prints a fresh tree and deletes it before returning, so the chain must not depend on the tree.
// The caller has to dispose of the chain, either with deleteMe or by handing it to a document.
PoTbufChain* PrintedOurs()
{
    PoXmlElement* root = BuildOurs();
    PoTbufChain* chain = root->tbufChain(__FILE__, __LINE__, true, true, false);
    root->deleteMe();
    return chain;
}

void BM_WriteAndPrint_Ours(benchmark::State& state)
{
    FidEnableFidsInThread();
    for (auto _ : state) {
        PoTbufChain* chain = PrintedOurs();
        benchmark::DoNotOptimize(chain->chainLength());
        chain->deleteMe(__FILE__, __LINE__);
    }
}

void BM_ParseAndRead_Ours(benchmark::State& state)
{
    FidEnableFidsInThread();
    PoTbufChain* text = PrintedOurs();
    for (auto _ : state) {
        PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
        // Parses a copy because text is needed again in the next iteration; making that copy is
        // part of the measured time.
        if (!doc->readFromTbufChain(text->newCopy(__FILE__, __LINE__)))
            state.SkipWithError("parse failed");
        int read = 0;
        for (const PoXmlElement* c = doc->rootElement()->firstChild(); c != nullptr; c = c->nextSibling()) {
            EdpropValue v;
            // The reader's result adds one for each success, so a single failed edprop leaves read
            // below 1,000 and marks the run as an error.
            read += ReadEdpropValueFromXmlElement(c, &v, nullptr);
        }
        if (read != kEdprops)
            state.SkipWithError("read failed");
        doc->release();
    }
    text->deleteMe(__FILE__, __LINE__);
}

// The read alone, over a tree parsed once: the part of the parse-and-read figure that is ours
// beyond the kernel's parser.
void BM_ReadOnly_Ours(benchmark::State& state)
{
    FidEnableFidsInThread();
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    if (!doc->readFromTbufChain(PrintedOurs()))
        state.SkipWithError("parse failed");
    for (auto _ : state) {
        int read = 0;
        for (const PoXmlElement* c = doc->rootElement()->firstChild(); c != nullptr; c = c->nextSibling()) {
            EdpropValue v;
            read += ReadEdpropValueFromXmlElement(c, &v, nullptr);
        }
        // Nothing else uses the count here, so this keeps the compiler from treating the reads as
        // dead work.
        benchmark::DoNotOptimize(read);
    }
    doc->release();
}

// --- Peers: the same text forms and conversions ----------------------------------------------------

// The value children of one edprop as the library writes them.
void ValueTexts(const EdpropValue& v, char* type, char* wv, char* wv0, char* wv1)
{
    wv0[0] = wv1[0] = 0;
    // The type's numeric value indexes this string, so the order of the letters must follow the
    // enumeration: a type of value 4 gets C and one of value 6 gets 8. ReadValue switches on the
    // same letters.
    const char letters[] = "IFUPCO8SNDA6";
    type[0] = letters[v.type];
    type[1] = 0;
    switch (v.type) {
    case EdpropTypeIntegerRange: std::snprintf(wv, 64, "%d", v.integerRange); break;
    case EdpropTypeFloatRange: std::snprintf(wv, 64, "%f", static_cast<double>(v.floatRange)); break;
    case EdpropTypeCartesianPos:
        std::snprintf(wv, 64, "%.3f,%.3f,%.3f", v.cartesianPos.x(), v.cartesianPos.y(), v.cartesianPos.z());
        break;
    case EdpropTypeRgb8BitColor:
        // Colours go out in the same three-number form as positions, so ReadTriple can parse both:
        // i = 3 gives 3.000,20.000,30.000.
        std::snprintf(wv, 64, "%.3f,%.3f,%.3f", static_cast<double>(v.rgb8BitColor.red),
                      static_cast<double>(v.rgb8BitColor.green), static_cast<double>(v.rgb8BitColor.blue));
        break;
    case EdpropTypeString: {
        const WChar* s = v.string.chars();
        size_t n = 0;
        // Narrows unit by unit, which suits the ASCII text of the list. The loop runs to the
        // terminator without a limit, so wv must be large enough for the string; the callers pass
        // 256 chars for a text of 23.
        for (; s[n]; ++n) wv[n] = static_cast<char>(s[n]);
        wv[n] = 0;
        break;
    }
    case EdpropTypeDoid: std::snprintf(wv, 64, "%lld", static_cast<long long>(v.doid)); break;
    // This kind needs three texts: for i = 6 the mode 0 goes to wv, the position 6.000,2.000,3.000
    // to wv0 and the layer 1 to wv1.
    default:
        std::snprintf(wv, 64, "%d", v.posOrDel.posMode);
        std::snprintf(wv0, 64, "%.3f,%.3f,%.3f", v.posOrDel.position.x(), v.posOrDel.position.y(),
                      v.posOrDel.position.z());
        std::snprintf(wv1, 64, "%d", v.posOrDel.layer);
        break;
    }
}

// Reads three numbers, stepping over one comma after the first and the second. strtod leaves end
// at text when it finds no number, so "1,2" fails on the third round. Whatever follows the third
// number is ignored.
bool ReadTriple(const char* text, double* xyz)
{
    char* end = nullptr;
    for (int i = 0; i < 3; ++i) {
        xyz[i] = std::strtod(text, &end);
        if (end == text)
            return false;
        text = end + (i < 2 && *end == ',');
    }
    return true;
}

// The per-type conversions of the reader, from UTF-8 texts.
bool ReadValue(const char* type, const char* wv, const char* wv0, const char* wv1, EdpropValue* out)
{
    // ChildText gives null for an absent element, so this catches it for libxml2. pugixml gives an
    // empty string instead, and an absent type then falls to the default case.
    if (type == nullptr || wv == nullptr)
        return false;
    double xyz[3];
    switch (type[0]) {
    case 'I': out->integerRange = static_cast<s32>(std::strtoll(wv, nullptr, 10)); return true;
    case 'F': out->floatRange = static_cast<float>(std::strtod(wv, nullptr)); return true;
    case 'C':
        if (!ReadTriple(wv, xyz)) return false;
        out->cartesianPos = Triple(xyz[0], xyz[1], xyz[2]);
        return true;
    case '8':
        if (!ReadTriple(wv, xyz)) return false;
        // The conversion from double is defined only while the truncated number fits 0 to 255,
        // which holds for every colour in the list.
        out->rgb8BitColor = {static_cast<u8>(xyz[0]), static_cast<u8>(xyz[1]), static_cast<u8>(xyz[2])};
        return true;
    case 'S': {
        // Each byte becomes one 16-bit unit, which matches the original string for ASCII text
        // only.
        std::u16string wide(wv, wv + std::strlen(wv));
        out->string = StringIdToStringIdLeaky(GetStringId(wide.c_str()));
        return true;
    }
    case 'D': out->doid = static_cast<u64>(std::strtoll(wv, nullptr, 10)); return true;
    case 'P':
        out->posOrDel.posMode = static_cast<u8>(std::strtol(wv, nullptr, 10));
        // The layer is optional and falls back to 0, whereas a missing or malformed position fails
        // the read, by which time mode and layer have already been stored.
        out->posOrDel.layer = wv1 ? static_cast<u8>(std::strtol(wv1, nullptr, 10)) : 0;
        if (wv0 == nullptr || !ReadTriple(wv0, xyz)) return false;
        out->posOrDel.position = Triple(xyz[0], xyz[1], xyz[2]);
        return true;
    default: return false;
    }
}

std::string PrintedPugi()
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("edprops");
    char type[4], wv[256], wv0[64], wv1[64];
    for (const Item& it : Items()) {
        pugi::xml_node wavp = root.append_child("WAVP");
        ValueTexts(it.value, type, wv, wv0, wv1);
        wavp.append_child("WA").text().set(it.path8.c_str());
        wavp.append_child("WAT").text().set(type);
        wavp.append_child("WV").text().set(wv);
        if (wv0[0]) wavp.append_child("WV_0").text().set(wv0);
        if (wv1[0]) wavp.append_child("WV_1").text().set(wv1);
    }
    // pugixml may deliver the output in several pieces, so write appends to the string and never
    // replaces it.
    struct Writer : pugi::xml_writer
    {
        std::string out;
        void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
    } writer;
    // Raw format adds no indentation or line breaks, so the text holds no whitespace nodes to
    // parse later.
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
    return writer.out;
}

void BM_WriteAndPrint_Pugixml(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PrintedPugi().size());
}

void BM_ParseAndRead_Pugixml(benchmark::State& state)
{
    const std::string text = PrintedPugi();
    for (auto _ : state) {
        pugi::xml_document doc;
        if (!doc.load_buffer(text.data(), text.size()))
            state.SkipWithError("parse failed");
        int read = 0;
        for (pugi::xml_node wavp : doc.child("edprops").children("WAVP")) {
            EdpropValue v;
            // child_value() returns an empty string for a missing node, never null, so the nodes
            // themselves are tested to tell ReadValue that a child is absent.
            pugi::xml_node wv0 = wavp.child("WV_0"), wv1 = wavp.child("WV_1");
            read += ReadValue(wavp.child("WAT").child_value(), wavp.child("WV").child_value(),
                              wv0 ? wv0.child_value() : nullptr, wv1 ? wv1.child_value() : nullptr, &v);
        }
        if (read != kEdprops)
            state.SkipWithError("read failed");
    }
}

std::string PrintedLibxml2()
{
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    xmlNodePtr root = xmlNewNode(nullptr, BAD_CAST "edprops");
    // From here the document owns the root and everything added below it, so the one xmlFreeDoc at
    // the end releases the whole tree.
    xmlDocSetRootElement(doc, root);
    char type[4], wv[256], wv0[64], wv1[64];
    for (const Item& it : Items()) {
        xmlNodePtr wavp = xmlNewChild(root, nullptr, BAD_CAST "WAVP", nullptr);
        ValueTexts(it.value, type, wv, wv0, wv1);
        // xmlNewTextChild escapes markup characters such as & in the text, while xmlNewChild would
        // expect them to be escaped already.
        xmlNewTextChild(wavp, nullptr, BAD_CAST "WA", BAD_CAST it.path8.c_str());
        xmlNewTextChild(wavp, nullptr, BAD_CAST "WAT", BAD_CAST type);
        xmlNewTextChild(wavp, nullptr, BAD_CAST "WV", BAD_CAST wv);
        if (wv0[0]) xmlNewTextChild(wavp, nullptr, BAD_CAST "WV_0", BAD_CAST wv0);
        if (wv1[0]) xmlNewTextChild(wavp, nullptr, BAD_CAST "WV_1", BAD_CAST wv1);
    }
    xmlChar* out = nullptr;
    int size = 0;
    // Allocates the output itself, so it is copied into a string and then released with xmlFree.
    // Unlike the pugixml text, this one begins with an XML declaration.
    xmlDocDumpMemory(doc, &out, &size);
    std::string text(reinterpret_cast<const char*>(out), static_cast<size_t>(size));
    xmlFree(out);
    xmlFreeDoc(doc);
    return text;
}

void BM_WriteAndPrint_Libxml2(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PrintedLibxml2().size());
}

// Returns the text of the first child element with that name, an empty string if the element has
// no content, and null if there is none. The pointer belongs to the document and is valid only
// until xmlFreeDoc. Each call scans from the first child again.
const char* ChildText(xmlNodePtr wavp, const char* name)
{
    for (xmlNodePtr c = wavp->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(c->name), name) == 0)
            return c->children != nullptr ? reinterpret_cast<const char*>(c->children->content) : "";
    return nullptr;
}

void BM_ParseAndRead_Libxml2(benchmark::State& state)
{
    const std::string text = PrintedLibxml2();
    for (auto _ : state) {
        // The file name only labels the document in messages and as its base address; nothing is
        // opened. XML_PARSE_NONET forbids network access during the parse.
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "edprops.xml", "UTF-8",
                                      XML_PARSE_NONET);
        // Without a document there is no root to walk, so the loop is left at once.
        if (doc == nullptr) {
            state.SkipWithError("parse failed");
            break;
        }
        int read = 0;
        for (xmlNodePtr wavp = xmlDocGetRootElement(doc)->children; wavp != nullptr; wavp = wavp->next) {
            if (wavp->type != XML_ELEMENT_NODE)
                continue;
            EdpropValue v;
            read += ReadValue(ChildText(wavp, "WAT"), ChildText(wavp, "WV"), ChildText(wavp, "WV_0"),
                              ChildText(wavp, "WV_1"), &v);
        }
        if (read != kEdprops)
            state.SkipWithError("read failed");
        xmlFreeDoc(doc);
    }
}

// --- Checksum ----------------------------------------------------------------------------------------

// Bytes of the list's printed text as UTF-8, the measure of both checksums.
size_t PrintedUtf8(std::string* out)
{
    PoTbufChain* chain = PrintedOurs();
    std::vector<char> bytes(chain->chainLength());
    chain->copyChainData(0, bytes.data(), static_cast<u32>(bytes.size()));
    chain->deleteMe(__FILE__, __LINE__);
    // The chain's length counts bytes and its text is UTF-16, hence half as many units. Copying
    // into a real u16string also gives the converter aligned, terminated input.
    std::u16string wide(bytes.size() / 2, u'\0');
    std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
    // One UTF-16 unit takes at most three UTF-8 bytes, and one more is for the terminator: 1,000
    // units reserve 3,001 bytes. The resize then cuts the string to the length the converter
    // reports.
    out->assign(wide.size() * 3 + 1, '\0');
    out->resize(WcharsToUtf8(out->data(), out->size(), wide.c_str()));
    return out->size();
}

void BM_Checksum_Ours(benchmark::State& state)
{
    FidEnableFidsInThread();
    std::string text;
    const size_t bytes = PrintedUtf8(&text);
    // Built once outside the loop, so only the walk and the checksum are timed.
    PoXmlElement* root = BuildOurs();
    for (auto _ : state)
        benchmark::DoNotOptimize(ChecksumEdpropsInXmlElement(root));
    root->deleteMe();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_Checksum_ZlibCrc32(benchmark::State& state)
{
    FidEnableFidsInThread();
    std::string text;
    const size_t bytes = PrintedUtf8(&text);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The bytes the list's checksum covers: each element's tag and attributes as it opens, its value
// as it closes, as UTF-16LE (the list holds no binary values).
void AppendChecksummedBytes(const PoXmlElement* e, std::string* out)
{
    auto add = [out](const WChar* text) {
        for (; text != nullptr && *text; ++text) {
            // Low byte first: the tag WA becomes 57 00 41 00 in hex.
            out->push_back(static_cast<char>(*text & 0xff));
            out->push_back(static_cast<char>(*text >> 8));
        }
    };
    add(e->tag());
    StringId name;
    const WChar* value = nullptr;
    for (u32 i = 0; e->nthAttribute(i, &name, &value); ++i) {
        add(name.chars());
        add(value);
    }
    for (const PoXmlElement* c = e->firstChild(); c != nullptr; c = c->nextSibling())
        AppendChecksummedBytes(c, out);
    add(e->stringValue());
}

// zlib's crc32 in one call over the bytes ChecksumEdpropsInXmlElement covers (gathered once):
// the same work without the walk. Counted in the same printed UTF-8 bytes.
void BM_Checksum_ZlibCrc32SameBytes(benchmark::State& state)
{
    FidEnableFidsInThread();
    std::string text;
    const size_t bytes = PrintedUtf8(&text);
    PoXmlElement* root = BuildOurs();
    std::string covered;
    // Starts at the root's children, so the edprops tag itself is not part of the bytes.
    for (const PoXmlElement* c = root->firstChild(); c != nullptr; c = c->nextSibling())
        AppendChecksummedBytes(c, &covered);
    // Compares the two checksums before any timing, so a change to what the library covers, or to
    // its order, shows up as an error and not as a misleading figure. It needs the tree, which is
    // deleted just after.
    if (static_cast<u32>(crc32(0, reinterpret_cast<const Bytef*>(covered.data()), static_cast<uInt>(covered.size()))) !=
        ChecksumEdpropsInXmlElement(root))
        state.SkipWithError("the gathered bytes are not what the checksum covers");
    root->deleteMe();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            crc32(0, reinterpret_cast<const Bytef*>(covered.data()), static_cast<uInt>(covered.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    // The rate above is in printed bytes; this counter gives the number that crc32 really
    // processes, so the true rate can be worked out from both.
    state.counters["covered_bytes"] = static_cast<double>(covered.size());
}

}  // namespace

// Benchmarks run in the order they are registered, so grouping them by job puts the competing
// results next to each other in the output.
BENCHMARK(BM_WriteAndPrint_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteAndPrint_Pugixml)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteAndPrint_Libxml2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseAndRead_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadOnly_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseAndRead_Pugixml)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseAndRead_Libxml2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Checksum_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Checksum_ZlibCrc32SameBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Checksum_ZlibCrc32)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
