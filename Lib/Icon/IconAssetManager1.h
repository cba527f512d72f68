// Icons of world objects: one shared icon asset per doid and raster format, holding the object's
// name and its picture. An asset first reads the edprops "objectName" and "icon" (or
// "grabHelper/icon") of the object when the client holds it, else asks the "Icon" service
// ("GetIcon", query "doid"); the picture then loads through the graphic asset manager. Users hear
// once that it loaded or why it failed. The manager is published under IconAssetManagerEnvName.
//
//     PixIconAsset* icon = manager->iconAsset(doid, 5);     // a reference of the calling domain
//     IconAssetUserRecord* r = icon->addIconAssetUser(user, cookie);
//     ...                                                   // user->onIconAssetLoaded(r, icon, cookie)
//     icon->removeIconAssetUser(r);
//     icon->release();
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiGraAssetManager;
class PixDoidDiraMap;
class PoGraster;
class PoxAvManClientFactory;
class PixIconAsset;
class PixIconAssetUser;
struct GraAssetBlockDesc;
class GrasterDesc;

// The environment's pointer variable that holds the manager's PixIconAssetManager face.
inline constexpr WChar IconAssetManagerEnvName[] = u"iconAssetManager";
// The picture shown when an object has none or its lookup failed.
inline constexpr WChar IconBlankFileName[] = u"Icon/ico_blank.png";

enum IconAssetState
{
    IconAssetWaitingToRetry = 0,
    IconAssetLoaded = 1,
    IconAssetFailed = 2,
    IconAssetLookingUp = 3,
};

// One user of an icon asset.
struct IconAssetUserRecord
{
    PixIconAssetUser* user;
    void* cookie;
    // Set until the user has heard the asset's outcome.
    bool pendingNotice;
    // The domain that added the user; its end removes the record.
    unsigned fidId;
};

class PixIconAssetUser
{
public:
    virtual void onIconAssetLoadingError(IconAssetUserRecord* record, PixIconAsset* asset, void* cookie,
                                         const WChar* text) = 0;
    virtual void onIconAssetLoaded(IconAssetUserRecord* record, PixIconAsset* asset, void* cookie) = 0;
    // Never raised by icon assets.
    virtual void onIconAssetPurged(IconAssetUserRecord* record, PixIconAsset* asset, void* cookie) = 0;

protected:
    ~PixIconAssetUser() = default;
};

class PixIconAsset
{
public:
    // A reference of the calling domain.
    virtual PixIconAsset* addRef() = 0;
    // A new record at the head of the users, its notice pending.
    virtual IconAssetUserRecord* addIconAssetUser(PixIconAssetUser* user, void* cookie) = 0;
    virtual void removeIconAssetUser(IconAssetUserRecord* record) = 0;
    // An IconAssetState.
    virtual int iconAssetState() = 0;
    virtual const WChar* iconName() = 0;
    virtual const StringId& iconFileName() = 0;
    // The loaded picture, or null.
    virtual PoGraster* iconGraster() = 0;
    virtual const GrasterDesc* iconGrasterDesc() = 0;
    virtual int iconGrasterFormat() = 0;
    // The colour of the picture's pixel (0, 0), read once the picture has loaded; 0 before.
    virtual u32 iconCornerColor() = 0;
    // 3: the pending users hear the outcome (loaded, or "Load unsuccessful"); others do nothing.
    virtual void renotifyIconAssetUsers(int what) = 0;
    // The record's user hears at once when loaded; else a lookup again after the shortest delay
    // asked for (seconds), unless a request is in flight.
    virtual void requestIconAssetReload(int delay, IconAssetUserRecord* record) = 0;
    // Drops a reference of the calling domain; the last one of every domain destroys the asset.
    virtual void release() = 0;

protected:
    ~PixIconAsset() = default;
};

class PixIconAssetManager
{
public:
    // The asset of the doid and raster format (5 or 8), with a reference of the calling domain.
    virtual PixIconAsset* iconAsset(u64 doid, int rasterFormat) = 0;

protected:
    ~PixIconAssetManager() = default;
};

// The manager's run-mode face: configured, then set operating (which requests the blank icons).
class PoIconAssetManager : public RunModeMixIn
{
public:
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual void setGraAssetManager(PiGraAssetManager* manager) = 0;
    virtual void setGraAssetBlockId(const GraAssetBlockDesc* block) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setObjectDirectory(PixDoidDiraMap* directory) = 0;
    virtual PixIconAssetManager* iconAssetManager() = 0;
};

PoIconAssetManager* NewIconAssetManager1();
