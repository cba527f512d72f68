/*
 * Decides which user-uploaded dobs can be seen from where the pilot or camera is and tells the
 * distributor about each change. Slots of a directory file fill two directories in memory, one
 * keyed by doid and one by scene asset and index. A repeating event runs checkVisibility(), which
 * announces visible doids at a limited rate and asks a service for the doids of nearby scene
 * entries. A resolved entry is copied into the stash by a Move and then becomes a doid entry.
 * Stash requests wait in one queue per doid, so that they run one after another.
 */
#include "UuDob/UuDobMan.h"

#include "Camera/PixAnimoCam.h"
#include "DobClusterObject/PoxDobCluster.h"
#include "Dob/DobDasp.h"
#include "DobDir/DobDir.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EnvSubsetTracker/EnvSubsetTracker.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "HostApi/PixDobDupSink.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Os/OsFile.h"
#include "Perf/PerfKnobManager.h"
#include "Perf/PixPerfKnobManager.h"
#include "Tbuf/PiTbufBlock.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "AvMan/PixAvManSession.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaRequestApi/Request.h"
#include "UuDob/UuDobDirFile.h"
#include "UuDob/UuDobFileSystem.h"
#include "Settings/SettingsManager.h"
#include "UuDob/UuDobManSession.h"
#include "Viewer/PixViewer.h"
#include "Viewer/Viewer1.h"
#include "ZoneApi/PixZoneMan.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <deque>
#include <list>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

static LogFacilityHandle sLog(u"UuDobMan");

namespace {

// Must hold what Store() writes: four 32-bit words, two single bytes and two spare ones. Store()
// and Data() use bytes 16 and 17 directly, so a smaller size would run past the buffer.
constexpr u32 UserDataSize = 20;
// The defaults hold when the matching environment variable is unset or 0.
constexpr double DefaultEyeCandyMeters = 300.0;
constexpr u32 DefaultEyeCandyDobs = 500;
constexpr u32 DefaultRateLimit = 100;
const char* const DirectoryFileName = "uudobdir.dat";
const WChar* const ConfigTrackerName = u"configTracker";

// What a directory entry keeps beside its position and radius (packed into its 20 bytes of user
// data by Store, read back by Data).
struct EntryData
{
    const WChar* clide = nullptr;  // interned for the process
    // The slot of the directory file that this entry came from and is written back to.
    u32 fileIndex = 0;
    u8 uuVersion = 0;
    u8 visClass = 0;
    // Set when the service could not resolve a scene entry. It is kept in memory and not in the
    // file, so a reload clears it.
    u8 disabled = 0;
    // Set while the entry waits for a resolve request or is in one, so that the next check does
    // not queue it twice.
    u8 resolving = 0;
    // Set while a Move copies the entry's records, for the same reason.
    u8 moving = 0;
};

// A scene dob waiting for, or in, a resolve request.
struct SceneDobItem
{
    // An interned pointer: answers are matched to items by comparing addresses, not text.
    const WChar* asset = nullptr;
    u32 index = 0;
};

// One request names at most this many dobs; the rest follow once it is answered.
constexpr size_t ResolveBatch = 100;

// Whether an asset name may stand as one component of a pristine file's name: letters, digits,
// '.', '_' and '-' only, and not "." or "..".
bool AssetNameIsPlain(const WChar* asset)
{
    // The comma is refused too, as it separates the asset from the index in the file name: oak_2.b
    // passes, while oak,2 and a/b do not.
    if (asset == nullptr || *asset == 0)
        return false;
    const std::u16string_view a(asset);
    if (a == u"." || a == u"..")
        return false;
    for (WChar c : a)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
              c == u'_' || c == u'-'))
            return false;
    return true;
}

// The text with &, < and > escaped for an XML body.
std::u16string XmlEscaped(const WChar* text)
{
    // Null gives empty text. Quotes are left alone, so the result suits the text of an element but
    // not an attribute value.
    std::u16string out;
    for (; text != nullptr && *text != 0; ++text) {
        if (*text == u'&')
            out += u"&amp;";
        else if (*text == u'<')
            out += u"&lt;";
        else if (*text == u'>')
            out += u"&gt;";
        else
            out += *text;
    }
    return out;
}

// One request on a doid's stash queue: at most one per doid runs at a time, in the order made.
class StashQueued
{
public:
    explicit StashQueued(u64 doid) : doid_(doid) {}
    virtual ~StashQueued() = default;
    StashQueued(const StashQueued&) = delete;
    StashQueued& operator=(const StashQueued&) = delete;
    u64 doid() const { return doid_; }
    // The request reached the head of its queue.
    virtual void begin() = 0;
    // Ends the running work without a report.
    virtual void stop() = 0;
    // The manager goes: the running work ends and whoever waits hears of a failure.
    virtual void abandon() { stop(); }

private:
    // Names the queue the request stands in, so it must not change while the request lives.
    u64 doid_;
};

// Whether the text is a decimal number of at most max, with nothing else.
bool ParseDecimal(std::string_view text, u64 max, u64* out)
{
    // Signs, blanks and trailing characters are refused: "12" passes, while "+12", " 12" and "12a"
    // do not. A number too large for 64 bits is an error as well. On failure *out stays as it was.
    if (text.empty())
        return false;
    u64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > max)
        return false;
    *out = value;
    return true;
}

bool IsBlankByte(char c)
{
    // A fixed set of bytes, so the locale has no say in how the install list is split.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::u16string LowerAscii(std::u16string text)
{
    // Just A to Z change; other letters stay, so they must match exactly.
    for (WChar& c : text)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<WChar>(c - u'A' + u'a');
    return text;
}

// One doid in the visible table. Each full check clears seen, sets it for what it finds and drops
// the rest. A doid of 0 marks an entry that the map has just made, and newlyVisible lasts from
// there to the end of the same check.
struct Visible
{
    u64 doid = 0;
    float distance2 = 0;
    bool seen = false;
    bool newlyVisible = false;
};

std::string Utf8(const WChar* text)
{
    if (text == nullptr)
        return {};
    // The output is sized by a first call and filled by a second, without a closing zero in the
    // count.
    const u32 n = static_cast<u32>(std::char_traits<char16_t>::length(text));
    std::string out(WcharToUtf8Length(text, n), '\0');
    ConvertWcharToUtf8(out.data(), static_cast<u32>(out.size()), text, n);
    return out;
}

const WChar* Interned(const StringId& name)
{
    // Equal names give the same pointer for the life of the process, which lets the tables use the
    // pointer as key and compare it directly.
    return StringIdToStringIdLeaky(name).chars();
}

// A zone as the log lines name it.
unsigned ZoneLogId(const PixZone* zone)
{
    // The low half of the address tells zones apart in the log; nothing looks a zone up by it.
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(zone) & 0xFFFFFFFFu);
}

bool IsEyeCandyClide(const WChar* clide)
{
    // Just these two clides count. They may be left out when far away, and they are the ones named
    // to the viewer while it ignores the world.
    return clide != nullptr &&
           (std::u16string_view(clide) == u"Obstacle" || std::u16string_view(clide) == u"ObLite");
}

