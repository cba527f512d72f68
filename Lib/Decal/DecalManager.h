// Owns one painter per decal kind, reads the kinds from the manifest script, shares the quad index
// patterns between painters, and removes the decals lying on a presence when it goes away.
#pragma once

#include "Decal/PixDecalManager.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

struct DecalGridBlock;
class ImpDecalPainter;
class PixScriptEngine;

// Watching and unwatching a presence for its removal.
class PixDecalPresenceWatch
{
public:
    virtual void watchPresence(u32 presence) = 0;
    virtual void unwatchPresence(u32 presence) = 0;

protected:
    ~PixDecalPresenceWatch() = default;
};

class ImpDecalManager final : public PixDecalManager
{
public:
    ImpDecalManager();
    ~ImpDecalManager();
    ImpDecalManager(const ImpDecalManager&) = delete;
    ImpDecalManager& operator=(const ImpDecalManager&) = delete;

    // Inside the manager's fault guard (null only when the lookup was abandoned).
    ImpDecalPainter* getPainter(const StringId& manifest) override;
    PixDecalManager* asDecalManager() { return this; }

    // Without a watch decals are not tied to presences.
    void setPresenceWatch(PixDecalPresenceWatch* watch) { watch_ = watch; }
    void setCameraPosition(const Triple& camera) { camera_ = camera; }
    const Triple& cameraPosition() const { return camera_; }

    // Runs the manifest script's text and configures a painter for every entry of its global
    // "manifest" table; false (with a log line) on a script error or without that table.
    bool loadManifest(PixScriptEngine* engine, const std::string& text, const StringId& scriptName);

    // The shared indexes for a block of `perBlock` decals drawn at level `shift`.
    const std::vector<u16>* indexPattern(u32 shift, u32 perBlock);
    u32 indexPatternCount() const { return static_cast<u32>(patterns_.size()); }

    void setSlotPresence(ImpDecalPainter* painter, const DecalGridBlock* block, u32& slot, u32 presence);
    // The watched presence went away: its decals are blanked everywhere.
    void onPresenceRemoved(u32 presence);
    bool isWatched(u32 presence) const { return presences_.count(presence) != 0; }
    u32 instanceReferences(u32 presence, const ImpDecalPainter* painter, const DecalGridBlock* block) const;

private:
    ImpDecalPainter* findOrMakePainter(const StringId& manifest);
    using Instance = std::tuple<u32, const ImpDecalPainter*, const DecalGridBlock*>;
    void addInstance(u32 presence, ImpDecalPainter* painter, const DecalGridBlock* block);
    void releaseInstance(u32 presence, ImpDecalPainter* painter, const DecalGridBlock* block);

    std::map<std::u16string, std::unique_ptr<ImpDecalPainter>> painters_;
    std::map<std::pair<u32, u32>, std::vector<u16>> patterns_;
    std::map<Instance, u32> instances_;
    std::map<u32, std::vector<std::pair<ImpDecalPainter*, const DecalGridBlock*>>> presences_;
    PixDecalPresenceWatch* watch_ = nullptr;
    Triple camera_{0, 0, 0};
    bool removingPresence_ = false;
    bool manifestLoaded_ = false;
};
