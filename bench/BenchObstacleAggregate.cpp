// The aggregate mesh of 128 instances of one small mesh (64 vertices, 98 triangles): the models'
// aggregate source copying and turning it per instance, beside Assimp pre-transforming the same
// scene graph (one mesh under 128 placed nodes) and merging the copies into one mesh.
#include "Som/SomAggregate.h"

#include "Ren/RenVertexFormat.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A side of 8 gives 64 vertices and 7 x 7 cells of two triangles, which makes 98 triangles and 294
// indexes.
constexpr int kSide = 8;
constexpr int kInstances = 128;
constexpr u32 kFormat = RenVertexPosition | RenVertexNormal;

// Positions and normals hold three floats per vertex in the same order, so vertex v starts at v *
// 3 in both, and one index serves for both.
struct Grid
{
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<RenVertexIndex> indexes;
};

// Vertices are laid down row by row, so the one at (x, z) has index z * kSide + x. No two share a
// position, which is why Assimp's joining of identical vertices still leaves 64 of them.
Grid MakeGrid()
{
    Grid g;
    for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x) {
            g.positions.insert(g.positions.end(), {float(x) * 0.25f, 0.1f * float((x + z) % 3), float(z) * 0.25f});
            g.normals.insert(g.normals.end(), {0.0f, 1.0f, 0.0f});
        }
    for (int z = 0; z + 1 < kSide; ++z)
        for (int x = 0; x + 1 < kSide; ++x) {
            // For x = 2, z = 1 the corners are a = 10, b = 11, c = 18 and d = 19, giving the
            // triangles 10, 18, 11 and 11, 18, 19. Both wind counter-clockwise seen from above, in
            // agreement with the upward normals. The loops stop one short of the side because each
            // cell reaches to the next row and column.
            const RenVertexIndex a = RenVertexIndex(z * kSide + x), b = RenVertexIndex(a + 1),
                                 c = RenVertexIndex(a + kSide), d = RenVertexIndex(c + 1);
            g.indexes.insert(g.indexes.end(), {a, c, b, b, c, d});
        }
    return g;
}

// Instance i's place: a ring of posts turned about the up axis.
void Place(int i, double* x, double* z, double* heading)
{
    *x = 20.0 * std::cos(i * 0.049);
    *z = 20.0 * std::sin(i * 0.049);
    *heading = i * 2.8;
}

