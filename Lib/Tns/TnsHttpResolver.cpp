/*
 * Answers the HTTP client's host lookups by running one name service or DNS request for each and
 * passing its outcome to the user once. TnsHttpResolver picks the source by the kind of lookup and
 * creates a TnsHttpLookup, which acts as the requester of that request. The lookup owns itself: it
 * goes away after its answer or on cancelLookup, so the caller must drop its pointer at either
 * point. A null result from lookup means that there is nothing to cancel.
 */
#include "Tns/TnsHttpResolver.h"

#include "ZamtaCore/Heap.h"

#include <string>

namespace {

// One lookup; it deletes itself once it has answered or been cancelled.
class TnsHttpLookup final : public PixHttpLookup, public PixTnsSingleResultRequester, public PiDnsSingleResultRequester
{
public:
    explicit TnsHttpLookup(PixHttpResolveUser* user) : user_(user) {}

    // Starts the request; true when the lookup is still running afterwards.
    bool start(PixTaskRequest* tns, PixRequest* dns)
    {
        tns_ = tns;
        dns_ = dns;
        // The request may answer inside startRequest. answer then just sets answered_, and the
        // lookup is deleted here, after the call has returned, so that this code does not touch a
        // deleted object.
        starting_ = true;
        if (tns != nullptr)
            tns->startRequest();
        else
            dns->startRequest();
        starting_ = false;
        if (answered_) {
            delete this;
            return false;
        }
        return true;
    }
    void cancelLookup() override
    {
        if (tns_ != nullptr)
            tns_->cancelRequest();
        if (dns_ != nullptr)
            dns_->cancelRequest();
        delete this;
    }

    void onTnsServerToHostAddrResult(PixTaskRequest*, u64 result) override { answer(result, nullptr); }
    StringId requesterName() override { return GetStringId(u"TnsHttpLookup"); }
    void onTnsError(PixTaskRequest*, int, const WChar* text) override { answer(0, text); }
    void onDnsResult(PixRequest*, const WChar* result) override
    {
        // An A record holds no port, so the host address carries port 0.
        const InetAddr address = ParseInetAddr(result);
        if (address == 0)
            answer(0, u"DNS answered no IPv4 address");
        else
            answer(MakeHostAddr(address, 0), nullptr);
    }
    void onDnsError(PixRequest*, int, const WChar* text) override { answer(0, text); }

private:
    void answer(u64 host, const WChar* error)
    {
        tns_ = nullptr;
        dns_ = nullptr;
        if (error != nullptr) {
            // Copied first, so the text stays valid throughout the user's call.
            const std::u16string text(error);
            user_->onHttpResolveError(text.c_str());
        } else {
            user_->onHttpResolved(host);
        }
        if (starting_)
            answered_ = true;
        else
            delete this;
    }

    PixHttpResolveUser* user_;
    PixTaskRequest* tns_ = nullptr;
    PixRequest* dns_ = nullptr;
    bool starting_ = false;
    bool answered_ = false;
};

class TnsHttpResolver final : public PoxTnsHttpResolver
{
public:
    TnsHttpResolver(PixTnsResolver* tns, PiDnsResolver* dns) : tns_(tns), dns_(dns) {}

    PixHttpLookup* lookup(int kind, const WChar* name, PixHttpResolveUser* user) override
    {
        if (name == nullptr || user == nullptr)
            return nullptr;
        auto* lookup = ZAMTA_NEW_TAG("TnsHttpLookup", SystemNew, false) TnsHttpLookup(user);
        PixTaskRequest* tns = nullptr;
        PixRequest* dns = nullptr;
        if (kind == HttpLookupServerType && tns_ != nullptr)
            tns = tns_->newTnsServerTypeToHostAddrRequest(name, lookup);
        else if (kind == HttpLookupServer && tns_ != nullptr)
            tns = tns_->newTnsServerToHostAddrRequest(name, lookup);
        else if (kind == HttpLookupDnsA && dns_ != nullptr)
            dns = dns_->newSingleResultDnsRequest(name, lookup, DnsTypeA);
        // An unknown kind or a missing source gives no request; the user is not called in that
        // case.
        if (tns == nullptr && dns == nullptr) {
            delete lookup;
            return nullptr;
        }
        // When the answer came during the start, the user has already been told and the lookup is
        // gone, hence null.
        return lookup->start(tns, dns) ? lookup : nullptr;
    }
    void deleteMe() override { delete this; }

private:
    ~TnsHttpResolver() = default;

    PixTnsResolver* tns_;
    PiDnsResolver* dns_;
};

} // namespace

PoxTnsHttpResolver* NewTnsHttpResolver(PixTnsResolver* tns, PiDnsResolver* dns)
{
    return ZAMTA_NEW_TAG("TnsHttpResolver", SystemNew, false) TnsHttpResolver(tns, dns);
}
