#include "SysStat/PoxSysStatServiceFactory.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "SysStat/PixSysStat.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

#include <cstring>
#include <memory>
#include <string>

static LogFacilityHandle sLog(u"SysStat");

namespace {

constexpr int kSystemTextSize = 32768;
constexpr int kProcessTextSize = 131072;

// The process page's text; one request at a time uses it.
WChar* ProcessTextBuffer()
{
    static WChar* const buffer = [] {
        FidSystemScope system;
        return ZAMTA_NEW_TAG("WChar[ 131072 ]", SystemNew, true) WChar[kProcessTextSize];
    }();
    return buffer;
}

bool Equal(const std::u16string& a, const WChar* b)
{
    return a == b;
}

class SysStatService final : public PixAvManSession
{
public:
    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setMethod(int method) override { method_ = method; }
    void setCommand(const WChar* command) override { command_ = command ? command : u""; }
    void setQuery(PixStringMap* query) override { query_ = query; }
    void setTbufChain(PoTbufChain* body) override
    {
        if (body_)
            body_->deleteMe(__FILE__, __LINE__);
        body_ = body;
    }
    void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
    void releaseSession() override { delete this; }

    void startRequest() override
    {
        FidInnerScope domain(this);
        ZLOG(sLog, 5, u"SysStatService::startRequest: method %d, command %s\n", method_, command_.c_str());
        PoPrintableTbufChain out(__FILE__, __LINE__);
        const WChar* error = nullptr;
        if (command_.empty()) {
            out.print(u"<HTML><ul>\n");
            out.print(u"<li><A HREF=%s>%s</A>\n", u"getSystemStats", u"Get system stats");
            out.print(u"<li><A HREF=%s>%s</A>\n", u"getProcStats", u"Get process stats");
            out.print(u"</ul></HTML>\n");
        } else if (method_ != 1) {
            error = u"bad method";
        } else if (Equal(command_, u"getSystemStats")) {
            std::unique_ptr<SYSSTAT> record(new SYSSTAT);
            std::memset(static_cast<void*>(record.get()), 0, sizeof *record);
            GetSysStat()->getLocalSystemStats(record.get());
            std::unique_ptr<WChar[]> text(new WChar[kSystemTextSize]);
            GetSysStat()->sysStatsText()->sysStatsToText(record.get(), text.get(), kSystemTextSize);
            out.print(u"<html>\n");
            out.appendString(text.get());
            out.print(u"</html>\n");
        } else if (Equal(command_, u"getProcStats")) {
            SYSPROCSTAT record;
            std::memset(static_cast<void*>(&record), 0, sizeof record);
            GetSysStat()->getProcStats(&record);
            WChar* text = ProcessTextBuffer();
            GetSysStat()->procStatsText()->procStatsToText(&record, text, kProcessTextSize);
            out.print(u"<html>\n");
            out.appendString(text);
            out.print(u"</html>\n");
            GetSysStat()->clearProcStats(&record);
        } else if (Equal(command_, u"resetValues")) {
            GetSysStatValues()->resetValues(nullptr);
            out.print(u"<h1>Resetting values...</h1>\n");
        } else {
            error = u"bad service";
        }

        PixAvManRequester* requester = requester_;
        if (error) {
            if (requester)
                requester->onAvManRequestError(error, -1, 0);
        } else {
            PoTbufChain* chain = out.getTbufChain();
            if (requester)
                requester->onAvManRequestResult(chain, 1);
            else if (chain)
                chain->deleteMe(__FILE__, __LINE__);
        }
        delete this;
    }

private:
    ~SysStatService()
    {
        if (body_)
            body_->deleteMe(__FILE__, __LINE__);
    }

    u64 authDoid_ = 0;
    int method_ = 0;
    std::u16string command_;
    PixStringMap* query_ = nullptr;
    PoTbufChain* body_ = nullptr;
    PixAvManRequester* requester_ = nullptr;
};

class SysStatServiceFactory final : public PoxSysStatServiceFactory
{
public:
    void registerWithHost(PixAvManServiceHost* host) override
    {
        if (host)
            host->registerAvManService(u"sysstat", this);
    }
    PixAvManSession* newAvManSession() override { return ZAMTA_NEW_TAG("SysStatService", SystemNew, false) SysStatService; }
    const WChar* description() override { return u"SysStat (System Statistics) service"; }
    void deleteMe() override { delete this; }
};

}  // namespace

PoxSysStatServiceFactory* NewSysStatServiceFactory()
{
    return ZAMTA_NEW_TAG("SysStatServiceFactory", SystemNew, false) SysStatServiceFactory;
}
