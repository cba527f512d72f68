// The places manager (environment variable PlacesManagerEnvName, "placesManager"): the pilot's
// favourite places, teleports to places and avatars, and summoning another avatar to the pilot.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

// A place the pilot owns; the name is empty while it is still being fetched.
struct PlaceInformation
{
    // The place's object.
    u64 doid = 0;
    StringId name;
    // The owned item that stands for the place, and its kind: 1 or 3 a house, 2 a fun zone, 4
    // neighbourhood real estate.
    u64 poid = 0;
    int placeType = 0;
};

// Told of changes to the pilot's favourite and owned places; every notice does nothing by default.
class PixPlacesFavoritePlacesUser
{
public:
    virtual void onFavoritePlaceAdded(u64 favid) { static_cast<void>(favid); }
    virtual void onFavoritePlaceDeleted(u64 favid) { static_cast<void>(favid); }
    virtual void onFavoritePlacesReady() {}
    virtual void onHouseAdded(u64 poid) { static_cast<void>(poid); }
    virtual void onHouseRemoved(u64 poid) { static_cast<void>(poid); }
    virtual void onHousesCleared() {}
    virtual void onHouseUpdated(u64 poid) { static_cast<void>(poid); }
    virtual void onFunZoneAdded(u64 poid) { static_cast<void>(poid); }
    virtual void onFunZoneRemoved(u64 poid) { static_cast<void>(poid); }
    virtual void onFunZonesCleared() {}
    virtual void onFunZoneUpdated(u64 poid) { static_cast<void>(poid); }
    virtual void onNeighborhoodREAdded(u64 poid) { static_cast<void>(poid); }
    virtual void onNeighborhoodRERemoved(u64 poid) { static_cast<void>(poid); }
    virtual void onNeighborhoodREsCleared() {}
    virtual void onNeighborhoodREUpdated(u64 poid) { static_cast<void>(poid); }

protected:
    ~PixPlacesFavoritePlacesUser() = default;
};

// What the pilot's avatar offers (asked by name "PixPlacesNotifierSink") to hear of a summons.
class PixPlacesNotifierSink
{
public:
    virtual void onSummonRequested(u64 doid) = 0;

protected:
    ~PixPlacesNotifierSink() = default;
};

class PixPlacesManager
{
public:
    virtual void gotoFavoritePlace(u64 id) = 0;
    virtual void deleteFavoritePlace(u64 id) = 0;
    virtual int numFavoritePlaces() = 0;
    virtual u64 nthFavoritePlace(int index) = 0;
    // Null when the place has no name.
    virtual const WChar* favoritePlaceName(u64 id) = 0;
    virtual void setFavoritePlaceName(u64 id, const WChar* name) = 0;
    // 1, 2 or another value: which of the three place icons is shown.
    virtual int favoritePlaceCreator(u64 id) = 0;
    virtual void addFavoritePlaceUser(PixPlacesFavoritePlacesUser* user) = 0;
    virtual void removeFavoritePlaceUser(PixPlacesFavoritePlacesUser* user) = 0;
    // Teleports the pilot to the zone of the doid.
    virtual void gotoDoid(u64 doid) = 0;
    // Asks the avatar with the doid to come to the pilot.
    virtual void summon(u64 doid, const StringId& requester) = 0;
    // Adds the pilot's place as a favourite.
    virtual void newFavoritePlace() = 0;
    virtual void undoLastTeleport() = 0;
    // The places the pilot owns; the information is kept by the manager (null past the end).
    virtual u32 numHousesOwnedByPilot() = 0;
    virtual u32 numFunZonesOwnedByPilot() = 0;
    virtual u32 numNeighborhoodREOwnedByPilot() = 0;
    virtual const PlaceInformation* nthHousePlaceInformation(u32 index) = 0;
    virtual const PlaceInformation* nthFunZonePlaceInformation(u32 index) = 0;
    // Teleports the pilot to a safe place, or to another avatar.
    virtual void gotoSafePlace() {}
    virtual void gotoAvatar(u64 doid) { static_cast<void>(doid); }
    // Both the favourites and their names have loaded.
    virtual bool favoritePlacesReady() { return false; }
    virtual const PlaceInformation* nthNeighborhoodPlaceInformation(u32 index)
    {
        static_cast<void>(index);
        return nullptr;
    }

protected:
    ~PixPlacesManager() = default;
};
