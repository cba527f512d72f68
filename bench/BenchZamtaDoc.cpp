// A document's stored view (view 4) beside pugixml: a document of a kind with 20 elements,
// loaded through in-process fake services, generated as an element tree, printed and parsed back
// (ours as UTF-16 text, pugixml on the same tree as UTF-8 text, both without indentation).
#include "Env/PoxHashingEnvironment.h"
#include "FakeDocOidprops.h"
#include "Fid/Fid.h"
#include "LocalServices.h"
#include "MemFileSystem.h"
#include "Script/PoxScriptAssetManager.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "VirtualQueue.h"
#include "ZamtaDoc/PixDocData.h"
#include "ZamtaDoc/PixZamtaDocManager.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Loads one document through a manager and fake services, then times its way from element tree to
// text and back. Loaded does the setup and Document() keeps the one instance, which both
// benchmarks share. Our side generates the view from the document in each iteration; the pugixml
// side takes a view made beforehand and copies it into a pugixml tree in each iteration, so its
// time includes that copy.
constexpr int kElements = 20;

// Writes the Lua chunk that describes the kind. Even fields are texts with an "&", which the
// printer has to escape, and odd ones are numbers. The largest number is 19 * 7 = 133, well within
// the limit of 1000 set beside it.
std::string KindScript()
{
    std::string elements;
    for (int i = 0; i < kElements; ++i) {
        char line[200];
        if (i % 2 == 0)
            std::snprintf(line, sizeof line,
                          "{ Name = 'Field%d', Limits = { MaxTextLength = 80 }, Value = 'Text of field %d & more' },", i, i);
        else
            std::snprintf(line, sizeof line,
                          "{ Name = 'Field%d', Limits = { NumericValueMin = 0, NumericValueMax = 1000 }, Value = %d },", i,
                          i * 7);
        elements += line;
    }
    return "return { nameFunc = function(t) return 'Bench' end, hasLinksFunc = function(t) return 1 end,"
           " totalLinksFunc = function(t) return 5 end,"
           " elementsFunc = function(s, t) return {" +
           elements + "} end }";
}

// A loaded document, made once.
struct Loaded
{
    Loaded()
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        PixEnvironment* env = store->environment();
        // The end of this path is the Url in the pobman answer below; the two have to change
        // together.
        fs.putFile(u"/Resources/script/bench.zs", KindScript());
        assets = NewScriptAssetManager();
        assets->setEnvironment(env);
        assets->setEventQueue(local.vq.queue());
        assets->setFileSystem(&fs);
        assets->setNoPreload(true);
        assets->setRunMode(RunModeOperating);
        system = NewScriptLuaEngine1();
        system->setEnvironment(env);
        system->setRunMode(RunModeOperating);
        for (FakeAvManService* s : {&pobman, &avpro, &repository, &content})
            local.serve(s);
        // 900 is the document asked for below, while 5001 and 4711 come back as Details and Owner
        // in the pobman answer.
        local.homeHere({900, 5001, 4711});
        // The answers are set before the load starts, since the services are asked for them while
        // it runs.
        pobman.answer = u"<Answer><Success>1</Success><Details>5001</Details><Piad>7</Piad><ProductsPid>8</ProductsPid>"
                        u"<Owner>4711</Owner><Url>script/bench.zs</Url></Answer>";
        avpro.answer = u"<Answer><AvatarName>Ann</AvatarName></Answer>";
        repository.answer = u"<Answer><edprops></edprops></Answer>";
        content.answer = u"<DocData><Edited>1</Edited><UserData><DocTitle>A title</DocTitle>"
                         u"<DocText>The body of the document, a few words long.</DocText></UserData></DocData>";
        manager = NewZamtaDocManager();
        manager->setEnvironment(env);
        manager->setScriptAssetManager(assets->myScriptAssetManager());
        manager->setEventQueue(local.vq.queue());
        manager->setAvManClientFactory(local.factory);
        manager->setOidpropManager(&oidprops);
        manager->setFiberTaskFactory(local.fibers);
        manager->setRunMode(RunModeOperating);
        doc = manager->pixZamtaDocManager()->newDocDataForPoid(900);
        DocDataUserNotifyData* load = doc->load(local.vq.queue());
        load->start();
        // Nothing moves unless the queue is advanced by hand. The loop ends as soon as the
        // document is ready, or after 100 advances of 0.1, so a failed load cannot hang the
        // program.
        for (int i = 0; i < 100 && doc->state() != DocDataStateReady; ++i)
            local.vq.advance(0.1);
        // The element count is checked as well, so that a document with missing fields is not
        // measured as if it were whole. Stopping here keeps the benchmarks from running on it.
        if (doc->state() != DocDataStateReady || doc->numElements() != kElements) {
            std::fprintf(stderr, "the document did not load\n");
            std::abort();
        }
    }

    LocalServices local;
    MemFileSystem fs;
    PoxHashingEnvironment* store = nullptr;
    PoxScriptAssetManager* assets = nullptr;
    PoxScriptLuaEngine1* system = nullptr;
    FakeAvManService pobman{u"pobman"};
    FakeAvManService avpro{u"AvPro"};
    FakeAvManService repository{u"dobRepository"};
    FakeAvManService content{u""};
    FakeDocOidprops oidprops;
    PoxZamtaDocManager* manager = nullptr;
    PixDocData* doc = nullptr;
};

