// The ball's records (state, event, animation) over arbitrary bytes and text: every decoder stays
// inside the data, whatever decodes marshals again into no more bytes than it consumed and prints,
// and the text parsers stay inside the text; whatever part decodes goes through the part store,
// which keeps only the parts it has a place for.
#include "Store/ZamtaBallDasp.h"
#include "Store/ZamtaBallPartStore.h"

#include "FuzzRecordRoundTrip.h"

#include <vector>

namespace {

class NullHandler final : public PixZamtaBallPartHandler
{
public:
    void applyPart(const ZamtaBallDasp&) override {}
    bool mayMarshalPart(u32) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    FuzzRecordRoundTrip(ZamtaBallDaspDemarshal, ZamtaBallDaspMarshal, ZamtaBallDaspPrettyPrintToBuffer,
                        ZamtaBallDaspPrettyParse, bytes);
    FuzzRecordRoundTrip(ZamtaBallDeveDemarshal, ZamtaBallDeveMarshal, ZamtaBallDevePrettyPrintToBuffer,
                        ZamtaBallDevePrettyParse, bytes);
    FuzzRecordRoundTrip(ZamtaBallDanimDemarshal, ZamtaBallDanimMarshal, ZamtaBallDanimPrettyPrintToBuffer,
                        ZamtaBallDanimPrettyParse, bytes);
    ZamtaBallDasp part{};
    unsigned used = 0;
    if (ZamtaBallDaspDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &part, &used) == Ok) {
        static ZamtaBallPartStore store;
        NullHandler handler;
        store.latch(part);
        store.applyLatched(&handler);
    }
    return 0;
}
