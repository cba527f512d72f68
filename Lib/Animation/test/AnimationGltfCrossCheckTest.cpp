// The reference clip read two ways: by assimp from its glTF twin (written by
// tools/animation_gltf.py from the same formula) and by the animation reader from "TANI" versions
// 4 and 5. Every joint's orientation agrees at every frame within the version's quantisation.
#include "Animation/AnimationFile.h"
#include "AnimationTestWriter.h"
#include "ZamtaTestDataDir.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr u32 kFrames = 10;
constexpr u32 kJoints = 4;

TEST(AnimationGltfCrossCheck, JointOrientationsAgreeWithAssimpAtEveryFrame)
{
    const std::string path = std::string(ZAMTA_ANIMATION_GLTF_DIR) + "/clip.gltf";
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumAnimations, 1u);
    const aiAnimation* animation = scene->mAnimations[0];
    ASSERT_EQ(animation->mNumChannels, kJoints);

    const TestClip clip = MakeClip(kFrames, kJoints);
    for (u32 version : {4u, 5u}) {
        AnimationFileContents read;
        const std::vector<u8> file = WriteTani(clip, version);
        ASSERT_TRUE(AnimationFileRead(file.data(), file.size(), u"clip.tani", true, &read));
        // As in the reader's own round trip: 23-bit components (v4), 16-bit wavelet coefficients (v5).
        const double tolerance = version == 4 ? 2e-5 : 5e-4;
        for (u32 c = 0; c < animation->mNumChannels; ++c) {
            const aiNodeAnim* channel = animation->mChannels[c];
            const std::string node = channel->mNodeName.C_Str();
            ASSERT_EQ(node.substr(0, 1), "j");
            const u32 joint = static_cast<u32>(std::stoul(node.substr(1)));
            ASSERT_LT(joint, kJoints);
            ASSERT_EQ(channel->mNumRotationKeys, kFrames) << node;
            for (u32 k = 0; k < kFrames; ++k) {
                const aiQuaternion& q = channel->mRotationKeys[k].mValue;
                const FastOri& ours = read.poses.jointOris[k * kJoints + joint];
                // q and -q are the same orientation.
                const double dot = q.x * ours.x + q.y * ours.y + q.z * ours.z + q.w * ours.w;
                const double sign = dot < 0.0 ? -1.0 : 1.0;
                const std::string what = "v" + std::to_string(version) + " " + node + " frame " + std::to_string(k);
                EXPECT_NEAR(sign * ours.x, q.x, tolerance) << what;
                EXPECT_NEAR(sign * ours.y, q.y, tolerance) << what;
                EXPECT_NEAR(sign * ours.z, q.z, tolerance) << what;
                EXPECT_NEAR(sign * ours.w, q.w, tolerance) << what;
            }
        }
    }
}

} // namespace
