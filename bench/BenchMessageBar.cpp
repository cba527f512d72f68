// The message bar's "messageBarData" document: 100 pending messages (type 0 with two buttons, a
// time-out and no user) built into the XML tree by the message manager and printed as text when
// the page fetches it, beside libxml2 building the same tree (xmlNewTextChild escapes the texts)
// and serialising it with xmlDocDumpMemory.
#include "GuiMan/GuiManMessageManager.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "VersionedXmlService/VersionedXmlService.h"

#include <benchmark/benchmark.h>
#include <libxml/tree.h>

#include <string>

namespace {

// Messages per iteration in both benchmarks, so one iteration stands for one whole document.
constexpr int kMessages = 100;
// The angle brackets and the ampersand make the printing escape characters. The 8-bit copy below
// has to keep the same wording, or the two sides would build different documents.
const char16_t* const kText = u"Avatar <Nimbus> offers you a ride & a song. Accept?";
const char* const kText8 = "Avatar <Nimbus> offers you a ride & a song. Accept?";

// Prints the fetched document into a chain, the way the service hands it on.
struct PrintingServices final : PixVersionedXmlServiceMan
{
    // Remembers the user so that the benchmark can ask it for the document later. The returned
    // handle is just this object's address in disguise: it must not be used as a real command, and
    // the methods here ignore it.
    VersionedXmlCommand* registerCommand(PixVersionedXmlUser* p, bool, const StringId&, u64) override
    {
        provider = p;
        return reinterpret_cast<VersionedXmlCommand*>(this);
    }
    void unregisterCommand(VersionedXmlCommand*) override {}
    void onNewXmlDataAvailable(VersionedXmlCommand*) override {}
    // The benchmark reads length as soon as requestXmlData returns, so it relies on this being
    // called within that request.
    void onRequestedXmlDataReady(VersionedXmlOpenRequest*, PoXmlDocument* document) override
    {
        PoTbufChain* chain = document->rootElement()->tbufChain(__FILE__, __LINE__, true, true, false);
        length = TbufChainLength(chain);
        // The printed chain is deleted here, after its length has been taken; otherwise each
        // iteration would leave one behind.
        chain->deleteMe(TBUF_HERE);
    }
    void onRequestedXmlDataUnavailable(VersionedXmlOpenRequest*) override {}
    PixVersionedXmlUser* provider = nullptr;
    u32 length = 0;
};

void BM_MessageBarData_Ours(benchmark::State& state)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    PrintingServices services;
    // Installed before the manager receives the environment, so that the service is there to be
    // found when the manager registers. Registration is what fills in services.provider, which the
    // loop uses unchecked.
    SetVersionedXmlServiceMan(env, &services);
    GuiManMessageManager* manager = NewGuiManMessageManager();
    manager->setEnvironment(env);
    manager->setRunMode(RunModeOperating);
    PixGuiManMessageManager* messages = manager->messageManager();
    const WChar* buttons[] = {u"Yes", u"No"};
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i)
            messages->showMessage(0, kText, buttons, 2, 30.0, nullptr);
        // The provider answers through onRequestedXmlDataReady, so building the tree and printing
        // it both fall inside the timing.
        services.provider->requestXmlData(&services, nullptr, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(services.length);
    }
    // The text has two bytes to a character, so a length of 1,000 counts as 500 characters. The
    // value is that of the last document printed.
    state.counters["chars"] = services.length / 2;
    // The manager goes before the store whose environment it was given; services, a local,
    // outlives both.
    manager->deleteMe();
    store->deleteMe();
}
BENCHMARK(BM_MessageBarData_Ours);

void BM_MessageBarData_Libxml2(benchmark::State& state)
{
    // Runs on across iterations: the first document has ids 1 to 100, the second 101 to 200. The
    // output therefore grows slightly as the ids gain digits.
    u64 id = 1;
    int length = 0;
    for (auto _ : state) {
        xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
        xmlNodePtr root = xmlNewNode(nullptr, BAD_CAST "MessageBarData");
        // Once the root hangs on the document, xmlFreeDoc releases the whole tree with it.
        xmlDocSetRootElement(doc, root);
        for (int i = 0; i < kMessages; ++i) {
            // No content is passed here. xmlNewChild would take an ampersand in its content for
            // the start of an entity reference, which is why the texts go through xmlNewTextChild.
            xmlNodePtr msg = xmlNewChild(root, nullptr, BAD_CAST "Msg", nullptr);
            xmlNewTextChild(msg, nullptr, BAD_CAST "Type", BAD_CAST "Info");
            xmlNewTextChild(msg, nullptr, BAD_CAST "Priority", BAD_CAST "1");
            xmlNewTextChild(msg, nullptr, BAD_CAST "Text", BAD_CAST kText8);
            const std::string number = std::to_string(id++);
            xmlNewTextChild(msg, nullptr, BAD_CAST "Id", BAD_CAST number.c_str());
            xmlNewTextChild(msg, nullptr, BAD_CAST "Sound", BAD_CAST "1");
            xmlNodePtr response = xmlNewChild(msg, nullptr, BAD_CAST "Response", nullptr);
            xmlNewTextChild(response, nullptr, BAD_CAST "RespNullId", BAD_CAST "1");
            xmlNewTextChild(response, nullptr, BAD_CAST "Button0", BAD_CAST "Yes");
            xmlNewTextChild(response, nullptr, BAD_CAST "Button1", BAD_CAST "No");
            xmlNewTextChild(response, nullptr, BAD_CAST "Timeout", BAD_CAST "30.000000");
        }
        xmlChar* text = nullptr;
        // Allocates the buffer itself, so each iteration has to give it back with xmlFree, apart
        // from the document.
        xmlDocDumpMemory(doc, &text, &length);
        benchmark::DoNotOptimize(text);
        xmlFree(text);
        xmlFreeDoc(doc);
    }
    // The text is all ASCII, one byte to a character, so this number can be set beside the other
    // benchmark's character count.
    state.counters["bytes"] = length;
}
BENCHMARK(BM_MessageBarData_Libxml2);

} // namespace

BENCHMARK_MAIN();
