/*
 * Gives one object, known by its doid, access to the services of its environment, and adds sound
 * lists, surface probes and a helper manager. Service accessors go through a cache that LookUp
 * fills on first request. Setting the environment and doid comes before switching to Operating;
 * leaving Operating drops both, along with the sound lists. Compass and probe calls are passed to
 * a process-wide hook table, and helpers come from a process-wide factory, both installed by the
 * free functions at the end. ContentVpSendRecord uses the object's own dira entry to find the sink
 * for a record.
 */
#include "ContentVp/ContentVp1.h"

#include "Dira/PiDobDaspSink.h"
#include "Dira/PixDiraAdmin.h"
#include "Dira/StackDiraIterator.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Rnd/LxRandom.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Sound/PixSoundAssetManager2.h"
#include "Tbuf/PoTbuf.h"
#include "World/PixWorld.h"

#include <cstdint>
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// A cache entry not looked up yet.
void* const Unset = reinterpret_cast<void*>(static_cast<uintptr_t>(0xDEADBEED));

// The values index cache_, and ServiceCount sizes it, so it must stay last. A new service also
// needs a case in LookUp, otherwise its answer is null and that null is cached.
enum Service
{
    Viewer,
    GuiManVeilManager,
    WobClockService,
    WobPresenceDirectory,
    WobLocatarDirectory,
    WobStepService,
    AnimationAssetManager,
    DoidDiraMap,
    DiraMan,
    FileSystem,
    EventQueue,
    RovivCompass,
    EventTimeClock,
    ClusterTimeClock,
    AvatarDirectory,
    GroupManager,
    RenLightSource,
    SoundAssetManager,
    GuiWindowManager,
    DataWarehouseFactSender,
    ClientPreferencesManager,
    ThisPlaceManager,
    SomAssetManager,
    SkuteAggregateSkinFactory,
    ContentTexAssetManager,
    ServiceCount,
};

// Each call allocates a StringId that is not freed, so callers keep the result in a function-local
// static and the allocation happens once per name and place.
const StringId& Named(const WChar* text)
{
    // Interned names live for the process: the system domain's, whichever domain first asks.
    FidSystemScope system;
    return *new StringId(text);
}

// Part of the services have a typed accessor; the others are read as environment variables by
// name. The result is untyped, so each accessor of ContentVp1Impl must cast to the type that its
// own case returns.
void* LookUp(PixEnvironment* env, Service s)
{
    static const StringId& animation = Named(u"animationAssetManager");
    static const StringId& fileSystem = Named(u"fileSystem");
    static const StringId& light = Named(u"renLightSource");
    static const StringId& som = Named(u"somAssetManager");
    static const StringId& skute = Named(u"skuteAggregateSkinFactory");
    static const StringId& tex = Named(u"contentTexAssetManager");
    switch (s) {
    case Viewer:
        return GetViewer(env);
    case GuiManVeilManager:
        return GetGuiManVeilManager(env);
    case WobClockService:
        return GetWobClock(env);
    case WobPresenceDirectory:
        return GetWobPresenceDirectory(env);
    case WobLocatarDirectory:
        return GetWobLocatarDirectory(env);
    case WobStepService:
        return GetWobStepService(env);
    case AnimationAssetManager:
        return env->variable(animation);
    case DoidDiraMap:
        return env->variable(DoidDiraMapEnvName);
    case DiraMan:
        return env->variable(DiraManEnvName);
    case FileSystem:
        return env->variable(fileSystem);
    case EventQueue:
        return env->variable(EventQueueEnvName);
    case RovivCompass:
        return env->variable(RovivCompassEnvName);
    case EventTimeClock:
        return GetEventTimeClock(env);
    case ClusterTimeClock:
        return GetClusterTimeClock(env);
    case AvatarDirectory:
        return GetAvatarDirectory(env);
    case GroupManager:
        return GetGroupManager(env);
    case RenLightSource:
        return env->variable(light);
    case SoundAssetManager:
        return env->variable(SoundAssetManagerEnvName);
    case GuiWindowManager:
        return GetGuiWindowManager(env);
    case DataWarehouseFactSender:
        return GetDataWarehouseFactSender(env);
    case ClientPreferencesManager:
        return GetClientPreferencesManager(env);
    case ThisPlaceManager:
        return GetThisPlaceManager(env);
    case SomAssetManager:
        return env->variable(som);
    case SkuteAggregateSkinFactory:
        return env->variable(skute);
    case ContentTexAssetManager:
        return env->variable(tex);
    default:
        return nullptr;
    }
}

