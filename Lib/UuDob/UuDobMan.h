// The user-uploaded dob manager: keeps the directory of user-uploaded objects (read from the
// cluster's directory file), decides once a second which of them should be visible around the
// user, and hands the host a static record for each object that becomes visible and a "not
// visible" record for each one that leaves. The host reports the user-uploaded objects it runs, and
// the manager keeps their entries and slots up to date.
#pragma once

#include "HostApi/PixUuDobMan.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

#include <functional>
#include <string>

class PiTfsFileSystem;
class PixAvManSessionFactory;
class PixDobDir;
class PixDobStateDatabase;
class PoxAvManClientFactory;
class PixEnvironment;
class PoxDobCluster;
class PixUuDobViewerHook;
struct UuDobDirEntry;

// One directory entry as the admin pages show it.
struct UuDobManEntryView
{
    bool scene = false;
    u64 doid = 0;
    std::u16string asset;
    u32 index = 0;
    std::u16string clide;
    Triple position{0, 0, 0};
    double radius = 0.0;
    u32 uuVersion = 0;
    u32 visClass = 0;
    bool visible = false;
    // Whether the zones let the pilot see it (scene dobs always; true while the pilot is unknown).
    bool zoneVisible = true;
    bool newlyVisible = false;
    bool disabled = false;
    bool resolving = false;
    bool moving = false;
};

constexpr const WChar* UuDobManDescription = u"The UUDob Manager (manages locally visible objects)";
// Seconds between visibility checks.
constexpr double UuDobManCheckInterval = 1.0;

class UuDobMan : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // Takes the file-system root, the stash base path and the cluster's own stash path, again at
    // every reload of the directory (the cluster's id moves its own stash path).
    virtual void setCluster(PoxDobCluster* cluster) = 0;
    // The same three directly, in place of the cluster's: the directory file is
    // stashBase/uudobdir.dat (the harvest's copy) and clusterStash/uudobdir.dat (the one in use),
    // both below root.
    virtual void setDirectoryPaths(const WChar* root, const WChar* stashBase, const WChar* clusterStash) = 0;
    // The stash database of user-uploaded records and the file system of the pristine ones (the
    // cluster's, set by setCluster).
    virtual void setStash(PixDobStateDatabase* stash, PiTfsFileSystem* fileSystem) = 0;
    // Where the scene dobs are resolved ("Scene" service).
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual PixUuDobMan* asUuDobMan() = 0;
    // What the viewer tells when it starts ignoring the world (it has just forgotten the uu-doids
    // told so far) and when its override position is set: the next check is a full one, and with
    // the veil up the visible obstacles are told again. The manager hands it to the viewer it
    // finds in the environment when it starts operating and takes it back when it stops.
    virtual PixUuDobViewerHook* asViewerHook() = 0;
    // The host's store of clones' user-upload dasps: each doid's reads, writes and deletes run one
    // at a time, in order, on the stash database.
    virtual PixDobStateDatabase* asUuDaspStore() = 0;
    // Stash requests queued or running for the doid (for tests and the admin pages).
    virtual u32 stashRequestCount(u64 doid) = 0;
    // Marks the pilot position unknown.
    virtual void forgetPilot() = 0;
    virtual PixDobDir* doidDir() = 0;
    virtual PixDobDir* sceneDobIdDir() = 0;

    // For the admin pages and tests.
    virtual bool enabled() = 0;
    virtual bool updatable() = 0;
    // Writes "uudmEnabled" or "uudmUpdatable"; turned on without an open directory file, a new
    // empty one is made; enabling forces the next check.
    virtual void setEnabled(bool on) = 0;
    virtual void setUpdatable(bool on) = 0;
    virtual double fixedRadius() = 0;
    virtual u32 visibleCount() = 0;
    virtual u32 pendingCount() = 0;
    virtual u32 slotCount() = 0;
    // Sets the fixed radius; operating, the directory is reloaded.
    virtual void setFixedRadius(double radius) = 0;
    // The last camera position seen, the last position checked from and the pilot's: false while
    // unknown.
    virtual bool lastCameraPosition(Triple* out) = 0;
    virtual bool lastCheckPosition(Triple* out) = 0;
    virtual bool pilotPosition(Triple* out) = 0;
    virtual void forEachVisible(const std::function<void(const UuDobManEntryView&)>& take) = 0;
    virtual void forEachDoidEntry(const std::function<void(const UuDobManEntryView&)>& take) = 0;
    virtual void forEachSceneEntry(const std::function<void(const UuDobManEntryView&)>& take) = 0;
    virtual bool findDoidEntry(u64 doid, UuDobManEntryView* out) = 0;
    virtual bool findSceneEntry(const WChar* asset, u32 index, UuDobManEntryView* out) = 0;
    // Walks the directory file's slots from the first: false (the file deleted and the directory
    // reloaded) when a slot is corrupt; false too when no file is open (*open false).
    virtual bool dumpDirectoryFile(const std::function<void(u32 slot, const UuDobDirEntry&)>& take, bool* open) = 0;
    // The admin pages' session factory ("uudobman").
    virtual PixAvManSessionFactory* asAvManSessionFactory() = 0;
};

// Frozen (run mode 2).
UuDobMan* NewUuDobMan();
