// The name service over an in-memory DNS (resolver and updater answering from one table on a
// virtual event queue), and once over the UDP resolver against dnsmasq.
#include "PeerSkip.h"
#include "Tns/PixTnsResolver.h"
#include "Tns/TnsHttpResolver.h"

#include "../../Dns/test/DnsPeers.h"
#include "Dns/PoxUdpDnsResolver.h"
#include "EventApi/PiEventQueue.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::string Narrow(const WChar* text) { return DnsNarrow(text); }

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Records by (name, type); A records may hold several values. Answers arrive 0.01 s after start.
class FakeDns final : public PiDnsResolver, public PiDnsUpdater
{
public:
    explicit FakeDns(PiEventQueue* queue) : queue_(queue) {}

    void set(const std::string& name, int type, std::vector<std::string> values) { records[{name, type}] = values; }

    PixRequest* newSingleResultDnsRequest(const WChar* name, PiDnsSingleResultRequester* requester, int type) override
    {
        auto* r = new Lookup(this, Narrow(name), type);
        r->single = requester;
        return r;
    }
    PixRequest* newSetResultDnsRequest(const WChar* name, PiDnsSetResultRequester* requester) override
    {
        auto* r = new Lookup(this, Narrow(name), DnsTypeA);
        r->set = requester;
        return r;
    }
    PixRequest* newAddDnsRecordRequest(const WChar* name, const WChar* value, int type, u32 lifetime,
                                       PiDnsUpdateRequester* requester) override
    {
        lifetimes.push_back(lifetime);
        return new Update(this, true, Narrow(name), Narrow(value), type, requester);
    }
    PixRequest* newRemoveDnsCnameRecordRequest(const WChar* name, const WChar* value, int type,
                                               PiDnsUpdateRequester* requester) override
    {
        return new Update(this, false, Narrow(name), Narrow(value), type, requester);
    }

    std::map<std::pair<std::string, int>, std::vector<std::string>> records;
    std::vector<std::pair<std::string, int>> asked;
    std::vector<u32> lifetimes;
    int pending = 0;

private:
    struct Lookup final : PixRequest, PiEventHandler
    {
        Lookup(FakeDns* dns, std::string name, int type) : dns(dns), asked(std::move(name)), type(type) {}
        void startRequest() override
        {
            dns->asked.push_back({asked, type});
            ++dns->pending;
            event = dns->queue_->addEventWithDelay(this, 0.01);
        }
        void cancelRequest() override
        {
            if (event != 0) {
                dns->queue_->removeEvent(event);
                --dns->pending;
            }
            delete this;
        }
        Name name() override { return Name(u"FakeLookup"); }
        void onEvent(unsigned) override
        {
            event = 0;
            --dns->pending;
            const auto found = dns->records.find({asked, type});
            if (found == dns->records.end() || found->second.empty()) {
                const std::u16string text = u"Server said name did not exist: " + Wide(asked);
                if (set != nullptr)
                    set->onDnsError(this, 3, text.c_str());
                else
                    single->onDnsError(this, 3, text.c_str());
            } else if (set != nullptr) {
                for (const std::string& v : found->second)
                    set->onDnsAddress(this, ParseInetAddr(Wide(v).c_str()));
                set->onDnsComplete(this);
            } else {
                single->onDnsResult(this, Wide(found->second.front()).c_str());
            }
            delete this;
        }
        FakeDns* dns;
        std::string asked;
        int type;
        PiDnsSingleResultRequester* single = nullptr;
        PiDnsSetResultRequester* set = nullptr;
        unsigned event = 0;
    };
    struct Update final : PixRequest
    {
        Update(FakeDns* dns, bool add, std::string name, std::string value, int type, PiDnsUpdateRequester* requester)
            : dns(dns), add(add), name(std::move(name)), value(std::move(value)), type(type), requester(requester)
        {
        }
        void startRequest() override
        {
            auto& values = dns->records[{name, type}];
            int kind = 0;
            if (add && type == DnsTypeCname && !values.empty())
                kind = values.front() == value ? 0 : 2;
            else if (add && (values.empty() || type == DnsTypeA))
                values.push_back(value);
            else if (!add) {
                const auto at = std::find(values.begin(), values.end(), value);
                if (at == values.end())
                    kind = 4;
                else
                    values.erase(at);
            }
            if (kind == 0)
                requester->onDnsUpdateComplete(this);
            else
                requester->onDnsUpdateError(this, kind, u"update refused");
            delete this;
        }
        void cancelRequest() override { delete this; }
        FakeDns* dns;
        bool add;
        std::string name;
        std::string value;
        int type;
        PiDnsUpdateRequester* requester;
    };

