/*
 * Arbitrates between parties that want different cursor modes and keeps the pilot's choice in a
 * per-pilot store. Each request is an Info in infos_, sorted by priority; recompute takes the
 * first one able to count and tells the listeners when the mode changes. Action Mode first passes
 * through postConfirmation, and the answer returns through onInfoAnswered. The changes_ counter
 * lets code that has called a listener see whether the list was altered meanwhile. Cruise control
 * shares the store and its saving, and needs the store loaded before it can be switched.
 */
#include "GuiMan/GuiManCursorPreferenceManager.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMan/GuiManMessageManager.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/RunMode.h"

#include <string>

static LogFacilityHandle sLog(u"GuiMan");

namespace {

constexpr size_t kTextSize = 256;

_dataDrivenSprintfHandle* const sActionModeDialog = RegisterDataDrivenSprintfHandle(
    u"System Message: In Action Mode you must hold the Ctrl key to see the cursor.", u"");
_dataDrivenSprintfHandle* const sPreferenceChanged =
    RegisterDataDrivenSprintfHandle(u"System Message: Preference changed. You will enter Action Mode as soon as you "
                                    u"have closed any open windows such as ChangeMe or browsers.",
                                    u"");
_dataDrivenSprintfHandle* const sCruiseOn =
    RegisterDataDrivenSprintfHandle(u"System Message: Cruise Control is now on. Press the down arrow to stop.", u"");
_dataDrivenSprintfHandle* const sCruiseOff =
    RegisterDataDrivenSprintfHandle(u"System Message: Cruise Control is now off. Press the up arrow to resume.", u"");
_dataDrivenSprintfHandle* const sCruiseDisabled =
    RegisterDataDrivenSprintfHandle(u"System Message: Cruise Control is now disabled.", u"");

// The %llu format needs exactly unsigned long long, and u64 may be another type of the same width.
unsigned long long Ull(u64 v)
{
    return v;
}

} // namespace

// An info holds its user through a watch on the user's domain: when that domain ends, the info
// goes as if the user had removed itself.
struct GuiManCursorPreferenceManager::Info final : PixGuiManMessageUser, FidTerminationWatch::Context
{
    // A null text and an empty one differ: null selects the stock question in postConfirmation,
    // empty is shown as it is. The text is copied, so the caller's buffer need not outlive the
    // call.
    Info(GuiManCursorPreferenceManager* o, PixGuiManCursorPreferenceListener* u, int m, int p, const WChar* text)
        : owner(o), user(u), mode(m), priority(p), hasDialog(text != nullptr), dialog(text != nullptr ? text : u"")
    {
        watch.setContext(this);
        // The manager's own default preference is not watched; it goes through freeInfo when the
        // default changes or the pilot does.
        if (user != static_cast<PixGuiManCursorPreferenceListener*>(owner))
            watch.watch(user);
    }
    ~Info() { watch.watch(nullptr); }
    void onMessageShown(u64) override {}
    void onMessageResponse(u64, int button) override { owner->onInfoAnswered(this, button); }
    void onMessageTimedOut(u64) override {}
    void onWatchedFidTerminated() override { owner->onUserDomainEnded(this); }

    FidTerminationWatch watch;

    GuiManCursorPreferenceManager* owner;
    PixGuiManCursorPreferenceListener* user;
    int mode;
    int priority;
    bool hasDialog;
    std::u16string dialog;
    // Non-zero while the question is open. That keeps the preference out of recompute and tells
    // freeInfo to cancel the message.
    u64 messageId = 0;
    // Set by either button. Action Mode from this preference is not switched on by recompute
    // before it is set.
    bool answered = false;
};

GuiManCursorPreferenceManager::~GuiManCursorPreferenceManager()
{
    clearRequests();
}

bool GuiManCursorPreferenceManager::loaded() const
{
    return resource_ != nullptr && resource_->isLoaded();
}

void GuiManCursorPreferenceManager::freeInfo(std::list<Info*>::iterator it)
{
    Info* info = *it;
    // Taken out of the list before the message is cancelled, and cancelled before the delete,
    // because the message holds the info as its user.
    infos_.erase(it);
    if (info->messageId != 0 && messages_ != nullptr)
        messages_->cancelMessage(info->messageId);
    delete info;
}

