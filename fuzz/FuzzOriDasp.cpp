// Generated demarshals of the packed orientation records over arbitrary bytes: one record and
// arrays stay inside the data; whatever demarshals packs back to the same bytes.
#include "MathRecords/OriDaspRecords.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Runs each packed record type through two checks, both on the same copy of the input. The
// single-record check demands that packing a decoded record reproduces exactly the bytes consumed,
// while the array check only demands that the reported consumption stays within the input.
template <class R>
void one(const std::vector<u8>& bytes, Result (*demarshal)(const void*, unsigned, R*, unsigned*),
         unsigned (*marshal)(const R&, void*, unsigned))
{
    const unsigned n = static_cast<unsigned>(bytes.size());
    R r{};
    unsigned used = 0;
    if (demarshal(bytes.data(), n, &r, &used) != Ok)
        return;
    u8 again[16];
    // The order matters: used > n is tested first, so the comparison never reads past the input.
    if (used > n || marshal(r, again, sizeof again) != used || std::memcmp(again, bytes.data(), used) != 0)
        std::abort();
}

template <class R>
void many(const std::vector<u8>& bytes, unsigned size,
          Result (*demarshal)(const void*, unsigned, R*, unsigned, unsigned, unsigned*))
{
    R records[8];
    unsigned used = 0;
    // The remainder is 0 to 8, which fits the eight records; a first byte of 26 gives 8. Empty
    // input asks for none.
    const unsigned count = bytes.empty() ? 0 : bytes[0] % 9;
    if (demarshal(bytes.data(), static_cast<unsigned>(bytes.size()), records, size, count, &used) == Ok &&
        used > bytes.size())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 256)
        return 0;
    // A heap copy of the exact size lets a sanitizer catch reads beyond the end.
    const std::vector<u8> bytes(data, data + size);
    one<OriDaspCoarse>(bytes, OriDaspCoarseDemarshal, OriDaspCoarseMarshal);
    one<OriDaspFine>(bytes, OriDaspFineDemarshal, OriDaspFineMarshal);
    one<OriAnimationDasp>(bytes, OriAnimationDaspDemarshal, OriAnimationDaspMarshal);
    many<OriDaspCoarse>(bytes, OriDaspCoarseWireSize, OriDaspCoarseDemarshal);
    many<OriDaspFine>(bytes, OriDaspFineWireSize, OriDaspFineDemarshal);
    many<OriAnimationDasp>(bytes, OriAnimationDaspWireSize, OriAnimationDaspDemarshal);
    return 0;
}