// The first call loads the document, and both benchmarks make their call before the timed loop.
// The object is kept until the process ends.
Loaded& Document()
{
    static Loaded* loaded = new Loaded;
    return *loaded;
}

// Keeps the low byte of each UTF-16 unit, so the text has to be ASCII, as this document's texts
// are. Null gives an empty string.
std::string Narrow(const WChar* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(static_cast<char>(*text));
    return out;
}

// The same tree in pugixml, from our view's tree.
void CopyToPugi(const PoXmlElement* from, pugi::xml_node to)
{
    pugi::xml_node node = to.append_child(Narrow(from->tag()).c_str());
    // An element without children is a leaf and gives its text; one with children gives just
    // those, in their order.
    if (from->firstChild() == nullptr) {
        node.text().set(Narrow(from->stringValue()).c_str());
        return;
    }
    for (const PoXmlElement* c = from->firstChild(); c != nullptr; c = c->nextSibling())
        CopyToPugi(c, node);
}

void BM_View4_Ours(benchmark::State& state)
{
    PixDocData* doc = Document().doc;
    for (auto _ : state) {
        PoXmlElement* view = doc->getXMLData(DocDataViewStored, 0, u"", u"", 0);
        PoTbufChain* text = view->tbufChain(__FILE__, __LINE__, true, true, false);
        // The text is complete by now, so the view can go before the parsing begins.
        view->deleteMe();
        PoXmlDocument* parsed = NewXmlDocument(__FILE__, __LINE__);
        // SkipWithError does not leave the loop body, so the release below still runs after a
        // failed parse.
        if (!parsed->readFromTbufChain(text) || parsed->rootElement() == nullptr)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(parsed->rootElement());
        parsed->release();
    }
}
BENCHMARK(BM_View4_Ours);

void BM_View4_Pugixml(benchmark::State& state)
{
    // Made once outside the loop and read by each iteration's copy, so it is deleted after the
    // loop.
    PoXmlElement* view = Document().doc->getXMLData(DocDataViewStored, 0, u"", u"", 0);
    for (auto _ : state) {
        pugi::xml_document built;
        CopyToPugi(view, built);
        struct Writer final : pugi::xml_writer
        {
            void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
            std::string text;
        } writer;
        built.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
        pugi::xml_document parsed;
        // load_buffer parses a private copy and leaves the writer's text as it is.
        if (!parsed.load_buffer(writer.text.data(), writer.text.size()))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(parsed.first_child());
    }
    view->deleteMe();
}
BENCHMARK(BM_View4_Pugixml);

}  // namespace

BENCHMARK_MAIN();
