/*
 * Turns name service questions into chains of DNS lookups, and registrations into DNS updates.
 * TnsResolver1 builds the requests and holds the DNS objects and the address translation they
 * share. A started request issues a lookup, gets the answer in a callback and either issues the
 * next lookup or reports and deletes itself: an object id leads to a role text, the role text to
 * an asset and port, and the asset to an address. Service lookups run such role lookups one after
 * another. Adapters turn the typed callbacks into plain task completion, and a poll compares
 * successive service answers.
 */
#include "Tns/PixTnsResolver.h"

#include "EventApi/EventHelper.h"
#include "EventApi/PiEventQueue.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Tns");

constexpr int kText = 193;
constexpr int kPortText = 33;

// Gives an empty text for null, and otherwise cuts the text at capacity - 1 characters. DNS names
// compare without regard to case, so lowering here keeps the names asked for and the names
// registered alike.
void CopyLower(WChar* out, int capacity, const WChar* text)
{
    int i = 0;
    for (; text != nullptr && text[i] != 0 && i < capacity - 1; ++i)
        out[i] = towlowerU(text[i]);
    out[i] = 0;
}

bool Contains(const WChar* text, const WChar* part)
{
    return text != nullptr && std::u16string_view(text).find(part) != std::u16string_view::npos;
}

// The role id of a role text cut at its first ':' ("avman12:srv" is avman 12); 0 when it does not
// parse. text receives the lowercased cut text.
HostId RoleIdOfRoleText(const WChar* role, WChar* text)
{
    CopyLower(text, kText, role);
    for (WChar* c = text; *c != 0; ++c) {
        if (*c == u':') {
            *c = 0;
            break;
        }
    }
    return RoleIdFromString(text);
}

// The two numberings differ: lookup kind 1 becomes 2 and kind 2 becomes 1. Kind 4 and unknown
// kinds end up as TnsErrorBadRequest.
int LookupErrorToTns(int kind)
{
    switch (kind) {
    case 1: return TnsErrorBadName;
    case 2: return TnsErrorNoBuffer;
    case 3: return TnsErrorNotFound;
    case 5: return TnsErrorNameTooLong;
    default: return TnsErrorBadRequest;
    }
}

// Updates number their errors differently from lookups, so the two tables cannot be merged: kind 3
// means TnsErrorNotFound for a lookup but gives 2, TnsErrorBadName, for an update.
int UpdateErrorToTns(int kind)
{
    switch (kind) {
    case 0:
    case 1: return 5;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 6;
    default: return 0;
    }
}

// The role id of an A answer: the address read back as a host id, role 3 when the first octet is
// 0. 0 when the text is no address or gives no valid role id.
HostId RoleIdFromAnswer(const WChar* text)
{
    HostId id = ParseInetAddr(text);
    if (id == 0)
        return 0;
    if ((id & 0xFFu) == 0)
        id |= RoleTypeAvman;
    if ((id & 0xFFu) >= RoleTypeCount || HostIdHostIndex(id) == 0)
        return 0;
    return id;
}

// "%s:srv" of a role id.
std::u16string SrvText(HostId id)
{
    // The id must have a valid role and an index above 0, or RoleIdToString raises an access
    // fault. The callers check this first: avman 12 gives "avman12:srv".
    WChar role[RoleIdStringSize];
    RoleIdToString(id, role);
    return std::u16string(role) + u":srv";
}

// Calls a requester and logs calls that take more than 0.1 s.
template <class F>
void Timed(const StringId& name, F call)
{
    // The name is passed in rather than asked for afterwards, because the requester may no longer
    // exist when the call returns.
    PiTimeClock* clock = PlatformDefaultTimeClock();
    const double begin = clock->time();
    call();
    const double took = clock->time() - begin;
    if (took > 0.1)
        ZLOG(sLog, 3, u"Tns requester %s took %4.5f seconds to handle response", name, took);
}

class TnsResolver1;

// What the caller asked for; fixed for the life of the request. It decides where the result goes
// and which error text is logged.
enum Kind
{
    KindOidToHomeAvMan,
    KindServerToHostAddr,
    KindNameToOid,
    KindNameToName,
    KindHostAddrToRoleId,
    KindRoleIdToHostAddr,
    KindOidToHomeRoleId,
};

// The DNS answer being waited for. A home lookup for a host address passes through StepHome,
// StepRoleToAsset and StepAssetToAddr in turn, while a lookup of a role starts at the second of
// these.
enum Step
{
    StepHome,
    StepRoleToAsset,
    StepAssetToAddr,
    StepNameToOid,
    StepNameToName,
    StepHostAddrToRoleId,
};

// One question to the name service, run as a small state machine. lookup sets step_ and asks DNS,
// onDnsResult acts on step_, and the chain ends in a report that deletes the request. After a call
// to lookup, deliverHostAddr, complete or returnError no member may be touched, since the request
// may be gone.
class TnsRequest1 final : public PixTaskRequest, public PiDnsSingleResultRequester
{
public:
    TnsRequest1(TnsResolver1* resolver, Kind kind) : resolver_(resolver), kind_(kind) {}

    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"TnsRequest1");
        return buffer.text();
    }
    void startRequest() override;
    void cancelRequest() override
    {
        if (dns_ != nullptr)
            dns_->cancelRequest();
        delete this;
    }
    void onDnsResult(PixRequest* request, const WChar* result) override;
    void onDnsError(PixRequest* request, int kind, const WChar* text) override;

    void setName(const WChar* text)
    {
        // "(null)" is what formatted printing commonly makes of a null pointer. Such a name is
        // treated as a programming error and raises a fault before it can reach DNS.
        if (Contains(text, u"(null)")) {
            ZLOG(sLog, 0, u"TnsRequest1::setName() on a (null) name: %s\n", text);
            RaiseAccessFault();
        }
        CopyLower(name_, kText, text);
    }
    void setRole(const WChar* text)
    {
        if (Contains(text, u"(null)")) {
            ZLOG(sLog, 0, u"TnsRequest1::setRole() on a (null) role: %s\n", text);
            RaiseAccessFault();
        }
        CopyLower(role_, kText, text);
    }

    // Filled in by the factory methods of TnsResolver1 before the start. single is for callbacks;
    // the pointers ending in Out are for results written straight to the caller, whose memory must
    // last until the report or a cancel.
    PixTnsSingleResultRequester* single = nullptr;
    WChar nameType[kText] = {};
    WChar oidText[kText] = {};
    u64 oid = 0;
    bool encode = false;
    HostAddr host = 0;
    HostId* roleIdOut = nullptr;
    HostAddr* hostOut = nullptr;
    WChar* textOut = nullptr;
    int textCapacity = 0;

