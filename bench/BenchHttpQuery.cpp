// URL coding beside libcurl's escape functions: percent-encoding and decoding of a typical query
// value (ours on UTF-16 text, curl on the same text in UTF-8), and a whole query string parsed
// and serialised again beside curl unescaping and escaping the same pairs.
#include "HttpQuery/HttpQueryFunctions.h"
#include "HttpQuery/PoxHttpQuery.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// URL coding is timed over fixed texts, with a curl twin beside each of our benchmarks. Our encode
// and decode write into buffers on the stack, while curl returns an allocated string that is freed
// inside the timed loop, so its figures include the allocation. Inputs for decoding are encoded
// once, before timing starts. Results go through DoNotOptimize, or the compiler could drop the
// work.
const WChar* const kValue16 = u"Blue hat / size 7 & caf\u00e9 \u2013 limited edition (2026) for sun+rain";
// Must stay the same text as kValue16: c3 a9 is U+00E9 in UTF-8, and e2 80 93 is U+2013.
const char* const kValue8 = "Blue hat / size 7 & caf\xc3\xa9 \xe2\x80\x93 limited edition (2026) for sun+rain";
// Mixes plus signs, percent escapes of one and several bytes, and a key without "=". It must stay
// plain ASCII, because the curl benchmark narrows each unit to a char.
const WChar* const kQuery16 =
    u"user=joe+smith&ticket=AbC123xyz-._*&item=blue%20hat%2fsize+7&count=12&note=caf%c3%a9+%e2%80%93+x"
    u"&flag&lang=en&region=eu-west&session=0123456789abcdef&return=%2fhome%3fa%3d1";

CURL* Curl()
{
    // Made on the first call and then reused, so later iterations don't pay for setting up a
    // handle.
    static CURL* curl = curl_easy_init();
    return curl;
}

void BM_Encode_Ours(benchmark::State& state)
{
    WChar out[512];
    for (auto _ : state)
        benchmark::DoNotOptimize(UrlQueryEncode(out, 512, kValue16, 0));
}
BENCHMARK(BM_Encode_Ours);

void BM_Encode_Curl(benchmark::State& state)
{
    const int length = static_cast<int>(std::strlen(kValue8));
    for (auto _ : state) {
        char* out = curl_easy_escape(Curl(), kValue8, length);
        benchmark::DoNotOptimize(out);
        curl_free(out);
    }
}
BENCHMARK(BM_Encode_Curl);

void BM_Decode_Ours(benchmark::State& state)
{
    WChar encoded[512];
    size_t n = UrlQueryEncode(encoded, 512, kValue16, 0);
    WChar out[512];
    for (auto _ : state)
        benchmark::DoNotOptimize(UrlDecode(out, 511, encoded, n));
}
BENCHMARK(BM_Decode_Ours);

void BM_Decode_Curl(benchmark::State& state)
{
    const int length = static_cast<int>(std::strlen(kValue8));
    char* encoded = curl_easy_escape(Curl(), kValue8, length);
    // Measured once here. Passing 0 instead would make curl call strlen in each iteration.
    const int encodedLength = static_cast<int>(std::strlen(encoded));
    for (auto _ : state) {
        int outLength = 0;
        char* out = curl_easy_unescape(Curl(), encoded, encodedLength, &outLength);
        benchmark::DoNotOptimize(out);
        curl_free(out);
    }
    curl_free(encoded);
}
BENCHMARK(BM_Decode_Curl);

void BM_QueryRoundTrip_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        // A new object each time, so building and destroying it are timed along with the parsing
        // and serialising.
        PoxHttpQuery q;
        q.setQueryString(kQuery16);
        benchmark::DoNotOptimize(q.queryString());
    }
}
BENCHMARK(BM_QueryRoundTrip_Ours);

// The same work with curl: split at "&" and "=", unescape each part, escape it again and join.
void BM_QueryRoundTrip_Curl(benchmark::State& state)
{
    std::string query;
    for (const WChar* p = kQuery16; *p; ++p)
        query.push_back(static_cast<char>(*p));
    for (auto _ : state) {
        std::vector<std::pair<std::string, std::string>> pairs;
        size_t start = 0;
        while (start < query.size()) {
            size_t amp = query.find('&', start);
            // The last pair has no "&" after it and ends with the string. start then becomes
            // size() + 1, which ends the loop.
            if (amp == std::string::npos)
                amp = query.size();
            // The "=" found may belong to a later pair. In "flag&lang=en" it is at 9, past the "&"
            // at 4, so the key ends at 4 and the value stays empty. With no "=" left, npos is
            // larger than amp and takes the same path.
            size_t eq = query.find('=', start);
            size_t keyEnd = eq < amp ? eq : amp;
            int n = 0;
            char* key = curl_easy_unescape(Curl(), query.data() + start, static_cast<int>(keyEnd - start), &n);
            // Built from the length curl reports, since decoded data may hold zero bytes.
            std::string k(key, static_cast<size_t>(n));
            curl_free(key);
            std::string v;
            if (eq < amp) {
                char* value = curl_easy_unescape(Curl(), query.data() + eq + 1, static_cast<int>(amp - eq - 1), &n);
                v.assign(value, static_cast<size_t>(n));
                curl_free(value);
            }
            pairs.emplace_back(std::move(k), std::move(v));
            start = amp + 1;
        }
        std::string out;
        for (const auto& [k, v] : pairs) {
            if (!out.empty())
                out += '&';
            char* ek = curl_easy_escape(Curl(), k.data(), static_cast<int>(k.size()));
            out += ek;
            curl_free(ek);
            // An empty value is written without "=", so "flag" comes back as "flag", and "a="
            // would come back as "a".
            if (!v.empty()) {
                char* ev = curl_easy_escape(Curl(), v.data(), static_cast<int>(v.size()));
                out += '=';
                out += ev;
                curl_free(ev);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_QueryRoundTrip_Curl);

}  // namespace

BENCHMARK_MAIN();
