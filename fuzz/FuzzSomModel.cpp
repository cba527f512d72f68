// Whole model files from arbitrary bytes, read as the loader reads them with graphics off: a file
// that passes the checks has its collision meshes built and tested and its vertex buffers
// converted, none of which may read outside the data.
#include "Collision/LoadedCollisionAsset1.h"
#include "Ren/RenVertexFormat.h"
#include "Som/SomModelFile.h"
#include "Som/SomVertexConversion.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    std::vector<u8> copy(data, data + size);  // exactly the data, so a read past it is caught
    SomModelFile file;
    std::string why;
    if (!SomReadModelFile(copy.data(), u32(copy.size()), &file, &why))
        return 0;
    for (const SomCollisionMeshSource& m : file.meshes) {
        PoxLoadedCollisionAsset* asset = NewLoadedCollisionAsset1();
        if (asset->beginMesh(m.numVertices, m.numPolygons, m.totalNumIndices, m.centre, false)) {
            asset->setVertices(m.vertices.data(), nullptr, m.numVertices);
            u32 first = 0;
            for (u32 count : m.polygonCounts) {
                if (!asset->addPolygon(count, &m.indices[first]))
                    std::abort();  // the reader let through a polygon the mesh refuses
                first += count;
            }
            CollisionPose pose;
            pose.orientation.setIdentity();
            CollisionHitRecord hit;
            asset->collisionMesh()->segmentHit(Triple(0, 10, 0), Triple(0, -10, 0), 0, &hit, pose, nullptr, nullptr);
        }
        asset->release();
    }
    std::vector<u8> target;
    for (const SomComponentSource& c : file.sources)
        for (const SomPairSource& p : c.pairs) {
            unsigned read = 0, written = 0;
            SomVerticesToVbuf(p.fileVertexFormat, p.desc.renVertexFormat, nullptr, int(p.desc.numVertices),
                              p.vertexData, p.vertexBytes, nullptr, &read, &written, 0, 1, nullptr, nullptr, c.scale);
            target.resize(written + 64);
            SomVerticesToVbuf(p.fileVertexFormat, p.desc.renVertexFormat, nullptr, int(p.desc.numVertices),
                              p.vertexData, p.vertexBytes, target.data(), &read, &written, 0, 1, nullptr, nullptr,
                              c.scale);
        }
    return 0;
}
