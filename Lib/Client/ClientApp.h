// The full client application: configured through its PiApp face (AppConfig's configureApp) after
// a distributed configurer was handed over, it builds the in-world client when it goes Operating,
// steps it from one repeating event, answers client-health queries and messages, keeps per-user
// local settings and reacts to the user's login.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

#include <functional>
#include <string>
#include <vector>

class ClientLocalSettings;
class ClientScreenGrabber;
class ClientStepPacer;
class MyWin32UiManager;
class PiApp;
class PiTfsFileSystem;
class PiTimeClock;
class PixClientDistributedConfigurer;
class PixEnvironment;
class PixOidpropManager;
class PixSteppableTimeClock;
class PixWorld;
class PoxDisplayAndStepTracker;
class PoXmlElement;
class PoxAvMan;
class PoxClientLoginBrowser;
class PoxClientBandwidthManager;
class Uhost;
class UuDobMan;

// Steps per second of the main step.
constexpr double ClientAppStepRate = 30.0;

class PoClientApp : public RunModeMixIn
{
public:
    // Keeps the configurer and asks it for the auto-login values; must come before Operating.
    virtual void setDistributedConfigurer(PixClientDistributedConfigurer* configurer) = 0;
    virtual PixEnvironment* environment() = 0;
    virtual PiApp* appFace() = 0;
    // "Zamta (Release final) - <version> Compiled <date>:<time>".
    virtual const WChar* banner() = 0;
    // Listens for local pages at the environment integer "clientAppPort", once.
    virtual void enableLocalhost() = 0;
    // Shows or hides the frames-and-steps HUD; the choice is kept in the HUD flag the main step
    // reads, so it lasts.
    virtual void showRateHud(bool show) = 0;
    // Installs a harvest's user-uploaded objects for the cluster: sets the cluster's id, puts the
    // user-uploaded dob manager's pilot at (0, 0, 6,000,000), reloads its directory and copies
    // every listed object, calling progress once per step of the copy (the copy waits on the
    // cluster's stash, so progress must let the event queue run). Only while operating: before,
    // only the id is set.
    virtual void installUuDobs(const WChar* clusterId, const std::function<void()>& progress) = 0;

    // The login doid's change (the login GUI's notify).
    virtual void onLoginDoidChange(u64 loginDoid, const WChar* name, u64 dobHome) = 0;
    // A client health message: the type (4 bytes, big-endian) and its body.
    virtual void onClientHealthMessage(const u8* message, u32 length) = 0;
    // Fills the requested components of a client health reply.
    virtual void fillClientHealthData(PoXmlElement* reply) = 0;

    // Clocks the main step uses (the platform's by default; null puts the default back).
    virtual void setPlatformClock(PiTimeClock* clock) = 0;
    virtual void setSteppableClock(PixSteppableTimeClock* clock) = 0;
    // The remote file system used in place of the HTTP one from the next start (null: HTTP).
    virtual void setHttpFileSystem(PiTfsFileSystem* fs) = 0;
    // The folder "PerfKnob.xml" is kept in (UTF-8), before the first start; by default the
    // user-data folder.
    virtual void setKnobFileFolder(const std::string& folder) = 0;
    // The property manager published in place of the database's from the next start (null: the
    // database's).
    virtual void setOidpropManager(PixOidpropManager* manager) = 0;
    // The maker of the client's windows, before the start; without one the client runs without
    // its window.
    virtual void setUiManager(MyWin32UiManager* manager) = 0;

    // State for reports and tests.
    virtual ClientLocalSettings* localSettings() = 0;
    virtual PoxAvMan* localServiceHost() = 0;
    // Made only with a configured login page.
    virtual PoxClientLoginBrowser* loginBrowser() = 0;
    virtual ClientScreenGrabber* screenGrabber() = 0;
    virtual PixWorld* world() = 0;
    // The resource file system's root while operating, else null.
    virtual const WChar* resourceRoot() = 0;
    // The caching file system while operating, else null.
    virtual PiTfsFileSystem* mainFileSystem() = 0;
    virtual ClientStepPacer* pacer() = 0;
    // The frames-and-steps tracker the main step feeds.
    virtual PoxDisplayAndStepTracker* rateTracker() = 0;
    // The user host while operating, else null.
    virtual Uhost* userHost() = 0;
    // The user-uploaded dob manager while operating, else null.
    virtual UuDobMan* uuDobManager() = 0;
    virtual PoxClientBandwidthManager* bandwidthManager() = 0;
    // Frames and steps counted by the tracker since start.
    virtual unsigned framesSinceLogin() = 0;
    virtual u64 loginDoid() = 0;
    virtual u64 autoLoginDoid() = 0;
    virtual bool loginCompletionPending() = 0;
    // What the loading veil is to show after the last login change.
    struct VeilChoice
    {
        bool shown = false;
        // Waiting for the URL generator; the main step retries.
        bool pending = false;
        // The generated pages ("AvatarTeleportUrl", "AvatarHintsUrl") once the generator is ready.
        std::u16string teleportUrl;
        std::u16string hintsUrl;
        // The application's name until then.
        std::u16string title;
    };
    virtual const VeilChoice& veilChoice() = 0;
    // The local services registered in this start, in order.
    virtual const std::vector<std::u16string>& localServices() = 0;

    // Timing for benchmark programs, in seconds of the monotonic clock: each step of the last
    // start in order, and an observer called at the end of each main step with its start, its end
    // and whether it drew a view (empty: none).
    struct StartupStepTime
    {
        const char* name;
        double seconds;
    };
    virtual const std::vector<StartupStepTime>& startupStepTimes() = 0;
    virtual void setStepObserver(std::function<void(double start, double end, bool drew)> observer) = 0;
};

// The URL of a GoToUrl client health message (type, 4 bytes; big-endian count; that many big-endian
// UTF-16 units, at most 1023 and never more than the message holds); false for 5 bytes or less.
bool ClientAppGoToUrl(const u8* message, u32 length, std::u16string& url);
// Whether a URL from outside may be opened: only http and https.
bool ClientAppUrlAllowed(const std::u16string& url);

// The application, Frozen, its environment, cluster and service-request factory made.
PoClientApp* NewClientApp();
