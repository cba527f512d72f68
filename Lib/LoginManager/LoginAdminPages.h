// The login manager's pages ("loginMan" on the local service host): the logged-in avatars of
// the pages' own logins, a login form and quick links, logout by handle, and the version
// warning and error pages. Names and echoed query values are HTML-escaped.
#pragma once

#include "AvMan/PixAvManSession.h"
#include "LoginManager/PixLoginManager.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class LoginAdminTrampoline;
struct LoginAdminPagesList;

class LoginAdminPages final : public PixAvManSessionFactory
{
public:
    explicit LoginAdminPages(PixLoginManager* manager);
    ~LoginAdminPages();
    LoginAdminPages(const LoginAdminPages&) = delete;
    LoginAdminPages& operator=(const LoginAdminPages&) = delete;

    void registerWithHost(PixAvManServiceHost* host) override;
    PixAvManSession* newAvManSession() override;
    const WChar* description() override { return u"Login Manager"; }

    // The pages' logins, newest first.
    int numLogins() const;
    // Forgets the listed logins (their sessions are gone with a reset manager).
    void clear();

    // For the pages and their logins.
    void add(LoginAdminTrampoline* trampoline);
    // Unlinks the login with the handle; null when none has it.
    LoginAdminTrampoline* take(u64 handle);
    std::u16string loginList() const;

private:
    PixLoginManager* manager_;
    LoginAdminPagesList* list_;
};
