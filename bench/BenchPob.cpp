// Owned items: instantiating 10,000 pobs from one "pobman" answer (parse and directory fill)
// beside a pugixml parse of the same answer plus a std::unordered_map fill of its records (the
// floor); and the briefcase cache checksum of a 10,000-pob tree beside zlib's crc32 over the same
// tree's UTF-16LE text.
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "Pob/PobCache.h"
#include "Pob/PobDirectory.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "VirtualQueue.h"
#include "ZamtaRequestApi/Request.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kPobs = 10000;

// Poid and Details count from 1 to 10000 and the other fields are constant, so record 3 has Poid
// 3, Details 3 and Owner 77. The distinct Poids matter: both instantiation benchmarks check that
// they end with exactly kPobs entries.
std::string AnswerText()
{
    std::string text = "<Answer><Success>1</Success>";
    for (int i = 1; i <= kPobs; ++i) {
        const std::string n = std::to_string(i);
        text += "<Pob><Poid>" + n + "</Poid><Piad>1</Piad><Type>5</Type><Details>" + n +
                "</Details><Owner>77</Owner><Url></Url><PurchaseTime></PurchaseTime><PurchasePrice>150</PurchasePrice>"
                "<ProductsPid>12</ProductsPid><ReturnPriceGridsId>0</ReturnPriceGridsId><PossessorId>77</PossessorId>"
                "<Flags>64</Flags></Pob>";
    }
    return text + "</Answer>";
}

const std::string& Utf8Answer()
{
    static const std::string text = AnswerText();
    return text;
}

const std::u16string& WideAnswer()
{
    // Copying char by char into char16_t is a correct conversion only because AnswerText writes
    // plain ASCII; text beyond ASCII would need real UTF-8 decoding.
    static const std::u16string text(Utf8Answer().begin(), Utf8Answer().end());
    return text;
}

// Sends the wide text through a printable chain into a new document. The caller owns the result
// and must call release on it.
PoXmlDocument* ParseOurs()
{
    const std::u16string& text = WideAnswer();
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain out(__FILE__, __LINE__);
    // The length is in bytes, two for each UTF-16 unit.
    out.appendData(reinterpret_cast<const u8*>(text.data()), static_cast<u32>(text.size() * 2));
    PoTbufChain* chain = out.getTbufChain();
    if (!document->readFromTbufChain(chain))
        std::abort();
    return document;
}

// Turns the request's callback into a flag that the benchmark can poll. An error aborts the
// process, since waiting for done would otherwise never end.
struct Done final : PixRequester
{
    void onRequestComplete() override { done = true; }
    void onRequestError(int, const WChar*) override { std::abort(); }
    bool done = false;
};

void BM_Instantiate10000_Ours(benchmark::State& state)
{
    VirtualQueue vq;
    PixScheduler* fibers = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);
    PoxPobDirectory* directory = NewPobDirectory();
    directory->setPobHostContext(PobHostContextUhost);
    directory->init(nullptr, fibers, nullptr, nullptr, vq.queue());
    directory->setRunMode(RunModeOperating);
    // Matches the Owner and PossessorId written by AnswerText, so all the pobs belong to this
    // pilot.
    directory->setPilotDoid(77);
    for (auto _ : state) {
        PoXmlDocument* document = ParseOurs();
        Done done;
        PixTaskRequest* request = directory->instantiatePobsFromXml(document->rootElement());
        // The requester is set before the start, so that a completion arriving early still reaches
        // it. The Done object is a local, which is why the loop below does not leave the scope
        // until the flag is set.
        request->setRequester(&done);
        request->startRequest();
        // Each pass runs the queue without moving its clock, giving the fibers their turns until
        // the request completes.
        while (!done.done)
            vq.advance(0);
        // Held until now because the request was made from this document's root element.
        document->release();
        if (directory->directory()->numPobs() != kPobs)
            std::abort();
        // Emptying the directory is not timed, but it is needed: the next iteration brings the
        // same 10,000 ids and must start from an empty directory.
        state.PauseTiming();
        directory->removeAllPobs();
        state.ResumeTiming();
    }
    directory->deleteMe();
    // Gives the queue one more turn after the directory is deleted, while the scheduler it was
    // initialised with still exists.
    vq.advance(0);
    fibers->deleteMe();
}
BENCHMARK(BM_Instantiate10000_Ours)->Unit(benchmark::kMillisecond);

// One parsed pob without its Poid, which serves as the map key. The member order matters because
// the record is filled by position.
struct Record
{
    unsigned long long ia, type, details, owner, price, pid, grids, possessor, flags;
    std::string url, purchaseTime;
};

void BM_Instantiate10000_PugixmlUnorderedMap(benchmark::State& state)
{
    const std::string& text = Utf8Answer();
    for (auto _ : state) {
        pugi::xml_document doc;
        // load_buffer parses a private copy, so the shared text stays intact for the next
        // iteration.
        if (!doc.load_buffer(text.data(), text.size()))
            std::abort();
        std::unordered_map<unsigned long long, Record> table;
        for (pugi::xml_node pob : doc.child("Answer").children("Pob")) {
            // The values follow the member order of Record, not the order of the XML:
            // PurchasePrice comes before Url, for example. A missing child would read as 0 or an
            // empty string.
            Record r{pob.child("Piad").text().as_ullong(),          pob.child("Type").text().as_ullong(),
                     pob.child("Details").text().as_ullong(),       pob.child("Owner").text().as_ullong(),
                     pob.child("PurchasePrice").text().as_ullong(), pob.child("ProductsPid").text().as_ullong(),
                     pob.child("ReturnPriceGridsId").text().as_ullong(), pob.child("PossessorId").text().as_ullong(),
                     pob.child("Flags").text().as_ullong(),         pob.child("Url").text().as_string(),
                     pob.child("PurchaseTime").text().as_string()};
            // emplace keeps the first record for a key, so a repeated Poid would leave the table
            // short and trip the size check below.
            table.emplace(pob.child("Poid").text().as_ullong(), std::move(r));
        }
        if (table.size() != kPobs)
            std::abort();
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_Instantiate10000_PugixmlUnorderedMap)->Unit(benchmark::kMillisecond);

// The document is parsed once, outside the loop, so only the walk over the tree and the checksum
// are timed.
void BM_CacheChecksum10000_Ours(benchmark::State& state)
{
    PoXmlDocument* document = ParseOurs();
    for (auto _ : state)
        benchmark::DoNotOptimize(PobCacheChecksum(document->rootElement()));
    document->release();
}
BENCHMARK(BM_CacheChecksum10000_Ours)->Unit(benchmark::kMicrosecond);

void BM_CacheChecksum10000_ZlibCrc32(benchmark::State& state)
{
    // The same tree's text as UTF-16LE bytes.
    PoXmlDocument* document = ParseOurs();
    PoTbufChain* printed = document->tbufChain(true, false);
    // crc32 needs one contiguous block, so the chain is flattened here. After the copy neither the
    // chain nor the document is needed, and both are given back before timing starts.
    std::vector<u8> bytes(printed->chainLength());
    printed->copyChainData(0, bytes.data(), static_cast<u32>(bytes.size()));
    printed->deleteMe(__FILE__, __LINE__);
    document->release();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    // Adds a bytes-per-second figure, counted over the UTF-16 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_CacheChecksum10000_ZlibCrc32)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
