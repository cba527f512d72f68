// The sector map's cache file: loading, saving, queued file operations, the load retry and the
// whole-map update.
#include "Sec/SimpleSectorMapImpl.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "LogApi/Log.h"
#include "Sec/SecHostIds.h"
#include "SysStat/PixSysStat.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Loads and saves the sector map's cache file with one file request at a time. file_ is set while
// a request runs; a load or save asked for meanwhile is noted in queuedLoad_ or queuedSave_ and
// started by runQueuedOperation from the completion callbacks. Data that was read passes the size
// checks of loadFromChain, goes to a loader chosen by format version in loadFromData, and is then
// written back. Saving turns the tree into bytes in extractMapAsBinaryTbufChain, which keeps a
// copy in serialized_ until dropSerialized is called. workingVersion_ follows the header's version
// after a load or after a write begun by saveMap.
static LogFacilityHandle sLog(u"Sec");

namespace {

// Wait before the next load attempt, both after a failed read and while nobody is interested in
// the map.
constexpr double RetrySeconds = 5.0;
// Three bytes of x, three of y, one of level and four sector ids. loadBinaryNodes and
// extractMapAsBinaryTbufChain must agree on this layout.
constexpr u32 NodeEntryBytes = 11;
// Larger cache files are refused and the map kept.
constexpr u32 MaxMapBytes = 4u << 20;
// Written between the text header and the node entries. The last two bytes are the mark that
// loadBinaryNodes searches for.
const u8 Separator[4] = {0x0D, 0x0A, 0xFD, 0xFC};

void RecordVersion(u32 version)
{
    if (PixSysStatValues* stats = GetSysStatValues())
        stats->addValue("AASecMapVersion", double(version));
}

}  // namespace

// --- File requests ----------------------------------------------------------------------------

PiTfsFile* SimpleSectorMap::makeFile()
{
    PiTfsFile* file = fs_->newFile(__FILE__, __LINE__);
    file->setFileUser(this);
    file->setName(SectorMapCacheFileName);
    file->setAuthDoid(1);
    return file;
}

// Ends the current request and makes the map idle again. The members are cleared before the
// release, so code reached from the release already sees no request.
void SimpleSectorMap::releaseFile()
{
    if (file_) {
        PiTfsFile* file = file_;
        file_ = nullptr;
        fileRequest_ = nullptr;
        file->releaseTfsFile();
    }
}

// Keeps at most one retry pending, and does nothing without an event queue.
void SimpleSectorMap::scheduleRetry()
{
    if (queue_ && retryEvent_ == 0) {
        const unsigned id = queue_->addEventWithDelay(this, RetrySeconds);
        // Stored as id + 1 so that 0 can mean "no retry" even if the queue hands out id 0: that
        // one is kept as 1, and cancelRetry removes 1 - 1 = 0.
        retryEvent_ = id == EventIdNull ? 0 : id + 1;
    }
}

void SimpleSectorMap::cancelRetry()
{
    if (retryEvent_ != 0 && queue_)
        queue_->removeEvent(retryEvent_ - 1);
    retryEvent_ = 0;
}

void SimpleSectorMap::onEvent(unsigned)
{
    // The event has fired, so it is forgotten first; otherwise cancelRetry in loadSectorMap would
    // try to remove it from the queue.
    retryEvent_ = 0;
    loadSectorMap();
}

