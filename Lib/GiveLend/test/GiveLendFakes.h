// Test doubles of the give-and-lend service's collaborators: scripted services answering from
// fixture XML (every call recorded in order), a home table, privileges, transaction ids, history
// records and data-warehouse facts.
#pragma once

#include "AvMan/PixAvManSession.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Fid/Fid.h"
#include "GiveLend/PoxGiveLendServiceFactory.h"
#include "HistoryCommon/PoHistory.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "NarrowText.h"
#include "Tbuf/PoPrintableTbufChain.h"

#include <map>
#include <string>
#include <vector>

namespace givelendtest {

// The loopback test writes these two doids out as plain 501 and 602 in its queries and expected
// calls, so a new value has to be changed there as well.
constexpr u64 kGiver = 501;
constexpr u64 kTaker = 602;

// Privilege bit sets as the privilege service sends them (8 bytes, base64).
constexpr const char16_t* kCommerce = u"AAgAAAAAAAA=";        // bit 11
constexpr const char16_t* kRepresentative = u"ABAAAAAAAAA=";  // bit 12
constexpr const char16_t* kNone = u"AAAAAAAAAAA=";

// Every call of every scripted service, in order: "service/command query".
inline std::vector<std::string> gCalls;

// Answers each command with its fixture text (a missing one: an empty answer element), or fails
// commands listed as failing.
class ScriptedService final : public PixAvManSessionFactory
{
public:
    // The one name serves three ends: the host registers the service under it, description()
    // returns it, and the recorded calls begin with it.
    explicit ScriptedService(std::u16string name) : name_(std::move(name)) {}
    void registerWithHost(PixAvManServiceHost* host) override { host->registerAvManService(name_.c_str(), this); }
    PixAvManSession* newAvManSession() override
    {
        FidSystemScope system;
        return new Session(this);
    }
    const WChar* description() override { return name_.c_str(); }

    // Looked up by the exact command text when a request starts, so a test may still change an
    // answer after the session is made.
    std::map<std::u16string, std::u16string> answers;
    // Maps a command to its error text. A command listed in both maps fails, because the failure
    // is checked first.
    std::map<std::u16string, std::u16string> failing;

private:
    // One object is both the session and its request. It serves a single call and deletes itself
    // on start, cancel or release, so a caller must not touch it after any of the three.
    class Session final : public PixAvManSession, public PixRequest
    {
    public:
        explicit Session(ScriptedService* s) : service_(s) {}
        void setAuthDoid(u64 d) override { auth_ = d; }
        void setMethod(int) override {}
        void setCommand(const WChar* c) override { command_ = c ? c : u""; }
        // Copies the pairs in the order of the keys, so the map is not needed after this call. The
        // text is kept in its escaped form, and a query without pairs becomes an empty string.
        void setQuery(PixStringMap* q) override
        {
            PoxHttpQuery copy;
            for (u32 i = 0; i < q->numKeys(); ++i)
                copy.setValue(q->nthKey(i), q->value(q->nthKey(i)), false);
            query_ = copy.queryString() ? copy.queryString() : u"";
        }
        // The session owns the body handed to it and has no use for it, so it is freed at once.
        void setTbufChain(PoTbufChain* body) override
        {
            if (body != nullptr)
                body->deleteMe(TBUF_HERE);
        }
        void setRequester(PixAvManRequester* r) override { requester_ = r; }
        PixRequest* request() override { return this; }
        void startRequest() override
        {
            // Recorded before the outcome is chosen, so failing commands show up too. An auth doid
            // of 1 adds a tail: getpriv on AvPriv with doid=602 becomes "AvPriv/getpriv doid=602
            // [root]", which a prefix comparison still matches.
            gCalls.push_back(NarrowText(service_->name_.c_str()) + "/" + NarrowText(command_.c_str()) + " " +
                             NarrowText(query_.c_str()) + (auth_ == 1 ? " [root]" : ""));
            // All that the callback needs is copied to locals here, because the session is deleted
            // before the requester hears the outcome.
            PixAvManRequester* r = requester_;
            auto fail = service_->failing.find(command_);
            auto it = service_->answers.find(command_);
            const std::u16string answer = it != service_->answers.end() ? it->second : u"<Answer></Answer>";
            const bool failed = fail != service_->failing.end();
            const std::u16string error = failed ? fail->second : u"";
            delete this;
            if (failed) {
                r->onAvManRequestError(error.c_str(), -1, 0);
                return;
            }
            PoPrintableTbufChain out(TBUF_HERE);
            out.appendString(answer.c_str());
            r->onAvManResult(out.getTbufChain(), AvManResultXml);
        }
        void cancelRequest() override { delete this; }
        void releaseSession() override { delete this; }

