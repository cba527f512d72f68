// A fixed record description demarshals arbitrary bytes without reading past them, and what it
// reads marshals again into no more bytes.
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "Math/Triple.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const WChar* const Format = u"%{a}B %{b}0,300u %{c}D %{d}-1,1,0.05f %{e}10s %{f}L %{g}N %{h}O %{i}P %{j}Q %{k}[3]0,7u";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    static PixMarshaller* marshaller = NewFormatStringMarshaller(Format);
    static const u32 recordSize = MarshallerStructSize(marshaller);
    const std::vector<u8> bytes(data, data + size);
    std::vector<u8> record(recordSize, 0);
    const Triple origin(1000, -2000, 3000);
    u32 consumed = 0;
    if (MarshallerDemarshal(marshaller, bytes.data(), static_cast<u32>(size), record.data(), origin, &consumed) != 0)
        return 0;
    if (consumed > size)
        std::abort();
    std::vector<u8> again(size + 1, 0);
    u32 written = 0;
    if (MarshallerMarshal(marshaller, again.data(), static_cast<u32>(again.size()), record.data(), origin, &written) !=
            0 ||
        written > consumed)
        std::abort();
    MarshallerSanitize(marshaller, record.data(), origin);
    return 0;
}