private:
    void lookup(Step step, const WChar* name, int type);
    void roleToAsset();
    void assetToAddr(const WChar* answer);
    void deliverHostAddr(HostAddr result);
    void complete();
    void returnError(int code, const WChar* text);

    TnsResolver1* resolver_;
    Kind kind_;
    Step step_ = StepHome;
    PixRequester* requester_ = nullptr;
    PixRequest* dns_ = nullptr;
    WChar name_[kText] = {};
    WChar role_[kText] = {};
    // The two halves of the SRV answer. The port has to wait here until the address of the asset
    // arrives.
    WChar asset_[kText] = {};
    WChar port_[kPortText] = {};
};

// Resolver, updater and request factory in one object. Its requests keep a plain pointer to it and
// read dns, updater and translation when they run, so it must outlive them, and a DNS resolver set
// after a request was made still counts.
class TnsResolver1 final : public PoxTnsResolver1, public PixTnsResolver, public PixTnsUpdater
{
public:
    // The DNS pointers, the translation and the label have no initialisers of their own, so this
    // call gives them their first values.
    TnsResolver1() { clearConfiguredState(); }

    void setName(const WChar* name) override { CopyLower(label_, 129, name); }
    void setDnsResolver(PiDnsResolver* resolver) override { dns = resolver; }
    void setDnsUpdater(PiDnsUpdater* u) override { updater = u; }
    PixTnsResolver* tnsResolver() override { return this; }
    PixTnsUpdater* tnsUpdater() override { return this; }
    void startOperating() override { translations.reserve(16); }
    void clearConfiguredState() override
    {
        dns = nullptr;
        updater = nullptr;
        translation = 0;
        label_[0] = 0;
    }

    void setTranslationAddr(InetAddr address) override { translation = address; }
    InetAddr translationAddr() override { return translation; }

    PixTaskRequest* newTnsOidToHomeAvManServiceRequest(u64 oid, PixTnsSingleResultRequester* requester) override
    {
        TnsRequest1* r = make(KindOidToHomeAvMan);
        r->single = requester;
        setOid(r, oid);
        return r;
    }
    PixTaskRequest* newTnsServerToHostAddrRequest(const WChar* role, PixTnsSingleResultRequester* requester) override
    {
        TnsRequest1* r = make(KindServerToHostAddr);
        r->single = requester;
        r->setRole(role);
        return r;
    }
    PixTaskRequest* newTnsServerTypeToHostAddrRequest(const WChar* type, PixTnsSingleResultRequester* requester) override;
    PixTaskRequest* newTnsNameToOidRequest(const WChar* name, const WChar* nameType,
                                           PixTnsSingleResultRequester* requester, bool encode) override
    {
        TnsRequest1* r = make(KindNameToOid);
        r->single = requester;
        r->setName(name);
        CopyLower(r->nameType, kText, nameType);
        r->encode = encode;
        return r;
    }
    PixTaskRequest* newTnsNameToNameRequest(const WChar* name, const WChar* nameType, void*, WChar* out,
                                            int capacity) override
    {
        TnsRequest1* r = make(KindNameToName);
        r->setName(name);
        CopyLower(r->nameType, kText, nameType);
        // Encoded on both sides: the registration encodes name and target, and the answer is
        // decoded again in onDnsResult.
        r->encode = true;
        r->textOut = out;
        r->textCapacity = capacity;
        return r;
    }
    PixTaskRequest* newTnsServiceToSetHostAddrsRequest(const WChar* service, PixTnsSetResultRequester* requester) override;
    PixTaskRequest* newHostAddrToRoleIdRequest(HostAddr host, HostId* roleId) override
    {
        TnsRequest1* r = make(KindHostAddrToRoleId);
        r->host = host;
        r->roleIdOut = roleId;
        return r;
    }
    PixTaskRequest* newRoleIdToHostAddrRequest(HostId roleId, HostAddr* host) override
    {
        TnsRequest1* r = make(KindRoleIdToHostAddr);
        r->hostOut = host;
        // SrvText would fault on an invalid id. Leaving role_ empty instead lets the request be
        // made as usual and report TnsErrorBadRequest when it starts.
        if (roleId != 0 && (roleId & 0xFFu) < RoleTypeCount && (roleId & 0xFFu) != 0 && HostIdHostIndex(roleId) != 0)
            r->setRole(SrvText(roleId).c_str());
        return r;
    }
    PixTaskRequest* newTnsServiceToRoleIdsRequest(const WChar* service, PixTnsRoleIdSetRequester* requester) override;
    PixTaskRequest* newOidToHomeRoleIdRequest(u64 oid, HostId* roleId) override
    {
        TnsRequest1* r = make(KindOidToHomeRoleId);
        r->roleIdOut = roleId;
        setOid(r, oid);
        return r;
    }

    PixTaskRequest* newTnsAddNameToOidRequest(const WChar* name, const WChar* nameType, u64 oid,
                                              PixTnsUpdateRequester* requester, u32 lifetime, bool encode) override;
    PixTaskRequest* newTnsRemoveNameToOidRequest(const WChar* name, const WChar* nameType, u64 oid,
                                                 PixTnsUpdateRequester* requester, bool encode) override;
    PixTaskRequest* newTnsAddNameToNameRequest(const WChar* name, const WChar* nameType, void* unused,
                                               const WChar* target, u32 lifetime) override;
    PixTaskRequest* newTnsRemoveNameToNameRequest(const WChar* name, const WChar* nameType, void* unused,
                                                  const WChar* target) override;
    PixTaskRequest* newTnsAddRoleIdRequest(const WChar* name, const WChar* role, PixTnsUpdateRequester* requester,
                                           u32 lifetime) override;
    PixTaskRequest* newTnsRemoveRoleIdRequest(const WChar* name, const WChar* role,
                                              PixTnsUpdateRequester* requester) override;
    PixTaskRequest* newTnsAddOidHomeRequest(u64 oid, const WChar* target) override;

    PiDnsResolver* dns;
    PiDnsUpdater* updater;
    // The address handed out in place of those of the form 10.0.0.x; 0 turns translation off.
    InetAddr translation;
    // Port (network order) to the address the DNS answered before translation.
    std::unordered_map<u16, InetAddr> translations;

private:
    TnsRequest1* make(Kind kind) { return ZAMTA_NEW_TAG("TnsRequest1", SystemNew, false) TnsRequest1(this, kind); }
    static void setOid(TnsRequest1* r, u64 oid)
    {
        r->oid = oid;
        SnprintfU(r->oidText, kText, u"%llu", static_cast<unsigned long long>(oid));
    }

