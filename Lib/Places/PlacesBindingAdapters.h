// What the places manager's script package adds to the manager's operations: a summon hands the
// details text back, and the owned places reach scripts as plain place records.
#pragma once

#include "ZoneApi/PixPlacesManager.h"

inline StringId PlacesScriptSummon(PixPlacesManager* places, s64 doid, const StringId& details)
{
    StringId kept = details;
    places->summon(static_cast<u64>(doid), kept);
    return kept;
}

inline PlaceInformation* PlacesScriptNthHouse(PixPlacesManager* places, u32 index)
{
    return const_cast<PlaceInformation*>(places->nthHousePlaceInformation(index));
}

inline PlaceInformation* PlacesScriptNthFunZone(PixPlacesManager* places, u32 index)
{
    return const_cast<PlaceInformation*>(places->nthFunZonePlaceInformation(index));
}

inline PlaceInformation* PlacesScriptNthNeighborhood(PixPlacesManager* places, u32 index)
{
    return const_cast<PlaceInformation*>(places->nthNeighborhoodPlaceInformation(index));
}
