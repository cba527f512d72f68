/*
 * Keeps a list of users, each registered under a key, and calls the active ones back when the info
 * changes. A callback may itself add or remove users or ask for deletion, so every operation runs
 * between enter and leave, and changes to the active list wait until the outermost one ends. Until
 * then additions collect in a second list, removals only mark records, and deletion only sets a
 * flag.
 */
#include "SkuteNames/ImpSkuteAssetNameInfoUserHelper1.h"

#include "Fid/Fid.h"

ImpSkuteAssetNameInfoUserHelper1::~ImpSkuteAssetNameInfoUserHelper1()
{
    freeList(active_);
    freeList(added_);
}

void ImpSkuteAssetNameInfoUserHelper1::freeList(UserRec* list)
{
    while (list) {
        UserRec* next = list->next;
        delete list;
        list = next;
    }
}

void ImpSkuteAssetNameInfoUserHelper1::deleteMe()
{
    // An operation further up the stack still uses this object, so the request is only noted here
    // and leave carries it out.
    if (depth_ > 0) {
        deleteRequested_ = true;
        return;
    }
    RunModeMixIn::deleteMe();
}

void ImpSkuteAssetNameInfoUserHelper1::stopOperating()
{
    freeList(active_);
    freeList(added_);
    // The destructor frees both lists again, so they must not keep pointing at deleted records.
    active_ = added_ = nullptr;
}

void ImpSkuteAssetNameInfoUserHelper1::clearConfiguredState()
{
    info_ = nullptr;
    freeList(active_);
    freeList(added_);
    active_ = added_ = nullptr;
    depth_ = 0;
    deactivated_ = deleteRequested_ = false;
}

int ImpSkuteAssetNameInfoUserHelper1::addUser(PixSkuteAssetNameInfoUser* user, u32 key)
{
    enter();
    {
        // The registrations are the helper's: they end with its domain.
        FidObjectScope mine(this);
        // The record goes to the added list, so a notification under way doesn't reach it. A user
        // registered twice gets two records and is called twice.
        added_ = new UserRec{added_, user, key, true};
    }
    leave();
    return 0;
}

int ImpSkuteAssetNameInfoUserHelper1::deactivate(PixSkuteAssetNameInfoUser* user, const u32* key)
{
    enter();
    int result = 1;
    // Marks every matching record, and a null key matches any key. The result is 0 if at least one
    // was found, otherwise 1.
    for (UserRec* r = active_; r; r = r->next) {
        if (r->active && r->user == user && (!key || r->key == *key)) {
            // The record stays linked because a notification loop may be standing on it and still
            // needs its next pointer.
            r->active = false;
            deactivated_ = true;
            result = 0;
        }
    }
    leave();
    return result;
}

int ImpSkuteAssetNameInfoUserHelper1::removeUser(PixSkuteAssetNameInfoUser* user)
{
    return deactivate(user, nullptr);
}

int ImpSkuteAssetNameInfoUserHelper1::removeUser(PixSkuteAssetNameInfoUser* user, u32 key)
{
    return deactivate(user, &key);
}

void ImpSkuteAssetNameInfoUserHelper1::notifyUsers()
{
    enter();
    for (UserRec* r = active_; r; r = r->next) {
        // Tested as each record is reached, so a user removed by an earlier callback in this pass
        // is no longer called.
        if (!r->active)
            continue;
        PixSkuteAssetNameInfoUser* user = r->user;
        const u32 key = r->key;
        PixSkuteAssetNameInfo* info = info_;
        FidGuardedCall(user, [&] { user->onSkuteAssetNameInfoChanged(info, key); });
    }
    leave();
}

// The outermost operation ends: deactivated records go, the added ones (newest first) join the
// front of the active list, and a deferred deletion happens.
void ImpSkuteAssetNameInfoUserHelper1::leave()
{
    if (--depth_ > 0)
        return;
    if (deactivated_) {
        // Points at the pointer that leads to the current record, so removing the first record
        // needs no special case.
        UserRec** link = &active_;
        while (UserRec* r = *link) {
            if (!r->active) {
                *link = r->next;
                delete r;
            } else {
                link = &r->next;
            }
        }
        deactivated_ = false;
    }
    if (added_) {
        // Finds the end of the added list to hang the active one behind it: B then C added to a
        // list holding A gives C, B, A.
        UserRec* last = added_;
        while (last->next)
            last = last->next;
        last->next = active_;
        active_ = added_;
        added_ = nullptr;
    }
    // Comes last, with the flag cleared first, because the object may be gone after deleteMe.
    if (deleteRequested_) {
        deleteRequested_ = false;
        RunModeMixIn::deleteMe();
    }
}

// Made in the caller's domain, so that the owner's end frees it.
ImpSkuteAssetNameInfoUserHelper1* NewImpSkuteAssetNameInfoUserHelper1()
{
    return new ImpSkuteAssetNameInfoUserHelper1();
}
