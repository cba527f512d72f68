// Edits of the sector map: XML edit requests, rectangle moves, tidying, new versions, node
// corners and the statistics page.
#include "Sec/SimpleSectorMapImpl.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "Os/OsClock.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeApi/StdlibU.h"

#include <cmath>
#include <string>
#include <vector>

// Edits the sector map, a quadtree in which a node covers a square on a grid 2^30 units wide and
// each of its four quadrants holds a child node or a sector id. Rectangle moves walk that tree in
// splitOffRectangle, and applyXmlEdit turns an XML request into such moves and into changes of the
// locked sector list. An accepted edit goes on to tidy, which folds uniform nodes, and then to
// saveMap, which picks the next version number and passes the map to the file code. writing_ stays
// set while that save is under way and turns a second saveMap away. The corner and statistics
// methods read the tree without changing it.
static LogFacilityHandle sLog(u"Sec");

namespace {

// Rectangles arrive in cells of 2^13 = 8192 grid units, so cell 3 starts at unit 24576. Because
// rectangle edges fall on multiples of 8192, a quadrant of that size lies wholly inside or wholly
// outside, which is what ends the splitting in splitOffRectangle.
constexpr int CellShift = 13;
constexpr u32 QueueCapacity = SectorMapNodeIdLimit;

// The element as XML text, for messages.
std::u16string ElementText(const PoXmlElement* element)
{
    // A null element gives an empty string, so callers can format the result without a test.
    if (!element)
        return u"";
    // The chain belongs to this function once returned, hence the delete below after the text has
    // been copied out. Its length is in bytes and is halved to get UTF-16 units.
    PoTbufChain* chain = element->tbufChain(__FILE__, __LINE__, true, true, false);
    std::u16string text(TbufChainLength(chain) / 2, u'\0');
    if (!text.empty())
        chain->copyChainData(0, text.data(), static_cast<u32>(text.size() * 2));
    TbufChainDelete(chain, __FILE__, __LINE__);
    // ReportError formats into 1025 characters, so cutting at 900 leaves room for the message
    // around the element.
    if (text.size() > 900)
        text.resize(900);
    return text;
}

// Logs the error and, with a reply, appends its error element.
template <PrintfArgument... A>
void ReportError(PoPrintableTbufChain* reply, const WChar* format, const A&... args)
{
    WChar text[1025];
    SnprintfU(text, 1025, format, args...);
    ZLOG(sLog, 2, u"tag=2573222c %s", static_cast<const WChar*>(text));
    if (reply)
        reply->print(u"<ErrorCode>1</ErrorCode><ErrorDetails>%s</ErrorDetails>", static_cast<const WChar*>(text));
}

// Returns null for a missing element, a missing value and an empty text alike, so callers need one
// test for "nothing given". The pointer refers to text held by the element and is good while the
// document lives.
const WChar* TextOf(const PoXmlElement* element)
{
    const PiXmlValue* value = element ? element->value() : nullptr;
    if (!value)
        return nullptr;
    const WChar* text = value->stringValue();
    return text && *text ? text : nullptr;
}

bool IsListSpace(WChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u',';
}

// A sector list: ids kept (at most 253), the count of all; false when malformed (reported).
bool ReadSectorList(const WChar* text, std::vector<u16>* ids, int* count, PoPrintableTbufChain* reply)
{
    // Both results are cleared at the start and again on malformed input, so a caller that looks
    // at the count alone sees 0 and no leftover ids.
    ids->clear();
    *count = 0;
    const WChar* p = text;
    for (;;) {
        while (*p && IsListSpace(*p))
            ++p;
        if (!*p)
            return true;
        // Requiring a digit here also guarantees that StrtoulU moves forward, so the loop ends.
        if (*p < u'0' || *p > u'9') {
            ReportError(reply, u"Malformed data in sector list: %s\n", p);
            ids->clear();
            *count = 0;
            return false;
        }
        WChar* end = nullptr;
        const u32 v = StrtoulU(p, &end, 10);
        p = end;
        // Ids beyond the limit are dropped but still counted, which lets the caller report the
        // true number. A value above 65535 is held at 65535; a plain cast would turn 65537 into
        // sector 1.
        if (ids->size() < SectorMapMaxLocked)
            ids->push_back(static_cast<u16>(v > 0xFFFF ? 0xFFFF : v));
        ++*count;
    }
}

}  // namespace

