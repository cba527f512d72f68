/*
 * Turns each address query into one name service request and hands the answer to the query's user.
 * A Lookup is the requester of one request and is owned by the Query's map under its ticket, until
 * an answer (finish) or a cancel removes and deletes it. A user hears at most once about a ticket,
 * and not at all after cancelling it.
 */
#include "Vis/VisMgmtAddrQuery.h"

#include "Tns/PixTnsResolver.h"
#include "Tns/TnsHostId.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/StringId.h"

#include <map>
#include <string>

namespace {

class Query;

struct Lookup final : PixTnsSingleResultRequester
{
    Query* owner;
    u32 ticket;
    PixVisMgmtAddrQueryUser* user;
    PixTaskRequest* request = nullptr;
    Lookup(Query* o, u32 t, PixVisMgmtAddrQueryUser* u) : owner(o), ticket(t), user(u) {}
    void onTnsServerToHostAddrResult(PixTaskRequest*, u64 result) override;
    StringId requesterName() override { return GetStringId(u"VisMgmtAddrQuery"); }
    void onTnsError(PixTaskRequest*, int, const WChar* text) override;
};

class Query final : public PoxVisMgmtAddrQuery, public PixVisMgmtAddrQuery
{
public:
    explicit Query(PixTnsResolver* tns) : tns_(tns) {}

    PixVisMgmtAddrQuery* query() override { return this; }
    void deleteMe() override
    {
        // Cancelling erases the map entry, so begin() is taken afresh each round.
        while (!lookups_.empty())
            cancelVisMgmtAddrQuery(lookups_.begin()->first);
        delete this;
    }

    u32 startVisMgmtAddrQuery(u32 host, PixVisMgmtAddrQueryUser* user) override
    {
        if (tns_ == nullptr || user == nullptr)
            return 0;
        const StringId id = HostIdentifier(host);
        if (id.chars() == nullptr)
            return 0;
        WChar server[64];
        SnprintfU(server, 64, u"%s:srv", id.chars());
        // Ticket 0 means that no query is under way, so the counter steps over it when it wraps:
        // 0xFFFFFFFF is followed by 1.
        if (++next_ == 0)
            ++next_;
        const u32 ticket = next_;
        Lookup* l = new Lookup(this, ticket, user);
        PixTaskRequest* r = tns_->newTnsServerToHostAddrRequest(server, l);
        if (r == nullptr) {
            delete l;
            return 0;
        }
        l->request = r;
        // The lookup must be in the map before the request starts, because an answer may come
        // inside startRequest. finish then deletes l, so only the ticket may be used afterwards.
        lookups_[ticket] = l;
        r->startRequest();
        // An answer inside startRequest has already reached the user.
        return lookups_.count(ticket) != 0 ? ticket : 0;
    }

    void cancelVisMgmtAddrQuery(u32 ticket) override
    {
        auto it = lookups_.find(ticket);
        if (it == lookups_.end())
            return;
        Lookup* l = it->second;
        // An unknown or already answered ticket is ignored above. A live one leaves the map before
        // the request is cancelled, and the Lookup is deleted last because the request refers to
        // it.
        lookups_.erase(it);
        l->request->cancelRequest();
        delete l;
    }

    // The lookup's answer came: it is forgotten before its user hears of it.
    PixVisMgmtAddrQueryUser* finish(Lookup* l)
    {
        // The user is read out before the Lookup goes. With the entry already gone, the user may
        // start or cancel queries from its callback.
        PixVisMgmtAddrQueryUser* user = l->user;
        lookups_.erase(l->ticket);
        delete l;
        return user;
    }

private:
    PixTnsResolver* tns_;
    std::map<u32, Lookup*> lookups_;
    u32 next_ = 0;
};

void Lookup::onTnsServerToHostAddrResult(PixTaskRequest*, u64 result)
{
    // finish deletes this Lookup, so no member may be touched after it; result is a parameter and
    // stays good.
    owner->finish(this)->hostAddrQuerySuccess(result);
}

void Lookup::onTnsError(PixTaskRequest*, int, const WChar* text)
{
    // The copy keeps the text usable after finish has ended the lookup; a null text reaches the
    // user as an empty one.
    const std::u16string copy = text != nullptr ? text : u"";
    owner->finish(this)->hostAddrQueryFailure(copy.c_str());
}

}  // namespace

PoxVisMgmtAddrQuery* NewVisMgmtAddrQuery(PixTnsResolver* tns)
{
    return new Query(tns);
}
