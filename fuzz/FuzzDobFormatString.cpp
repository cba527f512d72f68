// The format-string parser over arbitrary formats (from configuration files and plug-ins): the
// walk stays inside the format and its bounds, and a marshaller built from it measures the same
// record as the walker whenever the whole format is well formed.
#include "Dob/DobFunctions.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Math/Triple.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 8192)
        return 0;
    std::vector<WChar> format(size / 2 + 1, 0);
    for (size_t i = 0; i + 1 < size; i += 2)
        format[i / 2] = static_cast<WChar>(data[i] | (data[i + 1] << 8));
    u32 used = 0, recordSize = 0;
    const int result = DobFormatStringMarshal(nullptr, 0, &used, nullptr, &recordSize, Triple(0, 0, 0), format.data(),
                                              nullptr, MarshalOperationSize);
    if (used != 0 || recordSize % 8 != 0)
        std::abort();
    PixMarshaller* marshaller = NewFormatStringMarshaller(format.data());
    if (result == 0 && MarshallerStructSize(marshaller) != recordSize)
        std::abort();
    marshaller->deleteMe();
    return 0;
}
