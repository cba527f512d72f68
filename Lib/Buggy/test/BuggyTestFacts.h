// The fact sender of the buggy's tests, and a number read from a fact's query.
#pragma once

#include "HttpQuery/PoxHttpQuery.h"
#include "RegisteredFactRecorder.h"

#include <string>
#include <vector>

using BuggyTestFacts = RegisteredFactRecorder;

inline u64 BuggyFactNumber(const std::u16string& text, const char16_t* key)
{
    PoxHttpQuery* q = NewHttpQuery();
    q->setQueryString(text.c_str());
    u64 value = ~0ull;
    if (!q->numericValue(key, &value))
        value = ~0ull;
    q->deleteMe();
    return value;
}
