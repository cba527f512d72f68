// Small conversions for log lines and page texts of the GUI manager's parts.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

// The text of a name; "" for the null name.
inline const WChar* GuiManText(const StringId& s)
{
    return s.isNull() ? u"" : s.chars();
}

// A 64-bit value as the log format's "%llu" takes it.
inline unsigned long long GuiManUll(u64 v)
{
    return v;
}
