// Test doubles around requests to named services: an in-process service host whose fake services
// answer fixture XML and record every call, and a home-host lookup service.
#pragma once

#include "AvMan/PixAvManSession.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "Fid/Fid.h"
#include "HttpQuery/PixStringMap.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "NarrowText.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// One call as a fake service saw it.
struct FakeServiceCall
{
    std::u16string service;
    std::u16string command;
    std::u16string query;  // the query string as received
    // Stays 0 when the caller names no doid through setAuthDoid.
    u64 authDoid = 0;
    int method = 0;
    // Raw bytes of the request body, copied out of its chain; empty when none was set or the chain
    // was null.
    std::string body;
};

// A service whose sessions answer a fixed UTF-16 text (XML by default) or fail, at once or when
// the test releases them.
class FakeAvManService final : public PixAvManSessionFactory
{
public:
    explicit FakeAvManService(std::u16string name) : name_(std::move(name)) {}

    void registerWithHost(PixAvManServiceHost* host) override { host->registerAvManService(name_.c_str(), this); }
    PixAvManSession* newAvManSession() override;
    const WChar* description() override { return name_.c_str(); }

    // Used when reply is unset and errorText is empty, since answer() tries those two first.
    std::u16string answer = u"<Answer><Result>1</Result></Answer>";
    int answerType = AvManResultXml;
    // Non-empty: the session fails with this text and code.
    std::u16string errorText;
    // Goes with errorText and also with a failure that reply returns, because a Reply carries no
    // code of its own.
    int errorCode = -1;
    // When set, the answer (or, with error, the failure text) of each call.
    struct Reply
    {
        std::u16string text;
        bool error = false;
    };
    // Takes precedence over errorText and answer. A successful reply still goes out with
    // answerType.
    std::function<Reply(const FakeServiceCall&)> reply;
    // Sessions wait for answerHeld() instead of answering when started.
    bool hold = false;
    std::vector<FakeServiceCall> calls;
    int cancels = 0;
    // Answers every held session.
    void answerHeld();

    class Session;
    // Started sessions in the order they started. The pointers do not own: a session deletes
    // itself when answered or cancelled.
    std::vector<Session*> held;

private:
    std::u16string name_;
};

// One request to the fake service. The setters fill call_, startRequest records it, and the
// session then deletes itself in answer(), cancelRequest() or releaseSession(), so it must come
// from new and must not be touched after any of these.
class FakeAvManService::Session final : public PixAvManSession, public PixRequest
{
public:
    explicit Session(FakeAvManService* service) : service_(service) { call_.service = service->name_; }
    void setAuthDoid(u64 doid) override { call_.authDoid = doid; }
    void setMethod(int method) override { call_.method = method; }
    void setCommand(const WChar* command) override { call_.command = command ? command : u""; }
    // Rebuilds the query in a private PoxHttpQuery and keeps its text, so the record does not
    // depend on the caller's map living on.
    void setQuery(PixStringMap* query) override
    {
        PoxHttpQuery copy;
        std::map<std::u16string, u32> seen;  // repeated keys keep each of their values
        for (u32 i = 0; i < query->numKeys(); ++i) {
            const WChar* key = query->nthKey(i);
            // Counts how often this key came up before. If the keys come as a, b, a, then n is 0,
            // 0, 1, and the second a picks values[1] instead of repeating the first value.
            const u32 n = seen[key ? key : u""]++;
            const WChar* values[64];
            u32 count = 64;
            // count goes in as the room in values and is then compared with n. An occurrence
            // beyond the values delivered, or a failed multiValues, falls back to the key's single
            // value.
            const bool many = query->multiValues(key, values, &count) && n < count;
            copy.setValue(key, many ? values[n] : query->value(key), false);
        }
        call_.query = copy.queryString() ? copy.queryString() : u"";
    }
    // The session takes the chain over: it copies the bytes and deletes the chain, so the caller
    // must not use it afterwards.
    void setTbufChain(PoTbufChain* body) override
    {
        if (body != nullptr) {
            call_.body.resize(body->chainLength());
            body->copyChainData(0, call_.body.data(), body->chainLength());
            body->deleteMe(TBUF_HERE);
        }
    }
    void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
    PixRequest* request() override { return this; }
    void startRequest() override
    {
        // Recorded at the start and not at creation, so a session that is released unstarted
        // leaves no call. Held sessions are already counted here, before they answer.
        service_->calls.push_back(call_);
        if (service_->hold) {
            service_->held.push_back(this);
            return;
        }
        // The session no longer exists when this returns, so nothing may follow that reads a
        // member.
        answer();
    }
    void cancelRequest() override
    {
        ++service_->cancels;
        // Without this a later answerHeld() would reach a deleted session. The requester hears
        // nothing about a cancel.
        std::erase(service_->held, this);
        delete this;
    }
    void releaseSession() override { delete this; }
    void answer()
    {
        // Everything needed below is copied to locals first, because the members go with the
        // delete. The session is gone before the requester is called, so the callback must not
        // release or cancel it.
        PixAvManRequester* requester = requester_;
        FakeAvManService* service = service_;
        const FakeServiceCall call = call_;
        delete this;
        if (service->reply) {
            const Reply r = service->reply(call);
            if (r.error) {
                requester->onAvManRequestError(r.text.c_str(), service->errorCode, 0);
            } else {
                // The text is built as a chain and handed to the requester, which has to delete
                // it, as AvManAnswerRecorder::take does.
                PoPrintableTbufChain out(TBUF_HERE);
                out.appendString(r.text.c_str());
                requester->onAvManResult(out.getTbufChain(), service->answerType);
            }
            return;
        }
        if (!service->errorText.empty()) {
            requester->onAvManRequestError(service->errorText.c_str(), service->errorCode, 0);
            return;
        }
        PoPrintableTbufChain out(TBUF_HERE);
        out.appendString(service->answer.c_str());
        requester->onAvManResult(out.getTbufChain(), service->answerType);
    }

private:
    FakeAvManService* service_;
    FakeServiceCall call_;
    PixAvManRequester* requester_ = nullptr;
};

