// One change-me "GetRealizedOutfit" request (the query checked, the outfit item, its owned clothing
// and the names of two missing products asked of in-process peers, the answer built and printed),
// beside the floor: the same peer answers parsed and the same answer built and written by libxml2.
#include "ChangeMe/ChangeMeServiceFactory.h"

#include "AvManAnswerRecorder.h"
#include "LocalServices.h"
#include "MemFs/MemFileSystem.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>
#include <vector>

namespace {

// Times one outfit request to the change-me service with its peers faked in the same process, and
// beside it the bare XML work of the same exchange. Answers builds the peers' texts, which both
// benchmarks use. Rig connects the service to two fake peers and a memory file system once, and
// its ask() then sends the same query each time and runs it to the end. The libxml2 loop parses
// the same texts and writes an answer from them with no service between.
constexpr int kPids = 10;
// The first two products, pids 100 and 101, are the ones without an owned item.
constexpr int kMissing = 2;

// Widens byte by byte, which is right for ASCII text only.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The peers' answers: the outfit item, the owned items per product and the product records.
struct Answers
{
    std::string pob;
    std::string poidsForPids;
    // This one record answers for every product asked about, so both missing products get the same
    // name.
    std::string product = "<Answer><Product><ShortName>Straw Hat</ShortName><Price>250</Price></Product></Answer>";
    Answers()
    {
        pob = "<Answer><Success>1</Success><Pob><Poid>6001</Poid><Type>1002</Type><XmlExtras><outfit><name>Party"
              "</name><poid>6001</poid>";
        poidsForPids = "<Answer><Success>1</Success>";
        for (int i = 0; i < kPids; ++i) {
            const std::string pid = std::to_string(100 + i);
            pob += "<pid>" + pid + "</pid>";
            poidsForPids += "<PidGroup><ProductsPid>" + pid + "</ProductsPid>";
            // For i = 0 the group holds pid 100 alone; for i = 2 it holds pid 102 and the owned
            // item 5002.
            if (i >= kMissing)
                poidsForPids += "<Poid>" + std::to_string(5000 + i) + "</Poid>";
            poidsForPids += "</PidGroup>";
        }
        pob += "</outfit></XmlExtras></Pob></Answer>";
        poidsForPids += "</Answer>";
    }
};

class Rig
{
public:
    Rig()
    {
        local.factory->setNullHostAddrIsLocal(true);
        // The id 6001 also stands in the outfit answer and in the query string below; the three
        // must agree.
        local.homeHere({6001});
        pobman.reply = [this](const FakeServiceCall& c) -> FakeAvManService::Reply {
            // Any command other than getpobs gets the owned-items answer.
            return {c.command == u"getpobs" ? pob : poids};
        };
        product.answer = Wide(answers.product);
        local.serve(&pobman);
        local.serve(&product);
        fs.putFile(u"/ChangeMe/avmanconfig.xml",
                   "<c><outfit-male><edpropnames>o.xml</edpropnames><productid>1</productid><characteristics>"
                   "<shortname>Straw Hat</shortname></characteristics></outfit-male></c>");
        fs.putFile(u"/ChangeMe/o.xml", "<n><name>hatPoid</name></n>");
        service = NewChangeMeServiceFactory();
        service->setAvManClientFactory(local.factory);
        service->registerWithHost(&local.avMan);
        service->setFileSystem(&fs);
        service->startOperating();
        local.settle();
        query.setQueryString(u"avoid=42&poid=6001");
    }
    // Runs before the members are destroyed, so the service goes while the host, peers and files
    // it was given still exist.
    ~Rig() { service->deleteMe(); }

    size_t ask()
    {
        // Emptying the call lists keeps one request's calls from adding to the next one's.
        pobman.calls.clear();
        product.calls.clear();
        // The recorder is on the stack and the session holds its address, so the request has to be
        // finished when settle() returns.
        AvManAnswerRecorder answer;
        PixAvManSession* s = service->newAvManSession();
        s->setAuthDoid(1);
        s->setCommand(u"GetRealizedOutfit");
        s->setQuery(&query);
        s->setRequester(&answer);
        s->request()->startRequest();
        local.settle();
        return answer.text.size();
    }

