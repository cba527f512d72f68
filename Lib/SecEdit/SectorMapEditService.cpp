#include "SecEdit/PoxSectorMapEditServiceFactory.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Causality/CausalityScopes.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fiber/Scheduler.h"
#include "Fid/Fid.h"
#include "Group/Group.h"
#include "HttpQuery/PixStringMap.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Log/Log.h"
#include "Sec/SecHostIds.h"
#include "Sec/SimpleSectorMap.h"
#include "SecEdit/SectorMapEditText.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "Txml/PoXmlElement.h"
#include "Txml/XmlDocument.h"
#include "TerrainCoord/PixTerrainCoordSystem.h"
#include "Tns/PixTnsResolver.h"
#include "Tns/TnsHostId.h"
#include "Unicode/UnicodeFunctions.h"
#include "Zamta/Heap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

static LogFacilityHandle sLog(u"SectorMapEditService");

namespace {

constexpr int HistorySize = 20;
constexpr u32 FaceCells = 131072;  // level-17 cells across a face
constexpr int ZivozMaxChars = 99;

enum ReplyKind : int
{
    ReplyHtml = 1,
    ReplyXml = 2,
    ReplyBinary = 3,
    ReplyPng = 7,
};

// --- Text helpers ---

// For HTML text, double-quoted attribute values and XML.
std::u16string Escaped(const WChar* text)
{
    std::u16string out;
    for (const WChar* p = text; p && *p; ++p) {
        switch (*p) {
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'&': out += u"&amp;"; break;
        case u'"': out += u"&quot;"; break;
        default: out += *p;
        }
    }
    return out;
}

// Percent-encodes everything but unreserved characters, from the UTF-8 form.
std::u16string UrlEncoded(const WChar* text)
{
    static const char16_t hex[] = u"0123456789ABCDEF";
    std::u16string out;
    for (const WChar* p = text; p && *p; ++p) {
        const WChar c = *p;
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
            c == u'_' || c == u'.' || c == u'~') {
            out += c;
            continue;
        }
        char bytes[8];
        const int n = convertWCharToUtf8(bytes, c);
        for (int i = 0; i < n; ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            out += u'%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

// "YYYY-MM-DD hh:mm:ss" of UTC seconds.
std::u16string UtcText(double seconds)
{
    const int64_t t = static_cast<int64_t>(seconds);
    int64_t days = t / 86400, rest = t % 86400;
    if (rest < 0)
        rest += 86400, --days;
    // Civil date from days since 1970-01-01.
    const int64_t z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097, doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365, doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153, d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(y), static_cast<int>(m),
                  static_cast<int>(d), static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// A formatted text.
template <typename... A>
std::u16string Formatted(const WChar* format, const A&... args)
{
    PoPrintableTbufChain text(__FILE__, __LINE__);
    text.print(format, args...);
    PoTbufChain* chain = text.getTbufChain();
    std::u16string out(TbufChainLength(chain) / 2, u'\0');
    if (chain) {
        chain->copyChainData(0, out.data(), static_cast<u32>(out.size() * 2));
        chain->deleteMe(__FILE__, __LINE__);
    }
    return out;
}

struct HistoryEntry
{
    std::u16string request;
    double time = 0;
};

class SectorMapEditServiceFactory;

// One request of the service.
class SectorMapEditService final : public PixAvManSession, private PixRequester
{
public:
    explicit SectorMapEditService(SectorMapEditServiceFactory* factory) : factory_(factory) {}

    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setMethod(int method) override { method_ = method; }
    void setCommand(const WChar* command) override { command_ = command ? command : u""; }
    void setQuery(PixStringMap* query) override { query_ = query; }
    void setTbufChain(PoTbufChain* body) override
    {
        dropBody();
        body_ = body;
    }
    void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
    void releaseSession() override { delete this; }
    void startRequest() override;

private:
    ~SectorMapEditService() { dropBody(); }
    void dropBody()
    {
        if (body_)
            body_->deleteMe(__FILE__, __LINE__);
        body_ = nullptr;
    }

    // Answers.
    void reply(int kind)
    {
        answered_ = true;
        PoTbufChain* chain = out_.getTbufChain();
        if (!chain)
            chain = MakeTbufChain(0, __FILE__, __LINE__);
        if (requester_)
            requester_->onAvManResult(chain, kind);
        else
            chain->deleteMe(__FILE__, __LINE__);
    }
    void replyChain(PoTbufChain* chain, int kind)
    {
        answered_ = true;
        if (requester_)
            requester_->onAvManResult(chain, kind);
        else
            chain->deleteMe(__FILE__, __LINE__);
    }
    void error(const std::u16string& text)
    {
        answered_ = true;
        ZLOG(sLog, 4, u"%s: %s\n", command_.c_str(), text.c_str());
        if (requester_)
            requester_->onAvManRequestError(text.c_str(), -1, 0);
    }
    template <typename... A>
    void errorf(const WChar* format, const A&... args)
    {
        error(Formatted(format, args...));
    }

    // Query.
    const WChar* value(const WChar* key) const { return query_ ? query_->value(key) : nullptr; }
    bool hasValues() const { return query_ && query_->numKeys() > 0; }
    bool number(const WChar* key, u64* out) const { return SecEditParseU64(value(key), out); }
    bool flag(const WChar* key) const
    {
        const WChar* v = value(key);
        u64 n = 0;
        if (!v)
            return false;
        if (SecEditParseU64(v, &n))
            return n != 0;
        const std::u16string s(v);
        return s == u"true" || s == u"on" || s == u"yes";
    }
    // The number of a node command's key; the error names the key as the service does.
    bool nodeValue(const WChar* key, const WChar* name, u64 limit, u64* out)
    {
        if (!number(key, out) || *out > limit) {
            errorf(u"bad or missing %s passed in query string", name);
            return false;
        }
        return true;
    }
    bool quadValue(int q, u8* out);
    // Body (at least 3 bytes) as UTF-16 text, else the query value "xml".
    std::u16string requestText();
    bool requireAdministrator();

    void page(const WChar* title);
    void pageEnd() { out_.print(u"</body></html>\n"); }
    void indexList();

    // Commands.
    void cmdEditMap();
    void nodePage(u16 nodeId);
    void drawNode(u16 nodeId, int depth);
    void cmdSaveMap();
    void cmdLoadMap();
    void cmdClearMap();
    void cmdEditNode();
    void editNodeForm(const SectorMapNode& n, u16 nodeId, bool split);
    void cmdInsertNode();
    void cmdSplitNode();
    void cmdGetImage() { cmdImage(false); }
    void cmdTerrainImage() { cmdImage(true); }
    void cmdImage(bool terrain);
    void imageFrameset(const WChar* command);
    void imageForm(const WChar* command);
    void cmdPrintStats();
    void cmdEditXml();
    void cmdCoordMath();
    void cmdSectorMash();
    void cmdGetVersion();
    void cmdSetMap();
    void cmdGetMap();
    void cmdSectorOfPos();
    void cmdDistanceToSector();
    void cmdGetHistory();
    void cmdRepairZone();
    // One ZoneExtents element; true when its parts were valid.
    bool repairOne(PoXmlElement* element, int index);
    void cmdGetPoint();
    void cmdGetSectorStatus() { cmdSectorStatus(false); }
    void cmdSetSectorStatus() { cmdSectorStatus(true); }
    void cmdSectorStatus(bool set);
    // A key beyond nodeid, returntonodeid and zivoz.
    bool editNodeHasValues() const;
    void cmdGetPalette();
    // The start and end of the layer and host lists, as XML or as an HTML table.
    void listHead(bool xml, const WChar* element, const WChar* title, const WChar* columns);
    void listEnd(bool xml, const WChar* element);
    void cmdGetLayers();
    void cmdSetLayers();
    void cmdGetIhosts();
    void cmdSetIhost();
    void cmdIhostStatus();
    void cmdIhostZoneInfo();
    // The zone list of one ihost, on a fiber of the task runner.
    void ihostZoneInfoOnFiber(PixFiber* fiber);
    // The task runner's end of a command that waited on it; the session then frees itself.
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;
    void answerRunnerFailure(int code, const WChar* text);
    // Errors answer the check's XML and stop the command.
    bool assertMapValid(bool warningsCount);

    PixSectorMapEdit* edit() const;
    void saveMapOutsideCausality();
    PiSectorMap* map() const { return edit()->asPiSectorMap(); }

    friend class SectorMapEditServiceFactory;
    struct Command
    {
        const WChar* name;
        bool hidden;
        void (SectorMapEditService::*handler)();
    };
    static const Command commands_[];

    SectorMapEditServiceFactory* factory_;
    u64 authDoid_ = 0;
    int method_ = 0;
    std::u16string command_;
    PixStringMap* query_ = nullptr;
    PoTbufChain* body_ = nullptr;
    PixAvManRequester* requester_ = nullptr;
    PoPrintableTbufChain out_{__FILE__, __LINE__};
    std::u16string zivoz_;
    std::u16string warning_;
    bool answered_ = false;
    // A command waits on the task runner; its end answers and frees the session.
    bool waiting_ = false;
    u32 zoneInfoIhost_ = 0;
    bool sobOnly_ = false;
    bool activobOnly_ = false;
};

class SectorMapEditServiceFactory final : public PoxSectorMapEditServiceFactory
{
public:
    void registerWithHost(PixAvManServiceHost* host) override
    {
        if (host)
            host->registerAvManService(u"sectormapeditservice", this);
    }
    PixAvManSession* newAvManSession() override
    {
        return ZAMTA_NEW_TAG("SectorMapEditService", SystemNew, false) SectorMapEditService(this);
    }
    const WChar* description() override { return u"Sector map edit service"; }
    void setEditFace(PixSectorMapEdit* edit) override { edit_ = edit; }
    void setUpdateFace(PixSectorMapUpdateFace* update) override { update_ = update; }
    void setEnvironment(PixEnvironment* environment) override
    {
        env_ = environment;
        population_ = env_ ? static_cast<PixAvatarPopulation*>(env_->variable(StringId(u"wheresEveryone"))) : nullptr;
        coord_ = env_ ? static_cast<PixTerrainCoordSystem*>(env_->variable(StringId(u"coordSystem"))) : nullptr;
    }
    void setTaskRunner(PixScheduler* runner) override { taskRunner_ = runner; }
    void setTnsResolver(PixTnsResolver* resolver) override { tns_ = resolver; }
    void setHostId(u32 hostId) override { hostId_ = hostId; }
    void deleteMe() override { delete this; }

    void remember(const std::u16string& request)
    {
        for (int i = HistorySize - 1; i > 0; --i)
            history_[i] = std::move(history_[i - 1]);
        history_[0].request = request;
        history_[0].time = static_cast<double>(std::time(nullptr));
    }

    PixSectorMapEdit* edit_ = nullptr;
    PixSectorMapUpdateFace* update_ = nullptr;
    PixEnvironment* env_ = nullptr;
    PixAvatarPopulation* population_ = nullptr;
    PixTerrainCoordSystem* coord_ = nullptr;
    PixScheduler* taskRunner_ = nullptr;
    PixTnsResolver* tns_ = nullptr;
    u32 hostId_ = 0;
    bool sectorOpen_ = true;
    HistoryEntry history_[HistorySize];
};

PixSectorMapEdit* SectorMapEditService::edit() const
{
    return factory_->edit_;
}

// The save outlives the command: it must not hold the request's causality open.
void SectorMapEditService::saveMapOutsideCausality()
{
    SuspendCausalityIf suspend(true);
    edit()->saveMap();
}

// A row without a handler is a heading of the index page.
const SectorMapEditService::Command SectorMapEditService::commands_[] = {
    {u"editmap", false, &SectorMapEditService::cmdEditMap},
    {u"savemap", false, &SectorMapEditService::cmdSaveMap},
    {u"loadmap", false, &SectorMapEditService::cmdLoadMap},
    {u"clearmap", false, &SectorMapEditService::cmdClearMap},
    {u"editnode", true, &SectorMapEditService::cmdEditNode},
    {u"insertnode", true, &SectorMapEditService::cmdInsertNode},
    {u"splitnode", true, &SectorMapEditService::cmdSplitNode},
    {u"getimage", false, &SectorMapEditService::cmdGetImage},
    {u"terrainimage", false, &SectorMapEditService::cmdTerrainImage},
    {u"printstats", false, &SectorMapEditService::cmdPrintStats},
    {u"editxml", false, &SectorMapEditService::cmdEditXml},
    {u"coordmath", true, &SectorMapEditService::cmdCoordMath},
    {u"sectormash", false, &SectorMapEditService::cmdSectorMash},
    {u"getversion", false, &SectorMapEditService::cmdGetVersion},
    {u"setmap", true, &SectorMapEditService::cmdSetMap},
    {u"getmap", true, &SectorMapEditService::cmdGetMap},
    {u"sectorofpos", false, &SectorMapEditService::cmdSectorOfPos},
    {u"distancetosector", true, &SectorMapEditService::cmdDistanceToSector},
    {u"gethistory", false, &SectorMapEditService::cmdGetHistory},
    {u"repairzone", false, &SectorMapEditService::cmdRepairZone},
    {u"getpoint", false, &SectorMapEditService::cmdGetPoint},
    {u"sectorstatus", false, &SectorMapEditService::cmdGetSectorStatus},
    {u"setsectorstatus", false, &SectorMapEditService::cmdSetSectorStatus},
    {u"getpalette", true, &SectorMapEditService::cmdGetPalette},
    {u"getlayers", false, &SectorMapEditService::cmdGetLayers},
    {u"setlayers", false, &SectorMapEditService::cmdSetLayers},
    {u"getihosts", false, &SectorMapEditService::cmdGetIhosts},
    {u"setihost", false, &SectorMapEditService::cmdSetIhost},
    {u"ihoststatus", false, &SectorMapEditService::cmdIhostStatus},
    {u"Ihost commands", false, nullptr},
    {u"ihostzoneinfo", false, &SectorMapEditService::cmdIhostZoneInfo},
};

// Commands that change the map, and those that change it only when given values.
bool ChangesMap(const std::u16string& command, bool hasValues, bool hasData)
{
    if (command == u"clearmap" || command == u"setmap" || command == u"savemap" || command == u"loadmap" ||
        command == u"repairzone" || command == u"setlayers" || command == u"setihost" ||
        command == u"setsectorstatus")
        return true;
    if (command == u"editnode")
        return hasValues;
    if (command == u"insertnode")
        return hasValues;
    if (command == u"editxml")
        return hasData;
    return false;
}

void SectorMapEditService::page(const WChar* title)
{
    out_.print(u"<html><head><title>%s</title></head><body>\n", title);
    out_.print(u"<table><tr><td><img src=\"/static/logo.png\" alt=\"logo\"></td>"
               u"<td><h1>%s</h1><a href=/sectormapeditservice>Sector Map Edit</a> "
               u"<a href=/sectormapeditservice/coordmath>Coord Math</a></td></tr></table>\n",
               title);
}

void SectorMapEditService::indexList()
{
    out_.print(u"<ul>\n");
    for (const Command& c : commands_) {
        if (!c.handler) {
            out_.print(u"</ul>\n<font color=ff00ff>%s</font>\n<ul>\n", c.name);
            continue;
        }
        if (!c.hidden)
            out_.print(u"<li><a href=/%s/%s>%s</a></li>\n", u"sectormapeditservice", c.name, c.name);
    }
    out_.print(u"</ul>\n");
}

std::u16string SectorMapEditService::requestText()
{
    const u32 length = TbufChainLength(body_);
    if (length >= 3) {
        std::vector<char> bytes(length);
        body_->copyChainData(0, bytes.data(), length);
        std::u16string text(Utf8ToWcharLength(bytes.data(), length), u'\0');
        ConvertUtf8ToWchar(text.data(), static_cast<u32>(text.size()), bytes.data(), length);
        return text;
    }
    const WChar* xml = value(u"xml");
    return xml ? std::u16string(xml) : std::u16string();
}

bool SectorMapEditService::requireAdministrator()
{
    if (DoidIsAdministrator(authDoid_))
        return true;
    ZLOG(sLog, 3, u"%s refused to doid %llu: not an administrator\n", command_.c_str(),
         static_cast<unsigned long long>(authDoid_));
    error(u"You don't have permission to perform this operation");
    return false;
}

void SectorMapEditService::startRequest()
{
    FidInnerScope domain(this);
    if (const WChar* z = value(u"zIvoz"))
        zivoz_.assign(z, std::min<size_t>(std::u16string(z).size(), ZivozMaxChars));
    if (command_.empty()) {
        page(u"Sector Map Edit Service");
        indexList();
        pageEnd();
        reply(ReplyHtml);
    } else if (!edit()) {
        error(u"uneditable sector map type, sorry");
    } else if (method_ != 1) {
        error(u"bad method");
    } else {
        const Command* found = nullptr;
        for (const Command& c : commands_)
            if (c.handler && command_ == c.name)
                found = &c;
        if (!found) {
            error(u"bad service");
        } else {
            const bool data = TbufChainLength(body_) >= 3 || value(u"xml") != nullptr;
            if (!ChangesMap(command_, editNodeHasValues(), data) || requireAdministrator())
                (this->*found->handler)();
        }
    }
    if (waiting_)
        return;
    if (!answered_)
        error(u"no answer");
    delete this;
}

bool SectorMapEditService::editNodeHasValues() const
{
    if (!query_)
        return false;
    for (u32 i = 0; i < query_->numKeys(); ++i) {
        std::u16string key = query_->nthKey(i) ? query_->nthKey(i) : u"";
        for (auto& c : key)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        if (key != u"nodeid" && key != u"returntonodeid" && key != u"zivoz")
            return true;
    }
    return false;
}

bool SectorMapEditService::quadValue(int q, u8* out)
{
    static const WChar* const keys[4] = {u"quad0", u"quad1", u"quad2", u"quad3"};
    u64 v = 0;
    if (!number(keys[q], &v) || (v > SectorIdHighest && v != SectorIdPartition)) {
        errorf(u"bad or missing %s passed in query string", keys[q]);
        return false;
    }
    *out = static_cast<u8>(v);
    return true;
}

// --- Node pages ---

void SectorMapEditService::cmdEditMap()
{
    u64 id = 0;
    if (const WChar* v = value(u"nodeid"); v && !SecEditParseU64(v, &id)) {
        error(u"bad or missing nodeId passed in query string");
        return;
    }
    if (id >= SectorMapNodeIdLimit) {
        errorf(u"Error: node %d is not a good node.", static_cast<int>(std::min<u64>(id, 0x7fffffff)));
        return;
    }
    nodePage(static_cast<u16>(id));
}

void SectorMapEditService::nodePage(u16 nodeId)
{
    const SectorMapNode n = edit()->node(nodeId);
    const std::u16string z = Escaped(zivoz_.c_str());
    page(u"Sector Map Edit");
    Triple corners[4];
    const double width = edit()->nodeCorners(n, corners);
    auto cornerLine = [&] {
        out_.print(u"<tr><td>%d, %d, %d</td><td>%d, %d, %d</td><td>width = ~%d (meters) Level = %d</td></tr>\n",
                   static_cast<int>(corners[0].x()), static_cast<int>(corners[0].y()), static_cast<int>(corners[0].z()),
                   static_cast<int>(corners[3].x()), static_cast<int>(corners[3].y()), static_cast<int>(corners[3].z()),
                   static_cast<int>(width), static_cast<int>(n.level));
    };
    out_.print(u"<table><tr><td colspan=3>zivoz: %s</td></tr>\n", z.c_str());
    cornerLine();
    out_.print(u"</table>\n");

    const bool hideTerrain = factory_->env_ && factory_->env_->variable(StringId(u"hideTerrain")) != nullptr;
    out_.print(u"<table width=1024 height=1024 cellspacing=0 cellpadding=0");
    if (!hideTerrain && n.level <= 17) {
        const int shift = 17 - n.level;
        const int64_t left = int64_t(n.x) << shift, top = int64_t(n.y) << shift;
        const int64_t size = int64_t(1) << shift;
        std::u16string base;
        if (!zivoz_.empty())
            base = u"http://" + UrlEncoded(zivoz_.c_str());
        else if (!edit()->hasTerrainDatabase())
            base = u"http://127.0.0.1";
        out_.print(u" background=\"%s/sectormapeditservice/terrainimage?left=%d&top=%d&right=%d&bottom=%d\"",
                   base.c_str(), static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + size),
                   static_cast<int>(top + size));
    }
    out_.print(u"><tr><td>\n");
    drawNode(nodeId, 0);
    out_.print(u"</td></tr></table>\n<table>\n");
    cornerLine();
    out_.print(u"</table>\n");
    const std::u16string zq = UrlEncoded(zivoz_.c_str());
    out_.print(u"<a href=/sectormapeditservice/savemap>Save Map</a> "
               u"<a href=/sectormapeditservice/insertnode?returntonodeid=%d&zIvoz=%s>Insert Node</a> "
               u"<a href=/sectormapeditservice>Other available commands</a>\n",
               static_cast<int>(nodeId), zq.c_str());
    if (n.level > 0)
        out_.print(u"<a href=/sectormapeditservice/editmap?nodeid=%d&zIvoz=%s>zoom out</a>\n",
                   static_cast<int>(n.parentNode), zq.c_str());
    pageEnd();
    reply(ReplyHtml);
}

void SectorMapEditService::drawNode(u16 nodeId, int depth)
{
    const SectorMapNode n = edit()->node(nodeId);
    const std::u16string zq = UrlEncoded(zivoz_.c_str());
    auto population = [&](const SectorMapNode& node, int q) {
        PixAvatarPopulation* pop = factory_->population_;
        if (!pop || node.level > 17) {
            out_.print(u"<font size=2>pop: ?<br>");
            return;
        }
        // The quadrant's centre and half-size at level 23.
        const int shift = 23 - (node.level + 1);
        const int64_t half = int64_t(1) << (shift - 1);
        const int64_t qx = (int64_t(node.x) * 2 + (q & 1)) << shift;
        const int64_t qy = (int64_t(node.y) * 2 + (q >> 1)) << shift;
        out_.print(u"<font size=2>pop. %d<br>", pop->countAvatars(qx + half, qy + half, half));
    };
    if (depth == 4) {
        out_.print(u"<a href=/sectormapeditservice/editmap?nodeid=%d&zIvoz=%s>zoom</a><br>", static_cast<int>(nodeId),
                   zq.c_str());
        population(n, 0);
        out_.print(u"</font>");
        return;
    }
    out_.print(u"<table width=100%% height=100%% border=1 cellspacing=0 cellpadding=0>\n");
    for (int row = 0; row < 2; ++row) {
        out_.print(u"<tr>");
        for (int col = 0; col < 2; ++col) {
            const int q = row * 2 + col;
            out_.print(u"<td>");
            if (n.childNode[q] != 0 && n.sectorId[q] == 0) {
                drawNode(n.childNode[q], depth + 1);
            } else {
                out_.print(u"<a href=/sectormapeditservice/editnode?nodeid=%d&returntonodeid=%d&zIvoz=%s>%d</a><br>",
                           static_cast<int>(nodeId), static_cast<int>(nodeId), zq.c_str(),
                           static_cast<int>(n.sectorId[q]));
                population(n, q);
                if (n.level + 1 < SectorMapMaxLevel)
                    out_.print(u"<a href=/sectormapeditservice/splitnode?nodeid=%d&quad=%d&returntonodeid=%d&zIvoz=%s>"
                               u"split</a>",
                               static_cast<int>(nodeId), q, static_cast<int>(nodeId), zq.c_str());
                out_.print(u"</font>");
                Triple c[4];
                edit()->quadrantCorners(n, q, c);
                out_.print(u"<a href=/sectormapeditservice/editmap?nodeid=%d&zIvoz=%s title=\"pos (%d,%d,%d) node %d "
                           u"quad %d\">.</a>",
                           static_cast<int>(nodeId), zq.c_str(), static_cast<int>(c[0].x()), static_cast<int>(c[0].y()),
                           static_cast<int>(c[0].z()), static_cast<int>(nodeId), q);
            }
            out_.print(u"</td>");
        }
        out_.print(u"</tr>\n");
    }
    out_.print(u"</table>\n");
}

void SectorMapEditService::cmdSaveMap()
{
    if (!assertMapValid(true))
        return;
    saveMapOutsideCausality();
    page(u"Sector Map Edit Service");
    out_.print(u"<p>Saving sector map, give me a few seconds since I don't get notified when it's done</p>\n");
    indexList();
    pageEnd();
    reply(ReplyHtml);
}

void SectorMapEditService::cmdLoadMap()
{
    {
        // The load belongs to no request's causality.
        SuspendCausalityIf suspend(true);
        edit()->reloadFromCache();
    }
    page(u"Sector Map Edit Service");
    out_.print(u"<p>Loading sector map, give me a few seconds since I don't get notified when it's done</p>\n");
    indexList();
    pageEnd();
    reply(ReplyHtml);
}

void SectorMapEditService::cmdClearMap()
{
    edit()->resetMap();
    page(u"Sector Map Edit Service");
    out_.print(u"<p>Cleared sector map</p>\n");
    indexList();
    pageEnd();
    reply(ReplyHtml);
}

void SectorMapEditService::editNodeForm(const SectorMapNode& n, u16 nodeId, bool split)
{
    page(u"Edit Node");
    const std::u16string z = Escaped(zivoz_.c_str());
    u64 back = nodeId;
    number(u"returntonodeid", &back);
    out_.print(u"<form action=/sectormapeditservice/%s method=get>\n", split ? u"insertnode" : u"editnode");
    if (split) {
        out_.print(u"<input type=hidden name=level value=%d>\n<input type=hidden name=nodeX value=%d>\n"
                   u"<input type=hidden name=nodeY value=%d>\n<input type=hidden name=split value=1>\n",
                   static_cast<int>(n.level), static_cast<int>(n.x), static_cast<int>(n.y));
    } else {
        out_.print(u"<input type=hidden name=nodeid value=%d>\n", static_cast<int>(nodeId));
    }
    out_.print(u"<input type=hidden name=returntonodeid value=%d>\n<input type=hidden name=zIvoz value=\"%s\">\n",
               static_cast<int>(std::min<u64>(back, SectorMapNodeIdMax)), z.c_str());
    for (int q = 0; q < 4; ++q) {
        const bool child = !split && n.childNode[q] != 0 && n.sectorId[q] == 0;
        if (child)
            out_.print(u"<input type=hidden name=quad%d value=0>\n", q);
        else
            out_.print(u"quad%d: <input type=text name=quad%d value=%d><br>\n", q, q, static_cast<int>(n.sectorId[q]));
    }
    out_.print(u"<input type=submit value=Submit></form>\n");
    pageEnd();
    reply(ReplyHtml);
}

void SectorMapEditService::cmdEditNode()
{
    u64 id = 0;
    if (!nodeValue(u"nodeid", u"nodeId", SectorMapNodeIdMax, &id))
        return;
    SectorMapNode n = edit()->node(static_cast<u16>(id));
    if (!editNodeHasValues()) {
        editNodeForm(n, static_cast<u16>(id), false);
        return;
    }
    u64 back = 0;
    if (!nodeValue(u"returntonodeid", u"returnToNodeId", SectorMapNodeIdMax, &back))
        return;
    static const WChar* const keys[4] = {u"quad0", u"quad1", u"quad2", u"quad3"};
    for (int q = 0; q < 4; ++q) {
        if (!value(keys[q]))
            continue;
        u8 sector = 0;
        if (!quadValue(q, &sector))
            return;
        // A quadrant with a child keeps it.
        if (!(n.childNode[q] != 0 && n.sectorId[q] == 0))
            n.sectorId[q] = sector;
    }
    edit()->processNodeUpdate(n, 0, false);
    nodePage(static_cast<u16>(back));
}

void SectorMapEditService::cmdInsertNode()
{
    if (!editNodeHasValues()) {
        page(u"Insert Node");
        u64 back = 0;
        number(u"returntonodeid", &back);
        out_.print(u"<form action=/sectormapeditservice/insertnode method=get>\n"
                   u"level: <input type=text name=level><br>\nnodeX: <input type=text name=nodeX><br>\n"
                   u"nodeY: <input type=text name=nodeY><br>\n");
        for (int q = 0; q < 4; ++q)
            out_.print(u"quad%d: <input type=text name=quad%d><br>\n", q, q);
        out_.print(u"<input type=hidden name=returntonodeid value=%d>\n<input type=hidden name=zIvoz value=\"%s\">\n"
                   u"<input type=submit value=Submit></form>\n",
                   static_cast<int>(std::min<u64>(back, SectorMapNodeIdMax)), Escaped(zivoz_.c_str()).c_str());
        pageEnd();
        reply(ReplyHtml);
        return;
    }
    u64 level = 0, x = 0, y = 0, back = 0;
    if (!nodeValue(u"level", u"level", SectorMapMaxLevel, &level) ||
        !nodeValue(u"nodeX", u"nodeX", (u64(1) << level) - 1, &x) ||
        !nodeValue(u"nodeY", u"nodeY", (u64(1) << level) - 1, &y))
        return;
    SectorMapNode n;
    n.level = static_cast<u8>(level);
    n.x = static_cast<int32_t>(x);
    n.y = static_cast<int32_t>(y);
    for (int q = 0; q < 4; ++q)
        if (!quadValue(q, &n.sectorId[q]))
            return;
    if (!nodeValue(u"returntonodeid", u"returnToNodeId", SectorMapNodeIdMax, &back))
        return;
    edit()->processNodeUpdate(n, 0, flag(u"split"));
    // A return node that the update folded away: its ancestor three levels up.
    u16 target = static_cast<u16>(back);
    SectorMapNode t = edit()->node(target);
    if (t.numSectorQuads == 0 && t.numChildren == 0) {
        for (int i = 0; i < 3; ++i) {
            if (t.level == 0 || t.parentNode >= SectorMapNodeIdLimit) {
                target = 0;
                break;
            }
            target = t.parentNode;
            t = edit()->node(target);
        }
    }
    nodePage(target);
}

void SectorMapEditService::cmdSplitNode()
{
    u64 id = 0, q = 0;
    if (!nodeValue(u"nodeid", u"nodeId", SectorMapNodeIdMax, &id) || !nodeValue(u"quad", u"quad", 3, &q))
        return;
    const SectorMapNode parent = edit()->node(static_cast<u16>(id));
    if (parent.level >= SectorMapMaxLevel) {
        error(u"bad or missing nodeId passed in query string");
        return;
    }
    SectorMapNode child;
    child.level = static_cast<u8>(parent.level + 1);
    child.x = parent.x * 2 + ((q & 1) ? 1 : 0);
    child.y = parent.y * 2 + ((q & 2) ? 1 : 0);
    for (u8& s : child.sectorId)
        s = parent.sectorId[q];
    editNodeForm(child, static_cast<u16>(id), true);
}

// --- Pictures ---

void SectorMapEditService::imageForm(const WChar* command)
{
    page(u"Sector Map Image");
    out_.print(u"<form action=/sectormapeditservice/%s method=get target=image>\n"
               u"left: <input type=text name=left value=65200><br>\ntop: <input type=text name=top value=65200><br>\n"
               u"right: <input type=text name=right value=65800><br>\n"
               u"bottom: <input type=text name=bottom value=65800><br>\n"
               u"<input type=submit value=Submit></form>\n",
               command);
    pageEnd();
    reply(ReplyHtml);
}

void SectorMapEditService::imageFrameset(const WChar* command)
{
    out_.print(u"<html><frameset cols=\"70%%,30%%\">\n<frame name=image src=/sectormapeditservice/coordmath>\n"
               u"<frame name=form src=/sectormapeditservice/%s?form=1>\n</frameset></html>\n",
               command);
    reply(ReplyHtml);
}

void SectorMapEditService::cmdImage(bool terrain)
{
    const WChar* command = terrain ? u"terrainimage" : u"getimage";
    u64 v[4] = {};
    bool valid = number(u"left", &v[0]) && number(u"top", &v[1]) && number(u"right", &v[2]) &&
                 number(u"bottom", &v[3]) && v[0] < v[2] && v[1] < v[3] && v[2] <= FaceCells && v[3] <= FaceCells;
    if (!valid) {
        if (flag(u"form"))
            imageForm(command);
        else
            imageFrameset(command);
        return;
    }
    u32 left = static_cast<u32>(v[0]), top = static_cast<u32>(v[1]), right = static_cast<u32>(v[2]),
        bottom = static_cast<u32>(v[3]);
    if (terrain || flag(u"maponly")) {
        if (terrain)
            edit()->terrainPicture(17, &left, &top, &right, &bottom, &out_);
        else
            edit()->sectorPicture(17, &left, &top, &right, &bottom, &out_);
        reply(ReplyPng);
        return;
    }
    page(u"Sector Map Image");
    out_.print(u"<p>Units are level-17 cells: a face is 131072 cells across, 0,0 is its upper-left corner and "
               u"65536,65536 its centre.</p>\n");
    out_.print(u"<p>extent: (%d,%d) through (%d,%d)</p>\n", static_cast<int>(left), static_cast<int>(top),
               static_cast<int>(right), static_cast<int>(bottom));
    auto link = [&](const WChar* text, int64_t l, int64_t t, int64_t r, int64_t b) {
        l = std::max<int64_t>(0, l), t = std::max<int64_t>(0, t);
        r = std::min<int64_t>(FaceCells, r), b = std::min<int64_t>(FaceCells, b);
        out_.print(u"<a href=/sectormapeditservice/getimage?left=%d&top=%d&right=%d&bottom=%d>%s</a>\n",
                   static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b), text);
    };
    const int64_t w = int64_t(right) - left, h = int64_t(bottom) - top, qw = std::max<int64_t>(1, w / 4),
                  qh = std::max<int64_t>(1, h / 4);
    link(u"Reload Image", left, top, right, bottom);
    out_.print(u"<br>\n");
    link(u"zoom out", left - w / 2, top - h / 2, right + w / 2, bottom + h / 2);
    if (w >= 4 && h >= 4)
        link(u"zoom in", left + qw, top + qh, right - qw, bottom - qh);
    link(u"up", left, top - qh, right, bottom - qh);
    link(u"down", left, top + qh, right, bottom + qh);
    link(u"left", left - qw, top, right - qw, bottom);
    link(u"right", left + qw, top, right + qw, bottom);
    out_.print(u"<br><img src=/sectormapeditservice/getimage?left=%d&top=%d&right=%d&bottom=%d&maponly=1><br>\n",
               static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom));
    if (edit()->hasTerrainDatabase())
        out_.print(u"<a href=/sectormapeditservice/terrainimage?left=%d&top=%d&right=%d&bottom=%d>Terrain</a>\n",
                   static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom));
    else
        out_.print(u"<p>Go to an ihost for the terrain picture.</p>\n");
    out_.print(u"<p>0 <img src=/sectormapeditservice/getpalette> 15 240 255</p>\n");
    pageEnd();
    reply(ReplyHtml);
}