    WChar label_[129];
};

void TnsRequest1::lookup(Step step, const WChar* name, int type)
{
    // Set before the start, since the answer may arrive inside startRequest and onDnsResult
    // chooses its branch by it.
    step_ = step;
    if (resolver_->dns == nullptr) {
        returnError(TnsErrorBadRequest, u"Tns has no DNS resolver");
        return;
    }
    dns_ = resolver_->dns->newSingleResultDnsRequest(name, this, type);
    // The lookup may report (and this request end) before startRequest returns.
    dns_->startRequest();
}

void TnsRequest1::startRequest()
{
    switch (kind_) {
    case KindOidToHomeAvMan:
    case KindOidToHomeRoleId: {
        if (oidText[0] == 0) {
            returnError(TnsErrorBadRequest, u"No oid given in oid to role lookup");
            return;
        }
        WChar name[kText];
        TnsOidHomeLookupName(oid, name, kText);
        lookup(StepHome, name, DnsTypeCname);
        return;
    }
    case KindServerToHostAddr:
    case KindRoleIdToHostAddr:
        roleToAsset();
        return;
    case KindNameToOid:
    case KindNameToName: {
        const bool toOid = kind_ == KindNameToOid;
        if (name_[0] == 0) {
            returnError(TnsErrorBadRequest, toOid ? u"No name given in name to oid lookup" : u"No name given in name to name lookup");
            return;
        }
        if (nameType[0] == 0) {
            returnError(TnsErrorBadRequest,
                        toOid ? u"No name type given in name to oid lookup" : u"No name type given in name to name lookup");
            return;
        }
        WChar name[kText];
        TnsNameWithTypeName(name_, nameType, encode, name, kText);
        lookup(toOid ? StepNameToOid : StepNameToName, name, DnsTypeCname);
        return;
    }
    case KindHostAddrToRoleId: {
        // Translated hosts share one address, so the port has to tell which one is meant. The
        // entry that assetToAddr stored under it gives back the address DNS knows. Without an
        // entry the address is asked for as given.
        HostAddr asked = host;
        if (resolver_->translation != 0) {
            const auto found = resolver_->translations.find(HostAddrNetPort(host));
            if (found != resolver_->translations.end())
                asked = MakeHostAddr(found->second, HostAddrNetPort(host));
            else
                ZLOG(sLog, 3,
                     u"TnsResolver1::newHostAddrToRoleIdRequest - translation is in effect, but no InetAddr entry found for port %d",
                     static_cast<int>(InetPortFromNet(HostAddrNetPort(host))));
        }
        WChar name[ReverseRoleStringSize];
        HostAddrToReverseRoleString(asked, name);
        lookup(StepHostAddrToRoleId, name, DnsTypeA);
        return;
    }
    }
}

void TnsRequest1::roleToAsset()
{
    // Reached with the role the caller gave, with one made by SrvText, or with the role text of a
    // home answer. role_ is asked for as it stands, so its ":srv" part must already be there.
    if (role_[0] == 0) {
        returnError(TnsErrorBadRequest, u"No role given in role to asset identifier lookup");
        return;
    }
    lookup(StepRoleToAsset, role_, DnsTypeSrv);
}

void TnsRequest1::onDnsResult(PixRequest*, const WChar* result)
{
    // DNS has finished with this request, so a later cancelRequest must not cancel it. The next
    // lookup stores a new one.
    dns_ = nullptr;
    switch (step_) {
    case StepHome: {
        CopyLower(role_, kText, result);
        // An absolute DNS name may end in a dot. "avman12:srv." becomes "avman12:srv", the form
        // that the role parser and the next lookup take.
        const size_t length = WcslenU(role_);
        if (length > 0 && role_[length - 1] == u'.')
            role_[length - 1] = 0;
        if (kind_ == KindOidToHomeRoleId) {
            WChar text[kText];
            const HostId id = RoleIdOfRoleText(role_, text);
            if (id == 0) {
                returnError(TnsErrorBadRole, StaticBufPrintfU(u"Could not parse role string '%s'", text));
                return;
            }
            if (roleIdOut != nullptr)
                *roleIdOut = id;
            complete();
            return;
        }
        roleToAsset();
        return;
    }
    case StepRoleToAsset: {
        const std::u16string_view text(result);
        // The last colon divides the answer: "web7:4000" gives the asset "web7" and the port
        // "4000". A missing colon and an empty port are told apart in the error text.
        const size_t colon = text.rfind(u':');
        if (text.empty() || colon == std::u16string_view::npos) {
            returnError(TnsErrorBadRequest, u"Bad asset identifier/port combo from server");
            return;
        }
        if (colon + 1 >= text.size()) {
            returnError(TnsErrorBadRequest, u"Bad port in the identifier/port combo from server");
            return;
        }
        const std::u16string asset(text.substr(0, colon));
        const std::u16string port(text.substr(colon + 1));
        CopyLower(asset_, kText, asset.c_str());
        CopyLower(port_, kPortText, port.c_str());
        if (asset_[0] == 0) {
            returnError(TnsErrorBadRequest, u"No asset name given in asset identifier to IpAddr lookup");
            return;
        }
        lookup(StepAssetToAddr, asset_, DnsTypeA);
        return;
    }
    case StepAssetToAddr:
        assetToAddr(result);
        return;
    case StepNameToOid: {
        u64 value = 0;
        // Reads up to the first character that is no digit, so a closing dot does no harm:
        // "12345." gives 12345.
        for (const WChar* c = result; *c >= u'0' && *c <= u'9'; ++c)
            value = value * 10 + static_cast<u64>(*c - u'0');
        PixTnsSingleResultRequester* requester = single;
        // The requester is handed the request itself, so the request is deleted after the call.
        // The requester must therefore not cancel it from inside the callback.
        TnsRequest1* self = this;
        if (requester != nullptr)
            Timed(requester->requesterName(), [&] { requester->onTnsServerToHostAddrResult(self, value); });
        delete this;
        return;
    }
    case StepNameToName:
        // Undoes the encoding done at registration. The decoder puts a terminator after up to
        // textCapacity characters, so textOut needs room for one more than that.
        if (textOut != nullptr)
            TnsAlphanumericDecode(textOut, textCapacity, result, 0);
        complete();
        return;
    case StepHostAddrToRoleId: {
        const HostId id = RoleIdFromAnswer(result);
        if (id == 0) {
            returnError(TnsErrorBadRequest, u"Could not parse inet addr role ID from DNS");
            return;
        }
        if (roleIdOut != nullptr)
            *roleIdOut = id;
        complete();
        return;
    }
    }
}