// Starts an asynchronous read of the cache file, or puts it off if a request is running or nobody
// wants the map. The data arrives in onReadComplete, a failure in onReadError.
void SimpleSectorMap::loadSectorMap()
{
    ZLOG(sLog, 4, u"SimpleSectorMap::loadSectorMap\n");
    queuedLoad_ = false;
    // This attempt takes the place of a waiting retry, which would otherwise read the file a
    // second time.
    cancelRetry();
    if (file_) {
        queuedLoad_ = true;
        return;
    }
    if (!fs_)
        return;
    // The interest object is looked up once and then kept. If none was found, interest_ stays null
    // and the check below lets the load go ahead.
    if (!interestLooked_) {
        interestLooked_ = true;
        if (env_)
            interest_ = static_cast<PixSectorMapInterest*>(env_->variable(StringId(u"sectorMapUpdateControl")));
    }
    if (interest_ && interest_->interestCount() == 0) {
        ZLOG(sLog, 4, u"not trying to load Sector Map from file %s since there are no interested parties\n",
             SectorMapCacheFileName);
        // With nobody interested, the same question is asked again every five seconds until the
        // count is no longer zero.
        scheduleRetry();
        return;
    }
    loading_ = true;
    ZLOG(sLog, 4, u"Trying to load Sector Map from file %s\n", SectorMapCacheFileName);
    file_ = makeFile();
    file_->setCacheTimeout(TfsCacheTimeoutInfinity);
    fileRequest_ = file_->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity);
    fileRequest_->startRequest();
}

void SimpleSectorMap::reloadFromCache()
{
    // The read asks for an infinite cache timeout, so a cached copy would not expire by itself; it
    // is dropped to make the load fetch the file again.
    if (fs_)
        fs_->cacheInvalidate(SectorMapCacheFileName);
    loadSectorMap();
}

void SimpleSectorMap::onReadComplete(PiTfsFile*, u32, PoTbufChain* data)
{
    lockNotify();
    loading_ = false;
    // Must precede loadFromChain, whose closing saveSectorMap would find file_ still set and
    // merely queue the write.
    releaseFile();
    ZLOG(sLog, 4, u"Loaded data for Sector Map from file %s, clearing current map\n", SectorMapCacheFileName);
    loadFromChain(data);
    // The chain handed to this callback is deleted here; loadFromChain just copies from it.
    TbufChainDelete(data, __FILE__, __LINE__);
    runQueuedOperation();
    unlockNotify();
}

void SimpleSectorMap::onReadError(PiTfsFile* file, u32, TfsResult, const WChar* details)
{
    // The file name is taken from the file object, so the message comes before releaseFile.
    ZLOG(sLog, 3, u"SimpleSectorMap: Couldn't read cached sector map file '%s': %s\n",
         file && file->fileName() ? file->fileName() : u"(null)", details ? details : u"");
    loading_ = false;
    releaseFile();
    // The retry is scheduled before queued work runs. A queued load then finds it pending and is
    // dropped in its favour, instead of reading the file again at once.
    scheduleRetry();
    runQueuedOperation();
}

void SimpleSectorMap::onWriteComplete(PiTfsFile*)
{
    releaseFile();
    ZLOG(sLog, 4, u"Saved Sector Map to file %s\n", SectorMapCacheFileName);
    // Only a write begun by saveMap carries a new version to adopt. A save that follows a load
    // finds workingVersion_ already set by loadFromChain.
    if (writing_) {
        workingVersion_ = header_.versionNumber;
        RecordVersion(workingVersion_);
        writing_ = false;
        ZLOG(sLog, 4, u"resetting writingNewMap\n");
    }
    runQueuedOperation();
}

void SimpleSectorMap::onWriteError(PiTfsFile*, u32, TfsResult, const WChar* details)
{
    ZLOG(sLog, 2, u"SimpleSectorMap: Couldn't write sector map file: %s\n", details ? details : u"");
    releaseFile();
    // Lets saveMap run again. workingVersion_ keeps its former value, while the header keeps the
    // raised number, so the next attempt gets a higher one still.
    writing_ = false;
    runQueuedOperation();
}

void SimpleSectorMap::runQueuedOperation()
{
    // A save goes before a load, because the load would replace the map that is waiting to be
    // written. If both are queued, the write's completion comes back here and takes up the load.
    if (queuedSave_) {
        ZLOG(sLog, 4, u"queuedSave_ is true; calling saveSectorMap\n");
        saveSectorMap();
    } else if (queuedLoad_) {
        if (retryEvent_ == 0) {
            ZLOG(sLog, 4, u"queuedLoad_ is true; calling loadSectorMap\n");
            loadSectorMap();
        } else {
            ZLOG(sLog, 4, u"queuedLoad_ is true with a pending retry event\n");
            queuedLoad_ = false;
        }
    }
}