    PiEventQueue* queue_;
};

struct Outcome final : PixTnsSingleResultRequester, PixTnsSetResultRequester, PixTnsRoleIdSetRequester,
                       PixTnsUpdateRequester, PixRequester
{
    void onTnsServerToHostAddrResult(PixTaskRequest*, u64 r) override
    {
        ++reports;
        result = r;
    }
    StringId requesterName() override { return GetStringId(u"TestOutcome"); }
    void onTnsError(PixTaskRequest*, int c, const WChar* text) override { error(c, text); }
    void onTnsHostAddr(PixTaskRequest*, HostAddr host) override { hosts.push_back(host); }
    void onTnsComplete(PixTaskRequest*) override { ++reports; }
    void onTnsRoleId(PixTaskRequest*, HostId id) override { roleIds.push_back(id); }
    void onTnsUpdateComplete(PixTaskRequest*) override { ++reports; }
    void onTnsUpdateError(PixTaskRequest*, int c, const WChar* text) override { error(c, text); }
    void onRequestComplete() override { ++reports; }
    void onRequestError(int c, const WChar* text) override { error(c, text); }
    void error(int c, const WChar* text)
    {
        ++reports;
        code = c;
        message = Narrow(text);
    }
    int reports = 0;
    u64 result = 0;
    int code = 0;
    std::string message;
    std::vector<HostAddr> hosts;
    std::vector<HostId> roleIds;
};

HostAddr Host(u8 a, u8 b, u8 c, u8 d, u16 port) { return MakeHostAddr(MakeInetAddr(a, b, c, d), InetPortToNet(port)); }

class TnsResolverTest : public ::testing::Test
{
protected:
    TnsResolverTest() : dns(queue.queue())
    {
        tns = NewTnsResolver1();
        tns->setDnsResolver(&dns);
        tns->setDnsUpdater(&dns);
        tns->setRunMode(RunModeOperating);
        resolver = tns->tnsResolver();
        updater = tns->tnsUpdater();
        dns.set("avman12:srv", DnsTypeSrv, {"asset12:9000"});
        dns.set("asset12", DnsTypeA, {"192.168.1.12"});
        dns.set("avman13:srv", DnsTypeSrv, {"asset13:9001"});
        dns.set("asset13", DnsTypeA, {"192.168.1.13"});
    }
    ~TnsResolverTest() override
    {
        tns->setRunMode(RunModeReboot);
        tns->deleteMe();
    }
    // Starts the request and runs the queue until it reported (or 10 virtual seconds).
    void run(PixTaskRequest* request, Outcome& outcome)
    {
        request->setRequester(&outcome);
        request->startRequest();
        for (int i = 0; i < 100 && outcome.reports == 0; ++i)
            queue.advance(0.1);
        EXPECT_EQ(outcome.reports, 1);
        EXPECT_EQ(dns.pending, 0);
    }

    // Runs the chained lookups that fall due within the next second.
    void settle()
    {
        for (int i = 0; i < 20; ++i)
            queue.advance(0.05);
    }

    VirtualQueue queue;
    FakeDns dns;
    PoxTnsResolver1* tns;
    PixTnsResolver* resolver;
    PixTnsUpdater* updater;
};

TEST(TnsNames, LookupAndRegistrationNames)
{
    WChar out[64];
    const struct {
        u64 oid;
        const WChar* lookup;
        const WChar* registration;
    } oids[] = {
        {7, u"0.00.oh", u"7.07.oh"},
        {1230000, u"123.23.oh", u"1230000.00.oh"},
        {1239999, u"123.23.oh", u"1239999.99.oh"},
        {123, u"0.00.oh", u"123.23.oh"},
        {90000, u"9.09.oh", u"90000.00.oh"},
    };
    for (const auto& o : oids) {
        TnsOidHomeLookupName(o.oid, out, 64);
        EXPECT_EQ(std::u16string(out), o.lookup);
        TnsOidHomeRegistrationName(o.oid, out, 64);
        EXPECT_EQ(std::u16string(out), o.registration);
    }
    TnsNameWithTypeName(u"Bob", u"AV", true, out, 64);
    EXPECT_EQ(std::u16string(out), u"bob.b.av");
    TnsNameWithTypeName(u"bob0", u"av", true, out, 64);
    EXPECT_EQ(std::u16string(out), u"bob-e.e.av");
    TnsNameWithTypeName(u"a b", u"av", false, out, 64);
    EXPECT_EQ(std::u16string(out), u"a b.b.av");
}

