// Buddy names and doids for the messenger's organizer: lookups are queued, started in batches
// through the avatar directory, and each answer is reported to the result user. A lookup that
// found nothing stays queued, so the next batch asks again.
//
//     PixBuddyDoidToName* names = NewBuddyDoidToName();
//     names->setDirectory(GetAvatarDirectory(env));
//     names->setRunMode(RunModeOperating);
//     names->setUser(organizer);
//     names->addDoidLookup(doid);
//     names->startDoidLookups();        // onNameFound / onNameNotFound later
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixAvatarDirectory;

// The names are UTF-8 and only valid during the call.
class PixBuddyNameUser
{
public:
    virtual void onNameFound(const char* name, u64 doid) = 0;
    virtual void onDoidFound(const char* name, u64 doid) = 0;
    virtual void onDoidNotFound(const char* name) = 0;
    virtual void onNameNotFound(u64 doid) = 0;

protected:
    ~PixBuddyNameUser() = default;
};

// Made Frozen. Stopping cancels every pending request and forgets every queued lookup;
// re-initialising forgets the directory and the user.
class PixBuddyDoidToName : public RunModeMixIn
{
public:
    virtual void setUser(PixBuddyNameUser* user) = 0;
    virtual void setDirectory(PixAvatarDirectory* directory) = 0;
    virtual void addDoidLookup(u64 doid) = 0;
    virtual void addNameLookup(const char* utf8Name) = 0;
    // Asks the directory once for every queued lookup, in queue order. A lookup whose request is
    // still pending gets a new one; the answer to the older one is then ignored.
    virtual void startDoidLookups() = 0;
    virtual void startNameLookups() = 0;
    // Cancels every pending request; the lookups stay queued.
    virtual void cancelAll() = 0;
};

PixBuddyDoidToName* NewBuddyDoidToName();