// Reads four unsigned numbers separated by blanks or commas, so "3,4 10,12" gives x0=3, y0=4,
// x1=10, y1=12. Outputs are stored as they are read, so after an Error the first ones may already
// be overwritten. Text after the fourth number is not looked at.
Result SecExtractRect(const WChar* text, u32* x0, u32* y0, u32* x1, u32* y1)
{
    u32* out[4] = {x0, y0, x1, y1};
    const WChar* p = text;
    if (!p)
        return Error;
    for (int i = 0; i < 4; ++i) {
        while (*p == u' ' || *p == u'\t' || *p == u'\n' || *p == u'\r' || *p == u',')
            ++p;
        if (!*p)
            return Error;
        WChar* end = nullptr;
        const u32 v = StrtoulU(p, &end, 10);
        // No progress means the text at this place is not a number.
        if (end == p)
            return Error;
        *out[i] = v;
        p = end;
    }
    return Ok;
}

bool SimpleSectorMap::hasTerrainDatabase()
{
    return env_ && env_->variable(TerrainDbEnvName) != nullptr;
}

void SimpleSectorMap::resetMap()
{
    dropSerialized();
    clearMap();
    resetTree();
}

// Gives the winner whatever the victim owns inside the rectangle and leaves other sectors there
// untouched. The walk starts at node 0 and goes breadth first, splitting quadrants that straddle
// an edge until the pieces lie inside or outside. The result tells whether the tree was altered.
// Neither tidying nor saving happens here; that is left to the caller.
bool SimpleSectorMap::splitOffRectangle(u32 x0, u32 y0, u32 x1, u32 y1, u16 victim, u16 winner)
{
    // Widened to 64 bits before the shift, since a cell number of 2^19 or more would overflow 32
    // bits when multiplied by 8192.
    const int64_t rx0 = int64_t(x0) << CellShift, ry0 = int64_t(y0) << CellShift;
    const int64_t rx1 = int64_t(x1) << CellShift, ry1 = int64_t(y1) << CellShift;
    bool changed = false;
    // Entries are read through next and not removed, so the capacity applies to the nodes queued
    // during the whole call, and the final size is the number logged at the end.
    std::vector<u16> queue{0};
    size_t next = 0;
    auto push = [&](u16 id) {
        if (queue.size() < QueueCapacity)
            queue.push_back(id);
        else
            ZLOG(sLog, 2, u"splitOffRectangle(): node stack of %d slots is full\n", int(QueueCapacity));
    };
    while (next < queue.size()) {
        const u16 id = queue[next++];
        if (!nodeInUse(id))
            continue;
        const int level = nodes_[id].level;
        // The side halves with each level: level 0 spans 2^30 units, level 16 spans 16384, whose
        // quadrants are exactly one cell wide.
        const int64_t side = int64_t(1) << (30 - level);
        const int64_t nx = nodes_[id].x * side, ny = nodes_[id].y * side;
        // Squares are half open, so a node that merely touches an edge of the rectangle does not
        // overlap it. Skipping it here prunes its whole subtree.
        if (!(nx < rx1 && rx0 < nx + side && ny < ry1 && ry0 < ny + side))
            continue;
        const int64_t half = side / 2;
        for (int q = 0; q < 4; ++q) {
            // Bit 0 of the quadrant number selects the upper half in x and bit 1 the upper half in
            // y, so quadrant 2 is low x, high y. The corner methods use the same numbering.
            const int64_t qx = nx + (q & 1) * half, qy = ny + (q >> 1) * half;
            const bool overlaps = qx < rx1 && rx0 < qx + half && qy < ry1 && ry0 < qy + half;
            if (!overlaps)
                continue;
            const bool inside = qx >= rx0 && qx + half <= rx1 && qy >= ry0 && qy + half <= ry1;
            const u16 child = nodes_[id].childNode[q];
            // Id 0 is the root, which can't be a child, so 0 in childNode serves as "no child".
            if (child != 0) {
                push(child);
                continue;
            }
            if (nodes_[id].sectorId[q] != victim)
                continue;
            if (inside) {
                setQuadrantSector(id, q, winner);
                changed = true;
            } else {
                // A partly covered quadrant becomes a node of its own, queued so that its four
                // parts meet the same tests. If no node could be made, the quadrant stays with the
                // victim.
                const u16 made = splitQuadrant(id, q);
                if (made != 0) {
                    push(made);
                    changed = true;
                }
            }
        }
    }
    ZLOG(sLog, 4, u"splitOffRectangle(): used %d node stack slots out of %d\n", int(queue.size()),
         int(QueueCapacity));
    // The cached byte form no longer matches the tree once something changed, and
    // extractMapAsBinaryTbufChain would otherwise keep handing it out.
    if (changed)
        dropSerialized();
    return changed;
}