// These are the two modes setRunMode stores. A request for any mode other than Operating ends up
// as Reboot, so setRunMode(2) leaves runMode() at 1.
constexpr int Reboot = 1;
constexpr int Operating = 3;

// Returns a reference to the static pointer so that the setter can assign through it. It is null
// until hooks are installed, and callers test for that before each use.
const ContentVpRovivHooks*& RovivHooks()
{
    static const ContentVpRovivHooks* hooks = nullptr;
    return hooks;
}

ContentVpViewableHelperFactory& ViewableHelperFactory()
{
    static ContentVpViewableHelperFactory factory = nullptr;
    return factory;
}

double ProcessRandom(void*)
{
    return LxRandom::getRandomDouble();
}

// One entry of a sound list: weighted sounds.
struct SoundEntry
{
    // The three vectors run in parallel: index i names the same variant in each, and that index
    // becomes the low byte of a sound id. totalWeight is the sum of the weights in descs. A
    // pointer in sounds may be null.
    int totalWeight = 0;
    std::vector<std::u16string> names;
    std::vector<CvpSingleSoundInstance> descs;
    std::vector<PixSoundInstance*> sounds;
};

// entries is indexed by the soundIndex of the descriptions. Indexes that no description uses
// remain as empty entries with weight 0, which pickSound refuses.
struct SoundList
{
    double playArgument = 0.0;
    double volume = 1.0;
    std::vector<SoundEntry> entries;
};

// The provider's own entry in its helper manager: answers with constants.
class SelfPart final : public PixSubthob
{
public:
    void setRunMode(int) override {}
    int runMode() override { return Operating; }
    // Nothing to free: the object is a member of ContentVp1Impl and ends with it.
    void releaseSubthob() override {}
    void* queryInterface(const StringId& name, s32 index) override
    {
        // The cast fixes which base address goes into the void pointer, since the caller can cast
        // it back to PixSubthob and to nothing else.
        return InterfaceQueryMatches<PixSubthob>(name, index) ? static_cast<PixSubthob*>(this) : nullptr;
    }
    void setUser(PixSubthobUser*) override {}
    void setEnvironment(PixEnvironment*) override {}
    void setDoid(u64) override {}
    void setDiraType(u32) override {}
    bool readyToGoOperating() override { return true; }
    int step() override { return 0; }
};

// Lives on the heap and ends through deleteMe. PixCvpSound is a private base, so outside code
// reaches the sound calls through soundFace().
class ContentVp1Impl final : public ContentVp1, private PixCvpSound
{
public:
    ContentVp1Impl()
    {
        // Null cannot serve as the start value, because a cached null means that the service was
        // looked up and is absent.
        for (void*& c : cache_)
            c = Unset;
    }