TEST_F(TnsResolverTest, RoleToHostAddrThroughSrvThenA)
{
    Outcome outcome;
    run(resolver->newTnsServerToHostAddrRequest(u"AVMAN12:srv", &outcome), outcome);
    EXPECT_EQ(outcome.result, Host(192, 168, 1, 12, 9000));
    EXPECT_EQ(dns.asked, (std::vector<std::pair<std::string, int>>{{"avman12:srv", 33}, {"asset12", 1}}));

    HostAddr host = 0;
    Outcome byId;
    run(resolver->newRoleIdToHostAddrRequest(AvmanHostId(13), &host), byId);
    EXPECT_EQ(byId.code, 0);
    EXPECT_EQ(host, Host(192, 168, 1, 13, 9001));
}

TEST_F(TnsResolverTest, BadAnswersAndDnsErrors)
{
    dns.set("nocolon:srv", DnsTypeSrv, {"justahost"});
    dns.set("noport:srv", DnsTypeSrv, {"host:"});
    dns.set("badaddr:srv", DnsTypeSrv, {"weird:80"});
    dns.set("weird", DnsTypeA, {"not.an.address"});
    dns.set("zeroport:srv", DnsTypeSrv, {"asset12:0"});
    const struct {
        const WChar* role;
        int code;
        const char* text;
    } cases[] = {
        {u"nocolon:srv", 4, "Bad asset identifier/port combo from server"},
        {u"noport:srv", 4, "Bad port in the identifier/port combo from server"},
        {u"badaddr:srv", 4, "No Inet addr for an asset"},
        {u"zeroport:srv", 4, "InetAddr and port do not combine to form a valid hostAddr"},
        {u"missing:srv", 3, "Tns encountered an error during dns request: Server said name did not exist: missing:srv"},
        {u"", 4, "No role given in role to asset identifier lookup"},
    };
    for (const auto& c : cases) {
        Outcome outcome;
        run(resolver->newTnsServerToHostAddrRequest(c.role, &outcome), outcome);
        EXPECT_EQ(outcome.code, c.code) << Narrow(c.role);
        EXPECT_EQ(outcome.message, c.text);
    }
    // Through an adapter: the out value is 0 and the error is forwarded.
    u64 out = 99;
    Outcome task;
    run(NewTnsServerToHostAddrTask(resolver, u"nocolon:srv", &out), task);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(task.code, 4);
    Outcome good;
    run(NewTnsServerToHostAddrTask(resolver, u"avman12:srv", &out), good);
    EXPECT_EQ(good.code, 0);
    EXPECT_EQ(out, Host(192, 168, 1, 12, 9000));
}

TEST_F(TnsResolverTest, TranslatesPrivateAnswersAndReversesThem)
{
    const InetAddr translation = MakeInetAddr(203, 0, 113, 9);
    resolver->setTranslationAddr(translation);
    EXPECT_EQ(resolver->translationAddr(), translation);
    dns.set("avman5:srv", DnsTypeSrv, {"inner5:9000"});
    dns.set("inner5", DnsTypeA, {"10.0.0.5"});
    Outcome outcome;
    run(resolver->newTnsServerToHostAddrRequest(u"avman5:srv", &outcome), outcome);
    EXPECT_EQ(outcome.result, MakeHostAddr(translation, InetPortToNet(9000)));
    // Outside 10.0.0.0/24: no translation.
    Outcome plain;
    run(resolver->newTnsServerToHostAddrRequest(u"avman12:srv", &plain), plain);
    EXPECT_EQ(plain.result, Host(192, 168, 1, 12, 9000));

    // The reverse lookup of the translated address asks for the remembered one.
    dns.set("5_0_0_10_9000.5.role", DnsTypeA, {"0.0.0.12"});
    HostId id = 0;
    Outcome reverse;
    run(resolver->newHostAddrToRoleIdRequest(MakeHostAddr(translation, InetPortToNet(9000)), &id), reverse);
    EXPECT_EQ(id, AvmanHostId(12));
    EXPECT_EQ(dns.asked.back().first, "5_0_0_10_9000.5.role");
}