void TnsRequest1::assetToAddr(const WChar* answer)
{
    const InetAddr address = ParseInetAddr(answer);
    HostAddr result = 0;
    if (resolver_->translation != 0 && address != 0 && (address & 0xFFFFFFu) == MakeInetAddr(10, 0, 0, 0)) {
        const u16 netPort = InetPortToNet(static_cast<u16>(StrtoulU(port_, nullptr, 10)));
        // Remembered before the result goes out, as the requester may ask for the role of that
        // very address at once. The key is the port in network order, the form in which
        // startRequest looks it up.
        resolver_->translations.emplace(netPort, address);
        result = MakeHostAddr(resolver_->translation, netPort);
    } else {
        if (address == 0) {
            returnError(TnsErrorBadRequest, u"No Inet addr for an asset");
            return;
        }
        WChar text[64];
        SnprintfU(text, ZAMTA_ARRAY_COUNT(text), u"%s:%s", answer, port_);
        result = ParseHostAddr(text);
    }
    // In the translated case a port text such as "abc" reads as 0, so this test catches it as well
    // as a real port 0.
    if (result == 0 || HostAddrNetPort(result) == 0) {
        returnError(TnsErrorBadRequest, u"InetAddr and port do not combine to form a valid hostAddr");
        return;
    }
    deliverHostAddr(result);
}

void TnsRequest1::deliverHostAddr(HostAddr result)
{
    if (kind_ == KindRoleIdToHostAddr) {
        if (hostOut != nullptr)
            *hostOut = result;
        complete();
        return;
    }
    PixTnsSingleResultRequester* requester = single;
    TnsRequest1* self = this;
    if (requester != nullptr)
        Timed(requester->requesterName(), [&] { requester->onTnsServerToHostAddrResult(self, result); });
    delete this;
}

void TnsRequest1::complete()
{
    // The requester is read before the delete and called after it. It gets no pointer to the
    // request, so nothing of the request is needed during the call.
    PixRequester* requester = requester_ != nullptr ? requester_ : PixRequester::null();
    delete this;
    requester->onRequestComplete();
}

void TnsRequest1::onDnsError(PixRequest*, int kind, const WChar* text)
{
    dns_ = nullptr;
    returnError(LookupErrorToTns(kind), StaticBufPrintfU(u"Tns encountered an error during dns request: %s", text));
}

void TnsRequest1::returnError(int code, const WChar* text)
{
    switch (kind_) {
    case KindOidToHomeAvMan: ZLOG(sLog, 3, u"TnsRequest1::returnError for Oid->HomeAvMan for %s.\n", oidText); break;
    case KindServerToHostAddr: ZLOG(sLog, 3, u"TnsRequest1::returnError for Server->HostAddr for %s.\n", role_); break;
    case KindNameToOid: ZLOG(sLog, 3, u"TnsRequest1::returnError for Name->Oid for %s, %s.\n", name_, nameType); break;
    case KindNameToName: ZLOG(sLog, 3, u"TnsRequest1::returnError for Name->Name for %s, %s.\n", name_, nameType); break;
    case KindHostAddrToRoleId:
        ZLOG(sLog, 3, u"TnsRequest1::returnError for HostAddr->RoleId for %s.\n", HostAddrString(host, true));
        break;
    case KindRoleIdToHostAddr: ZLOG(sLog, 3, u"TnsRequest1::returnError for RoleId->HostAddr for %s.\n", role_); break;
    case KindOidToHomeRoleId: ZLOG(sLog, 3, u"TnsRequest1::returnError for Oid->RoleId for %s.\n", oidText); break;
    }
    // The text may not outlast the request or the work done by the requester, so a copy on the
    // stack carries it through the report.
    const std::u16string copy(text);
    if (single != nullptr) {
        PixTnsSingleResultRequester* requester = single;
        TnsRequest1* self = this;
        Timed(requester->requesterName(), [&] { requester->onTnsError(self, code, copy.c_str()); });
        delete this;
        return;
    }
    // Cleared before the report, so the caller reads 0 and not an old address.
    if (hostOut != nullptr)
        *hostOut = 0;
    PixRequester* requester = requester_ != nullptr ? requester_ : PixRequester::null();
    delete this;
    requester->onRequestError(code, copy.c_str());
}

