// The terrain editor: edit sessions by id, found as files in the session folder (at start, and again
// every 10 seconds when "terrainEditorScanForChanges" is set), created, saved and checked by the
// developer tools; the sessions' samples read from the terrain database.
#pragma once

#include "TerrainEditor/PixTerrainEditor.h"
#include "TerrainEditor/TerrainEditDeployment.h"
#include "TerrainEditor/TerrainEditFile.h"
#include "TerrainEditor/TerrainImport.h"

#include "EventApi/PiEventQueue.h"
#include "TfsApi/PiTfsFileSystem.h"

#include <map>
#include <memory>
#include <string>

class PixEnvironment;
class PiTimeClock;
class PoStdioTfsFileSystem;
class PoxTerrainDb;
class TerrainEditor2;

enum EditSessionStatus : uint32_t
{
    EditSessionNew = 0,
    EditSessionLocal = 1,
    EditSessionDeployed = 3,
};

// One session: its block tree, status and save region.
class TerrainEditSession2
{
public:
    TerrainEditSession2(TerrainEditor2* editor, PixTerrainDb* db, const TerrainBlockAddr& addr, u64 id);
    ~TerrainEditSession2();

    TerrainEditTree& tree() { return tree_; }
    TerrainEditor2* editor() const { return editor_; }
    const TerrainBlockAddr& blockAddr() const { return tree_.blockAddr(); }
    u64 id() const { return tree_.stepNumber(); }
    uint32_t status() const { return status_; }
    void setStatus(uint32_t status) { status_ = status; }
    const TerrainSaveRegion& saveRegion() const { return saveRegion_; }
    void setSaveRegion(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax) { saveRegion_ = {xmin, ymin, xmax, ymax}; }

    // New becomes Local; a Local session shows its edits.
    void startOperating();
    void stopOperating();
    bool readFile(const u8* data, size_t length);
    bool fileImage(std::vector<u8>* out) const;

    const char16_t* importHeightmap(const char16_t* path, int32_t lowHeight, int32_t highHeight,
                                    const TerrainBlockAddr& first, int columns, int rows);
    const char16_t* importFloraMap(const char16_t* path, const TerrainBlockAddr& first, int columns, int rows);

    // Deployed: the world's modification objects deleted, then one object per edited block made
    // through the ihost at the address. Undeployed: the objects deleted, the edits shown again.
    void deploy(u64 zivozAddr);
    void undeploy(u64 zivozAddr);
    const TerrainEditDeployment& deployment() const { return deployment_; }

    // The public face; every operation inside the session's domain.
    PixTerrainEditSession* face() { return &face_; }
    // The session of a face made by face().
    static TerrainEditSession2* fromFace(PixTerrainEditSession* face);

private:
    class Face final : public PixTerrainEditSession
    {
    public:
        explicit Face(TerrainEditSession2* owner) : owner_(owner) {}
        TerrainBlockAddr blockAddr() override;
        u32 status() override;
        void editInfo(const TerrainBlockAddr& first, int columns, int rows, GrasterDesc* levels, GrasterDesc* counts,
                      GrasterDesc* heights, GrasterDesc* attributes) override;
        void applyEdits(const TerrainBlockAddr& first, int columns, int rows, const GrasterDesc& flags,
                        const GrasterDesc& heights, const GrasterDesc& attributes) override;
        void eraseEdits(const TerrainBlockAddr& first, int columns, int rows, const GrasterDesc& flags) override;
        void importHeightmap(const StringId& path, s32 lowHeight, s32 highHeight, const TerrainBlockAddr& first,
                             int columns, int rows, PixTerrainImportListener* listener) override;
        void importFloraMap(const StringId& path, const TerrainBlockAddr& first, int columns, int rows,
                            PixTerrainImportListener* listener) override;
        u64 id() override;
        bool canUndo() override;
        bool canRedo() override;
        void newUndoPoint() override;
        void undo() override;
        void redo() override;
        void editCounts(u32* blockCount, u32* fineSampleCount) override;
        void release() override;
        void setSaveRegion(s32 xmin, s32 ymin, s32 xmax, s32 ymax) override;

        TerrainEditSession2* owner_;
    };

    TerrainEditor2* editor_;
    TerrainEditTree tree_;
    TerrainEditDeployment deployment_;
    Face face_{this};
    uint32_t status_ = EditSessionNew;
    TerrainSaveRegion saveRegion_;
};

// One entry of editSessionsInRegion.
struct TerrainEditSessionSummary
{
    TerrainBlockAddr addr;
    int32_t columns;
    int32_t rows;
    alignas(8) u64 id;
    uint32_t status;
};

class TerrainEditor2 final : public PiEventHandler, public PixTfsDirUser, public PiTfsFileUser, public PixTerrainSampleSource
{
public:
    // The editor's face; every operation inside the editor's domain.
    PixTerrainEditor* face() { return &face_; }
    // What the client application drives (start scans below the installation root).
    PixTerrainEditorService* service() { return &service_; }
    static TerrainEditor2* fromService(PixTerrainEditorService* service);
    // Destroys a session the editor holds.
    void releaseSession(TerrainEditSession2* session);

    static constexpr const char16_t* SessionFolder = u"/Resources/Terrain/editsessions/";

    explicit TerrainEditor2(PoxTerrainDb* db);
    ~TerrainEditor2();

