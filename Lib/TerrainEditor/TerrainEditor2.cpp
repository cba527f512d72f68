/*
 * Keeps the terrain edit sessions known by id, loads them from session files, saves them back and
 * passes deploy requests on to them. startOperating opens the file system and scans the session
 * folder; each listed file that is new or has changed goes through loadSession and onReadComplete
 * into sessions_, and a timer event can start the next scan. Each session joins an edit tree to a
 * deployment, and its startOperating decides whether the tree is registered with the terrain
 * database. The nested Face and Service classes open a FidInnerScope on their owner and forward
 * calls to it. File requests rely on their callbacks arriving inside startRequest, so the state
 * for a load or save sits in plain members.
 */
#include "TerrainEditor/TerrainEditor2.h"

#include "TerrainEditor/TerrainEditTools.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Dira/PixDiraAdmin.h"
#include "Dira/StackDiraIterator.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "TerrainDb/BwTerrainDb.h"
#include "Tbuf/PoTbufChain.h"
#include "Tfs/PoStdioTfsFileSystem.h"
#include "TimeApi/TimeClock.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>

namespace {

LogFacilityHandle sLog(u"TerrainEditor");

// Delay between the end of one folder listing and the next scan, when periodic scanning is
// switched on.
constexpr double ScanInterval = 10.0;
constexpr double FailedLoadRescan = 3.0;
// Number of leading characters cut from a listed path to leave the bare file name. It has to agree
// with the folder prefix that listed names carry, or no id can be parsed from them.
constexpr size_t FolderLength = 32;

// Widens byte by byte without decoding, so it suits ASCII text only, such as the session file
// names built in saveEditSession.
std::u16string Utf16(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

}  // namespace

TerrainEditSession2::TerrainEditSession2(TerrainEditor2* editor, PixTerrainDb* db, const TerrainBlockAddr& addr, u64 id)
    : editor_(editor), tree_(db, addr, id), deployment_(editor, this, db)
{
}

// The deployment is reset first, while the tree and the editor pointer it was built with are still
// usable; then the tree's blocks leave the terrain database before the tree itself is destroyed.
TerrainEditSession2::~TerrainEditSession2()
{
    deployment_.reset();
    tree_.unregisterAll();
}

// Called by the editor once the session is in its map. A new session turns local and is registered
// in the same call; a session whose file gave it any other status stays unregistered.
void TerrainEditSession2::startOperating()
{
    PixEnvironment* env = editor_ != nullptr ? editor_->environment() : nullptr;
    // The factory comes from the editor's environment as it is at this moment. A session started
    // before the environment is set gets a null factory.
    deployment_.setAvManClientFactory(env != nullptr ? GetAvManClientFactory(env) : nullptr);
    deployment_.reset();
    // This test must come before the next one, which relies on the status just set to register a
    // new session.
    if (status_ == EditSessionNew)
        status_ = EditSessionLocal;
    if (status_ == EditSessionLocal)
        tree_.registerAll();
}

void TerrainEditSession2::stopOperating()
{
    tree_.unregisterAll();
}

void TerrainEditSession2::deploy(u64 zivozAddr)
{
    deployment_.deploy(zivozAddr);
}

void TerrainEditSession2::undeploy(u64 zivozAddr)
{
    deployment_.undeploy(zivozAddr);
}

// Fills the tree and the status from a file's bytes. The status passes through a local that starts
// at the current value, so a reader that does not set it leaves the session's status as it was.
bool TerrainEditSession2::readFile(const u8* data, size_t length)
{
    uint32_t status = status_;
    const bool ok = ReadTerrainEditSession(data, length, &tree_, &status);
    status_ = status;
    return ok;
}

bool TerrainEditSession2::fileImage(std::vector<u8>* out) const
{
    return WriteTerrainEditSession(tree_, status_, saveRegion_, out);
}

// Returns null on success and otherwise the error text, which is how Report tells the two outcomes
// apart.
const char16_t* TerrainEditSession2::importHeightmap(const char16_t* path, int32_t lowHeight, int32_t highHeight,
                                                     const TerrainBlockAddr& first, int columns, int rows)
{
    return TerrainImportFile(&tree_, editor_, path, TerrainImportMode::Heightmap, lowHeight, highHeight, first,
                             columns, rows);
}

// Shares the importer with importHeightmap; the two zeros fill the height range parameters, for
// which this call has no values.
const char16_t* TerrainEditSession2::importFloraMap(const char16_t* path, const TerrainBlockAddr& first, int columns,
                                                    int rows)
{
    return TerrainImportFile(&tree_, editor_, path, TerrainImportMode::FloraMap, 0, 0, first, columns, rows);
}

// Dereferences db at once, so it must not be null. Both forms are kept: the object for looking up
// blocks, the interface for the sessions' trees and the flora queries.
TerrainEditor2::TerrainEditor2(PoxTerrainDb* db) : dbObject_(db), db_(db->terrainDb()) {}

// A pending timer event holds a pointer to this editor, so it is taken off the queue before the
// editor goes away.
TerrainEditor2::~TerrainEditor2()
{
    stopOperating();
    if (eventId_ != EventIdNull && eventQueue_ != nullptr)
        eventQueue_->removeEvent(eventId_);
}

void TerrainEditor2::startOperating(const std::u16string& root)
{
    root_ = root;
    fs_ = NewStdioTfsFileSystem();
    fs_->tfsFileSystem()->setRoot(root_.c_str());
    eventId_ = EventIdNull;
    pendingScans_ = 0;
    scan();
}

// Loaded sessions stay in memory. With fs_ null, scan does nothing and saveEditSession gives up
// before writing.
void TerrainEditor2::stopOperating()
{
    if (fs_ != nullptr) {
        fs_->deleteMe();
        fs_ = nullptr;
    }
}

// Starts one listing of the session folder; the results arrive in onTfsDirListPartial.
// pendingScans_ counts listings under way, so that only the last one to finish schedules the next
// periodic scan.
void TerrainEditor2::scan()
{
    if (fs_ == nullptr)
        return;
    ++pendingScans_;
    dirList_ = fs_->tfsFileSystem()->newTfsDirListRequest(__FILE__, __LINE__);
    dirList_->setName(SessionFolder);
    dirList_->setStatFiles(true);
    dirList_->setUser(this);
    dirList_->request()->startRequest();
}

// At most one timer event is pending, and the first request wins. If a failed load has asked for
// 3.0, the request for 10.0 at the end of the same listing returns at once and the retry comes
// after 3.0. Without an environment or an event queue there is no rescan.
void TerrainEditor2::scheduleRescan(double delay)
{
    if (eventId_ != EventIdNull || env_ == nullptr)
        return;
    eventQueue_ = static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName));
    if (eventQueue_ != nullptr)
        eventId_ = eventQueue_->addEventWithDelay(this, delay);
}