    void setRunMode(int mode) override
    {
        // A repeated request does nothing. This includes Reboot on a new object, so deleteMe
        // cannot rely on this method alone to release the sounds.
        if (mode == mode_)
            return;
        if (mode != Operating) {
            // These three are looked up again in the next run. The other cache entries and
            // localHostAddr_ keep their values across runs.
            for (Service s : {WobPresenceDirectory, WobLocatarDirectory, ClusterTimeClock})
                cache_[s] = Unset;
            probeDistance_ = ContentVpDefaultProbeDistance;
            environment_ = nullptr;
            doid_ = 0;
            ownDira_ = nullptr;
            releaseSoundLists();
            mode_ = Reboot;
        } else {
            // Teardown clears environment_ directly, without telling the manager, so the current
            // one is handed over here before the manager is told to operate.
            if (subthobMan_)
                subthobMan_->setEnvironment(environment_);
            mode_ = Operating;
        }
        if (subthobMan_)
            subthobMan_->setRunMode(mode_);
        // Leaving Operating, the helper manager released its parts.
        if (mode_ != Operating)
            viewableHelper_ = nullptr;
    }
    int runMode() override { return mode_; }
    // The order matters. The manager holds a pointer to the member self_, so it must be released
    // while this object still exists. Sound lists are released a second time for the case where
    // setRunMode returned early; after a full teardown the list is already empty and the call does
    // nothing.
    void deleteMe() override
    {
        setRunMode(Reboot);
        releaseSoundLists();
        if (subthobMan_)
            subthobMan_->release();
        subthobMan_ = nullptr;
        viewableHelper_ = nullptr;
        delete this;
    }
    void setEnvironment(PixEnvironment* environment) override
    {
        if (environment == environment_)
            return;
        environment_ = environment;
        if (subthobMan_)
            subthobMan_->setEnvironment(environment);
    }
    PixEnvironment* environment() override { return environment_; }
    void setDoid(u64 doid) override
    {
        if (doid == doid_)
            return;
        doid_ = doid;
        // The cached entry belongs to the previous doid; the next ownDira() call looks up the new
        // one.
        ownDira_ = nullptr;
        if (subthobMan_)
            subthobMan_->setDoid(doid);
    }
    u64 doid() override { return doid_; }
    u64 localHostAddr() override
    {
        static const StringId& name = Named(u"localHostAddr");
        // Zero stands for not known yet, so a zero answer is asked for again on the next call,
        // while any other value is kept.
        if (localHostAddr_ == 0 && environment_)
            localHostAddr_ = environment_->integerVariable(name);
        return localHostAddr_;
    }