// One object answers for all the interfaces handed out by its as...() methods, so they share its
// tables and end with it. It owns the two directories, the stash requests and, during an install,
// the file system for it. The other services are borrowed.
class Manager final : public UuDobMan,
                      public PixUuDobMan,
                      public PiEventHandler,
                      public PixPerfKnobListener,
                      public PixAvManSessionFactory,
                      public PixAvManClientXmlUser,
                      public PixDobDupSource,
                      public PixDobStateDatabase,
                      public PixZoneManListener,
                      public PixUuDobViewerHook
{
public:
    class Move;
    class StashRequest;
    // UuDobMan
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setCluster(PoxDobCluster* cluster) override
    {
        // Null is ignored and keeps the cluster set before.
        if (cluster == nullptr)
            return;
        cluster_ = cluster;
        takeClusterPaths();
        setStash(cluster->uuDaspStash(), cluster->fileSystem());
    }
    void setDirectoryPaths(const WChar* root, const WChar* stashBase, const WChar* clusterStash) override
    {
        // Forgetting the cluster keeps takeClusterPaths(), which each reload calls, from replacing
        // the paths given here.
        cluster_ = nullptr;
        storePaths(root, stashBase, clusterStash);
    }
    // The stash paths are kept as names below the root: the cluster gives them as its file
    // system's names ("/Etc/UuDaspStash"), which the local file functions would take as absolute.
    void storePaths(const WChar* root, const WChar* stashBase, const WChar* clusterStash)
    {
        root_ = Utf8(root);
        stashBase_ = BelowRoot(Utf8(stashBase));
        clusterStash_ = BelowRoot(Utf8(clusterStash));
    }
    static std::string BelowRoot(const std::string& name)
    {
        // "/Etc/UuDaspStash" becomes "Etc/UuDaspStash". A name of nothing but slashes becomes
        // empty, which a reload takes as no path at all.
        const size_t start = name.find_first_not_of('/');
        return start == std::string::npos ? std::string() : name.substr(start);
    }
    // The cluster's own stash path follows its id, which a login or an install sets after start.
    void takeClusterPaths()
    {
        if (cluster_ == nullptr)
            return;
        PiTfsFileSystem* fs = cluster_->fileSystem();
        // Without a file system the root becomes empty, and a reload then stops before it touches
        // a file.
        storePaths(fs != nullptr ? fs->getRoot() : nullptr, cluster_->uuDaspStashRoot(), cluster_->uuDaspStashPath());
    }
    void setStash(PixDobStateDatabase* stash, PiTfsFileSystem* fileSystem) override
    {
        stash_ = stash;
        pristine_ = fileSystem;
    }
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { clients_ = factory; }
    PixUuDobMan* asUuDobMan() override { return this; }
    PixDobStateDatabase* asUuDaspStore() override { return this; }
    u32 stashRequestCount(u64 doid) override
    {
        auto it = stashQueues_.find(doid);
        // The count includes the running request at the head of the queue.
        return it != stashQueues_.end() ? static_cast<u32>(it->second.size()) : 0;
    }
    void forgetPilot() override
    {
        // With no pilot the next full check finds nothing and so drops what is visible. The scene
        // entries lose their resolving mark, which would otherwise keep later checks from ever
        // asking for them again.
        pilotKnown_ = false;
        cancelResolve();
        // The marks are cleared through the lists, so this comes before the lists are emptied.
        for (const SceneDobItem& item : toResolve_)
            markResolving(item, false);
        for (const SceneDobItem& item : resolving_)
            markResolving(item, false);
        toResolve_.clear();
        resolving_.clear();
    }
    PixDobDir* doidDir() override { return doidDir_ != nullptr ? doidDir_->directory() : nullptr; }
    PixDobDir* sceneDobIdDir() override { return sceneDir_ != nullptr ? sceneDir_->directory() : nullptr; }
    bool enabled() override { return enabled_ != 0; }
    bool updatable() override { return updatable_ != 0; }
    void setEnabled(bool on) override
    {
        // The field takes effect at once, and the variable is set with it because the
        // configuration tracker ties the two together.
        enabled_ = on ? 1 : 0;
        if (environment_ != nullptr)
            environment_->setIntegerVariable(StringId(u"uudmEnabled"), on ? 1 : 0, true);
        if (on) {
            // Without this a pilot who stands still would see nothing until the next move.
            // Switching off forces no check: the visible dobs go with the next full one.
            forceVisibilityCheck_ = true;
            makeEmptyDirectoryFile();
        }
    }
    void setUpdatable(bool on) override
    {
        // While this is 0, noteUuDob() and forgetUuDob() do nothing, but checks and resolving go
        // on.
        updatable_ = on ? 1 : 0;
        if (environment_ != nullptr)
            environment_->setIntegerVariable(StringId(u"uudmUpdatable"), on ? 1 : 0, true);
        if (on)
            makeEmptyDirectoryFile();
    }
    double fixedRadius() override { return fixedRadius_; }
    u32 visibleCount() override { return static_cast<u32>(visible_.size()); }
    u32 pendingCount() override { return static_cast<u32>(pending_.size()); }
    u32 slotCount() override { return count_; }
    void setFixedRadius(double radius) override
    {
        fixedRadius_ = radius;
        // The radius is stored in each entry, so a new one needs the entries to be read again.
        if (runMode() == RunModeOperating)
            reloadUuDobDir();
    }
    bool lastCameraPosition(Triple* out) override
    {
        *out = lastCamera_;
        // The position is written in any case; it means something just when the result is true.
        return lastCameraKnown_;
    }
    bool lastCheckPosition(Triple* out) override
    {
        *out = lastCheck_;
        return lastCheckKnown_;
    }
    bool pilotPosition(Triple* out) override
    {
        *out = pilot_;
        return pilotKnown_;
    }
    void forEachVisible(const std::function<void(const UuDobManEntryView&)>& take) override
    {
        // The callback runs inside this loop over the visible table, so it must not add or remove
        // visible doids.
        for (const auto& [doid, v] : visible_) {
            UuDobManEntryView view;
            if (findDoidEntry(doid, &view)) {
                view.newlyVisible = v.newlyVisible;
                take(view);
            }
        }
    }
    void forEachDoidEntry(const std::function<void(const UuDobManEntryView&)>& take) override
    {
        walk(doidDir(), false, take);
    }
    void forEachSceneEntry(const std::function<void(const UuDobManEntryView&)>& take) override
    {
        walk(sceneDobIdDir(), true, take);
    }
    bool findDoidEntry(u64 doid, UuDobManEntryView* out) override { return view(doidDir(), false, doid, out); }
    bool findSceneEntry(const WChar* asset, u32 index, UuDobManEntryView* out) override
    {
        if (asset == nullptr)
            return false;
        // Unlike sceneKey(), a lookup gives no number to an asset that is not known yet.
        auto it = assetIds_.find(Interned(StringId(asset)));
        if (it == assetIds_.end())
            return false;
        // The asset's number fills the upper 32 bits and the index the lower: asset 3 with index 5
        // is 3 * 2^32 + 5 = 12884901893.
        return view(sceneDobIdDir(), true, (static_cast<u64>(it->second) << 32) | index, out);
    }
    bool dumpDirectoryFile(const std::function<void(u32 slot, const UuDobDirEntry&)>& take, bool* open) override
    {
        *open = file_.isOpen();
        if (!*open)
            return false;
        for (u32 index = 0;; ++index) {
            u8 slot[UuDobSlotSize];
            // A slot that comes back short marks the end of the file and is the ordinary way out.
            if (file_.readSlot(index, slot) < UuDobSlotSize)
                return true;
            UuDobDirEntry entry{};
            if (!UuDobDecodeSlot(slot, UuDobSlotSize, &entry)) {
                // This deletes the file and may load another one, so the dump stops here. The
                // callback has already been given the slots before it.
                handleCorrupt();
                return false;
            }
            take(index, entry);
        }
    }
    PixAvManSessionFactory* asAvManSessionFactory() override { return this; }
    PixUuDobViewerHook* asViewerHook() override { return this; }

    // PixUuDobViewerHook
    void onViewerIgnoringWorld() override;

    // PixAvManSessionFactory
    void registerWithHost(PixAvManServiceHost* host) override { host->registerAvManService(UuDobManServiceName, this); }
    PixAvManSession* newAvManSession() override { return NewUuDobManSession(this); }
    const WChar* description() override { return UuDobManDescription; }

    void startOperating() override;
    void stopOperating() override {}
    void clearConfiguredState() override;
    void releaseResources() override { clearConfiguredState(); }

    // PixUuDobMan
    bool isLocallyVisible(u64 doid) override { return visible_.count(doid) != 0; }
    void setDistributor(PixDobDupSink* sink) override
    {
        // The link goes both ways: the sink learns whom to ask for records. A null distributor
        // just stops the announcements.
        distributor_ = sink;
        if (sink != nullptr)
            sink->setDupSource(this);
    }
    PixDobDupSource* stateProviderFace() override { return this; }
    void copyAllUuDobs(const std::function<void()>& progress) override;

    // PixDobDupSource: the state-provider face. Only the visibility records are served.
    void setDaspDistType(u64, u32, u32) override {}
    void onCcDaspDigestError(u64, u32) override {}
    void onUuVersionError(u64, u32) override {}
    void sendDoidDaspsToSink(u64 doid, PixDobDupSink* sink, bool) override
    {
        if (sink != nullptr)
            sendVisibilityDasp(doid, sink);
    }
    void sendDoidDanimsToSink(u64, PixDobDupSink*) override {}
    void sendAllDaspsToSink(PixDobDupSink* sink, bool) override
    {
        // The doids are copied first, so a sink that changes the visible table while it receives
        // does not disturb the loop.
        std::vector<u64> doids;
        for (const auto& [doid, v] : visible_)
            doids.push_back(doid);
        for (u64 doid : doids)
            if (sink != nullptr)
                sendVisibilityDasp(doid, sink);
    }
    void replaceDasp(u64, u32, PiTbufBlock* block) override
    {
        // The caller hands its block over, so it is released although the record is not used.
        if (block != nullptr)
            block->release(TBUF_HERE);
    }
    // The visible record of a visible doid in the directory, as a new block; else none.
    PiTbufBlock* getDasp(u64 doid, u32 code) override
    {
        // An invisible doid gives no block here, whereas sendVisibilityDasp() sends a record that
        // says invisible.
        PixDobDir* dir = doidDir();
        const bool known = dir != nullptr && dir->lookup(doid, nullptr, nullptr, nullptr) == 0;
        return code == 0 && known && visible_.count(doid) != 0 ? visibilityBlock(doid) : nullptr;
    }

    // PixDobStateDatabase: the uudasp store face. Each request waits on its doid's queue.
    PixRequest* newReadRequest(u64 doid, PixDobStateDatabaseUser* user) override;
    PixRequest* newWriteRequest(u64 doid, PoTbufChain* chain, PixDobStateDatabaseUser* user) override;
    void removeDobState(u64 doid) override;
    bool isBusy() override { return false; }
    bool fileName(u64, WChar*, int) override { return false; }

    // The stash queue: a request that becomes the head of its doid's queue starts; a finished
    // one is deleted and, when it was the head, the next one starts.
    void enqueueStash(StashQueued* request);
    void finishStash(StashQueued* request);
    // Stops the request's running work and finishes it without a report.
    void dropStash(StashQueued* request)
    {
        // The running work ends first, so that its answer cannot reach a request that
        // finishStash() has deleted.
        request->stop();
        finishStash(request);
    }
    bool copying() const { return copying_; }
    void setPilotPosition(const Triple& position) override
    {
        // The position is just noted; the next periodic check uses it.
        pilot_ = position;
        pilotKnown_ = true;
    }
    void checkVisibility() override;
    void reloadUuDobDir() override;
    void noteUuDob(u64 doid, const StringId& clide, const Triple& position, double radius, u32 uuVersion,
                   u32 visClass) override;
    void forgetUuDob(u64 doid) override
    {
        if (!updatable_)
            return;
        // Takes the doid out of memory alone. The pending list is cleared of it too, so it is not
        // announced afterwards.
        visible_.erase(doid);
        pending_.erase(std::remove(pending_.begin(), pending_.end(), doid), pending_.end());
        if (PixDobDir* dir = doidDir())
            dir->remove(doid);
    }

    // PiEventHandler: the periodic check.
    void onEvent(unsigned) override
    {
        // Each event fires once, so the next is booked here. checkEvent_ keeps the newest id, the
        // one clearConfiguredState() has to remove.
        if (queue_ != nullptr)
            checkEvent_ = queue_->addEventWithDelay(this, UuDobManCheckInterval);
        checkVisibility();
    }
    Name name() override { return Name(u"UuDobMan"); }

    // PixZoneManListener: the next check is a full one.
    void onZoneManChanged(PixZoneMan*) override { zoneDataChanged_ = true; }

    // PixPerfKnobListener
    void onPerfKnobChanged(PixPerfKnobManager* manager) override
    {
        const double radius = manager->uuDobRadius();
        // Other knobs may have changed as well; the same radius needs no reload of the whole file.
        if (radius == fixedRadius_)
            return;
        LogWrite(sLog, 5, u"UuDobMan::onPerfKnobChanged - changing radius divisor from %lf to %lf.\n", fixedRadius_,
                 radius);
        fixedRadius_ = radius;
        if (runMode() == RunModeOperating)
            reloadUuDobDir();
    }

    // Sends the doid's visibility record to the sink.
    void sendVisibilityDasp(u64 doid, PixDobDupSink* sink);
    // The doid's visibility record (visible when it is in the visible table and the directory)
    // in a new block; logs which one it is.
    PiTbufBlock* visibilityBlock(u64 doid);
    void drainStash();

    // PixAvManClientXmlUser: the answer of a resolve request.
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar*) override
    {
        // An answer to a request that was cancelled or replaced is ignored.
        if (request != inFlight_)
            return;
        inFlight_ = nullptr;
        // The failed batch goes back to the queue with its resolving marks still set, so checks do
        // not add the entries again. The next check sends them.
        while (!resolving_.empty()) {
            toResolve_.push_back(resolving_.front());
            resolving_.pop_front();
        }
    }
    // A move ended: the scene dob's entry becomes a doid entry (or its slot inactive).
    void finishMove(Move* move, bool failed, bool copied);
    void finishMoveDobToUuDobDirDoid(const SceneDobItem& item, u64 doid, bool failed, bool copied);
    PixDobStateDatabase* stash() const { return stash_; }
    // The file system of the pristine records: the install's while one runs.
    PiTfsFileSystem* pristine() const
    {
        // copyAllUuDobs() runs the install's file system itself, so the reads made through it are
        // done or cancelled before it is freed.
        return copying_ && installFs_ != nullptr ? static_cast<PiTfsFileSystem*>(installFs_) : pristine_;
    }
    const std::string& stashBase() const { return stashBase_; }