void TerrainEditor2::onEvent(unsigned)
{
    // Cleared before scanning, because scheduleRescan refuses to add an event while an id is set
    // and the scan may want to schedule the next one.
    eventId_ = EventIdNull;
    scan();
}

// Receives the listing in batches; a batch with count 0 marks its end.
void TerrainEditor2::onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry* entries, u32 count)
{
    if (count == 0) {
        dirList_ = nullptr;
        if (--pendingScans_ == 0 && env_ != nullptr &&
            EnvIntegerVariable(env_, GetStringId(u"terrainEditorScanForChanges"), 0) != 0)
            scheduleRescan(ScanInterval);
        return;
    }
    for (u32 i = 0; i < count; ++i) {
        const TfsDirectoryEntry& e = entries[i];
        if (e.hasStat && e.stat.isDir)
            continue;
        const std::u16string path = e.name;
        const std::u16string name = path.size() > FolderLength ? path.substr(FolderLength) : path;
        u64 id = 0;
        if (!TerrainSessionIdFromFileName(name.c_str(), &id))
            continue;
        // A session not in memory is loaded whatever time is recorded, so a failed load is tried
        // again on the next scan. One in memory is reloaded only if its recorded time is non-zero
        // and older than the file's: recorded 100 and listed 150 reloads, listed 100 does not.
        // Time 0, set for sessions created or saved here, keeps the copy in memory from being
        // replaced.
        const auto known = fileTimes_.find(id);
        const bool load = sessions_.count(id) == 0 ||
                          (known != fileTimes_.end() && known->second != 0 && known->second < e.stat.modificationTime);
        if (!load)
            continue;
        ZLOG(sLog, 4, u"Found edit session %s\n", name.c_str());
        // Recorded before the load, so the same version of the file is not loaded again on the
        // next scan once its session is in memory.
        fileTimes_[id] = e.stat.modificationTime;
        loadSession(path, id);
    }
}