void SectorMapEditService::cmdGetPalette()
{
    SectorMapPaletteTestPicture(&out_);
    reply(ReplyPng);
}

void SectorMapEditService::cmdPrintStats()
{
    page(u"Print Sectormap Stats");
    edit()->printStatistics(&out_);
    pageEnd();
    reply(ReplyHtml);
}

// --- XML edits and the whole map ---

void SectorMapEditService::cmdEditXml()
{
    if (TbufChainLength(body_) < 3)
        dropBody();
    const std::u16string request = requestText();
    const bool result = flag(u"result");
    if (request.empty()) {
        if (result) {
            out_.print(u"<Answer><ErrorCode>1</ErrorCode><ErrorDetails>No XML edit data</ErrorDetails></Answer>\n");
            reply(ReplyXml);
            return;
        }
        u64 form = 0;
        if (value(u"form") && !number(u"form", &form))
            form = UINT64_MAX;
        if (!value(u"form")) {
            imageFrameset(u"editxml");
        } else if (form == 1) {
            page(u"XML Edit");
            out_.print(u"<form action=/sectormapeditservice/editxml method=get>\n<textarea name=xml rows=20 cols=80>"
                       u"</textarea><br>\n<input type=checkbox name=result value=1> XML result<br>\n"
                       u"<input type=submit value=Submit></form>\n");
            pageEnd();
            reply(ReplyHtml);
        } else {
            page(u"XML Edit");
            out_.print(u"<p>I don't know what to do here... (form = %llu)</p>\n", static_cast<unsigned long long>(form));
            pageEnd();
            reply(ReplyHtml);
        }
        return;
    }
    factory_->remember(request);
    PoPrintableTbufChain wide(__FILE__, __LINE__);
    wide.appendData(request.data(), static_cast<u32>(request.size() * 2));
    PoTbufChain* chain = wide.getTbufChain();
    u32 x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
    PoPrintableTbufChain answer(__FILE__, __LINE__);
    const int r = edit()->applyXmlEdit(chain, &x0, &y0, &x1, &y1, &answer);
    if (chain)
        chain->deleteMe(__FILE__, __LINE__);
    if (result) {
        out_.print(u"<Answer>\n");
        out_.appendTbufChain(answer.getTbufChain());
        out_.print(u"</Answer>\n");
        reply(ReplyXml);
        return;
    }
    page(u"XML Edit");
    if (r == 0)
        out_.print(u"XML edit completed.<br />\n");
    else
        out_.print(u"<font color=#ff0000>XML edit FAILED!</font><br />\n");
    if (x0 < x1 && y0 < y1) {
        const u32 l = x0 > 64 ? x0 - 64 : 0, t = y0 > 64 ? y0 - 64 : 0;
        out_.print(u"<a href=/sectormapeditservice/getimage?left=%u&top=%u&right=%u&bottom=%u>Get Image</a> ", l, t,
                   std::min<u32>(x1 + 64, FaceCells), std::min<u32>(y1 + 64, FaceCells));
    }
    out_.print(u"<a href=/sectormapeditservice/editxml>Another Edit</a> <a href=/sectormapeditservice>Edit Service</a>\n");
    edit()->printStatistics(&out_);
    pageEnd();
    reply(ReplyHtml);
}

