// The request monikers' requester over the client's service requests: a service URL becomes a
// request to that service and command with its query, a resource URL a request whose command is
// the resource path; both go to the host "uhost:srv" unless the query names a "homedoid". The
// answer goes to the stream; a failed request ends the stream's binding with a failure code.
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"
#include "UiWin32/FancyStream.h"

#include <vector>

class FancyAvManRequester final : public PiFancyRequester, public PixAvManClientTbufChainUser
{
public:
    // factory: may be null (then no request starts).
    explicit FancyAvManRequester(PoxAvManClientFactory* factory) : factory_(factory) {}
    ~FancyAvManRequester();
    FancyAvManRequester(const FancyAvManRequester&) = delete;
    FancyAvManRequester& operator=(const FancyAvManRequester&) = delete;

    void setFactory(PoxAvManClientFactory* factory) { factory_ = factory; }
    PoxAvManClientFactory* factory() const { return factory_; }
    int pendingRequests() const { return static_cast<int>(pending_.size()); }

    // PiFancyRequester.
    bool startRequest(const FancyMonikerUrl& url, FancyStream* stream) override;
    void cancelRequest(FancyStream* stream) override;

    // PixAvManClientTbufChainUser.
    void onAvManClientTbufChainUserResult(PixRequest* request, PoTbufChain* chain) override;
    void onAvManClientTbufChainUserPartialResult(PixRequest* request, PoTbufChain* chain) override;
    void onAvManClientTbufChainUserError(PixRequest* request, const WChar* text) override;

private:
    struct Pending
    {
        PixRequest* request;
        FancyStream* stream;
        bool resource;
        bool hostNamed;
    };
    // Takes the entry of the request out of the pending list; false when it has none.
    bool take(PixRequest* request, Pending* out);

    PoxAvManClientFactory* factory_;
    std::vector<Pending> pending_;
};