void TerrainEditor2::onTfsDirListError(PixTfsDirListRequest*, const WChar*)
{
    ZLOG(sLog, 4, u"Could not find edit session directory\n");
    dirList_ = nullptr;
}

// Handles one file at a time: loadingId_ tells onReadComplete which session the bytes belong to,
// and loaded_ reports back whether it ran. A read error leaves loaded_ false, which leads to an
// early rescan.
void TerrainEditor2::loadSession(const std::u16string& path, u64 id)
{
    // The stdio file system answers inside startRequest: the bytes arrive in onReadComplete.
    PiTfsFile* file = fs_->tfsFileSystem()->newFile(__FILE__, __LINE__);
    file->setName(path.c_str());
    file->setFileUser(this);
    loadingId_ = id;
    loaded_ = false;
    file->newReadRequest(TfsReadModeAtomic)->startRequest();
    if (!loaded_) {
        ZLOG(sLog, 3, u"TerrainEditor2::loadSession: error loading session\n");
        scheduleRescan(FailedLoadRescan);
    }
}

// Builds a fresh session from the bytes and puts it in the map, replacing any earlier one with the
// same id together with its edits and undo history. The data chain and the file are both released
// here; a null chain counts as an empty file.
void TerrainEditor2::onReadComplete(PiTfsFile* file, u32, PoTbufChain* data)
{
    std::vector<u8> bytes(data != nullptr ? data->chainLength() : 0);
    if (!bytes.empty())
        data->copyChainData(0, bytes.data(), u32(bytes.size()));
    if (data != nullptr)
        TbufChainDelete(data, __FILE__, __LINE__);
    file->releaseTfsFile();
    auto session = std::make_unique<TerrainEditSession2>(this, db_, TerrainBlockAddr{0, 0, 0xFFFF, 6}, loadingId_);
    session->readFile(bytes.data(), bytes.size());
    TerrainEditSession2* s = session.get();
    // The assignment below destroys the session being replaced, so savable_ must not go on
    // pointing at it.
    if (savable_ != nullptr && sessions_.count(loadingId_) && sessions_[loadingId_].get() == savable_)
        savable_ = nullptr;
    // The replaced session unregisters its blocks as it is destroyed here, before the new one
    // registers its own in startOperating.
    sessions_[loadingId_] = std::move(session);
    s->startOperating();
    loaded_ = true;
}

// Only logs and releases the file. loaded_ stays false, and loadSession schedules the retry from
// that.
void TerrainEditor2::onReadError(PiTfsFile* file, u32, TfsResult, const WChar* details)
{
    ZLOG(sLog, 3, u"TerrainEditor2::onReadError: error, %s\n", details != nullptr ? details : u"");
    file->releaseTfsFile();
}

TerrainEditSession2* TerrainEditor2::editSession(u64 id)
{
    const auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : it->second.get();
}

