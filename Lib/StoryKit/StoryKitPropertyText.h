// Small helpers of the story kit's property writers: formatted interned text, the text of an
// interned string, and a set-value record.
#pragma once

#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaCore/StringId.h"

#include <string>

template <class... A>
StringId StoryKitFormat(const WChar* format, const A&... args)
{
    WChar buffer[512];
    SnprintfU(buffer, 512, format, args...);
    return GetStringId(buffer);
}

inline std::u16string StoryKitText(const StringId& id)
{
    return id.isNull() ? std::u16string() : std::u16string(id.chars());
}

// A set-value record (a null value clears; recursive also clears everything below).
inline OidpropUpdate StoryKitSetValue(const StringId& path, const StringId& value, bool recursive = false)
{
    OidpropUpdate u;
    u.type = 2;
    u.path = path;
    u.value = value;
    u.recursive = recursive ? 1 : 0;
    return u;
}
