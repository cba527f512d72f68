// Owns one painter per decal kind, reads the kinds from the manifest script, draws every painter
// through one viewable, shares the quad index buffers between painters, and removes the decals
// lying on a presence when it goes away.
#pragma once

#include "Decal/PixDecalManager.h"
#include "Math/Triple.h"
#include "Ren/RenVbuf.h"
#include "Script/PixScriptEngine.h"
#include "Viewer/PixViewer.h"
#include "World/PixWobPresenceDirectory.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct DecalGridBlock;
class ImpDecalPainter;
class PixCameraViewSource;
class PixMaterialFactory;
class PixRenVbufFactory;
class PixTaskRequest;
class PoxScriptLuaEngine1;
class PoxViewableHelper1;

// Watching and unwatching a presence for its removal.
class PixDecalPresenceWatch
{
public:
    virtual void watchPresence(u32 presence) = 0;
    virtual void unwatchPresence(u32 presence) = 0;

protected:
    ~PixDecalPresenceWatch() = default;
};

// One shared index buffer: the quads of `perBlock` decals drawn at level `shift`.
struct DecalIndexRecord
{
    u32 shift = 0;
    u32 perBlock = 0;
    std::vector<u16> indexes;
    PixRenRewritableIbuf* ibuf = nullptr;
};

