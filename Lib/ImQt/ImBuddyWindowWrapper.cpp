/*
 * Stands between the messenger session and the buddy window. Reports from the session (tree,
 * buddies, balance, status, chats) come in through the listener faces and are passed to the
 * window, while the window's requests come back through its controller and command faces and go on
 * to the session commands, URL generator or window manager. It also creates the secondary windows,
 * input dialogs and call-initiation windows on demand and keeps track of them. Everything ends in
 * end(), which takes these down in a fixed order and deletes the object, so no caller may use it
 * afterwards.
 */
#include "ImQt/ImBuddyWindowWrapper.h"

#include "ImQt/BuddyTreeView.h"
#include "ImQt/ImAboutWindow.h"
#include "ImQt/ImBlockedWindow.h"
#include "ImQt/ImPreferencePanel.h"
#include "ImQt/ImBuddyWindow.h"
#include "ImQt/ImInputDialog.h"
#include "ImQt/ImWindowManager.h"
#include "ImQt/InfoMessageDisplay.h"
#include "LogApi/Log.h"
#include "Url/PoxUrlGenerator.h"
#include "ZamtaCore/StringId.h"

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QSettings>
#include <QSystemTrayIcon>

#include <vector>

static LogFacilityHandle sLog(u"ImBuddyWindow");

