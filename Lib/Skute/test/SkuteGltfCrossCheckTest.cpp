// The reference skinned mesh read two ways: by assimp from its binary glTF twin (written by
// tools/skute_gltf.py from the same formula) and by the skute decoder from the file our writer
// makes. Positions, normals, UVs, joint weights and triangles agree within the skute quantisation.
#include "Skute/SkuteDecoder.h"
#include "SkuteTestMesh.h"
#include "ZamtaTestDataDir.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

// Half the quantisation steps of the records (positions at scale 32, normals, UVs, weights),
// with room for the single-precision floats on both sides.
constexpr double PositionTolerance = 3.123521782253757e-05 / 2 + 1e-6;
constexpr double NormalTolerance = 0.008027450980392157 / 2 + 1e-6;
constexpr double UvTolerance = 0.001953035591668574 / 2 + 1e-6;
constexpr double WeightTolerance = 0.00392156862745098 / 2 + 1e-6;

TEST(SkuteGltfCrossCheck, TheDecodedMeshAgreesWithAssimpsImportOfItsGltfTwin)
{
    const std::string path = std::string(ZAMTA_SKUTE_GLTF_DIR) + "/sheet.glb";
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const aiMesh* mesh = scene->mMeshes[0];
    const u32 n = SkuteTestMeshSide * SkuteTestMeshSide;
    ASSERT_EQ(mesh->mNumVertices, n);
    ASSERT_TRUE(mesh->HasNormals());
    ASSERT_TRUE(mesh->HasTextureCoords(0));

    const std::vector<u8> file = SkuteTestWriter::write(SkuteTestMeshFile());
    SkuteDecoder decoder;
    std::unique_ptr<SkuteStaticSkin1> skin(
        decoder.decodeSkuteBytes(file.data(), static_cast<u32>(file.size()), GetStringId(u"sheet.skute")));
    ASSERT_TRUE(skin);
    ASSERT_EQ(skin->numLods(), 1u);
    const SkuteVertexData& data = skin->lod(0).archetype->vertexData_;
    ASSERT_EQ(data.numVertices, n);
    EXPECT_EQ(data.vertexFormat, 0x302Fu);

    // Each vertex's weights by joint, from assimp's bones (named after the skin's joint nodes).
    std::vector<std::map<u32, double>> weights(n);
    for (u32 b = 0; b < mesh->mNumBones; ++b) {
        const aiBone* bone = mesh->mBones[b];
        const std::string name = bone->mName.C_Str();
        ASSERT_EQ(name.substr(0, 5), "joint");
        const u32 joint = static_cast<u32>(std::stoul(name.substr(5)));
        for (u32 w = 0; w < bone->mNumWeights; ++w) {
            ASSERT_LT(bone->mWeights[w].mVertexId, n);
            weights[bone->mWeights[w].mVertexId][joint] += bone->mWeights[w].mWeight;
        }
    }

    for (u32 k = 0; k < n; ++k) {
        const RenFlexibleVertexPwiwint& ours = data.vertices[k];
        const std::string what = "vertex " + std::to_string(k);
        EXPECT_NEAR(ours.x, mesh->mVertices[k].x, PositionTolerance) << what;
        EXPECT_NEAR(ours.y, mesh->mVertices[k].y, PositionTolerance) << what;
        EXPECT_NEAR(ours.z, mesh->mVertices[k].z, PositionTolerance) << what;
        EXPECT_NEAR(ours.nx, mesh->mNormals[k].x, NormalTolerance) << what;
        EXPECT_NEAR(ours.ny, mesh->mNormals[k].y, NormalTolerance) << what;
        EXPECT_NEAR(ours.nz, mesh->mNormals[k].z, NormalTolerance) << what;
        // assimp turns glTF's top-left texture origin to its own bottom-left one.
        EXPECT_NEAR(ours.u, mesh->mTextureCoords[0][k].x, UvTolerance) << what;
        EXPECT_NEAR(ours.v, 1.0 - mesh->mTextureCoords[0][k].y, UvTolerance) << what;
        ASSERT_EQ(weights[k].size(), 2u) << what;
        ASSERT_EQ(weights[k].count(ours.joint0), 1u) << what;
        ASSERT_EQ(weights[k].count(ours.joint1), 1u) << what;
        EXPECT_NEAR(ours.weight0, weights[k][ours.joint0], WeightTolerance) << what;
        EXPECT_NEAR(ours.weight1, weights[k][ours.joint1], WeightTolerance) << what;
    }

    // The two index buffers hold assimp's faces in order.
    ASSERT_EQ(data.numIndexBuffers, 2u);
    std::vector<u32> triangles;
    for (u32 b = 0; b < data.numIndexBuffers; ++b) {
        EXPECT_EQ(data.indexBuffers[b].materialIndex, b);
        for (u32 i = 0; i < data.indexBuffers[b].numIndices; ++i)
            triangles.push_back(data.indexBuffers[b].indices[i]);
    }
    ASSERT_EQ(triangles.size(), 3u * mesh->mNumFaces);
    for (u32 f = 0; f < mesh->mNumFaces; ++f) {
        ASSERT_EQ(mesh->mFaces[f].mNumIndices, 3u);
        for (u32 c = 0; c < 3; ++c)
            EXPECT_EQ(triangles[3 * f + c], mesh->mFaces[f].mIndices[c]) << "face " << f;
    }
}

}  // namespace
