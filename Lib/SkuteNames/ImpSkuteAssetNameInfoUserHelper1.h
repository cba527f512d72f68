// Keeps the users of a PixSkuteAssetNameInfo and tells them, newest first, when its names change.
// Users may add or remove registrations, or delete the helper, from inside the notification: until
// the outermost operation ends, additions wait in their own list, removals only clear a flag and
// deletion is deferred.
#pragma once

#include "SkuteNames/PixSkuteAssetNameInfo.h"
#include "ZamtaCore/RunMode.h"

class ImpSkuteAssetNameInfoUserHelper1 : public RunModeMixIn
{
public:
    ImpSkuteAssetNameInfoUserHelper1() = default;
    ~ImpSkuteAssetNameInfoUserHelper1() override;

    void deleteMe() override;
    void stopOperating() override;
    void clearConfiguredState() override;

    void setAssetNameInfo(PixSkuteAssetNameInfo* info) { info_ = info; }
    // 0.
    int addUser(PixSkuteAssetNameInfoUser* user, u32 key);
    // 0 when an active registration of the user was found, 1 otherwise.
    int removeUser(PixSkuteAssetNameInfoUser* user);
    int removeUser(PixSkuteAssetNameInfoUser* user, u32 key);
    // Each active user's onSkuteAssetNameInfoChanged, in its own domain under a fault guard.
    void notifyUsers();

private:
    struct UserRec
    {
        UserRec* next;
        PixSkuteAssetNameInfoUser* user;
        u32 key;
        bool active;
    };

    void enter() { ++depth_; }
    void leave();
    int deactivate(PixSkuteAssetNameInfoUser* user, const u32* key);
    static void freeList(UserRec* list);

    PixSkuteAssetNameInfo* info_ = nullptr;
    UserRec* active_ = nullptr;
    UserRec* added_ = nullptr;
    int depth_ = 0;
    bool deactivated_ = false;
    bool deleteRequested_ = false;
};

// A new helper, Frozen.
ImpSkuteAssetNameInfoUserHelper1* NewImpSkuteAssetNameInfoUserHelper1();
