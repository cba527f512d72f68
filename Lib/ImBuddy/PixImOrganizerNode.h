// A folder or a buddy of the messenger's buddy tree, as the organizer keeps it and the buddy
// window reads it, and the presence values of buddies and of the user.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

enum BuddyStatus : int
{
    StatusWorking = 0,
    StatusOffline = 1,
    StatusIdle = 2,
    StatusAway = 3,
    StatusActive = 4,
    StatusDoNotDisturb = 5,
    StatusBuddiesOnly = 6,
};

constexpr int ImOrganizerNodeFolder = 1;
constexpr int ImOrganizerNodeBuddy = 2;

// A folder or a buddy of the tree. Missing siblings, parents and children answer null.
class PixImOrganizerNode
{
public:
    virtual void deleteMe() = 0;
    virtual const char* name() = 0;
    virtual int kind() = 0;
    virtual u64 nodeId() = 0;
    virtual PixImOrganizerNode* nextSibling() = 0;
    virtual PixImOrganizerNode* previousSibling() = 0;
    virtual PixImOrganizerNode* parentFolder() = 0;
    virtual void detach() = 0;
    // node goes in front of / behind this one.
    virtual void insertBefore(PixImOrganizerNode* node) = 0;
    virtual void insertAfter(PixImOrganizerNode* node) = 0;
    // Folders.
    virtual PixImOrganizerNode* firstChild() = 0;
    virtual void appendChild(PixImOrganizerNode* node) = 0;
    // Buddies (folders: none, 0).
    virtual const char* secondText() = 0;
    virtual void setStatus(int status) = 0;
    virtual int status() = 0;
    virtual u64 doid() = 0;

protected:
    ~PixImOrganizerNode() = default;
};

