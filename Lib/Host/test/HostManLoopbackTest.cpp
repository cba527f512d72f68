// Two object hosts, each with its own fact receiver on 127.0.0.1 and an ephemeral port: host A
// (server role) holds a TestDob source of truth; host B (client role) holds its clone and raises a
// deve for it, which reaches A's object with B's pilot as sender.
#include "Host/HostMan.h"

#include "Env/PixEnvironment.h"

#include "HostFakes.h"
#include "HostLoopbackNet.h"
#include "TestDob.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Stray gets a clone on B but no object on A, so a deve for it could go no further than A unless A
// relayed it.
constexpr u64 Pilot = 4242;
constexpr u64 Sob = 900;
constexpr u64 Stray = 901;
constexpr u64 Outside = MakeHostAddr(0x0905A8C0u, InetPortToNet(9100));  // 192.168.5.9:9100

// Stands in for the sector connection that feeds B's clones.
struct Connection final : PixDobDupSource
{
    void setDaspDistType(u64, u32, u32) override {}
    void onCcDaspDigestError(u64, u32) override {}
    void onUuVersionError(u64, u32) override {}
    void sendDoidDaspsToSink(u64, PixDobDupSink*, bool) override {}
    void sendDoidDanimsToSink(u64, PixDobDupSink*) override {}
    void sendAllDaspsToSink(PixDobDupSink*, bool) override {}
    // Nothing is kept, but the block handed over still has to be released.
    void replaceDasp(u64, u32, PiTbufBlock* block) override { block->release(TBUF_HERE); }
    PiTbufBlock* getDasp(u64, u32) override { return nullptr; }
};

struct NullSink final : PixDobDupSink
{
    void receiveDup(DobDup dup) override { dup.payload->release(TBUF_HERE); }
    void noteDaspDigest(u64, u32, u32, u64) override {}
    void setDupSource(PixDobDupSource*) override {}
    void resendDasps(u64, bool) override {}
};

std::vector<u8> StaticDasp(u64 ihost) { return TestDobStaticDasp(TestDob::Clide, ihost); }

// A deve raised on one of B's clones is signed with the pilot's key and sent to the host named as
// the pilot's source of truth, here A. A checks the envelope, then delivers the deve to its own
// object or decides whether to relay it. Both hosts share one virtual queue and one socket stack,
// so a single thread drives the two sides and runUntil has to pump both.
class HostManLoopbackTest : public ::testing::Test
{
public:
    HostManLoopbackTest()
    {
        FidEnableFidsInThread();
        // Each host has an environment of its own, so a variable set for B, such as uiTiming, does
        // not reach A.
        henv = NewHashingEnvironment();
        henvB = NewHashingEnvironment();
        // Key bytes and session number must match on both sides, or A refuses what B signs; the
        // refusal cases change A's copy.
        keysA.entries[Pilot] = {std::vector<u8>(16, 0x3C), 9};
        keysB.entries[Pilot] = {std::vector<u8>(16, 0x3C), 9};
        cluster.loopback = true;
        // The receivers start before the hosts, because startHost reads each host's own address,
        // with its ephemeral port, from its receiver.
        manA = startFacts(henv);
        manB = startFacts(henvB);
        a = startHost(u"zivozA", true, manA, &worldA, henv);
        b = startHost(u"uhostB", false, manB, &worldB, henvB);
        a->setClusterAddrValidator(&cluster);
        a->setSessionKeyDirectory(&keysA);
        b->setSessionKeyDirectory(&keysB);
        b->setPilotDoid(Pilot);

        // A holds the sources of truth of the pilot and of the object.
        for (u64 doid : {Pilot, Sob}) {
            auto* o = static_cast<TestDob*>(worldA.newDira(StringId(TestDob::Clide), u"TestDob:a"));
            a->addDira(o, doid, StringId(TestDob::Clide));
        }
        // B holds their clones, fed by a connection whose source of truth is A.
        b->setSectorSourceOfTruth(Pilot, &connection, 2);
        b->setSectorSourceOfTruth(Sob, &connection, 2);
        b->setSectorSourceOfTruth(Stray, &connection, 2);
        // Naming A's address in the static dasp makes A the source of truth for both clones; for
        // the pilot it also decides where B sends its deves.
        for (u64 doid : {Pilot, Sob})
            b->receiveDup(dup(doid, StaticDasp(manA->hostAddr())));
        // A has no record of this doid, so the outside address that A's refusal prints has to come
        // with B's deve.
        b->receiveDup(dup(Stray, StaticDasp(Outside)));
        // Both hosts work off this queue; after these two advances the clones are expected to be
        // operating, which raise() asserts.
        vq.advance(0.01);
        vq.advance(0.01);
    }
    ~HostManLoopbackTest() override
    {
        // Hosts go before the receivers they send through, and receivers before their
        // environments. The queue, worlds, key directories and stack are members, so they outlive
        // all of these.
        delete a;
        delete b;
        manA->deleteMe();
        manB->deleteMe();
        henv->deleteMe();
        henvB->deleteMe();
    }
    PoxFactMan* startFacts(PoxHashingEnvironment* env) { return net.startFacts(env->environment()); }
    HostMan* startHost(const WChar* name, bool server, PoxFactMan* facts, TestWorld* world, PoxHashingEnvironment* env)
    {
        HostMan* h = NewHostMan();
        h->setName(name);
        h->setEnvironment(env->environment());
        h->setEventQueue(vq.queue());
        h->setWorld(world);
        h->setDistributor(&nullSink);
        h->setOwnHostAddress(HostAddrInetAddr(facts->hostAddr()), HostAddrNetPort(facts->hostAddr()));
        h->setServerRole(server);
        h->setNoStartSpacing(true);
        static_cast<PixHostMan*>(h)->setServiceHost(facts);
        EXPECT_EQ(h->serviceHost(), facts);
        // Last, so that the host starts operating with its address, world and service host in
        // place.
        h->setRunMode(RunModeOperating);
        return h;
    }
    // The record code is given outright as 0 instead of being read from the payload; the calls
    // here pass static dasps.
    static DobDup dup(u64 doid, const std::vector<u8>& bytes)
    {
        DobDup d;
        d.doid = doid;
        d.dupType = HostDupDasp;
        d.recordCode = 0;
        d.payload = block(bytes);
        return d;
    }
    bool runUntil(const std::function<bool()>& done) { return net.runUntil(vq, done); }
    // Lets datagrams in flight arrive.
    void settle()
    {
        // Polls the sockets without running queue events. Tests call it after the expected log
        // line, so that a deve accepted by mistake has time to show up before the count is
        // compared.
        for (int i = 0; i < 5; ++i)
            net.stack->poll(0.005);
    }
    TestDob* objectOf(HostMan* h, u64 doid) { return static_cast<TestDob*>(h->findDira(doid)->object()); }
    // B's clone of doid raises a deve.
    void raise(u64 doid, std::vector<u8> bytes)
    {
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
        // wait.
        ASSERT_EQ(b->findDira(doid)->state(), DiraStateOperating);
        EXPECT_TRUE(TestDob::raise(b->findDira(doid)->deveDistributor(), bytes));
    }
    HostLoopbackNet net;
    // Two hosts with their periodic events and every record's poll.
    VirtualQueue vq{1000.0, 256};
    PoxHashingEnvironment* henv = nullptr;
    PoxHashingEnvironment* henvB = nullptr;
    Keys keysA, keysB;
    Cluster cluster;
    Connection connection;
    NullSink nullSink;
    TestWorld worldA, worldB;
    PoxFactMan* manA = nullptr;
    PoxFactMan* manB = nullptr;
    HostMan* a = nullptr;
    HostMan* b = nullptr;
};

}  // namespace

