/*
 * Searches the raw bytes for ASCII markers first and widens only the part that is returned, using
 * the encoding declared anywhere in the answer.
 */
#include "Movie/MovieAsxResponse.h"

#include "Movie/MovieText.h"
#include "ZamtaText/Utf8.h"

#include <vector>

bool MovieAsxIsLatin1(const std::string& bytes)
{
    return bytes.find("encoding=\"iso") != std::string::npos || bytes.find("encoding=\"ISO") != std::string::npos;
}

std::u16string MovieAsxWiden(const std::string& bytes, bool latin1)
{
    std::u16string out;
    if (latin1) {
        out.reserve(bytes.size());
        // Going through unsigned char keeps high bytes positive: 0xE9 becomes 0x00E9, not 0xFFE9
        // where char is signed.
        for (char c : bytes)
            out.push_back(static_cast<WChar>(static_cast<unsigned char>(c)));
        return out;
    }
    // The decoder reads up to a terminator: a NUL in the answer ends the text there.
    std::vector<WChar> units(bytes.size() + 1);
    // One unit per byte is enough, since even a four-byte UTF-8 sequence gives only two UTF-16
    // units.
    const size_t n = Utf8ToWchars(units.data(), units.size(), bytes.c_str());
    out.assign(units.data(), n);
    return out;
}

MovieAsxAnswer MovieAsxDecodeResponse(const std::string& bytes, std::u16string* url, std::u16string* xml)
{
    const bool latin1 = MovieAsxIsLatin1(bytes);
    size_t start = std::string::npos;
    // Marker order decides, not position in the text. Each offset of 11 is the length up to and
    // including the opening quote, so "mms" or "http" stays part of the URL.
    if (size_t at = bytes.find("<REF HREF=\""); at != std::string::npos)
        start = at + 11;
    else if (size_t mms = bytes.find("<ref href=\"mms"); mms != std::string::npos)
        start = mms + 11;
    else if (size_t http = bytes.find("<ref href=\"http"); http != std::string::npos)
        start = http + 11;
    if (start != std::string::npos) {
        size_t end = bytes.find('"', start);
        if (end == std::string::npos)
            end = bytes.size();
        const std::u16string wide = MovieAsxWiden(bytes.substr(start, end - start), latin1);
        *url = MovieBoundedText(wide.c_str());
        return MovieAsxAnswer::MediaUrl;
    }
    if (size_t list = bytes.find("<playlist>"); list != std::string::npos) {
        *xml = MovieAsxWiden(bytes.substr(list), latin1);
        return MovieAsxAnswer::Playlist;
    }
    return MovieAsxAnswer::None;
}