// The id is the clock's time in thirtieths, cut to an integer: a time of 100.5 gives 3015, and a
// second session made at that same time gets 3016.
TerrainEditSession2* TerrainEditor2::newEditSession(const TerrainBlockAddr& addr)
{
    PiTimeClock* clock = clock_ != nullptr ? clock_ : PlatformDefaultTimeClock();
    u64 id = static_cast<u64>(clock->time() * 30.0);
    // An id in use takes the next free one (the earlier session is kept).
    while (sessions_.count(id) != 0)
        ++id;
    auto session = std::make_unique<TerrainEditSession2>(this, db_, addr, id);
    TerrainEditSession2* s = session.get();
    sessions_[id] = std::move(session);
    // Zero marks the session as made here, so a scan that finds a file with this id does not
    // replace it.
    fileTimes_[id] = 0;
    s->startOperating();
    return s;
}

// Besides answering, it remembers the session. Only with savable_ set does a completed write go on
// to copy the file to the source, so this call has to come before saveEditSession for that copy to
// happen.
bool TerrainEditor2::canSaveEditSession(TerrainEditSession2* session)
{
    if (!TerrainCanSaveSession(rootUtf8(), session->id()))
        return false;
    savable_ = session;
    savableId_ = session->id();
    return true;
}

// Writes the session's image to its file. The approval from canSaveEditSession is used up whether
// or not the save succeeds, so each save that should reach the source needs a new check.
void TerrainEditor2::saveEditSession(TerrainEditSession2* session)
{
    std::vector<u8> image;
    if (fs_ == nullptr || !session->fileImage(&image)) {
        savable_ = nullptr;
        return;
    }
    const std::u16string path = std::u16string(SessionFolder) + Utf16(TerrainSessionFileName(session->id()));
    // From here on the copy in memory takes precedence, and the new modification time that the
    // write gives the file does not cause a reload.
    fileTimes_[session->id()] = 0;
    PoTbufChain* chain = MakeTbufChain(0, __FILE__, __LINE__);
    // Copies the image in pieces of at most 1024 bytes: 2500 bytes become 1024, 1024 and 452. An
    // empty image leaves the chain empty.
    for (size_t at = 0; at < image.size();) {
        const u32 n = u32(std::min<size_t>(image.size() - at, 1024));
        std::copy_n(image.data() + at, n, chain->extend(n, __FILE__, __LINE__));
        at += n;
    }
    fs_->tfsFileSystem()->setRoot(root_.c_str());
    PiTfsFile* file = fs_->tfsFileSystem()->newFile(__FILE__, __LINE__);
    file->setName(path.c_str());
    file->setFileUser(this);
    // Both write callbacks clear this flag, so if it is still set after startRequest neither has
    // run and the write is reported as failed.
    writing_ = true;
    file->newWriteRequest(TfsWriteModeTruncateAndReplace, chain)->startRequest();
    if (writing_)
        ZLOG(sLog, 2, u"TerrainEditor2: could not write %s\n", path.c_str());
    writing_ = false;
    // Must wait until startRequest has returned, since onWriteComplete reads savable_ during that
    // call.
    savable_ = nullptr;
}

void TerrainEditor2::onWriteComplete(PiTfsFile* file)
{
    writing_ = false;
    file->releaseTfsFile();
    // The copy to the source is made from the written file, so it follows only a successful write
    // and only for a save that was approved beforehand.
    if (savable_ != nullptr)
        TerrainCopySessionToSource(rootUtf8(), savableId_);
}

void TerrainEditor2::onWriteError(PiTfsFile* file, u32, TfsResult, const WChar* details)
{
    writing_ = false;
    ZLOG(sLog, 2, u"TerrainEditor2: could not write %s: %s\n", file->fileName() != nullptr ? file->fileName() : u"",
         details != nullptr ? details : u"");
    file->releaseTfsFile();
}