    void setEnvironment(PixEnvironment* env) { env_ = env; }
    // The clock of new sessions' ids (the platform's default when not set).
    void setTimeClock(PiTimeClock* clock) { clock_ = clock; }
    // Scans the session folder below the installation root.
    void startOperating(const std::u16string& root);
    void stopOperating();

    PixTerrainDb* terrainDb() { return db_; }
    PixEnvironment* environment() { return env_; }
    // The logged-in user, whose ihost deploys.
    void setLoginDoid(u64 doid) { loginDoid_ = doid; }
    // Unknown ids, a missing login or an ihost address of 0 are logged and change nothing.
    void deployEditSessionWithId(u64 id);
    void undeployEditSessionWithId(u64 id);
    TerrainEditSession2* editSession(u64 id);
    TerrainEditSession2* newEditSession(const TerrainBlockAddr& addr);
    bool canSaveEditSession(TerrainEditSession2* session);
    void saveEditSession(TerrainEditSession2* session);
    void clearSaveCheck() { savable_ = nullptr; }
    // Sessions of the face, at maxLevel or coarser, whose sample rectangle taken to level touches the
    // rectangle x0..x0 + width, y0..y0 + height; in increasing id order, at most capacity.
    void editSessionsInRegion(int level, int32_t x0, int32_t y0, int32_t width, int32_t height, int maxLevel,
                              int cubeFace, TerrainEditSessionSummary* out, int capacity, int* count);
    int pendingScans() const { return pendingScans_; }

    // PixTerrainSampleSource
    void copyTerrainSamples(const TerrainBlockAddr& first, int columns, int rows, GrasterDesc* heights,
                            GrasterDesc* attributes) override;
    int floraCount() override;
    uint32_t floraNominalColor(int index) override;

    // PiEventHandler
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"TerrainEditor2"); }

    // PixTfsDirUser
    void onTfsStatComplete(PixTfsStatRequest*, TfsStatBuf) override {}
    void onTfsStatError(PixTfsStatRequest*, TfsStatErrorCode, const WChar*) override {}
    void onTfsDirListPartial(PixTfsDirListRequest* request, const TfsDirectoryEntry* entries, u32 count) override;
    void onTfsDirListError(PixTfsDirListRequest* request, const WChar* details) override;
    void onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar*) override {}
    void onTfsDirOpError(PixTfsDirOpRequest*, const WChar*) override {}

    // PiTfsFileUser
    void onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data) override;
    void onReadError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile* file) override;
    void onWriteError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

private:
    void scan();
    void scheduleRescan(double delay);
    void loadSession(const std::u16string& name, u64 id);
    std::string rootUtf8() const;
    // The ihost of the logged-in user, 0 (logged with the operation's name) when unknown.
    u64 zivozAddr(const char16_t* operation);

    class Face final : public PixTerrainEditor
    {
    public:
        explicit Face(TerrainEditor2* owner) : owner_(owner) {}
        void copyTerrainSamples(const TerrainBlockAddr& first, int columns, int rows, GrasterDesc* heights,
                                GrasterDesc* attributes) override;
        PixTerrainEditSession* editSession(u64 id) override;
        PixTerrainEditSession* newEditSession(const TerrainBlockAddr& addr) override;
        bool canSaveEditSession(PixTerrainEditSession* session) override;
        void saveEditSession(PixTerrainEditSession* session) override;
        void clearSaveCheck() override;
        void deployEditSessionWithId(u64 id) override;
        void undeployEditSessionWithId(u64 id) override;
        void* editSessionObject(u64 id) override;
        void editSessionsInRegion(int level, s32 x0, s32 y0, s32 width, s32 height, int maxLevel, int cubeFace,
                                  TerrainEditSessionSummary* out, int capacity, int* count) override;
        PixTerrainDb* terrainDb() override;

    private:
        TerrainEditor2* owner_;
    };
    Face face_{this};

    class Service final : public PixTerrainEditorService
    {
    public:
        explicit Service(TerrainEditor2* owner) : owner_(owner) {}
        void setLoginDoid(u64 doid) override;
        void setEnvironment(PixEnvironment* env) override;
        void startOperating() override;
        void stopOperating() override;
        PixTerrainEditor* terrainEditor() override { return owner_->face(); }

    private:
        friend class TerrainEditor2;
        TerrainEditor2* owner_;
    };
    Service service_{this};

    PoxTerrainDb* dbObject_;
    PixTerrainDb* db_;
    PixEnvironment* env_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    u64 loginDoid_ = 0;
    std::u16string root_;
    PoStdioTfsFileSystem* fs_ = nullptr;
    PixTfsDirListRequest* dirList_ = nullptr;
    PiEventQueue* eventQueue_ = nullptr;
    unsigned eventId_ = EventIdNull;
    int pendingScans_ = 0;
    std::map<u64, std::unique_ptr<TerrainEditSession2>> sessions_;
    std::map<u64, uint32_t> fileTimes_;
    TerrainEditSession2* savable_ = nullptr;
    u64 savableId_ = 0;
    u64 loadingId_ = 0;
    bool loaded_ = false;
    bool writing_ = false;
};

// The editor on the terrain database, as the client application drives it; ended (stopped first
// when operating) by EndTerrainEditor2.
PixTerrainEditorService* NewTerrainEditor2(PoxTerrainDb* db);
void EndTerrainEditor2(PixTerrainEditorService* service);

