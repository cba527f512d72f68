// Reading the answer to a playlist request: the media URL of an ASX reference, or the text of an
// XML playlist. Pure functions over the received bytes.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

// The answer is cut off beyond this many bytes (the request then fails).
constexpr size_t MovieAsxResponseMax = 1024 * 1024;

enum class MovieAsxAnswer
{
    None,      // none of the markers
    MediaUrl,  // an ASX reference: url holds the media URL
    Playlist,  // "<playlist>": xml holds the text from it on
};

// True when the answer declares ISO-8859-1 ("encoding=\"iso" or "encoding=\"ISO").
bool MovieAsxIsLatin1(const std::string& bytes);
// Bytes as UTF-16: Latin-1 one to one, or UTF-8 up to its first invalid sequence.
std::u16string MovieAsxWiden(const std::string& bytes, bool latin1);
// Looks for the markers in order: "<REF HREF=\"", "<ref href=\"mms", "<ref href=\"http", "<playlist>".
// A URL runs to the next double quote (or the end) and is cut to 399 characters.
MovieAsxAnswer MovieAsxDecodeResponse(const std::string& bytes, std::u16string* url, std::u16string* xml);