private:
    std::string clusterFile() const { return clusterStash_ + "/" + DirectoryFileName; }
    // The harvested file is the source; the cluster works on a copy of its own.
    std::string harvestFile() const { return stashBase_ + "/" + DirectoryFileName; }
    void maybeCopyNewClusterSpecificUuDobDir();
    void makeEmptyDirectoryFile();
    // Enters the record (with its slot, or a new one for slot -1); the entry's file index.
    u32 enterRecord(const UuDobDirEntry& record, s64 slot);
    void writeEntry(u32 index, UuDobDirEntry record);
    void handleCorrupt();
    void maybeMakeSomeUudobsVisible();
    void sendResolveRequests();
    void cancelResolve()
    {
        if (inFlight_ != nullptr) {
            // The member is cleared before the cancel, so an answer that arrives during it no
            // longer matches and is ignored.
            PixRequest* r = inFlight_;
            inFlight_ = nullptr;
            r->cancelRequest();
        }
    }
    void markResolving(const SceneDobItem& item, bool on)
    {
        PixDobDir* dir = sceneDobIdDir();
        const u64 key = sceneKey(StringId(item.asset), item.index);
        const u8* bytes = nullptr;
        if (dir == nullptr || dir->lookup(key, nullptr, nullptr, &bytes) != 0)
            return;
        // The user data is read, changed and written as a whole, which keeps the other fields.
        EntryData data = Data(bytes);
        data.resolving = on ? 1 : 0;
        Store(dir, key, data);
    }
    void moveDobToUuDobDirDoid(const SceneDobItem& item, u64 doid);
    void cancelMoves();
    // Assets are numbered from 1 in the order first seen, so a key is never 0. The directory
    // iterators need that, because they give 0 to say that no key is left.
    u64 sceneKey(const StringId& asset, u32 index)
    {
        const WChar* interned = Interned(asset);
        auto it = assetIds_.find(interned);
        if (it == assetIds_.end()) {
            assetNames_.push_back(interned);
            it = assetIds_.emplace(interned, static_cast<u32>(assetNames_.size())).first;
        }
        return (static_cast<u64>(it->second) << 32) | index;
    }
    bool view(PixDobDir* dir, bool scene, u64 key, UuDobManEntryView* out)
    {
        const u8* bytes = nullptr;
        UuDobManEntryView v;
        if (dir == nullptr || dir->lookup(key, &v.position, &v.radius, &bytes) != 0)
            return false;
        const EntryData data = Data(bytes);
        v.scene = scene;
        if (scene) {
            const u32 id = static_cast<u32>(key >> 32);
            // The number is turned back into a name, with empty text for a number that was not
            // given out.
            v.asset = id >= 1 && id <= assetNames_.size() ? assetNames_[id - 1] : u"";
            v.index = static_cast<u32>(key & 0xFFFFFFFFu);
        } else {
            v.doid = key;
            // The zones' answer is reported apart from visible, which tells whether the last
            // checks kept the doid.
            v.zoneVisible = zoneVisible(v.position, key);
            auto it = visible_.find(key);
            v.visible = it != visible_.end();
            v.newlyVisible = v.visible && it->second.newlyVisible;
        }
        v.clide = data.clide != nullptr ? data.clide : u"";
        v.uuVersion = data.uuVersion;
        v.visClass = data.visClass;
        v.disabled = data.disabled != 0;
        v.resolving = data.resolving != 0;
        v.moving = data.moving != 0;
        *out = v;
        return true;
    }
    void walk(PixDobDir* dir, bool scene, const std::function<void(const UuDobManEntryView&)>& take)
    {
        if (dir == nullptr)
            return;
        // The keys are collected and the iterator is ended before the first callback, so a
        // callback may change the directory. A key that it removes is then skipped, as view() no
        // longer finds it.
        std::vector<u64> keys;
        PixDobDirIterator* it = dir->startAll();
        for (u64 key = it->next(); key != 0; key = it->next())
            keys.push_back(key);
        it->end();
        for (u64 key : keys) {
            UuDobManEntryView v;
            if (view(dir, scene, key, &v))
                take(v);
        }
    }
    // The user data: the clide's number, the file index, resolving and moving (32 bits each),
    // the upload version (8 bits), the vis class (7 bits) with the disabled bit above it, and 16
    // spare bits.
    EntryData Data(const u8* bytes)
    {
        u32 words[4];
        // Copied because the bytes of an entry need not be aligned for 32-bit reads.
        std::memcpy(words, bytes, sizeof words);
        EntryData d;
        // Clides are numbered from 1, so 0 or a number not given out reads as none.
        d.clide = words[0] >= 1 && words[0] <= clideNames_.size() ? clideNames_[words[0] - 1] : nullptr;
        d.fileIndex = words[1];
        d.resolving = words[2] != 0 ? 1 : 0;
        d.moving = words[3] != 0 ? 1 : 0;
        d.uuVersion = bytes[16];
        d.visClass = bytes[17] & 0x7F;
        d.disabled = bytes[17] >> 7;
        return d;
    }
    void Store(PixDobDir* dir, u64 key, const EntryData& d)
    {
        // Starting from zeros keeps the two spare bytes at 0.
        u8 bytes[UserDataSize] = {};
        const u32 words[4] = {clideNumber(d.clide), d.fileIndex, d.resolving, d.moving};
        std::memcpy(bytes, words, sizeof words);
        bytes[16] = d.uuVersion;
        // Vis class 5 with disabled set is stored as 0x85; Data() splits that into 5 and 1 again.
        // A class above 127 loses its upper bit, so that it cannot set the disabled one.
        bytes[17] = static_cast<u8>((d.visClass & 0x7F) | (d.disabled != 0 ? 0x80 : 0));
        dir->setUserData(key, bytes);
    }
    // The number of an interned clide (0 for none), given on first sight.
    u32 clideNumber(const WChar* clide)
    {
        // The numbers exist because an entry has room for 32 bits, not for a pointer.
        if (clide == nullptr)
            return 0;
        auto it = clideIds_.find(clide);
        if (it == clideIds_.end()) {
            clideNames_.push_back(clide);
            it = clideIds_.emplace(clide, static_cast<u32>(clideNames_.size())).first;
        }
        return it->second;
    }
    // The zones' answer whether the pilot sees the object at position.
    bool zoneVisible(const Triple& position, u64 doid)
    {
        // Without a zone manager or a known pilot the zones hide nothing.
        return zones_ == nullptr || !pilotKnown_ || zones_->sameInteriorOrOwner(pilot_, position, doid);
    }
    u64 envInteger(const WChar* name, u64 fallback)
    {
        return environment_ != nullptr ? EnvIntegerVariable(environment_, StringId(name), fallback) : fallback;
    }

    PixEnvironment* environment_ = nullptr;
    PoxDobCluster* cluster_ = nullptr;
    std::string root_;
    std::string stashBase_;
    std::string clusterStash_;
    PixViewer* viewer_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    // The id of the booked check event; 0 means none.
    unsigned checkEvent_ = 0;
    PixPerfKnobManager* knobs_ = nullptr;
    PixDobDupSink* distributor_ = nullptr;
    // The directories exist while the manager operates; doidDir() and sceneDobIdDir() give null at
    // other times, and their callers test for it.
    DobDir* doidDir_ = nullptr;
    DobDir* sceneDir_ = nullptr;
    // The value is the position in assetNames_ plus one. The tables of names and numbers are not
    // emptied by a reload, so a number keeps its meaning as long as the manager lives.
    std::unordered_map<const WChar*, u32> assetIds_;
    std::vector<const WChar*> assetNames_;
    std::unordered_map<const WChar*, u32> clideIds_;
    std::vector<const WChar*> clideNames_;
    UuDobDirFile file_;
    // The next free slot of the file. It also counts invalid slots, so that a new entry does not
    // land on one that was read.
    u32 count_ = 0;
    std::unordered_map<u64, Visible> visible_;
    // Visible doids not yet announced to the distributor, in the order they will go out.
    std::vector<u64> pending_;
    // "uudmEnabled" and "uudmUpdatable" (0: off); the configuration tracker keeps them equal to
    // their variables while the manager operates.
    u64 enabled_ = 1;
    u64 updatable_ = 1;
    PoxEnvSubsetTracker* tracker_ = nullptr;
    double fixedRadius_ = 10.0;
    u32 rateLimit_ = DefaultRateLimit;
    PixDobStateDatabase* stash_ = nullptr;
    PiTfsFileSystem* pristine_ = nullptr;
    PoxAvManClientFactory* clients_ = nullptr;
    // The one resolve request under way, or null. Its items are the ones in resolving_.
    PixRequest* inFlight_ = nullptr;
    std::deque<SceneDobItem> toResolve_;
    std::deque<SceneDobItem> resolving_;
    // A second list of the running moves, so that a reload can cancel them; the stash queues own
    // them.
    std::list<Move*> moves_;
    // Owns its requests. The front one of each queue is running and the others wait; a queue that
    // runs empty is taken out.
    std::unordered_map<u64, std::deque<StashQueued*>> stashQueues_;
    UuDobFileSystem* installFs_ = nullptr;
    // True during copyAllUuDobs(): moves then skip the question to the stash and read through
    // installFs_.
    bool copying_ = false;
    SettingsManager* settings_ = nullptr;
    PixZoneMan* zones_ = nullptr;
    // The one-way and interior zones of the last check (null: none); compared only.
    PixZone* oneWayZone_ = nullptr;
    PixZone* interiorZone_ = nullptr;
    bool zoneDataChanged_ = false;
    // A reload after a corrupt file is running.
    bool repairing_ = false;
    bool forceVisibilityCheck_ = false;
    Triple pilot_{0, 0, 0};
    bool pilotKnown_ = false;
    Triple lastCamera_{0, 0, 0};
    bool lastCameraKnown_ = false;
    Triple lastCheck_{0, 0, 0};
    bool lastCheckKnown_ = false;
};

// Finds the services in the environment, makes two empty directories and books the first check.
// The directory file is not read here; that is left to reloadUuDobDir().
void Manager::startOperating()
{
    visible_.reserve(4096);
    if (environment_ != nullptr) {
        viewer_ = GetViewer(environment_);
        if (PixViewerSetup* setup = ViewerSetupOf(viewer_))
            setup->setUuDobManager(this);
        queue_ = static_cast<PiEventQueue*>(environment_->variable(EventQueueEnvName));
        knobs_ = GetPerfKnobManager(environment_);
        settings_ = static_cast<SettingsManager*>(environment_->variable(StringId(u"SettingsManager")));
        zones_ = GetZoneMan(environment_);
        if (zones_ != nullptr)
            zones_->addZoneManListener(this);
        // The variables are set just when nobody has set them, so an earlier choice to switch off
        // is kept.
        for (const WChar* name : {u"uudmEnabled", u"uudmUpdatable"})
            if (environment_->variablePresence(StringId(name)) == EnvVarUnset)
                environment_->setIntegerVariable(StringId(name), 1);
        enabled_ = envInteger(u"uudmEnabled", 1) != 0 ? 1 : 0;
        updatable_ = envInteger(u"uudmUpdatable", 1) != 0 ? 1 : 0;
        tracker_ = static_cast<PoxEnvSubsetTracker*>(environment_->variable(StringId(ConfigTrackerName)));
        if (tracker_ != nullptr) {
            // The tracker gets the addresses of these fields and writes into them, so
            // clearConfiguredState() has to take them back before the manager goes.
            tracker_->trackInteger(StringId(u"uudmEnabled"), &enabled_);
            tracker_->trackInteger(StringId(u"uudmUpdatable"), &updatable_);
        }
    }
    fixedRadius_ = knobs_ != nullptr ? knobs_->uuDobRadius() : 1.0;
    // Registered after the radius was read, so the first call reports a real change.
    if (knobs_ != nullptr)
        knobs_->addPerfKnobListener(this);
    for (DobDir** made : {&doidDir_, &sceneDir_}) {
        *made = NewDobDir();
        (*made)->setEnvironment(environment_);
        (*made)->setUserDataSize(UserDataSize);
        (*made)->setRunMode(RunModeOperating);
    }
    if (queue_ != nullptr)
        checkEvent_ = queue_->addEventWithDelay(this, UuDobManCheckInterval);
}

