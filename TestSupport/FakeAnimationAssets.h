// Test doubles of the skinned-mesh asset information and the animation asset manager: names are
// composed as "<library>/<animation>#<variant>", assets are reference counted, and every
// composition, lookup and release is written to one shared event list in call order.
#pragma once

#include "Graph/GraphAnimationAsset.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// Lets a test follow animation assets from name to release. The name that FakeSkuteAssetNameInfo
// composes is the key under which FakeAnimationAssetManager looks for an asset, so the test must
// first add() exactly that text. A successful lookup adds a reference and the asset's release()
// takes one away, but the manager owns the assets whatever the count says. The fakes share one
// event list through raw pointers, so it must outlive their use, and it shows the order of calls
// across them.
class FakeAnimationEvents
{
public:
    std::vector<std::string> events;
};

// Null gives an empty string. Each unit from 0x80 up becomes one '?', so two different non-ASCII
// names of equal length can end up as the same key.
inline std::string FakeAnimationNarrow(const WChar* text)
{
    std::string out;
    for (const WChar* p = text; p != nullptr && *p != 0; ++p)
        out += static_cast<char>(*p < 0x80 ? *p : '?');
    return out;
}

// Only references and releases are recorded; the asset holds no data unless given frames, with
// the master root and poses that the test sets.
class FakeAnimationAsset final : public PixAnimationAsset
{
public:
    FakeAnimationAsset(FakeAnimationEvents* log, std::string name) : log_(log), name_(std::move(name)) {}
    // The frames field alone decides whether data and poses count as loaded and whether there is a
    // node. At its default of 0 an asset can be found and yet be empty.
    bool hasData() override { return frames > 0; }
    bool posesLoaded() override { return frames > 0; }
    StringId name() override { return StringIdNull; }
    u32 numFrames() override { return frames; }
    u32 numNodes() override { return frames > 0 ? 1 : 0; }
    const AnimationStringAnnotationData* annotations(u32* count) override
    {
        *count = 0;
        return nullptr;
    }
    PixRovivOrientedPointSource* masterRootSource() override { return root; }
    PixAnimationPoseSource* poseSource() override { return poses; }
    // Goes through release(), so it is counted and logged like a direct release; the matching
    // addRefForCallingFid raises the count without an event.
    void releaseForCallingFid() override { release(); }
    void addRefForCallingFid() override { addReference(); }
    void logStats() override {}
    void release() override
    {
        // Reaching zero deletes nothing, and a surplus release takes the count below zero, where a
        // test can see it.
        --references;
        log_->events.push_back("release " + name_);
    }
    void addReference() { ++references; }
    int references = 0;
    u32 frames = 0;
    // Both sources are borrowed pointers, null until the test sets them, and must stay alive while
    // the asset can be asked for them.
    PixRovivOrientedPointSource* root = nullptr;
    PixAnimationPoseSource* poses = nullptr;

private:
    FakeAnimationEvents* log_;
    std::string name_;
};

class FakeSkuteAssetNameInfo : public PixSkuteAssetNameInfo
{
public:
    explicit FakeSkuteAssetNameInfo(FakeAnimationEvents* log) : log_(log) {}
    int composeAssetName(const WChar* library, const WChar* animation, WChar* name, int variant) override
    {
        // Library "base", animation "walk" and variant 2 give "base/walk#2".
        const std::string text =
            FakeAnimationNarrow(library) + "/" + FakeAnimationNarrow(animation) + "#" + std::to_string(variant);
        // Logged before result is looked at, so a composition that is told to fail appears in the
        // list too, and with its full text even where the copy below cuts it short.
        log_->events.push_back("compose " + text);
        if (result != 0)
            return result;
        size_t n = 0;
        // Copies at most AnimationAssetNameUnits - 1 units, which keeps room for the terminator;
        // the caller's buffer must hold AnimationAssetNameUnits units.
        for (; n < text.size() && n + 1 < static_cast<size_t>(AnimationAssetNameUnits); ++n)
            name[n] = static_cast<WChar>(text[n]);
        name[n] = 0;
        return 0;
    }
    // What composeAssetName answers; a non-zero answer writes no name.
    int result = 0;

    // The other names are not made here.
    void addSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser*, u32) override {}
    void removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser*) override {}
    void removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser*, u32) override {}
    // This and the file name methods below answer 3 and leave the output buffer as it was, so a
    // caller must not read a name after that answer.
    int skuteFileName(const WChar*, int, const WChar*, WChar*) override { return 3; }
    int skeletonFileName(const WChar*, WChar*) override { return 3; }
    int aggregateSkinConfigName(WChar*) override { return 3; }
    int morphFileName(const WChar*, int, WChar*) override { return 3; }
    int animationFileName(const WChar*, const WChar*, WChar*, bool) override { return 3; }
    int emotionFileName(const WChar*, const WChar*, WChar*) override { return 3; }
    int emotionFileName(const WChar*, const WChar*, const SkuteVariantPair*, WChar*) override { return 3; }
    int emoticonFileName(const WChar*, const WChar*, WChar*) override { return 3; }
    int expressionFileName(const WChar*, const WChar*, WChar*) override { return 3; }
    int textureFileName(const WChar*, int, int, const WChar*, WChar*) override { return 3; }
    int libraryFileName(const WChar*, const WChar*, WChar*) override { return 3; }
    int scriptFileName(const WChar*, u64, WChar*) override { return 3; }

private:
    FakeAnimationEvents* log_;
};

class FakeAnimationAssetManager : public PixAnimationAssetManager
{
public:
    explicit FakeAnimationAssetManager(FakeAnimationEvents* log) : log_(log) {}
    // Adding a name again destroys the earlier asset and puts a new one with no references in its
    // place, so pointers to the old one must no longer be used.
    FakeAnimationAsset* add(const std::string& name)
    {
        auto& asset = assets_[name];
        asset = std::make_unique<FakeAnimationAsset>(log_, name);
        return asset.get();
    }
    // A plain search: unlike lookupAsset it logs nothing and adds no reference, so the caller owes
    // no release.
    PixAnimationAsset* findAnimationAsset(const WChar* name) override
    {
        auto it = assets_.find(FakeAnimationNarrow(name));
        return it == assets_.end() ? nullptr : it->second.get();
    }
    PixAnimationAsset* animationAsset(const WChar* name) override { return lookupAsset(GetStringId(name)); }
    PixAnimationAsset* userFidAnimationAsset(const WChar* name) override { return lookupAsset(GetStringId(name)); }
    void describe(WChar* text) override { text[0] = 0; }
    PixAnimationAsset* findAnimationAssetById(const StringId& name, bool) override
    {
        return findAnimationAsset(name.chars());
    }
    PixAnimationAsset* lookupAsset(const StringId& name) override
    {
        const std::string text = FakeAnimationNarrow(name.chars());
        // Logged before the search, so a lookup that finds nothing is visible as well.
        log_->events.push_back("lookup " + text);
        auto it = assets_.find(text);
        if (it == assets_.end())
            return nullptr;
        // Each successful lookup takes one reference, which the caller gives back with release().
        it->second->addReference();
        return it->second.get();
    }

private:
    FakeAnimationEvents* log_;
    std::map<std::string, std::unique_ptr<FakeAnimationAsset>> assets_;
};
