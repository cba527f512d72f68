// A model file read and checked whole: every count, index and length is checked against the
// limits and the data before anything is built from it. The vertex data stays in the caller's copy
// of the file; the rest is held here.
#pragma once

#include "Math/Triple.h"
#include "Som/LoadedSomAsset1.h"
#include "Som/SomDasp.h"
#include "Som/SomSettings.h"

#include <string>
#include <utility>
#include <vector>

// One buffer pair as found in the file.
struct SomPairSource
{
    SomVbufIbufDesc1 desc;
    u32 fileVertexFormat = 0;
    const u8* vertexData = nullptr;
    u32 vertexBytes = 0;
    std::vector<u16> indexes;
};

struct SomComponentSource
{
    u32 scale = 0;
    std::vector<SomPairSource> pairs;
};

struct SomCollisionMeshSource
{
    u32 numVertices = 0, numPolygons = 0, totalNumIndices = 0, family = 0;
    Triple centre;
    std::vector<Triple> vertices;
    std::vector<u32> polygonCounts;
    std::vector<u32> indices;
};

struct SomModelFile
{
    u32 version = 0;
    SomSettings settings{};
    u32 numColorMap = 0;
    u32 colorFrom[SomMaxColorMapPairs] = {};
    u32 colorTo[SomMaxColorMapPairs] = {};
    u32 numComponents = 0, numJoints = 0, perFamily = 0, numMaterials = 0;
    std::vector<std::u16string> textureNames;            // before version 10
    std::vector<std::pair<const u8*, u32>> materialBlock;  // version 10 and later: the materials' bytes
    std::vector<SomTriple> jointPositions;
    std::vector<SomSkeletonJointParentIndex> parents;
    std::vector<SomSkeletonJointMaxWorldOri> oris;
    std::vector<SomSkeletonJointName> names;
    bool collisionSection = false;
    std::vector<SomCollisionMeshSource> meshes;
    std::vector<SomComponentSource> sources;
    std::vector<RenLodEntry> lods;
    std::vector<s32> geometryIndexes;
};

// Reads the file at data (length bytes, which must outlive the result's vertex and material
// pointers) into out: true when it passed every check, else false with the reason in why.
bool SomReadModelFile(const u8* data, u32 length, SomModelFile* out, std::string* why);
