/*
 * Keeps the state variants in step between the stored values, the owner and an outgoing sink. A
 * constant table describes each variant by its code, its flags and the owner's operations, so
 * Update, Publish and Notify share one path and differ only in the table entry. Receive stores a
 * value and marks it changed, and Notify later turns that mark into an owner call. An Update marks
 * a value pending for Publish, which sends it once the owner allows it. The anyChanged and
 * anyPending flags are shared gates that let a pass return early when there is nothing to do.
 */
#include "Animob/AnimalRootDaspStore.h"

namespace {

using Store = AnimalRootDaspStore;
using Owner = AnimalRootDaspStoreOwner;

// One variant of the store: its code, where it lives, and the owner's two operations (none for name).
struct Variant
{
    // Has to equal the case label for the same variant in AnimalRootDaspStoreReceive. Publish adds
    // codeOffset to it, so with an offset of 100 lock goes out as 133.
    u32 code;
    AnimalRootDaspStore::Flags Store::*flags;
    // Null for a variant without a handler; Update and Notify test it before calling and also take
    // it to mean that the changed flag is not used.
    void (Owner::*changed)();
    // Null means the variant is sent without asking the owner.
    bool (Owner::*mayPublish)();
    void (*copyOut)(const Store&, AnimalRootDasp*);
};

const Variant kDStatic{0, &Store::dStaticFlags, &Owner::dStaticChanged, &Owner::mayPublishDStatic,
                       [](const Store& s, AnimalRootDasp* r) { r->dStatic = s.dStatic; }};
const Variant kGlobal{1, &Store::globalFlags, &Owner::globalChanged, &Owner::mayPublishGlobal,
                      [](const Store& s, AnimalRootDasp* r) { r->global = s.global; }};
const Variant kLocal{2, &Store::localFlags, &Owner::localChanged, &Owner::mayPublishLocal,
                     [](const Store& s, AnimalRootDasp* r) { r->local = s.local; }};
const Variant kName{5, &Store::nameFlags, nullptr, nullptr, [](const Store& s, AnimalRootDasp* r) { r->name = s.name; }};
const Variant kRetrieve{9, &Store::retrieveFlags, &Owner::retrieveChanged, &Owner::mayPublishRetrieve,
                        [](const Store& s, AnimalRootDasp* r) { r->retrieve = s.retrieve; }};
const Variant kAconf{32, &Store::aconfFlags, &Owner::aconfChanged, &Owner::mayPublishAconf,
                     [](const Store& s, AnimalRootDasp* r) { r->aconf = s.aconf; }};
const Variant kLock{33, &Store::lockFlags, &Owner::lockChanged, &Owner::mayPublishLock,
                    [](const Store& s, AnimalRootDasp* r) { r->lock = s.lock; }};

// Publish order; notify takes the same order without name.
const Variant* const kPublishOrder[] = {&kDStatic, &kGlobal, &kLocal, &kName, &kRetrieve, &kAconf, &kLock};

// The value itself must already be in the store, because only flags are touched here. A flag of 0
// marks the variant absent and withdraws its pending send; anyPending is still raised, which costs
// at most one pass that skips this variant.
void Update(Store* store, Owner* owner, const Variant& v, u8 flag)
{
    (store->*v.flags).present = flag;
    (store->*v.flags).pending = flag;
    store->anyPending = 1;
    if (owner->runMode() == RunModeOperating)
    {
        // While operating, the handler runs at once and the changed flag is not raised, so this
        // update leaves nothing for Notify to repeat.
        if (v.changed)
            (owner->*v.changed)();
        owner->wakeHostRecord();
        return;
    }
    // In the other run modes the handler call is put off to the next Notify, and the host record
    // is not woken.
    store->anyChanged = 1;
    if (v.changed)
        (store->*v.flags).changed = 1;
}

} // namespace

void AnimalRootDaspStoreClear(AnimalRootDaspStore* store)
{
    *store = AnimalRootDaspStore{};
}

