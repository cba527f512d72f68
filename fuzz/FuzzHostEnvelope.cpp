// One received host update envelope, from the flag byte on, on a server host inside the cluster
// with a fixed key directory: the first input byte picks the host's step number's low bits, so
// that authenticated inputs can get past the stamp check.
#include "DobCluster/PixDobClusterAddrValidator.h"
#include "Host/HostUpdateEnvelope.h"
#include "HostApi/PixDobDupSink.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "Tbuf/PiTbufBlock.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One object plays the envelope's host, its dup sink, its key directory and its address validator,
// and the accessors return this. The answers are constants apart from step, so a given input runs
// the same way each time, and the two checks that can abort sit where data leaves the envelope:
// sendDatagram and receiveDup.
struct Host final : PixHostEnvelopeHost, PixDobDupSink, PixLoginServiceSessionKeyDirectory, PixDobClusterAddrValidator
{
    u64 step = 0;
    const WChar* hostName() override { return u"fuzz"; }
    bool isServerRole() override { return true; }
    PixDobClusterAddrValidator* clusterAddrValidator() override { return this; }
    PixLoginServiceSessionKeyDirectory* sessionKeyDirectory() override { return this; }
    u64 currentStepNumber() override { return step; }
    double platformTime() override { return 1.0; }
    PixDobDupSink* dupIntake() override { return this; }
    void sendDatagram(u32, u16, const u8* data, u32 length) override
    {
        // The sum is 69681 bytes; a longer datagram counts as a failure.
        if (length > 2 + 33 + 16 + 4095 + 65535)
            std::abort();
        // Reading the last byte makes the sanitizer notice a length that runs past the buffer;
        // volatile keeps the compiler from dropping the read.
        volatile u8 sink = length ? data[length - 1] : 0;
        (void)sink;
    }
    void noteDupTiming(u64, const HostManDupTimingInfo&) override {}
    void requestKeepAlive(u64) override {}
    void viewTiming(u32* viewHost, double* latency, double* visTime) override
    {
        *viewHost = 0;
        *latency = *visTime = 0;
    }
    void receiveDup(DobDup dup) override
    {
        if (dup.payload->length() > 4095)
            std::abort();
        // The sink gives up the payload here, so its length has to be read before this.
        dup.payload->release(__FILE__, __LINE__);
    }
    void noteDaspDigest(u64, u32, u32, u64) override {}
    void setDupSource(PixDobDupSource*) override {}
    void resendDasps(u64, bool) override {}
    int sessionKeyAndNumber(u64 doid, u8* key, int keyLength, u32* number) override
    {
        // Only doid 1 has a key; the non-zero result reports that there is none, and the outputs
        // stay untouched.
        if (doid != 1)
            return 1;
        // A keyLength of 0 asks for the number alone; otherwise 16 bytes are written, so key must
        // have room for them.
        if (keyLength)
            std::memset(key, 0x5A, 16);
        *number = 7;
        return 0;
    }
    void onSessionKeyFailure(u64, u32) override {}
    // Looks at the low byte only, so the 10 that the entry point passes to onEnvelope counts as
    // internal.
    bool isInternalToCluster(u32 inetAddr) override { return (inetAddr & 0xFF) == 10; }
    const char* sectorMapType() override { return ""; }
    void setClusterDomain(const WChar*) override {}
    void setBannerColor(const WChar*) override {}
    bool isClusterHostAddr(u64) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    Host host;
    host.step = data[0];
    HostUpdateEnvelope envelope(&host);
    // An exact copy, so that the sanitizer sees a read past the envelope. An input of one byte
    // gives an empty envelope.
    const std::vector<u8> bytes(data + 1, data + size);
    envelope.onEnvelope(10, bytes.data(), static_cast<u32>(bytes.size()));
    return 0;
}
