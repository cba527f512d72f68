// Locomotion clips for the gait's tests: each plays root offsets (id, frame, 0), so that a played
// pose tells the file and the frame, and its master root moves and turns at a fixed rate; a manager
// hands them out by their composed names ("av/<file>#0").
#pragma once

#include "Animation/AnimationFile.h"
#include "Animation/PixAnimationAsset.h"
#include "Av3/Av3Gait.h"
#include "Av3/Av3SkeletonDescription.h"
#include "Roviv/PixRovivOrientedPointSource.h"
#include "Script/PixScriptEngine.h"
#include "Script/ScriptValue.h"

#include <gtest/gtest.h>

#include "FakeAnimationAssets.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// A clip: root offsets (id, frame, 0) so that a played pose tells the file and frame; the master
// root moves `move` along -z and turns `turn` degrees a frame.
struct Av3ClipSpec
{
    double id;
    u32 frames;
    double move;
    double turn;
    u32 nodes = 1;  // joints written, each turning a little each frame
};

class Av3TestClip final : public PixAnimationAsset, public PixRovivOrientedPointSource
{
public:
    explicit Av3TestClip(const Av3ClipSpec& spec) : spec_(spec)
    {
        data_.frameCount = spec.frames;
        data_.numNodes = spec.nodes;
        for (u32 k = 0; k < spec.frames; ++k) {
            data_.rootOffsets.emplace_back(static_cast<float>(spec.id), static_cast<float>(k), 0.0f);
            for (u32 n = 0; n < spec.nodes; ++n) {
                data_.jointOris.emplace_back();
                data_.jointOris.back().setHpr(n == 0 ? 0.0 : 2.0 * k + n, 0, 0);
            }
        }
    }
    bool hasData() override { return loaded; }
    bool posesLoaded() override { return loaded; }
    StringId name() override { return StringIdNull; }
    u32 numFrames() override { return spec_.frames; }
    u32 numNodes() override { return spec_.nodes; }
    const AnimationStringAnnotationData* annotations(u32* count) override
    {
        *count = 0;
        return nullptr;
    }
    PixRovivOrientedPointSource* masterRootSource() override { return this; }
    PixAnimationPoseSource* poseSource() override { return &data_; }
    void releaseForCallingFid() override { release(); }
    void addRefForCallingFid() override { ++references; }
    void logStats() override {}
    void release() override { --references; }
    AnimationPoseData& data() { return data_; }
    void pointAt(s64 frame, u32, RovivOrientedPoint* out) override
    {
        out->valid = true;
        out->position.set(0, 0, -spec_.move * static_cast<double>(frame));
        out->orientation.setHpr(spec_.turn * static_cast<double>(frame), 0, 0);
    }

    bool loaded = true;
    int references = 0;

private:
    Av3ClipSpec spec_;
    AnimationPoseData data_;
};

// Hands the clips out by their composed name ("av/<file>#0"), one reference per look-up.
class Av3ClipManager final : public PixAnimationAssetManager
{
public:
    Av3TestClip* add(const std::string& file, const Av3ClipSpec& spec)
    {
        auto& clip = clips_["av/" + file + "#0"];
        clip = std::make_unique<Av3TestClip>(spec);
        return clip.get();
    }
    PixAnimationAsset* findAnimationAsset(const WChar*) override { return nullptr; }
    PixAnimationAsset* animationAsset(const WChar* name) override { return lookupAsset(GetStringId(name)); }
    PixAnimationAsset* userFidAnimationAsset(const WChar* name) override { return lookupAsset(GetStringId(name)); }
    void describe(WChar* text) override { text[0] = 0; }
    PixAnimationAsset* findAnimationAssetById(const StringId&, bool) override { return nullptr; }
    PixAnimationAsset* lookupAsset(const StringId& name) override
    {
        const std::string text = FakeAnimationNarrow(name.chars());
        looked.push_back(text);
        auto it = clips_.find(text);
        if (it == clips_.end())
            return nullptr;
        ++it->second->references;
        return it->second.get();
    }
    int references() const
    {
        int n = 0;
        for (const auto& [name, clip] : clips_)
            n += clip->references;
        return n;
    }

    std::vector<std::string> looked;

private:
    std::map<std::string, std::unique_ptr<Av3TestClip>> clips_;
};

// A body clip over the avatar's joints: its master root travels `stride` over the clip, its root
// offset is (0, rootY, 0) and `frame` (frame, joint orientations) turns the joints of each frame
// from the identity.
template <typename Frame>
void Av3MakeBodyClip(Av3ClipManager* clips, const char* file, u32 frames, double stride, double rootY, Frame frame)
{
    const double move = frames > 1 ? stride / (frames - 1) : 0.0;
    Av3TestClip* clip = clips->add(file, {0, frames, move, 0.0, Av3SkeletonJointCount});
    AnimationPoseData& data = clip->data();
    for (u32 k = 0; k < frames; ++k) {
        data.rootOffsets[k] = FastTriple(0.0f, static_cast<float>(rootY), 0.0f);
        FastOri* joints = &data.jointOris[static_cast<size_t>(k) * Av3SkeletonJointCount];
        for (int j = 0; j < Av3SkeletonJointCount; ++j)
            joints[j].setIdentity();
        frame(k, joints);
    }
}

// Gives the gait the animation table of a script: "Stand" plays the clip "stand", "WalkForward"
// the clip "walk", both from the clip manager.
inline void Av3GiveStandAndWalk(Av3Gait& gait, Av3ClipManager* clips, PixSkuteAssetNameInfo* names,
                                PixScriptEngine* engine)
{
    gait.table().setLoaders(clips, names);
    ScriptValue table;
    EXPECT_EQ(engine->runBufferWithResult(
                  &table,
                  "return { { animationName = 'Stand'; { name = 'normal', files = { 'stand' } } },"
                  "  { animationName = 'WalkForward'; { name = 'normal', files = { 'walk' } } } }",
                  0, "walker"),
              0);
    EXPECT_EQ(gait.setAnimations(table), 0);
}
