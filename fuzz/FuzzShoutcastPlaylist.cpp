// Shoutcast playlists: whatever the page holds, the parser keeps at most 50 entries of at most one
// line each.
#include "Music/ShoutcastPlaylistParser.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = 1 + data[0] % 97;
    ShoutcastPlaylistParser parser;
    for (size_t at = 1; at < size && !parser.failed(); at += piece) {
        std::vector<u8> chunk(data + at, data + std::min(size, at + piece));
        parser.feed(chunk.data(), chunk.size());
    }
    const bool complete = !parser.failed() && parser.finish();
    if (parser.entries().size() > ShoutcastPlaylistMaxEntries)
        std::abort();
    if (complete && parser.entries().empty())
        std::abort();
    for (const auto& entry : parser.entries())
        if (entry && entry->size() >= ShoutcastPlaylistLineMax)
            std::abort();
    return 0;
}
