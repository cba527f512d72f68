// The pilot's possessions: the objects listed in the pilot's "/p_inventory" subtree together with
// the pilot's carriable objects in the world. A possession answers as an interactable object even
// while it is not in the world; running one of its interactions then asks the "inventory" service
// to instantiate it, and the interaction runs as soon as the object comes into the world (or,
// after 10 s, the pilot is told that it expired).
//
//     PoxInventoryManager* m = NewInventoryManager();
//     m->setEventQueue(queue);
//     m->setAvManClientFactory(clients);
//     m->setOidpropManager(oidprops);
//     m->setSysMesgSender(sender);
//     m->setRunMode(RunModeOperating);
//     m->setPilotDoid(pilot);            // from the login manager
//     m->setPilotAvatar(avatar);         // from the pilot-avatar notifier
#pragma once

#include "InventoryManager/WobInteractions.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PiEventQueue;
class PixAvManSessionFactory;
class PoxAvMan;
class PixOidpropManager;
class PixSysMesgSender;
class PoxAvManClientFactory;
class PixPossessionAvatar;

// The interactions of a world object (the world's interactable face).
class ZAMTA_NETCLIENT_API PixPossessionInteractable
{
public:
    virtual u32 numInteractions(PixPossessionAvatar* actor) = 0;
    // The name of interaction `key` of set `set`; *found tells whether there is one.
    virtual std::u16string interactionName(u32 set, u32 key, PixPossessionAvatar* actor, bool* found) = 0;
    virtual void executeNthInteraction(u32 key, PixPossessionAvatar* actor) = 0;
    virtual bool executeNamedInteraction(const StringId& name, PixPossessionAvatar* actor) = 0;

protected:
    ~PixPossessionInteractable() = default;
};

// A carriable world object of the pilot (the world's carriable face).
class ZAMTA_NETCLIENT_API PixPossessionCarriable
{
public:
    virtual u64 doid() = 0;
    virtual std::u16string name() = 0;
    virtual std::u16string statusText() = 0;
    virtual u64 ownerDoid() = 0;
    // The 64-bit value world objects give for pick filtering.
    virtual u64 presenceValue() = 0;
    // Null when the object offers no interactions.
    virtual PixPossessionInteractable* interactable() = 0;

protected:
    ~PixPossessionCarriable() = default;
};

// Told when carriable objects of the avatar's inventory come into the world and go.
class ZAMTA_NETCLIENT_API PixPossessionCarriableListener
{
public:
    virtual void onWobCarriableAdded(PixPossessionCarriable* carriable) = 0;
    virtual void onWobCarriableRemoved(PixPossessionCarriable* carriable) = 0;

protected:
    ~PixPossessionCarriableListener() = default;
};

// The pilot's avatar, as far as the possessions need it.
class ZAMTA_NETCLIENT_API PixPossessionAvatar
{
public:
    // Null ends the registration.
    virtual void setCarriableListener(PixPossessionCarriableListener* listener) = 0;
    // The entries of the avatar's inventory.
    virtual u32 numCarriables() = 0;
    virtual PixPossessionCarriable* carriableAt(u32 index) = 0;

protected:
    ~PixPossessionAvatar() = default;
};

// One possession, whether or not its object is in the world; as an interactable it forwards to the
// object when that is there.
class ZAMTA_NETCLIENT_API PixPossession : public PixPossessionInteractable
{
public:
    virtual u64 doid() = 0;
    // The world object's when it is there, else the inventory entry's.
    virtual std::u16string name() = 0;
    // As name; "<text>, working..." while an interaction waits for the object.
    virtual std::u16string statusText() = 0;
    // The world object's owner, else the pilot.
    virtual u64 ownerDoid() = 0;
    // The world object's value, else 1.
    virtual u64 presenceValue() = 0;
    virtual u64 productId() = 0;
    virtual std::u16string iconAssetName() = 0;
    virtual std::u16string wobInteractions() = 0;
    virtual bool inInventory() = 0;
    virtual bool inWorld() = 0;

protected:
    ~PixPossession() = default;
};

class ZAMTA_NETCLIENT_API PixPossessionListener
{
public:
    virtual void onPossessionAdded(PixPossession* possession) = 0;
    virtual void onPossessionRemoved(PixPossession* possession) = 0;

protected:
    ~PixPossessionListener() = default;
};

class ZAMTA_NETCLIENT_API PoxInventoryManager : public RunModeMixIn
{
public:
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual void setOidpropManager(PixOidpropManager* oidprop) = 0;
    virtual void setSysMesgSender(PixSysMesgSender* sender) = 0;
    // The same doid again does nothing; another releases the old pilot's possessions and loads
    // the new pilot's (none for 0).
    virtual void setPilotDoid(u64 doid) = 0;
    virtual u64 pilotDoid() = 0;
    // Registers the manager as the carriable listener of the avatar (null: none).
    virtual void setPilotAvatar(PixPossessionAvatar* avatar) = 0;
    virtual PixPossessionCarriableListener* carriableListener() = 0;

    // The walk over present possessions (first restarts it); null at the end.
    virtual PixPossession* firstPossession() = 0;
    virtual PixPossession* nextPossession() = 0;
    // The present possession of the doid, or null.
    virtual PixPossession* possession(u64 doid) = 0;

    virtual void addPossessionListener(PixPossessionListener* listener) = 0;
    virtual void removePossessionListener(PixPossessionListener* listener) = 0;

    // The diagnostic pages "displayInventoryTable" and "displaySwobInventory", served as the local
    // service "inventoryManager".
    virtual PixAvManSessionFactory* avManSessionFactory() = 0;
};

// Registers the pages on the local service host, for this machine's user only.
ZAMTA_NETCLIENT_API void RegisterInventoryManagerPages(PoxAvMan* host, PoxInventoryManager* manager);

// A new manager (Frozen).
ZAMTA_NETCLIENT_API PoxInventoryManager* NewInventoryManager();

// Seconds an interaction waits for its object, and between tries to run it once the object is there.
constexpr double PossessionInteractionExpirySeconds = 10.0;
constexpr double PossessionInteractionRetrySeconds = 0.03;

// The whole text as a decimal number that fits 64 bits; false otherwise (also for empty or null).
ZAMTA_NETCLIENT_API bool ParseDecimalU64(const WChar* text, u64* out);