// Service lookups: every address (or one, for a server type) of a service, each turned into a
// role id and, for host addresses, resolved through "%s:srv".
class TnsServiceRequester1 final : public PixTaskRequest,
                                   public PiDnsSetResultRequester,
                                   public PiDnsSingleResultRequester,
                                   public PixTnsSingleResultRequester
{
public:
    // How the answer is used. ModeServerType takes one address and ends with one host address.
    // ModeSetHostAddrs collects the role ids of the whole set and then resolves them one at a
    // time. ModeRoleIds passes on the ids as they arrive and needs no second lookup.
    enum Mode
    {
        ModeServerType,
        ModeSetHostAddrs,
        ModeRoleIds,
    };

    TnsServiceRequester1(TnsResolver1* resolver, Mode mode, const WChar* service)
        : resolver_(resolver), mode_(mode)
    {
        CopyLower(service_, kText, service);
        WChar name[kText + 32];
        SnprintfU(name, ZAMTA_ARRAY_COUNT(name), u"TnsServiceRequester1:%s", service_);
        name_ = GetStringId(name);
    }

    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"TnsServiceRequester1");
        return buffer.text();
    }
    void startRequest() override
    {
        if (service_[0] == 0) {
            fail(TnsErrorBadRequest, u"No service name given in service to set of Host addr lookup");
            return;
        }
        if (resolver_->dns == nullptr) {
            fail(TnsErrorBadRequest, u"Tns has no DNS resolver");
            return;
        }
        if (mode_ == ModeServerType) {
            dns_ = resolver_->dns->newSingleResultDnsRequest(service_, this, DnsTypeA);
        } else {
            dns_ = resolver_->dns->newSetResultDnsRequest(service_, this);
        }
        dns_->startRequest();
    }
    void cancelRequest() override
    {
        // At most one of the two is set: role lookups begin after the DNS lookup has ended, and
        // one follows the other.
        if (dns_ != nullptr)
            dns_->cancelRequest();
        if (nested_ != nullptr)
            nested_->cancelRequest();
        delete this;
    }

    // The set lookup.
    void onDnsAddress(PixRequest*, InetAddr address) override
    {
        // The address goes through text so that it meets the same checks as the other answers. One
        // that is no role id is skipped, and the rest of the set still counts.
        const HostId id = RoleIdFromAnswer(InetAddrString(address));
        if (id == 0) {
            ZLOG(sLog, 3, u"TnsServiceRequester1(%s) - skipping the address %s, not a role id\n", service_,
                 InetAddrString(address));
            return;
        }
        if (mode_ == ModeRoleIds) {
            if (roleIds != nullptr)
                roleIds->onTnsRoleId(this, id);
            return;
        }
        pending_.push_back(id);
    }
    void onDnsComplete(PixRequest*) override
    {
        dns_ = nullptr;
        // PixTnsRoleIdSetRequester has no call for the end of the set, so the PixRequester is
        // told.
        if (mode_ == ModeRoleIds) {
            PixRequester* requester = requester_ != nullptr ? requester_ : PixRequester::null();
            delete this;
            requester->onRequestComplete();
            return;
        }
        // With no valid address in the set this reports onTnsComplete at once, which means an
        // empty service and not an error.
        next();
    }
    // The server-type lookup.
    void onDnsResult(PixRequest*, const WChar* result) override
    {
        dns_ = nullptr;
        const HostId id = RoleIdFromAnswer(result);
        if (id == 0) {
            fail(TnsErrorBadRequest, u"Could not parse inet addr role ID from DNS");
            return;
        }
        resolve(id);
    }
    void onDnsError(PixRequest*, int kind, const WChar* text) override
    {
        dns_ = nullptr;
        fail(kind == 3 ? TnsErrorNotFound : TnsErrorBadRequest,
             StaticBufPrintfU(u"TnsServiceRequester1::onDnsError '%s'", text));
    }
    // The nested role lookups.
    void onTnsServerToHostAddrResult(PixTaskRequest*, u64 result) override
    {
        // The nested request deletes itself after this call returns, so it must not be cancelled
        // any more.
        nested_ = nullptr;
        if (mode_ == ModeServerType) {
            if (single != nullptr)
                single->onTnsServerToHostAddrResult(this, result);
            delete this;
            return;
        }
        if (set != nullptr)
            set->onTnsHostAddr(this, result);
        next();
    }
    StringId requesterName() override { return name_; }
    void onTnsError(PixTaskRequest*, int code, const WChar* text) override
    {
        // One failed role lookup ends the whole request: the ids still pending are dropped, while
        // hosts already reported stay reported.
        nested_ = nullptr;
        fail(code, text);
    }

    PixTnsSingleResultRequester* single = nullptr;
    PixTnsSetResultRequester* set = nullptr;
    PixTnsRoleIdSetRequester* roleIds = nullptr;

private:
    // Resolves the newest role id still pending; completes when none is left.
    void next()
    {
        // With a, b and c collected, the hosts are reported as c, b, a. onTnsComplete follows the
        // last one, and the request goes away after it.
        if (pending_.empty()) {
            PixTnsSetResultRequester* requester = set;
            if (requester != nullptr)
                requester->onTnsComplete(this);
            delete this;
            return;
        }
        const HostId id = pending_.back();
        pending_.pop_back();
        resolve(id);
    }
    void resolve(HostId id)
    {
        // The text made by SrvText ends with this statement, which is enough because setRole
        // copies it. nested_ is set before the start, since an answer inside startRequest clears
        // it.
        nested_ = resolver_->newTnsServerToHostAddrRequest(SrvText(id).c_str(), this);
        nested_->startRequest();
    }
    void fail(int code, const WChar* text)
    {
        ZLOG(sLog, 3, u"TnsRequest1::returnError for Service->SetHostAddrs for %s.\n", service_);
        const std::u16string copy(text);
        // Server type and host set lookups report to their typed requester, which gets the request
        // pointer and so is called before the delete. Role id lookups, and requests without a
        // typed requester, report to the PixRequester.
        if (mode_ == ModeServerType && single != nullptr) {
            PixTnsSingleResultRequester* requester = single;
            requester->onTnsError(this, code, copy.c_str());
            delete this;
            return;
        }
        if (mode_ == ModeSetHostAddrs && set != nullptr) {
            set->onTnsError(this, code, copy.c_str());
            delete this;
            return;
        }
        PixRequester* requester = requester_ != nullptr ? requester_ : PixRequester::null();
        delete this;
        requester->onRequestError(code, copy.c_str());
    }

    TnsResolver1* resolver_;
    Mode mode_;
    WChar service_[kText];
    StringId name_;
    PixRequester* requester_ = nullptr;
    PixRequest* dns_ = nullptr;
    PixTaskRequest* nested_ = nullptr;
    std::vector<HostId> pending_;
};

PixTaskRequest* TnsResolver1::newTnsServerTypeToHostAddrRequest(const WChar* type, PixTnsSingleResultRequester* requester)
{
    auto* r = ZAMTA_NEW_TAG("TnsServiceRequester1", SystemNew, false)
        TnsServiceRequester1(this, TnsServiceRequester1::ModeServerType, type);
    r->single = requester;
    return r;
}

PixTaskRequest* TnsResolver1::newTnsServiceToSetHostAddrsRequest(const WChar* service,
                                                                 PixTnsSetResultRequester* requester)
{
    auto* r = ZAMTA_NEW_TAG("TnsServiceRequester1", SystemNew, false)
        TnsServiceRequester1(this, TnsServiceRequester1::ModeSetHostAddrs, service);
    r->set = requester;
    return r;
}

PixTaskRequest* TnsResolver1::newTnsServiceToRoleIdsRequest(const WChar* service, PixTnsRoleIdSetRequester* requester)
{
    auto* r = ZAMTA_NEW_TAG("TnsServiceRequester1", SystemNew, false)
        TnsServiceRequester1(this, TnsServiceRequester1::ModeRoleIds, service);
    r->roleIds = requester;
    return r;
}