    PixViewer* viewer() override { return static_cast<PixViewer*>(service(Viewer)); }
    PixGuiManVeilManager* guiManVeilManager() override
    {
        return static_cast<PixGuiManVeilManager*>(service(GuiManVeilManager));
    }
    WobClock* wobClock() override { return static_cast<WobClock*>(service(WobClockService)); }
    PixWobPresenceDirectory* wobPresenceDirectory() override
    {
        return static_cast<PixWobPresenceDirectory*>(service(WobPresenceDirectory));
    }
    PixWobLocatarDirectory* wobLocatarDirectory() override
    {
        return static_cast<PixWobLocatarDirectory*>(service(WobLocatarDirectory));
    }
    PixWobStepService* wobStepService() override { return static_cast<PixWobStepService*>(service(WobStepService)); }
    void* animationAssetManager() override { return service(AnimationAssetManager); }
    PixDoidDiraMap* doidDiraMap() override { return static_cast<PixDoidDiraMap*>(service(DoidDiraMap)); }
    void* interfaceOfDoid(u64 doid, const StringId& name, int index) override
    {
        PixDoidDiraMap* map = doidDiraMap();
        // Doid 0 means no object and is answered with null without asking the map.
        return doid != 0 && map ? map->interfaceOfDoid(doid, name, index) : nullptr;
    }
    PixDiraAdmin* diraOf(u64 doid) override
    {
        PixDiraMan* man = diraMan();
        return man && doid != 0 ? man->diraAdmin(doid) : nullptr;
    }
    PixDiraAdmin* ownDira() override
    {
        // Unlike service(), a null result is not remembered, so an entry that appears later is
        // found by the next call. Leaving Operating or changing the doid clears the pointer.
        if (!ownDira_)
            ownDira_ = diraOf(doid_);
        return ownDira_;
    }
    PixDiraMan* diraMan() override { return static_cast<PixDiraMan*>(service(DiraMan)); }
    PiDobDaspSink* daspSender() override
    {
        // The sink is asked from the entry on each call and not stored, so null here means that
        // either the entry or its sink is absent at this moment.
        PixDiraAdmin* entry = ownDira();
        return entry ? entry->daspSink() : nullptr;
    }
    PiDobDeveSink* deveSender() override
    {
        PixDiraAdmin* entry = ownDira();
        return entry ? entry->deveSink() : nullptr;
    }
    PiDobDanimSink* danimSender() override
    {
        PixDiraAdmin* entry = ownDira();
        return entry ? entry->danimSink() : nullptr;
    }
    void* fileSystem() override { return service(FileSystem); }
    void* eventQueue() override { return service(EventQueue); }
    PixRovivCompass* rovivCompass() override { return static_cast<PixRovivCompass*>(service(RovivCompass)); }
    PiTimeClock* eventTimeClock() override { return static_cast<PiTimeClock*>(service(EventTimeClock)); }
    PiTimeClock* clusterTimeClock() override { return static_cast<PiTimeClock*>(service(ClusterTimeClock)); }
    PixAvatarDirectory* avatarDirectory() override
    {
        return static_cast<PixAvatarDirectory*>(service(AvatarDirectory));
    }
    PixGroupManager* groupManager() override { return static_cast<PixGroupManager*>(service(GroupManager)); }
    PixRenLightSource* renLightSource() override { return static_cast<PixRenLightSource*>(service(RenLightSource)); }
    void* soundAssetManager() override { return service(SoundAssetManager); }
    PiGuiWindowManager* guiWindowManager() override
    {
        return static_cast<PiGuiWindowManager*>(service(GuiWindowManager));
    }
    PixDataWarehouseFactSender* dataWarehouseFactSender() override
    {
        return static_cast<PixDataWarehouseFactSender*>(service(DataWarehouseFactSender));
    }
    PixClientPreferencesManager* clientPreferencesManager() override
    {
        return static_cast<PixClientPreferencesManager*>(service(ClientPreferencesManager));
    }
    PixThisPlaceManager* thisPlaceManager() override
    {
        return static_cast<PixThisPlaceManager*>(service(ThisPlaceManager));
    }
    void* somAssetManager() override { return service(SomAssetManager); }
    void* skuteAggregateSkinFactory() override { return service(SkuteAggregateSkinFactory); }
    void* contentTexAssetManager() override { return service(ContentTexAssetManager); }
    PixCvpSound* soundFace() override { return this; }
    bool ownDiraOperation(bool force, bool changed) override
    {
        // With doid 0 or no entry there is nothing to wake, and the caller learns this from the
        // false result.
        PixDiraAdmin* entry = doid_ != 0 ? ownDira() : nullptr;
        if (!entry)
            return false;
        entry->wakeUp(force, changed);
        return true;
    }
    s64 currentStepNumber() override
    {
        WobClock* clock = wobClock();
        return clock ? clock->currentStepNumber : 0;
    }
    // Without a compass or hooks, the three outputs are left as they were, so the caller has to
    // fill them with usable defaults first. The other compass methods follow the same rule.
    void compassFrameAt(const Triple& position, Triple* right, Triple* up, Triple* backward) override
    {
        PixRovivCompass* compass = rovivCompass();
        if (compass && RovivHooks())
            RovivHooks()->frameAt(compass, position, right, up, backward);
    }
    Triple* compassRightAt(Triple* out, const Triple& position) override
    {
        PixRovivCompass* compass = rovivCompass();
        // The fallback hands back the caller's own pointer with its contents unchanged, so the
        // result can be used without a null check whenever out itself is valid.
        return compass && RovivHooks() ? RovivHooks()->rightAt(compass, out, position) : out;
    }
    Triple* compassUpAt(Triple* out, const Triple& position, s64 step) override
    {
        PixRovivCompass* compass = rovivCompass();
        return compass && RovivHooks() ? RovivHooks()->upAt(compass, out, position, step) : out;
    }
    Triple* compassBackwardAt(Triple* out, const Triple& position) override
    {
        PixRovivCompass* compass = rovivCompass();
        return compass && RovivHooks() ? RovivHooks()->backwardAt(compass, out, position) : out;
    }
    void compassOrientationAt(const Triple& position, FastOri* out) override
    {
        PixRovivCompass* compass = rovivCompass();
        if (compass && RovivHooks())
            RovivHooks()->orientationAt(compass, position, out);
    }
    Triple* compassPointAbove(Triple* out, const Triple& position) override
    {
        PixRovivCompass* compass = rovivCompass();
        return compass && RovivHooks() ? RovivHooks()->pointAbove(compass, out, position) : out;
    }
    void setProbeDistance(double distance) override { probeDistance_ = distance; }
    double probeDistance() override { return probeDistance_; }
    double signedDistanceAlong(const Triple& point, s64 step) override
    {
        const ContentVpRovivHooks* hooks = RovivHooks();
        if (!hooks)
            return probeDistance_;
        // The directory is passed on even when the service is absent, so a hook can receive null
        // for it. This holds for all three probe methods.
        return hooks->signedDistanceAlong(wobPresenceDirectory(), point, probeDirection(point, step), probeDistance_);
    }
    bool surfacePointAlong(Triple* out, const Triple& point, s64 step) override
    {
        const ContentVpRovivHooks* hooks = RovivHooks();
        // The hook writes to a local copy, so *out changes only when a surface was found. After a
        // false result the caller's value is intact.
        Triple hit = point;
        if (!hooks || !hooks->surfacePointAlong(wobPresenceDirectory(), point, probeDirection(point, step),
                                                probeDistance_, &hit))
            return false;
        *out = hit;
        return true;
    }
    bool findSurfaceAlong(const Triple& point, RovivHitRecord* hit, double radius, s64 step) override
    {
        const ContentVpRovivHooks* hooks = RovivHooks();
        // The hook reports success through this flag. It starts as false, so missing hooks also
        // read as nothing found.
        bool found = false;
        if (hooks)
            hooks->findSurfaceAlong(wobPresenceDirectory(), point, probeDirection(point, step), hit, &found,
                                    probeDistance_, radius);
        return found;
    }
    u64 pilotDoid() override
    {
        static const StringId& name = Named(u"pilotDoid");
        // Read from the environment on every call, so a changed pilot is seen at once, unlike the
        // stored localHostAddr_.
        return environment_ ? environment_->integerVariable(name) : 0;
    }
    PoxSubthobMan* subthobMan() override
    {
        // Made on first use, so it has to catch up with calls that came before it existed.
        // Environment and doid are set first, then self_ is added, and the run mode comes last so
        // that the manager already has its first part when it starts.
        if (!subthobMan_) {
            subthobMan_ = NewSubthobMan();
            subthobMan_->setEnvironment(environment_);
            subthobMan_->setDoid(doid_);
            subthobMan_->addSubthob(&self_);
            if (mode_ == Operating)
                subthobMan_->setRunMode(Operating);
        }
        return subthobMan_;
    }
    PixSubthob* viewableHelper() override
    {
        // A factory that returns null is asked again on the next call. A helper that was made is
        // handed to the manager, which releases it on leaving Operating; setRunMode then clears
        // this pointer, and a later call makes a new helper.
        if (!viewableHelper_ && ViewableHelperFactory()) {
            viewableHelper_ = ViewableHelperFactory()(environment_, doid_);
            if (viewableHelper_)
                subthobMan()->addSubthob(viewableHelper_);
        }
        return viewableHelper_;
    }
    int pickSound(int list, int sound) override
    {
        if (!soundAssets())
            return -1;
        SoundEntry* entry = soundEntry(list, sound);
        if (!entry || entry->totalWeight <= 0)
            return -1;
        // Gives a number from 1 to totalWeight, provided the random source stays in the range from
        // 0 up to but not including 1. Take weights 3 and 1 for sound 2: random 0.5 gives r = 3,
        // the first variant brings it to 0, and the id is 512. Random 0.8 gives r = 4, which drops
        // to 1 and then 0, so the second variant is picked with id 513.
        int r = static_cast<int>(random_(randomContext_) * entry->totalWeight) + 1;
        for (size_t i = 0; i < entry->descs.size(); ++i) {
            r -= entry->descs[i].weight;
            if (r <= 0)
                return sound * 256 + static_cast<int>(i);
        }
        // Reached when the random source returns 1 or more: with total weight 4, a value of 1.0
        // gives r = 5, and 1 is left after the last variant.
        return -1;
    }
    void setRandomSource(double (*random)(void* context), void* context) override
    {
        // A null function restores the process-wide source and drops the context as well, so the
        // two are replaced as a pair.
        random_ = random ? random : ProcessRandom;
        randomContext_ = random ? context : nullptr;
    }

private:
    // PixCvpSound
    int addSoundList(const CvpSoundListDesc& desc) override
    {
        PixSoundAssetManager2* assets = soundAssets();
        // The limit doubles as the refusal answer, while success returns 0. A list's index is not
        // returned: it is the position in the order of successful calls, starting at 0.
        if (!assets || lists_.size() >= ContentVpMaxSoundLists)
            return ContentVpMaxSoundLists;
        SoundList& list = lists_.emplace_back();
        list.playArgument = desc.playArgument;
        list.volume = desc.volume;
        int highest = -1;
        // A first pass finds the size, so entries is allocated once. Indexes 0 and 3 give four
        // entries, with 1 and 2 left empty; no descriptions leave highest at -1 and give none.
        for (int i = 0; i < desc.count; ++i)
            highest = std::max(highest, static_cast<int>(desc.instances[i].soundIndex));
        list.entries.resize(static_cast<size_t>(highest + 1));
        for (int i = 0; i < desc.count; ++i) {
            const CvpSingleSoundInstance& d = desc.instances[i];
            SoundEntry& entry = list.entries[d.soundIndex];
            const std::u16string name = d.name ? d.name : u"";
            bool held = false;
            // Within one entry the first description of a name wins. A repeat is skipped entirely,
            // so its weight does not raise the total.
            for (const std::u16string& n : entry.names)
                held = held || n == name;
            if (held)
                continue;
            PixSoundInstance* sound = nullptr;
            FidGuardedCall(assets, [&] { sound = assets->makeSoundInstance(StringId(name.c_str())); });
            if (sound) {
                sound->setSoundMode(SoundMode3d);
                sound->setVolume(1.0);
                sound->setAudibleRange(d.audibleRange);
            }
            entry.names.push_back(name);
            entry.descs.push_back(d);
            // The copied pointer refers to text held by the caller, which may be gone later. names
            // keeps its own copy.
            entry.descs.back().name = nullptr;
            // A null sound is stored too, which keeps the vectors aligned. Its weight still
            // counts, so it can be picked, and play then returns -1.
            entry.sounds.push_back(sound);
            entry.totalWeight += d.weight;
        }
        return 0;
    }
    int playSound(int list, int sound, double volume, double pitch, bool loop, s32 importance) override
    {
        return play(list, sound, nullptr, nullptr, volume, pitch, loop, importance);
    }
    int playSoundAt(int list, int sound, const Triple& position, const Triple& velocity, double volume, double pitch,
                    bool loop, s32 importance) override
    {
        return play(list, sound, &position, &velocity, volume, pitch, loop, importance);
    }
    void stopSound(int list, int id) override
    {
        if (PixSoundInstance* sound = soundInstance(list, id))
            sound->notifyToStop();
    }
    PixSoundInstance* soundInstance(int list, int id) override
    {
        // Without this test, -1 would decode as entry 0, variant 255, because -1 / 256 is 0 and -1
        // & 255 is 255.
        if (id < 0)
            return nullptr;
        // Undoes the id built by pickSound: 513 gives entry 2 and variant 1. The low byte leaves
        // room for 256 variants per entry.
        SoundEntry* entry = soundEntry(list, id / 256);
        const size_t instance = static_cast<size_t>(id & 255);
        return entry && instance < entry->sounds.size() ? entry->sounds[instance] : nullptr;
    }

