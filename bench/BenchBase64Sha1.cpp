// Base64 encode/decode and SHA-1 beside OpenSSL's EVP_EncodeBlock/EVP_DecodeBlock and SHA1().
#include "ZamtaText/Base64.h"
#include "Unicode/SHA1.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <vector>

namespace {

// Measures Base64 and SHA-1 against OpenSSL on the same generated bytes, whose values follow i *
// 131 + 7 modulo 256 (7, 138, 13 and so on), so each run sees identical input. Buffers and encoded
// text are prepared before the timed loops. The decoders get their text from Encoded, so both rely
// on the output of Base64Encode. Throughput counts raw bytes in both directions, which makes
// encode and decode rates comparable.
std::vector<u8> Bytes(size_t n)
{
    std::vector<u8> data(n);
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<u8>(i * 131 + 7);
    return data;
}

void OursEncode(benchmark::State& state)
{
    const auto data = Bytes(static_cast<size_t>(state.range(0)));
    // Leaves room for padding and a terminator: 64 bytes encode to 88 characters, and the buffer
    // holds 64 * 4 / 3 + 8 = 93.
    std::vector<char> out(data.size() * 4 / 3 + 8);
    for (auto _ : state)
        benchmark::DoNotOptimize(Base64Encode(data.data(), data.data() + data.size(), out.data(), out.data() + out.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void OpensslEncode(benchmark::State& state)
{
    const auto data = Bytes(static_cast<size_t>(state.range(0)));
    std::vector<unsigned char> out(data.size() * 4 / 3 + 8);
    for (auto _ : state)
        benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), data.data(), static_cast<int>(data.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Builds the decoders' input, cut to the length Base64Encode returns so that the unused tail of
// the buffer is not decoded.
std::vector<char> Encoded(size_t n)
{
    const auto data = Bytes(n);
    std::vector<char> text(n * 4 / 3 + 8);
    const size_t length = Base64Encode(data.data(), data.data() + data.size(), text.data(), text.data() + text.size());
    text.resize(length);
    return text;
}

void OursDecode(benchmark::State& state)
{
    const auto text = Encoded(static_cast<size_t>(state.range(0)));
    std::vector<u8> out(text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(Base64Decode(text.data(), text.data() + text.size(), out.data(), out.data() + out.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void OpensslDecode(benchmark::State& state)
{
    const auto text = Encoded(static_cast<size_t>(state.range(0)));
    // More than enough, since four characters decode to at most three bytes: 88 characters need
    // 66.
    std::vector<unsigned char> out(text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                                 static_cast<int>(text.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void OursSha1(benchmark::State& state)
{
    const auto data = Bytes(static_cast<size_t>(state.range(0)));
    u8 digest[20];
    for (auto _ : state) {
        // A new object for each iteration, because Final ends a digest; its construction is
        // therefore part of the measured time, and Final must come before GetHash.
        CSHA1 sha;
        sha.Update(data.data(), data.size());
        sha.Final();
        sha.GetHash(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void OpensslSha1(benchmark::State& state)
{
    const auto data = Bytes(static_cast<size_t>(state.range(0)));
    unsigned char digest[20];
    for (auto _ : state) {
        SHA1(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

// Each pair runs at the same three sizes so its results can be compared line by line. All three
// leave a remainder of 1 when divided by 3, so the encoders also handle an incomplete last group.
BENCHMARK(OursEncode)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(OpensslEncode)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(OursDecode)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(OpensslDecode)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(OursSha1)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(OpensslSha1)->Arg(64)->Arg(4096)->Arg(65536);

BENCHMARK_MAIN();
