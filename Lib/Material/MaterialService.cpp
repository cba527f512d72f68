// The factory's diagnostic service "material": an index of its commands, the materials in use
// by domain, and the cross-check page.
#include "AvMan/AvManPageSession.h"
#include "Http/HttpText.h"
#include "LogApi/Log.h"
#include "Material/ImpMaterialFactory1.h"
#include "Material/MaterialFunctions.h"
#include "Ren/PixRenderCore.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "UnicodeApi/StdlibU.h"

#include <string>

namespace {

// Answers requests to the "material" diagnostic service with HTML pages. The factory makes one
// MaterialServiceProvider on demand; the provider registers itself with a host and makes sessions
// that point back to the factory. A session's startRequest picks the page by command and, for the
// list, parses the handle of the row to expand and leaves the rest to materialListPage, which
// walks the factory's materials by domain. Material and model names go through Html before they
// enter a page.
LogFacilityHandle sLog(u"Material");

using Text = std::u16string;

struct Command
{
    const WChar* name;
    const WChar* description;
};

// The rows of the index page only. startRequest compares command names on its own, so a new
// command needs a row here and a branch there.
const Command Commands[] = {
    {u"listMaterials", u"Display materials currently in use"},
    {u"checkMaterials", u"Cross-check all materials"},
};


// The text a printer wrote.
Text TakeText(PoPrintableTbufChain& out)
{
    // The chain taken from the printer belongs to this function, which deletes it once the data is
    // copied out.
    PoTbufChain* chain = out.getTbufChain();
    if (chain == nullptr)
        return Text();
    // chainLength counts bytes and a unit takes two: 200 bytes make a text of 100 units.
    Text text(chain->chainLength() / 2, u'\0');
    chain->copyChainData(0, text.data(), chain->chainLength());
    TbufChainDelete(chain, TBUF_HERE);
    return text;
}

// Escapes text for use in a page; null gives an empty text. One pass over the input means the '&'
// of a replacement is not escaped again: "a<b" becomes "a&lt;b".
Text Html(const WChar* text)
{
    Text out;
    for (const WChar* p = text != nullptr ? text : u""; *p != 0; ++p) {
        switch (*p) {
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'&': out += u"&amp;"; break;
        case u'"': out += u"&quot;"; break;
        default: out.push_back(*p); break;
        }
    }
    return out;
}

} // namespace

class ImpMaterialFactorySession final : public AvManPageSession
{
public:
    explicit ImpMaterialFactorySession(ImpMaterialFactory1* factory) : factory_(factory) {}
    void startRequest() override
    {
        ZLOG(sLog, 5, u"ImpMaterialFactorySession::startRequest: method %d, command %s\n", method_, command_.c_str());
        if (command_.empty()) {
            Text page = StaticBufPrintfU(
                u"<HTML><head><title>%s</title></head><body><table cellpadding=1 cellspacing=1 border=1>\n",
                u"material");
            int row = 0;
            for (const Command& c : Commands)
                page += StaticBufPrintfU(u"<tr %s><td><A HREF=/%s/%s>%s</A></td><td>%s</td></tr>\n",
                                         row++ % 2 == 1 ? u"bgcolor=#e8e8e8" : u"", u"material", c.name, c.name,
                                         c.description);
            page += u"</table></body></html>\n";
            answer(page);
        } else if (command_ == u"listMaterials") {
            const WChar* expand = queryValue(u"expand");
            // Zero stands for no row to expand, and it is what a missing or too short value
            // leaves.
            u32 handle = 0;
            // Reads back the "0x%08x" that the list page puts into its links. The first two
            // characters are skipped without a look at what they are, but both must exist, or
            // expand + 2 would lie past the terminator.
            if (expand != nullptr && expand[0] != 0 && expand[1] != 0)
                for (const WChar* p = expand + 2; *p != 0; ++p) {
                    const WChar c = *p;
                    const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                                      : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                      : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                               : -1;
                    if (digit < 0)
                        break;
                    // "0x1f" gives 1 and then 0x1f. Digits beyond eight push the first ones out,
                    // so the last eight before a non-digit count.
                    handle = (handle << 4) | static_cast<u32>(digit);
                }
            answer(factory_->materialListPage(handle));
        } else if (command_ == u"checkMaterials") {
            answer(u"<HTML><head><title>Cross-check materials status</title></head><body></body></HTML>\n");
        } else {
            answer(u"<Answer>\n<Result>0</Result>\n<Error>Unknown command</Error>\n</Answer>\n");
        }
    }

private:
    // The length is passed in bytes, two for each unit of the page.
    void answer(const Text& page) { answerChain(HttpChainFromBytes(page.data(), page.size() * 2), AvManResultText); }

    ImpMaterialFactory1* factory_;
};