    int play(int list, int sound, const Triple* position, const Triple* velocity, double volume, double pitch,
             bool loop, s32 importance)
    {
        const int id = pickSound(list, sound);
        // A failed pick needs no test of its own: id -1 gives a null instance here. Once the
        // instance is found, the list and entry indexes used below have been checked.
        PixSoundInstance* instance = soundInstance(list, id);
        if (!instance)
            return -1;
        const SoundList& l = lists_[static_cast<size_t>(list)];
        const CvpSingleSoundInstance& d = l.entries[static_cast<size_t>(sound)].descs[static_cast<size_t>(id & 255)];
        // Each variant has a single instance that is reused, so playing it again first stops the
        // earlier playback before its settings change.
        instance->notifyToStop();
        instance->setSoundMode(position ? SoundMode3d : SoundModeDirect);
        // velocity is read whenever position is set, so callers must pass both or neither.
        if (position)
            instance->set3dPosition(*position, *velocity);
        // The three factors multiply: a variant at 0.5 in a list at 0.8, played at 1.0, sounds at
        // 0.4.
        instance->setVolume(d.volume * l.volume * volume);
        instance->setPitchBend(pitch);
        instance->setSensoryImportance(importance);
        if (loop)
            instance->notifyToPlayLooping(l.playArgument);
        else
            instance->notifyToPlay(l.playArgument);
        return id;
    }
    SoundEntry* soundEntry(int list, int sound)
    {
        if (list < 0 || static_cast<size_t>(list) >= lists_.size())
            return nullptr;
        SoundList& l = lists_[static_cast<size_t>(list)];
        if (sound < 0 || static_cast<size_t>(sound) >= l.entries.size())
            return nullptr;
        // Points into lists_, so it must not be kept past a call that clears or adds lists.
        return &l.entries[static_cast<size_t>(sound)];
    }
    PixSoundAssetManager2* soundAssets() { return static_cast<PixSoundAssetManager2*>(soundAssetManager()); }
    void releaseSoundLists()
    {
        for (SoundList& l : lists_)
            for (SoundEntry& e : l.entries)
                for (PixSoundInstance* sound : e.sounds)
                    if (sound)
                        sound->releaseSound();
        // Clearing also prevents a second release of the same instances when deleteMe calls this
        // again.
        lists_.clear();
    }
    Triple probeDirection(const Triple& point, s64 step)
    {
        // World up is the default direction; compassUpAt leaves it untouched when there is no
        // compass or no hooks.
        Triple up(0, 1, 0);
        compassUpAt(&up, point, step);
        return up;
    }

