/*
 * Joins the login form, the plug-in session and the application, converting texts between UTF-16
 * and UTF-8 on the way. A sign-on goes from the form through login() to the session, and its
 * outcome comes back through the listener methods, which update the form and tell the application.
 * Commands from the buddy window go to the session, its buddy list or that list's organizer, and
 * do nothing while the list they need is absent. The environment must be set before the plug-in,
 * the plug-in before the application, and the window manager before any login is shown.
 */
#include "Im/ImSessionManager.h"

#include "Fid/Fid.h"
#include "Im/ImAppHub.h"
#include "Im/ImPluginZamta.h"
#include "ImOrganizer/ImBuddyList.h"
#include "ImQt/ImSecretText.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Utf8Strings.h"

#include <string>

namespace {

// Zeroes the characters through a volatile pointer, so the writes are not dropped as dead stores
// just before the string is destroyed. The length stays as it was.
void Wipe(std::string& text)
{
    for (char& c : text)
        *static_cast<volatile char*>(&c) = 0;
}

void Wipe(std::u16string& text)
{
    for (char16_t& c : text)
        *static_cast<volatile char16_t*>(&c) = 0;
}

// One object plays all these roles, so the face getters below simply return this and the callers
// share its state. The session and the buddy list call back into the same object that sends them
// commands.
class ImSessionManager final : public PoImSessionManager,
                               public ImLoginFace,
                               public ImPluginSessionListener,
                               public ImHubSession,
                               public PiImSessionCommands,
                               public ImBuddyListOwner
{
public:
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }

    void setPlugin(ImPlugin* plugin) override
    {
        // The session gets whatever environment is stored at this moment; a later setEnvironment
        // only changes the field and does not reach it.
        plugin_ = plugin;
        session_ = plugin->newSession();
        session_->setEnvironment(env_);
        services_ = session_->services();
        session_->setSessionListener(this);
    }

    void setWindowManager(ImSessionWindows* windows) override { windows_ = windows; }

    void setApplication(ImSessionApplication* application) override
    {
        application_ = application;
        // Uses the session without a null check, so setPlugin must have run.
        session_->setSessionCore(application->sessionCore());
        if (services_ != nullptr)
            services_->setSessionHost(application->sessionHost());
    }

    void logout() override { session_->logout(); }
    ImPluginSessionServices* sessionServices() override { return services_; }
    ImHubSession* hubSession() override { return this; }
    PiImSessionCommands* commands() override { return this; }
    ImPluginSession* session() override { return session_; }
    ImLoginFace* loginFace() override { return this; }

    void showLogin() override
    {
        // Releases the previous window first, so that at most one login window is held and form_
        // belongs to the current one.
        hideLogin();
        loginWindow_ = windows_->newLoginWindow();
        form_ = loginWindow_->form();
        form_->setLoginUser(this);
        windows_->showLogin(true);
    }

    void hideLogin() override
    {
        // Both fields are cleared before the window is released, so a nested hideLogin finds
        // nothing and cannot release it twice. A null form_ also tells the listener methods that
        // no login is up.
        if (ImLoginWindowHandle* window = loginWindow_) {
            loginWindow_ = nullptr;
            form_ = nullptr;
            window->release();
        }
    }

    // --- run modes ----------------------------------------------------------------------------

    void startOperating() override
    {
        showLogin();
        // Must follow showLogin, which creates the form used here.
        form_->autoLoginIfChosen();
    }
    void stopOperating() override { hideLogin(); }
    void clearConfiguredState() override
    {
        // Runs while the window is still held, then the borrowed pointers are dropped. The session
        // is only forgotten here, not destroyed, because that is its owner's part.
        hideLogin();
        plugin_ = nullptr;
        session_ = nullptr;
        services_ = nullptr;
        windows_ = nullptr;
        application_ = nullptr;
    }

    // --- the login face -----------------------------------------------------------------------

    void login(const WChar* name, const WChar* password) override
    {
        std::string nameUtf8 = U16ToUtf8String(name);
        std::string passwordUtf8 = U16ToUtf8String(password);
        session_->login(nameUtf8.c_str(), passwordUtf8.c_str());
        // The UTF-8 copy of the password is needed only for the call above; the caller's wide text
        // is left alone.
        Wipe(passwordUtf8);
    }
    void cancelLogin() override { logout(); }
    void loginWindowClosed() override {}

    // --- the session's listener ---------------------------------------------------------------

