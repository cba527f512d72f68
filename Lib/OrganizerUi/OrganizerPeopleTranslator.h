// Fills the Organizer's "My Buddies", "My Ignores" and "Watched People" roots from the pilot's
// buddy, ignore and watched groups and keeps both in step: group changes show in the folders, and
// people the user moves between the roots or deletes change the groups. Provides the people tab
// of the Organizer window (Sort, Add, Remove, IM, Email, Who Is This).
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixOrganizerFolderView;
class PixOrganizerViewController;
class PixOrganizerWindowTab;

// Seconds before connecting again while the groups are not ready, and before taking a group that
// went away again.
constexpr double OrganizerPeopleConnectRetry = 5.0;
constexpr double OrganizerPeopleReloadRetry = 15.0;
// The most people one IM call invites.
constexpr u32 OrganizerPeopleMaxCallees = 100;
// Characters of the e-mail page's list of doids.
constexpr size_t OrganizerPeopleEmailListSize = 1024;

class OrganizerPeopleTranslator : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    // Takes the Organizer, the event queue, the avatar directory and the groups, then connects.
    virtual void connectServices() = 0;
    virtual void setView(PixOrganizerFolderView* view) = 0;
    virtual PixOrganizerWindowTab* windowTab() = 0;
    virtual PixOrganizerViewController* viewController() = 0;
};

// Made Frozen.
OrganizerPeopleTranslator* NewOrganizerPeopleTranslator();