    // Looked up once; an absent service stays absent. Without an environment nothing is kept.
    void* service(Service s)
    {
        // Leaving Operating is what sets entries back to Unset, and just for the three named
        // there. Setting another environment does not by itself cause a new lookup.
        if (cache_[s] == Unset) {
            if (!environment_)
                return nullptr;
            cache_[s] = LookUp(environment_, s);
        }
        return cache_[s];
    }

    int mode_ = Reboot;
    PixEnvironment* environment_ = nullptr;
    u64 doid_ = 0;
    // Indexed by Service. An entry holds Unset, null for an absent service, or the service's
    // pointer.
    void* cache_[ServiceCount];
    PixDiraAdmin* ownDira_ = nullptr;
    u64 localHostAddr_ = 0;
    double probeDistance_ = ContentVpDefaultProbeDistance;
    PoxSubthobMan* subthobMan_ = nullptr;
    PixSubthob* viewableHelper_ = nullptr;
    SelfPart self_;
    std::vector<SoundList> lists_;
    // Called with randomContext_ as its argument; setRandomSource keeps it from becoming null, so
    // pickSound calls it untested.
    double (*random_)(void*) = ProcessRandom;
    void* randomContext_ = nullptr;
};

} // namespace

void ContentVpSetRovivHooks(const ContentVpRovivHooks* hooks)
{
    // Keeps the pointer and does not copy the table, so the table must stay valid while installed.
    // Null turns the hooks off for every instance.
    RovivHooks() = hooks;
}

