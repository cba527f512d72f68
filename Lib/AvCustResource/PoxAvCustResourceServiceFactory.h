// The local service "AvCustResSvc": its command "AvCustSaveRes" sets pairs of any avatar's
// customisation resource ("___avatardoid", "___resname", "key" and "val", and every further pair
// of the query) and saves them. Requests for one avatar and resource run one after the other.
#pragma once

#include "AvCustResource/PixAvCustResource1.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixAvManSessionFactory;
class PixCausalityFactory;
class PixEnvironment;
class PixScheduler;
class PoxAvMan;
class PoxAvManClientFactory;

// Told of every save the service made.
class PixAvCustResourceSaveListener
{
public:
    virtual void onAvCustResourceSaved(u64 avatarDoid, const WChar* resourceName,
                                       PixAvCustResourceValues* values) = 0;

protected:
    ~PixAvCustResourceSaveListener() = default;
};

constexpr int AvCustResourceSaveListenerSlots = 5;

class PoxAvCustResourceServiceFactory
{
public:
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    // Handed to the stores the service makes, which keep it.
    virtual void setOwnerValue(void* value) = 0;
    // The saves run on its fibers.
    virtual void setFiberScheduler(PixScheduler* scheduler) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setCausalityFactory(PixCausalityFactory* factory) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // The session factory ("Avatar Customization Resource Service"), registered under
    // "AvCustResSvc" by registerWithHost.
    virtual PixAvManSessionFactory* asAvManSessionFactory() = 0;
    // Registers under "AvCustResSvc", not limited to the root identity.
    virtual void registerWithAvMan(PoxAvMan* host) = 0;
    // The listener's slot, or -1 when all five are taken.
    virtual int addSaveListener(PixAvCustResourceSaveListener* listener) = 0;
    virtual void removeSaveListener(int slot) = 0;
    // A stopped store of the avatar with the factory's collaborators; the caller names it, gives
    // it a user and starts it.
    virtual PixAvCustResource1* newAvCustResource(u64 avatarDoid) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxAvCustResourceServiceFactory() = default;
};

PoxAvCustResourceServiceFactory* NewAvCustResourceServiceFactory();
