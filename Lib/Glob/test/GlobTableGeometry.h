// A loaded model geometry for glob drawing tests: geometry indices by family and level, and the
// bounds of the components given (none by default).
#pragma once

#include "Som/LoadedSomAsset1.h"

#include <map>
#include <utility>
#include <vector>

// Geometries by family and level; -1 where a family has none.
class TableGeometry final : public PixSomGeometry
{
public:
    // The vector's index is the level, so a family may list fewer levels than
    // numGeometriesPerGeometryFamily reports.
    std::map<u32, std::vector<s32>> families;
    // Component bounds (min, max); numComponents is components.
    std::map<u32, std::pair<Triple, Triple>> bounds;
    // Set apart from bounds: adding an entry there does not raise this count.
    u32 components = 0;
    double boundingRadius() override { return 1.0; }
    bool materialsLoaded() override { return true; }
    void settings(SomSettings*) override {}
    u32 fileSize() override { return 0; }
    // Fixed whatever families holds, so a caller looping over all 8 by 4 slots must expect -1 from
    // geometryIndex.
    u32 numGeometryFamilies() override { return 8; }
    u32 numGeometriesPerGeometryFamily() override { return 4; }
    s32 geometryIndex(u32 family, u32 level) override
    {
        const auto it = families.find(family);
        // The end test must come first, since the size check dereferences the iterator. With
        // families {0: {5, 7}}, (0, 1) gives 7, while (0, 2) and (1, 0) give -1.
        return it == families.end() || level >= it->second.size() ? -1 : it->second[level];
    }
    u32 totalVertices(const u32*, u32) override { return 0; }
    bool graphicsEnabled() override { return true; }
    u32 numComponents() override { return components; }
    u32 totalVertexCount() override { return 0; }
    u32 numVbufIbufs(u32) override { return 0; }
    u32 componentVertexCount(u32) override { return 0; }
    u32 componentIndexCount(u32) override { return 0; }
    const SomVbufIbufDesc1* vbufIbuf(u32, u32) override { return nullptr; }
    u32 numJoints() override { return 0; }
    const Triple* rootPositions() override { return nullptr; }
    bool isLarge() override { return false; }
    u32 lodCount() override { return 4; }
    const RenLodEntry* lodSet() override { return nullptr; }
    u32 numTextures() override { return 0; }
    void componentBounds(u32 component, Triple* min, Triple* max) override
    {
        // A component without an entry gets an inverted box, min 1e6 above max -1e6, so merging it
        // by min and max leaves a box with coordinates within those limits unchanged.
        if (const auto it = bounds.find(component); it != bounds.end()) {
            *min = it->second.first;
            *max = it->second.second;
            return;
        }
        *min = Triple(1e6, 1e6, 1e6);
        *max = Triple(-1e6, -1e6, -1e6);
    }
    u32 colorMap(u32*, u32*) override { return 0; }
    double maxTransformedRadius(const Mat4Float*, const Mat4Float*, const u32*, u32) override { return 0; }
    // The output matrix is left untouched, so it keeps whatever the caller put there.
    void transformedBounds(u32, const Mat4Float&, Mat4Float*) override {}
};
