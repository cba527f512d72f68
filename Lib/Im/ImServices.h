// Optional services of the messenger: one factory slot per service whose module may be missing
// from a build. The module that provides a service fills its slot from a static initialiser
//
//     static const bool sRegistered = ImRegisterService(ImServiceGraAssetManager, &NewImGraService);
//
// and the application and the session make, configure, run and release the present services at
// their places in their start-up orders. An empty slot is skipped and logged once per owner.
#pragma once

#include "ImBuddy/ImHubFaces.h"
#include "ImQt/ImSignOnFaces.h"
#include "ZamtaBase/ZamtaBase.h"

class LogFacilityHandle;

class PiEventQueue;
class PiImInfoMessageSink;
class PiInetStack;
class PiTfsFileSystem;
class PixCausalityFactory;
class PixEnvironment;
class PixScheduler;

enum ImServiceId : int
{
    // The application's, in the order it makes them.
    ImServiceScriptAssetManager,
    ImServicePerfKnobManager,
    ImServicePhysEnv,
    ImServiceAnimationAssetManager,
    ImServiceAveAssetManager,
    ImServiceAggregateSkinConfigAssetManager,
    ImServiceEmotionAssetManager,
    ImServiceExpressionAssetManager,
    ImServiceEmoticonAssetManager,
    ImServiceGraAssetManager,
    ImServiceScriptEngine,
    ImServiceSound,
    ImServiceBinaryAssetLoader,
    // The messenger's windows: the Qt application, the window manager and the sign-on windows.
    ImServiceWindows,
    // The session's.
    ImServiceSysMesgManager,
    ImServiceUiSounds,
    ImServiceAvCustGroups,
    ImServiceAvCustResources,
    ImServiceWhosOnlineClient,
    ImServiceOrganizerStorage,
    ImServiceBriefcase,
    ImServiceOidpropDatabase,
    ImServiceOvpClient,
    ImServiceCount
};

// What a service may take when it is configured; a member is null when its owner has none.
struct ImServiceContext
{
    PixEnvironment* environment = nullptr;
    PiEventQueue* eventQueue = nullptr;
    PixCausalityFactory* causalityFactory = nullptr;
    PixScheduler* scheduler = nullptr;
    PiInetStack* inetStack = nullptr;
    PiTfsFileSystem* localFileSystem = nullptr;
    PiTfsFileSystem* resourcesFileSystem = nullptr;
    // The owner's name, for labels.
    const WChar* ownerName = nullptr;
};

class PixImService
{
public:
    // Takes its services from the context and registers its faces in the environment.
    virtual void configure(const ImServiceContext& context) = 0;
    virtual void setOperating() = 0;
    // The per-step call (services that have none do nothing).
    virtual void step() = 0;
    // The signed-on pilot (0 at sign-off); services that do not care ignore it.
    virtual void setPilotDoid(u64 doid) { (void)doid; }
    // Leaves the environment, stops and frees itself.
    virtual void release() = 0;
    // The windows of sign-on (only the windows service has them).
    virtual ImSessionWindows* sessionWindows() { return nullptr; }
    virtual ImSessionDialogs* sessionDialogs() { return nullptr; }
    // The windows service's buddy window controller for its window manager, null without one.
    virtual PiImBuddyWindowController* newBuddyWindowController() { return nullptr; }
    // The window manager alerts the chat window with that id.
    virtual void alertChatWindow(u32 windowId) { (void)windowId; }
    // The windows service's window manager, which places the chat windows (null without one).
    virtual void* chatWindowManager() { return nullptr; }
    // The UI sounds: plays the sound of the selector (4107 and 4106 at every sign-on change).
    virtual void playUiSound(int selector) { (void)selector; }
    // The briefcase: true once it is ready, with the user's balance.
    virtual bool briefcaseReady(u64* balance)
    {
        (void)balance;
        return false;
    }
    // The briefcase: where its balance notifications go (null: nowhere).
    virtual void setBalanceListener(PiImBalanceUser* listener) { (void)listener; }
    // Where the window manager reports chat windows (null: nowhere).
    virtual void setChatWindowReports(PiImChatWindowReports* reports) { (void)reports; }
    // The system messages: the strip that shows them (null: none).
    virtual void setInfoMessageSink(PiImInfoMessageSink* sink) { (void)sink; }

protected:
    ~PixImService() = default;
};

using ImServiceFactory = PixImService* (*)();

// Fills a slot (null empties it); returns true so that it can initialise a static. Returns what
// was there through previous when given.
bool ImRegisterService(ImServiceId id, ImServiceFactory factory, ImServiceFactory* previous = nullptr);
// The slot's factory, null when the service is not in this build.
ImServiceFactory ImServiceFactoryOf(ImServiceId id);
// The service's name in log lines ("graAssetManager").
const WChar* ImServiceName(ImServiceId id);

// The present services of one owner, made in the order asked; absent ones are logged once for
// the owner's life, to the owner's facility: "<logPrefix>: <name> not in this build" (priority 3).
class ImServiceSet
{
public:
    ImServiceSet(const LogFacilityHandle& log, const WChar* logPrefix) : log_(log), logPrefix_(logPrefix) {}
    ~ImServiceSet() { releaseAll(); }
    ImServiceSet(const ImServiceSet&) = delete;
    ImServiceSet& operator=(const ImServiceSet&) = delete;

    // Makes the service when its factory is present; the made one, or null.
    PixImService* make(ImServiceId id);
    // The made service or null.
    PixImService* get(ImServiceId id) const { return services_[id]; }
    void configure(ImServiceId id, const ImServiceContext& context);
    void setOperating(ImServiceId id);
    void step(ImServiceId id);
    void release(ImServiceId id);
    // Tells every made service the pilot, in the order they were made.
    void setPilotDoid(u64 doid);
    // Releases every made service, the last made first.
    void releaseAll();

private:
    const LogFacilityHandle& log_;
    const WChar* logPrefix_;
    PixImService* services_[ImServiceCount] = {};
    int made_[ImServiceCount] = {};
    int madeCount_ = 0;
    bool absentLogged_[ImServiceCount] = {};
};
