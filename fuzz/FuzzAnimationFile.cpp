// Animation files of both versions from arbitrary bytes: the reader reads only within the data, a
// refused file leaves nothing behind, and an accepted one holds arrays of the sizes it announces.
#include "Animation/AnimationFile.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 80000)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    for (bool poses : {false, true}) {
        AnimationFileContents contents;
        if (!AnimationFileRead(bytes.data(), bytes.size(), u"fuzz.tani", poses, &contents)) {
            if (contents.numFrames != 0 || !contents.masterRootPositions.empty() || contents.posesRead)
                std::abort();
            continue;
        }
        if (contents.masterRootPositions.size() != contents.numFrames ||
            contents.masterRootOris.size() != contents.numFrames || contents.numNodes > AnimationJointsMax)
            std::abort();
        if (contents.posesRead &&
            contents.poses.jointOris.size() != static_cast<size_t>(contents.numFrames) * contents.numNodes)
            std::abort();
    }
    return 0;
}