// Lists sessions on one cube face whose block meets a rectangle given in samples at the given
// level. It stops when out is full, so a count equal to capacity can mean that more sessions
// match.
void TerrainEditor2::editSessionsInRegion(int level, int32_t x0, int32_t y0, int32_t width, int32_t height,
                                          int maxLevel, int cubeFace, TerrainEditSessionSummary* out, int capacity,
                                          int* count)
{
    int n = 0;
    for (auto it = sessions_.begin(); it != sessions_.end() && n < capacity; ++it) {
        const TerrainBlockAddr& a = it->second->blockAddr();
        if (a.face != cubeFace || a.level > maxLevel)
            continue;
        // A block spans 16 samples a side at its own level. The sums are done in 64 bits so that
        // the end of the block does not overflow.
        int64_t sx0 = int64_t(a.x) * 16, sx1 = (int64_t(a.x) + 1) * 16;
        int64_t sy0 = int64_t(a.y) * 16, sy1 = (int64_t(a.y) + 1) * 16;
        // Brings the block's edges to the requested level, where each level doubles the
        // resolution. Block x 3 at level 5 spans 48 to 64; at level 7 that is 192 to 256, at level
        // 4 it is 24 to 32. The limits on d keep the shift counts below 64, beyond which a shift
        // is undefined.
        const int d = level - int(a.level);
        for (int64_t* v : {&sx0, &sx1, &sy0, &sy1})
            *v = d >= 0 ? *v * (int64_t(1) << std::min(d, 32)) : *v >> std::min(-d, 62);
        // The comparisons are strict, so a block that only touches the rectangle is listed too:
        // one ending at 256 matches a region that starts at 256.
        if (sx1 < x0 || sx0 > int64_t(x0) + width || sy1 < y0 || sy0 > int64_t(y0) + height)
            continue;
        out[n++] = TerrainEditSessionSummary{a, 1, 1, it->first, it->second->status()};
    }
    *count = n;
}

// Yields ASCII only: each UTF-16 unit from 0x80 up becomes one question mark, so a surrogate pair
// gives two.
std::string TerrainEditor2::rootUtf8() const
{
    std::string r;
    for (char16_t c : root_)
        r += c < 0x80 ? char(c) : '?';
    return r;
}

// Fills 16 by 16 pixels for each block of the area from the terrain database. Pixels of blocks
// that the database does not find keep what the caller put there, so the rasters should be filled
// beforehand if that matters.
void TerrainEditor2::copyTerrainSamples(const TerrainBlockAddr& first, int columns, int rows, GrasterDesc* heights,
                                        GrasterDesc* attributes)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            TerrainBlockView view;
            if (!dbObject_->findBlock({first.x + c, first.y + r, first.level, first.face}, &view))
                continue;
            for (int j = 0; j < 16; ++j)
                for (int i = 0; i < 16; ++i) {
                    // The view's rows are 19 samples wide, with one border sample before the
                    // block's own 16 and two after; the same single offset applies to rows. Sample
                    // (0, 0) is therefore at index 20 and sample (15, 15) at 16 x 19 + 16 = 320.
                    const int k = (j + 1) * 19 + (i + 1);
                    *reinterpret_cast<TerrainHeight*>(heights->pixel(c * 16 + i, r * 16 + j)) = view.heights[k];
                    *reinterpret_cast<TerrainAttrId*>(attributes->pixel(c * 16 + i, r * 16 + j)) = view.attributes[k];
                }
        }
}

int TerrainEditor2::floraCount()
{
    return db_->floraCount();
}

uint32_t TerrainEditor2::floraNominalColor(int index)
{
    return db_->floraNominalColor(index);
}

// --- Deployment ----------------------------------------------------------------------------------