// The viewer has begun to wait for the important objects. It is given the eye-candy dobs that are
// visible already, since a check reports just the ones that are new to it; the forced check then
// finds the others.
void Manager::onViewerIgnoringWorld()
{
    forceVisibilityCheck_ = true;
    if (viewer_ == nullptr || !viewer_->ignoringWorld() || doidDir_ == nullptr)
        return;
    PixDobDir* dir = doidDir_->directory();
    for (const auto& [doid, v] : visible_) {
        const u8* bytes = nullptr;
        if (dir->lookup(doid, nullptr, nullptr, &bytes) == 0 && IsEyeCandyClide(Data(bytes).clide))
            viewer_->addUuDoid(doid);
    }
}

void Manager::clearConfiguredState()
{
    // The requests go first, while the rest of the manager is still whole, because they call back
    // into it and into their requesters.
    drainStash();
    cancelResolve();
    toResolve_.clear();
    resolving_.clear();
    // An event left in the queue would call a manager that no longer operates.
    if (queue_ != nullptr && checkEvent_ != 0)
        queue_->removeEvent(checkEvent_);
    checkEvent_ = 0;
    if (knobs_ != nullptr)
        knobs_->removePerfKnobListener(this);
    knobs_ = nullptr;
    // The tracker lets go of the fields while it is still the one published.
    if (tracker_ != nullptr && environment_ != nullptr &&
        environment_->variable(StringId(ConfigTrackerName)) == tracker_) {
        // A null address ends the tracking of the variable.
        tracker_->trackInteger(StringId(u"uudmEnabled"), nullptr);
        tracker_->trackInteger(StringId(u"uudmUpdatable"), nullptr);
    }
    tracker_ = nullptr;
    for (DobDir** made : {&doidDir_, &sceneDir_})
        if (*made != nullptr) {
            (*made)->deleteMe();
            *made = nullptr;
        }
    file_.close();
    count_ = 0;
    visible_.clear();
    pending_.clear();
    // The viewer may already be gone: it is told only while the environment still publishes it.
    if (viewer_ != nullptr && environment_ != nullptr && GetViewer(environment_) == viewer_)
        if (PixViewerSetup* setup = ViewerSetupOf(viewer_))
            setup->setUuDobManager(nullptr);
    viewer_ = nullptr;
    settings_ = nullptr;
    // The zone manager holds this object as a listener and must drop it before the pointer is
    // forgotten.
    if (zones_ != nullptr)
        zones_->removeZoneManListener(this);
    zones_ = nullptr;
    oneWayZone_ = interiorZone_ = nullptr;
    queue_ = nullptr;
    distributor_ = nullptr;
    fixedRadius_ = 10.0;
    pilotKnown_ = lastCameraKnown_ = lastCheckKnown_ = false;
}

void Manager::maybeCopyNewClusterSpecificUuDobDir()
{
    OsFileStatus harvest{};
    // Without a harvested file the cluster keeps the copy it has.
    if (OsFileStatBelow(root_.c_str(), harvestFile().c_str(), &harvest) != 0 || !harvest.isRegularFile)
        return;
    OsFileStatus cluster{};
    // An equal time counts as copied already, so the copy is made just when the harvest is newer
    // or the cluster has no file. Copying more often would overwrite the entries added since.
    if (OsFileStatBelow(root_.c_str(), clusterFile().c_str(), &cluster) == 0 && harvest.changeTime <= cluster.changeTime)
        return;
    std::FILE* in = OsFileOpenBelow(root_.c_str(), harvestFile().c_str(), "rb");
    if (in == nullptr)
        return;
    UuDobDirFile out;
    if (out.create(root_, clusterFile())) {
        // The copy goes slot by slot through the owner-only file.
        u8 slot[UuDobSlotSize];
        size_t n = 0;
        // create() has made the file with owner-only rights. It is closed and opened again as a
        // plain stream, which empties it for the copy.
        out.close();
        std::FILE* target = OsFileOpenBelow(root_.c_str(), clusterFile().c_str(), "wb");
        bool ok = target != nullptr;
        // The last piece may be shorter than a slot and is copied as it is, so the copy equals the
        // source byte for byte.
        while (ok && (n = std::fread(slot, 1, sizeof slot, in)) > 0)
            ok = std::fwrite(slot, 1, n, target) == n;
        // fclose stands first in the condition so that it also runs after a failed write.
        if (target != nullptr)
            ok = std::fclose(target) == 0 && ok;
        if (ok)
            LogWrite(sLog, 4, u"UuDobMan::maybeCopyNewClusterSpecificUuDobDir: copied %s to %s\n",
                     harvestFile().c_str(), clusterFile().c_str());
    }
    std::fclose(in);
}

void Manager::reloadUuDobDir()
{
    LogWrite(sLog, 4, u"UuDobMan: loading UuDob directory\n");
    // The doids are saved and the table is emptied before anything is sent, because the record
    // says visible or invisible by looking in that table. Sent earlier, it would still say
    // visible.
    std::vector<u64> gone;
    for (const auto& [doid, v] : visible_)
        gone.push_back(doid);
    visible_.clear();
    pending_.clear();
    for (u64 doid : gone) {
        LogWrite(sLog, 5, u"UuDobMan: doid %llu no longer visible\n", static_cast<unsigned long long>(doid));
        if (distributor_ != nullptr)
            sendVisibilityDasp(doid, distributor_);
    }
    // Moves and the resolve request refer to entries of the directories, so they end before the
    // directories are emptied.
    cancelMoves();
    cancelResolve();
    toResolve_.clear();
    resolving_.clear();
    if (PixDobDir* dir = sceneDobIdDir())
        dir->removeAll();
    if (PixDobDir* dir = doidDir())
        dir->removeAll();
    file_.close();
    count_ = 0;
    // The cluster's id, and with it its path, may have changed since the last load.
    takeClusterPaths();
    // Without paths the manager goes on with empty directories and keeps its two switches as they
    // are.
    if (root_.empty() || clusterStash_.empty())
        return;
    maybeCopyNewClusterSpecificUuDobDir();
    if (!file_.open(root_, clusterFile())) {
        LogWrite(sLog, 4, u"UuDobMan: could not open %s; UuDobs harvest problem? Disabling the UuDobMan.\n",
                 clusterFile().c_str());
        // Just the fields are cleared, not the variables, so a later reload that opens the file
        // gets the configured values back.
        enabled_ = false;
        updatable_ = false;
        return;
    }
    updatable_ = envInteger(u"uudmUpdatable", 1) != 0 ? 1 : 0;
    enabled_ = envInteger(u"uudmEnabled", 1) != 0 ? 1 : 0;
    // Each valid slot is entered with its own number, which later lets an entry be rewritten in
    // place.
    const UuDobDirScan scan = file_.scan([this](u32 slot, const UuDobDirEntry& entry) { enterRecord(entry, slot); },
                                         [](u32 slot) {
                                             LogWrite(sLog, 4,
                                                      u"UuDobMan::reloadUuDobDir: error, ignoring an invalid record, "
                                                      u"%d, clide is \"\"\n",
                                                      static_cast<int>(slot));
                                         });
    // With 10 slots read and 8 of them valid, the next new entry gets slot 10, not 8.
    count_ = std::max(count_, scan.slotsRead);
    if (scan.corrupt) {
        // This may reload again from inside and leave a different state behind, so nothing after
        // it may run.
        handleCorrupt();
        return;
    }
    LogWrite(sLog, 4, u"UuDobMan: read %d valid uudobs from %s (found %d total entries)\n", static_cast<int>(scan.valid),
             clusterFile().c_str(), static_cast<int>(scan.slotsRead));
}

void Manager::handleCorrupt()
{
    // There must be an open file to delete. The name alone is not enough, as it outlives close().
    if (!file_.isOpen() || file_.relativeName().empty()) {
        LogWrite(sLog, 1, u"handleCorrupt() called, but no filename / stream?!\n");
        return;
    }
    LogWrite(sLog, 2, u"tag=3fe643fe UUDob file %s corrupt! Deleting!\n", file_.relativeName().c_str());
    // Deleting the copy is what makes the reload take the harvest again, whatever the two file
    // times say.
    file_.removeFile();
    // The reload copies the harvest again; when that copy is corrupt too, reloading once more
    // would copy it forever: the manager stays off until the next reload.
    if (repairing_) {
        LogWrite(sLog, 2, u"UuDobMan: the harvested directory is corrupt as well; disabling the UuDobMan.\n");
        enabled_ = false;
        updatable_ = false;
        // Nothing read from the corrupt copy stays.
        for (PixDobDir* dir : {sceneDobIdDir(), doidDir()})
            if (dir != nullptr)
                dir->removeAll();
        count_ = 0;
        return;
    }
    // The flag spans the nested reload. A corrupt copy is deleted and the harvest copied; when
    // that is corrupt too, the inner call sees the flag and switches off, so the nesting ends at
    // two.
    repairing_ = true;
    reloadUuDobDir();
    repairing_ = false;
}

void Manager::makeEmptyDirectoryFile()
{
    if (file_.isOpen() || root_.empty() || clusterStash_.empty())
        return;
    // A directory file that is there but was not read yet is read, not replaced: its slots would
    // be lost, and new entries would be written over them.
    OsFileStatus existing{};
    if (OsFileStatBelow(root_.c_str(), clusterFile().c_str(), &existing) == 0 && existing.isRegularFile) {
        reloadUuDobDir();
        return;
    }
    // A new file has no slots, so numbering starts at 0.
    if (file_.create(root_, clusterFile()))
        count_ = 0;
}

u32 Manager::enterRecord(const UuDobDirEntry& record, s64 slot)
{
    const bool isDoid = record.doidOrSceneDobId.type == UuDobEntryDoid;
    PixDobDir* dir = isDoid ? doidDir() : sceneDobIdDir();
    if (dir == nullptr)
        return 0;
    // A record that is not a doid goes to the scene directory under its asset and index; its asset
    // gets a number here when it is new.
    const u64 key = isDoid ? record.doidOrSceneDobId.doid
                           : sceneKey(StringId(record.doidOrSceneDobId.sceneDobId.sceneAssetName),
                                      record.doidOrSceneDobId.sceneDobId.sceneDobIndex);
    const u8* bytes = nullptr;
    double storedRadius = 0.0;
    // The same key can come twice, from a second slot or from a new upload. The first slot and
    // clide are kept, and the position, version and vis class are taken from the newer record.
    const bool exists = dir->lookup(key, nullptr, &storedRadius, &bytes) == 0;
    EntryData data;
    if (exists) {
        data = Data(bytes);
    } else {
        data.clide = Interned(StringId(record.clide));
        // A slot of -1 means a new entry, which goes to the end of the file.
        data.fileIndex = slot >= 0 ? static_cast<u32>(slot) : count_++;
    }
    data.uuVersion = static_cast<u8>(record.uuVersion);
    data.visClass = static_cast<u8>(record.visClass & 0x7F);
    // Zones keep a radius of their own: the stored one when the entry exists, else the record's.
    // Everything else gets the common one.
    const bool zone = data.clide != nullptr && std::u16string_view(data.clide) == u"Zone";
    const double radius = zone ? (exists ? storedRadius : record.r) : fixedRadius_;
    dir->update(key, Triple(record.x, record.y, record.z), radius);
    Store(dir, key, data);
    return data.fileIndex;
}

void Manager::writeEntry(u32 index, UuDobDirEntry record)
{
    const bool zone = record.clide.chars() != nullptr && std::u16string_view(record.clide.chars()) == u"Zone";
    // The same rule as in enterRecord(), so that the file and the memory agree on the radius.
    if (!zone)
        record.r = fixedRadius_;
    file_.writeSlot(index, record);
}

