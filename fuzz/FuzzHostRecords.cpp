// The object host's records over arbitrary bytes and text: the decoders stay inside the data, the
// parsers inside the text, and what decodes marshals again into no more bytes.
#include "Host/HostDasp.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::vector<u8> bytes(data, data + size);
    const unsigned n = static_cast<unsigned>(size);
    unsigned consumed = 0;
    u8 again[64];

    HostDobUpdateHeader header{};
    if (HostDobUpdateHeaderDemarshal(bytes.data(), n, &header, &consumed) == Ok) {
        if (consumed > n || HostDobUpdateHeaderMarshal(header, again, sizeof again) != consumed)
            std::abort();
        char printed[512];
        HostDobUpdateHeaderPrettyPrintToBuffer(printed, sizeof printed, &header);
    }
    HostManDupTimingInfo timing{};
    if (HostManDupTimingInfoDemarshal(bytes.data(), n, &timing, &consumed) == Ok && consumed != 22)
        std::abort();
    HostManDeve deve{};
    if (HostManDeveDemarshal(bytes.data(), n, &deve, &consumed) == Ok && consumed != 5)
        std::abort();
    HostManLoadReport load{};
    HostManLoadReportDemarshal(bytes.data(), n, &load, &consumed);

    const char* text = reinterpret_cast<const char*>(bytes.data());
    if (HostDobUpdateHeaderPrettyParse(text, n, &header) > n || HostManDevePrettyParse(text, n, &deve) > n ||
        HostManDupTimingInfoPrettyParse(text, n, &timing) > n || HostManLoadReportPrettyParse(text, n, &load) > n)
        std::abort();
    return 0;
}
