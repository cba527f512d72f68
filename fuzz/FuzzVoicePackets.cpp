// Voice datagrams as the network delivers them (the voice header, then a payload of blocks) fed to
// the interpreter over the Speex decoder: whatever the partial sizes, counts and payloads claim,
// nothing is read past a datagram, every block handed on decodes to one 1,280-sample PCM block,
// and the interpreter's service keeps its bound.
#include "Tbuf/PoTbuf.h"
#include "Tvp/TvpDasp.h"
#include "Voice/SpeexMessageSink.h"
#include "Voice/VoiceMessageInterpreter.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct CheckingChannel final : PixVoiceChannelSink
{
    double bufferedTime() override { return buffered; }
    double receive(PoTbuf* block) override
    {
        if (block->length() != VoiceBlockBytes)
            std::abort();
        return buffered;
    }
    double conceal() override { return buffered; }
    void close() override { delete this; }
    double buffered = 0.0;
};

struct CheckingSink final : PixVoiceMessageSink
{
    PixVoiceChannelSink* makeChannelSink(u64, const VoiceFormat& format) override
    {
        if (format.jitter > 4)
            std::abort();
        return new CheckingChannel;
    }
    void negativeAcknowledgement() override {}
    void destroy() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 8192)
        return 0;
    CheckingSink below;
    PoxVoiceMessageInterpreter* interpreter = NewVoiceMessageInterpreter(NewSpeexMessageSink(&below), nullptr, nullptr);
    // Each datagram: a length byte, a speaker byte, then that many bytes of header and payload.
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = std::min<size_t>(data[at], size - at - 2);
        const u64 speaker = 1 + data[at + 1] % 3;
        // An exact copy, so that the sanitizer sees any read past the datagram.
        const std::vector<u8> datagram(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        TvpVoiceHeader header{};
        unsigned consumed = 0;
        if (TvpVoiceHeaderDemarshal(datagram.data(), static_cast<unsigned>(datagram.size()), &header, &consumed) != Ok)
            continue;
        PoTbuf* payload = NewTbuf();
        const u32 n = static_cast<u32>(datagram.size() - consumed);
        if (n > 0)
            std::memcpy(payload->extend(n, TBUF_HERE), datagram.data() + consumed, n);
        if (!interpreter->receiveVoicePacket(header, payload, speaker))
            payload->deleteMe(TBUF_HERE);
        const double wait = interpreter->serviceVoice();
        if (!(wait <= 0.04))
            std::abort();
    }
    if (interpreter->jitter() > 4)
        std::abort();
    interpreter->destroy();
    return 0;
}
