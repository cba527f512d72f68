// The performance reporter on a virtual clock with a scripted health monitor and fact sender.
#include "Client/ClientPerfReporter.h"

#include "ClientHealth/ClientHealthTags.h"
#include "ClientHealth/PoxClientHealthMonitor.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "TxmlSources/PoXmlElement.h"
#include "VirtualQueue.h"
#include "ZamtaCore/PixClientLoginManager.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Checks how performance counters become a short text and when that text is sent. The reporter
// reads the "perf" channel of the health monitor, takes the change of a counter since the last
// report, compresses it to a code from 0 to 63 and writes it as one character. The doubles below
// supply the counters, the login and the fact sender through the environment. The login starts and
// stops the reports, and the virtual clock spaces them.
TEST(ClientPerfCompressTest, ChangesCompressToHalfOctaves)
{
    struct Case
    {
        u32 change;
        int code;
        WChar encoded;
    };
    // From 3 up, these codes are twice the position of the highest set bit plus the bit below it.
    // 6 is binary 110, so 2*2+1 = 5; 1000 has its top bit at 9 and the next one set, so 19. The
    // largest u32 gives 2*31+1 = 63, which still fits one character of the base64 alphabet.
    for (const Case& c : {Case{0, 0, u'A'}, Case{3, 3, u'D'}, Case{4, 4, u'E'}, Case{5, 4, u'E'}, Case{6, 5, u'F'},
                          Case{7, 5, u'F'}, Case{8, 6, u'G'}, Case{1000, 19, u'T'}, Case{0xFFFFFFFFu, 63, u'/'}}) {
        EXPECT_EQ(ClientPerfCompress(c.change), c.code) << c.change;
        EXPECT_EQ(ClientPerfEncode(c.code), c.encoded) << c.change;
    }
}

// The "perf" channel with the values the test sets, by path ("g/fm" = 5).
struct ScriptedMonitor final : PixClientHealthMonitor
{
    void addUser(PixClientHealthMonitorUser*) override {}
    void removeUser(PixClientHealthMonitorUser*) override {}
    void addXmlProvider(PixClientHealthXmlProvider*) override {}
    void removeXmlProvider(PixClientHealthXmlProvider*) override {}
    int queryClientHealth(const WChar* channel, PoXmlElement* holder) override
    {
        // A nonzero return means the channel is unknown; the holder is then left untouched.
        if (std::u16string(channel) != u"perf")
            return 1;
        holder->setTag(u"perf");
        for (const auto& [path, value] : values) {
            PoXmlElement* at = holder;
            size_t start = 0;
            // Walks one tag per turn. For "g/fm" start goes 0, 2, 5: the last tag ends at the
            // path's length, and start then passes it and ends the loop.
            while (start <= path.size()) {
                size_t slash = path.find(u'/', start);
                if (slash == std::u16string::npos)
                    slash = path.size();
                const std::u16string tag = path.substr(start, slash - start);
                // An element already made for an earlier path is reused, so "z/o" and "z/sd" end
                // up under a single z.
                PoXmlElement* next = at->nthTagElement(tag.c_str(), 0);
                if (next == nullptr) {
                    next = NewXmlElement_(__FILE__, __LINE__);
                    next->setTag(tag.c_str());
                    at->appendChild(next);
                }
                at = next;
                start = slash + 1;
            }
            at->setFormattedValue(u"%u", value);
        }
        return 0;
    }
    // Read afresh at each query, so a test changes the next report by changing an entry.
    std::map<std::u16string, unsigned> values;
};

struct LoginDouble final : PixClientLoginManager
{
    void doLogout() override {}
    // Remembers the notify but does not call it, so the test decides when a login is seen. The
    // returned 5 is what the reporter has to hand back on removal.
    unsigned addClientLoginNotify(PiClientLoginNotify* n) override
    {
        notify = n;
        return 5;
    }
    void removeClientLoginNotify(unsigned registration) override { removed = registration; }
    void showExitDialog() override {}
    PiClientLoginNotify* notify = nullptr;
    unsigned removed = 0;
};

struct Facts final : PixDataWarehouseFactSender
{
    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override {}
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float*, double, PoxHttpQuery* query) override
    {
        // Expects a query that carries an "s" value, the encoded counters; there is no fallback
        // for a fact without one.
        sent.push_back({type->factCode, doid, query->value(u"s")});
    }
    struct Fact
    {
        u32 code;
        u64 doid;
        std::u16string s;
    };
    std::vector<Fact> sent;
};

TEST(ClientPerfReporterTest, OneFactPer300SecondsWhileLoggedIn)
{
    VirtualQueue vq;
    ScriptedMonitor monitor;
    LoginDouble login;
    Facts facts;
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    // The monitor, the queue, the login manager and the fact sender are in place before the
    // reporter gets the environment and starts operating.
    env->setVariable(ClientHealthMonitorEnvName, static_cast<PixClientHealthMonitor*>(&monitor));
    env->setVariable(EventQueueEnvName, vq.queue());
    SetClientLoginManager(env, &login);
    SetDataWarehouseFactSender(env, &facts);
    PoxClientPerfReporter* reporter = NewClientPerfReporter();
    reporter->setEnvironment(env);
    reporter->setRunMode(RunModeOperating);
    ASSERT_NE(login.notify, nullptr);

    monitor.values = {{u"g/fm", 1000}, {u"z/o", 5}, {u"p/r/p/x", 3}, {u"z/sd", 8}};
    login.notify->onLoginDoidChange(42, u"ann", 0);
    // The first report is due at login, without waiting for a period to pass.
    vq.advance(0);
    ASSERT_EQ(facts.sent.size(), 1u);
    EXPECT_EQ(facts.sent[0].code, 302u);
    EXPECT_EQ(facts.sent[0].doid, 42u);
    // g/fm 1000, g/g, z/f, p/r/p/x 3, p/r/o/x, z/c, z/d, p/g, z/o always "/", z/w, z/a, z/p, z/pw, z/sd 8.
    EXPECT_EQ(facts.sent[0].s, u"TAADAAAA/AAAAG");

    // The next report carries the change, not the total: 1004 - 1000 = 4 gives E, and the
    // unchanged counters fall back to A.
    monitor.values[u"g/fm"] = 1004;
    vq.advance(299);
    EXPECT_EQ(facts.sent.size(), 1u);
    vq.advance(1);
    ASSERT_EQ(facts.sent.size(), 2u);
    EXPECT_EQ(facts.sent[1].s, u"EAAAAAAA/AAAAA");

    login.notify->onLoginDoidChange(0, u"", 0);
    // Three full periods pass after the logout, and no fact is sent.
    vq.advance(900);
    EXPECT_EQ(facts.sent.size(), 2u);

    // Leaving the operating mode gives back the registration, before the reporter is deleted.
    reporter->setRunMode(RunModeFrozen);
    EXPECT_EQ(login.removed, 5u);
    reporter->deleteMe();
    store->deleteMe();
}

}  // namespace
