// The places manager (environment variable PlacesManagerEnvName, "placesManager"): the pilot's
// favourite places, teleports to places and avatars, and summoning another avatar to the pilot.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixPlacesFavoritePlacesUser;

// A place the pilot owns; the name is empty while it is still being fetched.
struct PlaceInformation
{
    u64 doid = 0;
    StringId name;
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

protected:
    ~PixPlacesManager() = default;
};