// The return value is 0 in every case; whether land moved is told through changed. The map is not
// saved here.
int SimpleSectorMap::applyPartialZoneRepair(u16 victim, u16 winner, u32 x0, u32 y0, u32 x1, u32 y1, bool* changed)
{
    ZLOG(sLog, 4, u"SimpleSectorMap::applyPartialZoneRepair( victim=%d, winner=%d, %d,%d,%d,%d )\n", int(victim),
         int(winner), int(x0), int(y0), int(x1), int(y1));
    *changed = splitOffRectangle(x0, y0, x1, y1, victim, winner);
    return 0;
}

// Folds a node whose four quadrants carry the same sector into its parent, which undoes needless
// splits. Quadrants of (7,7,7,7) fold, while (7,7,8,7) and (7,7,7,0) stay, as 0 is no sector.
void SimpleSectorMap::tidy()
{
    for (u32 id = 6; id < nodes_.size(); ++id) {
        if (!nodeInUse(static_cast<u16>(id)))
            continue;
        const SectorMapNode& n = nodes_[id];
        const u16 s = n.sectorId[0];
        if (s != 0 && n.sectorId[1] == s && n.sectorId[2] == s && n.sectorId[3] == s && n.parentNode < 0x3FFF)
            foldIntoParent(static_cast<u16>(id), s);
    }
}

int SimpleSectorMap::optimizeAndSave()
{
    // Tidying comes first so that the saved file holds the folded tree.
    tidy();
    saveMap();
    return 0;
}

// Gives the map a new version and starts writing it. The write may finish later, and
// workingVersion_ moves on in onWriteComplete, not here.
void SimpleSectorMap::saveMap()
{
    if (writing_) {
        ZLOG(sLog, 3, u"tag=299e7a56 WARNING: saveMap() re-called under murky circumstances.\n");
        return;
    }
    lockNotify();
    const double now = PlatformDefaultTimeClock()->time();
    // Clamped before the cast, because converting a double outside the range of u32 is undefined.
    const u32 t = now <= 0 ? 0 : now >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<u32>(now);
    ZLOG(sLog, 4, u"New sector map version: %d (had %d; working %d)\n", int(t), int(header_.versionNumber),
         int(workingVersion_));
    // The version is the clock in seconds, but it must rise even if the clock stands still or goes
    // back. With version 1000, a clock of 1500 gives 1500, while a clock of 1000 or 900 gives
    // 1001.
    header_.versionNumber = t > header_.versionNumber ? t : header_.versionNumber + 1;
    // Set before the save starts, since onWriteComplete adopts the new version only when it finds
    // this flag.
    writing_ = true;
    // The adjacency lists are part of the saved file, so they have to match the edited tree before
    // it is written.
    findAdjacentSectors();
    saveSectorMap();
    // Without a file system no write callback will come to clear the flag, and later calls would
    // be turned away.
    if (!fs_)
        writing_ = false;
    unlockNotify();
}