// Registrations.
class TnsUpdateRequest1 final : public PixTaskRequest, public PiDnsUpdateRequester
{
public:
    // One DNS record to add or remove. The factory methods fill in the record name, the value and
    // the requester, and the DNS request itself is made at the start, so the updater may be set
    // after this object was created.
    TnsUpdateRequest1(TnsResolver1* resolver, bool add, int type) : resolver_(resolver), add_(add), type_(type) {}

    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"TnsUpdateRequest1");
        return buffer.text();
    }
    void startRequest() override
    {
        // A factory method has no way to report an error, so a refused request is still handed out
        // and fails here, without reaching DNS.
        if (error_ != nullptr) {
            fail(errorCode_, error_);
            return;
        }
        if (resolver_->updater == nullptr) {
            fail(TnsErrorBadRequest, u"No update request type specified to Tns");
            return;
        }
        dns_ = add_ ? resolver_->updater->newAddDnsRecordRequest(record_.c_str(), value_.c_str(), type_, lifetime, this)
                    : resolver_->updater->newRemoveDnsCnameRecordRequest(record_.c_str(), value_.c_str(), type_, this);
        dns_->startRequest();
    }
    void cancelRequest() override
    {
        if (dns_ != nullptr)
            dns_->cancelRequest();
        delete this;
    }
    void onDnsUpdateComplete(PixRequest*) override
    {
        dns_ = nullptr;
        // A typed requester has precedence and gets the request pointer, so it is called before
        // the delete. The PixRequester is told only when there is none.
        PixTnsUpdateRequester* u = update;
        PixRequester* requester = requester_ != nullptr ? requester_ : PixRequester::null();
        if (u != nullptr) {
            u->onTnsUpdateComplete(this);
            delete this;
            return;
        }
        delete this;
        requester->onRequestComplete();
    }
    void onDnsUpdateError(PixRequest*, int kind, const WChar* text) override
    {
        dns_ = nullptr;
        fail(UpdateErrorToTns(kind), text);
    }

    void set(std::u16string record, std::u16string value)
    {
        record_ = std::move(record);
        value_ = std::move(value);
    }
    void refuse(int code, const WChar* text)
    {
        errorCode_ = code;
        // Kept as a copy, because the text is made in the factory method and used at the start.
        // error_ points into that copy and, when not null, marks the request as refused.
        errorText_ = text;
        error_ = errorText_.c_str();
    }

    PixTnsUpdateRequester* update = nullptr;
    // Applies to additions. newTnsAddOidHomeRequest is given no lifetime and keeps this default.
    u32 lifetime = TnsDefaultLifetime;

private:
    void fail(int code, const WChar* text)
    {
        // When startRequest passes error_, the text belongs to this request and would vanish with
        // the delete; hence the copy.
        const std::u16string copy(text);
        PixTnsUpdateRequester* u = update;
        PixRequester* requester = requester_ != nullptr ? requester_ : PixRequester::null();
        if (u != nullptr) {
            u->onTnsUpdateError(this, code, copy.c_str());
            delete this;
            return;
        }
        delete this;
        requester->onRequestError(code, copy.c_str());
    }

    TnsResolver1* resolver_;
    bool add_;
    int type_;
    std::u16string record_;
    std::u16string value_;
    PixRequester* requester_ = nullptr;
    PixRequest* dns_ = nullptr;
    int errorCode_ = 0;
    std::u16string errorText_;
    const WChar* error_ = nullptr;
};

TnsUpdateRequest1* MakeUpdate(TnsResolver1* resolver, bool add, int type)
{
    return ZAMTA_NEW_TAG("TnsUpdateRequest1", SystemNew, false) TnsUpdateRequest1(resolver, add, type);
}

std::u16string NameWithType(const WChar* name, const WChar* nameType, bool encode)
{
    WChar out[kText];
    // The same function builds the name for lookups, so a registration is found again as long as
    // both use the same encode flag.
    TnsNameWithTypeName(name, nameType, encode, out, kText);
    return out;
}

std::u16string OidText(u64 oid)
{
    WChar text[32];
    SnprintfU(text, ZAMTA_ARRAY_COUNT(text), u"%llu", static_cast<unsigned long long>(oid));
    return text;
}

std::u16string EncodedLower(const WChar* text)
{
    WChar lower[kText];
    // Lowered before the encoding, so that plain letters come out in lower case: "Big.Cat" becomes
    // "big-bcat". The decoded answer is therefore lower case too.
    CopyLower(lower, kText, text);
    WChar out[kText];
    TnsAlphanumericEncode(out, kText, lower, 0);
    return out;
}

// The dotted address of a role text (cut at ':'), or empty when it does not parse.
std::u16string RoleValue(const WChar* role)
{
    WChar text[kText];
    const HostId id = RoleIdOfRoleText(role, text);
    return id == 0 ? std::u16string() : std::u16string(InetAddrString(id));
}

PixTaskRequest* TnsResolver1::newTnsAddNameToOidRequest(const WChar* name, const WChar* nameType, u64 oid,
                                                        PixTnsUpdateRequester* requester, u32 lifetime, bool encode)
{
    TnsUpdateRequest1* r = MakeUpdate(this, true, DnsTypeCname);
    r->update = requester;
    r->lifetime = lifetime;
    r->set(NameWithType(name, nameType, encode), OidText(oid));
    return r;
}

PixTaskRequest* TnsResolver1::newTnsRemoveNameToOidRequest(const WChar* name, const WChar* nameType, u64 oid,
                                                           PixTnsUpdateRequester* requester, bool encode)
{
    TnsUpdateRequest1* r = MakeUpdate(this, false, DnsTypeCname);
    r->update = requester;
    r->set(NameWithType(name, nameType, encode), OidText(oid));
    return r;
}

PixTaskRequest* TnsResolver1::newTnsAddNameToNameRequest(const WChar* name, const WChar* nameType, void*,
                                                         const WChar* target, u32 lifetime)
{
    TnsUpdateRequest1* r = MakeUpdate(this, true, DnsTypeCname);
    r->lifetime = lifetime;
    r->set(NameWithType(name, nameType, true), EncodedLower(target));
    return r;
}

PixTaskRequest* TnsResolver1::newTnsRemoveNameToNameRequest(const WChar* name, const WChar* nameType, void*,
                                                            const WChar* target)
{
    TnsUpdateRequest1* r = MakeUpdate(this, false, DnsTypeCname);
    r->set(NameWithType(name, nameType, true), EncodedLower(target));
    return r;
}