u64 TerrainEditor2::zivozAddr(const char16_t* operation)
{
    if (loginDoid_ == 0) {
        ZLOG(sLog, 2, u"TerrainEditor2::%s: error, no login doid\n", operation);
        return 0;
    }
    // Being static, the name is looked up on the first call that gets this far and reused
    // afterwards.
    static const StringId hostManName = GetStringId(u"hostMan");
    // Each step passes null on to the next, so a missing environment, host manager, record manager
    // or record all end as address 0 and the one message below.
    auto* hostMan = env_ != nullptr ? static_cast<PixHostMan*>(env_->variable(hostManName)) : nullptr;
    PixDiraMan* diras = hostMan != nullptr ? hostMan->diraMan() : nullptr;
    PixDiraAdmin* record = diras != nullptr ? diras->diraAdmin(loginDoid_) : nullptr;
    const u64 addr = record != nullptr ? record->sobHostAddress() : 0;
    if (addr == 0)
        ZLOG(sLog, 2, u"TerrainEditor2::%s: error, zivozAddr is HostAddrNull\n", operation);
    return addr;
}

// The address is resolved before the session is looked up, so without a login the log names that
// problem even when the id is unknown too. Either failure leaves the session untouched.
void TerrainEditor2::deployEditSessionWithId(u64 id)
{
    const u64 addr = zivozAddr(u"deployEditSessionWithId");
    if (addr == 0)
        return;
    TerrainEditSession2* session = editSession(id);
    if (session == nullptr) {
        ZLOG(sLog, 2, u"TerrainEditor2::deployEditSessionWithId: no session %llu\n", static_cast<unsigned long long>(id));
        return;
    }
    session->deploy(addr);
}

void TerrainEditor2::undeployEditSessionWithId(u64 id)
{
    const u64 addr = zivozAddr(u"undeployEditSessionWithId");
    if (addr == 0)
        return;
    TerrainEditSession2* session = editSession(id);
    if (session == nullptr) {
        ZLOG(sLog, 2, u"TerrainEditor2::undeployEditSessionWithId: no session %llu\n",
             static_cast<unsigned long long>(id));
        return;
    }
    session->undeploy(addr);
}

// Erasing the map entry destroys the session, so the caller's pointer is dead afterwards. A
// pointer that is not in the map deletes nothing.
void TerrainEditor2::releaseSession(TerrainEditSession2* session)
{
    if (savable_ == session)
        savable_ = nullptr;
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        if (it->second.get() == session) {
            // Erasing invalidates the iterator, so the loop must be left straight away.
            sessions_.erase(it);
            return;
        }
    }
}

// --- The session's face --------------------------------------------------------------------------

TerrainEditSession2* TerrainEditSession2::fromFace(PixTerrainEditSession* face)
{
    // The cast is unchecked: the pointer must be null or come from a session's own face().
    return face != nullptr ? static_cast<Face*>(face)->owner_ : nullptr;
}

TerrainBlockAddr TerrainEditSession2::Face::blockAddr()
{
    FidInnerScope inside(owner_);
    return owner_->blockAddr();
}

u32 TerrainEditSession2::Face::status()
{
    FidInnerScope inside(owner_);
    return owner_->status();
}

// Combines two sources: heights and attributes come from the terrain database through the editor,
// levels and counts from the session's edit tree. The samples are copied only if both rasters are
// given, so passing just one leaves it unfilled.
void TerrainEditSession2::Face::editInfo(const TerrainBlockAddr& first, int columns, int rows, GrasterDesc* levels,
                                         GrasterDesc* counts, GrasterDesc* heights, GrasterDesc* attributes)
{
    FidInnerScope inside(owner_);
    if (heights != nullptr && attributes != nullptr && owner_->editor() != nullptr)
        owner_->editor()->copyTerrainSamples(first, columns, rows, heights, attributes);
    owner_->tree().editInfo(first, columns, rows, levels, counts);
}

void TerrainEditSession2::Face::applyEdits(const TerrainBlockAddr& first, int columns, int rows,
                                           const GrasterDesc& flags, const GrasterDesc& heights,
                                           const GrasterDesc& attributes)
{
    FidInnerScope inside(owner_);
    owner_->tree().applyEdits(first, columns, rows, flags, heights, attributes);
}

