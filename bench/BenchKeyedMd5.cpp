// Keyed MD5 (HMAC-MD5) beside OpenSSL's HMAC-MD5: one key set once, then messages of 64 bytes,
// 1 KiB and 16 KiB, each finished into a 16-byte code.
#include "Auth/KeyedMd5.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <vector>

namespace {

std::vector<u8> message(size_t n)
{
    std::vector<u8> m(n);
    for (size_t i = 0; i < n; ++i)
        m[i] = static_cast<u8>(i * 31 + 7);
    return m;
}

const u8 kKey[16] = {0x0b, 0x1c, 0x2d, 0x3e, 0x4f, 0x50, 0x61, 0x72, 0x83, 0x94, 0xa5, 0xb6, 0xc7, 0xd8, 0xe9, 0xfa};

void BM_KeyedMd5(benchmark::State& state)
{
    const std::vector<u8> m = message(static_cast<size_t>(state.range(0)));
    KeyedMd5 mac;
    mac.setKey(kKey, sizeof kKey);
    u8 out[16];
    for (auto _ : state) {
        mac.addData(m.data(), static_cast<int>(m.size()));
        mac.finalizeHashAndResetData(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_OpenSslHmacMd5(benchmark::State& state)
{
    const std::vector<u8> m = message(static_cast<size_t>(state.range(0)));
    HMAC_CTX* ctx = HMAC_CTX_new();
    HMAC_Init_ex(ctx, kKey, sizeof kKey, EVP_md5(), nullptr);
    u8 out[16];
    unsigned len = 0;
    for (auto _ : state) {
        // A null key with the same digest restarts from the saved pads, as the keyed MD5 does.
        HMAC_Init_ex(ctx, nullptr, 0, nullptr, nullptr);
        HMAC_Update(ctx, m.data(), m.size());
        HMAC_Final(ctx, out, &len);
        benchmark::DoNotOptimize(out);
    }
    HMAC_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_KeyedMd5)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(BM_OpenSslHmacMd5)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK_MAIN();
