// The communicator's neighbours as doubles: avatar groups, who's-online states and client types,
// avatar names and an organizer whose buddy folder the test gives.
#pragma once

#include "AvCust/PixAvCustManager.h"
#include "Naming/PixAvatarDirectory.h"
#include "Organizer/PixOrganizer.h"
#include "WhosOnlineClient/PixWhosOnlineClient.h"

#include <map>
#include <set>
#include <string>

// Readiness and membership come from the two fields below; the group calls return null or 0, and
// the remaining calls do nothing.
struct CommunicatorGroups final : PixAvCustGroups
{
    bool ready() override { return isReady; }
    // Indexing the map adds an empty set for a type the test did not fill, so an unknown type
    // answers false.
    bool isMember(int type, u64 doid) override { return members[type].count(doid) != 0; }
    void addMember(int, u64) override {}
    void removeMember(int, u64) override {}
    PixGroup* group(int) override { return nullptr; }
    u64 groupId(int) override { return 0; }
    void requestShowGui(int) override {}
    void setAvCustGroupGui(int, PixAvCustGroupUiAda*) override {}
    void registerAvCustGroupsUser(PiAvCustGroupsUser*) override {}
    void unregisterAvCustGroupsUser(PiAvCustGroupsUser*) override {}
    bool isReady = true;
    std::map<int, std::set<u64>> members;
};

// Other avatars' states and client types come from the maps a test fills; the pilot's own
// availability is fixed at 0.
struct CommunicatorOnline final : PixWhosOnlineClient
{
    const WChar* availabilityName(int) override { return u""; }
    PoGraster* availabilityIcon(int) override { return nullptr; }
    PoGraster* availabilityIconMask(int) override { return nullptr; }
    // The count is asked first so that an unlisted avatar reads as 0 without gaining an entry in
    // the map.
    int availabilityOf(u64 doid) override { return states.count(doid) ? states[doid] : 0; }
    int pilotAvailability() override { return 0; }
    int clientTypeOf(u64 doid) override { return types.count(doid) ? types[doid] : 0; }
    void setPilotAvailability(int) override {}
    PilotAvailabilityNotifyHandle addPilotAvailabilityNotify(PixPilotAvailabilityNotify*) override { return nullptr; }
    void removePilotAvailabilityNotify(PilotAvailabilityNotifyHandle) override {}
    StringId availabilityIconFileName(int) override { return StringIdNull; }
    StringId availabilityIconMaskFileName(int) override { return StringIdNull; }
    std::map<u64, int> states;
    std::map<u64, int> types;
};

// The asynchronous requests return null and never call their user back; a name is found only
// through the direct lookup.
struct CommunicatorNames final : PixAvatarDirectory
{
    PixRequest* asynchronousGetName(u64, PixAvatarDirectoryUser*) override { return nullptr; }
    PixRequest* asynchronousGetDoid(const WChar*, PixAvatarDirectoryUser*) override { return nullptr; }
    const WChar* nameOfDoid(u64 doid) override
    {
        auto it = names.find(doid);
        // The pointer leads into the stored string, so it holds only while that entry is neither
        // changed nor erased.
        return it == names.end() ? nullptr : it->second.c_str();
    }
    std::map<u64, std::u16string> names;
};

struct CommunicatorOrganizer final : PixOrganizer
{
    // Kind 1 is the one folder that can exist here, and it too is null until the test sets
    // buddies.
    PixOrganizerFolder* folder(int kind) override { return kind == 1 ? buddies : nullptr; }
    PixOrganizerWindow* window() override { return nullptr; }
    void addUser(PixOrganizerUser*) override {}
    void removeUser(PixOrganizerUser*) override {}
    void showWindow(int) override {}
    PixOrganizerFolder* createFolder(PixOrganizerFolderTranslator*) override { return nullptr; }
    bool isReadyFor(u64) override { return true; }
    int shownCategory() override { return 0; }
    PixAvCustResource* folderResource() override { return nullptr; }
    PixOrganizerFolder* buddies = nullptr;
};
