// The avatar customisation manager (environment variable "avCustManager", GetAvCustManager) and
// the pilot's customisation stores it makes: small named sets of text pairs of one avatar, loaded
// when started and written back on request.
//
//     PixAvCustResource1* store = GetAvCustManager(env)->avCustInterfaces()->newAvCustResource();
//     store->setResourceName(u"Folders.conf");
//     store->setAvCustResourceUser(user);
//     store->setRunMode(RunModeOperating);         // user->onAvCustResourceReady(store) follows
//     store->avCustResourceValues()->setValue(u"Color", u"red");
//     if (PixRequest* save = store->save())
//         save->startRequest();                   // success or failure reaches the user
#pragma once

#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixAvCustGroups;
class PixAvCustResource1;
class PixCausalityFactory;
class PixEnvironment;
class PixGroupManager;
class PixPullDownMenuManager;
class PixWobPullDownMenuProvider;
class PoxAvManClientFactory;

// Longest resource name, key and value, in UTF-16 units with the terminator.
constexpr int AvCustResourceTextUnits = 192;
// Keys that the store's callers give are cut to this many units with the terminator.
constexpr int AvCustResourceKeyUnits = 32;

// Told when the store has loaded and when a save ends.
class PixAvCustResource1User
{
public:
    virtual void onAvCustResourceReady(PixAvCustResource1* resource) = 0;
    virtual void onAvCustResourceSaveSuccess(PixRequest* save, PixAvCustResource1* resource) = 0;
    virtual void onAvCustResourceSaveFailure(PixRequest* save, PixAvCustResource1* resource) = 0;

protected:
    ~PixAvCustResource1User() = default;
};

// The pairs of a store. Keys are lowered; lookups are exact on the lowered form.
class PixAvCustResourceValues
{
public:
    virtual int numValues() = 0;
    // The key at that position, newest first; null past the end.
    virtual const WChar* nthKey(int index) = 0;
    // Null when there is no pair or its key is to be removed on the next save.
    virtual const WChar* value(const WChar* key) = 0;
    // True when the value converts completely as a number (decimal, "0x" hexadecimal, leading-zero
    // octal).
    virtual bool intValue(const WChar* key, s64* out) = 0;
    virtual bool doubleValue(const WChar* key, double* out) = 0;
    virtual void setIntValue(const WChar* key, s64 value) = 0;
    virtual void setDoubleValue(const WChar* key, double value) = 0;
    // A null text removes the key on the next save (the pair stays listed until then).
    virtual void setValue(const WChar* key, const WChar* text) = 0;
    // A byte per pair for the caller's own use (0 when there is no pair).
    virtual void setUserFlag(const WChar* key, u8 flag) = 0;
    virtual u8 userFlag(const WChar* key) = 0;

protected:
    ~PixAvCustResourceValues() = default;
};

// The store's main face.
class PixAvCustResource1
{
public:
    virtual void setResourceName(const WChar* name) = 0;
    virtual void setAvCustResourceUser(PixAvCustResource1User* user) = 0;
    // RunModeOperating starts loading when stopped; any other mode stops and forgets everything.
    virtual void setRunMode(int mode) = 0;
    virtual void deleteMe() = 0;
    virtual PixAvCustResourceValues* avCustResourceValues() = 0;
    virtual bool isLoaded() = 0;
    // The write of every changed pair, for the caller to start; null when not loaded, nothing
    // changed, or a save is still under way.
    virtual PixRequest* save() = 0;

protected:
    ~PixAvCustResource1() = default;
};

class PixAvCustInterfaces
{
public:
    virtual PixAvCustGroups* avCustGroups() = 0;
    virtual PixWobPullDownMenuProvider* pullDownMenuProvider() = 0;
    // A stopped store of the pilot (its name and user are the caller's to set, then it is started).
    virtual PixAvCustResource1* newAvCustResource() = 0;

protected:
    ~PixAvCustInterfaces() = default;
};

class PixAvCustManager
{
public:
    virtual void setGroupManager(PixGroupManager* manager) = 0;
    virtual void setPullDownMenuManager(PixPullDownMenuManager* manager) = 0;
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    // Kept, not used.
    virtual void setAvatarDirectory(void* directory) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // Handed to the stores that newAvCustResource makes.
    virtual void setCausalityFactory(PixCausalityFactory* factory) = 0;
    // Stores the doid and asks for the groups (a start first ends what the last start began).
    virtual void setPilotDoid(u64 doid) = 0;
    virtual PixAvCustInterfaces* avCustInterfaces() = 0;
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixAvCustManager() = default;
};
