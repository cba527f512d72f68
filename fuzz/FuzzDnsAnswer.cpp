// DNS answers: the reader must stay inside the message whatever its lengths and compression
// pointers say, and what it reads must keep to the limits of names and results.
#include "Dns/DnsMessage.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    // An exact-size copy, so that any read past the end is caught.
    std::vector<u8> message(data, data + size);
    const DnsResponse response = ParseDnsResponse(message.data(), message.size());
    if (response.questionName.size() > 255)
        std::abort();
    for (const DnsAnswerRecord& answer : response.answers) {
        if (answer.type != 1 && answer.type != 2 && answer.type != 5 && answer.type != 33)
            std::abort();
        if (answer.text.size() >= DnsMessageSize)
            std::abort();
    }
    if (response.failureKind != 0 && response.failureKind != 3 && response.failureKind != 4)
        std::abort();
    // Names from any offset.
    for (size_t at = 0; at < size && at < 64; ++at) {
        size_t offset = at;
        std::string name;
        if (DecodeDnsName(message.data(), message.size(), offset, name) && (offset > size || name.size() > 255))
            std::abort();
    }
    return 0;
}
