#include "Im/ImSessionManager.h"

#include "Fid/Fid.h"
#include "Im/ImPluginZamta.h"
#include "ImQt/ImSecretText.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Utf8Strings.h"

#include <string>

namespace {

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

class ImSessionManager final : public PoImSessionManager, public ImLoginFace, public ImPluginSessionListener
{
public:
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }

    void setPlugin(ImPlugin* plugin) override
    {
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
        session_->setSessionCore(application->sessionCore());
        if (services_ != nullptr)
            services_->setSessionHost(application->sessionHost());
    }

    void logout() override { session_->logout(); }
    ImPluginSessionServices* sessionServices() override { return services_; }
    ImPluginSession* session() override { return session_; }
    ImLoginFace* loginFace() override { return this; }

    void showLogin() override
    {
        hideLogin();
        loginWindow_ = windows_->newLoginWindow();
        form_ = loginWindow_->form();
        form_->setLoginUser(this);
        windows_->showLogin(true);
    }

    void hideLogin() override
    {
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
        form_->autoLoginIfChosen();
    }
    void stopOperating() override { hideLogin(); }
    void clearConfiguredState() override
    {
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
        Wipe(passwordUtf8);
    }
    void cancelLogin() override { logout(); }
    void loginWindowClosed() override {}

    // --- the session's listener ---------------------------------------------------------------

    void signOnAgain(const char* name, const char* password) override
    {
        if (form_ == nullptr)
            return;
        const std::u16string wideName = Utf8ToU16String(name);
        std::u16string widePassword = Utf8ToU16String(password);
        form_->loginWith(wideName.c_str(), widePassword.c_str());
        Wipe(widePassword);
    }

    void signedOn() override
    {
        windows_->showLogin(false);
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
        form_->resetLogin();
        const std::u16string wideMessage = Utf8ToU16String(message);
        std::u16string wideDetails = Utf8ToU16String(details);
        const std::u16string masked = ImMaskSecretsText(wideDetails.c_str());
        Wipe(wideDetails);
        form_->showLoginError(wideMessage.c_str(), masked.c_str());
    }

    void signedOff() override
    {
        application_->signedOff();
        showLogin();
    }

    void userNameKnown() override
    {
        const std::u16string name = Utf8ToU16String(session_->userName().c_str());
        application_->setUserName(name.c_str());
    }

private:
    ~ImSessionManager() override { hideLogin(); }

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
    FidSystemScope system;
    return ZAMTA_NEW_TAG("ImSessionManager", SystemNew, false) ImSessionManager;
}