TEST_F(TnsResolverTest, HostAddrToRoleId)
{
    const struct {
        const char* answer;
        HostId id;
        int code;
    } cases[] = {
        {"0.0.0.12", AvmanHostId(12), 0},
        {"1.0.0.12", ZivozHostId(12), 0},
        {"2.0.1.44", ViewServerHostId(300), 0},
        {"0.0.0.0", 0, 4},
        {"99.0.0.1", 0, 4},
        {"bogus", 0, 4},
    };
    const HostAddr host = Host(192, 168, 0, 7, 80);
    for (const auto& c : cases) {
        dns.set("7_0_168_192_80.7.role", DnsTypeA, {c.answer});
        HostId id = 0;
        Outcome outcome;
        run(resolver->newHostAddrToRoleIdRequest(host, &id), outcome);
        EXPECT_EQ(id, c.id) << c.answer;
        EXPECT_EQ(outcome.code, c.code) << c.answer;
    }
}

TEST_F(TnsResolverTest, ObjectHomes)
{
    dns.set("123.23.oh", DnsTypeCname, {"avman12:srv."});
    Outcome outcome;
    run(resolver->newTnsOidToHomeAvManServiceRequest(1234567, &outcome), outcome);
    EXPECT_EQ(outcome.result, Host(192, 168, 1, 12, 9000));
    HostId id = 0;
    Outcome roleId;
    run(resolver->newOidToHomeRoleIdRequest(1234567, &id), roleId);
    EXPECT_EQ(id, AvmanHostId(12));

    dns.set("0.00.oh", DnsTypeCname, {"nonsense"});
    Outcome bad;
    run(resolver->newOidToHomeRoleIdRequest(7, &id), bad);
    EXPECT_EQ(bad.code, 6);
    EXPECT_EQ(bad.message, "Could not parse role string 'nonsense'");
}

TEST_F(TnsResolverTest, HomeRegistrationRoundTrip)
{
    // A home is registered under the id itself and looked up under the id divided by 10000: the
    // registration of 123 serves the ids 1230000 to 1239999.
    Outcome added;
    run(updater->newTnsAddOidHomeRequest(123, u"AVMAN12:srv"), added);
    EXPECT_EQ(added.code, 0);
    EXPECT_EQ(dns.lifetimes.back(), TnsDefaultLifetime);
    for (u64 oid : {1230000ull, 1234567ull, 1239999ull}) {
        HostId id = 0;
        Outcome found;
        run(resolver->newOidToHomeRoleIdRequest(oid, &id), found);
        EXPECT_EQ(id, AvmanHostId(12)) << oid;
    }
    for (u64 oid : {123ull, 1229999ull, 1240000ull}) {
        HostId id = 0;
        Outcome missing;
        run(resolver->newOidToHomeRoleIdRequest(oid, &id), missing);
        EXPECT_EQ(missing.code, 3) << oid;
    }
}

TEST_F(TnsResolverTest, NameRegistrationsRoundTrip)
{
    Outcome added;
    run(updater->newTnsAddNameToOidRequest(u"Bob", u"av", 12345, &added, 600, true), added);
    EXPECT_EQ(added.code, 0);
    EXPECT_EQ((dns.records[{"bob.b.av", DnsTypeCname}]), (std::vector<std::string>{"12345"}));
    EXPECT_EQ(dns.lifetimes.back(), 600u);
    u64 oid = 0;
    Outcome found;
    run(NewTnsResolveNameToOidTask(resolver, u"BOB", u"av", &oid, true), found);
    EXPECT_EQ(oid, 12345u);
    // Registering again with another id: the name exists (update kind 2 is Tns code 1).
    Outcome again;
    run(updater->newTnsAddNameToOidRequest(u"bob", u"av", 999, &again, 600, true), again);
    EXPECT_EQ(again.code, 1);
    // Removing with a wrong id: kind 4 is Tns code 3.
    Outcome wrong;
    run(updater->newTnsRemoveNameToOidRequest(u"bob", u"av", 999, &wrong, true), wrong);
    EXPECT_EQ(wrong.code, 3);
    Outcome removed;
    run(updater->newTnsRemoveNameToOidRequest(u"bob", u"av", 12345, &removed, true), removed);
    EXPECT_EQ(removed.code, 0);
    Outcome gone;
    run(resolver->newTnsNameToOidRequest(u"bob", u"av", &gone, true), gone);
    EXPECT_EQ(gone.code, 3);

    Outcome named;
    run(updater->newTnsAddNameToNameRequest(u"Alice Cooper", u"nick", nullptr, u"Some Target/0", 60), named);
    EXPECT_EQ(named.code, 0);
    WChar out[64] = u"#";
    Outcome target;
    run(resolver->newTnsNameToNameRequest(u"alice cooper", u"nick", nullptr, out, 63), target);
    EXPECT_EQ(target.code, 0);
    EXPECT_EQ(std::u16string(out), u"some target/0");

    Outcome role;
    run(updater->newTnsAddRoleIdRequest(u"Front", u"zivoz7:srv", &role, 60), role);
    EXPECT_EQ((dns.records[{"front", DnsTypeA}]), (std::vector<std::string>{"1.0.0.7"}));
    Outcome badRole;
    run(updater->newTnsAddRoleIdRequest(u"front", u"nothing", &badRole, 60), badRole);
    EXPECT_EQ(badRole.code, 6);

    Outcome missingType;
    run(resolver->newTnsNameToOidRequest(u"bob", u"", &missingType, true), missingType);
    EXPECT_EQ(missingType.message, "No name type given in name to oid lookup");
}