void GuiManCursorPreferenceManager::clearRequests()
{
    while (!infos_.empty())
        freeInfo(infos_.begin());
    dropResource();
}

void GuiManCursorPreferenceManager::dropResource()
{
    // The save is cancelled while the store still exists; the store is then frozen before it is
    // told to delete itself.
    if (save_ != nullptr)
        save_->cancelRequest();
    save_ = nullptr;
    if (resource_ != nullptr) {
        resource_->setRunMode(RunModeFrozen);
        resource_->deleteMe();
    }
    resource_ = nullptr;
}

void GuiManCursorPreferenceManager::setPilotDoid(u64 doid)
{
    ZLOG(sLog, 5, u"GuiManCursorPreferenceManager::setPilotDoid: current=%llu new=%llu\n", Ull(pilot_), Ull(doid));
    if (doid == pilot_)
        return;
    pilot_ = doid;
    // Uses up the old pilot's preferences and store first, since loadResource does nothing while
    // resource_ is set.
    clearRequests();
    // The modes were the last pilot's: the free cursor until the new pilot's store answers.
    defaultMode_ = GuiManCursorModeFree;
    effectiveMode_ = GuiManCursorModeFree;
    loadResource();
}

void GuiManCursorPreferenceManager::loadResource()
{
    if (pilot_ == 0 || resource_ != nullptr)
        return;
    PixAvCustManager* manager = env_ != nullptr ? GetAvCustManager(env_) : nullptr;
    // Leaves resource_ null, so a later call of loadResource can try again.
    if (manager == nullptr || manager->avCustInterfaces() == nullptr) {
        ZLOG(sLog, 2, u"GuiManCursorPreferenceManager::loadAvCustResource no avcustmanager found in env");
        return;
    }
    resource_ = manager->avCustInterfaces()->newAvCustResource();
    if (resource_ == nullptr)
        return;
    resource_->setResourceName(u"GuiManResources");
    // The user is set before the store starts operating, so that its answer finds somebody to go
    // to.
    resource_->setAvCustResourceUser(this);
    resource_->setRunMode(RunModeOperating);
}

void GuiManCursorPreferenceManager::onAvCustResourceReady(PixAvCustResource1* resource)
{
    if (resource != resource_)
        return;
    PixAvCustResourceValues* values = resource_->avCustResourceValues();
    const WChar* cruise = values->value(u"cruiseControlEnable");
    if (cruise != nullptr && std::u16string(cruise) == u"true") {
        // Every session starts with cruise control off.
        cruiseOn_ = true;
        setCruiseControl(false);
    }
    const WChar* action = values->value(u"actionMode");
    const int mode = action != nullptr && std::u16string(action) == u"on" ? GuiManCursorModeAction : GuiManCursorModeFree;
    // Set directly, without telling listeners. With a stored "on", setupDefault then opens the
    // question, the waiting preference is skipped, and recompute goes back to the free cursor
    // until OK is pressed.
    effectiveMode_ = mode;
    setupDefault(mode);
}

void GuiManCursorPreferenceManager::onAvCustResourceSaveSuccess(PixRequest* save, PixAvCustResource1*)
{
    // Compared first, because a save that store() has since replaced may still report and must not
    // clear the newer one.
    if (save == save_)
        save_ = nullptr;
}

void GuiManCursorPreferenceManager::onAvCustResourceSaveFailure(PixRequest* save, PixAvCustResource1*)
{
    if (save == save_)
        save_ = nullptr;
}

void GuiManCursorPreferenceManager::store(const WChar* key, const WChar* value)
{
    if (!loaded())
        return;
    resource_->avCustResourceValues()->setValue(key, value);
    // The newer save carries the values as they now are, including those of the one it replaces.
    // save_ is assigned before startRequest, so an immediate result is recognised.
    if (save_ != nullptr)
        save_->cancelRequest();
    save_ = resource_->save();
    if (save_ != nullptr)
        save_->startRequest();
}