    void signOnAgain(const char* name, const char* password) override
    {
        // Without a login form there is nothing to sign on with, so the request is dropped.
        if (form_ == nullptr)
            return;
        const std::u16string wideName = Utf8ToU16String(name);
        std::u16string widePassword = Utf8ToU16String(password);
        // Goes through the form instead of calling the session directly, so the form takes part in
        // this sign-on like in one the user typed.
        form_->loginWith(wideName.c_str(), widePassword.c_str());
        Wipe(widePassword);
    }

    void signedOn() override
    {
        windows_->showLogin(false);
        // The credentials live in the form, so they must be saved before hideLogin lets go of it.
        if (form_ != nullptr)
            form_->saveCredentials();
        hideLogin();
        const std::u16string name = Utf8ToU16String(session_->userName().c_str());
        application_->signedOn(session_->loginDoid(), name.c_str());
    }

    void signOnFailed(const char* message, const char* details) override
    {
        if (form_ == nullptr)
            return;
        // The form is reset first and the error shown afterwards, so the reset cannot take away
        // the new message.
        form_->resetLogin();
        const std::u16string wideMessage = Utf8ToU16String(message);
        std::u16string wideDetails = Utf8ToU16String(details);
        // Only the details are masked; the message is shown as it came. The unmasked wide copy is
        // wiped as soon as the masked one exists.
        const std::u16string masked = ImMaskSecretsText(wideDetails.c_str());
        Wipe(wideDetails);
        form_->showLoginError(wideMessage.c_str(), masked.c_str());
    }

    void signedOff() override
    {
        // The listeners belong to the buddy window, which goes with the sign-off.
        if (ImBuddyList* list = session_->buddyList())
            list->setListeners(nullptr, nullptr, nullptr, nullptr);
        // The kept copies are cleared too, because applyListeners hands over all of them together:
        // the first listener set after the next sign-on would otherwise bring back the old
        // window's other two.
        buddyListener_ = nullptr;
        folderListener_ = nullptr;
        ignoreListener_ = nullptr;
        balanceListener_ = nullptr;
        session_->setBriefcaseListener(nullptr);
        statusListener_ = nullptr;
        // The application hears of the sign-off before the new login window is made.
        application_->signedOff();
        showLogin();
    }

    void userNameKnown() override
    {
        const std::u16string name = Utf8ToU16String(session_->userName().c_str());
        application_->setUserName(name.c_str());
    }

    void conversationCreated(ImPluginConversation* conversation) override
    {
        application_->conversationAdded(conversation);
    }
    void invitedToConversation(ImPluginConversation* conversation) override
    {
        application_->conversationOpened(conversation);
    }
    void conversationEnded(ImCpid cpid) override { application_->conversationEnded(cpid); }
    // Replaces the default that releases the message: ownership passes to the application, so
    // nothing is released here.
    void chatMessage(PixImChatMessage* message) override { application_->transportNotice(message); }
    // The session's own name and the conversation id are not passed on, as the application's face
    // has no place for them.
    void invitationResult(const char* invitee, const char*, int kind, const char* text, ImCpid cpid, u64) override
    {
        application_->conversationResult(invitee, kind, text, cpid);
    }
    void errorMessage(const char* text) override { application_->addBuddyError(text); }

    // --- the hub's session face ---------------------------------------------------------------

    void leaveConversation(ImCpid cpid) override { session_->leaveConversation(cpid); }
    PixImChatMessageSink* outgoingChatMessageSink(ImCpid cpid) override
    {
        return session_->outgoingChatMessageSink(cpid);
    }
    u64 conversationIdForCpid(ImCpid cpid) override { return session_->conversationIdForCpid(cpid); }

    // --- the command face ---------------------------------------------------------------------