// Applies one XML request and returns 0 on success, 1 when it is rejected. A request has an ID
// with PART elements, a LOCK, or both. The bounding box is in and out: the caller sets it up, and
// it only grows to take in the rectangles read. Errors and the final success element are appended
// to reply when there is one.
int SimpleSectorMap::applyXmlEdit(PoTbufChain* request, u32* bx0, u32* by0, u32* bx1, u32* by1,
                                  PoPrintableTbufChain* reply)
{
    lockNotify();
    dropSerialized();
    const u64 startNs = OsMonotonicNanoseconds();
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoTbufChain* copy = request ? request->newCopy(__FILE__, __LINE__) : nullptr;
    PoXmlElement* root = copy && doc->readFromTbufChain(copy) ? doc->rootElement() : nullptr;
    int result = 0;
    int edits = 0;
    // The loop body runs once; a break is the way out on failure, so that the document is released
    // and notifications unlocked at one place below.
    do {
        if (!root) {
            ReportError(reply, u"SimpleSectorMap::applyXmlEdit() called with non-XML data!\n");
            result = 1;
            break;
        }
        const std::u16string rootText = ElementText(root);
        ZLOG(sLog, 4, u"SimpleSectorMap::applyXmlEdit(): %s\n", rootText.c_str());
        u64 version = 0;
        // VERSION is optional. If present it must equal workingVersion_, the last version loaded
        // or written, so an edit prepared against an older map is rejected.
        if (root->searchTreeForNumericValue(u"VERSION", &version, -1) && version != workingVersion_) {
            ReportError(reply, u"SimpleSectorMap::applyXmlEdit() received edit intended for version %d, but is now %d!\n",
                        int(version), int(workingVersion_));
            result = 1;
            break;
        }
        const WChar* idText = TextOf(root->nthTagElement(u"ID", 0));
        const PoXmlElement* lock = root->nthTagElement(u"LOCK", 0);
        if (idText) {
            // Checked on the full value: a large ID must not wrap onto a valid sector.
            const u64 m = root->nthTagElement(u"ID", 0)->value()->uint64Value();
            // The sector that gives up land must already lie within the map's range, and the
            // partition can't be split this way.
            if (m == 0 || m == SectorIdPartition || m > highest_) {
                ReportError(reply, u"Sector map edit element contained bad sector Id %lld\n", static_cast<long long>(m));
                result = 1;
                break;
            }
            // A faulty PART is reported and skipped while the others still apply, so a reply can
            // hold error elements as well as the final success.
            for (PoXmlElement* part = root->firstChild(); part; part = part->nextSibling()) {
                if (std::u16string(part->tag() ? part->tag() : u"") != u"PART")
                    continue;
                const PoXmlElement* pid = part->nthTagElement(u"ID", 0);
                if (!TextOf(pid)) {
                    ReportError(reply, u"sector map PART contained no sector ID\n%s\n", ElementText(part).c_str());
                    continue;
                }
                const u64 p = pid->value()->uint64Value();
                // Checked against SectorIdHighest and not highest_, so a PART may name a sector
                // number above those now in the map.
                if (p < 1 || p > SectorIdHighest) {
                    ReportError(reply, u"Sector map edit element contained bad sector Id %lld\n", static_cast<long long>(p));
                    continue;
                }
                const WChar* rectText = TextOf(part->nthTagElement(u"RECT", 0));
                if (!rectText) {
                    ReportError(reply, u"sector map PART contained no partition RECT\n%s\n", ElementText(part).c_str());
                    continue;
                }
                u32 r[4];
                if (SecExtractRect(rectText, &r[0], &r[1], &r[2], &r[3]) != Ok) {
                    ReportError(reply, u"poorly formatted RECT in PART\n%s\n", ElementText(part).c_str());
                    continue;
                }
                auto widen = [&](const u32* v) {
                    *bx0 = std::min(*bx0, v[0]), *by0 = std::min(*by0, v[1]);
                    *bx1 = std::max(*bx1, v[2]), *by1 = std::max(*by1, v[3]);
                };
                widen(r);
                // With ID 5 and a PART for sector 9 with RECT 0,0,10,10, what 5 owns in that
                // square goes to 9. A ZONE of 2,2,4,4 then hands the inner square back to 5,
                // including land there that 9 owned before.
                splitOffRectangle(r[0], r[1], r[2], r[3], static_cast<u16>(m), static_cast<u16>(p));
                // Counts the PART as an edit even if the rectangle held none of the sector's land,
                // so a new version is saved in that case too.
                ++edits;
                for (PoXmlElement* zone = part->firstChild(); zone; zone = zone->nextSibling()) {
                    if (std::u16string(zone->tag() ? zone->tag() : u"") != u"ZONE")
                        continue;
                    const WChar* zoneText = TextOf(zone->nthTagElement(u"RECT", 0));
                    if (!zoneText) {
                        ReportError(reply, u"sector map ZONE missing RECT\n%s\n", ElementText(zone).c_str());
                        continue;
                    }
                    u32 z[4];
                    if (SecExtractRect(zoneText, &z[0], &z[1], &z[2], &z[3]) != Ok) {
                        ReportError(reply, u"poorly formatted RECT in ZONE\n%s\n", ElementText(zone).c_str());
                        continue;
                    }
                    widen(z);
                    // Victim and winner are swapped compared with the PART. This has to follow the
                    // PART's own move, or there would be nothing to give back.
                    splitOffRectangle(z[0], z[1], z[2], z[3], static_cast<u16>(p), static_cast<u16>(m));
                }
            }
        } else {
            if (!lock) {
                ReportError(reply, u"Sector map edit element contained no sector ID\n%s\n", rootText.c_str());
                result = 1;
                break;
            }
            ZLOG(sLog, 4, u"SimpleSectorMap::applyXmlEdit() contains no ID, but contains a LOCK\n");
        }
        ZLOG(sLog, 4, u"Extracting lock list...\n");
        if (lock) {
            // The operations run in table order, ADD, REMOVE, SET, whatever their order in the
            // XML, and the first element of each tag is the one read.
            struct LockOp
            {
                const WChar* tag;
                const WChar* tooMany;
                int which;
            } ops[] = {
                {u"ADD", u"Too many sector Ids in lock request: %d (%d allowed): %s\n", 0},
                {u"REMOVE", u"Too many sector Ids in unlock request: %d (%d allowed): %s\n", 1},
                {u"SET", u"Too many sector Ids in setlock request: %d (%d allowed): %s\n", 2},
            };
            for (const LockOp& op : ops) {
                const WChar* text = TextOf(lock->nthTagElement(op.tag, 0));
                if (!text)
                    continue;
                std::vector<u16> ids;
                int count = 0;
                ReadSectorList(text, &ids, &count, reply);
                // Compares the count of all ids found, not of those kept, so an overlong list is
                // refused instead of being cut short.
                if (count > SectorMapMaxLocked) {
                    ReportError(reply, op.tooMany, count, SectorMapMaxLocked, text);
                    result = 1;
                    break;
                }
                if (op.which == 0 && !ids.empty()) {
                    addToLockedSectorList(ids.data(), int(ids.size()));
                    ++edits;
                } else if (op.which == 1 && !ids.empty()) {
                    removeFromLockedSectorList(ids.data(), int(ids.size()));
                    ++edits;
                } else if (op.which == 2) {
                    if (setLockedSectorListInternal(ids.data(), int(ids.size())) != 0) {
                        result = 1;
                        break;
                    }
                    ++edits;
                }
            }
            // The breaks above leave just the loop over the operations; this one leaves the edit
            // before anything is saved.
            if (result != 0)
                break;
        }
        if (edits == 0) {
            // Nothing applied: no new version is saved.
            ReportError(reply, u"Sector map edit contains no edits?\n%s\n", rootText.c_str());
            result = 1;
            break;
        }
        ZLOG(sLog, 4, u"SectorMap operation applied; optimizing...\n");
        tidy();
        ZLOG(sLog, 4, u"SectorMap optimized, saving...\n");
        saveMap();
        if (reply) {
            // The time runs from before the XML was parsed until saveMap returned, so it need not
            // include the end of the file write.
            const double seconds = double(OsMonotonicNanoseconds() - startNs) * 1e-9;
            reply->print(u"<Success>1</Success><MCycles>%.3f</MCycles>\n", seconds * double(PlatformCpuSpeed()));
        }
    } while (false);
    ZLOG(sLog, 4, u"Leaving sector operation\n");
    // The texts and elements used above point into the document, so it is released last.
    doc->release();
    unlockNotify();
    return result;
}

