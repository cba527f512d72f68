// XML trees beside pugixml: building and releasing a service answer of 500 records, and printing
// it as XML text (ours into UTF-16, pugixml into UTF-8, both without indentation).
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <string>

namespace {

// Builds the same answer tree in both libraries and times three things: building with release,
// printing to text, and, for our tree alone, a checksum. BuildOurs and BuildPugi have to stay
// alike in tags, attributes and texts, or the paired figures stop comparing equal work. The
// printing and checksum benchmarks build their tree before the timed loop, so only the operation
// itself is measured there.
constexpr int kRecords = 500;

// Joins the pieces the printer hands over into one string. The length goes with the pointer, so a
// piece needs no terminating zero.
class StringSink final : public PixXmlTextSink
{
public:
    void appendText(const WChar* text, size_t length) override { text_.append(text, length); }
    std::u16string text_;
};

// The caller owns the returned tree and ends it with deleteMe() on the root. Record 7, for
// example, gets the id "7" and the count 21.
PoXmlElement* BuildOurs()
{
    // The ids are looked up on the first call and kept, so later builds do not pay for the name
    // lookup.
    static const StringId id = GetStringId(u"id");
    static const StringId kind = GetStringId(u"kind");
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"answer");
    WChar number[16];
    for (int i = 0; i < kRecords; ++i) {
        PoXmlElement* item = AddComplexSubElement(root, u"item");
        // The size is given in WChar units, not bytes. The longest number here is "499", four
        // units with its terminator.
        SnprintfU(number, 16, u"%d", i);
        item->setAttribute(id, number);
        item->setAttribute(kind, u"hat");
        AddWcharSubElement(item, u"name", u"Blue hat");
        AddWcharSubElement(item, u"description", u"A wide brimmed hat for sun & rain <limited>");
        AddIntSubElement(item, u"count", i * 3);
    }
    return root;
}

// Expects an empty document, since a second call would append another "answer" beside the first.
void BuildPugi(pugi::xml_document& doc)
{
    pugi::xml_node root = doc.append_child("answer");
    char number[16];
    for (int i = 0; i < kRecords; ++i) {
        pugi::xml_node item = root.append_child("item");
        // One buffer serves all records, because set_value() copies the text into the document.
        std::snprintf(number, sizeof number, "%d", i);
        item.append_attribute("id").set_value(number);
        item.append_attribute("kind").set_value("hat");
        item.append_child("name").text().set("Blue hat");
        item.append_child("description").text().set("A wide brimmed hat for sun & rain <limited>");
        item.append_child("count").text().set(i * 3);
    }
}

void BM_BuildRelease_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        PoXmlElement* root = BuildOurs();
        benchmark::DoNotOptimize(root);
        // Release is inside the timed loop on purpose of the measurement; the pugixml side pays
        // for it in the destructor of doc at the end of each iteration.
        root->deleteMe();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_BuildRelease_Ours);

void BM_BuildRelease_Pugixml(benchmark::State& state)
{
    for (auto _ : state) {
        pugi::xml_document doc;
        BuildPugi(doc);
        benchmark::DoNotOptimize(doc);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_BuildRelease_Pugixml);

void BM_Print_Ours(benchmark::State& state)
{
    PoXmlElement* root = BuildOurs();
    StringSink sink;
    for (auto _ : state) {
        sink.text_.clear();
        root->printToSink(sink, true, true, false);
        benchmark::DoNotOptimize(sink.text_.data());
    }
    // The sink still holds the text of the last pass, and each pass prints the same tree, so its
    // size times the iterations is the total.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sink.text_.size()));
    state.counters["chars"] = static_cast<double>(sink.text_.size());
    root->deleteMe();
}
BENCHMARK(BM_Print_Ours);

struct StringWriter final : pugi::xml_writer
{
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

void BM_Print_Pugixml(benchmark::State& state)
{
    pugi::xml_document doc;
    BuildPugi(doc);
    StringWriter writer;
    for (auto _ : state) {
        writer.text.clear();
        // format_raw leaves out indentation and line breaks, and format_no_declaration the XML
        // header, so that the text holds just the tree.
        doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        benchmark::DoNotOptimize(writer.text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(writer.text.size()));
    state.counters["chars"] = static_cast<double>(writer.text.size());
}
BENCHMARK(BM_Print_Pugixml);

void BM_Checksum_Ours(benchmark::State& state)
{
    PoXmlElement* root = BuildOurs();
    for (auto _ : state)
        benchmark::DoNotOptimize(root->checksum(0));
    root->deleteMe();
}
BENCHMARK(BM_Checksum_Ours);

}  // namespace

BENCHMARK_MAIN();
