// The glob file's records over arbitrary bytes and text: every decoder stays inside the data,
// whatever decodes marshals again into no more bytes than it consumed and prints, and the text
// parsers stay inside the text.
#include "Glob/GlobDasp.h"

#include "FuzzRecordRoundTrip.h"

#include <vector>

#define GLOB_FUZZ_RECORD(R) FuzzRecordRoundTrip(R##Demarshal, R##Marshal, R##PrettyPrintToBuffer, R##PrettyParse, bytes)

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 8192)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    GLOB_FUZZ_RECORD(GlobFileTypeVersion);
    GLOB_FUZZ_RECORD(GlobFileHeader1);
    GLOB_FUZZ_RECORD(GlobFileAssetName);
    GLOB_FUZZ_RECORD(GlobFileMaterialAttr);
    GLOB_FUZZ_RECORD(GlobFileJoint);
    GLOB_FUZZ_RECORD(GlobFilePreBlocks);
    GLOB_FUZZ_RECORD(GlobFilePreBlocks2);
    GLOB_FUZZ_RECORD(GlobFilePreBlocks3);
    GLOB_FUZZ_RECORD(GlobFileBlock);
    GLOB_FUZZ_RECORD(GlobFileBlock2);
    GLOB_FUZZ_RECORD(GlobFileBlock3);
    return 0;
}
