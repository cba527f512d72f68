// ICY answers and metadata blocks: the parser stays inside its fixed-size fields whatever the
// server sends, in pieces of any size.
#include "Music/ShoutcastResponseParser.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the piece size.
    const size_t piece = 1 + data[0] % 64;
    std::vector<u8> bytes(data + 1, data + size);
    ShoutcastResponseParser parser(u"fuzz");
    ShoutcastParse result = ShoutcastParse::More;
    size_t used = 0;
    for (size_t at = 0; at < bytes.size() && result == ShoutcastParse::More; at += piece) {
        const size_t length = std::min(piece, bytes.size() - at);
        std::vector<u8> chunk(bytes.begin() + at, bytes.begin() + at + length);
        size_t consumed = 0;
        result = parser.feed(chunk.data(), chunk.size(), &consumed);
        if (consumed > length)
            std::abort();
        used += consumed;
    }
    if (used > bytes.size())
        std::abort();
    if (parser.station().size() > ShoutcastTextMax || parser.genre().size() > ShoutcastTextMax ||
        parser.stationUrl().size() > ShoutcastTextMax)
        std::abort();
    if (result == ShoutcastParse::Failed && parser.error() == nullptr)
        std::abort();
    if (result == ShoutcastParse::Done && (parser.kbps() < 56 || parser.kbps() > 200))
        std::abort();
    // The same bytes as a metadata block.
    const std::u16string text = ShoutcastMetadataText(std::string(bytes.begin(), bytes.end()));
    std::u16string title;
    std::u16string url;
    if (ShoutcastParseMetadata(text, &title, &url) == ShoutcastMetadataResult::Ok &&
        (title.size() > text.size() || url.compare(0, 7, u"http://") != 0))
        std::abort();
    return 0;
}