TEST_F(HostManLoopbackTest, ClientCloneDeveReachesTheSourceOfTruthWithThePilotAsSender)
{
    henvB->environment()->setIntegerVariable(StringId(u"uiTiming"), 1);
    // A's step is 5000, so B stamps its deve 4988, the value looked for in the timing page below.
    worldB.step = worldA.step - 12;
    raise(Sob, {40, 0, 0, 7});
    TestDob* object = objectOf(a, Sob);
    ASSERT_TRUE(runUntil([&] { return object->deves.size() == 1; }));
    // The sender is the pilot, although the clone that raised the deve is Sob's.
    EXPECT_EQ(object->deves[0].sender, Pilot);
    EXPECT_EQ(object->deves[0].bytes(), (std::vector<u8>{40, 0, 0, 7}));
    // The clone does not get its own deve back locally; it goes to the source of truth instead.
    EXPECT_TRUE(objectOf(b, Sob)->deves.empty());
    // The client sent the one envelope; the server sent none.
    EXPECT_EQ(static_cast<PixHostMan*>(b)->hostUpdatesSent(), 1u);
    EXPECT_EQ(static_cast<PixHostMan*>(a)->hostUpdatesSent(), 0u);

    const std::string page = pageText(a->deveTimingPage(Pilot));
    EXPECT_NE(page.find("<h1>Deve timing data for doid 4242</h1>"), std::string::npos);
    EXPECT_NE(page.find("<td>5000</td><td>"), std::string::npos);
    EXPECT_NE(page.find("<td>4988</td><td></td>"), std::string::npos);
    // Timing is filed under the pilot who sent the deve, not under its target, so Sob has no rows.
    EXPECT_NE(pageText(a->deveTimingPage(Sob)).find("No timing details available for doid 900.<br>"),
              std::string::npos);
}