// --- Corners ----------------------------------------------------------------------------------

double SimpleSectorMap::nodeCorners(const SectorMapNode& n, Triple corners[4])
{
    // The level is capped at 30 to keep the shift from going negative. At level 2 the side is 2^28
    // = 268435456, so x = 3 puts the left edge at 805306368, and the far edge at 2^30 still fits
    // int32.
    const int64_t f = int64_t(1) << (30 - std::min<int>(n.level, 30));
    const int64_t x = n.x * f, y = n.y * f;
    const int64_t points[4][2] = {{x, y}, {x + f, y}, {x, y + f}, {x + f, y + f}};
    for (int i = 0; i < 4; ++i)
        toWorld({0, static_cast<int32_t>(points[i][0]), static_cast<int32_t>(points[i][1])}, 0, &corners[i]);
    return double(f) * SectorMapUnit;
}

// Gives the corner with the lowest x and y, and returns the side of the node.
double SimpleSectorMap::nodeCorner(const SectorMapNode& n, Triple* corner)
{
    Triple corners[4];
    const double side = nodeCorners(n, corners);
    *corner = corners[0];
    return side;
}

double SimpleSectorMap::quadrantCorners(const SectorMapNode& n, int quadrant, Triple corners[4])
{
    const int64_t h = (int64_t(1) << (30 - std::min<int>(n.level, 30))) / 2;
    // Quadrant 1 of a level 1 node at x=1, y=0: h is 2^28, so x is 536870912 + 268435456 =
    // 805306368 and y is 0.
    const int64_t x = n.x * 2 * h + ((quadrant & 1) ? h : 0), y = n.y * 2 * h + ((quadrant & 2) ? h : 0);
    const int64_t points[4][2] = {{x, y}, {x + h, y}, {x, y + h}, {x + h, y + h}};
    for (int i = 0; i < 4; ++i)
        toWorld({0, static_cast<int32_t>(points[i][0]), static_cast<int32_t>(points[i][1])}, 0, &corners[i]);
    return double(h) * SectorMapUnit;
}

