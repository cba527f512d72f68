// Facts received and verified by the fact receiver over UDP on 127.0.0.1 (signed datagrams sent
// in batches of 64 from a second socket), the fact MAC alone beside OpenSSL's HMAC-MD5 over the
// same query bytes, and the category manager's leaf and ancestor questions on 5,000 categories.
#include "CategoryManager/PiCategoryManager.h"
#include "DobCluster/PixDobClusterAddrValidator.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiInetStack.h"
#include "Fact/FactDatagram.h"
#include "Fact/PoxFactMan.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Inet/InetUdpSocket.h"
#include "Inet/OsInetPlatform.h"
#include "Inet/PiBsdlikeInetPlatform.h"
#include "Inet/PoBsdlikeInetStack.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaCore/HashFunctions.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Signs one fixed query with a key that a stub key directory also hands out, so a lookup of doid
// 5001 there yields the signing key. Datagrams travel from the sender socket over loopback to the
// fact manager as the stack is polled, and end in a sink whose counts pace the batches and give
// the verified share. The MAC benchmarks use the same sample query without sockets, and the
// category benchmarks question a fixed tree built before timing starts.
const u8 kKey[16] = {0x0b, 0x1c, 0x2d, 0x3e, 0x4f, 0x50, 0x61, 0x72, 0x83, 0x94, 0xa5, 0xb6, 0xc7, 0xd8, 0xe9, 0xfa};

class KeyDirectory final : public PixLoginServiceSessionKeyDirectory
{
public:
    // Returns 0 and fills the outputs for doid 5001 alone; any other doid gets 1 with both outputs
    // untouched. A keyLength of 0 yields the session number only; with any other length the buffer
    // must have room for 16 bytes.
    int sessionKeyAndNumber(u64 doid, u8* key, int keyLength, u32* sessionNumber) override
    {
        if (doid != 5001)
            return 1;
        if (keyLength != 0)
            std::memcpy(key, kKey, 16);
        *sessionNumber = 77;
        return 0;
    }
    void onSessionKeyFailure(u64, u32) override {}
};

class CountingSink final : public PixFactSink
{
public:
    void onFact(const WChar*, u64, const WChar*, PoxHttpQuery* query) override
    {
        // A fact counts as verified only if it still carries authDoid 5001 here; one without it
        // raises received alone and pulls the reported ratio below 1.
        u64 doid = 0;
        if (query->numericValue(u"authDoid", &doid) && doid == 5001)
            ++verified;
        ++received;
    }
    u64 received = 0;
    u64 verified = 0;
};

PoxHttpQuery SampleQuery()
{
    PoxHttpQuery q;
    q.setValue(u"event", u"login", false);
    q.setNumericValue(u"avatar", 1234567, false);
    q.setValue(u"zone", u"plaza north", false);
    q.setNumericValue(u"authDoid", 5001, false);
    return q;
}

void BM_FactManReceiveAndVerify(benchmark::State& state)
{
    PiBsdlikeInetPlatform* platform = NewOsInetPlatform();
    PoBsdlikeInetStack* owner = NewBsdlikeInetStack();
    owner->setPlatform(platform);
    PiInetStack* stack = owner->inetStack();
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    KeyDirectory directory;
    env->setVariable(GetStringId(u"loginServiceSessionKeyDirectory"), &directory, true);
    CountingSink sink;
    PoxFactMan* man = NewFactMan();
    man->setEnvironment(env);
    man->setInetStack(stack);
    // Port 0 lets the system choose a free port, so the real address is read back through
    // hostAddr() before sending.
    man->setHostAddr(MakeHostAddr(InetAddrLoopback, 0));
    man->setRunMode(RunModeOperating);
    man->addFactHandler(u"stats", &sink);
    InetUdpSocket* sender = stack->newUdpSocket();
    sender->bind(InetAddrLoopback, 0);

    PoxHttpQuery q = SampleQuery();
    FactSignQuery(&q, kKey, 77);
    // The first path segment is the name the sink was registered under. The zero pushed afterwards
    // is part of the datagram, because size() does not count a string's own terminator.
    std::string bytes = "/stats/login?" + FactUtf8(q.queryString()) + "\n";
    bytes.push_back('\0');
    const u64 to = man->hostAddr();
    constexpr int kBatch = 64;
    for (auto _ : state) {
        // The goal starts from what has arrived, not from what was sent: with 128 received it is
        // 192. UDP may drop datagrams, so the wait gives up after 10,000 polls instead of hanging.
        const u64 target = sink.received + kBatch;
        for (int i = 0; i < kBatch; ++i)
            sender->udpSocket()->sendDatagram(FactBytesToTbuf(reinterpret_cast<const u8*>(bytes.data()), bytes.size()),
                                              HostAddrInetAddr(to), HostAddrNetPort(to));
        for (int round = 0; round < 10000 && sink.received < target; ++round)
            stack->poll(0.001);
    }
    state.SetItemsProcessed(static_cast<int64_t>(sink.received));
    state.counters["verified"] = static_cast<double>(sink.verified) / static_cast<double>(sink.received ? sink.received : 1);
    sender->deleteMe();
    man->deleteMe();
    henv->deleteMe();
    stack->poll(0.0);
    owner->deleteMe();
    platform->deleteMe();
}