PixTaskRequest* TnsResolver1::newTnsAddRoleIdRequest(const WChar* name, const WChar* role,
                                                     PixTnsUpdateRequester* requester, u32 lifetime)
{
    TnsUpdateRequest1* r = MakeUpdate(this, true, DnsTypeA);
    r->update = requester;
    r->lifetime = lifetime;
    WChar lower[kText];
    CopyLower(lower, kText, name);
    // The name is lowered but not encoded, so its dots remain dots in the DNS name. An unparsable
    // role gives an empty value, which is the sign to refuse the request.
    r->set(lower, RoleValue(role));
    if (RoleValue(role).empty())
        r->refuse(TnsErrorBadRole, StaticBufPrintfU(u"Could not parse role string '%s'", role != nullptr ? role : u""));
    return r;
}

PixTaskRequest* TnsResolver1::newTnsRemoveRoleIdRequest(const WChar* name, const WChar* role,
                                                        PixTnsUpdateRequester* requester)
{
    TnsUpdateRequest1* r = MakeUpdate(this, false, DnsTypeA);
    r->update = requester;
    WChar lower[kText];
    CopyLower(lower, kText, name);
    r->set(lower, RoleValue(role));
    if (RoleValue(role).empty())
        r->refuse(TnsErrorBadRole, StaticBufPrintfU(u"Could not parse role string '%s'", role != nullptr ? role : u""));
    return r;
}

PixTaskRequest* TnsResolver1::newTnsAddOidHomeRequest(u64 oid, const WChar* target)
{
    TnsUpdateRequest1* r = MakeUpdate(this, true, DnsTypeCname);
    WChar name[kText];
    // The home target is stored lowered and unencoded, as onDnsResult reads the home answer as a
    // plain role text.
    TnsOidHomeRegistrationName(oid, name, kText);
    WChar lower[kText];
    CopyLower(lower, kText, target);
    r->set(name, lower);
    return r;
}

// Task adapters.
class TnsSingleTask final : public PixTaskRequest, public PixTnsSingleResultRequester
{
public:
    // Sits between a typed request and a plain one: it is the requester of the inner request and a
    // task request to its own caller. text is the name, type or role asked for and goes into the
    // requester name, so requesterFormat must hold exactly one %s.
    TnsSingleTask(const WChar* taskName, const WChar* requesterFormat, const WChar* text, u64* out)
        : taskName_(taskName), out_(out)
    {
        WChar name[kText + 64];
        SnprintfU(name, ZAMTA_ARRAY_COUNT(name), requesterFormat, text != nullptr ? text : u"");
        requesterName_ = GetStringId(name);
    }
    // Must be called before a start or cancel, as both go through inner_. It is not a constructor
    // argument because the inner request needs the task first.
    void setInner(PixTaskRequest* inner) { inner_ = inner; }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"%s", taskName_ != nullptr ? taskName_ : requesterName_.chars());
        return buffer.text();
    }
    void startRequest() override { inner_->startRequest(); }
    void cancelRequest() override
    {
        inner_->cancelRequest();
        delete this;
    }
    void onTnsServerToHostAddrResult(PixTaskRequest*, u64 result) override
    {
        // The result is written before the requester hears of completion, so it can be read in
        // that call. The inner request is still running its callback and deletes itself
        // afterwards.
        if (out_ != nullptr)
            *out_ = result;
        PixRequester* requester = requester_ != nullptr ? requester_ : PixRequester::null();
        delete this;
        requester->onRequestComplete();
    }
    StringId requesterName() override { return requesterName_; }
    void onTnsError(PixTaskRequest*, int code, const WChar* text) override
    {
        if (out_ != nullptr)
            *out_ = 0;
        const std::u16string copy(text);
        PixRequester* requester = requester_ != nullptr ? requester_ : PixRequester::null();
        delete this;
        requester->onRequestError(code, copy.c_str());
    }

private:
    const WChar* taskName_;
    u64* out_;
    StringId requesterName_;
    PixTaskRequest* inner_ = nullptr;
    PixRequester* requester_ = nullptr;
};

class TnsUpdateTask final : public PixTaskRequest, public PixTnsUpdateRequester
{
public:
    // The counterpart of TnsSingleTask for registrations. There is no result to write, so the
    // outcome is just forwarded to the PixRequester.
    explicit TnsUpdateTask(const WChar* name)
    {
        WChar text[kText + 64];
        SnprintfU(text, ZAMTA_ARRAY_COUNT(text), u"TnsAddNameToOidRequesterTask:%s", name != nullptr ? name : u"");
        name_ = GetStringId(text);
    }
    void setInner(PixTaskRequest* inner) { inner_ = inner; }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"%s", name_.chars());
        return buffer.text();
    }
    void startRequest() override { inner_->startRequest(); }
    void cancelRequest() override
    {
        inner_->cancelRequest();
        delete this;
    }
    void onTnsUpdateComplete(PixTaskRequest*) override
    {
        PixRequester* requester = requester_ != nullptr ? requester_ : PixRequester::null();
        delete this;
        requester->onRequestComplete();
    }
    void onTnsUpdateError(PixTaskRequest*, int code, const WChar* text) override
    {
        const std::u16string copy(text);
        PixRequester* requester = requester_ != nullptr ? requester_ : PixRequester::null();
        delete this;
        requester->onRequestError(code, copy.c_str());
    }

private:
    StringId name_;
    PixTaskRequest* inner_ = nullptr;
    PixRequester* requester_ = nullptr;
};