// --- Statistics -------------------------------------------------------------------------------

void SimpleSectorMap::printStatistics(PoPrintableTbufChain* out)
{
    out->print(u"<table>\n");
    out->print(u"<tr><td>Max sector:</td><td colspan=2>%d</td></tr>\n", int(highest_));
    out->print(u"<tr><td>Used nodes:</td><td colspan=2>%d</td></tr>\n", int(usedNodes_));
    out->print(u"<tr><td>Free list nodes:</td><td colspan=2>%d</td></tr>\n", int(freeList_.size()));
    out->print(u"<tr><td>Total ZAMTAFREE nodes:</td><td colspan=2>%d</td></tr>\n",
               int(SectorMapNodeIdLimit) - int(usedNodes_));
    // The sector holds node ids, which are looked up in the map's own nodes_. A line shows
    // position and level (p), child ids (q) and sector ids (s); 0 under q means that the quadrant
    // has no child.
    auto nodeLines = [&](const SimpleSector& s) {
        for (u16 id : s.nodes_) {
            const SectorMapNode& n = nodes_[id];
            out->print(u"<tr><td>&nbsp;</td><td>%d</td>", int(id));
            out->print(u"<td>p:(%d,%d):%d q:(%d,%d,%d,%d) s:(%d,%d,%d,%d)</td></tr>\n", n.x, n.y, int(n.level),
                       int(n.childNode[0]), int(n.childNode[1]), int(n.childNode[2]), int(n.childNode[3]),
                       int(n.sectorId[0]), int(n.sectorId[1]), int(n.sectorId[2]), int(n.sectorId[3]));
        }
    };
    for (const auto& s : sectors_) {
        if (!s->inUse())
            continue;
        out->print(u"<tr><td colspan=3>&nbsp;</td></tr>\n");
        out->print(u"<tr><th rowspan=2>Sector %d</th><td colspan=2>area: %.3g</td></tr>\n", int(s->id_), s->area());
        out->print(u"<tr><td>Nodes:</td><td colspan=2>%d</td></tr>\n", int(s->nodes_.size()));
        nodeLines(*s);
    }
    out->print(u"<tr><td colspan=3>&nbsp;</td></tr>\n");
    // The partition is an object of its own beside sectors_, so it needs a separate block.
    out->print(u"<tr><th rowspan=2>Partition</th><td colspan=2>area: %.3g</td></tr>\n", partition_->area());
    out->print(u"<tr><td>Nodes:</td><td>%d</td colspan=2></tr>\n", int(partition_->nodes_.size()));
    nodeLines(*partition_);
    out->print(u"<tr><td colspan=3>&nbsp;</td></tr>\n");
    out->print(u"</table>\n");
}
