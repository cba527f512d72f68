// The script service ("Script"): runs a function of a script file inside the script engine and
// fault-isolation domain of one world object, for requests authenticated as doid 1.
//
//     /Script/ExecuteScript?doid=D&ScriptFileName=F&ScriptFunction=G&ScriptArgName0=a&ScriptArgValue0=b
//
// The script file is loaded by the object's engine through its script asset manager, which keeps
// names inside its root; the function is looked up in the table the script returns and called
// with that table and a table of the avatar ("avatar") and the named text arguments.
#pragma once

#include "AvMan/PixAvManSession.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;

// Codes of the service's error answers.
constexpr int ScriptServiceErrorNoEngine = 1300000;
constexpr int ScriptServiceErrorScript = 1300001;

class PoxScriptServiceFactory : public PixAvManSessionFactory
{
public:
    // The environment that holds the doid map.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxScriptServiceFactory() = default;
};

ZAMTA_NETCLIENT_API PoxScriptServiceFactory* NewScriptServiceFactory();
