// The sector map edit service's session and factory, inside the module: SectorMapEditService.cpp
// takes requests through the command table and the administrator gate; the SectorMapEdit*.cpp
// files beside it implement the commands, one topic each.
#pragma once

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
#include "LogApi/Log.h"
#include "Sec/SecHostIds.h"
#include "Sec/SimpleSectorMap.h"
#include "SecEdit/SectorMapEditText.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "TerrainCoord/PixTerrainCoordSystem.h"
#include "Tns/PixTnsResolver.h"
#include "Tns/TnsHostId.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace sec_edit {

extern LogFacilityHandle sLog;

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

// For HTML text, double-quoted attribute values and XML.
std::u16string Escaped(const WChar* text);
// Percent-encodes everything but unreserved characters, from the UTF-8 form.
std::u16string UrlEncoded(const WChar* text);
// "YYYY-MM-DD hh:mm:ss" of UTC seconds.
std::u16string UtcText(double seconds);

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

}  // namespace sec_edit