void TerrainEditSession2::Face::eraseEdits(const TerrainBlockAddr& first, int columns, int rows,
                                           const GrasterDesc& flags)
{
    FidInnerScope inside(owner_);
    owner_->tree().eraseEdits(first, columns, rows, flags);
}

namespace {

// Tells the listener how an import ended, a null message meaning success. Without a listener the
// result is dropped.
void Report(PixTerrainImportListener* listener, PixTerrainEditSession* session, const char16_t* message)
{
    if (listener == nullptr)
        return;
    if (message == nullptr)
        listener->onImportComplete(session);
    else
        listener->onImportError(session, message);
}

}  // namespace

// The import has finished by the time this returns. The inner braces close the scope before
// Report, so the listener is called outside it and may call back into the session.
void TerrainEditSession2::Face::importHeightmap(const StringId& path, s32 lowHeight, s32 highHeight,
                                                const TerrainBlockAddr& first, int columns, int rows,
                                                PixTerrainImportListener* listener)
{
    const char16_t* message = nullptr;
    {
        FidInnerScope inside(owner_);
        message = owner_->importHeightmap(path.chars() != nullptr ? path.chars() : u"", lowHeight, highHeight, first,
                                          columns, rows);
    }
    Report(listener, this, message);
}

void TerrainEditSession2::Face::importFloraMap(const StringId& path, const TerrainBlockAddr& first, int columns,
                                               int rows, PixTerrainImportListener* listener)
{
    const char16_t* message = nullptr;
    {
        FidInnerScope inside(owner_);
        message = owner_->importFloraMap(path.chars() != nullptr ? path.chars() : u"", first, columns, rows);
    }
    Report(listener, this, message);
}

u64 TerrainEditSession2::Face::id()
{
    FidInnerScope inside(owner_);
    return owner_->id();
}

bool TerrainEditSession2::Face::canUndo()
{
    FidInnerScope inside(owner_);
    return owner_->tree().canUndo();
}

bool TerrainEditSession2::Face::canRedo()
{
    FidInnerScope inside(owner_);
    return owner_->tree().canRedo();
}

void TerrainEditSession2::Face::newUndoPoint()
{
    FidInnerScope inside(owner_);
    owner_->tree().newUndoPoint();
}

void TerrainEditSession2::Face::undo()
{
    FidInnerScope inside(owner_);
    owner_->tree().undo();
}

void TerrainEditSession2::Face::redo()
{
    FidInnerScope inside(owner_);
    owner_->tree().redo();
}

void TerrainEditSession2::Face::editCounts(u32* blockCount, u32* fineSampleCount)
{
    FidInnerScope inside(owner_);
    *blockCount = owner_->tree().blockCount();
    *fineSampleCount = owner_->tree().fineSampleCount();
}

// Ends the session's life, and the face must not be used afterwards. A session with an editor is
// destroyed through the editor's map, which owns it; one without an editor must have been
// allocated with new.
void TerrainEditSession2::Face::release()
{
    TerrainEditSession2* session = owner_;
    {
        // The braces end this scope before the session it was built on is destroyed below.
        FidInnerScope inside(session);
        session->deployment_.reset();
    }
    if (session->editor_ != nullptr)
        session->editor_->releaseSession(session);
    else
        delete session;
}

void TerrainEditSession2::Face::setSaveRegion(s32 xmin, s32 ymin, s32 xmax, s32 ymax)
{
    FidInnerScope inside(owner_);
    owner_->setSaveRegion(xmin, ymin, xmax, ymax);
}

// --- The editor's face ---------------------------------------------------------------------------

void TerrainEditor2::Face::copyTerrainSamples(const TerrainBlockAddr& first, int columns, int rows,
                                              GrasterDesc* heights, GrasterDesc* attributes)
{
    FidInnerScope inside(owner_);
    owner_->copyTerrainSamples(first, columns, rows, heights, attributes);
}

