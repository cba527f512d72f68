// The "wobInteractions" text of a possession.
#include "InventoryManager/WobInteractions.h"

#include "LogApi/Log.h"

#include <string_view>

static LogFacilityHandle sLog(u"InventoryManager");

namespace {

// A decimal key below the limit; false for an empty, non-decimal or too large key.
bool ReadKey(std::u16string_view text, u32* key)
{
    // Without this test an empty key, as in ":a", would skip the loop and be read as 0.
    if (text.empty())
        return false;
    u32 value = 0;
    for (WChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + static_cast<u32>(c - u'0');
        // Tested after each digit, so value is at most 1023 before the next multiply and 10239
        // after it. A key of any length therefore cannot overflow u32.
        if (value >= PossessionInteractionKeyLimit)
            return false;
    }
    *key = value;
    return true;
}

} // namespace

const std::u16string* PossessionInteractions::nameOfKey(u32 key) const
{
    for (u32 i = 0; i < numPairs; ++i) {
        if (pairs[i].key == key)
            return &pairs[i].name;
    }
    return nullptr;
}

// Each item passes the key, room and duplicate checks before numPairs grows, so a stop leaves the
// earlier pairs whole and consecutive.
WobInteractionsParse ParseWobInteractions(const WChar* text, u64 possession, PossessionInteractions* out)
{
    *out = PossessionInteractions();
    if (!text || !*text)
        return WobInteractionsParse::Complete;
    const std::u16string_view all(text);
    size_t at = 0;
    // Ends only by a return. A trailing comma leaves at equal to the length, which substr accepts.
    // The empty item then has no colon and is bad.
    while (true) {
        const size_t comma = all.find(u',', at);
        const std::u16string_view item = all.substr(at, comma == std::u16string_view::npos ? all.npos : comma - at);
        // The first colon splits the item, so "2:Go: now " has the name "Go: now " with its later
        // colon and spaces.
        const size_t colon = item.find(u':');
        u32 key = 0;
        if (colon == std::u16string_view::npos || !ReadKey(item.substr(0, colon), &key)) {
            ZLOG(sLog, 3,
                 u"InventoryManager::updatePossessionsTableForPossession: error, unable to parse interactions "
                 u"\"%s\", for possession %llu\n",
                 text, static_cast<unsigned long long>(possession));
            return WobInteractionsParse::BadItem;
        }
        const std::u16string_view name = item.substr(colon + 1);
        // Comes after the key check, so a malformed eleventh item is still logged as bad.
        if (out->numPairs == MaxPossessionInteractions)
            return WobInteractionsParse::StoppedSilently;
        for (u32 i = 0; i < out->numPairs; ++i) {
            if (out->pairs[i].key == key || out->pairs[i].name == name)
                return WobInteractionsParse::StoppedSilently;
        }
        PossessionInteraction& pair = out->pairs[out->numPairs++];
        pair.name.assign(name);
        pair.key = key;
        if (key > out->highestKey)
            out->highestKey = key;
        if (comma == std::u16string_view::npos)
            return WobInteractionsParse::Complete;
        at = comma + 1;
    }
}