void ContentVpSetViewableHelperFactory(ContentVpViewableHelperFactory factory)
{
    // Affects helpers made from now on; an instance that already has one keeps it until it leaves
    // Operating.
    ViewableHelperFactory() = factory;
}

ContentVp1* NewContentVp1()
{
    // The caller owns the result and ends it with deleteMe, which also frees the manager and
    // sounds.
    return new ContentVp1Impl();
}

// Takes over tbuf in every case: either a sink accepts it, or it is deleted at the end. The caller
// must not use the buffer after this call. senderDoid is passed on for events and ignored for the
// other kinds.
void ContentVpSendRecord(ContentVp1* cvp, ContentVpRecordKind kind, u64 senderDoid, PoTbuf* tbuf)
{
    const u32 length = tbuf->length();
    bool taken = false;
    if (cvp == nullptr) {
        // Nowhere to send it.
    } else if (kind == ContentVpRecordKind::Event) {
        if (PiDobDeveSink* out = cvp->deveSender())
            taken = out->takeDeve(senderDoid, tbuf, 0, length);
    } else if (kind == ContentVpRecordKind::Animation) {
        if (PiDobDanimSink* out = cvp->danimSender())
            taken = out->takeDanim(tbuf, 0, length);
    } else if (PiDobDaspSink* out = cvp->daspSender()) {
        taken = out->takeDasp(tbuf, 0, length);
    }
    if (!taken)
        tbuf->deleteMe(TBUF_HERE);
}