// --- Loading ----------------------------------------------------------------------------------

void SimpleSectorMap::loadFromChain(PoTbufChain* chain)
{
    const u32 length = TbufChainLength(chain);
    // 4 << 20 is 4194304 bytes; a map of exactly that size is still accepted.
    if (length > MaxMapBytes) {
        ZLOG(sLog, 2, u"Sector map of %d bytes refused (at most %d); keeping the current map\n", int(length),
             int(MaxMapBytes));
        return;
    }
    std::vector<u8> data(length);
    if (length)
        chain->copyChainData(0, data.data(), length);
    SectorMapFileHeader head{};
    // This first parse serves to check the node count; loadFromData parses the header again into
    // header_. Empty data or an unreadable header is not refused here and goes on with a default
    // header.
    const unsigned used = length ? SectorMapFileHeaderPrettyParse(reinterpret_cast<const char*>(data.data()), length,
                                                                  &head)
                                 : 0;
    if (used != 0 && head.numSectorNodes > SectorMapNodeIdLimit) {
        ZLOG(sLog, 2, u"Sector map of %d nodes refused; keeping the current map\n", int(head.numSectorNodes));
        return;
    }
    resetTree();
    inUpdate_ = true;
    ZLOG(sLog, 4, u"Got data for Sector Map length is %d\n", int(length));
    loadFromData(data.data(), length);
    inUpdate_ = false;
    workingVersion_ = header_.versionNumber;
    RecordVersion(workingVersion_);
    // Writes the loaded map back, in format 4 whichever format came in.
    saveSectorMap();
}

// Fills the freshly reset tree from header and body. Format 0 has text nodes, 1 binary nodes, 3
// adds adjacency lists and 4 a host table as well. What a format lacks, or what can't be read, is
// computed from the nodes instead.
void SimpleSectorMap::loadFromData(const u8* data, u32 length)
{
    dropSerialized();
    header_ = SectorMapFileHeader{};
    const char* text = reinterpret_cast<const char*>(data);
    const u32 headLength = length ? SectorMapFileHeaderPrettyParse(text, length, &header_) : 0;
    // A failed parse may have filled some fields, so the header is set back to its defaults.
    if (headLength == 0)
        header_ = SectorMapFileHeader{};
    SectorMapFileHeader& h = header_;
    ZLOG(sLog, 4,
         u"Got header data: type %d version %d numNodes %d format %d numLocked %d numHosts %d numSectors %d\n",
         int(h.sectorMapType), int(h.versionNumber), int(h.numSectorNodes), int(h.formatVersion), int(h.numLocked),
         int(h.numHosts), int(h.numSectors));
    // A map without locked sectors gets sector 1 locked, unless it consists of exactly one node.
    if (h.numLocked == 0 && h.numSectorNodes != 1) {
        ZLOG(sLog, 3, u"Warning: sector map had no locked sectors; locking sector 1.\n");
        h.numLocked = 1;
        h.lockedSectors[0] = 1;
    }
    const u8* rest = data + headLength;
    const u32 left = length - headLength;
    bool computed = false;
    switch (h.formatVersion) {
    case 0:
        loadTextNodes(rest, left);
        computed = true;
        break;
    case 1: {
        const u32 used = loadBinaryNodes(rest, left);
        if (used < left)
            ZLOG(sLog, 3, u"tag=f6434355 Sector Map Version 1 Binary Loader: %d bytes left at end of data!\n",
                 int(left - used));
        computed = true;
        break;
    }
    case 3:
    case 4: {
        const u32 used = loadBinaryNodes(rest, left);
        u32 adjacencyUsed = 0;
        // The host table starts where the adjacency lists end. If these can't be read, that place
        // is unknown, so both adjacency and host layering are computed below.
        if (!loadAdjacency(rest + used, left - used, &adjacencyUsed)) {
            ZLOG(sLog, 2, u"Bad sector map adjacency list!\n");
            computed = true;
        } else if (h.formatVersion == 4) {
            if (!loadHostTable(rest + used + adjacencyUsed, left - used - adjacencyUsed)) {
                ZLOG(sLog, 2, u"Bad sector map host layering list!\n");
                // The adjacency lists were read well at this point, so only the layering has to be
                // rebuilt.
                buildHostLayering();
            }
        } else {
            buildHostLayering();
        }
        break;
    }
    default:
        ZLOG(sLog, 2, u"Bad sector map data: fomatVersion is %d\n", int(h.formatVersion));
        computed = true;
        break;
    }
    if (computed) {
        findAdjacentSectors();
        buildHostLayering();
    }
    verifyAllSectorsHaveHosts();
    u16 ids[255];
    // Bounded by the size of ids, whatever count the header claims.
    const int n = std::min<int>(h.numLocked, 255);
    for (int i = 0; i < n; ++i)
        ids[i] = static_cast<u16>(h.lockedSectors[i]);
    setLockedSectorListInternal(ids, n);
}

