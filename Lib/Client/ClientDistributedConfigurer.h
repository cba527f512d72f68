// How this installation of the full client is set up: the auto-login values, the login page, the
// language, the DNS server, whether content is local, the start-up screen and GUI choices and the
// frozen clock. ClientDistributedConfigurer reads them from the application configuration's
// command-line options (GetAppConfig):
//
//   -autoLoginDoid <n> -autoLoginName <text> -autoLoginPassword <text>  (plain text, at most 31
//                                                   units; the login browser encodes them)
//   -loginPageUrl <url> -language <code, "en"> -dnsServer <host[:port]> -contentIsLocal <0|1>
//   -screenMode <n> -screenFlag <0|1> -guiChoice <n> -skipLoginPage <0|1> -frozenClock <0|1>
//
// -frozenClock 1 makes a frozen time clock, which the configurer owns.
#pragma once

#include "Inet/InetAddr.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PixEnvironment;
class PixFrozenTimeClock;
class PoxFrozenTimeClock;

// Room of the auto-login name and password, terminator included.
constexpr size_t ClientAutoLoginTextRoom = 32;

struct ClientDnsServer
{
    std::u16string name;
    u64 hostAddr = 0;
};

class PixClientDistributedConfigurer
{
public:
    // doid 0 for none; name and password get ClientAutoLoginTextRoom units each.
    virtual void autoLoginValues(u64* doid, WChar* name, WChar* password) = 0;
    // Null when there is none.
    virtual const WChar* loginPageUrl() = 0;
    virtual const WChar* language() = 0;
    // Null when none is configured.
    virtual const ClientDnsServer* dnsServer() = 0;
    virtual bool contentIsLocal() = 0;
    virtual int startupScreenMode() = 0;
    virtual s32 guiChoice() = 0;
    virtual bool skipLoginPage() = 0;
    virtual PixFrozenTimeClock* frozenClock() = 0;
    virtual bool screenFlag() = 0;

protected:
    ~PixClientDistributedConfigurer() = default;
};

class ClientDistributedConfigurer final : public PixClientDistributedConfigurer
{
public:
    // Reads the options of the environment's application configuration (none: every default).
    explicit ClientDistributedConfigurer(PixEnvironment* environment);
    ~ClientDistributedConfigurer();
    ClientDistributedConfigurer(const ClientDistributedConfigurer&) = delete;
    ClientDistributedConfigurer& operator=(const ClientDistributedConfigurer&) = delete;

    // The password is handed out once and then wiped.
    void autoLoginValues(u64* doid, WChar* name, WChar* password) override;
    const WChar* loginPageUrl() override { return hasLoginPageUrl_ ? loginPageUrl_.c_str() : nullptr; }
    const WChar* language() override { return language_.c_str(); }
    const ClientDnsServer* dnsServer() override { return hasDnsServer_ ? &dnsServer_ : nullptr; }
    bool contentIsLocal() override { return contentIsLocal_; }
    int startupScreenMode() override { return screenMode_; }
    s32 guiChoice() override { return guiChoice_; }
    bool skipLoginPage() override { return skipLoginPage_; }
    PixFrozenTimeClock* frozenClock() override;
    bool screenFlag() override { return screenFlag_; }

private:
    u64 autoLoginDoid_ = 0;
    WChar autoLoginName_[ClientAutoLoginTextRoom] = {};
    WChar autoLoginPassword_[ClientAutoLoginTextRoom] = {};
    bool hasLoginPageUrl_ = false;
    std::u16string loginPageUrl_;
    std::u16string language_ = u"en";
    bool hasDnsServer_ = false;
    ClientDnsServer dnsServer_;
    bool contentIsLocal_ = false;
    int screenMode_ = 0;
    s32 guiChoice_ = 0;
    bool skipLoginPage_ = false;
    bool screenFlag_ = false;
    PoxFrozenTimeClock* frozenClock_ = nullptr;
};
