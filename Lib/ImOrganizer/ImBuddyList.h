// The session's side of the buddy list: it keeps the organizer and its name lookups, loads and
// saves the folder configuration "Folders.conf", turns typed buddy names into doids, and passes
// presence between the who's-online client and the organizer.
//
//     ImBuddyList list(deps);                 // groups, stores, directory, presence client
//     list.setListeners(folders, buddies, ignores, owner);
//     list.signOn(pilotDoid);                 // loads "Folders.conf", then the tree
//     list.addBuddyByName("Ann", folderId);
#pragma once

#include "ImOrganizer/ImOrganizer.h"

#include <memory>

class PiEventQueue;
class PixAvCustGroups;
class PixAvCustInterfaces;
class PixAvatarDirectory;
class PixWhosOnlineEtpClient;

// Told what the user must see: refused additions and the user's own presence.
class ImBuddyListOwner
{
public:
    virtual void onBuddyListError(const char* message) = 0;
    virtual void onOwnPresence(int status) = 0;

protected:
    ~ImBuddyListOwner() = default;
};

struct ImBuddyListServices
{
    PixAvCustGroups* groups = nullptr;
    // Makes the folder configuration's store.
    PixAvCustInterfaces* stores = nullptr;
    PixAvatarDirectory* directory = nullptr;
    PixWhosOnlineEtpClient* presence = nullptr;
    // Where the user's own presence is asked 0.1 s after the presence channel opens.
    PiEventQueue* queue = nullptr;
};

// The delay between the presence channel's opening and the question for the user's own presence.
constexpr double ImOwnPresenceDelay = 0.1;

class ImBuddyList
{
public:
    explicit ImBuddyList(const ImBuddyListServices& services);
    ~ImBuddyList();
    ImBuddyList(const ImBuddyList&) = delete;
    ImBuddyList& operator=(const ImBuddyList&) = delete;

    void setListeners(PixImOrganizerFolderListener* folders, PixImOrganizerBuddyListener* buddies,
                      PixImOrganizerIgnoreListener* ignores, ImBuddyListOwner* owner);
    // Starts the organizer and the folder configuration's load; 0 signs off.
    void signOn(u64 pilotDoid);
    void signOff();

    PixImOrganizer* organizer();
    void setPresence(int status);
    void addBuddyByName(const char* name, u64 folderId);
    void removeBuddyByName(const char* name);
    // An explicit save of the folder configuration.
    void saveFolderConfiguration();
    bool folderConfigurationLoaded() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
