#include "ContentVp/ContentVp1.h"

#include "Dira/PixDiraAdmin.h"
#include "Dira/StackDiraIterator.h"
#include "Env/EnvAccessors.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "World/PixWorld.h"

#include <cstdint>
#include <initializer_list>

namespace {

// A cache entry not looked up yet.
void* const Unset = reinterpret_cast<void*>(static_cast<uintptr_t>(0xDEADBEED));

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

const StringId& Named(const WChar* text)
{
    // Interned names live for the process.
    return *new StringId(text);
}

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

constexpr int Reboot = 1;
constexpr int Operating = 3;

// The provider's own entry in its helper manager: answers with constants.
class SelfPart final : public PixSubthob
{
public:
    void setRunMode(int) override {}
    int runMode() override { return Operating; }
    void releaseSubthob() override {}
    void* queryInterface(const StringId& name, s32 index) override
    {
        return InterfaceQueryMatches<PixSubthob>(name, index) ? static_cast<PixSubthob*>(this) : nullptr;
    }
    void setUser(PixSubthobUser*) override {}
    void setEnvironment(PixEnvironment*) override {}
    void setDoid(u64) override {}
    void setDiraType(u32) override {}
    bool readyToGoOperating() override { return true; }
    int step() override { return 0; }
};

class ContentVp1Impl final : public ContentVp1
{
public:
    ContentVp1Impl()
    {
        for (void*& c : cache_)
            c = Unset;
    }

    void setRunMode(int mode) override
    {
        if (mode == mode_)
            return;
        if (mode != Operating) {
            for (Service s : {WobPresenceDirectory, WobLocatarDirectory, ClusterTimeClock})
                cache_[s] = Unset;
            probeDistance_ = ContentVpDefaultProbeDistance;
            environment_ = nullptr;
            doid_ = 0;
            ownDira_ = nullptr;
            mode_ = Reboot;
        } else {
            if (subthobMan_)
                subthobMan_->setEnvironment(environment_);
            mode_ = Operating;
        }
        if (subthobMan_)
            subthobMan_->setRunMode(mode_);
    }
    int runMode() override { return mode_; }
    void deleteMe() override
    {
        setRunMode(Reboot);
        if (subthobMan_)
            subthobMan_->release();
        subthobMan_ = nullptr;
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
        ownDira_ = nullptr;
        if (subthobMan_)
            subthobMan_->setDoid(doid);
    }
    u64 doid() override { return doid_; }
    u64 localHostAddr() override
    {
        static const StringId& name = Named(u"localHostAddr");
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
        return doid != 0 && map ? map->interfaceOfDoid(doid, name, index) : nullptr;
    }
    PixDiraAdmin* diraOf(u64 doid) override
    {
        PixDiraMan* man = diraMan();
        return man && doid != 0 ? man->diraAdmin(doid) : nullptr;
    }
    PixDiraAdmin* ownDira() override
    {
        if (!ownDira_)
            ownDira_ = diraOf(doid_);
        return ownDira_;
    }
    PixDiraMan* diraMan() override { return static_cast<PixDiraMan*>(service(DiraMan)); }
    PiDobDaspSink* daspSender() override
    {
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
    bool ownDiraOperation(bool force, bool changed) override
    {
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
    void setProbeDistance(double distance) override { probeDistance_ = distance; }
    double probeDistance() override { return probeDistance_; }
    u64 pilotDoid() override
    {
        static const StringId& name = Named(u"pilotDoid");
        return environment_ ? environment_->integerVariable(name) : 0;
    }
    PoxSubthobMan* subthobMan() override
    {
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

private:
    // Looked up once; an absent service stays absent. Without an environment nothing is kept.
    void* service(Service s)
    {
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
    void* cache_[ServiceCount];
    PixDiraAdmin* ownDira_ = nullptr;
    u64 localHostAddr_ = 0;
    double probeDistance_ = ContentVpDefaultProbeDistance;
    PoxSubthobMan* subthobMan_ = nullptr;
    SelfPart self_;
};

} // namespace

ContentVp1* NewContentVp1()
{
    return new ContentVp1Impl();
}
