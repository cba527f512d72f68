/*
 * Turns service and resource URLs into client requests and hands each outcome to the stream that
 * asked. pending_ ties a request to its stream from the start until a result, an error or a cancel
 * removes the entry. Callbacks look the request up there first, so one without an entry reaches no
 * stream.
 */
#include "UiQtWeb/FancyAvManRequester.h"

#include "Causality/CausalityScopes.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <string>

FancyAvManRequester::~FancyAvManRequester()
{
    for (const Pending& p : pending_)
        p.request->cancelRequest();
}

bool FancyAvManRequester::startRequest(const FancyMonikerUrl& url, FancyStream* stream)
{
    const bool resource = url.kind == FancyMonikerUrl::Kind::Resource;
    if (!resource && url.kind != FancyMonikerUrl::Kind::Service)
        return false;
    // FancyStream logs a request that does not start.
    if (factory_ == nullptr)
        return false;
    PixAvManClient* client = factory_->newAvManClient(__FILE__, __LINE__);
    if (client == nullptr)
        return false;
    // A plain substring search over the whole query; the flag is true when the text is absent, and
    // it later decides how a service answer is decoded.
    const bool hostNamed = url.query.find(u"homedoid") == std::u16string::npos;
    if (hostNamed)
        client->setHostAddrString(u"uhost:srv");
    if (!resource)
        client->setService(url.service.c_str());
    if (url.hasCommand)
        client->setCommand(url.command.c_str());
    if (url.hasQuery)
        client->httpQuery()->setQueryString(url.query.c_str());
    client->setTbufChainUser(this);
    PixRequest* request = client->avManClientRequest();
    // The entry goes in before the start, so a callback arriving during startRequest already finds
    // its stream.
    pending_.push_back({request, stream, resource, hostNamed});
    SuspendCausalityIf suspend(true);
    request->startRequest();
    return true;
}

void FancyAvManRequester::cancelRequest(FancyStream* stream)
{
    auto it = std::find_if(pending_.begin(), pending_.end(), [stream](const Pending& p) { return p.stream == stream; });
    if (it == pending_.end())
        return;
    PixRequest* request = it->request;
    // Erased before the cancel, so a callback the cancel sets off no longer finds the stream.
    pending_.erase(it);
    request->cancelRequest();
}

bool FancyAvManRequester::take(PixRequest* request, Pending* out)
{
    auto it =
        std::find_if(pending_.begin(), pending_.end(), [request](const Pending& p) { return p.request == request; });
    if (it == pending_.end())
        return false;
    *out = *it;
    pending_.erase(it);
    return true;
}

void FancyAvManRequester::onAvManClientTbufChainUserResult(PixRequest* request, PoTbufChain* chain)
{
    Pending p{};
    const bool known = take(request, &p);
    std::string bytes;
    if (known && chain != nullptr) {
        const u32 length = chain->chainLength();
        // A UTF-16 unit needs at most three UTF-8 bytes: a chain of 10 bytes holds 5 units and
        // gets a buffer of 16.
        if (p.hostNamed && !p.resource) {
            // The local host answers in UTF-16: its text goes on as UTF-8.
            bytes.assign(static_cast<size_t>(length / 2) * 3 + 1, '\0');
            bytes.resize(chain->extractUtf8(bytes.data(), static_cast<u32>(bytes.size())));
        } else {
            bytes.resize(length);
            chain->copyChainData(0, bytes.data(), length);
        }
    }
    // The chain is released for unknown requests too; bytes already holds its own copy. A known
    // request with a null chain gives its stream an empty answer.
    if (chain != nullptr)
        chain->deleteMe(TBUF_HERE);
    if (!known)
        return;
    if (p.resource)
        p.stream->onResourceAnswer(bytes);
    else
        p.stream->onServiceAnswer(bytes);
}

void FancyAvManRequester::onAvManClientTbufChainUserPartialResult(PixRequest*, PoTbufChain* chain)
{
    // Partial data is dropped and the entry stays pending.
    if (chain != nullptr)
        chain->deleteMe(TBUF_HERE);
}

void FancyAvManRequester::onAvManClientTbufChainUserError(PixRequest* request, const WChar*)
{
    Pending p{};
    if (take(request, &p))
        p.stream->onFailure();
}
