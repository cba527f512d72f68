// The spatial index of the world's presences: which presences lie within a sphere or touch a
// segment. Users that keep data per presence register as directory users.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PiWobPresence;
class PixWobPresenceDirectory;
class WobPresenceNode;

class PixWobPresenceDirectoryUser
{
public:
    // A presence was added; the user may store its data for it in *data.
    virtual void onPresenceAdded(PiWobPresence* presence, void** data) = 0;
    virtual void onPresenceMoved(PiWobPresence* presence, const Triple& position, double radius, void* data) = 0;
    virtual void onPresenceRemoved(void* data) = 0;

protected:
    ~PixWobPresenceDirectoryUser() = default;
};

class PixWobPresenceNodeWatcher
{
public:
    // Called before the node is removed.
    virtual void onPresenceNodeRemoved(WobPresenceNode* node, PixWobPresenceDirectory* directory) = 0;

protected:
    ~PixWobPresenceNodeWatcher() = default;
};

// The result of a query; read it to the end or not, then release it.
class PixWobPresenceIterator
{
public:
    // The next presence, or null at the end.
    virtual PiWobPresence* nextPresence() = 0;
    // The same, also writing the node's position and radius when position is not null.
    virtual PiWobPresence* nextPresenceWithPosition(Triple* position, double* radius) = 0;
    virtual void releaseIterator() = 0;

protected:
    ~PixWobPresenceIterator() = default;
};

class PixWobPresenceDirectory
{
public:
    // Two users at most; a further one is refused (false).
    virtual bool addDirectoryUser(PixWobPresenceDirectoryUser* user) = 0;
    virtual void removeDirectoryUser(PixWobPresenceDirectoryUser* user) = 0;
    virtual WobPresenceNode* addPresence(PiWobPresence* presence) = 0;
    virtual void updatePresence(WobPresenceNode* node, const Triple& position, double radius) = 0;
    virtual void removePresence(WobPresenceNode* node) = 0;
    virtual PixWobPresenceIterator* presencesInSphere(const Triple& centre, double radius) = 0;
    virtual PixWobPresenceIterator* presencesOnLine(const Triple& a, const Triple& b) = 0;
    virtual void setNodeWatcher(WobPresenceNode* node, PixWobPresenceNodeWatcher* watcher) = 0;
    virtual void clearNodeWatcher(WobPresenceNode* node, PixWobPresenceNodeWatcher* watcher) = 0;

protected:
    ~PixWobPresenceDirectory() = default;
};
