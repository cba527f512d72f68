// The single-instance frame reader: whatever it accepts lies within the bounds and writes back to
// exactly the bytes it used; nothing is read beyond the input.
#include "Os/OsSingleInstance.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    // A copy of exactly size bytes, so that any read beyond the input is caught.
    std::vector<u8> input(data, data + size);
    OsSingleInstanceFrame frame;
    size_t used = 0;
    const OsSingleInstanceParse parse = OsSingleInstanceReadFrame(input.data(), input.size(), &frame, &used);
    if (parse != OsSingleInstanceParse::Complete)
        return 0;
    if (used > size || used > OsSingleInstanceFrameBytes || frame.topic.size() > OsSingleInstanceTopicUnits ||
        frame.command.size() > OsSingleInstanceCommandBytes)
        std::abort();
    std::string again;
    if (!OsSingleInstanceWriteFrame(frame, &again) || again.size() != used ||
        std::memcmp(again.data(), input.data(), used) != 0)
        std::abort();
    return 0;
}