    void setPresence(int status) override
    {
        if (ImBuddyList* list = session_->buddyList())
            list->setPresence(status);
    }
    // A cpid of 0 asks the session for a new conversation, so newConversation(name) is
    // inviteByName(name, 0).
    ImCpid newConversation(const WChar* name) override { return inviteByName(name, 0); }
    ImCpid inviteByName(const WChar* name, ImCpid cpid) override
    {
        // The converted text is a temporary that lives until the call returns, so the pointer is
        // good only during the call. The same holds for the other commands that convert a name.
        return session_->inviteByName(U16ToUtf8String(name).c_str(), cpid);
    }
    void addBuddyByName(const WChar* name, u64 parentFolder) override
    {
        if (ImBuddyList* list = session_->buddyList())
            list->addBuddyByName(U16ToUtf8String(name).c_str(), parentFolder);
    }
    void removeBuddyByName(const WChar* name) override
    {
        if (ImBuddyList* list = session_->buddyList())
            list->removeBuddyByName(U16ToUtf8String(name).c_str());
    }
    void addFolder(const WChar* name, u64 parent) override
    {
        if (PixImOrganizer* organizer = currentOrganizer())
            organizer->addFolder(U16ToUtf8String(name).c_str(), parent);
    }
    void renameFolder(const WChar* name, u64 folder) override
    {
        if (PixImOrganizer* organizer = currentOrganizer())
            organizer->renameFolder(U16ToUtf8String(name).c_str(), folder);
    }
    void removeItem(u64 node) override
    {
        if (PixImOrganizer* organizer = currentOrganizer())
            organizer->removeItem(node);
    }
    void moveNode(u64 node, u64 parent, int childIndex) override
    {
        if (PixImOrganizer* organizer = currentOrganizer())
            organizer->moveNode(node, parent, childIndex);
    }
    void ignoreUser(const WChar* name) override
    {
        if (PixImOrganizer* organizer = currentOrganizer())
            organizer->ignoreUser(U16ToUtf8String(name).c_str());
    }
    void unignoreUser(const WChar* name) override
    {
        if (PixImOrganizer* organizer = currentOrganizer())
            organizer->unignoreUser(U16ToUtf8String(name).c_str());
    }
    void setBuddyListener(PixImOrganizerBuddyListener* listener) override
    {
        // Kept even when no buddy list exists yet; a later applyListeners passes it on together
        // with the others.
        buddyListener_ = listener;
        applyListeners();
    }
    void setFolderListener(PixImOrganizerFolderListener* listener) override
    {
        folderListener_ = listener;
        applyListeners();
        // A tree loaded before the window listened is shown now.
        if (PixImOrganizer* organizer = currentOrganizer())
            if (PixImOrganizerNode* root = organizer->root(); root != nullptr && listener != nullptr)
                listener->onTreeLoaded(root);
    }
    void setIgnoreListener(PixImOrganizerIgnoreListener* listener) override
    {
        ignoreListener_ = listener;
        applyListeners();
    }
    void setBriefcaseListener(PiImBalanceUser* listener) override
    {
        balanceListener_ = listener;
        // Goes straight to the session, not through applyListeners, so it does not depend on a
        // buddy list.
        session_->setBriefcaseListener(listener);
    }
    void setOwnPresenceListener(PiImUserStatusUser* listener) override { statusListener_ = listener; }

    // --- the buddy list's owner ---------------------------------------------------------------

    void onBuddyListError(const char* message) override
    {
        // The application may be unset, before setApplication or after clearConfiguredState.
        if (application_ != nullptr)
            application_->addBuddyError(message);
    }
    void onOwnPresence(int status) override
    {
        if (statusListener_ != nullptr)
            statusListener_->onUserStatus(status);
    }

private:
    // Releases a login window that is still held; the session is not touched.
    ~ImSessionManager() override { hideLogin(); }

    PixImOrganizer* currentOrganizer()
    {
        // Null at any of three stages: no session, no buddy list before the first sign-on, or a
        // list without an organizer. Callers test only the final result.
        ImBuddyList* list = session_ != nullptr ? session_->buddyList() : nullptr;
        return list != nullptr ? list->organizer() : nullptr;
    }
    void applyListeners()
    {
        // The list takes its listeners in one call, so changing one means sending all. The folder
        // listener comes first here, unlike in the setters and fields, and this object goes along
        // as the list's owner.
        if (ImBuddyList* list = session_->buddyList())
            list->setListeners(folderListener_, buddyListener_, ignoreListener_, this);
    }

    PixImOrganizerBuddyListener* buddyListener_ = nullptr;
    PixImOrganizerFolderListener* folderListener_ = nullptr;
    PixImOrganizerIgnoreListener* ignoreListener_ = nullptr;
    PiImBalanceUser* balanceListener_ = nullptr;
    PiImUserStatusUser* statusListener_ = nullptr;

    PixEnvironment* env_ = nullptr;
    ImPlugin* plugin_ = nullptr;
    ImPluginSession* session_ = nullptr;
    ImPluginSessionServices* services_ = nullptr;
    ImSessionWindows* windows_ = nullptr;
    ImSessionApplication* application_ = nullptr;
    ImLoginWindowHandle* loginWindow_ = nullptr;
    ImLoginForm* form_ = nullptr;
};

}  // namespace

PoImSessionManager* NewImSessionManager()
{
    // Stays alive through the allocation and the construction, both of which happen in the return
    // expression.
    FidSystemScope system;
    return ZAMTA_NEW_TAG("ImSessionManager", SystemNew, false) ImSessionManager;
}
