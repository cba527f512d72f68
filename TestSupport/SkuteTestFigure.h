// The test figure of the GL skin pictures: a body bar skinned over two joints, decoded as a skin,
// and the cropping of a window's picture to the part a test asserts.
#pragma once

#include "Gra/Graster.h"
#include "Skel/Skeleton.h"
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Skute/SkuteDecoder.h"

#include "SkuteTestWriter.h"

#include <cstring>
#include <string>
#include <vector>

// The body: a bar 0.6 wide from y -1 to 0.6 in rows of 0.4, on joint 0 up to y -0.6, on joint 1
// from y 0.2, shared half and half at y -0.2; facing +z. Its material is "fc_body".
inline SkuteTestFile SkuteTestFigureBody()
{
    SkuteTestFile f;
    f.materials = {u"fc_body"};
    SkuteTestLod lod;
    lod.maxVisDistance = 50;
    SkuteTestVertexBuffer& vb = lod.vertexBuffer;
    const double weights1[5] = {0, 0, 0.5, 1, 1};
    std::vector<double> w0, w1;
    for (u32 row = 0; row < 5; ++row)
        for (double x : {-0.3, 0.3}) {
            vb.positions.push_back({x, -1 + 0.4 * row, 0});
            vb.normals.push_back({0, 0, 1});
            vb.uvs.push_back({0.0, 0.0});
            w0.push_back(1 - weights1[row]);
            w1.push_back(weights1[row]);
        }
    vb.numVertices = 10;
    vb.weightBlocks = {{w0, std::vector<u32>(10, 0)}, {w1, std::vector<u32>(10, 1)}};
    SkuteTestIndexBuffer list{0, {}};
    for (u32 row = 0; row < 4; ++row) {
        const u32 a = 2 * row;
        list.indices.insert(list.indices.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
    }
    vb.indexBuffers = {list};
    f.lods = {lod};
    return f;
}

// A flat quad of material `material` with corners (x0, y0) and (x1, y1), facing +z, drawn rigidly on
// joint 1; its corners are vertices 0 (x0, y0), 1 (x1, y0), 2 (x1, y1) and 3 (x0, y1).
inline SkuteTestFile SkuteTestFigureQuad(const char16_t* material, double x0, double y0, double x1, double y1)
{
    SkuteTestFile f;
    f.materials = {material};
    SkuteTestLod lod;
    lod.maxVisDistance = 50;
    SkuteTestVertexBuffer& vb = lod.vertexBuffer;
    for (const SkuteTestTriple& p : {SkuteTestTriple{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}) {
        vb.positions.push_back(p);
        vb.normals.push_back({0, 0, 1});
        vb.uvs.push_back({0.0, 0.0});
    }
    vb.numVertices = 4;
    vb.weightBlocks = {{std::vector<double>(4, 1.0), std::vector<u32>(4, 1)}};
    vb.indexBuffers = {{0, {0, 1, 2, 0, 2, 3}}};
    f.lods = {lod};
    return f;
}

inline SkuteStaticSkin1* SkuteTestDecode(const SkuteTestFile& file, const char16_t* name)
{
    SkuteDecoder decoder;
    const std::vector<u8> bytes = SkuteTestWriter::write(file);
    return decoder.decodeSkuteBytes(bytes.data(), static_cast<u32>(bytes.size()), GetStringId(name));
}

// The w x h part at (x, y) of an RGBA picture `width` pixels wide (empty when the picture is not
// width x height).
inline std::vector<u8> CropRgba(const std::vector<u8>& rgba, int width, int height, int x, int y, int w, int h)
{
    if (rgba.size() != static_cast<size_t>(width) * height * 4)
        return {};
    std::vector<u8> out(static_cast<size_t>(w) * h * 4);
    for (int row = 0; row < h; ++row)
        std::memcpy(&out[static_cast<size_t>(row) * w * 4], &rgba[(static_cast<size_t>(row + y) * width + x) * 4],
                    static_cast<size_t>(w) * 4);
    return out;
}

// The figure's skeleton: joint 0 "root" and joint 1 "Head" at `head` from it.
inline PixSkeleton* NewSkuteTestFigureSkeleton(const Triple& head)
{
    SkeletonJointTemplate t[2] = {};
    std::memcpy(t[0].name, u"root", 10);
    t[0].parent = -1;
    std::memcpy(t[1].name, u"Head", 10);
    t[1].parent = 0;
    t[1].localPosition = head;
    PixSkeleton* skeleton = NewSkeleton();
    skeleton->setJoints(t, 2);
    return skeleton;
}

// A two-component skin set with a feature colour per component.
struct SkuteTestFigureConfig
{
    // Component c: its render mode, joint, skin name, and the material name of its feature colour.
    void set(int c, SkuteAggregateSkinRenderMode mode, const char16_t* joint, const char16_t* skinName,
             const char16_t* material, u32 colorIndex)
    {
        descs[c].renderMode = mode;
        std::memcpy(descs[c].jointName, joint, std::char_traits<char16_t>::length(joint) * 2);
        std::memcpy(descs[c].skinName, skinName, std::char_traits<char16_t>::length(skinName) * 2);
        colors[c] = {StringId(material), static_cast<s32>(colorIndex)};
        config.numComponents = 2;
        config.components = descs;
        config.numFeatureColors = 2;
        config.featureColors = colors;
    }
    // Gives the skin the set, its joints on the skeleton, the colour texture and both colours.
    void apply(ImpSkuteAggregateSkin* skin, PixSkeleton* skeleton, PixTexAssetManager* textures, u32 color0, u32 color1)
    {
        skin->setAggregateSkinConfig(&config);
        skin->resolveJoints(skeleton);
        skin->createFeatureColorTexture(GraFormatRgba, textures);
        skin->setFeatureColor(static_cast<u32>(colors[0].index), color0);
        skin->setFeatureColor(static_cast<u32>(colors[1].index), color1);
    }

    SkuteAggregateSkinComponentDesc descs[2];
    SkuteFeatureColorMaterialDesc colors[2];
    SkuteAggregateSkinConfig config;
};
