// The full client's login front end: starts the user's one login (from a login-data file, the
// "loginPilot" command or a quick link), keeps the logged-in doid, name and dob home, tells every
// registered PiClientLoginNotify when they change, logs out and asks before the program exits.
//
//     PoxClientLoginGui* gui = NewClientLoginGui();
//     gui->setLoginManager(loginManager->loginManager());
//     gui->setEnvironment(env);
//     gui->setFiberScheduler(scheduler);
//     avMan->setAvManSessionFactory(u"ClientLoginGui", gui->avManSessionFactory());
//     gui->setRunMode(RunModeOperating);
#pragma once

#include "ZamtaCore/PixClientLoginManager.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixAvManSessionFactory;
class PixEnvironment;
class PixGuiWindowManager;
class PixLoginManager;
class PixScheduler;
class PixTransitionNotifier;
class PiUiDynamicDataSink;
class PoTbufChain;

class PoxClientLoginGui : public RunModeMixIn
{
public:
    virtual PixClientLoginManager* clientLoginManager() = 0;
    virtual PixAvManSessionFactory* avManSessionFactory() = 0;
    virtual void setLoginManager(PixLoginManager* manager) = 0;
    virtual void setGuiWindowManager(PixGuiWindowManager* manager) = 0;
    // Where facts and the dob home's address go when there is no GUI window manager.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setOutZamtaTransitionNotifier(PixTransitionNotifier* notifier) = 0;
    virtual void setFiberScheduler(PixScheduler* scheduler) = 0;
    virtual void doLogout() = 0;
    virtual void quicklinkLogin(u64 doid) = 0;
    // The object's face for the platform UI manager's login-data files (onDynamicDataFileAvailable).
    virtual PiUiDynamicDataSink* myUiDynamicDataSink() = 0;
    // A login-data file from the window layer; the chain (UTF-16 XML) is taken over.
    virtual void onDynamicDataFileAvailable(PoTbufChain* data) = 0;
    virtual u64 loginDoid() = 0;
    virtual const WChar* loginName() = 0;
    virtual u64 dobHome() = 0;

    // How a URL is opened (default: the user's web browser).
    virtual void setBrowserLauncher(void (*launch)(const WChar* url)) = 0;
};

PoxClientLoginGui* NewClientLoginGui();