// Host class poll.
class TnsHostClassPoll final : public PixDisposable, public PixTnsSetResultRequester
{
public:
    // resolver, queue and user are kept as plain pointers and must outlive the poll. The first
    // round starts right here, so the user may be told of hosts before NewTnsHostClassPoll has
    // returned.
    TnsHostClassPoll(PixTnsResolver* resolver, PiEventQueue* queue, double period, const StringId& service,
                     PixAddressSetUser* user)
        : resolver_(resolver), period_(period), service_(service), user_(user), timer_(queue, this)
    {
        poll();
    }
    void deleteMe() override
    {
        // The timer and a running lookup both hold a pointer to this object, so both must be
        // stopped before the delete.
        timer_.cancel();
        if (lookup_ != nullptr)
            lookup_->cancelRequest();
        delete this;
    }
    void onTnsHostAddr(PixTaskRequest*, HostAddr host) override
    {
        // A known host is marked as seen and not reported again, which also covers a host that
        // appears twice in one answer.
        for (auto& known : hosts_) {
            if (known.first == host) {
                known.second = true;
                return;
            }
        }
        hosts_.push_back({host, true});
        user_->onAddressAdded(host);
    }
    void onTnsComplete(PixTaskRequest*) override
    {
        lookup_ = nullptr;
        // Hosts still unmarked were missing from the whole answer. With a and b known and an
        // answer of b and c, c is added on arrival and a is removed here. i stands still after an
        // erase because the next entry moves into its place.
        for (size_t i = 0; i < hosts_.size();) {
            if (!hosts_[i].second) {
                const HostAddr gone = hosts_[i].first;
                hosts_.erase(hosts_.begin() + static_cast<long>(i));
                user_->onAddressRemoved(gone);
            } else {
                ++i;
            }
        }
    }
    StringId requesterName() override { return GetStringId(u"TnsHostClassPoll"); }
    void onTnsError(PixTaskRequest*, int, const WChar* text) override
    {
        // A failed round removes no host: those not seen stay known, and the next round marks them
        // afresh.
        lookup_ = nullptr;
        ZLOG(sLog, 3, u"TnsHostClassPoll::onTnsError errorString '%s'.\n", text);
    }

private:
    void poll()
    {
        // Scheduled first, so the next round comes even when this one is skipped or its lookup
        // fails.
        timer_.schedule(period_, &TnsHostClassPoll::poll);
        // A lookup slower than the period is left to finish. Clearing the marks under it would
        // make hosts it has already reported look gone.
        if (lookup_ != nullptr)
            return;
        for (auto& known : hosts_)
            known.second = false;
        lookup_ = resolver_->newTnsServiceToSetHostAddrsRequest(service_.chars(), this);
        // lookup_ is set before the start, because an answer inside startRequest clears it;
        // setting it afterwards would leave a stale pointer.
        PixTaskRequest* started = lookup_;
        started->startRequest();
    }

    PixTnsResolver* resolver_;
    double period_;
    StringId service_;
    PixAddressSetUser* user_;
    EventHelper<TnsHostClassPoll> timer_;
    PixTaskRequest* lookup_ = nullptr;
    std::vector<std::pair<HostAddr, bool>> hosts_;
};

} // namespace

PoxTnsResolver1* NewTnsResolver1() { return ZAMTA_NEW_TAG("TnsResolver1", SystemNew, false) TnsResolver1(); }

void TnsOidHomeLookupName(u64 oid, WChar* out, int capacity)
{
    // The ids of a block of 10000 share one home: 1230456 / 10000 is 123, which gives "123.23.oh".
    // A one-digit quotient gets a 0 as its tens digit, so 50000 gives "5.05.oh".
    WChar digits[32];
    SnprintfU(digits, ZAMTA_ARRAY_COUNT(digits), u"%llu", static_cast<unsigned long long>(oid / 10000));
    const size_t n = WcslenU(digits);
    const WChar tens = n >= 2 ? digits[n - 2] : u'0';
    SnprintfU(out, static_cast<size_t>(capacity), u"%s.%c%c.oh", digits, tens, digits[n - 1]);
}

void TnsOidHomeRegistrationName(u64 oid, WChar* out, int capacity)
{
    // Takes the number undivided: 123 gives "123.23.oh", the name that TnsOidHomeLookupName makes
    // for ids 1230000 to 1239999.
    SnprintfU(out, static_cast<size_t>(capacity), u"%llu.%llu%llu.oh", static_cast<unsigned long long>(oid),
              static_cast<unsigned long long>(oid / 10 % 10), static_cast<unsigned long long>(oid % 10));
}

void TnsNameWithTypeName(const WChar* name, const WChar* nameType, bool encode, WChar* out, int capacity)
{
    WChar lower[kText];
    CopyLower(lower, kText, name);
    WChar text[kText];
    if (encode)
        TnsAlphanumericEncode(text, kText, lower, 0);
    else
        CopyLower(text, kText, lower);
    // The middle label is the last character after encoding: "Fido" of type "Pet" gives
    // "fido.o.pet", and "ab." encoded gives "ab-b.b.pet". An empty name gets a - there.
    const size_t n = WcslenU(text);
    const WChar last = n > 0 ? text[n - 1] : u'-';
    WChar type[kText];
    CopyLower(type, kText, nameType);
    SnprintfU(out, static_cast<size_t>(capacity), u"%s.%c.%s", text, last, type);
}

PixTaskRequest* NewTnsServerToHostAddrTask(PixTnsResolver* resolver, const WChar* role, u64* out)
{
    // The task has to exist first, because the inner request takes it as its requester. The caller
    // receives the task unstarted, and out must stay valid until it reports or is cancelled.
    auto* task = ZAMTA_NEW_TAG("TnsSynAdapter", SystemNew, false)
        TnsSingleTask(u"TnsServerToHostAddrRequesterTask", u"TnsSynAdapter:%s", role, out);
    task->setInner(resolver->newTnsServerToHostAddrRequest(role, task));
    return task;
}

PixTaskRequest* NewTnsServerTypeToHostAddrTask(PixTnsResolver* resolver, const WChar* type, u64* out)
{
    auto* task = ZAMTA_NEW_TAG("TnsSynAdapter", SystemNew, false)
        TnsSingleTask(u"TnsServerTypeToHostAddrRequesterTask", u"TnsSynAdapter:%s", type, out);
    task->setInner(resolver->newTnsServerTypeToHostAddrRequest(type, task));
    return task;
}

PixTaskRequest* NewTnsResolveNameToOidTask(PixTnsResolver* resolver, const WChar* name, const WChar* nameType, u64* out,
                                           bool encode)
{
    auto* task = ZAMTA_NEW_TAG("TnsResolveNameToOidRequesterTask", SystemNew, false)
        TnsSingleTask(u"TnsResolveNameToOidRequesterTask", u"TnsResolveNameToOidRequesterTask:%s", name, out);
    // The object id arrives through the same callback as a host address, so TnsSingleTask serves
    // here too.
    task->setInner(resolver->newTnsNameToOidRequest(name, nameType, task, encode));
    return task;
}

PixTaskRequest* NewTnsAddNameToOidTask(PixTnsUpdater* updater, const WChar* name, const WChar* nameType, u64 oid,
                                       u32 lifetime, bool encode)
{
    auto* task = ZAMTA_NEW_TAG("TnsAddNameToOidRequesterTask", SystemNew, false) TnsUpdateTask(name);
    task->setInner(updater->newTnsAddNameToOidRequest(name, nameType, oid, task, lifetime, encode));
    return task;
}

PixDisposable* NewTnsHostClassPoll(PixTnsResolver* resolver, PiEventQueue* queue, double period,
                                   const StringId& service, PixAddressSetUser* user)
{
    return ZAMTA_NEW_TAG("TnsHostClassPoll", SystemNew, false)
        TnsHostClassPoll(resolver, queue, period, service, user);
}