void SectorMapEditService::cmdGetVersion()
{
    const u32 version = factory_->update_ ? factory_->update_->version() : 0;
    out_.print(u"<Answer>\n");
    out_.print(u"<Success>1</Success>\n");
    out_.print(u"<MapVersion>%08x</MapVersion>\n", version);
    out_.print(u"</Answer>\n");
    reply(ReplyXml);
}

void SectorMapEditService::cmdSetMap()
{
    if (flag(u"form")) {
        page(u"Set Sector Map");
        out_.print(u"<form action=/sectormapeditservice/setmap method=get>\n<textarea name=xml rows=20 cols=80>"
                   u"</textarea><br>\n<input type=hidden name=form value=0>\n<input type=submit value=Submit></form>\n");
        pageEnd();
        reply(ReplyHtml);
        return;
    }
    PoTbufChain* data = nullptr;
    if (TbufChainLength(body_) >= 3) {
        data = body_;
        body_ = nullptr;
    } else if (const WChar* xml = value(u"xml"); xml && *xml) {
        const std::u16string text(xml);
        std::vector<char> utf8(WcharToUtf8Length(text.data(), static_cast<u32>(text.size())) + 1);
        const u32 n = ConvertWcharToUtf8(utf8.data(), static_cast<u32>(utf8.size()), text.data(),
                                         static_cast<u32>(text.size()));
        PoPrintableTbufChain bytes(__FILE__, __LINE__);
        bytes.appendData(utf8.data(), n);
        data = bytes.getTbufChain();
    }
    if (!data || !factory_->update_) {
        if (data)
            data->deleteMe(__FILE__, __LINE__);
        out_.print(u"<Answer><ErrorCode>1</ErrorCode><ErrorDetails>No sector map data was supplied! (Send tbufchain "
                   u"or use xml= HTTP argument)</ErrorDetails></Answer>\n");
        reply(ReplyXml);
        return;
    }
    factory_->update_->processWholeMapUpdate(data);
    data->deleteMe(__FILE__, __LINE__);
    cmdGetVersion();
}

