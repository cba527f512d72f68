// Operations of the query binding package that do more than forward to one member, and the node
// structure that scripts build on their own.
#pragma once

#include "HttpQuery/HttpQueryFunctions.h"
#include "HttpQuery/HttpQueryIterator.h"
#include "HttpQuery/PixStringMap.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "ZamtaBase/ZamtaBase.h"

#include <algorithm>

// One key and value pair of a script's own: the node owns copies of its texts, freed when a new
// text is assigned and when the node is deleted (the next node is the script's to delete).
struct HqNode
{
    WChar* key;
    WChar* value;
    HqNode* next;
    ~HqNode()
    {
        delete[] key;
        delete[] value;
    }
};

// The map accessors through the query's map interface.
inline u32 ToluaHqMapNumKeys(PoxHttpQuery* self) { return static_cast<PixStringMap*>(self)->numKeys(); }

inline const WChar* ToluaHqMapNthKey(PoxHttpQuery* self, u32 n) { return static_cast<PixStringMap*>(self)->nthKey(n); }

inline const WChar* ToluaHqMapValue(PoxHttpQuery* self, const WChar* key)
{
    return static_cast<PixStringMap*>(self)->value(key);
}

inline void ToluaHqReleaseStringMap(PoxHttpQuery* self) { static_cast<PixStringMap*>(self)->releaseStringMap(); }

inline void ToluaHqSetSignedNumericValue(PoxHttpQuery* self, const WChar* key, const int* cell, bool replace)
{
    self->setSignedNumericValue(key, *cell, replace);
}

// Values a script's comma list reads at most.
constexpr u64 kToluaHqMaxCommaValues = 1024;

// The comma list of the key read into room of the binding's own: the numbers are counted first,
// then at most the limit (0: none), the count and 1,024 of them are read. *first gets the first
// number read (unchanged when none), *count the numbers read. True as the operation would answer
// with room for the limit.
inline bool ToluaHqCommaValues(const PoxHttpQuery* self, const WChar* key, u64* first, u64* count)
{
    const u64 limit = *count;
    u64 total = 0;
    const bool whole = self->numericValuesCommaSeparated(key, nullptr, &total);
    u64 room = limit != 0 && limit < total ? limit : total;
    room = std::min(room, kToluaHqMaxCommaValues);
    if (room == 0) {
        *count = 0;
        return whole;
    }
    u64 values[kToluaHqMaxCommaValues];
    u64 read = room;
    const bool ok = self->numericValuesCommaSeparated(key, values, &read);
    *first = values[0];
    *count = read;
    // With a limit the list holds, the operation stops there with success; otherwise it answers for
    // the whole list.
    return limit != 0 && limit <= total ? ok : whole;
}