std::string SignedQueryBytes()
{
    PoxHttpQuery q = SampleQuery();
    q.setNumericValue(u"sessionNumber", 77, false);
    return FactUtf8(q.queryString());
}

void BM_FactMac(benchmark::State& state)
{
    PoxHttpQuery q = SampleQuery();
    q.setNumericValue(u"sessionNumber", 77, false);
    for (auto _ : state) {
        std::u16string mac = FactQueryMac(&q, kKey);
        benchmark::DoNotOptimize(mac);
    }
}

void BM_OpenSslHmacMd5OfTheQuery(benchmark::State& state)
{
    const std::string bytes = SignedQueryBytes();
    u8 out[16];
    unsigned len = 0;
    char hex[33];
    for (auto _ : state) {
        HMAC(EVP_md5(), kKey, sizeof kKey, reinterpret_cast<const u8*>(bytes.data()), bytes.size(), out, &len);
        for (int i = 0; i < 16; ++i) {
            static const char digits[] = "0123456789abcdef";
            // High half first: 0x3c gives '3' and 'c'. Sixteen bytes fill places 0 to 31, leaving
            // 32 for the ending zero.
            hex[2 * i] = digits[out[i] >> 4];
            hex[2 * i + 1] = digits[out[i] & 15];
        }
        hex[32] = 0;
        benchmark::DoNotOptimize(hex);
    }
}

// 5,000 categories: a root, 10 top categories, 100 below them, then leaves spread below those.
struct CategoryFixture
{
    CategoryFixture()
    {
        table = new CategoryHash(64);
        add(1, 0);
        for (u64 i = 0; i < 10; ++i)
            add(100 + i, 1);
        for (u64 i = 0; i < 100; ++i)
            add(1000 + i, 100 + i % 10);
        // Leaf 10142 hangs under 1042, which hangs under 102, then 1. The first 89 middle
        // categories get 49 leaves and the other 11 get 48, which brings the total to 5,000.
        for (u64 i = 0; i < 4889; ++i)
            add(10000 + i, 1000 + i % 100);
        manager = NewCategoryManager();
        manager->setCategoryManagerData(&data);
        manager->setRunMode(RunModeOperating);
        // Until this line data.table is null, so numCategories() must not be called during the
        // manager's set-up above.
        data.table = table;
    }
    ~CategoryFixture()
    {
        manager->deleteMe();
        delete table;
    }
    void add(u64 id, u64 parent) { table->emplaceMember(DoidHash(id), id, parent, nullptr, false, 0, StringId()); }

    struct Data final : PixCategoryManagerData
    {
        bool isLoaded() override { return true; }
        double loadTime() override { return 1; }
        void reload() override {}
        u32 numCategories() override { return table->members(); }
        CategoryHash* categoryHash() override { return table; }
        CategoryHash* table = nullptr;
    } data;
    CategoryHash* table;
    PoCategoryManager* manager;
};

void BM_GetChildrenForCategory(benchmark::State& state)
{
    CategoryFixture f;
    u64 i = 0;
    for (auto _ : state) {
        CategoryIdVector v = f.manager->categoryManager()->getChildrenForCategory(100 + (i++ % 10));
        benchmark::DoNotOptimize(v);
    }
}

void BM_TestParents(benchmark::State& state)
{
    CategoryFixture f;
    const CategoryIdVector list = {103, 107, 1042};
    u64 i = 0;
    for (auto _ : state) {
        // Of every 100 consecutive leaves 21 lie below a listed category: those ending in 3 or 7
        // through 103 or 107, and those ending in 42 through 1042. The rest have no listed
        // ancestor.
        const u64 answer = f.manager->categoryManager()->testParents(list, 10000 + (i++ % 4889));
        benchmark::DoNotOptimize(answer);
    }
}

}  // namespace

// Wall time, since the loop may wait in poll for datagrams, which CPU time would leave out.
BENCHMARK(BM_FactManReceiveAndVerify)->UseRealTime();
BENCHMARK(BM_FactMac);
BENCHMARK(BM_OpenSslHmacMd5OfTheQuery);
BENCHMARK(BM_GetChildrenForCategory);
BENCHMARK(BM_TestParents);
BENCHMARK_MAIN();
