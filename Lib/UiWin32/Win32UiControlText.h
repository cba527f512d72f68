// Bounded copies of the controls' texts and names, always terminated.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// At most capacity - 1 units of text (null: empty); the number copied.
inline int Win32CopyControlText(WChar* out, int capacity, const WChar* text)
{
    int n = 0;
    for (; text != nullptr && text[n] != 0 && n < capacity - 1; ++n)
        out[n] = text[n];
    out[n] = 0;
    return n;
}

inline void Win32CopyControlName(char* out, int capacity, const char* name)
{
    int n = 0;
    for (; name != nullptr && name[n] != 0 && n < capacity - 1; ++n)
        out[n] = name[n];
    out[n] = 0;
}

inline int Win32ControlTextLength(const WChar* text)
{
    int n = 0;
    while (text != nullptr && text[n] != 0)
        ++n;
    return n;
}
