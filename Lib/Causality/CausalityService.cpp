// The causality statistics service.
#include "Causality/CausalityService.h"

#include "Fid/Fid.h"
#include "HttpQuery/PixStringMap.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaCore/Heap.h"

namespace {

class CausalitySession final : public PixAvManSession
{
public:
    explicit CausalitySession(PixCausalityReport* report) : report_(report) {}

    void setAuthDoid(u64) override {}
    void setMethod(int) override {}
    void setCommand(const WChar*) override {}
    void setQuery(PixStringMap* query) override { query_ = query; }
    void setTbufChain(PoTbufChain* body) override { TbufChainDelete(body, TBUF_HERE); }
    void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
    void releaseSession() override { destroy(); }
    void startRequest() override
    {
        FidInnerScope domain(this);
        PoPrintableTbufChain out(TBUF_HERE);
        const WChar* name = query_ != nullptr ? query_->value(u"Name") : nullptr;
        if ((name == nullptr || name[0] == 0) && report_ != nullptr)
            report_->printHtml(&out);
        PoTbufChain* answer = out.getTbufChain();
        if (answer == nullptr)
            answer = MakeTbufChain(0, TBUF_HERE);
        PixAvManRequester* requester = requester_;
        query_ = nullptr;
        requester_ = nullptr;
        if (requester != nullptr)
            requester->onAvManRequestResult(answer, 1);
        else
            answer->deleteMe(TBUF_HERE);
        destroy();
    }

private:
    ~CausalitySession() = default;
    void destroy()
    {
        FidSystemScope system;
        delete this;
    }

    PixCausalityReport* report_;
    PixStringMap* query_ = nullptr;
    PixAvManRequester* requester_ = nullptr;
};

class CausalityService final : public PixAvManSessionFactory
{
public:
    explicit CausalityService(PixCausalityReport* report) : report_(report) {}

    void registerWithHost(PixAvManServiceHost* host) override
    {
        if (host != nullptr)
            host->registerAvManService(u"Causality", this);
    }
    PixAvManSession* newAvManSession() override
    {
        FidSystemScope system;
        return ZAMTA_NEW_TAG("CausalitySession", SystemNew, false) CausalitySession(report_);
    }
    const WChar* description() override { return u"Causality Statistics"; }

private:
    PixCausalityReport* report_;
};

}  // namespace

PixAvManSessionFactory* NewCausalityService(PixCausalityReport* report)
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("CausalityService", SystemNew, false) CausalityService(report);
}