void SectorMapEditService::cmdGetMap()
{
    dropBody();
    PoTbufChain* map = factory_->update_ ? factory_->update_->extractMapAsBinaryTbufChain() : nullptr;
    if (TbufChainLength(map) > 31) {
        replyChain(map, ReplyBinary);
        return;
    }
    if (map)
        map->deleteMe(__FILE__, __LINE__);
    error(u"Error extracting map data.");
}

void SectorMapEditService::cmdGetHistory()
{
    out_.print(u"<Answer><Success>1</Success><History>\n");
    for (int i = 0; i < HistorySize; ++i) {
        const HistoryEntry& e = factory_->history_[i];
        if (e.request.empty())
            continue;
        out_.print(u"<Element><Index>%d</Index><Date>%s</Date><Request>%s</Request></Element>\n", i,
                   UtcText(e.time).c_str(), Escaped(e.request.c_str()).c_str());
    }
    out_.print(u"</History></Answer>\n");
    reply(ReplyXml);
}

// --- Coordinates and positions ---

void SectorMapEditService::cmdCoordMath()
{
    PixTerrainCoordSystem* cs = factory_->coord_;
    page(u"Coord Math");
    CubeFacePoint point;
    Triple position;
    bool known = false;
    const WChar* submit = value(u"submit");
    auto readFace = [&](const WChar* key) {
        u64 face = 0;
        number(key, &face);
        if (face > 5) {
            out_.print(u"<font color=#ff0000>Cube face must be 0-5!</font><br />\n");
            face = 0;
        }
        return static_cast<u16>(face);
    };
    auto readDouble = [&](const WChar* key) {
        const WChar* v = value(key);
        std::string n;
        for (const WChar* p = v; p && *p && n.size() < 64; ++p)
            n += static_cast<char>(*p < 128 ? *p : '?');
        const double d = std::strtod(n.c_str(), nullptr);
        return std::isfinite(d) ? d : 0.0;
    };
    if (submit && cs) {
        const std::u16string s(submit);
        if (s == u"Cartesian") {
            position = Triple(readDouble(u"cx"), readDouble(u"cy"), readDouble(u"cz"));
            cs->worldToCubeFace(position, &point);
            known = true;
        } else if (s == u"Terrain") {
            const u64 limit = (u64(1) << 30) - 1;
            u64 tx = 0, ty = 0;
            number(u"tx", &tx);
            number(u"ty", &ty);
            point.face = readFace(u"tz");
            tx = std::min(tx, limit);
            if (ty > limit) {
                out_.print(u"<font color=#ff0000>ty value must be 0-%d!</font><br />\n", static_cast<int>(limit));
                ty = limit;
            }
            point.x = static_cast<int32_t>(tx);
            point.y = static_cast<int32_t>(ty);
            cs->cubeFaceToWorld(point, 0, &position);
            known = true;
        } else if (s == u"SectorMap") {
            u64 sx = 0, sy = 0;
            number(u"sx", &sx);
            number(u"sy", &sy);
            point.face = readFace(u"sz");
            if (sx > FaceCells - 1) {
                out_.print(u"<font color=#ff0000>sx value must be 0-%d!</font><br />\n", static_cast<int>(FaceCells - 1));
                sx = FaceCells - 1;
            }
            if (sy > FaceCells - 1) {
                out_.print(u"<font color=#ff0000>sy value must be 0-%d!</font><br />\n", static_cast<int>(FaceCells - 1));
                sy = FaceCells - 1;
            }
            point.x = static_cast<int32_t>(sx << 13);
            point.y = static_cast<int32_t>(sy << 13);
            cs->cubeFaceToWorld(point, 0, &position);
            cs->worldToCubeFace(position, &point);
            known = true;
        } else {
            out_.print(u"<font color=#ff0000>Unknown submit: %s</font><br />\n", Escaped(submit).c_str());
        }
    }
    out_.print(u"<form action=/sectormapeditservice/coordmath method=get><table>\n"
               u"<tr><th>Cartesian</th><th>Terrain</th><th>SectorMap</th></tr>\n<tr>");
    if (known) {
        out_.print(u"<td>cx <input type=text name=cx value=%.1f><br>cy <input type=text name=cy value=%.1f><br>"
                   u"cz <input type=text name=cz value=%.1f></td>\n",
                   position.x(), position.y(), position.z());
        out_.print(u"<td>tx <input type=text name=tx value=%d><br>ty <input type=text name=ty value=%d><br>"
                   u"tz <input type=text name=tz value=%d></td>\n",
                   static_cast<int>(point.x), static_cast<int>(point.y), static_cast<int>(point.face));
        out_.print(u"<td>sx <input type=text name=sx value=%d><br>sy <input type=text name=sy value=%d><br>"
                   u"sz <input type=text name=sz value=%d></td>\n",
                   static_cast<int>(point.x >> 13), static_cast<int>(point.y >> 13), static_cast<int>(point.face));
    } else {
        out_.print(u"<td>cx <input type=text name=cx><br>cy <input type=text name=cy><br>cz <input type=text name=cz>"
                   u"</td>\n<td>tx <input type=text name=tx><br>ty <input type=text name=ty><br>tz <input type=text "
                   u"name=tz></td>\n<td>sx <input type=text name=sx><br>sy <input type=text name=sy><br>sz <input "
                   u"type=text name=sz></td>\n");
    }
    out_.print(u"</tr>\n<tr><td><input type=submit name=submit value=Cartesian></td><td><input type=submit name=submit "
               u"value=Terrain></td><td><input type=submit name=submit value=SectorMap></td></tr>\n</table></form>\n");
    pageEnd();
    reply(ReplyHtml);
}