// Reads text records one after another until the header's count is reached, and returns the bytes
// used. The first record that can't be parsed ends the loop, and the nodes read before it stay in
// the map.
u32 SimpleSectorMap::loadTextNodes(const u8* data, u32 length)
{
    const u32 wanted = header_.numSectorNodes;
    u32 pos = 0, got = 0;
    if (wanted == 0)
        return 0;
    while (pos < length && got < wanted) {
        SectorMapNodeData record{};
        const unsigned n =
            SectorMapNodeDataPrettyParse(reinterpret_cast<const char*>(data + pos), length - pos, &record);
        // A parse result of 0 bytes means failure; going on would never advance pos.
        if (n == 0) {
            ZLOG(sLog, 2, u"Bad text sectormap format (version %d, at position %d)\n", int(header_.versionNumber),
                 int(pos));
            break;
        }
        pos += n;
        ++got;
        ZLOG(sLog, 6, u"Got node data: level %d x %d y %d, sectorIds[%d,%d,%d,%d]\n", int(record.level),
             int(record.x), int(record.y), int(record.sectorId[0]), int(record.sectorId[1]), int(record.sectorId[2]),
             int(record.sectorId[3]));
        SectorMapNode node;
        node.x = static_cast<int32_t>(record.x);
        node.y = static_cast<int32_t>(record.y);
        node.level = static_cast<u8>(record.level);
        for (int q = 0; q < 4; ++q)
            node.sectorId[q] = static_cast<u8>(record.sectorId[q]);
        processNodeUpdate(node, 0, false);
    }
    // Only blanks may follow the last record.
    u32 rest = pos;
    while (rest < length && (data[rest] == ' ' || data[rest] == '\n' || data[rest] == '\r' || data[rest] == '\t'))
        ++rest;
    if (got != wanted || rest < length)
        ZLOG(sLog, 3, u"Sector Map Text Loader: got %d out of %d nodes with %d bytes data left\n", int(got),
             int(wanted), int(length - pos));
    return pos;
}

