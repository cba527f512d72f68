// Emotion files from arbitrary bytes: the reader reads only within the data, and an accepted file
// holds as many records in each group as the group announces and a full name grid per blended
// gesture.
#include "Emotion/EmotionFile.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 100000)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    u32 loaded = 0;
    EmotionAssetData* e = EmotionFileRead(bytes.data(), static_cast<u32>(bytes.size()), &loaded);
    if (!e)
        return 0;
    if (e->numGroups == 0 || e->groups.size() != e->numGroups)
        std::abort();
    for (const EmotionAssetGroupData& g : e->groups) {
        if (g.expressions.size() != g.groupData.numExpressions || g.gestures.size() != g.groupData.numGestures ||
            g.moodiclouds.size() != g.groupData.numMoodiclouds)
            std::abort();
        for (const EmotionGestureBlendData& gesture : g.gestures)
            if (gesture.names.size() != gesture.axis1Rows * gesture.axis2Rows)
                std::abort();
    }
    delete e;
    return 0;
}