void Manager::noteUuDob(u64 doid, const StringId& clide, const Triple& position, double radius, u32 uuVersion,
                        u32 visClass)
{
    PixDobDir* dir = doidDir();
    // Doid 0 is refused because the directory iterators use 0 for the end.
    if (!updatable_ || dir == nullptr || doid == 0)
        return;
    const u8* bytes = nullptr;
    double stored = 0.0;
    if (dir->lookup(doid, nullptr, &stored, &bytes) == 0 && Data(bytes).uuVersion == uuVersion &&
        stored * fixedRadius_ == radius)
        return;
    UuDobDirEntry record{};
    record.doidOrSceneDobId.type = UuDobEntryDoid;
    record.doidOrSceneDobId.doid = doid;
    record.clide = StringIdToStringIdLeaky(clide);
    record.x = position.x();
    record.y = position.y();
    record.z = position.z();
    record.r = radius;
    record.uuVersion = uuVersion;
    record.visClass = visClass & 0x7F;
    // Memory goes first, as it decides the slot: the old one for a known doid, a new one
    // otherwise.
    const u32 index = enterRecord(record, -1);
    writeEntry(index, record);
}

// Works out where to look from, then takes one of two ways. The short way sends more pending dobs
// and resolve requests. The full way queries both directories, compares the result with the
// visible table, announces what went and queues what came. A full check needs a reason: movement,
// another zone, changed zone data, a forced check or a waiting viewer.
void Manager::checkVisibility()
{
    CameraView camera{};
    PixViewerViewSource* source = viewer_ != nullptr ? viewer_->viewSource() : nullptr;
    if (source != nullptr) {
        source->currentView(&camera);
        // The position is kept, so a check without a camera goes on with the last one known.
        lastCamera_ = camera.position;
        lastCameraKnown_ = true;
    }
    Triple at = lastCamera_;
    // The pilot counts while within 100 meters of the camera, or when there is no camera: 60
    // meters away gives 3600, under 10000, so the pilot is used; 150 meters gives 22500, so the
    // camera is.
    if (pilotKnown_ && (!lastCameraKnown_ || TripleDifference(pilot_, lastCamera_).lengthSquared() < 10000.0))
        at = pilot_;
    // More than 10 meters from the last full check. lastCheck_ changes just there, so many small
    // steps add up until they pass the limit.
    const bool moved = !lastCheckKnown_ || TripleDifference(at, lastCheck_).lengthSquared() > 100.0;
    PixZone* oneWay = nullptr;
    PixZone* interior = nullptr;
    if (zones_ != nullptr) {
        zones_->onewayZoneAt(at, &oneWay);
        zones_->interiorZoneAt(at, &interior);
    }
    // While the veil is up the viewer waits for the important objects: every check is a full one.
    const bool wantsImportant = viewer_ != nullptr && viewer_->ignoringWorld();
    if (!wantsImportant && !zoneDataChanged_ && !forceVisibilityCheck_ && oneWay == oneWayZone_ &&
        interior == interiorZone_) {
        // Inside a one-way zone nothing new appears until it is left.
        if (oneWay != nullptr) {
            sendResolveRequests();
            return;
        }
        if (!moved) {
            // Standing still does not stop the release of pending dobs, which goes on at the
            // limited rate.
            maybeMakeSomeUudobsVisible();
            sendResolveRequests();
            return;
        }
    }
    if (wantsImportant)
        LogWrite(sLog, 4, u"UuDobMan::checkVisibility: the viewer wants the important doid list\n");
    if (oneWay != oneWayZone_)
        LogWrite(sLog, 4, u"UuDobMan::checkVisibility: now in oneWayZone 0x%x, we were in oneWayZone 0x%x\n",
                 ZoneLogId(oneWay), ZoneLogId(oneWayZone_));
    if (interior != interiorZone_)
        LogWrite(sLog, 4, u"UuDobMan::checkVisibility: now in interiorZone 0x%x, we were in interiorZone 0x%x\n",
                 ZoneLogId(interior), ZoneLogId(interiorZone_));
    if (zoneDataChanged_)
        LogWrite(sLog, 4, u"UuDobMan::checkVisibility: the zoneMan's data changed since the last check\n");
    if (oneWay == nullptr && oneWayZone_ != nullptr)
        LogWrite(sLog, 4, u"UudobLimiter: UuDobMan::checkVisibility: we just left a oneway zone and need to make all "
                          u"appropriate uudobs visible\n");
    // Updated after the log lines above, which compare the old zones with the new.
    oneWayZone_ = oneWay;
    interiorZone_ = interior;
    if (forceVisibilityCheck_)
        LogWrite(sLog, 4, u"UuDobMan::checkVisibility: forceVisibilityCheck_ was set\n");
    if (moved && lastCheckKnown_)
        LogWrite(sLog, 5, u"UuDobMan::checkVisibility: pilot moved %.1lf meters squared, from (%.1lf,%.1lf,%.1lf) to (%.1lf,%.1lf,%.1lf)\n",
                 TripleDifference(at, lastCheck_).lengthSquared(), lastCheck_.x(), lastCheck_.y(), lastCheck_.z(),
                 at.x(), at.y(), at.z());
    else if (moved)
        LogWrite(sLog, 5, u"UuDobMan::checkVisibility: we are now at (%.1lf,%.1lf,%.1lf)\n", at.x(), at.y(), at.z());
    // The reasons for this check are used up here, before the queries; one that arises from now on
    // counts for the next check.
    lastCheck_ = at;
    lastCheckKnown_ = true;
    zoneDataChanged_ = false;
    forceVisibilityCheck_ = false;

    double eyeCandyMeters = DefaultEyeCandyMeters;
    u32 eyeCandyDobs = DefaultEyeCandyDobs;
    if (u64 v = envInteger(u"eyeCandyMeters", 0))
        eyeCandyMeters = static_cast<double>(v);
    if (u64 v = envInteger(u"eyeCandyDobs", 0))
        eyeCandyDobs = static_cast<u32>(v);
    // Reset at each full check, so a variable that is cleared again gives the default back.
    rateLimit_ = DefaultRateLimit;
    if (u64 v = envInteger(u"uuRateLimit", 0))
        rateLimit_ = static_cast<u32>(v);
    // The detail level replaces the count and the rate limit; the distance stays.
    switch (settings_ != nullptr ? settings_->getDetail() : 0) {
    case 1:
        eyeCandyDobs = 500;
        rateLimit_ = 200;
        break;
    case 2:
        eyeCandyDobs = 400;
        rateLimit_ = 100;
        break;
    case 3:
        eyeCandyDobs = 300;
        rateLimit_ = 25;
        break;
    // Any other level, or no settings manager, leaves the values from the environment.
    default:
        break;
    }
    // Distances are compared as squares, which saves the roots. With 300 meters the limit is
    // 90000, and far2 is 720000, about 849 meters.
    const double d2Limit = eyeCandyMeters * eyeCandyMeters;
    const double far2 = 8.0 * d2Limit;

    // Everything counts as gone until the query finds it again.
    for (auto& [doid, v] : visible_)
        v.seen = false;
    u32 found = 0;
    u32 suppressed = 0;
    PixDobDir* dir = doidDir();
    // When the manager is off or the pilot unknown, nothing is marked, and the sweep below drops
    // all that was visible.
    if (enabled_ && pilotKnown_ && dir != nullptr) {
        PixDobDirIterator* it = dir->startQuery(at, 0.0);
        for (u64 doid = it->next(); doid != 0; doid = it->next()) {
            ++found;
            Triple position;
            const u8* bytes = nullptr;
            if (dir->lookup(doid, &position, nullptr, &bytes) != 0)
                continue;
            const EntryData data = Data(bytes);
            // Objects in another interior than the pilot's (unless it is their own) stay away.
            if (!zoneVisible(position, doid))
                continue;
            // The map makes an empty entry for an unknown doid, and its doid of 0 tells that it is
            // new.
            Visible& v = visible_[doid];
            if (v.doid == 0) {
                v.doid = doid;
                v.newlyVisible = true;
            }
            v.seen = true;
            const double d2 = TripleDifference(position, at).lengthSquared();
            v.distance2 = static_cast<float>(d2);
            // A dob is left out when it is beyond the distance, comes after the allowed count in
            // the order of the query, and has an eye-candy clide and one of these classes. By
            // default, the 501st dob at 400 meters (160000) goes with class 4 but stays with class
            // 7, which needs more than 720000.
            if (eyeCandyDobs != 0 && d2 > d2Limit && found > eyeCandyDobs && IsEyeCandyClide(data.clide)) {
                const u8 c = data.visClass;
                if (c == 4 || c == 5 || c == 6 || c == 12 || (c == 7 && d2 > far2)) {
                    // The sweep below then drops it, whether it was visible before or was entered
                    // just above.
                    v.seen = false;
                    ++suppressed;
                }
            }
        }
        it->end();
    }
    u32 scenesFound = 0;
    if (enabled_ && pilotKnown_ && sceneDobIdDir() != nullptr) {
        PixDobDir* scenes = sceneDobIdDir();
        // The keys are collected first, because the loop below writes to the same directory.
        std::vector<u64> keys;
        PixDobDirIterator* it = scenes->startQuery(at, 0.0);
        for (u64 key = it->next(); key != 0; key = it->next())
            keys.push_back(key);
        it->end();
        for (u64 key : keys) {
            ++scenesFound;
            const u8* bytes = nullptr;
            if (scenes->lookup(key, nullptr, nullptr, &bytes) != 0)
                continue;
            EntryData data = Data(bytes);
            // An entry that is already on its way, or has failed in this session, is not asked for
            // again.
            if (data.resolving || data.moving || data.disabled)
                continue;
            const u32 id = static_cast<u32>(key >> 32);
            if (id < 1 || id > assetNames_.size())
                continue;
            toResolve_.push_back({assetNames_[id - 1], static_cast<u32>(key & 0xFFFFFFFFu)});
            // Marked as soon as it is queued, not when it is sent, as the next check may come
            // before the request does.
            data.resolving = 1;
            Store(scenes, key, data);
        }
    }
    std::vector<Visible> fresh;
    std::vector<u64> gone;
    // Sorts the table into new, kept and gone. erase() gives the next valid iterator, so the loop
    // goes on from there.
    for (auto it = visible_.begin(); it != visible_.end();) {
        Visible& v = it->second;
        if (v.seen) {
            if (v.newlyVisible) {
                v.newlyVisible = false;
                fresh.push_back(v);
            }
            ++it;
        } else {
            LogWrite(sLog, 5, u"UuDobMan: doid %llu no longer visible\n", static_cast<unsigned long long>(it->first));
            gone.push_back(it->first);
            it = visible_.erase(it);
        }
    }
    if (!pending_.empty())
        LogWrite(sLog, 3, u"UudobLimiter: num uudobs not instantiated before next call to checkvisibility: %d",
                 static_cast<int>(pending_.size()));
    // The nearest come first, so they also pass the rate limit first.
    if (fresh.size() > 1)
        std::sort(fresh.begin(), fresh.end(), [](const Visible& a, const Visible& b) { return a.distance2 < b.distance2; });
    LogWrite(sLog, 4, u"UudobLimiter: visible has %d uudobs to instantiate", static_cast<int>(fresh.size()));
    for (const Visible& v : fresh) {
        // Put behind what still waits from earlier checks, so the order by distance holds within
        // the dobs of one check.
        pending_.push_back(v.doid);
        if (!wantsImportant) {
            LogWrite(sLog, 5, u"viewer does not want new uudobs\n");
            continue;
        }
        LogWrite(sLog, 5, u"viewer wants new uudobs\n");
        const u8* bytes = nullptr;
        // Reached just while the viewer waits, which also proves that viewer_ is not null.
        if (dir != nullptr && dir->lookup(v.doid, nullptr, nullptr, &bytes) == 0 && IsEyeCandyClide(Data(bytes).clide))
            viewer_->addUuDoid(v.doid);
    }
    for (u64 doid : gone) {
        // A dob that went before its turn is taken out of the queue, else it would be announced
        // with the next batch.
        pending_.erase(std::remove(pending_.begin(), pending_.end(), doid), pending_.end());
        // The doid has left the table, so the record sent says invisible. Departures are not
        // rate-limited.
        if (distributor_ != nullptr)
            sendVisibilityDasp(doid, distributor_);
        if (wantsImportant) {
            LogWrite(sLog, 5, u"viewer wants new uudobs\n");
            viewer_->removeUuDoid(doid);
        }
    }
    LogWrite(sLog, 4, u"checkVisibility.. found %u uudobdirdobs, %u scenedobdirdobs, %u total visible uudobs %u suppressed for eyeCandy",
             found, scenesFound, static_cast<u32>(visible_.size()), suppressed);
    maybeMakeSomeUudobsVisible();
    sendResolveRequests();
}

