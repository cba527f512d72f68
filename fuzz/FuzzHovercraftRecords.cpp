// The hovercraft's state and control records over arbitrary bytes: the decoder stays inside the
// data, whatever decodes marshals again into no more bytes than it consumed, and that decodes and
// marshals again to the same length.
#include "Hovercraft/HovercraftRecords.h"
#include "Marshal/PixMarshaller.h"

#include <cstdlib>
#include <vector>

namespace {

template <class Record>
void RoundTrip(PixMarshaller* m, const std::vector<u8>& bytes)
{
    Record record;
    u32 consumed = 0;
    if (MarshallerDemarshal(m, bytes.data(), static_cast<u32>(bytes.size()), &record, Triple(0, 0, 0), &consumed) != 0)
        return;
    if (consumed > bytes.size())
        std::abort();
    u8 again[64] = {};
    u32 written = 0;
    if (MarshallerMarshal(m, again, sizeof again, &record, Triple(0, 0, 0), &written) != 0 || written > consumed)
        std::abort();
    Record second;
    u32 consumedAgain = 0;
    if (MarshallerDemarshal(m, again, written, &second, Triple(0, 0, 0), &consumedAgain) != 0 || consumedAgain != written)
        std::abort();
    u8 third[64] = {};
    u32 writtenAgain = 0;
    if (MarshallerMarshal(m, third, sizeof third, &second, Triple(0, 0, 0), &writtenAgain) != 0 || writtenAgain != written)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 256)
        return 0;
    static PixMarshaller* state = NewHovercraftSimStateMarshaller();
    static PixMarshaller* control = NewHovercraftControlMarshaller();
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    RoundTrip<HovercraftSimState>(state, bytes);
    RoundTrip<HovercraftControl>(control, bytes);
    return 0;
}
