// What the organizer asks of a live owned item beyond PixOrganizerActivatablePob (DeedLivePob.h):
// the item's icon, its menu, the listener told when it changes ("PixOrganizerActivatableItem"),
// and for an item that bundles others an iterator over what it holds ("PixOrganizerBundle").
//
//     auto* bundle = static_cast<PixOrganizerBundle*>(live->getInterface(StringId(u"PixOrganizerBundle"), 0));
//     PixOrganizerBundleIterator* it = bundle->newIterator();
//     for (; !it->isDone(); it->advance()) if (it->hasEntry()) show(it->doid());
//     it->deleteMe();
#pragma once

#include "Script/ScriptValue.h"
#include "ZamtaBase/ZamtaBase.h"

class PixOrganizerInventoryAggregator;

// The organizer menu of an activatable item.
class PixOrganizerPobMenu
{
public:
    virtual u64 poid() = 0;
    // Whether the menu item (a table with its "id") applies to the item: 1 or 0.
    virtual int menuItemFlag(const ScriptValue& item) = 0;
    // The live item whose menu it is.
    virtual void* owningObject() = 0;

protected:
    ~PixOrganizerPobMenu() = default;
};

class PixOrganizerActivatableItem
{
public:
    // Null when the item names none.
    virtual const WChar* iconName() = 0;
    virtual PixOrganizerPobMenu* organizerMenu() = 0;
    // Told (notifyActivatablePobChanged) after every change of the item's state; null: nobody.
    virtual void setActivatablePobListener(PixOrganizerInventoryAggregator* listener) = 0;

protected:
    ~PixOrganizerActivatableItem() = default;
};

// A forward iterator over the objects an item holds, made at its first entry.
class PixOrganizerBundleIterator
{
public:
    // To the next entry (none after the last); advancing with no entry ends the iteration.
    virtual void advance() = 0;
    virtual bool hasEntry() = 0;
    virtual bool isDone() = 0;
    // The doid of the current entry; 0 with none.
    virtual u64 doid() = 0;
    // Whether the menu item (a table with its "name") applies to the current entry: 1 or 0.
    virtual int menuItemFlag(const ScriptValue& item) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixOrganizerBundleIterator() = default;
};

class PixOrganizerBundle
{
public:
    virtual PixOrganizerBundleIterator* newIterator() = 0;

protected:
    ~PixOrganizerBundle() = default;
};