void GuiManCursorPreferenceManager::setDefaultCursorMode(int mode)
{
    ++changes_;
    if (pilot_ != 0)
        setupDefault(mode);
}

void GuiManCursorPreferenceManager::setupDefault(int mode)
{
    if (mode == GuiManCursorModeAction) {
        defaultMode_ = mode;
        if (loaded() && mode == effectiveMode_)
            store(u"actionMode", u"on");
        addCursorPreferenceUser(this, GuiManCursorModeAction, GuiManCursorDefaultPriority, nullptr);
    } else if (mode == GuiManCursorModeFree) {
        defaultMode_ = mode;
        for (auto it = infos_.begin(); it != infos_.end();) {
            // Fetched before freeInfo erases the current element; in a std::list the other
            // iterators stay valid.
            auto next = std::next(it);
            if ((*it)->priority == GuiManCursorDefaultPriority)
                freeInfo(it);
            it = next;
        }
        store(u"actionMode", u"off");
        recompute();
    } else {
        ZLOG(sLog, 2, u"tag=bc275670 GuiManCursorPreferenceManager::setupDefaultCursorPreferenceInfo invalid mode=%d\n",
             mode);
    }
}

void GuiManCursorPreferenceManager::addCursorPreferenceUser(PixGuiManCursorPreferenceListener* user, int mode,
                                                            int priority, const WChar* dialogText)
{
    ++changes_;
    if (pilot_ == 0)
        return;
    auto* info = ZAMTA_NEW_TAG("CursorPreferenceInfo", SystemNew, false) Info(this, user, mode, priority, dialogText);
    auto at = infos_.begin();
    // Stops at the first equal priority, so a newcomer goes ahead of its equals: adding a 5 to 1,
    // 5, 8 puts it right after the 1, and it wins over the older 5.
    while (at != infos_.end() && (*at)->priority < priority)
        ++at;
    infos_.insert(at, info);
    if (priority == GuiManCursorDefaultPriority)
        postConfirmation(info);
    const int before = effectiveMode_;
    recompute();
    // When the mode did change, recompute has already gone through the listeners. Otherwise the
    // newcomer would not learn the current mode.
    if (effectiveMode_ == before && user != this) {
        FidEntryScope domain(user);
        user->onCursorModeChanged(effectiveMode_);
    }
}

void GuiManCursorPreferenceManager::onUserDomainEnded(Info* info)
{
    ++changes_;
    for (auto it = infos_.begin(); it != infos_.end(); ++it)
        if (*it == info) {
            // The info is deleted inside its own callback, so onWatchedFidTerminated must do
            // nothing after calling this method.
            ZLOG(sLog, 3, u"GuiManCursorPreferenceManager: the domain of a cursor preference user ended; its preference goes\n");
            freeInfo(it);
            break;
        }
    recompute();
}

void GuiManCursorPreferenceManager::removeCursorPreferenceUser(PixGuiManCursorPreferenceListener* user)
{
    ++changes_;
    for (auto it = infos_.begin(); it != infos_.end(); ++it)
        if ((*it)->user == user) {
            // One call removes one preference, the user's lowest-numbered; a user who added two
            // has to remove twice.
            freeInfo(it);
            break;
        }
    recompute();
}

void GuiManCursorPreferenceManager::recompute()
{
    Info* first = nullptr;
    for (Info* info : infos_)
        // A preference whose confirmation is open, or that was cancelled (mode 0), asks for nothing.
        if (info->messageId == 0 && info->mode != 0) {
            first = info;
            break;
        }
    const int candidate = first != nullptr ? first->mode : GuiManCursorModeFree;
    if (candidate == effectiveMode_)
        return;
    if (candidate == GuiManCursorModeAction && !first->answered) {
        // Asked just for the head of the list. A preference behind one that is cancelled or still
        // waiting opens no question here, and the mode stays as it was.
        if (first == infos_.front())
            postConfirmation(first);
        return;
    }
    effectiveMode_ = candidate;
    const u32 round = changes_;
    // Walks a copy, since a listener may add or remove preferences. Once changes_ differs from
    // round, the copy may hold deleted infos, so the walk ends there.
    for (Info* info : std::list<Info*>(infos_)) {
        if (info->user == this)
            continue;
        {
            FidEntryScope domain(info->user);
            info->user->onCursorModeChanged(candidate);
        }
        if (changes_ != round)
            break;
    }
}

