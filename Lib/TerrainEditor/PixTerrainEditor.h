// The faces of the terrain editor: the service the client application drives, the editor's own
// operations, one edit session's operations and the listener of image imports. Operations keep
// their slot order; each runs inside the fault-isolation domain of the object that answers it.
#pragma once

#include "Gra/Graster.h"
#include "TerrainCoord/TerrainAddress.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixTerrainDb;
class PixTerrainEditSession;
class PixTerrainEditor;
class StringId;
struct TerrainEditSessionSummary;

class PixTerrainImportListener
{
public:
    virtual void onImportComplete(PixTerrainEditSession* session) = 0;
    virtual void onImportError(PixTerrainEditSession* session, const WChar* message) = 0;

protected:
    ~PixTerrainImportListener() = default;
};

class PixTerrainEditSession
{
public:
    virtual TerrainBlockAddr blockAddr() = 0;
    virtual u32 status() = 0;
    // Levels 16-bit and counts 32-bit of the area; heights and attributes are the caller's.
    virtual void editInfo(const TerrainBlockAddr& first, int columns, int rows, GrasterDesc* levels,
                          GrasterDesc* counts, GrasterDesc* heights, GrasterDesc* attributes) = 0;
    virtual void applyEdits(const TerrainBlockAddr& first, int columns, int rows, const GrasterDesc& flags,
                            const GrasterDesc& heights, const GrasterDesc& attributes) = 0;
    virtual void eraseEdits(const TerrainBlockAddr& first, int columns, int rows, const GrasterDesc& flags) = 0;
    virtual void importHeightmap(const StringId& path, s32 lowHeight, s32 highHeight, const TerrainBlockAddr& first,
                                 int columns, int rows, PixTerrainImportListener* listener) = 0;
    virtual void importFloraMap(const StringId& path, const TerrainBlockAddr& first, int columns, int rows,
                                PixTerrainImportListener* listener) = 0;
    virtual u64 id() = 0;
    virtual bool canUndo() = 0;
    virtual bool canRedo() = 0;
    virtual void newUndoPoint() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual void editCounts(u32* blockCount, u32* fineSampleCount) = 0;
    // Destroys the session.
    virtual void release() = 0;
    virtual void setSaveRegion(s32 xmin, s32 ymin, s32 xmax, s32 ymax) = 0;

protected:
    ~PixTerrainEditSession() = default;
};

class PixTerrainEditor
{
public:
    virtual void copyTerrainSamples(const TerrainBlockAddr& first, int columns, int rows, GrasterDesc* heights,
                                    GrasterDesc* attributes) = 0;
    // Null when no session has the id.
    virtual PixTerrainEditSession* editSession(u64 id) = 0;
    virtual PixTerrainEditSession* newEditSession(const TerrainBlockAddr& addr) = 0;
    virtual bool canSaveEditSession(PixTerrainEditSession* session) = 0;
    virtual void saveEditSession(PixTerrainEditSession* session) = 0;
    virtual void clearSaveCheck() = 0;
    virtual void deployEditSessionWithId(u64 id) = 0;
    virtual void undeployEditSessionWithId(u64 id) = 0;
    // The session object itself (a TerrainEditSession2), or null.
    virtual void* editSessionObject(u64 id) = 0;
    virtual void editSessionsInRegion(int level, s32 x0, s32 y0, s32 width, s32 height, int maxLevel, int cubeFace,
                                      TerrainEditSessionSummary* out, int capacity, int* count) = 0;
    virtual PixTerrainDb* terrainDb() = 0;

protected:
    ~PixTerrainEditor() = default;
};

class PixTerrainEditorService
{
public:
    virtual void setLoginDoid(u64 doid) = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void startOperating() = 0;
    virtual void stopOperating() = 0;
    virtual PixTerrainEditor* terrainEditor() = 0;

protected:
    ~PixTerrainEditorService() = default;
};
