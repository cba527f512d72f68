// What the organizer tells about the buddy tree: folders, buddies and ignored users.
#pragma once

#include "ImBuddy/PixImOrganizerNode.h"

// Changes to the tree arrive as node pointers. The destructor is protected and not virtual, so a
// listener cannot be deleted through this interface; whoever made it must destroy it by its own
// type.
class PixImOrganizerFolderListener
{
public:
    virtual void onTreeLoaded(PixImOrganizerNode* root) = 0;
    virtual void onFolderAdded(PixImOrganizerNode* folder) = 0;
    virtual void onFolderRemoved(PixImOrganizerNode* folder) = 0;
    virtual void onFolderRenamed(PixImOrganizerNode* folder) = 0;

protected:
    ~PixImOrganizerFolderListener() = default;
};

class PixImOrganizerBuddyListener
{
public:
    virtual void onBuddyAdded(PixImOrganizerNode* buddy) = 0;
    virtual void onBuddyRemoved(PixImOrganizerNode* buddy) = 0;
    virtual void onBuddyChanged(PixImOrganizerNode* buddy) = 0;

protected:
    ~PixImOrganizerBuddyListener() = default;
};

// Ignored users are given by name, as plain char strings, not as nodes of the tree.
class PixImOrganizerIgnoreListener
{
public:
    virtual void onIgnoredUserAdded(const char* name) = 0;
    virtual void onIgnoredUserRemoved(const char* name) = 0;

protected:
    ~PixImOrganizerIgnoreListener() = default;
};
