#include "Client/ClientLoginGui.h"

#include "AvManSession/AvManSynchronous.h"
#include "Causality/CausalityScopes.h"
#include "Client/ClientLoginGuiPeers.h"
#include "Compatibility/CompatibilityFunctions.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fiber/SignalEvent.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "LogApi/SysLog.h"
#include "LoginManager/PixLoginManager.h"
#include "Platform/PlatformQuit.h"
#include "Pob/PobBriefcase.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TimeApi/TimeClock.h"
#include "UiWin32/Win32UiFunctions.h"
#include "UiWin32/Win32UiManager.h"
#include "UnicodeApi/StdlibU.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/SecretMemory.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaProcessApi/ZamtaExit.h"
#include "ZamtaRequestApi/Request.h"

#include <list>
#include <memory>
#include <vector>
#include <string>

namespace {

LogFacilityHandle sLog(u"ClientLoginGui");

constexpr int LogInfo = 5;
constexpr int LogError = 3;

inline unsigned long long Ull(u64 value) { return value; }

std::u16string Format(const WChar* format, const auto&... args)
{
    WChar text[1024];
    SnprintfU(text, 1024, format, args...);
    return text;
}

RegisteredFactData* LoginFact()
{
    static RegisteredFactData* fact =
        RegisterFactType(269, u"ClientLogin:Login", u"machine_id={ABC}", DataWarehouseFactOriginFixedHost);
    return fact;
}
// Registered while the program starts.
RegisteredFactData* const sLoginFact = LoginFact();

_dataDrivenSprintfHandle* ExitTitle()
{
    static _dataDrivenSprintfHandle* handle = RegisterDataDrivenSprintfHandle(u"Dialog Title: Exit?", u"");
    return handle;
}
_dataDrivenSprintfHandle* ExitText()
{
    static _dataDrivenSprintfHandle* handle =
        RegisterDataDrivenSprintfHandle(u"Dialog Text: Do you really want to exit Zamta?", u"");
    return handle;
}

class ClientLoginGui;

// One registered notify, dropped when the notify's domain ends.
struct NotifyEntry final : FidTerminationWatch::Context
{
    NotifyEntry(ClientLoginGui* owner, PiClientLoginNotify* notify, unsigned registration)
        : owner(owner), notify(notify), registration(registration)
    {
        watch.setContext(this);
        watch.watch(notify);
    }
    ~NotifyEntry() { watch.watch(nullptr); }
    void onWatchedFidTerminated() override;