void Manager::maybeMakeSomeUudobsVisible()
{
    // With a limit of 100, 250 pending dobs go out as 100, 100 and 50 over three checks.
    const size_t n = std::min<size_t>(rateLimit_, pending_.size());
    if (n == 0)
        return;
    LogWrite(sLog, 4, u"UudobLimiter: maybeMakeSomeUudobsVisible processing %d of %d", static_cast<int>(n),
             static_cast<int>(pending_.size()));
    // The batch is taken out of the list before anything is sent, so a sink that makes the manager
    // forget a doid cannot upset the loop.
    const std::vector<u64> now(pending_.begin(), pending_.begin() + static_cast<long>(n));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(n));
    for (u64 doid : now)
        if (distributor_ != nullptr)
            sendVisibilityDasp(doid, distributor_);
}

PiTbufBlock* Manager::visibilityBlock(u64 doid)
{
    // The record starts as zeros, so an invisible one carries little more than the doid's kind;
    // the branch below fills in the rest.
    DobStandardDasp r{};
    r.code = 0;
    r.dStatic.isUuDob = 1;
    const u8* bytes = nullptr;
    PixDobDir* dir = doidDir();
    // The doid must be in both tables. One that was forgotten or swept out gives the invisible
    // record even when it is asked for by name.
    if (visible_.count(doid) != 0 && dir != nullptr && dir->lookup(doid, nullptr, nullptr, &bytes) == 0) {
        const EntryData data = Data(bytes);
        r.dStatic.clide = StringIdToStringIdLeaky(StringId(data.clide));
        r.dStatic.zivozInetAddr = InetAddrLoopback;
        r.dStatic.visible = 1;
        r.dStatic.uuVersion = data.uuVersion;
        r.dStatic.visClass = data.visClass;
        LogWrite(sLog, 4, u"UuDobMan: sending visibility dasp for doid %llu: visible, uuVersion %d\n",
                 static_cast<unsigned long long>(doid), static_cast<int>(data.uuVersion));
    } else {
        LogWrite(sLog, 4, u"UuDobMan: sending visibility dasp for doid %llu: invisible\n",
                 static_cast<unsigned long long>(doid));
    }
    u8 buffer[512];
    const unsigned length = DobStandardDaspMarshal(r, buffer, sizeof buffer);
    // A length of 0 means that the record could not be encoded, and nothing is sent.
    if (length == 0)
        return nullptr;
    PiTbufBlock* block = NewTbufBlockAnySize(length, __FILE__, __LINE__);
    std::memcpy(block->rwData(), buffer, length);
    // The block may be larger than asked for, so its used length is set to that of the record.
    block->setLength(length);
    return block;
}

void Manager::sendVisibilityDasp(u64 doid, PixDobDupSink* sink)
{
    PiTbufBlock* block = visibilityBlock(doid);
    if (block == nullptr)
        return;
    DobDup dup;
    dup.doid = doid;
    dup.dupType = 1;
    dup.recordCode = 0;
    dup.distType = 0;
    dup.payload = block;
    sink->receiveDup(dup);
}

// Copies a resolved scene dob's pristine records into the stash under its doid: nothing when the
// doid's stash already exists, else the pristine file "stashBase/dasps/asset,index" is written as
// the doid's stash.
class Manager::Move final : public StashQueued, public PixDobStateDatabaseUser, public PiTfsFileUser
{
public:
    // Keeps its own copy of the item, as the lists it came from change while the move runs.
    Move(Manager* owner, const SceneDobItem& item, u64 doid) : StashQueued(doid), owner_(owner), item_(item), doid_(doid) {}
    const SceneDobItem& item() const { return item_; }

    // During an install the stash is not asked first.
    void begin() override
    {
        PixDobStateDatabase* stash = owner_->stash();
        if (stash == nullptr) {
            // finishMove() deletes this object, so each call of it must be the last thing the
            // method does.
            owner_->finishMove(this, true, false);
            return;
        }
        if (owner_->copying()) {
            readPristine();
            return;
        }
        // The read just asks whether the doid has a stash. Success ends the move, and failure
        // leads to the pristine file.
        PixRequest* read = stash->newReadRequest(doid_, this);
        if (read == nullptr) {
            readPristine();
            return;
        }
        // Noted before the start, because the answer may come during it and clears the member.
        request_ = read;
        read->startRequest();
    }
    void stop() override
    {
        // The members are cleared before the calls, so that a second stop, or one from inside the
        // cancel, finds nothing to do.
        if (request_ != nullptr) {
            PixRequest* r = request_;
            request_ = nullptr;
            r->cancelRequest();
        }
        if (file_ != nullptr) {
            PiTfsFile* f = file_;
            file_ = nullptr;
            f->releaseTfsFile();
        }
    }

    // PixDobStateDatabaseUser
    void onDobStateReadComplete(PixRequest*, u64, PoTbufChain* chain) override
    {
        request_ = nullptr;
        // The records are already where they belong, so their content is thrown away.
        TbufChainDelete(chain, TBUF_HERE);
        // Not failed and not copied: the entry still becomes a doid entry.
        owner_->finishMove(this, false, false);
    }
    void onDobStateReadFailed(PixRequest*, u64, const WChar*) override
    {
        request_ = nullptr;
        readPristine();
    }
    void onDobStateWriteComplete(PixRequest*, u64) override
    {
        request_ = nullptr;
        owner_->finishMove(this, false, true);
    }
    void onDobStateWriteFailed(PixRequest*, u64, const WChar*) override
    {
        request_ = nullptr;
        owner_->finishMove(this, true, false);
    }

    // PiTfsFileUser: the pristine file.
    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override
    {
        // The file is done with; its data now belongs to this move and is either passed on or
        // freed.
        releaseFile();
        PixDobStateDatabase* stash = owner_->stash();
        if (data == nullptr || stash == nullptr) {
            TbufChainDelete(data, TBUF_HERE);
            owner_->finishMove(this, true, false);
            return;
        }
        // The chain goes to the write request. It must not be touched here afterwards, even when
        // no request comes back.
        PixRequest* write = stash->newWriteRequest(doid_, data, this);
        if (write == nullptr) {
            owner_->finishMove(this, true, false);
            return;
        }
        request_ = write;
        write->startRequest();
    }
    void onReadError(PiTfsFile*, u32, TfsResult, const WChar*) override
    {
        LogWrite(sLog, 2, u"ReadRequest::onReadError() on %s\n", path_.c_str());
        releaseFile();
        owner_->finishMove(this, true, false);
    }
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override {}
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override
    {
        LogWrite(sLog, 2, u"ReadRequest::onWriteError() on %s\n", path_.c_str());
    }
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

private:
    void readPristine()
    {
        PiTfsFileSystem* fs = owner_->pristine();
        // The asset name becomes one component of the file's name: only a plain one is taken.
        if (fs == nullptr || !AssetNameIsPlain(item_.asset)) {
            owner_->finishMove(this, true, false);
            return;
        }
        // For a stash base of Stash, the asset oak and index 7 this is /Stash/dasps/oak,7.
        path_ = u"/" + std::u16string(owner_->stashBase().begin(), owner_->stashBase().end()) + u"/dasps/" +
                item_.asset + u"," + std::u16string(NumberText(item_.index));
        PiTfsFile* file = fs->newFile(__FILE__, __LINE__);
        // Noted before the request is made, so that stop() and releaseFile() can let go of it from
        // here on.
        file_ = file;
        file->setFileUser(this);
        file->setName(path_.c_str());
        // The whole file is asked for; the reader cuts the length to what is there.
        PixRequest* read = file->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity);
        if (read == nullptr) {
            releaseFile();
            owner_->finishMove(this, true, false);
            return;
        }
        read->startRequest();
    }
    void releaseFile()
    {
        if (file_ != nullptr) {
            PiTfsFile* f = file_;
            file_ = nullptr;
            f->releaseTfsFile();
        }
    }
    static std::u16string NumberText(u32 n)
    {
        const std::string digits = std::to_string(n);
        return std::u16string(digits.begin(), digits.end());
    }

    Manager* owner_;
    SceneDobItem item_;
    u64 doid_;
    PixRequest* request_ = nullptr;
    PiTfsFile* file_ = nullptr;
    std::u16string path_;
};

// A request of the uudasp store face: 1 read, 2 write (owning its chain), 3 delete. Started by
// its caller, it waits on its doid's queue; the database's answer goes to the requester with this
// request, then the request finishes.
class Manager::StashRequest final : public StashQueued, public PixRequest, public PixDobStateDatabaseUser
{
public:
    // A write takes its chain over right here and keeps it until the stash gets it; the other
    // kinds pass null.
    StashRequest(Manager* owner, int kind, u64 doid, PoTbufChain* chain, PixDobStateDatabaseUser* requester)
        : StashQueued(doid), owner_(owner), kind_(kind), chain_(chain), requester_(requester)
    {
    }
    // Frees the chain of a write that did not get to run.
    ~StashRequest() override { TbufChainDelete(chain_, TBUF_HERE); }

    // PixRequest: the caller's.
    void startRequest() override
    {
        // A second start would put the request in its queue twice.
        if (queued_)
            return;
        queued_ = true;
        owner_->enqueueStash(this);
    }
    void cancelRequest() override
    {
        // A requester that cancels while it hears the answer: the request finishes anyway.
        if (reporting_)
            return;
        // No queue knows a request that was not started, so it is deleted directly.
        if (!queued_) {
            delete this;
            return;
        }
        owner_->dropStash(this);
    }
    // The way in for a delete, which is not handed to a caller who could start it.
    void enqueueNow()
    {
        queued_ = true;
        owner_->enqueueStash(this);
    }