namespace {

// Returns a pointer into the string's own buffer, valid only while that string lives unchanged.
// Passing a temporary is fine when the callee uses the text only during the call, since the
// temporary lasts until the full expression ends.
const WChar* Wide(const QString& text) { return reinterpret_cast<const WChar*>(text.utf16()); }
// Null text gives a null QString; otherwise the text is read up to its terminating zero and
// copied.
QString FromWide(const WChar* text)
{
    return text != nullptr ? QString::fromUtf16(text) : QString();
}

// A function-local static is ready whenever it is first asked for, even from another file's static
// initialiser. The reference lets the setter assign through it.
ImCallWindowFactory& CallWindowFactorySlot()
{
    static ImCallWindowFactory factory = nullptr;
    return factory;
}

ImGearWindowFactory& GearWindowFactorySlot()
{
    static ImGearWindowFactory factory = nullptr;
    return factory;
}

// One object plays all these roles, so the listener getters simply return this. It must be created
// with new: the destructor is private and end() does the deleting.
class ImBuddyWindowWrapper final : public PoImBuddyWindowWrapper,
                                   public PiImCallInitiationUser,
                                   public PiImBuddyWindowDisplay,
                                   public PixImOrganizerFolderListener,
                                   public PixImOrganizerBuddyListener,
                                   public PixImOrganizerIgnoreListener,
                                   public PiImBalanceUser,
                                   public PiImUserStatusUser,
                                   public PiImInputDialogUser,
                                   public ImBuddyWindowController,
                                   public ImBuddyCommands,
                                   public PiImBlockUser,
                                   public PiImAboutOwner,
                                   public PiImPreferenceHost
{
public:
    ImBuddyWindowWrapper(ImWindowManager* manager, int trayAvailable) : manager_(manager)
    {
        // Has no parent, so this object owns it: the "Blocked Users" window only borrows it, and
        // end() deletes it. Keeping it here lets the list follow the session's reports while that
        // window is closed.
        ignoreList_ = new QListWidget;
        ignoreList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        window_ = new ImBuddyWindow(this, nullptr, trayAvailable);
        // The window's commands come to this object first, which forwards them to the session's
        // commands once those are set.
        window_->setCommands(this);
        window_->treeView()->setConversationSource([this] { return conversations(); });
        // The default balloon uses the window's tray icon; setBalloon() can replace it.
        balloon_ = [this](const QString& title, const QString& text, int ms) {
            window_->trayIcon()->showMessage(title, text, QSystemTrayIcon::NoIcon, ms);
        };
    }

    // --- the main face ------------------------------------------------------------------------

    PiImBuddyWindowDisplay* display() override { return this; }
    void setHost(ImBuddyWindowHost* host) override { host_ = host; }
    void setCommands(PiImSessionCommands* commands) override { commands_ = commands; }
    void setHostManagerName(const WChar* name) override
    {
        // Keeps at most the first 127 UTF-16 units, so a name of 200 is cut to 127; null leaves
        // the name empty.
        hostManagerName_ = FromWide(name).left(127);
    }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setResourcesFileSystem(PiTfsFileSystem* fileSystem) override { resources_ = fileSystem; }
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    void setPilotDoid(u64 doid) override
    {
        // Kept for the gear window's factory, and also given to the window, which puts it into the
        // profile link.
        pilotDoid_ = doid;
        window_->setOwnDoid(doid);
    }
    // The session's system messages are shown in the window's strip.
    void setServices(ImPluginSessionServices* services) override
    {
        // Setting the same services again changes nothing. Otherwise the old services lose the
        // sink before the new ones get it, so that they do not keep a pointer to this window's
        // strip.
        if (services == services_)
            return;
        if (services_ != nullptr)
            services_->setInfoMessageSink(nullptr);
        services_ = services;
        if (services_ != nullptr && !ended_)
            services_->setInfoMessageSink(window_->infoDisplay());
    }
    void setEdpropsManager(PiImEdpropsManager* manager) override { edprops_ = manager; }
    void setUrlOpener(PiImUrlOpener* opener) override { opener_ = opener; }

    void end() override
    {
        // The flag is set before anything else runs, so a call that comes back here during the
        // teardown, for instance from the host, returns at once.
        if (ended_)
            return;
        ended_ = true;
        // The call-initiation windows go; the input dialogs close; the window's size is kept and
        // it leaves the window manager.
        while (!calls_.empty()) {
            // Taken off the list before it is deleted, so a report arriving meanwhile cannot find
            // a window that is going away.
            PiImCallInitiationHandle* call = calls_.back();
            calls_.pop_back();
            call->deleteMe();
        }
        // The dialogs and secondary windows go while window_, manager_ and ignoreList_ are still
        // usable. The "Blocked Users" window in particular has to return the borrowed list before
        // that list is deleted below.
        closeDialog(addBuddy_);
        closeDialog(statusMessage_);
        closeSecondaryWindows();
        // The sink is a widget inside the window, so the session has to drop it before the window
        // goes.
        if (services_ != nullptr)
            services_->setInfoMessageSink(nullptr);
        // A window never shown has no size of the user's to keep.
        if (window_->wasShown())
            QSettings().setValue(QString::fromLatin1(ImBuddyWindowSizeKey), window_->size());
        // Skipped when the window's own destructor led here, as is the hiding and deleting further
        // down.
        if (manager_ != nullptr && !window_->destroying())
            manager_->removeStandalone(window_);
        // The host hears that the window is gone (a signed-on application signs off).
        if (ImBuddyWindowHost* host = host_) {
            // Forgotten before the call, so the host is told only once.
            host_ = nullptr;
            host->buddyWindowGone();
        }
        // The window may be running the slot that ended it, or its destructor: it goes later.
        window_->forgetController();
        if (!window_->destroying()) {
            window_->hide();
            window_->deleteLater();
        }
        window_ = nullptr;
        // The last steps. After delete this no member may be touched, and whoever called end()
        // must drop its pointer.
        delete ignoreList_;
        delete this;
    }

    // --- parts --------------------------------------------------------------------------------

    ImBuddyWindow* window() override { return window_; }
    ImInputDialog* addBuddyDialog() override { return addBuddy_; }
    ImInputDialog* statusMessageDialog() override { return statusMessage_; }
    QListWidget* ignoreList() override { return ignoreList_; }
    void setBalloon(std::function<void(const QString&, const QString&, int)> balloon) override
    {
        balloon_ = std::move(balloon);
    }
    void setTrayAvailable(int) override {}

    void newInfoMessage(const QString& text) override
    {
        // A balloon is shown only while the user is not in the buddy window, and not at all when
        // setBalloon() was given an empty function.
        if (!window_->isActiveWindow() && balloon_)
            balloon_(QStringLiteral("Incoming Message"), text, ImIncomingMessageBalloonMs);
    }

    // --- the display face ---------------------------------------------------------------------

    void show(bool shown) override
    {
        if (shown) {
            // The minimum size hint serves when no size was stored, and again when the stored
            // value cannot be read as a valid size. The resize follows addStandalone(), so the
            // stored size is the last one set here before the window appears.
            const QSize fallback = window_->minimumSizeHint();
            const QSize size = QSettings().value(QString::fromLatin1(ImBuddyWindowSizeKey), fallback).toSize();
            if (manager_ != nullptr)
                manager_->addStandalone(window_);
            window_->resize(size.isValid() ? size : fallback);
            window_->show();
            return;
        }
        // The size is saved before the window leaves the window manager, so the next show(true)
        // can restore it.
        QSettings().setValue(QString::fromLatin1(ImBuddyWindowSizeKey), window_->size());
        if (manager_ != nullptr)
            manager_->removeStandalone(window_);
        window_->hide();
    }
    void setUserName(const WChar* name) override
    {
        // The UTF-8 bytes are held in a member, so the pointer handed on stays valid until the
        // next name is set.
        userName_ = FromWide(name).toUtf8();
        window_->setUserName(userName_.constData());
    }
    // The call to that name was answered: its call-initiation window goes.
    void callAccepted(const WChar* name) override
    {
        // Matches by the name a window is calling and removes only the first match; a null name
        // matches nothing. The handle leaves the list before it is deleted, and the return matters
        // because erasing shifts the remaining indices.
        for (size_t i = 0; i < calls_.size(); ++i) {
            if (name != nullptr && calls_[i]->callWindow()->isCalling(name)) {
                PiImCallInitiationHandle* call = calls_[i];
                calls_.erase(calls_.begin() + static_cast<std::ptrdiff_t>(i));
                call->deleteMe();
                return;
            }
        }
    }
    // A declined or failed call: the window that holds the conversation shows the message.
    void callResult(const WChar* message, ImCpid cpid) override
    {
        // Matches by cpid. 0 is refused because startCall() gives a window 0 when there is no
        // session to start a conversation, and such a window must not pick up a stray message.
        for (PiImCallInitiationHandle* call : calls_)
            if (cpid != 0 && call->callWindow()->callDoid() == cpid) {
                call->callWindow()->callFailed(message != nullptr ? message : u"");
                return;
            }
    }
    int callWindowCount() override { return static_cast<int>(calls_.size()); }
    ImBlockedWindow* blockedWindow() override { return blocked_; }
    ImAboutWindow* aboutWindow() override { return about_; }
    ImPreferencePanelWrapper* preferencePanel() override { return preferences_; }
    QWidget* gearWindow() override { return gear_; }

    // --- the secondary windows ----------------------------------------------------------------

    void openBlockedUsers() override
    {
        // Created on first use and reused while open. blockedWindowClosed() clears the pointer, so
        // opening it after a close builds a new window around the same list.
        if (blocked_ == nullptr) {
            blocked_ = new ImBlockedWindow(ignoreList_);
            blocked_->setBlockUser(this);
            if (manager_ != nullptr)
                manager_->addStandalone(blocked_);
        }
        blocked_->show();
        blocked_->raise();
    }
    void openCustomize() override
    {
        if (preferences_ == nullptr) {
            preferences_ = NewImPreferencePanel();
            preferences_->setPreferenceHost(this);
            // The services are read only when the panel is created, so setServices() has to come
            // before the first opening for the panel to receive the preferences.
            if (services_ != nullptr)
                preferences_->setPreferences(services_->clientPreferencesManager());
            preferences_->setRunMode(RunModeOperating);
            if (manager_ != nullptr)
                manager_->addStandalone(preferences_->panelWidget());
        }
        preferences_->panelWidget()->show();
        preferences_->panelWidget()->raise();
    }
    void openAbout() override
    {
        if (about_ == nullptr) {
            about_ = new ImAboutWindow(this);
            if (manager_ != nullptr)
                manager_->addStandalone(about_);
        }
        about_->show();
        about_->raise();
    }
    void openGear() override
    {
        if (gear_ == nullptr) {
            const ImGearWindowFactory factory = GearWindowFactorySlot();
            // The environment and the doid are passed as they are now, so their setters have to
            // run before the first opening. With no factory, or one that returns null, nothing
            // opens and the next request tries again.
            gear_ = factory != nullptr ? factory(manager_, env_, pilotDoid_) : nullptr;
            if (gear_ == nullptr)
                return;
        }
        gear_->show();
        gear_->raise();
    }
    void blockName(const char* utf8Name) override
    {
        // Only asks the session. The visible list changes when onIgnoredUserAdded() reports the
        // name, so a request the session does not act on leaves the list as it was.
        if (commands_ != nullptr && utf8Name != nullptr)
            commands_->ignoreUser(Wide(QString::fromUtf8(utf8Name)));
    }
    void unblockName(const char* utf8Name) override
    {
        if (commands_ != nullptr && utf8Name != nullptr)
            commands_->unignoreUser(Wide(QString::fromUtf8(utf8Name)));
    }
    void blockedWindowClosed() override
    {
        // Called when the user closes the window and also from closeSecondaryWindows(). The
        // manager needs the pointer, so it is cleared last.
        if (manager_ != nullptr && blocked_ != nullptr)
            manager_->removeStandalone(blocked_);
        blocked_ = nullptr;
    }
    void aboutWindowClosed() override
    {
        if (manager_ != nullptr && about_ != nullptr)
            manager_->removeStandalone(about_);
        about_ = nullptr;
    }
    // preferences_ stays set, so the next openCustomize() shows the same panel, and the panel is
    // released only in closeSecondaryWindows().
    void panelClosed() override {}
    void preferenceChanged(ImPreferenceOperation operation, int value) override
    {
        // Hiding offline buddies is the one preference acted on here; other operations are
        // ignored. A change made in the panel thus takes the same path as one made in the buddy
        // list.
        if (operation == ImPreferenceHideOffline && window_ != nullptr)
            window_->changeHideOffline(value != 0);
    }

    // --- the call-initiation windows ----------------------------------------------------------

    void callRequested(PiImCallInitiationWindow* window, const WChar* name) override { startCall(window, name); }
    void callWindowClosed(PiImCallInitiationWindow* window) override
    {
        for (size_t i = 0; i < calls_.size(); ++i) {
            if (calls_[i]->callWindow() == window) {
                PiImCallInitiationHandle* call = calls_[i];
                calls_.erase(calls_.begin() + static_cast<std::ptrdiff_t>(i));
                // Closing the window gives up the conversation it started; a cpid of 0 means there
                // is none to leave. The cpid is read before deleteMe(), while the window still
                // exists.
                if (const u64 cpid = window->callDoid(); cpid != 0 && commands_ != nullptr)
                    commands_->leaveConversation(cpid);
                call->deleteMe();
                return;
            }
        }
    }
    void addBuddyError(const char* utf8Message) override
    {
        // The dialog stays open with the message in it, so the user can correct the name. An error
        // that arrives after the dialog closed is dropped.
        if (addBuddy_ != nullptr)
            addBuddy_->setErrorText(QString::fromUtf8(utf8Message != nullptr ? utf8Message : ""));
    }
    PixImOrganizerBuddyListener* buddyListener() override { return this; }
    PixImOrganizerFolderListener* folderListener() override { return this; }
    PixImOrganizerIgnoreListener* ignoreListener() override { return this; }
    PiImBalanceUser* balanceListener() override { return this; }
    PiImUserStatusUser* userStatusListener() override { return this; }
    void chatParticipantAdded(ImCpid cpid, u64, const WChar* name) override
    {
        window_->currentChats()->addChatParticipant(cpid, FromWide(name));
    }
    void chatParticipantRemoved(ImCpid cpid, u64, const WChar* name) override
    {
        window_->currentChats()->removeChatParticipant(cpid, FromWide(name));
    }
    void chatRemoved(ImCpid cpid) override { window_->currentChats()->removeChat(cpid); }
    void chatShown(ImCpid cpid) override { window_->currentChats()->setChatShown(cpid); }
    void chatHidden(ImCpid cpid) override { window_->currentChats()->setChatHidden(cpid); }
    void chatHighlighted(ImCpid cpid) override { window_->currentChats()->highlightChat(cpid); }
    int chatPreference() override { return 0; }

    // --- the organizer's reports --------------------------------------------------------------

    void onTreeLoaded(PixImOrganizerNode* root) override { window_->setBuddyTree(root); }
    void onFolderAdded(PixImOrganizerNode* folder) override { window_->addFolder(folder); }
    void onFolderRemoved(PixImOrganizerNode* folder) override { window_->removeFolder(folder); }
    void onFolderRenamed(PixImOrganizerNode* folder) override { window_->renameNode(folder); }
    void onBuddyAdded(PixImOrganizerNode* buddy) override
    {
        // The add-buddy dialog waited for its buddy.
        closeDialog(addBuddy_);
        window_->addBuddy(buddy);
    }
    void onBuddyRemoved(PixImOrganizerNode* buddy) override { window_->removeBuddy(buddy); }
    void onBuddyChanged(PixImOrganizerNode* buddy) override { window_->updateBuddy(buddy); }
    void onIgnoredUserAdded(const char* name) override
    {
        ignoreList_->addItem(QString::fromUtf8(name != nullptr ? name : ""));
    }
    void onIgnoredUserRemoved(const char* name) override
    {
        const QString text = QString::fromUtf8(name != nullptr ? name : "");
        // Compares the exact text, including case, and removes one row per report: with A, B, A in
        // the list, a report for A removes row 0 and leaves B, A. takeItem() hands ownership back,
        // which is why the item is deleted here.
        for (int i = 0; i < ignoreList_->count(); ++i) {
            if (ignoreList_->item(i)->text() == text) {
                delete ignoreList_->takeItem(i);
                return;
            }
        }
    }
    void onBalance(u64 amount) override { window_->setBalance(amount); }
    void onUserStatus(int status) override { window_->selectStatus(status); }

    // --- the input dialogs --------------------------------------------------------------------

    void accepted(const WChar* text, ImInputDialog* dialog) override
    {
        // The dialog pointer tells which question was answered, since both dialogs report to this
        // one method.
        if (dialog == addBuddy_) {
            // Stays open until the buddy arrives or the user cancels.
            if (commands_ != nullptr)
                commands_->addBuddyByName(text, 0);
            return;
        }
        if (dialog == statusMessage_) {
            window_->setStatusMessage(FromWide(text));
            closeDialog(statusMessage_);
            return;
        }
        // A dialog held in neither slot is simply put away.
        dropDialog(dialog);
    }
    void cancelled(ImInputDialog* dialog) override
    {
        // The matching slot is passed by reference so that it is cleared along with the dialog;
        // otherwise openDialog() would take the dialog for still open.
        if (dialog == addBuddy_)
            closeDialog(addBuddy_);
        else if (dialog == statusMessage_)
            closeDialog(statusMessage_);
        else
            dropDialog(dialog);
    }

    // --- what the window asks -----------------------------------------------------------------

    void showWindow() override { show(true); }
    void hideWindow() override { show(false); }
    // A buddy's name calls it in a new call-initiation window; no name opens "New Chat" empty.
    void openCallInitiation(const QString& buddyName) override
    {
        if (buddyName.isEmpty()) {
            // Nothing is called yet: the window is listed and shown, and the name typed there
            // comes back through callRequested(). Without a window factory this does nothing.
            if (PiImCallInitiationWindow* window = newCallWindow()) {
                window->cancelCallWindow();
                window->showCallWindow();
            }
            return;
        }
        startCall(nullptr, Wide(buddyName));
    }
    void openAddBuddy() override
    {
        openDialog(addBuddy_, QStringLiteral("Add New Buddy"), QStringLiteral("Enter the name of the buddy you are adding."));
    }
    void openSetStatusMessage() override
    {
        openDialog(statusMessage_, QStringLiteral("Set Status Message"),
                   QStringLiteral("Enter the message about your status others can see."));
    }
    void setHideOfflinePreference(bool hide) override { window_->changeHideOffline(hide); }
    // The address the session's URL generator builds for the link key (with the doid when not 0).
    QString urlOf(const char* key, quint64 doid) override
    {
        PixUrlGenerate* generator = services_ != nullptr ? services_->urlGenerator() : nullptr;
        // Null stands for each way of having no address: no services, no generator, no key, a
        // failed lookup or a null result. The window relies on that to fall back or to open
        // nothing.
        if (generator == nullptr || key == nullptr)
            return QString();
        // A named string, because Wide() points into it during the lookup below.
        const QString name = QString::fromLatin1(key);
        StringId out;
        // A doid of 0 selects the lookup that takes no doid, so 0 cannot be passed on as a real
        // one.
        const Result result = doid != 0 ? generator->getUrl(&out, Wide(name), static_cast<unsigned long long>(doid))
                                        : generator->getUrl(&out, Wide(name));
        if (result != Ok || out.isNull())
            return QString();
        return QString::fromUtf16(out.chars());
    }
    bool openUrl(const QString& url) override
    {
        if (url.isEmpty() || opener_ == nullptr)
            return false;
        // The opener reports success as 0, which becomes true here.
        return opener_->openUrl(Wide(url), false) == 0;
    }
    void shutdown() override
    {
        // Only asks the window manager to quit; the teardown in end() is not run from here.
        if (manager_ != nullptr)
            manager_->quit();
    }

    // --- the window's commands to the session -------------------------------------------------

    void setPresence(int status) override
    {
        // Like the other commands in this group, dropped silently while no session commands are
        // set.
        if (commands_ != nullptr)
            commands_->setPresence(status);
    }
    void inviteByName(const QString& name, Cpid cpid) override
    {
        if (commands_ != nullptr)
            commands_->inviteByName(Wide(name), cpid);
    }
    void renameFolder(const QString& name, quint64 nodeId) override
    {
        if (commands_ != nullptr)
            commands_->renameFolder(Wide(name), nodeId);
    }
    void removeItem(quint64 nodeId) override
    {
        if (commands_ != nullptr)
            commands_->removeItem(nodeId);
    }
    void moveNode(quint64 nodeId, quint64 parentId, int childIndex) override
    {
        if (commands_ != nullptr)
            commands_->moveNode(nodeId, parentId, childIndex);
    }
    void addFolder(const QString& name, quint64 parentId) override
    {
        if (commands_ != nullptr)
            commands_->addFolder(Wide(name), parentId);
    }

private:
    // Private, so that outside code cannot delete the object and skip the teardown in end().
    ~ImBuddyWindowWrapper() = default;

    void closeSecondaryWindows()
    {
        // In each block the member is cleared before the window is destroyed, so a close report
        // that comes back during destruction finds no window and does not take it from the manager
        // twice.
        if (ImBlockedWindow* blocked = blocked_) {
            blockedWindowClosed();
            blocked->destroy();
        }
        if (ImAboutWindow* about = about_) {
            aboutWindowClosed();
            about->destroy();
        }
        if (ImPreferencePanelWrapper* preferences = preferences_) {
            preferences_ = nullptr;
            if (manager_ != nullptr)
                manager_->removeStandalone(preferences->panelWidget());
            preferences->deleteMe();
        }
        if (QWidget* gear = gear_) {
            gear_ = nullptr;
            // The gear window was not added with addStandalone() here, as its factory was given
            // the manager instead, so it leaves through remove().
            if (manager_ != nullptr)
                manager_->remove(gear);
            gear->deleteLater();
        }
    }

    // A new call-initiation window reporting here, null when the build has none.
    PiImCallInitiationWindow* newCallWindow()
    {
        const ImCallWindowFactory factory = CallWindowFactorySlot();
        PiImCallInitiationHandle* call = factory != nullptr ? factory(manager_) : nullptr;
        if (call == nullptr)
            return nullptr;
        // The window learns where to report before it is listed; being in calls_ is what lets
        // callAccepted(), callResult() and callWindowClosed() find it.
        call->setCallUser(this);
        calls_.push_back(call);
        return call->callWindow();
    }
    // Calls the name: in the window given, else in a new one (when the build has them); the new
    // conversation's cpid goes to the window.
    void startCall(PiImCallInitiationWindow* window, const WChar* name)
    {
        // An empty name is ignored before any window is created, so no empty call window is left
        // behind.
        if (name == nullptr || name[0] == 0)
            return;
        if (window == nullptr)
            window = newCallWindow();
        if (window != nullptr) {
            // The name is set before the session is asked, because callAccepted() finds a window
            // by the name it is calling.
            window->startCalling(name);
            window->showCallWindow();
        }
        // The conversation starts even when no call window could be made. Without session commands
        // the cpid is 0, which the other methods read as no conversation.
        const ImCpid cpid = commands_ != nullptr ? commands_->newConversation(name) : 0;
        if (window != nullptr)
            window->setCallDoid(cpid);
    }

    std::vector<BuddyTreeConversation> conversations()
    {
        std::vector<BuddyTreeConversation> out;
        // Without a host the list is empty, which is also the case once end() has let the host go.
        if (host_ == nullptr)
            return out;
        for (int i = 0; i < host_->conversationCount(); ++i) {
            // Null conversations and null members are skipped, so the result can be shorter than
            // the host's count: three conversations with a null second one give two entries.
            ImPluginConversation* conversation = host_->conversationAt(i);
            if (conversation == nullptr)
                continue;
            BuddyTreeConversation entry;
            entry.cpid = conversation->cpid();
            for (int m = 0; m < conversation->memberCount(); ++m)
                if (const char* member = conversation->member(m))
                    entry.members.emplace_back(member);
            if (const char* originator = conversation->originatorName())
                entry.originator = originator;
            out.push_back(std::move(entry));
        }
        return out;
    }

    void openDialog(ImInputDialog*& slot, const QString& title, const QString& prompt)
    {
        // At most one dialog per slot: asking again while one is open changes nothing.
        if (slot != nullptr)
            return;
        // The buddy window is the parent, so Qt deletes the dialog with it at the latest, and
        // Qt::Window still makes it a window of its own. The slot is a reference to the member,
        // which accepted() and cancelled() compare against.
        slot = new ImInputDialog(this, title, prompt, window_, Qt::Window);
        if (manager_ != nullptr)
            manager_->addStandalone(slot);
        slot->show();
    }
    // Forgets the dialog, takes it from the window manager and deletes it later.
    void closeDialog(ImInputDialog*& slot)
    {
        if (ImInputDialog* dialog = slot) {
            // The parameter refers to the member itself, so clearing it here means a new dialog
            // can be opened at once, before the old one is actually deleted.
            slot = nullptr;
            dropDialog(dialog);
        }
    }
    void dropDialog(ImInputDialog* dialog)
    {
        if (manager_ != nullptr)
            manager_->removeStandalone(dialog);
        // This can run inside the dialog's own accepted or cancelled report, so it is hidden now
        // and deleted only when control returns to the event loop.
        dialog->hide();
        dialog->deleteLater();
    }

    // May be null; the calls on it are guarded, and windows are then shown without being
    // registered anywhere.
    ImWindowManager* manager_;
    ImBuddyWindow* window_ = nullptr;
    QListWidget* ignoreList_ = nullptr;
    ImInputDialog* addBuddy_ = nullptr;
    ImInputDialog* statusMessage_ = nullptr;
    // The open call-initiation windows. A handle is released with deleteMe(), after it has been
    // taken out of this list.
    std::vector<PiImCallInitiationHandle*> calls_;
    ImBlockedWindow* blocked_ = nullptr;
    ImAboutWindow* about_ = nullptr;
    ImPreferencePanelWrapper* preferences_ = nullptr;
    // Turns null by itself if the widget is destroyed elsewhere, so openGear() then builds a new
    // one and the teardown skips it.
    QPointer<QWidget> gear_;
    ImBuddyWindowHost* host_ = nullptr;
    PiImSessionCommands* commands_ = nullptr;
    ImPluginSessionServices* services_ = nullptr;
    PiImEdpropsManager* edprops_ = nullptr;
    PiImUrlOpener* opener_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiTfsFileSystem* resources_ = nullptr;
    PixEnvironment* env_ = nullptr;
    std::function<void(const QString&, const QString&, int)> balloon_;
    QString hostManagerName_;
    QByteArray userName_;
    u64 pilotDoid_ = 0;
    bool ended_ = false;
};

}  // namespace

bool ImSetCallWindowFactory(ImCallWindowFactory factory)
{
    // Replaces the previous factory. It is looked up each time a call window is made, so a change
    // affects the next window and leaves open ones alone.
    CallWindowFactorySlot() = factory;
    return true;
}

ImCallWindowFactory ImCallWindowFactoryOf() { return CallWindowFactorySlot(); }

bool ImSetGearWindowFactory(ImGearWindowFactory factory)
{
    // Has to be set before the buddy window is created, because the "Organize Gear" entry is
    // enabled or disabled once, in that window's constructor.
    GearWindowFactorySlot() = factory;
    return true;
}

ImGearWindowFactory ImGearWindowFactoryOf() { return GearWindowFactorySlot(); }

PoImBuddyWindowWrapper* NewImBuddyWindowWrapper(ImWindowManager* manager, int trayAvailable)
{
    // The caller finishes with the object by calling end(), not by deleting it. The buddy window
    // already exists on return but stays hidden until show(true).
    return new ImBuddyWindowWrapper(manager, trayAvailable);
}
