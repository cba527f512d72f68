// The latest value of each of the root's own state variants, with present, changed and pending
// flags: received variants are reported to the owner at its next notify pass, variants the owner
// writes are sent at its next publish pass when the owner lets them go.
#pragma once

#include "Animob/AnimobRootDasp.h"
#include "ZamtaCore/RunMode.h"

class PiTbufSink;

// Implemented by the root that owns the store.
class AnimalRootDaspStoreOwner
{
public:
    virtual void dStaticChanged() = 0;
    virtual bool mayPublishDStatic() = 0;
    virtual void globalChanged() = 0;
    virtual bool mayPublishGlobal() = 0;
    virtual void localChanged() = 0;
    virtual bool mayPublishLocal() = 0;
    virtual void retrieveChanged() = 0;
    virtual bool mayPublishRetrieve() = 0;
    virtual void aconfChanged() = 0;
    virtual bool mayPublishAconf() = 0;
    virtual void lockChanged() = 0;
    virtual bool mayPublishLock() = 0;
    virtual RunMode runMode() = 0;
    // Asks the object's record in the object host to wake (its wake operation with 1 and 1).
    virtual void wakeHostRecord() = 0;

protected:
    ~AnimalRootDaspStoreOwner() = default;
};

struct AnimalRootDaspStore
{
    // Flags of one variant; name has no changed flag.
    struct Flags
    {
        u8 present;
        u8 changed;
        u8 pending;
    };

    AnimalRootDaspStatic dStatic;
    Flags dStaticFlags;
    AnimalRootDaspGlobal global;
    Flags globalFlags;
    AnimalRootDaspLocal local;
    Flags localFlags;
    AnimalRootDaspName name;
    Flags nameFlags;
    AnimalRootDaspRetrieve retrieve;
    Flags retrieveFlags;
    AnimalRootDaspAconf aconf;
    Flags aconfFlags;
    AnimalRootDaspLock lock;
    Flags lockFlags;
    u8 anyChanged;
    u8 anyPending;
};

// All values and flags zero.
void AnimalRootDaspStoreClear(AnimalRootDaspStore* store);
// Keeps a received record's variant: present and changed (name: present only).
void AnimalRootDaspStoreReceive(AnimalRootDaspStore* store, const AnimalRootDasp& record);
// Sends the pending variants the owner lets go, each under codeOffset plus its code.
void AnimalRootDaspStorePublish(AnimalRootDaspStore* store, PiTbufSink* sink, AnimalRootDaspStoreOwner* owner,
                                u32 codeOffset);
// Calls the owner's change handlers of the changed variants.
void AnimalRootDaspStoreNotify(AnimalRootDaspStore* store, AnimalRootDaspStoreOwner* owner);
// Report a value the owner has just written into the store.
void AnimalRootDaspStoreUpdateDStatic(AnimalRootDaspStore* store, AnimalRootDaspStoreOwner* owner, u8 flag);
void AnimalRootDaspStoreUpdateGlobal(AnimalRootDaspStore* store, AnimalRootDaspStoreOwner* owner, u8 flag);
void AnimalRootDaspStoreUpdateLocal(AnimalRootDaspStore* store, AnimalRootDaspStoreOwner* owner, u8 flag);
void AnimalRootDaspStoreUpdateName(AnimalRootDaspStore* store, AnimalRootDaspStoreOwner* owner, u8 flag);
void AnimalRootDaspStoreUpdateRetrieve(AnimalRootDaspStore* store, AnimalRootDaspStoreOwner* owner, u8 flag);
void AnimalRootDaspStoreUpdateAconf(AnimalRootDaspStore* store, AnimalRootDaspStoreOwner* owner, u8 flag);
void AnimalRootDaspStoreUpdateLock(AnimalRootDaspStore* store, AnimalRootDaspStoreOwner* owner, u8 flag);