void SectorMapEditService::cmdSectorOfPos()
{
    if (!hasValues()) {
        page(u"Sector Of Position");
        out_.print(u"<form action=/sectormapeditservice/sectorofpos method=get>Pos? e.g. (12,0,6000000): "
                   u"<input type=text name=pos><input type=submit value=Submit></form>\n");
        pageEnd();
        reply(ReplyHtml);
        return;
    }
    Triple pos;
    if (!SecEditParsePosition(value(u"pos"), &pos)) {
        errorf(u"SectorMapEditService(%s): bad args, key %s, %s", command_.c_str(), u"pos", u"bad (or no) pos");
        return;
    }
    PiSector* first = map()->firstSector();
    PiSector* s = first ? first->sectorForPos(pos) : nullptr;
    out_.print(u"<Answer>\n");
    out_.print(u"<Success>1</Success>\n");
    out_.print(u"<SectorId>%d</SectorId>\n", s ? static_cast<int>(s->sectorId()) : 0);
    out_.print(u"</Answer>\n");
    reply(ReplyHtml);
}

void SectorMapEditService::cmdDistanceToSector()
{
    if (!hasValues()) {
        page(u"Distance To Sector");
        out_.print(u"<form action=/sectormapeditservice/distancetosector method=get>Pos? e.g. (12,0,6000000): "
                   u"<input type=text name=pos><br>Sector: <input type=text name=sector>"
                   u"<input type=submit value=Submit></form>\n");
        pageEnd();
        reply(ReplyHtml);
        return;
    }
    Triple pos;
    if (!SecEditParsePosition(value(u"pos"), &pos)) {
        errorf(u"SectorMapEditService(%s): bad args, key %s, %s", command_.c_str(), u"pos", u"bad (or no) pos");
        return;
    }
    u64 id = 0;
    if (!number(u"sector", &id)) {
        error(u"bad or missing sector passed in query string");
        return;
    }
    PiSector* s = id <= SectorIdHighest ? map()->sector(static_cast<u16>(id)) : nullptr;
    if (!s) {
        errorf(u"sector %llu is not in the sector map", static_cast<unsigned long long>(id));
        return;
    }
    out_.print(u"<Answer>\n");
    out_.print(u"<Success>1</Success>\n");
    out_.print(u"<Distance>%.1f</Distance>\n", std::sqrt(s->squaredDistance(pos, 0)));
    out_.print(u"</Answer>\n");
    reply(ReplyHtml);
}

// --- Sector summaries ---

