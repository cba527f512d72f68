// The host update envelope: a client host signs a 64-byte deve and a server host verifies it and
// hands it to its intake, beside OpenSSL's one-shot HMAC(EVP_md5()) computed twice (once to sign,
// once to check) over the same bytes.
#include "DobCluster/PixDobClusterAddrValidator.h"
#include "Host/HostUpdateEnvelope.h"
#include "HostApi/PixDobDupSink.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "Inet/InetAddr.h"
#include "Tbuf/PiTbufBlock.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <vector>

namespace {

// Runs a signed update from sender to receiver inside one process, with no network between them.
// Host stands in for everything the two HostUpdateEnvelope objects ask for: role, step number,
// session key, address checks and intake. The client's sendDatagram keeps the bytes in last, the
// benchmark passes them to the receiver, and an accepted update ends in the server's receiveDup,
// which counts it. The second benchmark times bare HMAC work with the same key.
const u8 kKey[16] = {7, 1, 7, 2, 7, 3, 7, 4, 7, 5, 7, 6, 7, 7, 7, 8};
constexpr u64 kPilot = 99;

// One type plays both ends; only the server flag differs, and the accessors return this so that a
// single object answers every interface.
struct Host final : PixHostEnvelopeHost, PixDobDupSink, PixLoginServiceSessionKeyDirectory, PixDobClusterAddrValidator
{
    explicit Host(bool server) : server(server) {}
    bool server;
    u64 step = 1000;
    u64 delivered = 0;
    std::vector<u8> last;
    const WChar* hostName() override { return u"bench"; }
    bool isServerRole() override { return server; }
    PixDobClusterAddrValidator* clusterAddrValidator() override { return this; }
    PixLoginServiceSessionKeyDirectory* sessionKeyDirectory() override { return this; }
    u64 currentStepNumber() override { return step; }
    double platformTime() override { return 1.0; }
    PixDobDupSink* dupIntake() override { return this; }
    // Copies the bytes, since the benchmark reads them after the send has returned. Each send
    // replaces the previous datagram.
    void sendDatagram(u32, u16, const u8* data, u32 length) override { last.assign(data, data + length); }
    void noteDupTiming(u64, const HostManDupTimingInfo&) override {}
    void requestKeepAlive(u64) override {}
    void viewTiming(u32* viewHost, double* latency, double* visTime) override
    {
        *viewHost = 0;
        *latency = *visTime = 0;
    }
    void receiveDup(DobDup dup) override
    {
        // The count is compared with the iterations after the loop, which shows that no update was
        // dropped on the way.
        ++delivered;
        dup.payload->release(__FILE__, __LINE__);
    }
    void noteDaspDigest(u64, u32, u32, u64) override {}
    void setDupSource(PixDobDupSource*) override {}
    void resendDasps(u64, bool) override {}
    int sessionKeyAndNumber(u64, u8* key, int keyLength, u32* number) override
    {
        // With a keyLength of zero the key buffer is left untouched and just the number is filled
        // in.
        if (keyLength)
            std::memcpy(key, kKey, 16);
        *number = 3;
        return 0;
    }
    void onSessionKeyFailure(u64, u32) override {}
    bool isInternalToCluster(u32) override { return true; }
    const char* sectorMapType() override { return ""; }
    void setClusterDomain(const WChar*) override {}
    void setBannerColor(const WChar*) override {}
    bool isClusterHostAddr(u64) override { return true; }
};

void BM_HostEnvelopeSignAndVerify(benchmark::State& state)
{
    Host client(false), server(true);
    HostUpdateEnvelope sender(&client), receiver(&server);
    const u64 to = MakeHostAddr(InetAddrLoopback, InetPortToNet(9000));
    std::vector<u8> deve(64, 0x42);
    for (auto _ : state) {
        // A new step each time, so that no envelope is a replay of an earlier one.
        ++client.step;
        // Both hosts must stand at the same step, as they have separate counters.
        server.step = client.step;
        // Making and filling the block is inside the timed loop, whereas the OpenSSL loop reuses
        // one vector.
        PiTbufBlock* block = NewTbufBlock(64, __FILE__, __LINE__);
        std::memcpy(block->rwData(), deve.data(), 64);
        block->setLength(64);
        sender.sendHostDobUpdate(5, kPilot, to, block, HostDupDeve, false, false, to);
        // The receiver gets the datagram without its first two bytes, so the length shrinks by two
        // as well.
        receiver.onEnvelope(to, client.last.data() + 2, static_cast<u32>(client.last.size() - 2));
    }
    // A refused envelope would skip part of the work and make the time look too good, so any
    // shortfall turns the run into an error.
    if (server.delivered != static_cast<u64>(state.iterations()))
        state.SkipWithError("an envelope was refused");
}
BENCHMARK(BM_HostEnvelopeSignAndVerify);

void BM_OpenSslHmacMd5SignAndVerify(benchmark::State& state)
{
    // The bytes that one envelope's code covers: 17 of its head, the 10-byte header and the deve.
    std::vector<u8> bytes(17 + 10 + 64, 0x42);
    u8 code[EVP_MAX_MD_SIZE];
    u8 check[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    u64 step = 1000;
    for (auto _ : state) {
        ++step;
        // Writes four bytes of the step at offsets 9 to 12, so that the hashed input changes on
        // each pass.
        std::memcpy(bytes.data() + 9, &step, 4);
        HMAC(EVP_md5(), kKey, sizeof kKey, bytes.data(), bytes.size(), code, &len);
        // Hashes the same bytes again, as a verifier must compute the code itself before
        // comparing. For MD5 len is 16, so 16 bytes are compared.
        HMAC(EVP_md5(), kKey, sizeof kKey, bytes.data(), bytes.size(), check, &len);
        benchmark::DoNotOptimize(CRYPTO_memcmp(code, check, len));
    }
}
BENCHMARK(BM_OpenSslHmacMd5SignAndVerify);

}  // namespace

BENCHMARK_MAIN();