TEST_F(HostManLoopbackTest, RefusedEnvelopesAreDroppedWithTheirLines)
{
    // change upsets one condition, send then triggers the envelope, and line is the log text that
    // proves the refusal. Both functions take the fixture as an argument, so the table's lambdas
    // need no captures. An accepted case leaves line empty and sets delivered.
    struct Case
    {
        const char* what;
        std::function<void(HostManLoopbackTest*)> change;
        std::function<void(HostManLoopbackTest*)> send;
        std::u16string line;
        bool delivered;
    };
    auto deve = [](HostManLoopbackTest* t) { t->raise(Sob, {40, 0, 0, 1}); };
    // The two stamp cases fix the limit: 5000 - 301 = 4699 is refused, while 5000 - 300 = 4700 is
    // still accepted.
    const Case cases[] = {
        {"wrong key", [](HostManLoopbackTest* t) { t->keysA.entries[Pilot].first[0] ^= 1; }, deve,
         u"zivozA: onTbufFact: hash doesn't match", false},
        {"stamp 301 steps behind", [](HostManLoopbackTest* t) { t->worldB.step = t->worldA.step - 301; }, deve,
         u"zivozA: onTbufFact: time in the packet 4699, is too far from current time 5000", false},
        {"stamp 300 steps behind", [](HostManLoopbackTest* t) { t->worldB.step = t->worldA.step - 300; }, deve, u"",
         true},
        {"wrong session", [](HostManLoopbackTest* t) { t->keysA.entries[Pilot].second = 43; }, deve,
         u"zivozA: onTbufFact: the session number in the packet is not valid: 9 != 43", false},
        {"trusted form to the client host", [](HostManLoopbackTest*) {},
         [](HostManLoopbackTest* t) {
             // A sends this itself in the form without auth info, so here it is B that refuses and
             // logs.
             t->a->envelope().sendHostDobUpdate(Sob, Pilot, t->manB->hostAddr(), block({40, 0, 0, 2}), HostDupDeve,
                                                 false, false, 0);
         },
         u"uhostB: onTbufFact: no auth info was present in this external deve, dropping", false},
        {"relay outside the cluster", [](HostManLoopbackTest*) {},
         [](HostManLoopbackTest* t) { t->raise(Stray, {40, 0, 0, 3}); },
         u"zivozA: handleHostDobUpdate: not relaying deve for doid 901 to 192.168.5.9:9100 outside the cluster",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read afresh for each case, since the accepted one leaves a deve behind in the object.
        const size_t before = objectOf(a, Sob)->deves.size();
        const auto keys = keysA.entries;
        c.change(this);
        // A new capture for each case, opened before the send, so the count of 1 refers to this
        // envelope alone.
        TestLogCapture log;
        c.send(this);
        if (c.delivered) {
            EXPECT_TRUE(runUntil([&] { return objectOf(a, Sob)->deves.size() == before + 1; }));
        } else {
            // Waiting for the line shows that the envelope arrived and was refused; an unchanged
            // count alone could also mean that it was still on its way.
            EXPECT_TRUE(runUntil([&] { return log.count(c.line) == 1; }));
            settle();
            EXPECT_EQ(objectOf(a, Sob)->deves.size(), before);
        }
        // Undoes whatever the case changed, so the next one starts with matching keys and equal
        // steps.
        keysA.entries = keys;
        worldB.step = worldA.step;
    }

}

// Keeps each datagram it receives and passes it on to A.
struct Tap final : PixRawFactSink
{
    // man and to must be set before the first datagram arrives, because onRawFact passes it on at
    // once.
    PoxFactMan* man = nullptr;
    u64 to = 0;
    std::vector<std::vector<u8>> seen;
    void onRawFact(u64, const WChar*, PoTbuf* datagram) override
    {
        // Puts the two characters that lead a fact with an empty service name in front of the
        // datagram's bytes, so a datagram of 100 bytes is kept and passed on as 102.
        std::vector<u8> bytes{'/', '?'};
        bytes.resize(2 + datagram->length());
        datagram->copyData(0, bytes.data() + 2, datagram->length());
        // The sink disposes of the datagram, so this has to follow the copy.
        datagram->deleteMe(TBUF_HERE);
        seen.push_back(bytes);
        pass(bytes);
    }
    void pass(const std::vector<u8>& bytes)
    {
        HostLoopbackNet::send(man, to, bytes.data(), static_cast<u32>(bytes.size()));
    }
};

TEST_F(HostManLoopbackTest, ReplayedEnvelopeIsRefused)
{
    Tap tap;
    tap.man = startFacts(henv);
    tap.man->addRawFactHandler(u"", &tap);
    tap.to = manA->hostAddr();
    // The pilot's source of truth now answers at the tap.
    b->receiveDup(dup(Pilot, StaticDasp(tap.man->hostAddr())));
    TestDob* object = objectOf(a, Sob);
    raise(Sob, {40, 0, 0, 4});
    ASSERT_TRUE(runUntil([&] { return object->deves.size() == 1; }));
    // With one datagram seen, seen[0] is the envelope whose deve A has just accepted.
    ASSERT_EQ(tap.seen.size(), 1u);
    TestLogCapture log;
    // Sends the same bytes from the same socket, so the key, stamp and session number are still
    // good and the repetition is the one reason left to refuse it.
    tap.pass(tap.seen[0]);
    EXPECT_TRUE(runUntil([&] { return log.count(u"zivozA: onTbufFact: replayed message from 127.0.0.1:") == 1; }));
    settle();
    EXPECT_EQ(object->deves.size(), 1u);
    // The receiver holds a pointer to tap and the fixture doesn't know of it, so it is ended here,
    // before tap goes out of scope.
    tap.man->deleteMe();
}