inline PixAvManSession* FakeAvManService::newAvManSession()
{
    FidSystemScope system;
    return new Session(this);
}

inline void FakeAvManService::answerHeld()
{
    // Works on a swapped-out list, since a requester may start another request while it is being
    // answered. With hold still set, that one joins the now empty held list and waits for the next
    // call, without disturbing this loop.
    std::vector<Session*> sessions;
    sessions.swap(held);
    for (Session* s : sessions)
        s->answer();
}

// The process's local service host with a name, owned addresses and registered services.
class FakeAvMan final : public PoxAvMan, public PixAvManServiceHost
{
public:
    bool isLocalHostAddr(u64 hostAddr) override
    {
        // Compares the low 32 bits first, then the high 32 bits unless the asked address has none.
        // With 0x500000001 owned, 0x1 and 0x500000001 are local, while 0x600000001 is not.
        for (u64 own : addresses) {
            if ((own & 0xFFFFFFFFu) != (hostAddr & 0xFFFFFFFFu))
                continue;
            if ((hostAddr >> 32) == 0 || (own >> 32) == (hostAddr >> 32))
                return true;
        }
        return false;
    }
    void setAvManSessionFactory(const WChar* service, PixAvManSessionFactory* factory) override
    {
        // A null service name is stored as the empty name, which newAvManSession uses as its
        // fallback. A second factory under the same name replaces the first.
        factories[service ? service : u""] = factory;
    }
    const WChar* tnsServiceName() override { return name.c_str(); }
    void setAllowDoidNull(const WChar* service, bool flag) override { flags[service ? service : u""] = flag; }
    PixAvManSession* newAvManSession(const WChar* service) override
    {
        auto it = factories.find(service ? service : u"");
        if (it == factories.end())
            it = factories.find(u"");
        // Null when neither the named service nor the empty name has an entry.
        return it == factories.end() ? nullptr : it->second->newAvManSession();
    }
    bool hasAvManService(const WChar* service) override
    {
        // No fallback here: a service that only the empty name's factory would serve is reported
        // as absent.
        auto it = factories.find(service ? service : u"");
        return it != factories.end() && it->second != nullptr;
    }
    // The rest of the host's face: stored where a test may look, otherwise unused.
    void setEventQueue(PiEventQueue*) override {}
    void setTnsResolver(PixTnsResolver*) override {}
    void setEnvironment(PixEnvironment* e) override { environment_ = e; }
    void setCausalityFactory(PixCausalityFactory*) override {}
    void setCounters(PixCounters*) override {}
    void setDobHomeService(PixDobHomeService*) override {}
    int addInetStack(PiInetStack*, bool, u16, int, bool) override { return -1; }
    bool inetStack(int, PiInetStack**, bool*, u16*, int*) override { return false; }
    PixEnvironment* environment() override { return environment_; }
    void setBindAddr(u32) override {}
    // The first owned address, or 0 while the test has given none.
    u64 primaryHostAddr() override { return addresses.empty() ? 0 : addresses.front(); }
    void setName(const WChar* n) override { name = n ? n : u""; }
    void setAvManSessionFactory(const WChar*, PixAvManRequestHandler*) override {}
    void setHttpdConnFlag(bool) override {}
    // Writes the same field as setName, so the later of the two calls decides what tnsServiceName
    // returns.
    void setTnsServiceName(const WChar* n) override { name = n ? n : u""; }
    void setRunMode(int mode) override { runMode_ = mode; }
    int runMode() override { return runMode_; }
    // Does nothing, so whoever made the fake keeps ownership and its records stay readable.
    void deleteMe() override {}
    void setDoidRootOnly(const WChar* service, bool rootOnly) override
    {
        rootOnlyFlags[service ? service : u""] = rootOnly;
    }
    void setHideTopLevelPage(const WChar*, bool) override {}
    void setExternal(bool) override {}
    void setConnectionMode(const WChar*, int) override {}
    int numOutstandingRequests() override { return 0; }
    int numRequestsAvailable() override { return 0; }
    int numRequestsIssued() override { return 0; }
    void setStateChanging(const WChar*, bool) override {}
    void setLocalOnly(const WChar*, bool) override {}
    void registerAvManService(const WChar* service, PixAvManSessionFactory* factory) override
    {
        // Lands in the same table, so services that register themselves and factories set directly
        // are found alike.
        setAvManSessionFactory(service, factory);
    }