    ClientLoginGui* owner;
    PiClientLoginNotify* notify;
    unsigned registration;
    FidTerminationWatch watch;
};

// The service base comes first: its commands are called through member pointers of that base.
class ClientLoginGui final : public AvManSynchronousMixInBase,
                             public PoxClientLoginGui,
                             public PixClientLoginManager,
                             public PixLoginManagerSessionUser,
                             public PixTransitionListener,
                             public PixTwoChoiceDialogUser,
                             public PiUiDynamicDataSink
{
public:
    ClientLoginGui() : AvManSynchronousMixInBase(u"ClientLoginGui", u"Client login", false)
    {
        addSyncCommand(u"Login Pilot", u"loginPilot", &ClientLoginGui::loginPilotCommand);
        addSyncCommand(u"Get Pilot Info", u"pilotInfo", &ClientLoginGui::pilotInfoCommand);
    }
    ~ClientLoginGui() override { clearConfiguredState(); }

    // --- PoxClientLoginGui ---------------------------------------------------------------------
    PixClientLoginManager* clientLoginManager() override { return this; }
    PixAvManSessionFactory* avManSessionFactory() override { return sessionFactory(); }
    void setLoginManager(PixLoginManager* manager) override { loginManager_ = manager; }
    void setGuiWindowManager(PixGuiWindowManager* manager) override { guiManager_ = manager; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setOutZamtaTransitionNotifier(PixTransitionNotifier* notifier) override { notifier_ = notifier; }
    void setFiberScheduler(PixScheduler* scheduler) override { configure(scheduler); }
    void doLogout() override;
    void quicklinkLogin(u64 doid) override
    {
        doid_ = doid;
        name_.clear();
        dobHome_ = 0;
        notifyAll();
    }
    PiUiDynamicDataSink* myUiDynamicDataSink() override { return this; }
    void onDynamicDataFileAvailable(PoTbufChain* data) override;
    // --- PiUiDynamicDataSink: a login-data file the platform read ---------------------------------
    void onDynamicData(PoTbufChain* chain, const WChar*) override { onDynamicDataFileAvailable(chain); }
    u64 loginDoid() override { return doid_; }
    const WChar* loginName() override { return name_.c_str(); }
    u64 dobHome() override { return dobHome_; }
    void setBrowserLauncher(void (*launch)(const WChar* url)) override
    {
        launch_ = launch != nullptr ? launch : PlatformDefaultUiLaunchBrowser;
    }

    void startOperating() override
    {
        if (notifier_ != nullptr && transitionHandle_ == 0)
            transitionHandle_ = notifier_->addTransitionListener(this);
    }
    void stopOperating() override
    {
        notifies_.clear();
        if (notifier_ != nullptr && transitionHandle_ != 0)
            notifier_->removeTransitionListener(transitionHandle_);
        transitionHandle_ = 0;
    }
    void clearConfiguredState() override
    {
        doid_ = 0;
        name_.clear();
        dobHome_ = 0;
        notifies_.clear();
        closeDialog();
        if (session_ != nullptr) {
            PixLoginManagerSession* session = session_;
            session_ = nullptr;
            session->setLoginManagerSessionUser(nullptr);
            session->request()->cancelRequest();
        }
        loginManager_ = nullptr;
        guiManager_ = nullptr;
        notifier_ = nullptr;
    }

    // --- PixClientLoginManager -----------------------------------------------------------------
    unsigned addClientLoginNotify(PiClientLoginNotify* notify) override;
    void removeClientLoginNotify(unsigned registration) override
    {
        notifies_.remove_if([&](const std::unique_ptr<NotifyEntry>& e) { return e->registration == registration; });
    }
    void showExitDialog() override;

    // --- PixLoginManagerSessionUser ------------------------------------------------------------
    void onLoginSucceeded(PixLoginManagerSession* session, u64 doid, const WChar* avName, u64 dobHome,
                          const WChar* versionWarningUrl, const WChar* ticket, const WChar* sslTicket,
                          const WChar* domain) override;
    void onLoginFailed(PixLoginManagerSession* session, int code, const WChar* message, double suspensionTimeLeft,
                       const WChar* versionErrorUrl) override;
    void onLoggedOut(PixLoginManagerSession* session) override;

    // --- PixTransitionListener / PixTwoChoiceDialogUser ---------------------------------------
    void onTransitionState(int state) override
    {
        if (state == 2)
            closeDialog();
    }
    void onTwoChoiceDialogAnswer(PixTwoChoiceDialog* dialog, int button) override;

    void dropNotify(NotifyEntry* entry)
    {
        notifies_.remove_if([&](const std::unique_ptr<NotifyEntry>& e) { return e.get() == entry; });
    }

private:
    void loginPilotCommand(PixFiber* fiber, PixAvManSyncSession* session);
    void pilotInfoCommand(PixFiber* fiber, PixAvManSyncSession* session);
    void notifyAll();
    void notifyOne(PiClientLoginNotify* notify);
    void clearLogin()
    {
        doid_ = 0;
        name_.clear();
        dobHome_ = 0;
    }
    void closeDialog()
    {
        if (dialog_ != nullptr) {
            PixTwoChoiceDialog* dialog = dialog_;
            dialog_ = nullptr;
            dialog->closeDialog();
        }
    }
    PixEnvironment* environment() const
    {
        return guiManager_ != nullptr && guiManager_->environment() != nullptr ? guiManager_->environment() : environment_;
    }
    void sendLoginFact();

    SignalEvent completion_;
    PixTwoChoiceDialog* dialog_ = nullptr;
    PixLoginManagerSession* session_ = nullptr;
    PixLoginManager* loginManager_ = nullptr;
    PixGuiWindowManager* guiManager_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PixTransitionNotifier* notifier_ = nullptr;
    unsigned transitionHandle_ = 0;
    std::list<std::unique_ptr<NotifyEntry>> notifies_;
    unsigned nextRegistration_ = 0;
    u64 doid_ = 0;
    std::u16string name_;
    u64 dobHome_ = 0;
    void (*launch_)(const WChar* url) = PlatformDefaultUiLaunchBrowser;
};

void NotifyEntry::onWatchedFidTerminated()
{
    owner->dropNotify(this);
}

unsigned ClientLoginGui::addClientLoginNotify(PiClientLoginNotify* notify)
{
    for (const auto& entry : notifies_)
        if (entry->notify == notify)
            return entry->registration;
    if (++nextRegistration_ == 0)
        ++nextRegistration_;
    notifies_.push_back(std::make_unique<NotifyEntry>(this, notify, nextRegistration_));
    notifyOne(notify);
    return nextRegistration_;
}

void ClientLoginGui::notifyOne(PiClientLoginNotify* notify)
{
    const u64 doid = doid_;
    const std::u16string name = name_;
    const u64 home = dobHome_;
    FidGuardedCall(notify, [&] { notify->onLoginDoidChange(doid, name.c_str(), home); });
}

void ClientLoginGui::notifyAll()
{
    // A notify may end (and leave the list) during the walk.
    std::vector<PiClientLoginNotify*> targets;
    for (const auto& entry : notifies_)
        targets.push_back(entry->notify);
    for (PiClientLoginNotify* notify : targets) {
        bool listed = false;
        for (const auto& entry : notifies_)
            listed = listed || entry->notify == notify;
        if (listed)
            notifyOne(notify);
    }
}

void ClientLoginGui::doLogout()
{
    if (doid_ != 0) {
        ZLOG(sLog, LogInfo, u"logout\n");
        PixLoginManagerSession* session = session_;
        if (session != nullptr) {
            ZLOG(sLog, LogInfo, u"logout: login session cancelled\n");
            session_ = nullptr;
            if (loginManager_ != nullptr)
                session->request()->cancelRequest();
        }
        onLoggedOut(session);
    } else if (session_ != nullptr) {
        ZLOG(sLog, LogInfo, u"logout: not logged in, but login session cancelled\n");
        PixLoginManagerSession* session = session_;
        session_ = nullptr;
        if (loginManager_ != nullptr)
            session->request()->cancelRequest();
    }
}

void ClientLoginGui::onDynamicDataFileAvailable(PoTbufChain* data)
{
    doLogout();
    if (loginManager_ == nullptr) {
        TbufChainDelete(data, TBUF_HERE);
        clearLogin();
        notifyAll();
        return;
    }
    ZLOG(sLog, LogInfo, u"Starting a login session from ClientLoginGui::onDynamicDataFileAvailable\n");
    PixLoginManagerSession* session = loginManager_->newLoginManagerSession();
    session->setLoginManagerSessionType(LoginManagerSessionTypeLoginData);
    session->setLoginFileData(data);
    session->setLoginManagerSessionUser(this);
    session->setClientName(u"ZamtaClient");
    session_ = session;
    session->request()->startRequest();
}

void ClientLoginGui::loginPilotCommand(PixFiber* fiber, PixAvManSyncSession* session)
{
    PoxHttpQuery* query = session->httpQuery();
    if (query == nullptr || query->numKeys() == 0) {
        PoPrintableTbufChain* out = session->outputText(AvManResultText);
        out->appendString(u"<HTML>\n  <H2>Login Pilot</H2>\n");
        out->appendString(Format(u"  <FORM METHOD=GET ACTION=/%s/%s>\n", u"ClientLoginGui", u"loginPilot").c_str());
        out->appendString(Format(u"    Avatar name <INPUT NAME=%s><BR>\n", u"avatar").c_str());
        out->appendString(Format(u"    Password <INPUT TYPE=password NAME=%s><BR>\n", u"password").c_str());
        out->appendString(u"    <INPUT TYPE=SUBMIT VALUE=Submit>\n  </FORM>\n</HTML>\n");
        return;
    }
    const WChar* avatarValue = nullptr;
    if (!session->inputValue(u"avatar", &avatarValue, fiber))
        return;
    const std::u16string avatar = avatarValue;
    const WChar* passwordValue = query->value(u"password");
    std::u16string password = passwordValue != nullptr ? passwordValue : u"";
    doLogout();
    completion_.reset();
    if (loginManager_ == nullptr) {
        session->outputText(AvManResultXml)
            ->appendString(u"<Answer>\n<Result>0</Result>\n<ErrorMessage>No LoginManager available</ErrorMessage>\n</Answer>\n");
        return;
    }
    ZLOG(sLog, LogInfo, u"Starting a login session from ClientLoginGuiService::loginPilotCommand\n");
    PixLoginManagerSession* login = loginManager_->newLoginManagerSession();
    login->setLoginManagerSessionType(LoginManagerSessionTypeAvatarLogin);
    login->setAvName(avatar.c_str());
    login->setPassword(password.c_str());
    SecretWipe(password.data(), password.size() * sizeof(WChar));
    login->setLoginOverride(true);
    login->setLoginManagerSessionUser(this);
    login->setClientName(u"ZamtaClient");
    session_ = login;
    {
        SuspendCausalityIf suspend(true);
        login->request()->startRequest();
    }
    if (fiber->wait(new EventWait(&completion_, true)) != WaitResultCompleted)
        return;
    const int result = doid_ != 0 && name_ == avatar ? 1 : 0;
    PoPrintableTbufChain* out = session->outputText(AvManResultXml);
    out->appendString(u"<Answer>\n");
    out->appendString(Format(u"<Result>%d</Result>\n", result).c_str());
    out->appendString(Format(u"<PilotDoid>%llu</PilotDoid>\n", Ull(doid_)).c_str());
    out->appendString(Format(u"<PilotName>%s</PilotName>\n", name_.c_str()).c_str());
    out->appendString(u"</Answer>\n");
}

void ClientLoginGui::pilotInfoCommand(PixFiber*, PixAvManSyncSession* session)
{
    PoPrintableTbufChain* out = session->outputText(AvManResultXml);
    out->appendString(Format(u"<Answer>\n<PilotDoid>%llu</PilotDoid>\n", Ull(doid_)).c_str());
    out->appendString(Format(u"<PilotName>%s</PilotName>\n</Answer>\n", name_.c_str()).c_str());
}

void ClientLoginGui::onLoginSucceeded(PixLoginManagerSession*, u64 doid, const WChar* avName, u64 dobHome,
                                      const WChar* versionWarningUrl, const WChar*, const WChar*, const WChar*)
{
    ZLOG(sLog, LogInfo, u"ClientLoginGui: onLoginSucceeded: doid %llu, name \"%s\", dobHome %s\n", Ull(doid),
         avName != nullptr ? avName : u"", HostAddrString(dobHome, true));
    if (versionWarningUrl != nullptr && versionWarningUrl[0] != 0) {
        ZLOG(sLog, LogInfo, u"ClientLoginGui: onLoginSucceeded: displaying version warning URL: \"%s\"\n",
             versionWarningUrl);
        launch_(versionWarningUrl);
    }
    doid_ = doid;
    name_ = avName != nullptr ? avName : u"";
    if (name_.size() > 31)
        name_.resize(31);
    dobHome_ = dobHome;
    if (PixEnvironment* env = environment())
        env->setStringVariable(GetStringId(u"avManAddrStringId"), GetStringId(HostAddrString(dobHome, true)));
    notifyAll();
    sendLoginFact();
    completion_.set();
}

void ClientLoginGui::sendLoginFact()
{
    char machineId[129] = {};
    if (!GetMachineId(machineId, sizeof machineId))
        return;
    PixEnvironment* env = environment();
    PixDataWarehouseFactSender* sender = env != nullptr ? GetDataWarehouseFactSender(env) : nullptr;
    if (sender == nullptr)
        return;
    std::u16string wide;
    for (const char* p = machineId; *p != 0; ++p)
        wide.push_back(static_cast<u8>(*p));
    PoxHttpQuery query;
    query.setValue(u"machine_id", wide.c_str(), true);
    const float position[3] = {0.0f, 0.0f, 0.0f};
    sender->sendRegisteredFact(sLoginFact != nullptr ? sLoginFact : LoginFact(), doid_, position, PlatformDefaultTimeClock()->time(), &query);
}

void ClientLoginGui::onLoginFailed(PixLoginManagerSession*, int code, const WChar* message, double,
                                   const WChar* versionErrorUrl)
{
    session_ = nullptr;
    ZLOG(sLog, LogError, u"ClientLoginGui: login failed: code: %d ( from LoginManager.h ) string: %s\n", code,
         message != nullptr ? message : u"");
    if (code == 8 && versionErrorUrl != nullptr && versionErrorUrl[0] != 0) {
        ZLOG(sLog, LogError, u"ClientLoginGui: onLoginFailed: displaying version error URL: \"%s\"\n", versionErrorUrl);
        launch_(versionErrorUrl);
        ZamtaExitWithDelay(3.0);
    }
    clearLogin();
    notifyAll();
    completion_.set();
}

void ClientLoginGui::onLoggedOut(PixLoginManagerSession*)
{
    SysLogWrite(SysLogSubsysClient, "LOGOUT\n");
    session_ = nullptr;
    ZLOG(sLog, LogInfo, u"ClientLoginGui: Avatar has been logged out\n");
    // Looked up now rather than kept: the briefcase may have gone since the start.
    PixEnvironment* env = environment();
    if (PoPobBriefcase* briefcase = env != nullptr ? GetPobBriefcase(env) : nullptr)
        briefcase->saveCache();
    clearLogin();
    notifyAll();
}

void ClientLoginGui::showExitDialog()
{
    ZLOG(sLog, LogInfo, u"Showing exit dialog\n");
    closeDialog();
    WChar title[256] = {};
    WChar text[256] = {};
    const PoxHttpQuery none;
    DataDrivenSnprintfU(title, 256, ExitTitle(), none);
    DataDrivenSnprintfU(text, 256, ExitText(), none);
    dialog_ = guiManager_ != nullptr ? guiManager_->newTwoChoiceDialog(title, text, this) : nullptr;
    if (dialog_ == nullptr)
        PlatformPostQuitMessage(0);
}

void ClientLoginGui::onTwoChoiceDialogAnswer(PixTwoChoiceDialog* dialog, int button)
{
    if (dialog != dialog_)
        return;
    if (button == 1) {
        dialog_ = nullptr;
        doLogout();
        PlatformPostQuitMessage(0);
        return;
    }
    closeDialog();
}

}  // namespace

PoxClientLoginGui* NewClientLoginGui()
{
    return ZAMTA_NEW_TAG("ClientLoginGui", SystemNew, false) ClientLoginGui;
}