// Hands out a new session for each call; the sessions share the factory pointer, which neither
// they nor the provider own.
class MaterialServiceProvider final : public PixAvManSessionFactory
{
public:
    explicit MaterialServiceProvider(ImpMaterialFactory1* factory) : factory_(factory) {}
    void registerWithHost(PixAvManServiceHost* host) override
    {
        if (host != nullptr)
            host->registerAvManService(u"material", this);
    }
    PixAvManSession* newAvManSession() override { return new ImpMaterialFactorySession(factory_); }
    const WChar* description() override { return u"Materials Statistics"; }

private:
    ImpMaterialFactory1* factory_;
};

// Made at the first call and returned again afterwards, until deleteService. The factory keeps
// ownership.
PixAvManSessionFactory* ImpMaterialFactory1::serviceProvider()
{
    if (service_ == nullptr)
        service_ = new MaterialServiceProvider(this);
    return service_;
}

void ImpMaterialFactory1::deleteService()
{
    // The cast names the class serviceProvider made, so that its destructor runs. Clearing the
    // pointer lets a later serviceProvider call make a new one, and makes a second deleteService
    // harmless.
    delete static_cast<MaterialServiceProvider*>(service_);
    service_ = nullptr;
}

// Builds one coloured heading per domain, a row per material, a count per domain and a grand
// total. expand is the handle of the one material whose property table is printed under its row.
std::u16string ImpMaterialFactory1::materialListPage(u32 expand)
{
    Text page = u"<HTML><head><title>Material List</title></head><body><h1>Materials by map</h1>"
                u"<table cellpadding=1 cellspacing=1 border=1>\n<tr><th>Fid</th><th>Dim</th><th>Size</th>"
                u"<th>Maps</th><th>Details</th><th>Info</th></tr>\n";
    int total = 0;
    for (const auto& kv : byFid_) {
        const unsigned fid = kv.first;
        // A background that differs between domains and stays pale: each channel keeps seven bits
        // of the product and gets its top bit set, so it lies in 0x80 to 0xFF. Fid 1 gives
        // 0x234567 and then 0xA3C5E7.
        const u32 color = ((fid * 2311527u) & 0x7F7F7Fu) | 0x808080u;
        page += StaticBufPrintfU(u"<tr bgcolor=#%06x><td colspan=6>Fid 0x%x</td></tr>\n", color, fid);
        for (ImpMaterial1* m : kv.second) {
            const MaterialTextureEntry* da = m->diffuseAlpha_;
            const MaterialTextureEntry* dt = m->detail_;
            // Adds up the combined texture and the detail texture. A texture shared by several
            // materials is counted in the row of each.
            int bytes = 0;
            for (const MaterialTextureEntry* e : {da, dt})
                if (e != nullptr && e->texture != nullptr)
                    bytes += e->texture->byteSize();
            Text maps;
            // Indexed by map property, so the letters must follow the order of the map indexes,
            // and another map needs another letter.
            const WChar letters[] = {u'C', u'O', u'X', u'D', u'R'};
            for (int i = 0; i < MaterialMapCount; ++i)
                if (m->getMapProp(i, nullptr) == 0)
                    maps.push_back(letters[i]);
            // The low 32 bits of the address serve as the handle. It is only compared with those
            // of living materials, never turned back into a pointer, so a link to a destroyed
            // material does not reach its memory.
            const u32 handle = static_cast<u32>(reinterpret_cast<uintptr_t>(m));
            Text info = StaticBufPrintfU(u"name=%s ", Html(m->name()).c_str());
            if (!m->modelName().isNull())
                info += StaticBufPrintfU(u"model=%s ", Html(m->modelName().chars()).c_str());
            if (m->loadingFromFile())
                info += u"loadingFromFile ";
            if (m->fileNotFound())
                info += u"fileNotFound ";
            // A material without a combined texture shows 0 x 0. The size is in units of 1024
            // bytes: 1536 appears as 1.5 kB.
            page += StaticBufPrintfU(
                u"<tr><td></td><td>%d x %d</td><td>%.1f kB</td><td>%s</td><td><A HREF=?expand=0x%08x>details</A></td>"
                u"<td>%s</td></tr>\n",
                da != nullptr ? da->width : 0, da != nullptr ? da->height : 0, bytes / 1024.0, maps.c_str(), handle,
                info.c_str());
            if (handle == expand && expand != 0) {
                PoPrintableTbufChain out(TBUF_HERE);
                PrintMaterialTable(m, &out);
                page += u"<tr><td colspan=6><pre>" + Html(TakeText(out).c_str()) + u"</pre></td></tr>\n";
            }
        }
        page += StaticBufPrintfU(u"<tr><td>Fid Total</td><td colspan=5>#materials: %d</td></tr>\n",
                                 static_cast<int>(kv.second.size()));
        total += static_cast<int>(kv.second.size());
    }
    page += StaticBufPrintfU(u"<tr><td>TOTAL</td><td colspan=5>#materials: %d in %d fids</td></tr>\n", total,
                             static_cast<int>(byFid_.size()));
    page += u"</table></body></html>\n";
    return page;
}
