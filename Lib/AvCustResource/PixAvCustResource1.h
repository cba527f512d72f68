// A customisation resource: a small named store of text settings of one avatar, kept as the
// object properties "/p_AvCustResource/p_<name>" of that avatar. It loads every pair when it
// starts operating, serves and changes them locally, and writes the changed ones back on request.
//
//     PoxAvCustResource1* r = NewAvCustResource1();
//     r->setAvatarDoid(pilot); r->setEventQueue(queue); r->setEnvironment(env);
//     PixAvCustResource1* store = r->avCustResource();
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
class PixAvCustResource1;
class PixCausalityFactory;
class PixEnvironment;
class PixStringMap;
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

// Helpers over a store.
class PixAvCustResourceUtility
{
public:
    virtual PixAvCustResource1* avCustResource() = 0;
    // setValue for every key of the source, in its order.
    virtual void copyValuesFrom(PixStringMap* source) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixAvCustResourceUtility() = default;
};

// The configuration face a new store is made with.
class PoxAvCustResource1
{
public:
    virtual void setAvatarDoid(u64 doid) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // Kept for the owner; the store's writes go through the property manager.
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    // The property manager is taken from it when loading.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // Each request of the store runs in an automatic causality of this factory.
    virtual void setCausalityFactory(PixCausalityFactory* factory) = 0;
    // A value the store keeps for its owner and never uses.
    virtual void setOwnerValue(void* value) = 0;
    virtual PixAvCustResource1* avCustResource() = 0;
    virtual PixAvCustResourceUtility* avCustResourceUtility() = 0;

protected:
    ~PoxAvCustResource1() = default;
};

PoxAvCustResource1* NewAvCustResource1();