    // StashQueued
    void begin() override
    {
        PixDobStateDatabase* stash = owner_->stash();
        if (kind_ == 3) {
            if (stash != nullptr)
                stash->removeDobState(doid());
            // A delete has no answer to wait for. finishStash() deletes this object, so nothing
            // may follow.
            owner_->finishStash(this);
            return;
        }
        PixRequest* inner = nullptr;
        if (stash != nullptr && kind_ == 1) {
            inner = stash->newReadRequest(doid(), this);
        } else if (stash != nullptr && kind_ == 2) {
            // The member is cleared before the chain is passed on, else the destructor would free
            // it a second time.
            PoTbufChain* chain = chain_;
            chain_ = nullptr;
            inner = stash->newWriteRequest(doid(), chain, this);
        }
        if (inner == nullptr) {
            fail(u"no uudasp stash");
            return;
        }
        // Noted before the start, as the stash may answer at once and the answer clears it.
        inner_ = inner;
        inner->startRequest();
    }
    void stop() override
    {
        // Clearing first keeps a late answer or a second stop from cancelling the same request
        // again.
        if (PixRequest* inner = inner_) {
            inner_ = nullptr;
            inner->cancelRequest();
        }
    }
    void abandon() override
    {
        // Reports the failure but does not leave the queue: drainStash() has already emptied the
        // queues and deletes the request after this call.
        stop();
        reporting_ = true;
        if (requester_ == nullptr)
            return;
        if (kind_ == 1)
            requester_->onDobStateReadFailed(this, doid(), u"the uudob manager went");
        else if (kind_ == 2)
            requester_->onDobStateWriteFailed(this, doid(), u"the uudob manager went");
    }

    // PixDobStateDatabaseUser: the database's answers.
    void onDobStateReadComplete(PixRequest*, u64, PoTbufChain* chain) override
    {
        inner_ = nullptr;
        // From here a cancel by the requester is ignored. Without this, a requester that cancels
        // in its callback would delete the request that is still being used below.
        reporting_ = true;
        // The chain goes to the requester, or is freed when there is none.
        if (requester_ != nullptr)
            requester_->onDobStateReadComplete(this, doid(), chain);
        else
            TbufChainDelete(chain, TBUF_HERE);
        owner_->finishStash(this);
    }
    void onDobStateReadFailed(PixRequest*, u64, const WChar* error) override
    {
        inner_ = nullptr;
        fail(error);
    }
    void onDobStateWriteComplete(PixRequest*, u64) override
    {
        inner_ = nullptr;
        reporting_ = true;
        if (requester_ != nullptr)
            requester_->onDobStateWriteComplete(this, doid());
        // Deletes this object and starts the next request for the doid.
        owner_->finishStash(this);
    }
    void onDobStateWriteFailed(PixRequest*, u64, const WChar* error) override
    {
        inner_ = nullptr;
        fail(error);
    }

private:
    void fail(const WChar* error)
    {
        // Set before the callback, for the same reason as in the answers above.
        reporting_ = true;
        if (requester_ != nullptr) {
            // A delete does not come here, so any kind but 1 is a write.
            if (kind_ == 1)
                requester_->onDobStateReadFailed(this, doid(), error);
            else
                requester_->onDobStateWriteFailed(this, doid(), error);
        }
        owner_->finishStash(this);
    }

    Manager* owner_;
    int kind_;
    PoTbufChain* chain_;
    PixDobStateDatabaseUser* requester_;
    PixRequest* inner_ = nullptr;
    // Tells a request that its queue owns from one that still belongs to its caller.
    bool queued_ = false;
    bool reporting_ = false;
};

PixRequest* Manager::newReadRequest(u64 doid, PixDobStateDatabaseUser* user)
{
    FidSystemScope system;
    // Nothing runs yet: the request joins the queue when the caller starts it, so the order of the
    // starts counts, not that of the calls.
    return ZAMTA_NEW(StashRequest)(this, 1, doid, nullptr, user);
}

PixRequest* Manager::newWriteRequest(u64 doid, PoTbufChain* chain, PixDobStateDatabaseUser* user)
{
    FidSystemScope system;
    // The request owns the chain from this call on, whether or not it is ever started.
    return ZAMTA_NEW(StashRequest)(this, 2, doid, chain, user);
}

void Manager::removeDobState(u64 doid)
{
    StashRequest* request = nullptr;
    {
        FidSystemScope system;
        request = ZAMTA_NEW(StashRequest)(this, 3, doid, nullptr, nullptr);
    }
    // The caller gets no handle and no answer. The removal waits behind earlier requests for the
    // doid, so it cannot overtake a write.
    request->enqueueNow();
}

void Manager::enqueueStash(StashQueued* request)
{
    std::deque<StashQueued*>& queue = stashQueues_[request->doid()];
    queue.push_back(request);
    // begin() may finish at once, which deletes the request and can take the whole queue out of
    // the map. So nothing may follow it here.
    if (queue.size() == 1)
        request->begin();
}

void Manager::finishStash(StashQueued* request)
{
    auto it = stashQueues_.find(request->doid());
    // The queue is gone when the manager has been drained; then just the request is deleted.
    if (it == stashQueues_.end()) {
        delete request;
        return;
    }
    std::deque<StashQueued*>& queue = it->second;
    // Found out before the removal: taking out a waiting request must not start the front one a
    // second time.
    const bool head = !queue.empty() && queue.front() == request;
    queue.erase(std::remove(queue.begin(), queue.end(), request), queue.end());
    delete request;
    if (queue.empty()) {
        // Keeps the table down to the doids that have work.
        stashQueues_.erase(it);
        return;
    }
    // The next request may finish at once and come back into this function, so this is the last
    // thing done with the queue.
    if (head)
        queue.front()->begin();
}

void Manager::drainStash()
{
    // The moves themselves are in the queues and are deleted below.
    moves_.clear();
    std::vector<StashQueued*> all;
    for (auto& [doid, queue] : stashQueues_)
        all.insert(all.end(), queue.begin(), queue.end());
    // The map is emptied before the requests are told, so the callbacks find no trace of the old
    // queues and cannot start a request from them.
    stashQueues_.clear();
    for (StashQueued* request : all) {
        request->abandon();
        delete request;
    }
}

void Manager::sendResolveRequests()
{
    // One request at a time; the rest waits for its answer or for the next check.
    if (inFlight_ != nullptr || toResolve_.empty() || clients_ == nullptr)
        return;
    std::u16string body = u"<dobs>";
    for (size_t n = 0; n < ResolveBatch && !toResolve_.empty(); ++n) {
        const SceneDobItem item = toResolve_.front();
        toResolve_.pop_front();
        // Kept apart from the waiting ones, so that the answer can be compared with what was
        // asked.
        resolving_.push_back(item);
        const std::string index = std::to_string(item.index);
        body += u"<dob><id>" + XmlEscaped(item.asset) + u"," + std::u16string(index.begin(), index.end()) + u"</></>";
    }
    body += u"</>";
    PixAvManClient* client = clients_->newAvManClient(__FILE__, __LINE__);
    if (client == nullptr)
        return;
    client->setXmlUser(this);
    client->setService(u"Scene");
    client->setCommand(u"mapdoidtoscenedobid");
    client->httpQuery()->setValue(u"nopartial", u"false", true);
    // The body goes out as UTF-8, so its length is counted after the conversion.
    const std::string utf8 = Utf8(body.c_str());
    PoTbufChain* chain = PoTbufChain::fromTbuf(NewTbuf());
    if (!utf8.empty())
        std::memcpy(chain->extend(static_cast<u32>(utf8.size()), __FILE__, __LINE__), utf8.data(), utf8.size());
    client->setTbufChain(chain);
    inFlight_ = client->avManClientRequest();
    if (inFlight_ != nullptr)
        inFlight_->startRequest();
}

void Manager::onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root)
{
    if (request != inFlight_)
        return;
    // Cleared first, so that the call at the end may send the next batch.
    inFlight_ = nullptr;
    PoXmlElement* dobs = nullptr;
    // Takes the first child with the tag; the loop stops once one is found.
    for (PoXmlElement* c = root != nullptr ? root->firstChild() : nullptr; c != nullptr && dobs == nullptr; c = c->nextSibling())
        if (c->tag() != nullptr && std::u16string_view(c->tag()) == u"dobs")
            dobs = c;
    if (root == nullptr)
        LogWrite(sLog, 3, u"UuDobMan::onAvManClientXmlUserResult: malformatted response, root is NULL\n");
    else if (dobs == nullptr)
        LogWrite(sLog, 3, u"UuDobMan::onAvManClientXmlUserResult: malformatted response, can't find tag %s\n", u"dobs");
    for (PoXmlElement* dob = dobs != nullptr ? dobs->firstChild() : nullptr; dob != nullptr; dob = dob->nextSibling()) {
        const WChar* tag = dob->tag();
        if (tag == nullptr || std::u16string_view(tag) != u"dob")
            continue;
        const WChar* idText = dob->searchTreeForStringValue(u"id", 1);
        if (idText == nullptr || *idText == 0) {
            LogWrite(sLog, 3, u"UuDobMan::onAvManClientXmlUserResult: malformatted response, couldn't find tag %s\n", u"id");
            continue;
        }
        const std::u16string text(idText);
        // Split at the last comma, so a comma within the asset name stays part of the name.
        const size_t comma = text.rfind(u',');
        u64 parsed = 0;
        // The index must be a number from 1 to 65535: "oak,7" passes, while "oak", "oak,0" and
        // "oak,70000" do not.
        const bool numeric = comma != std::u16string::npos &&
                             UuDobParseU64(text.substr(comma + 1).c_str(), &parsed) && parsed != 0 && parsed <= 0xFFFF;
        const u32 index = static_cast<u32>(parsed);
        if (!numeric) {
            LogWrite(sLog, 3, u"UuDobMan::onAvManClientXmlUserResult: malformatted response, unable to parse sceneDobId %s\n",
                     text.c_str());
            continue;
        }
        const std::u16string asset = text.substr(0, comma);
        // The items hold interned pointers, so the name from the answer is interned before it is
        // compared.
        const WChar* interned = Interned(StringId(asset.c_str()));
        PixDobDir* scenes = sceneDobIdDir();
        const u64 key = sceneKey(StringId(interned), index);
        const u8* bytes = nullptr;
        if (scenes == nullptr || scenes->lookup(key, nullptr, nullptr, &bytes) != 0) {
            LogWrite(sLog, 3, u"UuDobMan::onAvManClientXmlUserResult: unable to find sceneDobId %s in the uuDobDir\n",
                     text.c_str());
            continue;
        }
        EntryData data = Data(bytes);
        auto item = std::find_if(resolving_.begin(), resolving_.end(),
                                 [&](const SceneDobItem& i) { return i.asset == interned && i.index == index; });
        // An answer for something not asked for is ignored. So is the second answer for the same
        // entry, because the first has taken it out of resolving_.
        if (!data.resolving || item == resolving_.end()) {
            LogWrite(sLog, 3, u"UuDobMan::onAvManClientXmlUserResult: huh, sceneDobId %s doesn't think it is being resolved\n",
                     text.c_str());
            continue;
        }
        // Copied before the erase, which ends the life of the element.
        const SceneDobItem resolved = *item;
        resolving_.erase(item);
        data.resolving = 0;
        u64 doid = 0;
        // An Error element, a missing doid or a doid of 0 all count as not resolved.
        if (dob->searchTreeForStringValue(u"Error", 1) == nullptr &&
            UuDobParseU64(dob->searchTreeForStringValue(u"doid", 1), &doid) && doid != 0) {
            // Stored before the move starts, since the move reads the entry afresh and adds its
            // own mark.
            Store(scenes, key, data);
            moveDobToUuDobDirDoid(resolved, doid);
        } else {
            LogWrite(sLog, 3, u"UuDobMan::onAvManClientXmlUserResult: error resolving sceneDobId %s, disabling for this session\n",
                     text.c_str());
            // A disabled entry is passed over by the later checks, so a dob that the service does
            // not know is asked for once and not at each check.
            data.disabled = 1;
            Store(scenes, key, data);
        }
    }
    if (!resolving_.empty()) {
        LogWrite(sLog, 3, u"UuDobMan::onAvManClientXmlUserResult: error: some of the resolving dobs weren't in the response (%d were missing or bad)\n",
                 static_cast<int>(resolving_.size()));
        // What was not answered goes behind the entries that wait already.
        while (!resolving_.empty()) {
            toResolve_.push_back(resolving_.front());
            resolving_.pop_front();
        }
        // They are asked for again with the next check, not at once: a peer that keeps leaving
        // them out would otherwise be asked in a loop.
        return;
    }
    // The whole batch was answered, so the next one need not wait for a check.
    sendResolveRequests();
}

