// A name resolver whose home, server and server-type lookups wait until the test answers them. Every
// request is recorded (kind, argument, whether it was cancelled); the other lookups are not
// offered (null).
//
//     HeldTnsResolver tns;
//     service->setNameResolver(&tns);
//     ... start requests ...
//     tns.answer(0, address);        // or tns.fail(0, TnsErrorNotFound, u"no such name")
#pragma once

#include "Fid/Fid.h"
#include "Tns/PixTnsResolver.h"

#include <string>
#include <vector>

// Each held lookup has two parts: a public entry in held, which stays as the record, and a live
// request object, which the caller starts or cancels. They are tied by the entry's index.
// Answering, failing or cancelling takes the request out of the live list and frees it, while the
// entry remains with its flags. The resolver must outlive the requests it hands out, since they
// write into its entries.
class HeldTnsResolver final : public PixTnsResolver
{
public:
    struct Held
    {
        std::u16string kind;   // "oidHome", "server" or "serverType"
        u64 oid = 0;
        std::u16string type;
        PixTnsSingleResultRequester* requester = nullptr;
        bool started = false;
        bool cancelled = false;
        bool answered = false;
    };

    // Frees the requests that were neither answered nor cancelled; their requesters are not told.
    ~HeldTnsResolver()
    {
        for (Lookup* lookup : live_)
            delete lookup;
    }

    // A real resolver's request reports and then frees itself; so does this one.
    void answer(size_t index, u64 address)
    {
        // The index must name a request that is still live. Taking it off the list first keeps the
        // destructor from freeing it a second time.
        Lookup* lookup = take(index);
        // Set before the callback, so code that runs inside it already sees the request as
        // answered.
        held[index].answered = true;
        held[index].requester->onTnsServerToHostAddrResult(lookup, address);
        // Freed only after the callback, which receives the pointer; the requester must not keep
        // it.
        delete lookup;
    }
    void fail(size_t index, int code, const WChar* text)
    {
        Lookup* lookup = take(index);
        held[index].answered = true;
        held[index].requester->onTnsError(lookup, code, text);
        delete lookup;
    }

    void setTranslationAddr(InetAddr) override {}
    InetAddr translationAddr() override { return 0; }
    PixTaskRequest* newTnsOidToHomeAvManServiceRequest(u64 oid, PixTnsSingleResultRequester* requester) override
    {
        // The entry has to be added before make, which takes the last index. The three flags keep
        // their false defaults.
        held.push_back({u"oidHome", oid, u"", requester});
        return make();
    }
    PixTaskRequest* newTnsServerToHostAddrRequest(const WChar* server, PixTnsSingleResultRequester* requester) override
    {
        // The name is copied into the entry, so the caller's buffer need not last until the
        // answer.
        held.push_back({u"server", 0, server, requester});
        return make();
    }
    PixTaskRequest* newTnsServerTypeToHostAddrRequest(const WChar* type, PixTnsSingleResultRequester* requester) override
    {
        held.push_back({u"serverType", 0, type, requester});
        return make();
    }
    PixTaskRequest* newTnsNameToOidRequest(const WChar*, const WChar*, PixTnsSingleResultRequester*, bool) override
    {
        return nullptr;
    }
    PixTaskRequest* newTnsNameToNameRequest(const WChar*, const WChar*, void*, WChar*, int) override { return nullptr; }
    PixTaskRequest* newTnsServiceToSetHostAddrsRequest(const WChar*, PixTnsSetResultRequester*) override
    {
        return nullptr;
    }
    PixTaskRequest* newHostAddrToRoleIdRequest(HostAddr, HostId*) override { return nullptr; }
    PixTaskRequest* newRoleIdToHostAddrRequest(HostId, HostAddr*) override { return nullptr; }
    PixTaskRequest* newTnsServiceToRoleIdsRequest(const WChar*, PixTnsRoleIdSetRequester*) override { return nullptr; }
    PixTaskRequest* newOidToHomeRoleIdRequest(u64, HostId*) override { return nullptr; }

    std::vector<Held> held;

private:
    class Lookup final : public PixTaskRequest
    {
    public:
        Lookup(HeldTnsResolver* owner, size_t index) : owner_(owner), index_(index) {}
        void startRequest() override { owner_->held[index_].started = true; }
        // Marks the entry and frees the request without calling the requester. The caller's
        // pointer is dead afterwards.
        void cancelRequest() override
        {
            owner_->held[index_].cancelled = true;
            owner_->take(index_);
            delete this;
        }
        void setRequester(PixRequester*) override {}
        const WChar* name(Name& buffer) override
        {
            buffer.sprintf(u"HeldTnsResolver");
            return buffer.text();
        }
        size_t index() const { return index_; }

    private:
        HeldTnsResolver* owner_;
        // An index rather than a pointer to the entry, because held may move its entries when it
        // grows.
        size_t index_;
    };

    PixTaskRequest* make()
    {
        FidSystemScope system;
        Lookup* lookup = new Lookup(this, held.size() - 1);
        live_.push_back(lookup);
        return lookup;
    }
    // Searches by the stored index, since positions shift as requests leave: once request 0 of
    // three is taken, request 2 sits at position 1. The caller becomes the owner of the result.
    Lookup* take(size_t index)
    {
        for (size_t i = 0; i < live_.size(); ++i) {
            if (live_[i]->index() == index) {
                Lookup* lookup = live_[i];
                live_.erase(live_.begin() + static_cast<long>(i));
                return lookup;
            }
        }
        // Reached when no live request has this index, as after a cancel.
        return nullptr;
    }

    // Owns the requests still waiting.
    std::vector<Lookup*> live_;
};
