// The client's login manager: a fixed table of 300 login entries, the sessions that fill them,
// the session-key directory over them and a keep-alive fact per logged-in avatar every 29 s.
//
//     PoxLoginManager1* m = NewLoginManager1();
//     m->setEnvironment(env);               // "avManClientFactory", "eventQueue", ...
//     m->setLoginHostAddr(loginHost);
//     m->setUseSsl(true);
//     m->setRunMode(RunModeOperating);
#pragma once

#include "LoginManager/PixLoginManager.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixLoginServiceSessionKeyDirectory;
class PiTfsFileSystem;
class PixAvManSessionFactory;

// Login entries in the table, never more.
constexpr int LoginManagerEntryCount = 300;
// Seconds between keep-alive facts of a logged-in avatar.
constexpr double LoginManagerKeepAliveSeconds = 29.0;

class PoxLoginManager1 : public RunModeMixIn
{
public:
    // Where the login cache ("/loginCache.txt") lives; read when Operating starts.
    virtual void setTfsFileSystem(PiTfsFileSystem* fileSystem) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PixLoginManager* loginManager() = 0;
    virtual PixLoginServiceSessionKeyDirectory* loginServiceSessionKeyDirectory() = 0;
    // The admin pages, registered by the program as the local service "loginMan".
    virtual PixAvManSessionFactory* avManSessionFactory() = 0;
    // 64-bit host address of the login service.
    virtual void setLoginHostAddr(u64 hostAddr) = 0;
    virtual void setUseSsl(bool useSsl) = 0;
    // 1 failure, 2 cancel, 3 logout; other kinds play nothing.
    virtual void playLoginSound(int kind) = 0;
};

PoxLoginManager1* NewLoginManager1();
