// Evaluates a wearable item's script table for one pob into a plain snapshot: name, icon, status,
// wardrobe category, worn / unwearable, and a menu of at most 10 entries. Nothing is cached.
//
//     AccoutrementScriptHelper* h = NewAccoutrementScriptHelper();
//     h->setEnvironment(env);              // takes the calling domain's script engine
//     h->setPilotAvatar(avatar);
//     AccoutrementObject* o = h->newAccoutrementObject(table, pob);
//     ... o->name() ...
//     o->destroy();
//     h->destroy();
#pragma once

#include "Script/ScriptValue.h"
#include "ZamtaBase/ZamtaBase.h"

class PiPob;
class PiWobAvatar;
class PixEnvironment;
class PixScriptEngine;

constexpr int AccoutrementMaxMenuItems = 10;
// The category of an item whose script names none.
constexpr int AccoutrementTypeUnset = 13;

class ZAMTA_NETCLIENT_API AccoutrementObject
{
public:
    // The texts, or null while unset.
    virtual const WChar* name() = 0;
    virtual const WChar* iconName() = 0;
    virtual const WChar* status() = 0;
    virtual int accoutrementType() = 0;
    virtual bool isWearing() = 0;
    virtual bool isUnwearable() = 0;
    // The 10 entry texts (null past numMenuItems).
    virtual const WChar* const* menuItemNames() = 0;
    virtual int numMenuItems() = 0;
    // index below numMenuItems; false otherwise.
    virtual bool isMenuItemDisabled(int index) = 0;
    // Frees the snapshot.
    virtual void destroy() = 0;

protected:
    ~AccoutrementObject() = default;
};

class ZAMTA_NETCLIENT_API AccoutrementScriptHelper
{
public:
    // Keeps the environment and takes the calling domain's engine ("AccoutrementScriptHelper pob
    // ScriptEngine"), whose global "env" it sets. Until then there is no engine.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setPilotAvatar(PiWobAvatar* avatar) = 0;
    // A new snapshot of the table's answers for the pob (never null; the defaults without an engine).
    virtual AccoutrementObject* newAccoutrementObject(const ScriptValue& table, PiPob* pob) = 0;
    virtual PixScriptEngine* scriptEngine() = 0;
    // Frees the helper; the engine and the avatar belong to others.
    virtual void destroy() = 0;
    // The same with the caller's context table as the functions' self (the helper's own context
    // when it is not a table).
    virtual AccoutrementObject* newAccoutrementObjectWithSelf(const ScriptValue& table, PiPob* pob,
                                                              const ScriptValue& self) = 0;

protected:
    ~AccoutrementScriptHelper() = default;
};

ZAMTA_NETCLIENT_API AccoutrementScriptHelper* NewAccoutrementScriptHelper();