    private:
        ScriptedService* service_;
        u64 auth_ = 0;
        std::u16string command_;
        std::u16string query_;
        PixAvManRequester* requester_ = nullptr;
    };
    std::u16string name_;
};

// Every doid lives on the test's host.
struct LocalHomes final : PixDobHomeService
{
    struct Lookup final : PixTaskRequest
    {
        Lookup(u64 d, PixDobHomeRequester* r, u64 h) : doid(d), requester(r), home(h) {}
        void startRequest() override
        {
            // The lookup is gone when the requester hears the result, so the members are copied
            // first and the first argument of the callback is null.
            PixDobHomeRequester* r = requester;
            const u64 d = doid, h = home;
            delete this;
            r->onDobHomeResult(nullptr, d, h);
        }
        void cancelRequest() override { delete this; }
        // Ignored: the result goes to the PixDobHomeRequester given at construction, and a
        // requester set here hears nothing.
        void setRequester(PixRequester*) override {}
        const WChar* name(Name& b) override
        {
            b.sprintf(u"LocalHomes");
            return b.text();
        }
        u64 doid;
        PixDobHomeRequester* requester;
        u64 home;
    };
    PixTaskRequest* newHomeAvManRequest(u64 doid, PixDobHomeRequester* r) override
    {
        FidSystemScope system;
        // The lookup takes the address as it is now; setting home later does not reach lookups
        // already made.
        return new Lookup(doid, r, home);
    }
    PixTaskRequest* newHomeIhostRequest(u64 doid, PixDobHomeRequester* r) override { return newHomeAvManRequest(doid, r); }
    u64 home = 0;
};

struct Privileges final : PixGiveLendPrivilegeAssistant
{
    void loadPrivileges(u64 doid, PixGiveLendPrivilegeUser* user) override
    {
        // Level 0 is the frame of this very function, which lies on the stack of whoever called
        // it, so the address can tell a fiber's stack from another one.
        frames.push_back(__builtin_frame_address(0));
        // The user is told before loadPrivileges returns, so a caller must be ready for the
        // callback inside its own call. A doid without an entry in bitsOf still counts as loaded
        // here, yet privileges() returns false for it.
        if (!failText.empty())
            user->onPrivilegesFailed(doid, failText.c_str());
        else
            user->onPrivilegesLoaded(doid);
    }
    // There is no one to forget, since each load answers before it returns and no user is kept.
    void forgetUser(PixGiveLendPrivilegeUser*) override {}
    bool privileges(u64 doid, u64* bits) override
    {
        auto it = bitsOf.find(doid);
        if (it == bitsOf.end())
            return false;
        *bits = it->second;
        return true;
    }
    // Privilege n has the value 1 << n, so privilege 11 alone is 2048.
    std::map<u64, u64> bitsOf;
    std::u16string failText;
    // Where each load was asked from (the caller's stack).
    std::vector<const void*> frames;
};

// Completes at once with the next id.
struct Ids final : PixTransactionIdSource
{
    struct Request final : PixTaskRequest
    {
        Request(Ids* o, u64* out) : owner(o), id(out) {}
        void startRequest() override
        {
            *id = owner->next;
            // next stays as it is, so every request gives 4242 until the test sets another value.
            ++owner->handedOut;
            // Casts across to the session interface of the object waiting for the id; the result
            // is null, and false is recorded, when that object is not a session.
            owner->askedBySession.push_back(dynamic_cast<PixAvManSession*>(requester) != nullptr);
            PixRequester* r = requester;
            delete this;
            r->onRequestComplete();
        }
        void cancelRequest() override { delete this; }
        void setRequester(PixRequester* r) override { requester = r; }
        const WChar* name(Name& b) override
        {
            b.sprintf(u"Ids");
            return b.text();
        }
        Ids* owner;
        // Points into the caller's memory, which has to live until the request has started or been
        // cancelled.
        u64* id;
        PixRequester* requester = nullptr;
    };
    PixTaskRequest* newTransactionIdRequest(u64* id) override { return new Request(this, id); }
    u64 next = 4242;
    int handedOut = 0;
    // Per id handed out: whether the session itself asked (true) or a fiber task waiting for it.
    std::vector<bool> askedBySession;
};

struct Histories final : PixHistorySender
{
    struct Request final : PixTaskRequest
    {
        explicit Request(std::u16string e) : error(std::move(e)) {}
        void startRequest() override
        {
            PixRequester* r = requester;
            // Copied because the text is still read after the request has deleted itself.
            const std::u16string e = error;
            delete this;
            if (e.empty())
                r->onRequestComplete();
            else
                r->onRequestError(1, e.c_str());
        }
        void cancelRequest() override { delete this; }
        void setRequester(PixRequester* r) override { requester = r; }
        const WChar* name(Name& b) override
        {
            b.sprintf(u"Histories");
            return b.text();
        }
        std::u16string error;
        PixRequester* requester = nullptr;
    };
    PixTaskRequest* newSendHistoryRequest(PiHistory* h) override
    {
        frames.push_back(__builtin_frame_address(0));
        // The line is written when the request is made, not when it starts, so a cancelled or
        // failing request leaves a record too. The cast drops the fraction of the time: 1000.0
        // gives "time 1000".
        std::string line = "category " + std::to_string(h->category()) + " kind " + std::to_string(h->kind()) +
                           " from " + std::to_string(h->fromDoid()) + " to " + std::to_string(h->toDoid()) +
                           " transaction " + std::to_string(h->transaction()) + " time " +
                           std::to_string(static_cast<long long>(h->time()));
        if (h->hasObjectId())
            line += " object " + std::to_string(h->objectId());
        if (h->hasNote())
            line += " note " + NarrowText(h->note());
        records.push_back(line);
        return new Request(error);
    }
    std::vector<std::string> records;
    // Empty means success. Each request copies the text as it is made, so a change reaches later
    // requests only.
    std::u16string error;
    // Where each record was sent from (the caller's stack).
    std::vector<const void*> frames;
};

struct Facts final : PixDataWarehouseFactSender
{
    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override {}
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float* position, double,
                            PoxHttpQuery* query) override
    {
        // Facts are expected at the origin. A null position or any other place puts "?pos" into
        // the line, so "32 for 501 poid=5" would become "32 for 501 ?pos poid=5" and fail a
        // comparison.
        const bool origin = position != nullptr && position[0] == 0 && position[1] == 0 && position[2] == 0;
        sent.push_back(std::to_string(type->factCode) + " for " + std::to_string(doid) + (origin ? " " : " ?pos ") +
                       NarrowText(query->queryString()));
    }
    std::vector<std::string> sent;
};

}  // namespace givelendtest
