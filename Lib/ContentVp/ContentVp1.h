// A world object's content view provider: reaches the services of the object's environment, each
// looked up on first use and kept (an absent service stays absent), owns the object's helper
// manager (made on demand, with the provider's own helper face first) and hands out the senders
// of the object's records through the host's record of its doid.
#pragma once

#include "Dira/PoxSubthobMan.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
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
class PixSoundInstance;
class PixThisPlaceManager;
class PixViewer;
class PixWobLocatarDirectory;
class PixWobPresenceDirectory;
class PixWobStepService;
class WobClock;
struct RovivHitRecord;

constexpr double ContentVpDefaultProbeDistance = 10.0;
// At most this many sound lists per provider.
constexpr int ContentVpMaxSoundLists = 5;

// One sound of a sound list: the entry it belongs to, its weight among the entry's sounds, its
// asset name, volume and audible range.
struct CvpSingleSoundInstance
{
    u8 soundIndex = 0;
    u8 weight = 0;
    const WChar* name = nullptr;
    double volume = 1.0;
    double audibleRange = 0.0;
};

struct CvpSoundListDesc
{
    // Given to the play calls.
    double playArgument = 0.0;
    double volume = 1.0;
    u8 count = 0;
    const CvpSingleSoundInstance* instances = nullptr;
};

// An object's sounds: up to five lists of entries, each entry a weighted choice of sounds. Ids
// are sound x 256 + instance.
class PixCvpSound
{
public:
    // 0; 5 without a sound asset manager or with five lists already.
    virtual int addSoundList(const CvpSoundListDesc& desc) = 0;
    // The id played, or -1.
    virtual int playSound(int list, int sound, double volume, double pitch, bool loop, s32 importance) = 0;
    virtual int playSoundAt(int list, int sound, const Triple& position, const Triple& velocity, double volume,
                            double pitch, bool loop, s32 importance) = 0;
    virtual void stopSound(int list, int id) = 0;
    // Null for an id that names no sound.
    virtual PixSoundInstance* soundInstance(int list, int id) = 0;

protected:
    ~PixCvpSound() = default;
};

// What the physics module gives the provider: its compass operations and surface probes.
struct ContentVpRovivHooks
{
    void (*frameAt)(PixRovivCompass* compass, const Triple& position, Triple* right, Triple* up, Triple* backward);
    Triple* (*rightAt)(PixRovivCompass* compass, Triple* out, const Triple& position);
    Triple* (*upAt)(PixRovivCompass* compass, Triple* out, const Triple& position, s64 step);
    Triple* (*backwardAt)(PixRovivCompass* compass, Triple* out, const Triple& position);
    void (*orientationAt)(PixRovivCompass* compass, const Triple& position, FastOri* out);
    Triple* (*pointAbove)(PixRovivCompass* compass, Triple* out, const Triple& position);
    double (*signedDistanceAlong)(PixWobPresenceDirectory* directory, const Triple& point, const Triple& direction,
                                  double maximum);
    bool (*surfacePointAlong)(PixWobPresenceDirectory* directory, const Triple& point, const Triple& direction,
                              double length, Triple* hitPoint);
    void (*findSurfaceAlong)(PixWobPresenceDirectory* directory, const Triple& point, const Triple& direction,
                             RovivHitRecord* hit, bool* found, double length, double radius);
};
// Registered once by the physics module when the program loads.
void ContentVpSetRovivHooks(const ContentVpRovivHooks* hooks);

// Registered once by the viewer module: a new viewable helper's subthob for the environment and
// doid.
using ContentVpViewableHelperFactory = PixSubthob* (*)(PixEnvironment* environment, u64 doid);
void ContentVpSetViewableHelperFactory(ContentVpViewableHelperFactory factory);

class PoTbuf;

// The kinds of an object's records, each with its own sender on the host's entry.
enum class ContentVpRecordKind
{
    State,
    Event,
    Animation,
};

class ContentVp1;

// Hands a whole record to the provider's sender of its kind (an event goes with the sender's doid,
// which the host replaces by the authenticated one); a record no sender takes, or sent without a
// provider, is deleted.
void ContentVpSendRecord(ContentVp1* cvp, ContentVpRecordKind kind, u64 senderDoid, PoTbuf* tbuf);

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
    virtual PixCvpSound* soundFace() = 0;
    // Tells the own entry that the object's replicated state changed (force, changed: (true,
    // true) after a change while operating). False while the doid is 0 or the host has no entry
    // for it; true once the entry was told.
    virtual bool ownDiraOperation(bool force, bool changed) = 0;
    // The world clock's current step; 0 without a clock.
    virtual s64 currentStepNumber() = 0;
    // The compass's operations ("rovivCompass"); without a compass nothing is written and the out
    // argument is returned.
    virtual void compassFrameAt(const Triple& position, Triple* right, Triple* up, Triple* backward) = 0;
    virtual Triple* compassRightAt(Triple* out, const Triple& position) = 0;
    virtual Triple* compassUpAt(Triple* out, const Triple& position, s64 step) = 0;
    virtual Triple* compassBackwardAt(Triple* out, const Triple& position) = 0;
    virtual void compassOrientationAt(const Triple& position, FastOri* out) = 0;
    virtual Triple* compassPointAbove(Triple* out, const Triple& position) = 0;
    virtual void setProbeDistance(double distance) = 0;
    virtual double probeDistance() = 0;
    // Probes along the compass's up at the point (+y without a compass), as far as the probe
    // distance, over the presence directory. The signed distance to the surface (the probe
    // distance when none is found).
    virtual double signedDistanceAlong(const Triple& point, s64 step) = 0;
    // The surface point along up or down; false, with out unchanged, when none is found.
    virtual bool surfacePointAlong(Triple* out, const Triple& point, s64 step) = 0;
    // The surface hit along up or down, with a sphere of that radius; false when none is found.
    virtual bool findSurfaceAlong(const Triple& point, RovivHitRecord* hit, double radius, s64 step) = 0;
    // The environment integer "pilotDoid".
    virtual u64 pilotDoid() = 0;
    // Made on first use, with the environment, the doid and the provider's own helper face first.
    virtual PoxSubthobMan* subthobMan() = 0;
    // Made on first use with the environment and the doid and added to the subthob manager; null
    // while the program has no viewer.
    virtual PixSubthob* viewableHelper() = 0;
    // The id (sound x 256 + instance) of a weighted pick from the list's entry; -1 without a sound
    // asset manager, or when the entry has nothing to pick.
    virtual int pickSound(int list, int sound) = 0;
    // The random source of the picks (a double in [0, 1)); the process's generator by default.
    virtual void setRandomSource(double (*random)(void* context), void* context) = 0;

    virtual u64 doid() = 0;
    // The face of that name and index of the object with the doid (index -1: the object), or null;
    // doid 0 finds nothing.
    virtual void* interfaceOfDoid(u64 doid, const StringId& name, int index) = 0;

protected:
    ~ContentVp1() = default;
};

ContentVp1* NewContentVp1();
