// The world: the step clock held against the servers' time, the step service that steps every
// world object (dira) and steppable once per step, the dira factories, the locatar (the user's own
// avatar) with its listeners, and the presence directory. Each face is found in the environment.
#pragma once

#include "Math/Triple.h"
#include "TimeApi/WobClock.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiDira;
class PiDiraFactory;
class PiEventQueue;
class PiTimeClock;
class PiWobAvatar;
class PixEnvironment;
class PixHostManDiraDirectory;
class PixRemoteClock;
class PixWobPresenceDirectory;

class PixWobLocatarUser
{
public:
    virtual void onLocatarChanged(PiWobAvatar* locatar, bool cleared) = 0;

protected:
    ~PixWobLocatarUser() = default;
};

class PixWobLocatarDirectory
{
public:
    // Registers the user (once; 100 at most) and tells it the current locatar at once.
    virtual void addLocatarUser(PixWobLocatarUser* user) = 0;
    virtual void removeLocatarUser(PixWobLocatarUser* user) = 0;
    virtual PiWobAvatar* locatar() = 0;
    virtual u64 pilotDoid() = 0;

protected:
    ~PixWobLocatarDirectory() = default;
};

class PixWobSteppable
{
public:
    virtual void step() = 0;

protected:
    ~PixWobSteppable() = default;
};

class PixWobStepService
{
public:
    virtual void addSteppable(PixWobSteppable* steppable) = 0;
    virtual void removeSteppable(PixWobSteppable* steppable) = 0;

protected:
    ~PixWobStepService() = default;
};

class PixRenLightSource
{
public:
    // The light's colour, 8 bits per channel (0xRRGGBB).
    virtual u32 lightColour(const void* subject) = 0;

protected:
    ~PixRenLightSource() = default;
};

class PixDiraFactoryManager
{
public:
    virtual void addDiraFactory(PiDiraFactory* factory) = 0;
    virtual int numDiraFactories() = 0;
    // The factory of that type name (the same interned string), or null.
    virtual PiDiraFactory* diraFactory(const StringId& clide) = 0;
    // The factory at that place in type-name order, or null out of range.
    virtual PiDiraFactory* nthDiraFactory(int index) = 0;
    // A new dira of that class in a domain of its own, or null (logged).
    virtual PiDira* newDira(const StringId& clide) = 0;

protected:
    ~PixDiraFactoryManager() = default;
};

// Gives the display name the world's log lines show.
class PixLogNameSource
{
public:
    // Writes the name into buffer (size characters, zero-terminated) and returns buffer.
    virtual const WChar* logName(WChar* buffer, int size) = 0;

protected:
    ~PixLogNameSource() = default;
};

class PixWorld
{
public:
    enum RunMode
    {
        RunModeNone = 0,
        RunModeReady = 1,
        RunModeFrozen = 2,
        RunModeOperating = 3
    };

    virtual void deleteMe() = 0;
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual PiEventQueue* eventQueue() = 0;
    virtual void setForwardWindow(bool on) = 0;
    virtual void setTrailingWindow(bool on) = 0;
    virtual void setGroupFace(void* face) = 0;
    virtual void* groupFace() = 0;
    virtual void setGuiFace(void* face) = 0;
    virtual void* guiFace() = 0;
    virtual void setRemoteClock(PixRemoteClock* clock) = 0;
    virtual PixRemoteClock* remoteClock() = 0;
    virtual PiTimeClock* clusterTimeClock() = 0;
    virtual void setLogNameSource(PixLogNameSource* source) = 0;
    virtual PixLogNameSource* logNameSource() = 0;
    virtual void setDiraRecordDirectory(PixHostManDiraDirectory* directory) = 0;
    virtual void setViewerFace(void* face) = 0;
    virtual void* viewerFace() = 0;
    virtual PixRenLightSource* renLightSource() = 0;
    virtual PixWobStepService* wobStepService() = 0;
    virtual void step() = 0;
    // Seconds until the next step should run.
    virtual double stepPeriod() = 0;
    virtual void advanceStepNumber() = 0;
    virtual void addDira(PiDira* dira) = 0;
    virtual void removeDira(PiDira* dira) = 0;
    virtual PixWobPresenceDirectory* wobPresenceDirectory() = 0;
    virtual WobClock* wobClock() = 0;
    virtual PixWobLocatarDirectory* wobLocatarDirectory() = 0;
    virtual PixDiraFactoryManager* diraFactoryManager() = 0;
    virtual void setUserValue(u64 value) = 0;
    virtual u64 userValue() = 0;
    // Goal minus currentStepNumber as of the last step.
    virtual s64 goalOffset() = 0;
    virtual void setLocatar(PiWobAvatar* locatar) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    virtual void setDivergenceLogThreshold(s32 steps) = 0;

protected:
    ~PixWorld() = default;
};

class PixFidManager;

// A new World, ready, with its presence database. fidManager (the process's when null) gives the
// new diras their domains.
PixWorld* NewWorld(PixFidManager* fidManager = nullptr);