TEST_F(TnsResolverTest, ServiceLookups)
{
    dns.set("avman", DnsTypeA, {"0.0.0.12", "3.0.0.13", "7.7.7.7"});
    Outcome set;
    run(resolver->newTnsServiceToSetHostAddrsRequest(u"avman", &set), set);
    // Newest first: 7.7.7.7 reads as webapp 460551, which has no SRV record; that error ends the request.
    EXPECT_EQ(set.code, 3);
    dns.set("avman", DnsTypeA, {"0.0.0.12", "3.0.0.13"});
    Outcome ok;
    run(resolver->newTnsServiceToSetHostAddrsRequest(u"avman", &ok), ok);
    EXPECT_EQ(ok.code, 0);
    EXPECT_EQ(ok.hosts, (std::vector<HostAddr>{Host(192, 168, 1, 13, 9001), Host(192, 168, 1, 12, 9000)}));

    Outcome ids;
    run(resolver->newTnsServiceToRoleIdsRequest(u"avman", &ids), ids);
    EXPECT_EQ(ids.roleIds, (std::vector<HostId>{AvmanHostId(12), AvmanHostId(13)}));

    u64 host = 0;
    Outcome type;
    run(NewTnsServerTypeToHostAddrTask(resolver, u"avman", &host), type);
    EXPECT_EQ(host, Host(192, 168, 1, 12, 9000));

    Outcome none;
    run(resolver->newTnsServiceToSetHostAddrsRequest(u"nobody", &none), none);
    EXPECT_EQ(none.code, 3);
    EXPECT_EQ(none.message.rfind("TnsServiceRequester1::onDnsError '", 0), 0u);
}

TEST_F(TnsResolverTest, CancelledRequestsReportNothing)
{
    Outcome outcome;
    PixTaskRequest* request = resolver->newTnsServerToHostAddrRequest(u"avman12:srv", &outcome);
    request->startRequest();
    queue.advance(0.011);
    EXPECT_EQ(dns.pending, 1);
    request->cancelRequest();
    EXPECT_EQ(dns.pending, 0);
    queue.advance(1.0);
    EXPECT_EQ(outcome.reports, 0);
}


class HttpUser final : public PixHttpResolveUser
{
public:
    void onHttpResolved(u64 host) override
    {
        ++reports;
        result = host;
    }
    void onHttpResolveError(const WChar* text) override
    {
        ++reports;
        error = Narrow(text);
    }
    int reports = 0;
    u64 result = 0;
    std::string error;
};

