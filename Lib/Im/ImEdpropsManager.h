// The messenger's store of avatars' edprops (their look, as an XML element) by avatar doid: fetched
// from the service "ImSupport" with growing retry delays, saved back to it on a fiber, and told to
// listeners. Main thread only.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PoXmlElement;
class PoxAvManClientFactory;
class PiEventQueue;
class PixScheduler;

class PiImEdpropsListener
{
public:
    virtual void onEdpropsLoadComplete(u64 avatar, PoXmlElement* edprops) = 0;
    virtual void onEdpropsLoadFailed(u64 avatar, const WChar* message) = 0;
    // edprops is null when the avatar is no longer cached.
    virtual void onEdpropsChanged(u64 avatar, PoXmlElement* edprops) = 0;

protected:
    ~PiImEdpropsListener() = default;
};

class PiImEdpropsManager
{
public:
    // Starts a fetch of the partner's edprops (also when they are cached or being fetched).
    virtual void loadConversationEdprops(u64 avatar, u64 conversation) = 0;
    // The cached element (the store keeps it), or null.
    virtual PoXmlElement* cachedEdprops(u64 avatar) = 0;
    // Stores a copy of edprops (the caller keeps its element) and, when asked, saves it; listeners
    // hear onEdpropsChanged when the save completes.
    virtual void updateEdprops(u64 avatar, const PoXmlElement* edprops, bool saveToServer) = 0;
    // Ids start at 1 and are never reused.
    virtual int addListener(PiImEdpropsListener* listener) = 0;
    virtual bool removeListener(int id) = 0;

protected:
    ~PiImEdpropsManager() = default;
};

// Works in any run mode. Leaving Operating cancels the pending fetches; a reboot also forgets the
// service-request factory and empties the cache. Without a factory a fetch fails at once to the
// listeners with "no service client" and a save is only logged.
class PoImEdpropsManager : public RunModeMixIn
{
public:
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual void setFiberScheduler(PixScheduler* scheduler) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual PiImEdpropsManager* imEdpropsManager() = 0;
};

// Frozen, one reference.
PoImEdpropsManager* NewImEdpropsManager();