class ImpDecalManager final : public RunModeMixIn,
                              public PixDecalManager,
                              public PixViewable,
                              public PixScriptEngineUser,
                              public PixRenBufRefiller,
                              public PixWobPresenceDirectoryUser,
                              public PixDecalPresenceWatch
{
public:
    ImpDecalManager();
    ~ImpDecalManager() override;
    ImpDecalManager(const ImpDecalManager&) = delete;
    ImpDecalManager& operator=(const ImpDecalManager&) = delete;

    void setEnvironment(PixEnvironment* env) { env_ = env; }
    // The manifest script's asset name ("decal/manifest.zs"), requested when operating.
    // The domain the manifest script engine is made and runs in; 0 (the default) is the domain
    // active when the manager starts operating.
    void setFid(unsigned fid) { fid_ = fid; }
    unsigned fid() const { return fid_; }
    PoxScriptLuaEngine1* manifestEngine() const { return engine_; }
    void setManifestScript(const WChar* name);
    // Registers with the directory; without one decals are not tied to presences.
    void setPresenceDirectory(PixWobPresenceDirectory* directory);
    PixDecalManager* asDecalManager() { return this; }

    // --- PixDecalManager ---
    // Inside the manager's fault guard (null only when the lookup was abandoned).
    ImpDecalPainter* getPainter(const StringId& manifest) override;
    u32 decalPresenceId(PiWobPresence* presence) override;

    // --- RunModeMixIn ---
    void startOperating() override;
    void clearConfiguredState() override;

    // A watch other than the directory's (null: the directory's, when there is one).
    void setPresenceWatch(PixDecalPresenceWatch* watch) { watch_ = watch; }
    // Where the camera is when the viewable helper has no camera source.
    void setCameraPosition(const Triple& camera) { camera_ = camera; }
    Triple cameraPosition();
    // The factories the painters use; taken from the environment and the helper when operating.
    void setMaterialFactory(PixMaterialFactory* factory) { materials_ = factory; }
    PixMaterialFactory* materialFactory() const { return materials_; }
    void setRenderBufferFactory(PixRenVbufFactory* factory) { buffers_ = factory; }
    PixRenVbufFactory* renderBufferFactory() const { return buffers_; }
    PoxViewableHelper1* viewableHelper() const { return helper_; }

    // Runs the manifest script's text and configures a painter for every entry of its global
    // "manifest" table; false (with a log line) on a script error or without that table.
    bool loadManifest(PixScriptEngine* engine, const std::string& text, const StringId& scriptName);
    // Configures the painters from the engine's global "manifest" table.
    bool applyManifest(PixScriptEngine* engine, const StringId& scriptName);

    // The shared indexes for a block of `perBlock` decals drawn at level `shift`.
    DecalIndexRecord* indexRecord(u32 shift, u32 perBlock);
    const std::vector<u16>* indexPattern(u32 shift, u32 perBlock) { return &indexRecord(shift, perBlock)->indexes; }
    u32 indexPatternCount() const { return static_cast<u32>(records_.size()); }
    // The record's index buffer, made on first use (null without a buffer factory).
    PixRenIbuf* indexBuffer(DecalIndexRecord* record);

    // Every painter draws its blocks with `renderer` as seen from `camera`.
    void drawPainters(PixRenderer* renderer, const Triple& camera);

    void setSlotPresence(ImpDecalPainter* painter, const DecalGridBlock* block, u32& slot, u32 presence);
    // The watched presence went away: its decals are blanked everywhere.
    void onPresenceRemoved(u32 presence);
    bool isWatched(u32 presence) const { return presences_.count(presence) != 0; }
    u32 instanceReferences(u32 presence, const ImpDecalPainter* painter, const DecalGridBlock* block) const;

    // --- PixViewable ---
    void* getInterface(const StringId&, int) override { return nullptr; }
    void prerender(const Triple&) override {}
    void render(u8* visible) override;
    void onShownNotified() override {}

    // --- PixScriptEngineUser ---
    void onGetAndExecuteScriptComplete(StringId name, void* userData, ScriptValue result) override;
    void onGetAndExecuteScriptError(StringId name, void* userData, int code, const WChar* text) override;
    void onScriptReload(StringId name, void* userData, ScriptValue result) override;

    // --- PixRenBufRefiller ---
    void refill(u32 cookie) override;

    // --- PixWobPresenceDirectoryUser ---
    void onPresenceAdded(PiWobPresence* presence, void** data) override;
    void onPresenceMoved(PiWobPresence*, const Triple&, double, void*) override {}
    void onPresenceRemoved(void* data) override;

    // --- PixDecalPresenceWatch (the directory's) ---
    void watchPresence(u32 presence) override;
    void unwatchPresence(u32 presence) override;

private:
    ImpDecalPainter* findOrMakePainter(const StringId& manifest);
    using Instance = std::tuple<u32, const ImpDecalPainter*, const DecalGridBlock*>;
    void addInstance(u32 presence, ImpDecalPainter* painter, const DecalGridBlock* block);
    void releaseInstance(u32 presence, ImpDecalPainter* painter, const DecalGridBlock* block);
    PixDecalPresenceWatch* watch() { return watch_ != nullptr ? watch_ : directory_ != nullptr ? this : nullptr; }
    void fillIndexes(DecalIndexRecord* record);
    void releaseServices();

    PixEnvironment* env_ = nullptr;
    StringId manifestScript_;
    PoxViewableHelper1* helper_ = nullptr;
    PixCameraViewSource* cameraSource_ = nullptr;
    unsigned fid_ = 0;
    PoxScriptLuaEngine1* engine_ = nullptr;
    PixTaskRequest* request_ = nullptr;
    bool manifestsRequested_ = false;
    PixMaterialFactory* materials_ = nullptr;
    PixRenVbufFactory* buffers_ = nullptr;

    std::map<std::u16string, std::unique_ptr<ImpDecalPainter>> painters_;
    std::map<std::pair<u32, u32>, u32> recordIndex_;
    std::vector<std::unique_ptr<DecalIndexRecord>> records_;
    std::map<Instance, u32> instances_;
    std::map<u32, std::vector<std::pair<ImpDecalPainter*, const DecalGridBlock*>>> presences_;
    PixDecalPresenceWatch* watch_ = nullptr;
    Triple camera_{0, 0, 0};
    bool removingPresence_ = false;
    bool manifestLoaded_ = false;

    // The directory's presences by the 32-bit ids decals carry.
    PixWobPresenceDirectory* directory_ = nullptr;
    std::unordered_map<PiWobPresence*, u32> idOf_;
    std::unordered_map<u32, PiWobPresence*> presenceOf_;
    std::unordered_set<u32> watched_;
    u32 nextId_ = 1;
};

// A new manager (Frozen); destroyed with deleteMe.
ImpDecalManager* NewImpDecalManager();