void SectorMapEditService::cmdSectorMash()
{
    auto neighbours = [&](PiSector* s) {
        SectorAdjacencyOut adj;
        s->adjacentSectors(&adj);
        for (int i = 0; i < adj.count; ++i)
            if (adj.sectors[i])
                out_.print(i ? u", %d" : u"%d", static_cast<int>(adj.sectors[i]->sectorId()));
    };
    if (!value(u"sector")) {
        page(u"Sector Mash");
        out_.print(u"<form action=/sectormapeditservice/sectormash method=get>Sector Id for XML: "
                   u"<input type=text name=sector><input type=submit value=Submit></form>\n");
        out_.print(u"<table border=1><tr><th>Sector</th><th>Num Nodes</th><th>Area</th><th>Hash</th>"
                   u"<th>Num Neighbors</th><th>Neighbors</th></tr>\n");
        for (u32 id = map()->lowestSectorId(); id <= map()->highestSectorId(); ++id) {
            PiSector* s = map()->sector(static_cast<u16>(id));
            if (!s)
                continue;
            SectorSummary sum;
            map()->sectorSummary(static_cast<u16>(id), &sum);
            out_.print(u"<tr><td>%d</td><td>%d</td><td>%e</td><td>%08x</td><td>%d</td><td>", static_cast<int>(id),
                       static_cast<int>(sum.numNodes), sum.area, sum.hash, static_cast<int>(sum.numAdjacent));
            neighbours(s);
            out_.print(u"</td></tr>\n");
        }
        out_.print(u"</table>\n");
        pageEnd();
        reply(ReplyHtml);
        return;
    }
    bool bad = false;
    out_.print(u"<Answer>\n");
    for (u64 id : SecEditNumberList(value(u"sector"))) {
        PiSector* s = id <= SectorIdHighest ? map()->sector(static_cast<u16>(id)) : nullptr;
        const int shown = static_cast<int>(std::min<u64>(id, 0x7fffffff));
        if (!s) {
            bad = true;
            out_.print(u"<SectorInfo><Sector>%d</Sector><ErrorDetails>%d is an invalid sector Id</ErrorDetails>"
                       u"</SectorInfo>\n",
                       shown, shown);
            continue;
        }
        SectorSummary sum;
        map()->sectorSummary(static_cast<u16>(id), &sum);
        out_.print(u"<SectorInfo><Sector>%d</Sector><NumNodes>%d</NumNodes><Area>%e</Area><Hash>%08x</Hash>"
                   u"<NumNeighbours>%d</NumNeighbours><Neighbours>",
                   shown, static_cast<int>(sum.numNodes), sum.area, sum.hash, static_cast<int>(sum.numAdjacent));
        neighbours(s);
        out_.print(u"</Neighbours></SectorInfo>\n");
    }
    out_.print(bad ? u"<ErrorCode>1</ErrorCode>\n" : u"<Success>1</Success>\n");
    out_.print(u"</Answer>\n");
    reply(ReplyXml);
}

void SectorMapEditService::cmdGetPoint()
{
    std::vector<u64> ids;
    if (value(u"sector"))
        ids = SecEditNumberList(value(u"sector"));
    else
        for (u32 id = map()->lowestSectorId(); id <= map()->highestSectorId(); ++id)
            ids.push_back(id);
    bool ok = true;
    out_.print(u"<Answer>");
    for (u64 id : ids) {
        PiSector* s = id <= SectorIdHighest ? map()->sector(static_cast<u16>(id)) : nullptr;
        const int shown = static_cast<int>(std::min<u64>(id, 0x7fffffff));
        Triple p;
        if (!s || s->arbitraryPointWithinSector(&p) != 0) {
            ok = false;
            out_.print(u"<Point><Sector>%d</Sector><ErrorDetails>%d is an invalid sector Id</ErrorDetails></Point>\n",
                       shown, shown);
            continue;
        }
        out_.print(u"<Point><Sector>%d</Sector><Pos>%.1f,%.1f,%.1f</Pos></Point>\n", shown, p.x(), p.y(), p.z());
    }
    out_.print(u"<Success>%d</Success></Answer>", ok ? 1 : 0);
    reply(ReplyXml);
}

void SectorMapEditService::cmdSectorStatus(bool set)
{
    if (!hasValues()) {
        page(u"Sector Status");
        u32 index = 0;
        int role = 0;
        if (factory_->hostId_ != 0 && SecHostIds::HostTypeAndIndex(factory_->hostId_, &role, &index) == Ok) {
            const StringId name = SecHostIds::HostIdentifier(factory_->hostId_);
            out_.print(u"<h2>You are on %s.  Use that as SectorId.</h2>", name.isNull() ? u"" : name.chars());
        } else {
            out_.print(u"<h2>You are not on an ihost.  This will NOT work.</h2>");
        }
        out_.print(u"<form action=/sectormapeditservice/%s method=get>index: <input type=text name=index value=%u>",
                   set ? u"setsectorstatus" : u"sectorstatus", index);
        if (set)
            out_.print(u" open: <input type=text name=open value=1>");
        out_.print(u"<input type=submit value=Submit></form>\n");
        pageEnd();
        reply(ReplyHtml);
        return;
    }
    u64 index = 0;
    if (!number(u"index", &index) || index > 0xFFFF) {
        error(set ? u"bad/no index id" : u"bad/no host index id");
        return;
    }
    if (SecHostIds::ZivozHostId(static_cast<u32>(index)) != factory_->hostId_ || factory_->hostId_ == 0) {
        error(u"You can only send sector status requests to the ihost for that sector for now");
        return;
    }
    if (!set) {
        out_.print(u"<Answer><Status><Open>%d</Open></Status></Answer>", factory_->sectorOpen_ ? 1 : 0);
        reply(ReplyXml);
        return;
    }
    u64 open = 0;
    if (!number(u"open", &open)) {
        error(u"bad/no open status");
        return;
    }
    factory_->sectorOpen_ = open != 0;
    out_.print(u"<Answer><Success>%d</Success></Answer>", 1);
    reply(ReplyXml);
}

// --- Hosts ---

constexpr u32 MaxIhostIndex = 2047;

u32 IhostIndex(u32 host)
{
    int role = 0;
    u32 index = 0;
    if (SecHostIds::HostTypeAndIndex(host, &role, &index) != Ok || role != SecHostIds::RoleIhost)
        return 0;
    return index;
}

bool SectorMapEditService::assertMapValid(bool warningsCount)
{
    PiSectorMap* m = map();
    PoPrintableTbufChain errors(__FILE__, __LINE__);
    int errorCount = 0, warningCount = 0;
    const u16 lowest = m->lowestSectorId(), highest = m->highestSectorId();
    for (u32 i = 0; i < m->hostTableSize(); ++i) {
        PiSecZivozRep* rep = m->hostAt(i);
        if (!rep || rep->sectorId() == 0)
            continue;
        const u32 host = rep->hostId();
        const int sid = rep->sectorId();
        PiSector* s = nullptr;
        if (sid < lowest || sid > highest) {
            errors.print(u"<Error>Host 0x%x sector %d is illegal!</Error>\n", host, sid);
            ++errorCount;
        } else if (!(s = m->sector(static_cast<u16>(sid)))) {
            errors.print(u"<Error>Host 0x%x sector %d does not actually exist!</Error>\n", host, sid);
            ++errorCount;
        } else if (s->layerOfHost(host) < 0) {
            errors.print(u"<Error>Host 0x%x not found in list from sector %d!</Error>\n", host, sid);
            ++errorCount;
        }
    }
    for (u32 id = lowest; id <= highest; ++id) {
        PiSector* s = m->sector(static_cast<u16>(id));
        if (!s)
            continue;
        u32 hosts[64];
        const int count = std::min(s->getHosts(hosts, 64), 64);
        if (count <= 0) {
            warning_ = Formatted(u"%sSector %d has no host mapped.\n", warning_.c_str(), static_cast<int>(id));
            ++warningCount;
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const u32 host = hosts[i];
            bool twice = false;
            for (int j = 0; j < i; ++j)
                twice |= hosts[j] == host;
            if (twice) {
                errors.print(u"<Error>Sector %d has host 0x%x mapped more than once!</Error>\n", static_cast<int>(id), host);
                ++errorCount;
                continue;
            }
            const u32 index = IhostIndex(host);
            if (index < 1 || index > MaxIhostIndex) {
                errors.print(u"<Error>Sector %d has host 0x%x, which isn't a legal host id!</Error>\n",
                             static_cast<int>(id), host);
                ++errorCount;
                continue;
            }
            PiSecZivozRep* rep = m->hostAt(index);
            if (!rep) {
                errors.print(u"<Error>Sector %d has host 0x%x which doesn't exist!</Error>\n", static_cast<int>(id), host);
                ++errorCount;
            } else if (rep->sectorId() != id) {
                errors.print(u"<Error>Sector %d has host 0x%x, but host 0x%x has sector %d!</Error>\n",
                             static_cast<int>(id), host, rep->hostId(), static_cast<int>(rep->sectorId()));
                ++errorCount;
            }
        }
    }
    if (errorCount == 0 && (!warningsCount || warningCount == 0))
        return true;
    ZLOG(sLog, 2, u"SectorMapEditService::assertMapValid(): found %d errors!\n", errorCount);
    out_.clear(__FILE__, __LINE__);
    out_.print(u"<Answer><Result>0</Result><ErrorCode>-1</ErrorCode><ErrorText>");
    out_.appendTbufChain(errors.getTbufChain());
    if (!warning_.empty())
        out_.print(u"<Warning>%s</Warning>\n", Escaped(warning_.c_str()).c_str());
    out_.print(u"</ErrorText></Answer>\n");
    reply(ReplyXml);
    return false;
}

void SectorMapEditService::listHead(bool xml, const WChar* element, const WChar* title, const WChar* columns)
{
    if (xml) {
        if (warning_.empty())
            out_.print(u"<Answer><%s>\n", element);
        else
            out_.print(u"<Answer><Warning>%s</Warning><%s>\n", Escaped(warning_.c_str()).c_str(), element);
        return;
    }
    page(title);
    if (!warning_.empty())
        out_.print(u"<p><font color=#ff0000>%s</font></p>\n", Escaped(warning_.c_str()).c_str());
    out_.print(u"<table border=1><tr>%s</tr>\n", columns);
}

void SectorMapEditService::listEnd(bool xml, const WChar* element)
{
    if (xml) {
        out_.print(u"</%s><Success>1</Success></Answer>\n", element);
        reply(ReplyXml);
    } else {
        out_.print(u"</table>\n");
        pageEnd();
        reply(ReplyHtml);
    }
}

