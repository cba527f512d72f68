// Model instances for tests: one that records what its users do with it (holds, releases, override
// buffers, name suffixes) and becomes ready on request, with an optional viewable, skeleton and
// obstaclettes; and a factory making them.
#pragma once

#include "Som/Som1.h"
#include "Som/SomAssetManager.h"
#include "Som/SomViewable.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Queries are answered from public fields that a test fills in, and what users do is kept in
// counters and lists. A user registers through setReadyCallback, and the test later calls
// becomeReady, which marks the model loaded and calls that listener back. The factory keeps
// ownership of the instances it hands out, so a test can reach them through made. The objects
// behind the answer pointers belong to the test and have to outlive their use.
class RecordingSom final : public PixSom
{
public:
    explicit RecordingSom(StringId n) : modelName(std::move(n)) {}
    bool isCollisionLoaded() override { return false; }
    PixCollisionMesh* collisionModel(u32) override { return nullptr; }
    bool isLoaded() override { return loaded; }
    PixSomGeometry* loadedGeometry() override { return geometryAnswer; }
    StringId name() override { return modelName; }
    // True only for the release that brings the count to zero. It starts at 1 for the maker, so
    // after one hold the count goes 2, 1 (false), 0 (true). Nothing is deleted here, and the
    // record stays readable afterwards.
    bool releaseSom() override { return --references == 0; }
    void holdSom() override { ++references; }
    PixSkeletonAssetQuery* skeleton(int) override { return skeletonAnswer; }
    bool collisionSectionAbsent() override { return true; }
    // Only stores the pair, replacing an earlier one. A listener registered after the model became
    // ready is not called until becomeReady runs again.
    void setReadyCallback(PixSomReadyListener* l, u32 argument) override
    {
        listener = l;
        readyArgument = argument;
    }
    int extractMaterialOverrides(u8* buffer, u32 capacity, u32* length) override
    {
        // Too small a buffer answers 1 and leaves both buffer and length untouched. An exact fit
        // is accepted, and empty data succeeds with length 0.
        if (capacity < overrideData.size())
            return 1;
        std::copy(overrideData.begin(), overrideData.end(), buffer);
        *length = u32(overrideData.size());
        return 0;
    }
    void clearMaterialOverrides() override { applied.push_back("clear"); }
    int applyMaterialOverridesFromBuffer(const u8* buffer, u32 length) override
    {
        // Recorded before the length is judged, so a refused buffer of 0 or 1 bytes shows up in
        // applied as well. The explicit length keeps zero bytes inside the data.
        applied.emplace_back(reinterpret_cast<const char*>(buffer), length);
        return length < 2 ? 1 : 0;
    }
    int applyMaterialOverridesFromScriptValue(const ScriptValue&) override
    {
        applied.emplace_back("script");
        return 0;
    }
    bool readyToDraw() override { return loaded; }
    bool isComplete() override { return loaded; }
    u32 numGeometriesPerGeometryFamily() override { return 1; }
    PixMaterialSet* overrides() override { return materialSet; }
    u32 componentsToDraw(double, bool, u32*, u32) override { return 0; }
    PixSomViewable* viewable() override { return viewableAnswer; }
    PixSomRenderable* renderable() override { return renderableAnswer; }
    // The suffix must not be null, since a string is built from it.
    void setNameSuffix(const WChar* suffix) override { suffixes.emplace_back(suffix); }
    void setOperating(bool operating) override { operatingCalls.push_back(operating); }
    PixSomObstaclettes* obstaclettes() override { return obstacletteList; }
    // Reading clears the flag, so setting materialsChanged once gives a single true answer.
    bool takeMaterialChanges() override { return std::exchange(materialsChanged, false); }
    void requestDetail(double distance, int value) override { details.push_back({distance, double(value)}); }

    // The model loads and tells its listener.
    void becomeReady()
    {
        // Set before the callback, so a listener that asks isLoaded or readyToDraw from within
        // somReady already gets true. The listener stays registered, and a second call notifies it
        // again.
        loaded = true;
        if (listener)
            listener->somReady(this, readyArgument);
    }

    StringId modelName;
    int references = 1;
    bool loaded = false;
    bool materialsChanged = false;
    PixSomReadyListener* listener = nullptr;
    u32 readyArgument = 0;
    std::string overrideData;
    // Clears, script values and raw buffers share one list, which preserves their order relative
    // to each other.
    std::vector<std::string> applied;
    PixSomViewable* viewableAnswer = nullptr;
    PixSomGeometry* geometryAnswer = nullptr;
    PixSomRenderable* renderableAnswer = nullptr;
    // The skeleton asset the model answers (not owned); none by default.
    PixSkeletonAssetQuery* skeletonAnswer = nullptr;
    std::vector<std::pair<double, double>> details;
    std::vector<std::u16string> suffixes;
    std::vector<bool> operatingCalls;
    PixSomObstaclettes* obstacletteList = nullptr;
    // The override set the instance answers (not owned); none by default.
    PixMaterialSet* materialSet = nullptr;
};

// A model's obstaclettes: names and kinds given by the test.
class RecordingObstaclettes final : public PixSomObstaclettes
{
public:
    u32 count() override { return u32(names.size()); }
    // The count comes from names alone, so kinds needs as many entries; at() throws for an index
    // past the end. The pointers hold until the strings or their vector change.
    const WChar* name(u32 n) override { return names.at(n).c_str(); }
    const WChar* kind(u32 n) override { return kinds.at(n).c_str(); }
    std::vector<std::u16string> names;
    std::vector<std::u16string> kinds;
};

// Each call makes a new instance, even for a name already made. Growing the vector moves only the
// unique_ptrs, so pointers handed out earlier stay valid.
class RecordingSomFactory final : public PixSomFactory
{
public:
    PixSom* makeSom(const StringId& name) override
    {
        made.push_back(std::make_unique<RecordingSom>(name));
        return made.back().get();
    }
    const WChar* name() override { return u"RecordingSomFactory"; }
    std::vector<std::unique_ptr<RecordingSom>> made;
};