void AnimalRootDaspStoreReceive(AnimalRootDaspStore* store, const AnimalRootDasp& record)
{
    // Raised even for name or an unknown code; Notify then finds no changed variant and lowers it
    // again.
    store->anyChanged = 1;
    auto take = [&](auto& value, const auto& from, AnimalRootDaspStore::Flags& flags) {
        value = from;
        flags.present = 1;
        flags.changed = 1;
    };
    switch (record.code)
    {
    case 0: take(store->dStatic, record.dStatic, store->dStaticFlags); break;
    case 1: take(store->global, record.global, store->globalFlags); break;
    case 2: take(store->local, record.local, store->localFlags); break;
    case 5:
        store->name = record.name;
        store->nameFlags.present = 1;
        break;
    case 9: take(store->retrieve, record.retrieve, store->retrieveFlags); break;
    case 32: take(store->aconf, record.aconf, store->aconfFlags); break;
    case 33: take(store->lock, record.lock, store->lockFlags); break;
    default: break;
    }
}

void AnimalRootDaspStorePublish(AnimalRootDaspStore* store, PiTbufSink* sink, AnimalRootDaspStoreOwner* owner,
                                u32 codeOffset)
{
    if (!store->anyPending)
        return;
    bool held = false;
    for (const Variant* v : kPublishOrder)
    {
        AnimalRootDaspStore::Flags& flags = store->*v->flags;
        if (!flags.pending)
            continue;
        if (v->mayPublish && !(owner->*v->mayPublish)())
        {
            // Remembers that something stays pending, so anyPending survives and the next pass
            // asks the owner again. The other variants are still sent in this pass.
            held = true;
            continue;
        }
        // Starts zeroed for each variant, so the record carries just the code and the one member
        // that copyOut fills.
        AnimalRootDasp record{};
        record.code = codeOffset + v->code;
        v->copyOut(*store, &record);
        AnimalRootDaspMarshalToSink(record, sink);
        flags.pending = 0;
    }
    if (!held)
        store->anyPending = 0;
}

void AnimalRootDaspStoreNotify(AnimalRootDaspStore* store, AnimalRootDaspStoreOwner* owner)
{
    if (!store->anyChanged)
        return;
    for (const Variant* v : kPublishOrder)
    {
        AnimalRootDaspStore::Flags& flags = store->*v->flags;
        if (!v->changed || !flags.changed)
            continue;
        flags.changed = 0;
        (owner->*v->changed)();
    }
    store->anyChanged = 0;
}

void AnimalRootDaspStoreUpdateDStatic(AnimalRootDaspStore* s, AnimalRootDaspStoreOwner* o, u8 flag) { Update(s, o, kDStatic, flag); }
void AnimalRootDaspStoreUpdateGlobal(AnimalRootDaspStore* s, AnimalRootDaspStoreOwner* o, u8 flag) { Update(s, o, kGlobal, flag); }
void AnimalRootDaspStoreUpdateLocal(AnimalRootDaspStore* s, AnimalRootDaspStoreOwner* o, u8 flag) { Update(s, o, kLocal, flag); }
void AnimalRootDaspStoreUpdateName(AnimalRootDaspStore* s, AnimalRootDaspStoreOwner* o, u8 flag) { Update(s, o, kName, flag); }
void AnimalRootDaspStoreUpdateRetrieve(AnimalRootDaspStore* s, AnimalRootDaspStoreOwner* o, u8 flag) { Update(s, o, kRetrieve, flag); }
void AnimalRootDaspStoreUpdateAconf(AnimalRootDaspStore* s, AnimalRootDaspStoreOwner* o, u8 flag) { Update(s, o, kAconf, flag); }
void AnimalRootDaspStoreUpdateLock(AnimalRootDaspStore* s, AnimalRootDaspStoreOwner* o, u8 flag) { Update(s, o, kLock, flag); }
