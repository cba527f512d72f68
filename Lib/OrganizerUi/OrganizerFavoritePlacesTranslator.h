// Keeps the Organizer's "My Favorite Places" root in step with the places manager's favourite
// places, names and draws their entries, turns renames and deletes into places-manager calls,
// teleports on activation and provides the "Places" tab of the Organizer window.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixOrganizerFolderTranslator;
class PixOrganizerWindowTab;

// Picture and mask of a place's icon by the places manager's creator code.
struct OrganizerPlaceIcon
{
    const WChar* picture;
    const WChar* mask;
};
OrganizerPlaceIcon OrganizerFavoritePlaceIcon(int creator);

class OrganizerFavoritePlacesTranslator : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PixOrganizerWindowTab* windowTab() = 0;
    // Takes the Organizer (and registers with it) and the places manager from the environment.
    virtual void connectServices() = 0;
    virtual PixOrganizerFolderTranslator* folderTranslator() = 0;
    virtual void setPilotDoid(u64 doid) = 0;
};

// Made Frozen.
OrganizerFavoritePlacesTranslator* NewOrganizerFavoritePlacesTranslator();
