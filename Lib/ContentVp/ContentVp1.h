// A world object's content view provider: reaches the services of the object's environment, each
// looked up on first use and kept (an absent service stays absent), owns the object's helper
// manager (made on demand, with the provider's own helper face first) and hands out the senders
// of the object's records through the host's record of its doid.
#pragma once

#include "Dira/PoxSubthobMan.h"
#include "ZamtaBase/ZamtaBase.h"

class PiDobDanimSink;
class PiDobDaspSink;
class PiDobDeveSink;
class PiGuiWindowManager;
class PiTimeClock;
class PixAvatarDirectory;
class PixClientPreferencesManager;
class PixDataWarehouseFactSender;
class PixDiraAdmin;
class PixDiraMan;
class PixDoidDiraMap;
class PixEnvironment;
class PixGroupManager;
class PixGuiManVeilManager;
class PixRenLightSource;
class PixRovivCompass;
class PixThisPlaceManager;
class PixViewer;
class PixWobLocatarDirectory;
class PixWobPresenceDirectory;
class PixWobStepService;
class WobClock;

constexpr double ContentVpDefaultProbeDistance = 10.0;

class ContentVp1
{
public:
    // 3 (Operating) from any other mode hands the helper manager the environment; any other mode
    // resets the presence directory, locatar directory and cluster clock caches, the probe
    // distance, the environment, the doid and the own entry. Both go on to the helper manager.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    // Reboot, releases the helper manager, frees the provider.
    virtual void deleteMe() = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PixEnvironment* environment() = 0;
    // A new doid forgets the own entry and goes on to the helper manager.
    virtual void setDoid(u64 doid) = 0;
    // The environment integer "localHostAddr", read until it is not 0.
    virtual u64 localHostAddr() = 0;
    virtual PixViewer* viewer() = 0;
    virtual PixGuiManVeilManager* guiManVeilManager() = 0;
    virtual WobClock* wobClock() = 0;
    virtual PixWobPresenceDirectory* wobPresenceDirectory() = 0;
    virtual PixWobLocatarDirectory* wobLocatarDirectory() = 0;
    virtual PixWobStepService* wobStepService() = 0;
    virtual void* animationAssetManager() = 0;
    virtual PixDoidDiraMap* doidDiraMap() = 0;
    // The host's entry of the doid; null without a dira manager or for doid 0.
    virtual PixDiraAdmin* diraOf(u64 doid) = 0;
    // The host's entry of the own doid, kept once found (a new doid or a reset forgets it).
    virtual PixDiraAdmin* ownDira() = 0;
    virtual PixDiraMan* diraMan() = 0;
    // The own entry's senders of the object's records (each takes a buffer and answers whether it
    // took it; a refused buffer stays the caller's); null without an entry.
    virtual PiDobDaspSink* daspSender() = 0;
    virtual PiDobDeveSink* deveSender() = 0;
    virtual PiDobDanimSink* danimSender() = 0;
    virtual void* fileSystem() = 0;
    virtual void* eventQueue() = 0;
    virtual PixRovivCompass* rovivCompass() = 0;
    virtual PiTimeClock* eventTimeClock() = 0;
    virtual PiTimeClock* clusterTimeClock() = 0;
    virtual PixAvatarDirectory* avatarDirectory() = 0;
    virtual PixGroupManager* groupManager() = 0;
    virtual PixRenLightSource* renLightSource() = 0;
    virtual void* soundAssetManager() = 0;
    virtual PiGuiWindowManager* guiWindowManager() = 0;
    virtual PixDataWarehouseFactSender* dataWarehouseFactSender() = 0;
    virtual PixClientPreferencesManager* clientPreferencesManager() = 0;
    virtual PixThisPlaceManager* thisPlaceManager() = 0;
    virtual void* somAssetManager() = 0;
    virtual void* skuteAggregateSkinFactory() = 0;
    virtual void* contentTexAssetManager() = 0;
    // Tells the own entry that the object's replicated state changed (force, changed: (true,
    // true) after a change while operating). False while the doid is 0 or the host has no entry
    // for it; true once the entry was told.
    virtual bool ownDiraOperation(bool force, bool changed) = 0;
    // The world clock's current step; 0 without a clock.
    virtual s64 currentStepNumber() = 0;
    virtual void setProbeDistance(double distance) = 0;
    virtual double probeDistance() = 0;
    // The environment integer "pilotDoid".
    virtual u64 pilotDoid() = 0;
    // Made on first use, with the environment, the doid and the provider's own helper face first.
    virtual PoxSubthobMan* subthobMan() = 0;

    virtual u64 doid() = 0;
    // The face of that name and index of the object with the doid (index -1: the object), or null;
    // doid 0 finds nothing.
    virtual void* interfaceOfDoid(u64 doid, const StringId& name, int index) = 0;

protected:
    ~ContentVp1() = default;
};

ContentVp1* NewContentVp1();
