// The controlled piece's state text over arbitrary UTF-16 text: the reader stays inside the text
// and the record, and what it reads writes back within 255 characters.
#include "GameKit/GameKitControlledPieceState.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    std::vector<char16_t> text(size / 2 + 1, 0);
    std::memcpy(text.data(), data, size / 2 * 2);
    GameKitControlledPieceState state;
    const int read = GameKitReadControlledPieceState(&state, text.data());
    if (read != 0 && state.numParts != 0)
        __builtin_trap();
    char16_t out[256];
    if (GameKitWriteControlledPieceState(state, out, 256) != 0)
        __builtin_trap();
    size_t n = 0;
    while (out[n])
        ++n;
    if (n > GameKitControlledPieceStateMaxText)
        __builtin_trap();
    return 0;
}