void SectorMapEditService::cmdGetLayers()
{
    PiSectorMap* m = map();
    const bool xml = flag(u"xml");
    u64 highlight = 0;
    number(u"sector", &highlight);
    listHead(xml, u"layers", u"Sector Map Layers", u"<th>Sector</th><th>Hosts</th>");
    for (u32 id = m->lowestSectorId(); id <= m->highestSectorId(); ++id) {
        PiSector* s = m->sector(static_cast<u16>(id));
        if (!s)
            continue;
        u32 hosts[64];
        const int count = std::min(s->getHosts(hosts, 64), 64);
        if (xml) {
            out_.print(u"<sector><id>%d</id>", static_cast<int>(id));
            for (int i = 0; i < count; ++i)
                out_.print(u"<host>%d</host>", static_cast<int>(IhostIndex(hosts[i])));
            out_.print(u"</sector>\n");
        } else {
            out_.print(id == highlight ? u"<tr bgcolor=#ffff00><td>%d</td><td>" : u"<tr><td>%d</td><td>",
                       static_cast<int>(id));
            out_.print(u"<form action=/sectormapeditservice/setlayers method=get><input type=hidden name=sector "
                       u"value=%d><input type=text name=hosts value=\"",
                       static_cast<int>(id));
            for (int i = 0; i < count; ++i)
                out_.print(u"%d,", static_cast<int>(IhostIndex(hosts[i])));
            out_.print(u"\"><input type=submit value=Set></form></td></tr>\n");
        }
    }
    listEnd(xml, u"layers");
}

void SectorMapEditService::cmdSetLayers()
{
    u64 id = 0;
    if (!number(u"sector", &id)) {
        error(u"Need sector in setlayers");
        return;
    }
    PiSector* s = id <= SectorIdHighest ? map()->sector(static_cast<u16>(id)) : nullptr;
    if (!s) {
        errorf(u"The sector %d does not exist in SectorMapEditService::handleSectorMapSetLayers()",
               static_cast<int>(std::min<u64>(id, 0x7fffffff)));
        return;
    }
    const WChar* text = value(u"hosts");
    if (!text) {
        error(u"Need hosts in setlayers");
        return;
    }
    std::vector<u32> indexes;
    std::u16string word;
    if (!SecEditHostIndexList(text, MaxIhostIndex, 64, &indexes, &word)) {
        if (word.empty()) {
            error(u"Need hosts in setlayers");
            return;
        }
        ZLOG(sLog, 2, u"SectorMapEditService::handleSectorMapSetLayers(): bad ihost id '%s' for sector %d\n",
             word.c_str(), static_cast<int>(id));
        errorf(u"SectorMapEditService::handleSectorMapSetLayers(): bad ihost id '%s' for sector %d\n",
               Escaped(word.c_str()).c_str(), static_cast<int>(id));
        return;
    }
    std::vector<u32> hosts;
    for (u32 index : indexes)
        hosts.push_back(SecHostIds::ZivozHostId(index));
    StringId messages;
    if (s->setHosts(hosts.data(), static_cast<int>(hosts.size()), &messages) != 0) {
        error(messages.isNull() ? std::u16string(u"setHosts failed") : std::u16string(messages.chars()));
        return;
    }
    if (!assertMapValid(false))
        return;
    saveMapOutsideCausality();
    cmdGetLayers();
}

void SectorMapEditService::cmdGetIhosts()
{
    PiSectorMap* m = map();
    const bool xml = flag(u"xml");
    u64 highlight = 0;
    number(u"host", &highlight);
    listHead(xml, u"ihosts", u"Sector Map Hosts",
             u"<th>Zivoz</th><th>name</th><th>Status</th><th>Sector</th><th></th>");
    for (u32 i = 1; i < m->hostTableSize(); ++i) {
        PiSecZivozRep* rep = m->hostAt(i);
        if (xml) {
            if (!rep)
                continue;
            PiSector* s = rep->sectorId() ? m->sector(rep->sectorId()) : nullptr;
            out_.print(u"<host><index>%d</index><sector>%d</sector><layer>%d</layer></host>\n", static_cast<int>(i),
                       static_cast<int>(rep->sectorId()), s ? s->layerOfHost(rep->hostId()) : -1);
            continue;
        }
        const StringId name = SecHostIds::HostIdentifier(SecHostIds::ZivozHostId(i));
        const WChar* status = !rep ? u"Not Present" : rep->sectorId() ? u"Assigned" : u"Not Assigned";
        out_.print(i == highlight ? u"<tr bgcolor=#ffff00>" : u"<tr>");
        out_.print(u"<td>%d</td><td>%s</td><td>%s</td><td>%d</td><td><form action=/sectormapeditservice/setihost "
                   u"method=get><input type=hidden name=zivoz value=%d><input type=text name=sector value=%d>"
                   u"<input type=submit value=Set></form></td></tr>\n",
                   static_cast<int>(i), name.isNull() ? u"" : name.chars(), status,
                   rep ? static_cast<int>(rep->sectorId()) : 0, static_cast<int>(i),
                   rep ? static_cast<int>(rep->sectorId()) : 0);
    }
    listEnd(xml, u"ihosts");
}

void SectorMapEditService::cmdSetIhost()
{
    u64 index = 0, sector = 0;
    if (!value(u"zivoz")) {
        error(u"handleSectorMapSetZivoz(): must have ihost parameter");
        return;
    }
    if (!value(u"sector")) {
        error(u"handleSectorMapSetZivoz(): must have sector parameter");
        return;
    }
    const bool sectorOk = number(u"sector", &sector) && sector <= 253;
    PiSector* target = sectorOk && sector != 0 ? map()->sector(static_cast<u16>(sector)) : nullptr;
    if (!sectorOk || (sector != 0 && !target)) {
        errorf(u"handleSectorMapSetZivoz(): sector %llu is not legal\n",
               static_cast<unsigned long long>(sectorOk ? sector : 0));
        return;
    }
    PiSecZivozRep* rep = number(u"zivoz", &index) && index != 0 && index < map()->hostTableSize()
                             ? map()->hostAt(static_cast<u32>(index))
                             : nullptr;
    if (!rep) {
        errorf(u"handleSectorMapSetZivoz(): ihost %llu is not legal\n", static_cast<unsigned long long>(index));
        return;
    }
    const u32 host = rep->hostId();
    if (rep->sectorId() != 0)
        if (PiSector* old = map()->sector(rep->sectorId()))
            old->removeHost(host, nullptr);
    if (target && target->addHost(host) != 0) {
        const StringId name = SecHostIds::HostIdentifier(host);
        warning_ = Formatted(u"%saddHost(%s) on sector %d failed (perhaps it's already added?)\n", warning_.c_str(),
                             name.isNull() ? u"" : name.chars(), static_cast<int>(sector));
    }
    if (!assertMapValid(false))
        return;
    saveMapOutsideCausality();
    cmdGetIhosts();
}

void SectorMapEditService::cmdIhostStatus()
{
    if (!assertMapValid(false))
        return;
    PiSectorMap* m = map();
    std::vector<int> unserved, unused;
    for (u32 id = m->lowestSectorId(); id <= m->highestSectorId(); ++id)
        if (PiSector* s = m->sector(static_cast<u16>(id)); s && s->hostAt(0) == 0)
            unserved.push_back(static_cast<int>(id));
    for (u32 i = 1; i < m->hostTableSize(); ++i)
        if (PiSecZivozRep* rep = m->hostAt(i); rep && rep->sectorId() == 0)
            unused.push_back(static_cast<int>(i));
    if (flag(u"xml")) {
        out_.print(u"<Answer><unservedsectors>\n");
        for (int id : unserved)
            out_.print(u"<sector>%d</sector>\n", id);
        out_.print(u"</unservedsectors><unusedhosts>\n");
        for (int i : unused)
            out_.print(u"<host>%d</host>\n", i);
        out_.print(u"</unusedhosts><Success>1</Success></Answer>\n");
        reply(ReplyXml);
        return;
    }
    page(u"Sector Map Host Status");
    out_.print(u"<h3>Sectors without a host</h3><ul>\n");
    for (int id : unserved)
        out_.print(u"<li>%d</li>\n", id);
    out_.print(u"</ul><h3>Hosts without a sector</h3><ul>\n");
    for (int i : unused)
        out_.print(u"<li>%d</li>\n", i);
    out_.print(u"</ul><a href=/sectormapeditservice/getlayers>getlayers</a> "
               u"<a href=/sectormapeditservice/getihosts>getihosts</a>\n");
    pageEnd();
    reply(ReplyHtml);
}

// --- Zones of an ihost ---

namespace {

class IhostZoneInfoTask final : public PixTask
{
public:
    using Body = void (SectorMapEditService::*)(PixFiber*);
    IhostZoneInfoTask(SectorMapEditService* session, Body body) : session_(session), body_(body) {}
    void run(PixFiber* fiber) override { (session_->*body_)(fiber); }
    StringId name() override { return StringId(u"SectorMapEditService::ihostzoneinfo"); }
    void deleteMe() override
    {
        FidSystemScope system;
        delete this;
    }

private:
    SectorMapEditService* session_;
    Body body_;
};

}  // namespace

void SectorMapEditService::cmdIhostZoneInfo()
{
    if (!hasValues()) {
        page(u"Ihost Zone Info");
        out_.print(u"<form action=/sectormapeditservice/ihostzoneinfo method=get>\n"
                   u"Ihost number? <input type=text name=zivoz><br>\n"
                   u"Sobs only? <input type=checkbox name=sobonly value=1><br>\n"
                   u"Activobs only? <input type=checkbox name=activobonly value=1><br>\n"
                   u"<input type=submit value=Submit></form>\n");
        pageEnd();
        reply(ReplyHtml);
        return;
    }
    u64 index = 0;
    // Ihost indices run from 1 to 65535.
    if (!number(u"zivoz", &index) || index == 0 || index > 0xFFFF) {
        out_.print(u"<Answer>\n<Success>0</Success>\n<ErrorDetails>must provide valid ihost index</ErrorDetails>\n"
                   u"</Answer>\n");
        reply(ReplyXml);
        return;
    }
    PixScheduler* runner = factory_->taskRunner_;
    if (runner == nullptr || factory_->tns_ == nullptr || GetAvManClientFactory(factory_->env_) == nullptr) {
        answerRunnerFailure(-1, runner == nullptr ? u"no task runner" : u"no name service or service request factory");
        return;
    }
    // The query is gone once the command waits.
    zoneInfoIhost_ = static_cast<u32>(index);
    sobOnly_ = flag(u"sobonly");
    activobOnly_ = flag(u"activobonly");
    waiting_ = true;
    PixTaskRequest* fiber;
    {
        FidSystemScope system;
        fiber = runner->newFiber(ZAMTA_NEW_TAG("IhostZoneInfoTask", SystemNew, false)
                                     IhostZoneInfoTask(this, &SectorMapEditService::ihostZoneInfoOnFiber));
    }
    fiber->setRequester(this);
    fiber->startRequest();
}

