// Service tickets generated and validated per second, beside the same record sealed and checked
// with OpenSSL (HMAC-MD5, EVP_EncodeBlock / EVP_DecodeBlock, CRYPTO_memcmp). The name has 16
// characters (a 79-byte record, 108 Base64 characters).
#include "CluKeyMan/PoxCluKeyMan.h"
#include "LogApi/Log.h"

#include <benchmark/benchmark.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <string>

namespace {

// Measures how many tickets per second the key manager makes and checks, and how many the same
// steps reach when written directly on OpenSSL. Both sides use the same key, name and words. The
// peer lays out 63 bytes, appends a 16-byte HMAC-MD5 over them and encodes the resulting 79 bytes
// as Base64. The validation benchmarks make one ticket ahead of the loop and check that same
// ticket in each pass.
const u8 kKey[32] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4, 6, 2, 6, 4, 3, 3, 8, 3, 2, 7, 9, 5};
const WChar kName[] = u"BenchmarkPerson1";
const u32 kWords[2] = {0x12345678, 0x9abcdef0};

struct Quiet
{
    Quiet() { LogDisableAllFacilities(); }
};

PoxCluKeyMan* Manager()
{
    // Comes before the key manager, so that logging is already off when it is built.
    static Quiet quiet;
    // Built and given its key on the first call, then shared by later benchmarks and kept until
    // the process ends.
    static PoxCluKeyMan* const man = [] {
        PoxCluKeyMan* m = NewCluKeyMan();
        m->ticketInterface()->setPrimaryKey(kKey, sizeof kKey);
        return m;
    }();
    return man;
}

void BM_TicketGenerate(benchmark::State& state)
{
    PixCluKeyMan* keys = Manager()->ticketInterface();
    WChar out[CluKeyManTicketTextSize(16)];
    for (auto _ : state) {
        keys->generateTicket(0x0100007F, 123456789, kName, 1, 2, kWords, out, CluKeyManTicketTextSize(16));
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TicketValidate(benchmark::State& state)
{
    PixCluKeyMan* keys = Manager()->ticketInterface();
    WChar ticket[CluKeyManTicketTextSize(16)];
    keys->generateTicket(0x0100007F, 123456789, kName, 1, 2, kWords, ticket, CluKeyManTicketTextSize(16));
    WChar name[32];
    u64 doid = 0;
    for (auto _ : state) {
        // Zero means accepted. 32 is the room in name, enough for 16 characters and a terminator.
        if (keys->validateTicket(0, ticket, &doid, name, 32, nullptr, nullptr, nullptr, nullptr) != 0)
            state.SkipWithError("ticket refused");
        benchmark::DoNotOptimize(doid);
    }
    state.SetItemsProcessed(state.iterations());
}

// The peer builds and checks the same record.
size_t PeerRecord(u8* rec, u64 ms)
{
    const u32 addr = 0x0100007F;
    const u64 doid = 123456789;
    for (int i = 0; i < 4; ++i)
        rec[i] = static_cast<u8>(addr >> (24 - 8 * i));
    for (int i = 0; i < 8; ++i)
        rec[4 + i] = static_cast<u8>(doid >> (56 - 8 * i));
    rec[12] = 1;
    rec[13] = 2;
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 4; ++i)
            rec[14 + 4 * w + i] = static_cast<u8>(kWords[w] >> (24 - 8 * i));
    for (int i = 0; i < 8; ++i)
        rec[22 + i] = static_cast<u8>(ms >> (56 - 8 * i));
    rec[30] = 16;
    for (int i = 0; i < 16; ++i) {
        rec[31 + 2 * i] = static_cast<u8>(kName[i] >> 8);
        rec[32 + 2 * i] = static_cast<u8>(kName[i]);
    }
    return 63;
}

void BM_OpenSslTicketGenerate(benchmark::State& state)
{
    u8 rec[128];
    unsigned char text[160];
    WChar out[160];
    for (auto _ : state) {
        const size_t body = PeerRecord(rec, 1700000000000ull);
        unsigned len = 0;
        HMAC(EVP_md5(), kKey, sizeof kKey, rec, body, rec + body, &len);
        // 79 bytes make 27 groups of three, the last one padded, hence 108 characters.
        const int n = EVP_EncodeBlock(text, rec, static_cast<int>(body + 16));
        // Runs to n inclusive to copy the terminator, which the validating loop relies on to find
        // the end.
        for (int i = 0; i <= n; ++i)
            out[i] = text[i];
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_OpenSslTicketValidate(benchmark::State& state)
{
    u8 rec[128];
    const size_t body = PeerRecord(rec, 1700000000000ull);
    unsigned len = 0;
    HMAC(EVP_md5(), kKey, sizeof kKey, rec, body, rec + body, &len);
    unsigned char text[160];
    const int n = EVP_EncodeBlock(text, rec, static_cast<int>(body + 16));
    WChar ticket[160];
    for (int i = 0; i <= n; ++i)
        ticket[i] = text[i];
    for (auto _ : state) {
        unsigned char narrow[160];
        int i = 0;
        for (; ticket[i]; ++i)
            narrow[i] = static_cast<unsigned char>(ticket[i]);
        u8 decoded[160];
        // Decoding yields whole groups, 81 bytes for 108 characters; the last two stand for
        // padding and are not read.
        EVP_DecodeBlock(decoded, narrow, i);
        u8 code[16];
        HMAC(EVP_md5(), kKey, sizeof kKey, decoded, body, code, &len);
        WChar name[32];
        for (int k = 0; k < 16; ++k)
            name[k] = static_cast<WChar>((decoded[31 + 2 * k] << 8) | decoded[32 + 2 * k]);
        name[16] = 0;
        // The code follows the signed bytes, at offsets 63 to 78. This comparison takes the same
        // time wherever the bytes differ.
        if (CRYPTO_memcmp(code, decoded + body, 16) != 0)
            state.SkipWithError("ticket refused");
        benchmark::DoNotOptimize(name);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_TicketGenerate);
BENCHMARK(BM_OpenSslTicketGenerate);
BENCHMARK(BM_TicketValidate);
BENCHMARK(BM_OpenSslTicketValidate);
BENCHMARK_MAIN();