// Returns how many bytes were used, which tells loadFromData where the next section begins.
u32 SimpleSectorMap::loadBinaryNodes(const u8* data, u32 length)
{
    u32 pos = 0;
    // If the mark is missing, the scan stops at the last byte, the step of two goes past the end,
    // and the test below reports it.
    while (pos + 1 < length && !(data[pos] == 0xFD && data[pos + 1] == 0xFC))
        ++pos;
    pos += 2;
    if (pos > length || length - pos <= 3) {
        ZLOG(sLog, 2, u"Sector Map Version 1 Binary Loader: bad format (cannot find start of data)\n");
        return std::min(pos, length);
    }
    u32 read = 0;
    const u32 wanted = header_.numSectorNodes;
    while (read < wanted) {
        if (pos >= length) {
            ZLOG(sLog, 2,
                 u"tag=4cbf29b3 Sector Map Version 1 Binary Loader: still looking for %d nodes when out of data!\n",
                 int(wanted - read));
            break;
        }
        if (length - pos < NodeEntryBytes) {
            ZLOG(sLog, 2, u"Sector Map Version 1 Binary Loader: bad format in data file at offset %d\n", int(pos));
            // A cut-off entry uses up the rest of the data, so no later section is read from the
            // middle of a node.
            pos = length;
            break;
        }
        const u8* e = data + pos;
        SectorMapNode node;
        // Coordinates are three bytes with the highest first: 1, 2, 3 gives 65536 + 512 + 3 =
        // 66051.
        node.x = (e[0] << 16) | (e[1] << 8) | e[2];
        node.y = (e[3] << 16) | (e[4] << 8) | e[5];
        node.level = e[6];
        for (int q = 0; q < 4; ++q)
            node.sectorId[q] = e[7 + q];
        processNodeUpdate(node, 0, false);
        pos += NodeEntryBytes;
        ++read;
    }
    return pos;
}

// Reads the adjacency lists written by extractMapAsBinaryTbufChain. consumed is set on success
// alone. A failure may leave some sectors already changed, which is why the caller then recomputes
// them all.
bool SimpleSectorMap::loadAdjacency(const u8* data, u32 length, u32* consumed)
{
    SectorMapAdjacencyHeader head{};
    unsigned used = 0;
    if (SectorMapAdjacencyHeaderDemarshal(data, length, &head, &used) != Ok) {
        ZLOG(sLog, 2, u"tag=5e4fa7dd Sector map adjacency header demarshal failed!\n");
        return false;
    }
    if (head.version != 0) {
        ZLOG(sLog, 2, u"tag=eb42b83f Bad adjacency header version!\n");
        return false;
    }
    // The section header is three bytes long, as the writer appends it; the lists follow.
    u32 pos = std::min<u32>(3, length);
    for (u32 i = 0; i < head.numSectors; ++i) {
        SectorAdjacencyList list{};
        if (SectorAdjacencyListDemarshal(data + pos, length - pos, &list, &used) != Ok) {
            ZLOG(sLog, 2, u"tag=81acd306 Sector adjacency list demarshal failed!\n");
            return false;
        }
        // Advances before the sector is checked, so a list for an unused sector is skipped without
        // losing the place of the next.
        pos += used;
        SimpleSector* s = list.sectorId != 0 && list.sectorId != SectorIdPartition ? sectorSlot(u16(list.sectorId))
                                                                                   : nullptr;
        if (!s || !s->inUse())
            continue;
        s->adjacent_.clear();
        for (u32 k = 0; k < list.numAdjacentSectors; ++k)
            s->addAdjacent(static_cast<u16>(list.adjacentSectors[k]));
    }
    *consumed = pos;
    return true;
}

// The table is indexed by host and holds the host's sector: 7 at index 3 puts ZivozHostId(3) into
// sector 7, which is sectors_[6]. Index 0 is passed over, as are entries of 0 or of a sector not
// in use.
bool SimpleSectorMap::loadHostTable(const u8* data, u32 length)
{
    SectorMapHostTableHeader table{};
    unsigned used = 0;
    if (SectorMapHostTableHeaderDemarshal(data, length, &table, &used) != Ok)
        return false;
    for (u32 i = 1; i < table.numHosts; ++i) {
        const u16 s = static_cast<u16>(table.hostSectors[i]);
        if (s == 0 || s > SectorIdHighest || !sectorInUse(s))
            continue;
        const u32 host = SecHostIds::ZivozHostId(i);
        if (SecZivozRep* entry = hostEntry(host, true))
            entry->sector_ = s;
        sectors_[s - 1]->addHost(host);
    }
    return true;
}