void GuiManCursorPreferenceManager::postConfirmation(Info* info)
{
    if (env_ == nullptr || GetGuiWindowManager(env_) == nullptr || GetViewportWindow(env_) == nullptr) {
        ZLOG(sLog, 2, u"GuiManCursorPreferenceManager::openDialog no UiWindow/WindowManager; can't open alert dialog\n");
        return;
    }
    if (messages_ == nullptr || info->messageId != 0)
        return;
    WChar text[kTextSize];
    if (info->hasDialog) {
        // The caller's text goes in as an argument, not as the format, so a percent sign in it is
        // shown literally. The result is bounded by kTextSize.
        SnprintfU(text, kTextSize, u"%s", info->dialog.c_str());
    } else {
        DataDrivenFormatter f(sActionModeDialog);
        f.format(text, kTextSize);
    }
    // The order fixes the numbers onInfoAnswered gets: 0 for OK, 1 for Cancel.
    const WChar* buttons[] = {GuiConstantsCommonWordOk.text(), GuiConstantsCommonWordCancel.text()};
    info->messageId = messages_->showMessage(0, text, buttons, 2, 0.0, info);
}

void GuiManCursorPreferenceManager::onInfoAnswered(Info* info, int button)
{
    // Cleared first, so the preference counts again and a freeInfo during the callbacks does not
    // cancel a message that has been answered.
    info->messageId = 0;
    info->answered = true;
    if (button == 0) {
        if (info->priority == GuiManCursorDefaultPriority)
            store(u"actionMode", u"on");
        recompute();
        // Another preference ahead in the list can still hold the free cursor, for example one
        // with a lower number; the pilot is then told that the mode will follow.
        if (effectiveMode_ != GuiManCursorModeAction)
            sendToPilot(sPreferenceChanged);
        return;
    }
    // Mode 0 keeps the info in the list but out of recompute, until its user removes it.
    info->mode = 0;
    const u32 round = changes_;
    {
        FidEntryScope domain(info->user);
        info->user->onCursorModeAnswered(effectiveMode_);
    }
    // The callback may have deleted info, as it does for the default preference, where
    // onCursorModeAnswered leads to setupDefault. The info is therefore not touched from here on,
    // and an altered list has had its recompute.
    if (changes_ == round)
        recompute();
}

void GuiManCursorPreferenceManager::onCursorModeAnswered(int mode)
{
    if (mode == GuiManCursorModeFree)
        setDefaultCursorMode(GuiManCursorModeFree);
}

void GuiManCursorPreferenceManager::sendToPilot(_dataDrivenSprintfHandle* handle)
{
    PixSysMesgSender* sender = env_ != nullptr ? GetSysMesgSender(env_) : nullptr;
    if (sender == nullptr)
        return;
    WChar text[kTextSize];
    DataDrivenFormatter f(handle);
    f.format(text, kTextSize);
    sender->sendSysMesg(pilot_, 0, text);
}

void GuiManCursorPreferenceManager::setCruiseControl(bool on)
{
    if (!loaded() || on == cruiseOn_)
        return;
    cruiseOn_ = on;
    store(u"cruiseControlEnable", on ? u"true" : u"false");
    // Switching off gives one of two texts depending on whether cruise control is allowed;
    // switching on while it is not allowed sends none.
    if (cruiseAllowed_)
        sendToPilot(on ? sCruiseOn : sCruiseOff);
    else if (!on)
        sendToPilot(sCruiseDisabled);
}

void GuiManCursorPreferenceManager::setCruiseControlAllowed(bool allowed)
{
    // Set before switching off, so that the pilot gets the "disabled" text instead of the one
    // about resuming with the up arrow.
    cruiseAllowed_ = allowed;
    if (!allowed && cruiseOn_)
        setCruiseControl(false);
}
