// The places manager: teleports and summons the "teleport" service carries out, the pilot's
// favourite places (kept by the service, named in the "FavoritePlaces.conf" customisation
// resource) and the houses, fun zones and neighbourhood real estate the pilot owns.
//
//     PoxPlacesManager* m = NewPlacesManager();
//     m->setEnvironment(env);
//     m->setPobNotifier(pobs);
//     m->setBriefcase(briefcase);
//     m->setRunMode(RunModeOperating);
//     m->setPilotDoid(pilot);          // loads the favourites and their names
//     m->setPilotAvatar(avatar);       // watched; needed for the teleports
//     PixPlacesManager* places = m->placesManager();
//
// Main thread only: answers, timers, pob notices and the dialog come through the event queue.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZoneApi/PixPlacesManager.h"
#include "ZamtaBase/ZamtaBase.h"

class PiWobAvatar;
class PixDatatypeStringChecker;
class PixEnvironment;
class PixPobNotificationSource;
class PoPobBriefcase;

// Longest favourite name the naming dialog takes, and how much of it is kept.
constexpr u32 PlacesFavoriteNameMaxLength = 32;
constexpr u32 PlacesFavoriteNameKeptLength = 31;
// Most favourites an answer may announce.
constexpr u64 PlacesMaxFavorites = 1000;
// The name timer's and the rescan timer's periods, in seconds.
constexpr double PlacesNameFlushSeconds = 15.0;
constexpr double PlacesRescanSeconds = 600.0;

class PoxPlacesManager : public RunModeMixIn
{
public:
    virtual void setPilotDoid(u64 doid) = 0;
    virtual void setPilotAvatar(PiWobAvatar* avatar) = 0;
    virtual void setPobNotifier(PixPobNotificationSource* notifier) = 0;
    virtual void setBriefcase(PoPobBriefcase* briefcase) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PixPlacesManager* placesManager() = 0;
};

PoxPlacesManager* NewPlacesManager();

// The naming dialog's check: a text that is not empty and does not begin with white space.
PixDatatypeStringChecker* PlacesFavoriteNameFilter();