// --- Saving -----------------------------------------------------------------------------------

void SimpleSectorMap::saveSectorMap()
{
    lockedListSorted();
    queuedSave_ = false;
    if (file_) {
        ZLOG(sLog, 4, u"Queuing a save, because we have another operation waiting.\n");
        // Nothing of the map is captured here. The queued save serializes it when it runs, so
        // several requests in between end in one write of the latest state.
        queuedSave_ = true;
        return;
    }
    header_.numSectorNodes = static_cast<u16>(std::min<u32>(usedNodes_, SectorMapNodeIdLimit));
    ZLOG(sLog, 4, u"Trying to save Sector Map to file %s\n", SectorMapCacheFileName);
    // Forces the bytes to be built anew, since a cached copy may predate the header or locked
    // list.
    dropSerialized();
    PoTbufChain* chain = extractMapAsBinaryTbufChain();
    if (!chain)
        return;
    // Without a file system the chain is thrown away, but building it has filled serialized_ for
    // later calls.
    if (!fs_) {
        chain->deleteMe(__FILE__, __LINE__);
        return;
    }
    file_ = makeFile();
    // The chain goes to the write request and is not deleted here.
    fileRequest_ = file_->newWriteRequest(TfsWriteModeTruncateAndReplace, chain);
    fileRequest_->startRequest();
}