// The returned face belongs to a session the editor owns. It stops being valid when the session is
// released, or when a scan replaces it with a newer file.
PixTerrainEditSession* TerrainEditor2::Face::editSession(u64 id)
{
    FidInnerScope inside(owner_);
    TerrainEditSession2* s = owner_->editSession(id);
    return s != nullptr ? s->face() : nullptr;
}

PixTerrainEditSession* TerrainEditor2::Face::newEditSession(const TerrainBlockAddr& addr)
{
    FidInnerScope inside(owner_);
    TerrainEditSession2* s = owner_->newEditSession(addr);
    return s != nullptr ? s->face() : nullptr;
}

bool TerrainEditor2::Face::canSaveEditSession(PixTerrainEditSession* session)
{
    FidInnerScope inside(owner_);
    TerrainEditSession2* s = TerrainEditSession2::fromFace(session);
    return s != nullptr && owner_->canSaveEditSession(s);
}

void TerrainEditor2::Face::saveEditSession(PixTerrainEditSession* session)
{
    FidInnerScope inside(owner_);
    if (TerrainEditSession2* s = TerrainEditSession2::fromFace(session))
        owner_->saveEditSession(s);
}

void TerrainEditor2::Face::clearSaveCheck()
{
    FidInnerScope inside(owner_);
    owner_->clearSaveCheck();
}

void TerrainEditor2::Face::deployEditSessionWithId(u64 id)
{
    FidInnerScope inside(owner_);
    owner_->deployEditSessionWithId(id);
}

void TerrainEditor2::Face::undeployEditSessionWithId(u64 id)
{
    FidInnerScope inside(owner_);
    owner_->undeployEditSessionWithId(id);
}

// Returns the session object itself rather than its face, so the result must not be cast to
// PixTerrainEditSession.
void* TerrainEditor2::Face::editSessionObject(u64 id)
{
    FidInnerScope inside(owner_);
    return owner_->editSession(id);
}

void TerrainEditor2::Face::editSessionsInRegion(int level, s32 x0, s32 y0, s32 width, s32 height, int maxLevel,
                                                int cubeFace, TerrainEditSessionSummary* out, int capacity,
                                                int* count)
{
    FidInnerScope inside(owner_);
    owner_->editSessionsInRegion(level, x0, y0, width, height, maxLevel, cubeFace, out, capacity, count);
}

PixTerrainDb* TerrainEditor2::Face::terrainDb()
{
    FidInnerScope inside(owner_);
    return owner_->terrainDb();
}

// --- The service face ----------------------------------------------------------------------------

TerrainEditor2* TerrainEditor2::fromService(PixTerrainEditorService* service)
{
    return service != nullptr ? static_cast<Service*>(service)->owner_ : nullptr;
}

// The caller holds only the service face and has to end the editor through EndTerrainEditor2,
// which finds the real object behind the face and deletes it. Null is accepted there and does
// nothing.
PixTerrainEditorService* NewTerrainEditor2(PoxTerrainDb* db)
{
    return (new TerrainEditor2(db))->service();
}

void EndTerrainEditor2(PixTerrainEditorService* service)
{
    delete TerrainEditor2::fromService(service);
}

void TerrainEditor2::Service::setLoginDoid(u64 doid)
{
    FidInnerScope inside(owner_);
    owner_->setLoginDoid(doid);
}

// Belongs before startOperating: the first scan already starts the sessions it loads, which take
// their client factory from the environment, and rescans are scheduled only when one is set.
void TerrainEditor2::Service::setEnvironment(PixEnvironment* env)
{
    FidInnerScope inside(owner_);
    owner_->setEnvironment(env);
}

void TerrainEditor2::Service::startOperating()
{
    FidInnerScope inside(owner_);
    const WChar* root = ZamtaRootPath();
    owner_->startOperating(root != nullptr ? root : u"");
}

void TerrainEditor2::Service::stopOperating()
{
    FidInnerScope inside(owner_);
    owner_->stopOperating();
}
