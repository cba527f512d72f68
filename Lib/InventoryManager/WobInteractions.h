// The interactions of a possession, read from its inventory entry's "wobInteractions" text:
// comma-separated items "key:name" with a decimal key.
//
//     PossessionInteractions list;
//     ParseWobInteractions(u"0:Open,3:Ride", doid, &list);   // two pairs, count() == 4
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

struct PossessionInteraction
{
    std::u16string name;
    u32 key = 0;
};

// Pairs a possession keeps at most.
constexpr u32 MaxPossessionInteractions = 10;
// Keys are below this; a larger key is a bad item (a list walked by count stays small).
constexpr u32 PossessionInteractionKeyLimit = 1024;

struct ZAMTA_NETCLIENT_API PossessionInteractions
{
    PossessionInteraction pairs[MaxPossessionInteractions];
    u32 numPairs = 0;
    u32 highestKey = 0;

    // The highest key plus one, or 0 without pairs.
    u32 count() const { return numPairs == 0 ? 0 : highestKey + 1; }
    // The name of the key, or null.
    const std::u16string* nameOfKey(u32 key) const;
};

enum class WobInteractionsParse
{
    Complete,         // every item read
    StoppedSilently,  // a repeated name or key, or one pair too many
    BadItem,          // an item without a colon or with a bad key (logged)
};

// Forgets the old pairs and reads the text (null reads as empty). Pairs read before a stop stay.
// A bad item logs the facility "InventoryManager" line naming the text and the possession.
ZAMTA_NETCLIENT_API WobInteractionsParse ParseWobInteractions(const WChar* text, u64 possession,
                                                              PossessionInteractions* out);
