// The collision section of a model file alone: a fixed version 8 head (settings, one family, no
// joints, no components) followed by the arbitrary bytes as the collision section and the level
// table. Meshes that pass the reader's checks are built and have a ball and segments tested.
#include "Collision/LoadedCollisionAsset1.h"
#include "Som/SomModelFile.h"
#include "Som/SomSettings.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A ball of radius 1 at a fixed place, used to drive collideBall. Each contact is given the same
// slot, so later contacts overwrite earlier ones and a mesh can report any number of them; the
// contents are never examined.
struct Ball final : PixCollisionBall
{
    Triple position() override { return Triple(0.5, 0.2, 0.5); }
    double hitRadius() override { return 1.0; }
    bool twoSided() override { return true; }
    bool axis(Triple* a) override
    {
        *a = Triple(0, 1, 0);
        return true;
    }
    CollisionContactSlot* addContact(const Triple&, double, double* r) override
    {
        *r = 1.0;
        return &slot;
    }
    CollisionContactSlot slot;
};

// Each marshal call gets the space left after n and returns the bytes it wrote, so n is both the
// next offset and the final length. The records must be written in this order, because the reader
// meets them in sequence.
std::vector<u8> head()
{
    std::vector<u8> out(4000);
    u32 n = 0;
    SomFileHeader1 h{};
    h.typeVersion.type = 0x534F4D20;
    h.typeVersion.version = 8;
    n += SomFileHeader1Marshal(h, out.data() + n, u32(out.size()) - n);
    SomSettings s;
    SomSettingsDefaults(&s);
    n += SomSettingsMarshal(s, out.data() + n, u32(out.size()) - n);
    static SomFilePreComponents2 pre;
    // Counts not set below stay zero.
    std::memset(static_cast<void*>(&pre), 0, sizeof pre);
    pre.components.numGeometryFamilies = 1;
    pre.components.numGeometriesPerGeometryFamily = 1;
    n += SomFilePreComponents2Marshal(pre, out.data() + n, u32(out.size()) - n);
    out.resize(n);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<u8> prefix = head();
    if (size > 1 << 20)
        return 0;
    std::vector<u8> file(prefix);
    file.insert(file.end(), data, data + size);
    SomModelFile model;
    std::string why;
    if (!SomReadModelFile(file.data(), u32(file.size()), &model, &why))
        return 0;
    for (const SomCollisionMeshSource& m : model.meshes) {
        PoxLoadedCollisionAsset* asset = NewLoadedCollisionAsset1();
        if (asset->beginMesh(m.numVertices, m.numPolygons, m.totalNumIndices, m.centre, false)) {
            asset->setVertices(m.vertices.data(), nullptr, m.numVertices);
            // Index of the current polygon's first entry in m.indices, where polygons lie end to
            // end: counts of 3 and 4 start at 0 and 3 and leave first at 7.
            u32 first = 0;
            for (u32 count : m.polygonCounts) {
                if (!asset->addPolygon(count, &m.indices[first]))
                    std::abort();
                first += count;
            }
            CollisionPose pose;
            pose.orientation.setIdentity();
            Ball ball;
            asset->collisionMesh()->collideBall(&ball, pose, nullptr, nullptr);
            CollisionHitRecord hit;
            asset->collisionMesh()->segmentHit(Triple(0.5, 5, 0.5), Triple(0.5, -5, 0.5), 0, &hit, pose, nullptr,
                                               nullptr);
        }
        // Outside the if, so a mesh that beginMesh refuses is released too.
        asset->release();
    }
    return 0;
}