TEST_F(TnsResolverTest, AnswersTheHttpClientsLookups)
{
    dns.set("avman", DnsTypeA, {"0.0.0.13"});
    PoxTnsHttpResolver* http = NewTnsHttpResolver(resolver, &dns);
    const struct {
        int kind;
        const WChar* name;
        HostAddr host;
    } cases[] = {
        {HttpLookupServer, u"avman12:srv", Host(192, 168, 1, 12, 9000)},
        {HttpLookupServerType, u"avman", Host(192, 168, 1, 13, 9001)},
        {HttpLookupDnsA, u"asset12", MakeHostAddr(MakeInetAddr(192, 168, 1, 12), 0)},
        {HttpLookupDnsA, u"nowhere", 0},
    };
    for (const auto& c : cases) {
        HttpUser user;
        ASSERT_NE(http->lookup(c.kind, c.name, &user), nullptr);
        settle();
        EXPECT_EQ(user.reports, 1);
        EXPECT_EQ(user.result, c.host) << Narrow(c.name);
        EXPECT_EQ(user.error.empty(), c.host != 0) << user.error;
    }
    HttpUser cancelled;
    http->lookup(HttpLookupServer, u"avman12:srv", &cancelled)->cancelLookup();
    settle();
    EXPECT_EQ(cancelled.reports, 0);
    EXPECT_EQ(http->lookup(99, u"avman", &cancelled), nullptr);
    http->deleteMe();
    EXPECT_EQ(dns.pending, 0);
}

class AddressSet final : public PixAddressSetUser
{
public:
    void onAddressAdded(HostAddr host) override { events.push_back({'+', host}); }
    void onAddressRemoved(HostAddr host) override { events.push_back({'-', host}); }
    std::vector<std::pair<char, HostAddr>> events;
};

TEST_F(TnsResolverTest, HostClassPollReportsChanges)
{
    dns.set("avman", DnsTypeA, {"0.0.0.12"});
    AddressSet user;
    PixDisposable* poll = NewTnsHostClassPoll(resolver, queue.queue(), 10.0, GetStringId(u"avman"), &user);
    settle();
    EXPECT_EQ(user.events, (std::vector<std::pair<char, HostAddr>>{{'+', Host(192, 168, 1, 12, 9000)}}));
    dns.set("avman", DnsTypeA, {"0.0.0.12", "0.0.0.13"});
    queue.advance(10.0);
    settle();
    ASSERT_EQ(user.events.size(), 2u);
    EXPECT_EQ(user.events[1], std::make_pair('+', Host(192, 168, 1, 13, 9001)));
    queue.advance(10.0);
    settle();
    EXPECT_EQ(user.events.size(), 2u);
    dns.set("avman", DnsTypeA, {"0.0.0.13"});
    queue.advance(10.0);
    settle();
    ASSERT_EQ(user.events.size(), 3u);
    EXPECT_EQ(user.events[2], std::make_pair('-', Host(192, 168, 1, 12, 9000)));
    // An error leaves the list as it is.
    dns.records.erase({"avman", DnsTypeA});
    queue.advance(10.0);
    settle();
    EXPECT_EQ(user.events.size(), 3u);
    poll->deleteMe();
    queue.advance(30.0);
    EXPECT_EQ(dns.pending, 0);
}

TEST(TnsResolverPeer, RoleToHostAddrAgainstDnsmasq)
{
    if (!DnsmasqPeer::available())
        ZAMTA_SKIP_WITHOUT_PEER("dnsmasq is not installed (tools/zamta deps test)");
    DnsmasqPeer dnsmasq;
    ASSERT_TRUE(dnsmasq.start("local=/test/\nsrv-host=avman12:srv.test,asset12,9000\n"
                              "cname=123.23.oh.test,avman12:srv\n",
                              "10.20.30.40 asset12.test\n"));
    DnsLoop loop;
    PoxUdpDnsResolver* udp = StartUdpResolver(loop, dnsmasq.hostAddr(), u".test");
    PoxTnsResolver1* tns = NewTnsResolver1();
    tns->setDnsResolver(udp->dnsResolver());
    tns->setRunMode(RunModeOperating);

    u64 host = 0;
    Outcome outcome;
    PixTaskRequest* task = NewTnsServerToHostAddrTask(tns->tnsResolver(), u"avman12:srv", &host);
    task->setRequester(&outcome);
    task->startRequest();
    ASSERT_TRUE(loop.runUntil([&] { return outcome.reports > 0; }));
    EXPECT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(host, MakeHostAddr(MakeInetAddr(10, 20, 30, 40), InetPortToNet(9000)));

    Outcome home;
    tns->tnsResolver()->newTnsOidToHomeAvManServiceRequest(1234567, &home)->startRequest();
    ASSERT_TRUE(loop.runUntil([&] { return home.reports > 0; }));
    EXPECT_EQ(home.result, MakeHostAddr(MakeInetAddr(10, 20, 30, 40), InetPortToNet(9000))) << home.message;

    StopComponent(tns);
    StopComponent(udp);
}

} // namespace