    std::u16string name = u"localhost-avman";
    std::vector<u64> addresses;
    std::map<std::u16string, PixAvManSessionFactory*> factories;
    std::map<std::u16string, bool> flags;
    // What setDoidRootOnly set, by service.
    std::map<std::u16string, bool> rootOnlyFlags;

private:
    PixEnvironment* environment_ = nullptr;
    int runMode_ = 1;
};

// Home-host lookups answered from a table, when the request starts (or held for the test).
class FakeDobHome final : public PixDobHomeService
{
public:
    // A lookup that works once: it deletes itself when started or cancelled, so cancelling is
    // possible only before the start.
    class Lookup final : public PixTaskRequest
    {
    public:
        Lookup(FakeDobHome* home, u64 doid, bool ihost, PixDobHomeRequester* requester)
            : home_(home), doid_(doid), ihost_(ihost), requester_(requester)
        {
        }
        void startRequest() override
        {
            // Noted at the start, so a lookup cancelled before that counts in cancels but not
            // here.
            home_->lookups.push_back({doid_, ihost_});
            auto it = home_->homes.find(doid_);
            // Copied out because the lookup is deleted before its requester is called. For the
            // same reason the callbacks get null in place of the request.
            PixDobHomeRequester* requester = requester_;
            const u64 doid = doid_;
            if (it == home_->homes.end()) {
                delete this;
                requester->onDobHomeError(nullptr, doid, u"no home for doid");
            } else {
                const u64 home = it->second;
                delete this;
                requester->onDobHomeResult(nullptr, doid, home);
            }
        }
        void cancelRequest() override
        {
            ++home_->cancels;
            delete this;
        }
        // Ignored: the outcome goes to the PixDobHomeRequester given at construction.
        void setRequester(PixRequester*) override {}
        const WChar* name(Name& buffer) override
        {
            buffer.sprintf(u"FakeDobHome");
            return buffer.text();
        }

    private:
        FakeDobHome* home_;
        u64 doid_;
        bool ihost_;
        PixDobHomeRequester* requester_;
    };

    // Differs from newHomeIhostRequest only in the flag that is recorded; both kinds are answered
    // from homes.
    PixTaskRequest* newHomeAvManRequest(u64 doid, PixDobHomeRequester* requester) override
    {
        FidSystemScope system;
        return new Lookup(this, doid, false, requester);
    }
    PixTaskRequest* newHomeIhostRequest(u64 doid, PixDobHomeRequester* requester) override
    {
        FidSystemScope system;
        return new Lookup(this, doid, true, requester);
    }

    std::map<u64, u64> homes;
    // The doid, and true when it was asked through newHomeIhostRequest.
    std::vector<std::pair<u64, bool>> lookups;
    int cancels = 0;
};

// A chain's UTF-16 text (as the in-process path answers), narrowed.
inline std::string Utf16ChainText(const PoTbufChain* chain)
{
    // A null chain gives an empty string.
    std::string bytes(chain != nullptr ? chain->chainLength() : 0, '\0');
    if (chain != nullptr)
        chain->copyChainData(0, bytes.data(), chain->chainLength());
    std::u16string text;
    // Joins byte pairs, low byte first: 41 00 42 00 gives "AB". An odd last byte is dropped, so 41
    // 00 42 gives "A". The casts to u8 keep a byte such as E9 from being sign-extended to FFE9
    // where char is signed.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<u8>(bytes[i]) | (static_cast<u8>(bytes[i + 1]) << 8)));
    return NarrowText(text.c_str());
}

// Records a task request's outcome.
struct RecordingOutcome final : PixRequester
{
    void onRequestComplete() override { ++completes; }
    void onRequestError(int c, const WChar* text) override
    {
        ++errors;
        // The code and text of the latest error; earlier ones survive only in the count.
        code = c;
        error = NarrowText(text);
    }
    // Counters and not flags, so a test can also notice an outcome that is reported twice.
    int completes = 0;
    int errors = 0;
    int code = 0;
    std::string error;
};
