// Frames through two channel connections joined in memory: one sends on its endpoint, the other
// reads, checks and hands each payload to its session. Without and with the chained HMAC-MD5,
// for payloads of 64 bytes, 1 KiB and the largest frame (65,535 bytes), beside the same frames
// without the MAC plus OpenSSL's HMAC-MD5 over what each side hashes for a signed frame (chain
// value, header, payload: signed once and checked once), and beside OpenSSL's EVP MD5 over those
// bytes once.
#include "EtpConnection/PoxEtpConnection1.h"
#include "EventApi/PoEventScheduler.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "Tbuf/PoTbufChain.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <vector>

namespace {

struct Keys final : PixLoginServiceSessionKeyDirectory
{
    int sessionKeyAndNumber(u64, u8* key, int keyLength, u32* sessionNumber) override
    {
        for (int i = 0; i < keyLength && i < 16; ++i)
            key[i] = static_cast<u8>(0xA0 + i);
        *sessionNumber = 1;
        return 0;
    }
    void onSessionKeyFailure(u64, u32) override {}
};

struct Counter final : PixEtpSession
{
    void receiveTbufChain(PoTbufChain* chain) override
    {
        ++frames;
        TbufChainDelete(chain, TBUF_HERE);
    }
    void onEtpConnectionClosed() override {}
    int64_t frames = 0;
};

// A payload of n bytes in buffers of one block each; the sends share its blocks.
PoTbufChain* Payload(u32 n)
{
    PoTbufChain* chain = nullptr;
    while (n > 0) {
        const u32 k = n < 1024 ? n : 1024;
        PoTbufChain* piece = MakeTbufChain(k, TBUF_HERE);
        std::memset(piece->head()->rwData(0, k, TBUF_HERE), 0x5A, k);
        TbufChainAppend(&chain, piece);
        n -= k;
    }
    return chain;
}

// With openSslMac the frames go unsigned and each is signed and checked by OpenSSL's HMAC-MD5
// instead (the key set once, each message restarted from the saved pads, as ours does).
void RunChannel(benchmark::State& state, bool mac, bool openSslMac)
{
    const u32 size = static_cast<u32>(state.range(0));
    PoEventScheduler* scheduler = NewEventScheduler();
    Keys keys;
    Counter counter;
    PoxEtpMemoryTransportPair* pair = NewEtpMemoryTransportPair();
    PoxEtpConnection1* ends[2];
    for (int i = 0; i < 2; ++i) {
        ends[i] = NewEtpConnection1();
        ends[i]->setEventQueue(scheduler->eventQueue());
        ends[i]->setConnectionPointDoid(5);
        ends[i]->setOutgoingAuthDoid(5);
        ends[i]->setLoginSessionKeyDirectory(&keys);
        ends[i]->setPreplumbedTransport(pair->end(i));
    }
    ends[0]->castToPixEtpConnection()->setAuthOutgoing(mac);
    ends[1]->castToPixEtpConnection()->setAuthIncoming(mac);
    ends[0]->setRunMode(RunModeOperating);
    ends[1]->setRunMode(RunModeOperating);
    PixEtpEndpoint* sender = ends[0]->castToPixEtpConnection()->newEtpEndpoint(EtpControlIdAcc, &counter);
    ends[1]->castToPixEtpConnection()->newEtpEndpoint(EtpControlIdAcc, &counter);
    PoTbufChain* payload = Payload(size);
    std::vector<u8> signedBytes(size + 19, 0x5A);
    u8 key[16];
    u32 session = 0;
    keys.sessionKeyAndNumber(5, key, sizeof key, &session);
    HMAC_CTX* hmac[2] = {HMAC_CTX_new(), HMAC_CTX_new()};
    for (HMAC_CTX* ctx : hmac)
        HMAC_Init_ex(ctx, key, sizeof key, EVP_md5(), nullptr);
    u8 code[2][16];
    unsigned codeLength = 0;
    for (auto _ : state) {
        if (openSslMac) {
            for (int side = 0; side < 2; ++side) {
                HMAC_Init_ex(hmac[side], nullptr, 0, nullptr, nullptr);
                HMAC_Update(hmac[side], signedBytes.data(), signedBytes.size());
                HMAC_Final(hmac[side], code[side], &codeLength);
            }
            benchmark::DoNotOptimize(code);
        }
        sender->sendTbufChain(payload->newCopy(TBUF_HERE));
    }
    for (HMAC_CTX* ctx : hmac)
        HMAC_CTX_free(ctx);
    if (counter.frames != state.iterations())
        state.SkipWithError("frames were lost");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
    TbufChainDelete(payload, TBUF_HERE);
    ends[0]->deleteMe();
    ends[1]->deleteMe();
    pair->deleteMe();
    scheduler->deleteMe();
}

void BM_EtpChannel(benchmark::State& state)
{
    RunChannel(state, state.range(1) != 0, false);
}

void BM_EtpChannelOpenSslMac(benchmark::State& state)
{
    RunChannel(state, false, true);
}

// OpenSSL's MD5 over what one signed frame hashes on one side: 16 + 3 + n bytes (the HMAC's two
// extra compressions of its pads are ours to pay).
void BM_OpenSslMd5(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0)) + 19;
    std::vector<u8> bytes(n, 0x5A);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    u8 out[16];
    unsigned len = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
        EVP_DigestUpdate(ctx, bytes.data(), bytes.size());
        EVP_DigestFinal_ex(ctx, out, &len);
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_CTX_free(ctx);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_EtpChannel)->ArgNames({"payload", "mac"})->ArgsProduct({{64, 1024, 65535}, {0, 1}});
BENCHMARK(BM_EtpChannelOpenSslMac)->ArgName("payload")->Arg(64)->Arg(1024)->Arg(65535);
BENCHMARK(BM_OpenSslMd5)->ArgName("payload")->Arg(64)->Arg(1024)->Arg(65535);
BENCHMARK_MAIN();