// Packs the grid into one interleaved vertex buffer, prepares the 128 poses and the output
// buffers, and then times only the call that appends the instances.
void Aggregate_SomSource(benchmark::State& state)
{
    const Grid g = MakeGrid();
    const int size = RenVertexSize(kFormat);
    const int normalAt = RenVertexComponentOffset(RenVertexNormal, kFormat);
    std::vector<u8> source(static_cast<size_t>(size) * g.positions.size() / 3);
    for (size_t v = 0; v < g.positions.size() / 3; ++v) {
        // The 12 bytes are three 4-byte floats. The position goes to the start of the vertex and
        // the normal to the offset that the format gives for it.
        std::memcpy(&source[v * size], &g.positions[v * 3], 12);
        std::memcpy(&source[v * size + normalAt], &g.normals[v * 3], 12);
    }
    SomAggregateMesh mesh;
    mesh.vertexCount = u32(g.positions.size() / 3);
    mesh.indexCount = u32(g.indexes.size());
    mesh.vertexFormat = kFormat;
    mesh.primitiveType = RenPrimitiveTriangleList;
    // The mesh holds pointers into source and g, so neither vector may be resized or destroyed
    // while the mesh is in use.
    mesh.vertices = source.data();
    mesh.indexes = g.indexes.data();
    std::vector<SomAggregatePose> poses(kInstances);
    for (int i = 0; i < kInstances; ++i) {
        double x, z, h;
        // The heading is in degrees, as the conversion in Collada shows, while the ring angle
        // inside Place is in radians. Instance 127 stands at about 6.22 radians, just short of a
        // full circle, so no place is used twice.
        Place(i, &x, &z, &h);
        poses[i].position = Triple(x, 0, z);
        poses[i].orientation.setHpr(h, 0, 0);
    }
    // Room for 64 x 128 = 8,192 vertices and 294 x 128 = 37,632 indexes is allocated once. Each
    // pass overwrites the same buffers, so allocation stays out of the timing.
    std::vector<u8> vertices(static_cast<size_t>(size) * mesh.vertexCount * kInstances);
    std::vector<RenVertexIndex> indexes(static_cast<size_t>(mesh.indexCount) * kInstances);
    for (auto _ : state) {
        // The 16-bit indexes of one buffer reach 65,535 vertices: 128 x 64 fit.
        benchmark::DoNotOptimize(SomAppendAggregateInstances(mesh, Triple(0, 0, 0), FastOri::identity(), poses.data(),
                                                             nullptr, kInstances, vertices.data(), indexes.data(), 0));
        // Makes the compiler treat the written buffers as read, so that the stores cannot be
        // removed.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Aggregate_SomSource);

// The same scene as a COLLADA document: one geometry, 128 nodes placing it.
std::string Collada(const Grid& g)
{
    // The stream keeps its default precision of six significant digits, so the matrix entries are
    // rounded to that.
    std::ostringstream s;
    s << R"(<?xml version="1.0"?><COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">)"
      << R"(<asset><up_axis>Y_UP</up_axis></asset><library_geometries><geometry id="g"><mesh>)";
    // A source of 3-float points: id, its array id, the values.
    auto source = [&s](const char* id, const char* array, const std::vector<float>& values) {
        s << R"(<source id=")" << id << R"("><float_array id=")" << array << R"(" count=")" << values.size() << R"(">)";
        for (float f : values)
            s << f << ' ';
        // The array count is in floats and the accessor count in points: 192 and 64 for this grid.
        s << R"(</float_array><technique_common><accessor source="#)" << array << R"(" count=")" << values.size() / 3
          << R"(" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>)"
          << R"(</accessor></technique_common></source>)";
    };
    source("p", "pa", g.positions);
    source("n", "na", g.normals);
    // The normals are bound beside the positions under one vertices element, so a single index per
    // triangle corner picks both.
    s << R"(<vertices id="v"><input semantic="POSITION" source="#p"/><input semantic="NORMAL" source="#n"/></vertices>)";
    s << R"(<triangles count=")" << g.indexes.size() / 3 << R"("><input semantic="VERTEX" source="#v" offset="0"/><p>)";
    for (RenVertexIndex i : g.indexes)
        s << i << ' ';
    s << R"(</p></triangles></mesh></geometry></library_geometries><library_visual_scenes><visual_scene id="s">)";
    for (int i = 0; i < kInstances; ++i) {
        double x, z, h;
        Place(i, &x, &z, &h);
        // The standard sine and cosine need radians.
        const double r = h * 3.14159265358979323846 / 180.0;
        // The matrix is written row by row, with the place in the fourth column and a turn about
        // the up axis in the rest. Instance 0 has heading 0, so its matrix is the identity with x
        // = 20. It uses Place just as Aggregate_SomSource does, and both sides therefore handle
        // the same scene.
        s << R"(<node id="n)" << i << R"("><matrix>)" << std::cos(r) << " 0 " << std::sin(r) << ' ' << x << " 0 1 0 0 "
          << -std::sin(r) << " 0 " << std::cos(r) << ' ' << z
          << R"( 0 0 0 1</matrix><instance_geometry url="#g"/></node>)";
    }
    s << R"(</visual_scene></library_visual_scenes><scene><instance_visual_scene url="#s"/></scene></COLLADA>)";
    return s.str();
}

// The importer owns the scene it returns and replaces it at the next read, so nothing is deleted
// here and no scene pointer may be kept from one pass to the next.
void Aggregate_AssimpPreTransform(benchmark::State& state)
{
    const std::string doc = Collada(MakeGrid());
    Assimp::Importer importer;
    for (auto _ : state) {
        // The pre-transform step changes the importer's scene in place, so each pass needs a
        // freshly read one.
        state.PauseTiming();
        // Read with the face corners joined into the grid's 64 vertices (not timed).
        const aiScene* read =
            importer.ReadFileFromMemory(doc.data(), doc.size(), aiProcess_JoinIdenticalVertices, "dae");
        state.ResumeTiming();
        const aiScene* merged = importer.ApplyPostProcessing(aiProcess_PreTransformVertices);
        // The merge must yield one mesh of 64 x 128 = 8,192 vertices, the same number that the
        // other side writes. The null tests come first, so that the later ones can follow the
        // pointer.
        if (read == nullptr || merged == nullptr || merged->mNumMeshes != 1 ||
            merged->mMeshes[0]->mNumVertices != 64u * kInstances) {
            const std::string why =
                std::string("Assimp did not merge the scene into one mesh: ") +
                (read == nullptr     ? importer.GetErrorString()
                 : merged == nullptr ? "no scene"
                                     : std::to_string(merged->mNumMeshes) + " meshes, " +
                                           std::to_string(merged->mMeshes[0]->mNumVertices) + " vertices");
            state.SkipWithError(why.c_str());
            // SkipWithError does not leave the loop by itself.
            break;
        }
        benchmark::DoNotOptimize(merged->mMeshes[0]->mVertices);
    }
}
BENCHMARK(Aggregate_AssimpPreTransform);

}  // namespace

BENCHMARK_MAIN();
