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

#include "AvCustResourceApi/AvCustManagerFaces.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixCausalityFactory;
class PixEnvironment;
class PixStringMap;
class PoxAvManClientFactory;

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