void SectorMapEditService::ihostZoneInfoOnFiber(PixFiber* fiber)
{
    const StringId ihost = HostIdentifier(ZivozHostId(zoneInfoIhost_));
    WChar server[64];
    SnprintfU(server, ZAMTA_ARRAY_COUNT(server), u"%s:srv", ihost.chars() != nullptr ? ihost.chars() : u"");
    u64 address = 0;
    if (fiber->wait(NewTnsServerToHostAddrTask(factory_->tns_, server, &address)) != WaitResultCompleted)
        return;
    PixAvManClient* client = GetAvManClientFactory(factory_->env_)->newAvManClient(__FILE__, __LINE__);
    client->setHostAddr(address);
    client->setAuthDoid(1);
    client->setService(u"zonetestservice");
    client->setCommand(u"listallzones");
    client->httpQuery()->setValue(u"xml", u"1", true);
    if (sobOnly_)
        client->httpQuery()->setValue(u"sobonly", u"1", true);
    if (activobOnly_)
        client->httpQuery()->setValue(u"activobonly", u"1", true);
    PoXmlElement* result = NewXmlElement();
    client->bindXmlElement(result);
    if (fiber->wait(client->avManClientTaskRequest()) == WaitResultCompleted)
        result->printToTbufChain(&out_, true, false, false);
    result->deleteMe();
}

void SectorMapEditService::onRequestComplete()
{
    FidInnerScope domain(this);
    reply(ReplyXml);
    delete this;
}

void SectorMapEditService::onRequestError(int code, const WChar* text)
{
    FidInnerScope domain(this);
    answerRunnerFailure(code, text);
    delete this;
}

void SectorMapEditService::answerRunnerFailure(int code, const WChar* text)
{
    out_.clear(__FILE__, __LINE__);
    out_.print(u"<Answer>\n<Result>0</Result>\n");
    out_.print(u"<%s>%s</%s>\n", u"ErrorDetails", Escaped(text != nullptr ? text : u"").c_str(), u"ErrorDetails");
    if (code != 0)
        out_.print(u"<%s>%d</%s>\n", u"ErrorCode", code, u"ErrorCode");
    out_.print(u"</Answer>\n");
    reply(ReplyXml);
}

// --- Zone repair ---

bool SectorMapEditService::repairOne(PoXmlElement* element, int index)
{
    auto text = [&](const WChar* tag) -> const WChar* {
        PoXmlElement* child = element->nthTagElement(tag, 0);
        return child ? child->value()->stringValue() : nullptr;
    };
    const WChar* zoneText = text(u"Zone");
    const WChar* sectorText = text(u"Sector");
    const WChar* rectText = text(u"Rect");
    u64 zone = 0, sector = 0, all = 0;
    u32 r[4] = {};
    std::u16string info;
    bool valid = false;
    if (!zoneText || !SecEditParseU64(zoneText, &zone)) {
        info = u"Zone doid missing.";
    } else if (!sectorText || !SecEditParseU64(sectorText, &sector)) {
        info = u"Sector Id missing.";
    } else if (!rectText) {
        info = u"Rect outline missing.";
    } else if (SecExtractRect(rectText, &r[0], &r[1], &r[2], &r[3]) != Ok) {
        info = u"Rect '" + std::u16string(rectText) + u"' is of improper format.";
    } else if (sector < map()->lowestSectorId() || sector > map()->highestSectorId() ||
               !map()->sector(static_cast<u16>(sector))) {
        const std::string n = std::to_string(sector);
        info = u"Sector " + std::u16string(n.begin(), n.end()) + u" does not exist.\n";
    } else {
        valid = true;
        if (const WChar* a = text(u"AllSectors"))
            SecEditParseU64(a, &all);
        ZLOG(sLog, 4, u"requested repair: zone %llu; sector %d (all %d); rect %d,%d,%d,%d\n",
             static_cast<unsigned long long>(zone), static_cast<int>(sector), all ? 1 : 0, static_cast<int>(r[0]),
             static_cast<int>(r[1]), static_cast<int>(r[2]), static_cast<int>(r[3]));
        std::vector<u16> victims;
        if (all) {
            for (u32 id = map()->lowestSectorId(); id <= map()->highestSectorId(); ++id)
                if (id != sector && map()->sector(static_cast<u16>(id)))
                    victims.push_back(static_cast<u16>(id));
        } else {
            SectorAdjacencyOut adj;
            map()->sector(static_cast<u16>(sector))->adjacentSectors(&adj);
            for (int i = 0; i < adj.count; ++i)
                if (adj.sectors[i])
                    victims.push_back(adj.sectors[i]->sectorId());
        }
        info = u"affected sectors: ";
        bool first = true;
        for (u16 victim : victims) {
            ZLOG(sLog, 4, u"editing sector %d\n", static_cast<int>(victim));
            bool changed = false;
            edit()->applyPartialZoneRepair(victim, static_cast<u16>(sector), r[0], r[1], r[2], r[3], &changed);
            if (changed) {
                const std::string n = std::to_string(victim);
                info += (first ? u"" : u",") + std::u16string(n.begin(), n.end());
                first = false;
            }
        }
    }
    out_.print(u"<Zone><Index>%d</Index><Doid>%llu</Doid><Info>%s</Info></Zone>\n", index,
               static_cast<unsigned long long>(zone), Escaped(info.c_str()).c_str());
    return valid;
}

void SectorMapEditService::cmdRepairZone()
{
    const bool hasRequest = TbufChainLength(body_) > 0 || value(u"xml");
    if (flag(u"form") || !hasRequest) {
        ZLOG(sLog, 4, u"SectorMapEditService::handleSectorMapRepairZone(): found 'form' value; sending form.\n");
        page(u"Sector Map Repair Test");
        out_.print(u"<form action=/sectormapeditservice/repairzone method=get>\n<textarea name=xml rows=12 cols=80>"
                   u"&lt;ZoneRepair&gt;&lt;ZoneExtents&gt;&lt;Sector&gt;1&lt;/Sector&gt;&lt;Zone&gt;999999&lt;/Zone&gt;"
                   u"&lt;Rect&gt;65536,65536,65537,65537&lt;/Rect&gt;&lt;AllSectors&gt;0&lt;/AllSectors&gt;"
                   u"&lt;/ZoneExtents&gt;&lt;/ZoneRepair&gt;</textarea><br>\n<input type=hidden name=form value=0>\n"
                   u"<input type=submit value=Submit></form>\n");
        pageEnd();
        reply(ReplyHtml);
        return;
    }
    const std::u16string request = requestText();
    out_.print(u"<Answer>\n");
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain wide(__FILE__, __LINE__);
    wide.appendData(request.data(), static_cast<u32>(request.size() * 2));
    PoTbufChain* chain = wide.getTbufChain();
    PoXmlElement* root = chain && doc->readFromTbufChain(chain) ? doc->rootElement() : nullptr;
    int requested = 0, repaired = 0;
    if (!root) {
        ZLOG(sLog, 3, u"XML parse error: %s\n", request.c_str());
        out_.print(u"<ErrorCode>1</ErrorCode><ErrorDetails>XML parse error.</ErrorDetails>\n");
    } else if (!root->tag() || std::u16string(root->tag()).size() != 10 ||
               [&] {
                   std::u16string t(root->tag());
                   for (auto& c : t)
                       if (c >= u'A' && c <= u'Z')
                           c = static_cast<char16_t>(c - u'A' + u'a');
                   return t != u"zonerepair";
               }()) {
        out_.print(u"<ErrorCode>1</ErrorCode><ErrorDetails>Root tag is not 'ZoneRepair'.</ErrorDetails>\n");
    } else {
        bool faulted = false;
        const bool completed = FidGuardedCall(this, [&] {
            int index = 0;
            for (PoXmlElement* e = root->firstChild(); e; e = e->nextSibling()) {
                if (!e->tag() || std::u16string(e->tag()) != u"ZoneExtents")
                    continue;
                ++requested;
                if (repairOne(e, index++))
                    ++repaired;
            }
        });
        if (!completed) {
            faulted = true;
            repaired = 0;
            ZLOG(sLog, 1, u"tag=ff5e6993 SectorMapEditService::handleSectorMapRepairZone(): caught exception during zone "
                          u"repair; reverting!\n");
            out_.print(u"<Exception>Exception Caught! This is bad!</Exception>\n");
        }
        if (repaired > 0) {
            ZLOG(sLog, 4, u"Success; saving new map.\n");
            edit()->optimizeAndSave();
            out_.print(u"<Success>1</Success>\n");
        } else {
            ZLOG(sLog, 3, u"Could not repair map as requested.\n");
            out_.print(u"<ErrorCode>2</ErrorCode><ErrorDetails>Could not repair zone as requested.</ErrorDetails>\n");
            if (faulted) {
                ZLOG(sLog, 3, u"Reloading map.\n");
                edit()->reloadFromCache();
            }
        }
    }
    doc->release();
    out_.print(u"<RequestedCount>%d</RequestedCount>\n", requested);
    out_.print(u"<RepairedCount>%d</RepairedCount>\n", repaired);
    out_.print(u"</Answer>\n");
    reply(ReplyXml);
}

}  // namespace

PoxSectorMapEditServiceFactory* NewSectorMapEditServiceFactory()
{
    return ZAMTA_NEW_TAG("SectorMapEditServiceFactory", SystemNew, false) SectorMapEditServiceFactory;
}
