// The standard object records over arbitrary bytes and text: every decoder stays inside the data,
// the parsers inside the text, and whatever decodes from at most the largest record size marshals
// again (a longer record, such as 31 doid links, decodes but is never written).
#include "Dob/DobConstants.h"
#include "Dob/DobDasp.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    const unsigned n = static_cast<unsigned>(size);
    unsigned consumed = 0;
    u8 again[DaspMarshalledSizeMax];

    DobStandardDasp dasp{};
    if (DobStandardDaspDemarshal(bytes.data(), n, &dasp, &consumed) == Ok) {
        if (consumed > n ||
            (consumed <= DaspMarshalledSizeMax && DobStandardDaspMarshal(dasp, again, sizeof again) == 0))
            std::abort();
        char printed[DaspPrettyPrintSizeMax];
        DobStandardDaspPrettyPrintToBuffer(printed, sizeof printed, &dasp);
    }
    DobGlobalPos pos{};
    if (DobGlobalPosDemarshal(bytes.data(), n, &pos, &consumed) == Ok && DobGlobalPosMarshal(pos, again, 7) != 7)
        std::abort();
    DobStandardDanim danim{};
    if (DobStandardDanimDemarshal(bytes.data(), n, &danim, &consumed) == Ok &&
        DobStandardDanimMarshal(danim, again, sizeof again) > consumed)
        std::abort();

    const char* text = reinterpret_cast<const char*>(bytes.data());
    if (DobStandardDaspPrettyParse(text, n, &dasp) > n || DobGlobalPosPrettyParse(text, n, &pos) > n ||
        DobStandardDanimPrettyParse(text, n, &danim) > n)
        std::abort();
    return 0;
}
