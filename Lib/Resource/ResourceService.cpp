/*
 * Answers calls to the service registered as "Resources" with pages printed from a
 * PixResourceReport. The factory makes a new session for each call; once query and requester are
 * set, startRequest has the report print into a chain and hands that chain to the requester.
 * Factory and sessions share the report pointer and never delete it, so the report must outlive
 * them. A session deletes itself when it has run its request or on releaseSession, and must not be
 * touched after either.
 */
#include "Resource/ResourceService.h"

#include "HttpQuery/PixStringMap.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

namespace {

class Session final : public PixAvManSession
{
public:
    explicit Session(PixResourceReport* report) : report_(report) {}

    void setAuthDoid(u64) override {}
    void setMethod(int) override {}
    void setCommand(const WChar*) override {}
    void setQuery(PixStringMap* query) override { query_ = query; }
    void setTbufChain(PoTbufChain* body) override
    {
        // No page uses a request body, but the chain is the session's to free, so it is deleted
        // unread.
        if (body != nullptr)
            TbufChainDelete(body, TBUF_HERE);
    }
    void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
    void startRequest() override
    {
        PoPrintableTbufChain chain(TBUF_HERE);
        const WChar* name = query_ != nullptr ? query_->value(u"Name") : nullptr;
        // Copied to a local because the session deletes itself before the callback; the error text
        // and the answer are locals for the same reason.
        PixAvManRequester* requester = requester_;
        if (name != nullptr && *name != 0) {
            if (!report_->printType(name, &chain)) {
                WChar text[2200];
                SnprintfU(text, sizeof text / sizeof text[0], u"Name '%s' is not a valid resource type.",
                          XmlEntityEscapeStatic(name));
                delete this;
                if (requester != nullptr)
                    requester->onAvManRequestError(text, -1, 0);
                return;
            }
        } else {
            report_->printSummary(&chain);
        }
        PoTbufChain* answer = chain.getTbufChain();
        delete this;
        // With no requester to receive the chain, it is deleted here so that it does not leak.
        if (requester != nullptr)
            requester->onAvManRequestResult(answer, 1);
        else if (answer != nullptr)
            TbufChainDelete(answer, TBUF_HERE);
    }
    void releaseSession() override { delete this; }

private:
    PixResourceReport* report_;
    PixStringMap* query_ = nullptr;
    PixAvManRequester* requester_ = nullptr;
};

class Service final : public PoxResourceService
{
public:
    explicit Service(PixResourceReport* report) : report_(report) {}

    void registerWithHost(PixAvManServiceHost* host) override { host->registerAvManService(u"Resources", this); }
    PixAvManSession* newAvManSession() override
    {
        return ZAMTA_NEW_TAG("ResourceService", SystemNew, false) Session(report_);
    }
    const WChar* description() override { return u"Resource Dispenser Statistics"; }
    void deleteMe() override { delete this; }

private:
    PixResourceReport* report_;
};

}  // namespace

PoxResourceService* NewResourceService(PixResourceReport* report)
{
    return ZAMTA_NEW_TAG("ResourceService", SystemNew, false) Service(report);
}