namespace {

// Reads one whole file through a file system that runs when its owner runs it.
class InstallRead final : public PiTfsFileUser
{
public:
    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override
    {
        // Set on success and on failure alike, as it ends the waiting loop in copyAllUuDobs().
        done = true;
        const u32 n = TbufChainLength(data);
        text.assign(n, '\0');
        if (data != nullptr) {
            // The text is copied out before the chain is freed, so it can be used after the file
            // is gone.
            data->copyChainData(0, text.data(), n);
            TbufChainDelete(data, TBUF_HERE);
        }
    }
    void onReadError(PiTfsFile*, u32, TfsResult, const WChar*) override
    {
        done = true;
        failed = true;
    }
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override {}
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

    bool done = false;
    bool failed = false;
    std::string text;
};

// The install list: (asset, index) to doid, assets compared without case; false on text that is
// not triples of an asset name, an index and a doid, each followed by white space (or the end).
bool ParseInstallList(const std::string& text, std::unordered_map<std::u16string, u64>* out)
{
    std::vector<std::string_view> words;
    for (size_t at = 0; at < text.size();) {
        while (at < text.size() && IsBlankByte(text[at]))
            ++at;
        const size_t start = at;
        while (at < text.size() && !IsBlankByte(text[at]))
            ++at;
        if (at > start)
            words.emplace_back(text.data() + start, at - start);
    }
    // A count that is not a multiple of three means a cut or damaged list, which is refused as a
    // whole.
    if (words.size() % 3 != 0)
        return false;
    out->reserve(8192);
    // The words Oak, 7 and 123 become the key "oak,7" with the value 123. When a key comes twice
    // the later line wins. Entries made before a bad line stay in the map, so the caller must not
    // use it after a false result.
    for (size_t i = 0; i < words.size(); i += 3) {
        u64 index = 0;
        u64 doid = 0;
        // The index must fit in 32 bits, as it forms half of a directory key; the doid may use all
        // 64.
        if (!ParseDecimal(words[i + 1], 0xFFFFFFFFu, &index) || !ParseDecimal(words[i + 2], ~0ull, &doid))
            return false;
        const std::string asset(words[i]);
        std::u16string wide(Utf8ToWcharLength(asset.data(), static_cast<u32>(asset.size())), u'\0');
        ConvertUtf8ToWchar(wide.data(), static_cast<u32>(wide.size()), asset.data(), static_cast<u32>(asset.size()));
        const std::string number = std::to_string(index);
        (*out)[LowerAscii(wide) + u"," + std::u16string(number.begin(), number.end())] = doid;
    }
    return true;
}

}  // namespace

// Installs all scene dobs in one go: reads a list of doids from beside the stash folder, starts a
// move for each scene entry on it and runs the file work until it is done. No service is asked.
void Manager::copyAllUuDobs(const std::function<void()>& progress)
{
    if (!enabled_) {
        LogWrite(sLog, 2, u"UuDobMan::copyAllUuDobs(): uudobman is disabled; not copying anything.\n");
        return;
    }
    if (root_.empty() || clusterStash_.empty())
        return;
    const std::u16string root(root_.begin(), root_.end());
    UuDobFileSystem* fs = NewUuDobFileSystem(root.c_str());
    // The list stands next to the cluster's stash folder: for Stash/c1 it is Stash/c1.txt.
    const std::string listName = clusterStash_ + ".txt";
    InstallRead read;
    {
        const std::u16string name = u"/" + std::u16string(listName.begin(), listName.end());
        PiTfsFile* file = fs->newFile(__FILE__, __LINE__);
        file->setFileUser(&read);
        file->setName(name.c_str());
        if (PixRequest* request = file->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity))
            request->startRequest();
        // The file system works just when it is run. The loop also ends when nothing is queued, so
        // it cannot hang if no request was made.
        while (!read.done && fs->runOne()) {
        }
        // The reader is a local object, so the file must let go of it before the function returns.
        file->releaseTfsFile();
    }
    if (read.failed)
        LogWrite(sLog, 2, u"ReadRequest::onReadError() on %s\n", listName.c_str());
    // An unreadable list and an empty one end the same way, before any state has changed.
    if (read.text.empty()) {
        LogWrite(sLog, 2, u"UuDobMan::copyAllUuDobs(): There appears to be no %s to install uudobs from.\n",
                 listName.c_str());
        fs->deleteMe();
        return;
    }
    // Set before the first move starts, because each move looks at both as it begins.
    copying_ = true;
    installFs_ = fs;
    std::unordered_map<std::u16string, u64> doids;
    if (!ParseInstallList(read.text, &doids)) {
        LogWrite(sLog, 1, u"Bad data in uudob install file!\n");
    } else {
        // resolveAllUuDobs
        std::vector<SceneDobItem> found;
        u32 total = 0;
        forEachSceneEntry([&](const UuDobManEntryView& v) {
            ++total;
            // An entry with a move under way is left to that move.
            if (!v.moving)
                found.push_back({Interned(StringId(v.asset.c_str())), v.index});
        });
        u32 resolved = 0;
        for (const SceneDobItem& item : found) {
            const std::string number = std::to_string(item.index);
            // The key is built just as in ParseInstallList(), with the asset in lower case and the
            // index in plain decimal.
            auto it = doids.find(LowerAscii(item.asset) + u"," + std::u16string(number.begin(), number.end()));
            if (it == doids.end() || it->second == 0) {
                LogWrite(sLog, 3, u"UuDobMan::resolveAllUuDobs: unable to find sceneDobId %s:%d in the list of doids.\n",
                         item.asset, static_cast<int>(item.index));
                continue;
            }
            LogWrite(sLog, 4, u"Installing uudob %llu from %s:%d\n", static_cast<unsigned long long>(it->second),
                     item.asset, static_cast<int>(item.index));
            ++resolved;
            moveDobToUuDobDirDoid(item, it->second);
        }
        LogWrite(sLog, 3, u"UuDobMan::resolveAllUuDobs: resolved %lu uudobs of %lu total\n",
                 static_cast<unsigned long long>(resolved), static_cast<unsigned long long>(total));
        // Each round runs at most one file operation and then reports progress. When just the
        // stash is busy, the round does nothing but report.
        while (fs->hasQueuedWork() || (stash_ != nullptr && stash_->isBusy())) {
            fs->runOne();
            if (progress)
                progress();
        }
    }
    // Moves still waiting go on with the cluster's file system.
    installFs_ = nullptr;
    copying_ = false;
    // Comes after installFs_ is cleared, so that no move can pick up the file system that is being
    // freed.
    fs->deleteMe();
}

void Manager::moveDobToUuDobDirDoid(const SceneDobItem& item, u64 doid)
{
    LogWrite(sLog, 4, u"UuDobMan::moveDobToUuDobDirDoid: sceneDobId %s,%d maps to doid %llu\n", item.asset,
             static_cast<int>(item.index), static_cast<unsigned long long>(doid));
    PixDobDir* scenes = sceneDobIdDir();
    const u64 key = sceneKey(StringId(item.asset), item.index);
    const u8* bytes = nullptr;
    if (scenes == nullptr || scenes->lookup(key, nullptr, nullptr, &bytes) != 0)
        return;
    EntryData data = Data(bytes);
    // Set before the move starts; without it a later check would resolve the entry again and start
    // a second move.
    data.moving = 1;
    Store(scenes, key, data);
    Move* move = nullptr;
    {
        FidSystemScope system;
        move = ZAMTA_NEW(Move)(this, item, doid);
    }
    // Listed first, because the queue may run the move to its end at once, and finishMove() then
    // takes it off this list.
    moves_.push_back(move);
    enqueueStash(move);
}

void Manager::cancelMoves()
{
    while (!moves_.empty()) {
        Move* move = moves_.front();
        // Taken off the list before it is dropped, as dropping deletes it. Dropping also lets the
        // next request for the doid start.
        moves_.pop_front();
        dropStash(move);
    }
}

void Manager::finishMove(Move* move, bool failed, bool copied)
{
    // The item and the doid are copied, because finishStash() deletes the move.
    const SceneDobItem item = move->item();
    const u64 doid = move->doid();
    moves_.remove(move);
    // The directory is updated before the next request for the doid may start.
    finishMoveDobToUuDobDirDoid(item, doid, failed, copied);
    finishStash(move);
}

void Manager::finishMoveDobToUuDobDirDoid(const SceneDobItem& item, u64 doid, bool failed, bool copied)
{
    LogWrite(sLog, 4, u"UuDobMan::finishMoveDobToUuDobDirDoid: sceneDobId %s,%d maps to doid %llu, result %d, copied %d\n",
             item.asset, static_cast<int>(item.index), static_cast<unsigned long long>(doid), failed ? 1 : 0,
             copied ? 1 : 0);
    PixDobDir* scenes = sceneDobIdDir();
    PixDobDir* doids = doidDir();
    const u64 key = sceneKey(StringId(item.asset), item.index);
    const u8* bytes = nullptr;
    Triple position;
    double radius = 0.0;
    if (scenes == nullptr || doids == nullptr || scenes->lookup(key, &position, &radius, &bytes) != 0)
        return;
    EntryData data = Data(bytes);
    // Cleared on failure as well: the scene entry stays, and a later full check may resolve it and
    // try again.
    data.moving = 0;
    Store(scenes, key, data);
    if (failed) {
        LogWrite(sLog, 3, u"UuDobMan::finishMoveDobToUuDobDirDoid: sceneDobId %s,%d maps to doid %llu, copy failed\n",
                 item.asset, static_cast<int>(item.index), static_cast<unsigned long long>(doid));
        return;
    }
    scenes->remove(key);
    u8 slot[UuDobSlotSize];
    UuDobDirEntry record{};
    // The slot is read back so that the fields that are not kept in memory return to the file
    // unchanged.
    if (file_.readSlot(data.fileIndex, slot) < UuDobSlotSize || !UuDobDecodeSlot(slot, UuDobSlotSize, &record))
        return;
    // For a new doid the entry keeps its place, radius and slot; just its key and the type in the
    // file change. The next load then finds a doid and has nothing to resolve.
    if (doids->lookup(doid, nullptr, nullptr, nullptr) != 0) {
        doids->update(doid, position, radius);
        Store(doids, doid, data);
        record.doidOrSceneDobId.type = UuDobEntryDoid;
        record.doidOrSceneDobId.doid = doid;
        writeEntry(data.fileIndex, record);
        // Lets the dob appear with the next check even when the pilot does not move.
        forceVisibilityCheck_ = true;
    } else {
        // The doid has an entry of its own already. This slot is marked inactive, so that the doid
        // does not end up with two.
        record.doidOrSceneDobId.type = UuDobEntryInactive;
        file_.writeSlot(data.fileIndex, record);
    }
}

}  // namespace

UuDobMan* NewUuDobMan()
{
    FidSystemScope system;
    return ZAMTA_NEW(Manager)();
}