    Answers answers;
    // Members are initialised in the order declared, so answers must stay above the two texts made
    // from it.
    std::u16string pob = Wide(answers.pob);
    std::u16string poids = Wide(answers.poidsForPids);
    LocalServices local;
    FakeAvManService pobman{u"pobman"};
    FakeAvManService product{u"Product"};
    MemFileSystem fs;
    PoxHttpQuery query;
    ChangeMeServiceFactory* service = nullptr;
};

void BM_ChangeMeGetRealizedOutfit(benchmark::State& state)
{
    Rig rig;
    // This first request is untimed and proves the setup: under 100 characters counts as failure,
    // and after SkipWithError the loop body does not run.
    if (rig.ask() < 100)
        state.SkipWithError("no realized outfit");
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.ask());
}
BENCHMARK(BM_ChangeMeGetRealizedOutfit);

// Returns null for text that is not well formed; the caller frees the document with xmlFreeDoc.
xmlDocPtr Parse(const std::string& text)
{
    return xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
}

void BM_Libxml2SameAnswers(benchmark::State& state)
{
    const Answers answers;
    for (auto _ : state) {
        xmlDocPtr pob = Parse(answers.pob);
        xmlDocPtr poids = Parse(answers.poidsForPids);
        xmlDocPtr out = xmlNewDoc(BAD_CAST "1.0");
        xmlNodePtr root = xmlNewNode(nullptr, BAD_CAST "ChangeMe");
        xmlDocSetRootElement(out, root);
        xmlNewTextChild(root, nullptr, BAD_CAST "avoid", BAD_CAST "42");
        xmlNewTextChild(root, nullptr, BAD_CAST "poid", BAD_CAST "6001");
        // The outfit document is only parsed and freed; its name is written here as a literal, so
        // it has to follow any change in Answers.
        xmlNewTextChild(root, nullptr, BAD_CAST "name", BAD_CAST "Party");
        xmlNodePtr found = xmlNewChild(root, nullptr, BAD_CAST "found", nullptr);
        for (xmlNodePtr g = xmlDocGetRootElement(poids)->children; g != nullptr; g = g->next) {
            for (xmlNodePtr c = g->children; c != nullptr; c = c->next) {
                // Groups of missing products have no such child, so 8 of the 10 add an entry, 5002
                // to 5009.
                if (xmlStrEqual(c->name, BAD_CAST "Poid")) {
                    // The content is a fresh copy and xmlNewTextChild copies it again, so it is
                    // freed here.
                    xmlChar* v = xmlNodeGetContent(c);
                    xmlNewTextChild(found, nullptr, BAD_CAST "poid", v);
                    xmlFree(v);
                }
            }
        }
        xmlNodePtr missing = xmlNewChild(root, nullptr, BAD_CAST "missing", nullptr);
        for (int i = 0; i < kMissing; ++i) {
            xmlDocPtr product = Parse(answers.product);
            // Steps from Answer to Product to ShortName by first child, which works only while the
            // text has no white space between its tags.
            xmlChar* v = xmlNodeGetContent(xmlDocGetRootElement(product)->children->children);
            xmlNewTextChild(missing, nullptr, BAD_CAST "name", v);
            xmlFree(v);
            xmlFreeDoc(product);
        }
        xmlChar* text = nullptr;
        int length = 0;
        // The dump allocates the buffer, so it is freed along with the documents in every
        // iteration.
        xmlDocDumpMemory(out, &text, &length);
        benchmark::DoNotOptimize(length);
        xmlFree(text);
        xmlFreeDoc(out);
        xmlFreeDoc(poids);
        xmlFreeDoc(pob);
    }
}
BENCHMARK(BM_Libxml2SameAnswers);

}  // namespace

BENCHMARK_MAIN();
