// The presence directory of the vis layer: every object of a host as a presence in one of 16 vis
// classes, each class with a pyramid of six grids over the horizontal plane, so that a query for
// the objects nearest to the pilot can widen or narrow its search by moving between levels. Per
// class, capacities and a cell scale give the per-level limits and the distance thresholds by rank.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PoPrintableTbufChain;

class PixEnvironment;

constexpr int VisMaxGridLevels = 6;
constexpr int VisMaxDirectoryClasses = 16;
constexpr int VisDirChunkiness = 32;
constexpr int VisMaxDirectoryCellProduct = 1048576;
constexpr int VisMaxDirectoryCellWidth = 16384;
constexpr int VisMaxDirectoryCellHeight = 16384;
constexpr int VisChunkPresenceCount = 128;
constexpr int VisMaxPresenceChunks = 64;

struct VDirPres;
struct VDirState;

// One entry of a query's result array.
struct VisNearbyEntry
{
    u64 doid;
    bool confirmed;
};

// Says per doid whether the object must be left out of a query.
class PixVisDirectoryFilter
{
public:
    virtual bool rejectDoid(u64 doid) = 0;

protected:
    ~PixVisDirectoryFilter() = default;
};

struct VisDirectoryStats
{
    int numResizeOps = 0, numFailedResizeOps = 0, numInsertions = 0, numFailedInsertions = 0, numRemovals = 0,
        numUpdates = 0, numAddedToGarbage = 0, numRemovedFromGarbage = 0, numQueries = 0, numIncreaseQueries = 0,
        numDecreaseQueries = 0, numChurnQueries = 0, numGarbageQueries = 0;
    int classCount[VisMaxDirectoryClasses] = {};
    int classHistory[VisMaxDirectoryClasses] = {};
    int classResets[VisMaxDirectoryClasses] = {};
    int levelQueries[VisMaxDirectoryClasses][VisMaxGridLevels] = {};
};

// The decorations of the statistics report: around each line, each heading and each cell.
struct VisDirectoryStatsStyle
{
    const WChar* lineStart;
    const WChar* lineEnd;
    const WChar* headStart;
    const WChar* headEnd;
    const WChar* cellStart;
    const WChar* cellEnd;
};
// Plain text for the log, and HTML table rows for a status page.
extern const VisDirectoryStatsStyle VisDirectoryStatsPlain;
extern const VisDirectoryStatsStyle VisDirectoryStatsHtml;

class PoxVisDirectory1
{
public:
    virtual void setRunMode(int mode) = 0;
    virtual void deleteMe() = 0;
    // Clears statistics and grids and sets each class's inverse scale.
    virtual void reset() = 0;
    // Reads the "<class>Cap", "<class>CapDummy" and "<class>Scale" settings (the table's values
    // when absent), checks them and builds the per-level limits and distance thresholds; logs the
    // table.
    virtual void dumpVisClassData(PixEnvironment* settings) = 0;

    // x and y in the caller's grid units. Null when no presence is left.
    virtual VDirPres* addPresence(int visClass, s32 x, s32 y, u64 doid) = 0;
    virtual void updatePresence(int visClass, VDirPres* presence, s32 x, s32 y) = 0;
    virtual void removePresence(int visClass, VDirPres* presence) = 0;
    virtual VDirState* newState() = 0;
    virtual void deleteState(VDirState* state) = 0;
    // Gathers the class's presences near the pilot (shifted towards where the camera looks) into
    // array (count entries used, room in all), leaving out those the filter rejects: the number
    // that may be visible; *outCount the number appended (or passing, for classes without dummy
    // capacity).
    virtual int nearbyPresences(PixVisDirectoryFilter* filter, VDirState* state, int visClass, s32 pilotX, s32 pilotY,
                                s32 cameraX, s32 cameraY, double viewWeight, VisNearbyEntry* array, int count,
                                int forced, int room, int* outCount) = 0;
    virtual int capacity(int visClass, const WChar** name) = 0;
    virtual int dummyCapacity(int visClass, const WChar** name) = 0;
    virtual void setDirectivityScaling(float scaling) = 0;
    virtual VisDirectoryStats statistics() = 0;
    virtual void clearStatistics() = 0;
    // The "Vis Directory Stats" report: the counters, then per class the current count, history
    // and resets, then per class the queries at each level.
    virtual void printStatistics(PoPrintableTbufChain* out, const VisDirectoryStatsStyle& style) = 0;
    // The same report to the log, plain.
    virtual void logStatistics() = 0;
    // The level a state queries at for a class (for tests).
    virtual int stateLevel(VDirState* state, int visClass) = 0;
    // The per-level limits of a class.
    virtual void limits(int visClass, int level, int* min, int* max) = 0;

protected:
    ~PoxVisDirectory1() = default;
};

PoxVisDirectory1* NewVisDirectory1();
