// XML parsing from UTF-8 bytes to a tree, on one corpus of service answers: ours (UTF-8 to UTF-16
// filter, scanner, parser, element tree) beside expat (building a small tree in its callbacks),
// libxml2 (xmlReadMemory) and pugixml (load_buffer). Throughput in bytes per second.
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <libxml/parser.h>
#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

// About 1 MB: records with attributes, entity references, non-ASCII text and nesting.
const std::string& Corpus()
{
    // The lambda runs once, on the first call. Later calls return the same string, so all parsers
    // read identical bytes.
    static const std::string corpus = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<answer count=\"6000\">\n";
        for (int i = 0; i < 6000; ++i) {
            s += "  <item id=\"" + std::to_string(i) + "\" kind=\"hat\" owner=\"av" + std::to_string(i * 7) + "\">\n";
            // A hex escape takes in every hex digit that follows it, so the space after the
            // accented letter matters: a digit or a letter from a to f placed there would join the
            // escape.
            s += "    <name>Blue hat caf\xc3\xa9 " + std::to_string(i) + "</name>\n";
            s += "    <description>A wide brimmed hat for sun &amp; rain &lt;limited&gt; \xe4\xb8\xad</description>\n";
            s += "    <pos><x>12.5</x><y>-3.25</y><z>" + std::to_string(i % 100) + "</z></pos>\n";
            s += "  </item>\n";
        }
        s += "</answer>\n";
        return s;
    }();
    return corpus;
}

// Copies the corpus into a new chain on every call. BM_Ours calls it inside its loop, so that copy
// is part of its time.
PoTbufChain* CorpusChain()
{
    const std::string& c = Corpus();
    PoPrintableTbufChain out(__FILE__, __LINE__);
    out.appendData(c.data(), static_cast<u32>(c.size()));
    return out.getTbufChain();
}

void BM_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
        const bool ok = doc->readFromTbufChain(ConvertUtf8ToUcs2(CorpusChain()));
        if (!ok)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc->rootElement());
        // Freeing the tree is inside the timed loop, as it is for the other three parsers.
        doc->release();
    }
    // Counts the UTF-8 input bytes, not the wider UTF-16 text, so the rates can be compared.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Corpus().size()));
}
BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond);

// A minimal tree for expat: element nodes with attributes and text children.
struct Node
{
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    // A node owns its children, and parent only points back. Character data becomes a child with
    // an empty tag.
    std::vector<std::unique_ptr<Node>> children;
    Node* parent = nullptr;
};

// current is the innermost open element: Start adds a child and moves down, End moves back up.
// root stands above the document element, so there is always a node to add to. current points into
// the object itself, so a builder must not be copied or moved.
struct ExpatBuilder
{
    Node root;
    Node* current = &root;
    static void Start(void* self, const XML_Char* tag, const XML_Char** attributes)
    {
        auto* b = static_cast<ExpatBuilder*>(self);
        auto node = std::make_unique<Node>();
        node->tag = tag;
        // Expat passes names and values in turn, ending with a null pointer.
        for (int i = 0; attributes[i]; i += 2)
            node->attributes.emplace_back(attributes[i], attributes[i + 1]);
        node->parent = b->current;
        // Taken before the move, which leaves node empty.
        Node* raw = node.get();
        b->current->children.push_back(std::move(node));
        b->current = raw;
    }
    static void End(void* self, const XML_Char*)
    {
        auto* b = static_cast<ExpatBuilder*>(self);
        b->current = b->current->parent;
    }
    // The text has no terminator, so its length must be used. Expat may deliver one run of text in
    // several calls, for example around an entity reference, and each piece becomes its own node.
    static void Chars(void* self, const XML_Char* s, int n)
    {
        auto* b = static_cast<ExpatBuilder*>(self);
        auto text = std::make_unique<Node>();
        text->text.assign(s, static_cast<size_t>(n));
        text->parent = b->current;
        b->current->children.push_back(std::move(text));
    }
};

void BM_Expat(benchmark::State& state)
{
    const std::string& c = Corpus();
    for (auto _ : state) {
        ExpatBuilder builder;
        XML_Parser p = XML_ParserCreate("UTF-8");
        XML_SetUserData(p, &builder);
        XML_SetElementHandler(p, &ExpatBuilder::Start, &ExpatBuilder::End);
        XML_SetCharacterDataHandler(p, &ExpatBuilder::Chars);
        // The final 1 says that this buffer is the whole document. SkipWithError does not leave
        // the loop body, so the parser is still freed after a failure.
        if (XML_Parse(p, c.data(), static_cast<int>(c.size()), 1) != XML_STATUS_OK)
            state.SkipWithError("parse failed");
        XML_ParserFree(p);
        benchmark::DoNotOptimize(builder.root.children.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.size()));
}
BENCHMARK(BM_Expat)->Unit(benchmark::kMillisecond);

void BM_LibXml2(benchmark::State& state)
{
    const std::string& c = Corpus();
    for (auto _ : state) {
        // The file name only labels the document; the data comes from memory.
        xmlDocPtr doc = xmlReadMemory(c.data(), static_cast<int>(c.size()), "corpus.xml", "UTF-8", XML_PARSE_NONET);
        if (!doc)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.size()));
}
BENCHMARK(BM_LibXml2)->Unit(benchmark::kMillisecond);

void BM_Pugixml(benchmark::State& state)
{
    const std::string& c = Corpus();
    for (auto _ : state) {
        pugi::xml_document doc;
        // load_buffer works on its own copy, so the shared corpus is left unchanged. The tree is
        // freed when doc goes out of scope in each iteration.
        if (!doc.load_buffer(c.data(), c.size()))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.size()));
}
BENCHMARK(BM_Pugixml)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
