// Texts the kit's piece code reads from records, interned names and script values.
#pragma once

#include "Script/ScriptValue.h"
#include "ZamtaCore/StringId.h"

#include <string>

inline std::u16string GameKitText(const StringIdLeaky& s)
{
    return s.isNull() ? std::u16string() : std::u16string(s.chars());
}

inline std::u16string GameKitText(const StringId& s)
{
    return s.isNull() ? std::u16string() : std::u16string(s.chars());
}

// A script string's text; empty for any other value.
inline std::u16string GameKitText(const ScriptValue& v)
{
    const WChar* t = v.isString() ? static_cast<const WChar*>(v) : nullptr;
    return t ? std::u16string(t) : std::u16string();
}

// An interned text for a record's string field; empty for null.
inline StringIdLeaky GameKitLeaky(const WChar* text)
{
    return StringIdToStringIdLeaky(GetStringId(text ? text : u""));
}