// Turns the map into its file form: text header, separator, nodes, adjacency lists, host table.
// Returns a chain that the caller owns, or null if the map can't be expressed.
PoTbufChain* SimpleSectorMap::extractMapAsBinaryTbufChain()
{
    // Valid as long as code that alters the map calls dropSerialized.
    if (serialized_)
        return serialized_->newCopy(__FILE__, __LINE__);
    if (locked_.size() > SectorMapMaxLocked) {
        ZLOG(sLog, 2, u"You can't use more than %d sectors in a simplesectormap file! Bad lock list!\n",
             SectorMapMaxLocked);
        return nullptr;
    }
    header_.numLocked = static_cast<u32>(locked_.size());
    for (size_t i = 0; i < locked_.size(); ++i)
        header_.lockedSectors[i] = locked_[i];

    // Nodes, each before its children, children from quadrant 3 down to 0.
    std::vector<u8> nodes;
    u32 written = 0;
    std::vector<u16> stack{0};
    while (!stack.empty()) {
        const u16 id = stack.back();
        stack.pop_back();
        if (!nodeInUse(id))
            continue;
        const SectorMapNode& n = nodes_[id];
        // A node with no sector in its quadrants is left out, though its children are still
        // visited.
        if (n.sectorId[0] || n.sectorId[1] || n.sectorId[2] || n.sectorId[3]) {
            const u8 entry[NodeEntryBytes] = {u8(n.x >> 16), u8(n.x >> 8),    u8(n.x),         u8(n.y >> 16),
                                              u8(n.y >> 8),  u8(n.y),         n.level,         n.sectorId[0],
                                              n.sectorId[1], n.sectorId[2],   n.sectorId[3]};
            nodes.insert(nodes.end(), entry, entry + NodeEntryBytes);
            ++written;
        }
        for (int q = 0; q < 4; ++q)
            if (n.childNode[q] != 0)
                stack.push_back(n.childNode[q]);
    }
    // Counts the entries really written, which can be fewer than usedNodes_. The loader reads
    // exactly this many before it looks for the next section.
    header_.numSectorNodes = written;
    header_.numHosts = hostTable_.empty() ? 0 : static_cast<u32>(hostTable_.size() - 1);
    header_.formatVersion = 4;
    header_.numSectors = static_cast<u32>(std::min<size_t>(sectors_.size(), 255));

    // Adjacency section.
    std::vector<u8> adjacency;
    u32 listed = 0;
    for (const auto& s : sectors_) {
        if (!s->inUse())
            continue;
        SectorAdjacencyList list{};
        list.sectorId = s->id_;
        list.numAdjacentSectors = static_cast<u32>(s->adjacent_.size());
        for (size_t i = 0; i < s->adjacent_.size(); ++i)
            list.adjacentSectors[i] = s->adjacent_[i];
        u8 buffer[256];
        const unsigned n = SectorAdjacencyListMarshal(list, buffer, sizeof buffer);
        // One list that can't be marshalled fails the whole map, so no file lacking a sector's
        // neighbours is written.
        if (n == 0) {
            ZLOG(sLog, 2, u"SectorMap: Could not marshal adjacency list!\n");
            return nullptr;
        }
        adjacency.insert(adjacency.end(), buffer, buffer + n);
        ++listed;
    }

    // Host table.
    SectorMapHostTableHeader table{};
    // Turns the hosts kept per sector into a table of sectors per host. Sector ids start at 1 and
    // sit at i - 1 in sectors_. If two sectors name the same host, the higher sector number stays.
    for (u32 i = lowest_; i <= highest_ && i <= sectors_.size(); ++i) {
        SimpleSector* s = sectors_[i - 1].get();
        if (!s->inUse())
            continue;
        if (s->hosts_.empty())
            ZLOG(sLog, 3,
                 u"SimpleSectorMap::extractHostHeaderAsBinaryTbufChain found 0 hosts in sectormap for sector %d - be "
                 u"sure to use GetLayers to assign hosts to new sectors.",
                 int(i));
        for (u32 h : s->hosts_) {
            int role = 0;
            u32 index = 0;
            if (SecHostIds::HostTypeAndIndex(h, &role, &index) != Ok || index >= 2047)
                continue;
            table.hostSectors[index] = i;
            // The count must reach past the highest index used: a host with index 4 needs a count
            // of at least 5. Gaps are left without a sector.
            table.numHosts = std::max(table.numHosts, index + 1);
        }
    }
    // Two bytes of header and one per host, so 5 hosts need 7 bytes.
    std::vector<u8> hostBytes(2 + table.numHosts);
    const unsigned hostLength = SectorMapHostTableHeaderMarshal(table, hostBytes.data(), u32(hostBytes.size()));

    char head[4096];
    const int headLength = SectorMapFileHeaderPrettyPrintToBuffer(head, sizeof head, &header_);
    PoPrintableTbufChain out(__FILE__, __LINE__);
    out.appendData(head, static_cast<u32>(headLength));
    out.appendData(Separator, 4);
    if (!nodes.empty())
        out.appendData(nodes.data(), static_cast<u32>(nodes.size()));
    // Built after the lists, because it carries the number actually written; unused sectors are
    // not among them.
    const u8 section[3] = {0, static_cast<u8>(listed), 0};
    out.appendData(section, 3);
    if (!adjacency.empty())
        out.appendData(adjacency.data(), static_cast<u32>(adjacency.size()));
    out.appendData(hostBytes.data(), hostLength);
    PoTbufChain* chain = out.getTbufChain();
    // The copy stays here for the next call, while the original goes to the caller, so each can be
    // deleted on its own.
    serialized_ = chain->newCopy(__FILE__, __LINE__);
    return chain;
}

// --- Whole-map update -------------------------------------------------------------------------

void SimpleSectorMap::processWholeMapUpdate(PoTbufChain* chain)
{
    const u32 before = workingVersion_;
    lockNotify();
    ZLOG(sLog, 4, u"SimpleSectorMap got whole map update\n");
    loadFromChain(chain);
    // A retry still waiting would read the cache file over the map just received.
    cancelRetry();
    ZLOG(sLog, 4, u"processWholeMapUpdate() took us from version %d to %d\n", int(before), int(workingVersion_));
    // If loadFromChain has just started a write, this save is queued behind it. If the data was
    // refused, it writes the map that was kept.
    saveSectorMap();
    unlockNotify();
}
