// One remote HUD channel document: the channel "radio" of a public and a private tree of 200
// nodes each (20 stations of 9 values), merged into the XML tree (private values over public ones,
// values URL-encoded) and printed as text, as a fetch of the channel does; beside libxml2 walking
// the same trees, building the same document (xmlURIEscapeStr for the values) and serialising it
// with xmlDocDumpMemory.
#include "GuiMan/GuiManRemoteHud.h"

#include "FakeOidpropNode.h"

#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include <benchmark/benchmark.h>
#include <libxml/tree.h>
#include <libxml/uri.h>

#include <string>

namespace {

constexpr int kStations = 20;
constexpr int kValues = 9;

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string Narrow(const StringId& s)
{
    std::string out;
    for (const WChar* p = s.chars(); p != nullptr && *p != 0; ++p)
        out.push_back(static_cast<char>(*p));
    return out;
}

// The two trees: every station in both, the private tree overriding every third value.
struct Trees
{
    FakeOidpropSubtree pub, priv;
    Trees()
    {
        FakeOidpropNode* p = pub.root.add(u"radio");
        FakeOidpropNode* q = priv.root.add(u"radio");
        for (int s = 0; s < kStations; ++s) {
            const std::u16string station = Wide("station" + std::to_string(s));
            FakeOidpropNode* ps = p->add(station);
            FakeOidpropNode* qs = q->add(station);
            for (int v = 0; v < kValues; ++v) {
                const std::u16string key = Wide("value" + std::to_string(v));
                const std::u16string value = Wide("Song " + std::to_string(s) + " & part " + std::to_string(v));
                ps->add(key, value.c_str());
                qs->add(key, v % 3 == 0 ? (value + u" (mine)").c_str() : nullptr);
            }
        }
    }
};

void ZamtaChannelDocument(benchmark::State& state)
{
    Trees trees;
    PixOidpropNode* pub = trees.pub.root.child(StringId(u"radio"));
    PixOidpropNode* priv = trees.priv.root.child(StringId(u"radio"));
    size_t length = 0;
    for (auto _ : state) {
        PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
        PoXmlElement* root = NewXmlElement();
        document->setRootElement(root);
        GuiManRemoteHudMergeTrees(u"radio", pub, priv, root, true, nullptr);
        PoTbufChain* chain = root->tbufChain(__FILE__, __LINE__, true, true, false);
        length = TbufChainLength(chain);
        chain->deleteMe(TBUF_HERE);
        document->release();
    }
    state.counters["bytes"] = static_cast<double>(length);
}

void Libxml2ChannelDocument(benchmark::State& state)
{
    Trees trees;
    PixOidpropNode* pub = trees.pub.root.child(StringId(u"radio"));
    PixOidpropNode* priv = trees.priv.root.child(StringId(u"radio"));
    int length = 0;
    for (auto _ : state) {
        xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
        xmlNodePtr root = xmlNewNode(nullptr, BAD_CAST "radio");
        xmlDocSetRootElement(doc, root);
        StringId name;
        PixOidpropNode* station = nullptr;
        for (u32 i = 0; pub->getChild(i, &name, &station); ++i) {
            const std::string stationName = Narrow(name);
            xmlNodePtr nested = xmlNewChild(root, nullptr, BAD_CAST "radio", nullptr);
            xmlNewTextChild(nested, nullptr, BAD_CAST "Index", BAD_CAST stationName.c_str());
            PixOidpropNode* mine = priv->child(name);
            StringId key;
            PixOidpropNode* leaf = nullptr;
            // Public leaves without a private value, then the private values.
            for (u32 j = 0; station->getChild(j, &key, &leaf); ++j) {
                PixOidpropNode* other = mine != nullptr ? mine->child(key) : nullptr;
                if (other != nullptr && !other->value().isNull())
                    continue;
                xmlChar* escaped = xmlURIEscapeStr(BAD_CAST Narrow(leaf->value()).c_str(), nullptr);
                xmlNewTextChild(nested, nullptr, BAD_CAST Narrow(key).c_str(), escaped);
                xmlFree(escaped);
            }
            for (u32 j = 0; mine != nullptr && mine->getChild(j, &key, &leaf); ++j) {
                if (leaf->value().isNull())
                    continue;
                xmlChar* escaped = xmlURIEscapeStr(BAD_CAST Narrow(leaf->value()).c_str(), nullptr);
                xmlNewTextChild(nested, nullptr, BAD_CAST Narrow(key).c_str(), escaped);
                xmlFree(escaped);
            }
        }
        xmlChar* text = nullptr;
        xmlDocDumpMemory(doc, &text, &length);
        xmlFree(text);
        xmlFreeDoc(doc);
    }
    state.counters["bytes"] = static_cast<double>(length);
}

} // namespace

BENCHMARK(ZamtaChannelDocument);
BENCHMARK(Libxml2ChannelDocument);
BENCHMARK_MAIN();
