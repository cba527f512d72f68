// Writes the body of the local test world's avatars, skeleton "ft0", from geometry of our own:
//
//     AvatarBody <folder>
//
// writes below <folder>:
//   av/ft0.skeleton   a model holding the 32-joint skeleton (legs, spine, arms; the root 1 above
//                     the feet, the top of the spine named "Head") and one small triangle
//   av/ft0.agsc       the aggregate skin configuration: eight components drawn on the root joint,
//                     each in a feature colour of the skin header (head and face in the skin tone,
//                     hair, upper body, lower body and shoes in their own)
//   av/ft0/<part>/<garment>.skute   a closed box for each default garment of "ft0" (head, hair,
//                     upper body, lower body, shoes) around the skeleton's bind pose
// The avatar's asset names find them there ("/av/ft0.skeleton", "/av/ft0.agsc",
// "/Resources/av/ft0/ub/kft0ub01.skute", ...).
#include "Av3/Avatar3AssetNames.h"
#include "Av3/Avatar3Looks.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Som/SomAssetWriter1.h"
#include "ZamtaCore/StringId.h"

#include "Av3TestJoints.h"
#include "SkuteTestWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::u16string ToWide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::string ToAscii(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(static_cast<char>(c));
    return out;
}

bool WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The skeleton model: the joints' places in the model's space, the parents and names with the
// file's master root in front, and one small triangle.
bool WriteSkeleton(const fs::path& path)
{
    const std::vector<Av3TestJoint> joints = Av3TestJoints();
    const u32 n = static_cast<u32>(joints.size());
    std::vector<Triple> positions(n);
    for (u32 i = 0; i < n; ++i) {
        positions[i] = joints[i].offset;
        if (joints[i].parent >= 0)
            positions[i].add(positions[static_cast<u32>(joints[i].parent)]);
    }
    std::vector<std::u16string> names = {u"master"};
    std::vector<u32> parents = {0};
    for (u32 i = 0; i < n; ++i) {
        names.push_back(i == 12 ? u"Head" : ToWide("joint" + std::to_string(i)));
        parents.push_back(static_cast<u32>(joints[i].parent + 1));
    }
    std::vector<const WChar*> namePointers;
    for (const std::u16string& name : names)
        namePointers.push_back(name.c_str());
    std::vector<FastOri> orientations(n + 1);
    for (FastOri& o : orientations)
        o.setIdentity();

    fs::create_directories(path.parent_path());
    PixSomWriter* w = GetSomAssetWriter();
    w->setPathName(GetStringId(ToWide(path.string()).c_str()));
    w->beginFile();
    w->setSkeleton(n, positions.data());
    w->setJointArrays(n + 1, namePointers.data(), parents.data(), orientations.data());
    PixSomComponentWriter* c = w->beginComponent();
    c->beginTriangleList();
    c->setFileVertexFormat(41);
    c->setRenVertexFormat(41);
    c->addVertexPnt(Triple(0, 0, 0), Triple(0, 1, 0), 0, 0);
    c->addVertexPnt(Triple(0.1, 0, 0), Triple(0, 1, 0), 1, 0);
    c->addVertexPnt(Triple(0, 0, 0.1), Triple(0, 1, 0), 0, 1);
    for (u32 i = 0; i < 3; ++i)
        c->addIndex(i);
    if (c->endTriangleList() != 0)
        return false;
    w->endComponent();
    w->beginLod(100.0);
    w->addGeometry(0);
    w->endLod();
    return w->endFile() == Ok;
}

// The configuration: eight components on the root joint, component c in the feature-colour
// material "fc_part<c>".
std::string SkinConfig()
{
    // Head in the skin tone (0), hair (10), upper body (5), lower body (3), shoes (13), glasses,
    // earrings and face unused.
    const int colors[8] = {0, 10, 5, 3, 13, 1, 2, 6};
    std::string xml = "<SkuteAggregateSkinConfig><ComponentArray>";
    for (int c = 0; c < 8; ++c)
        xml += "<SkuteAggregateSkinComponentDesc><RenderMode>SkuteAggregateSkinRenderModeNull</RenderMode>"
               "<SkinName>part" + std::to_string(c) + "</SkinName><JointName>joint0</JointName>"
               "</SkuteAggregateSkinComponentDesc>";
    xml += "</ComponentArray><FeatureColorMaterialArray>";
    for (int c = 0; c < 8; ++c)
        xml += "<FeatureColorMaterial><Name>fc_part" + std::to_string(c) + "</Name><Index>" +
               std::to_string(colors[c]) + "</Index></FeatureColorMaterial>";
    return xml + "</FeatureColorMaterialArray></SkuteAggregateSkinConfig>\n";
}

struct Box
{
    double x0, y0, z0, x1, y1, z1;
};

// A closed box in the material "fc_part<skin>", its six faces facing out, on the root joint.
std::string Garment(int skin, const Box& b)
{
    SkuteTestFile f;
    f.materials = {ToWide("fc_part" + std::to_string(skin))};
    // Coordinates up to 2.
    f.scale = 33;
    SkuteTestLod lod;
    lod.maxVisDistance = 200;
    SkuteTestVertexBuffer& vb = lod.vertexBuffer;
    SkuteTestIndexBuffer triangles;
    // Each face: its normal and its four corners counter-clockwise seen from outside.
    const double X0 = b.x0, Y0 = b.y0, Z0 = b.z0, X1 = b.x1, Y1 = b.y1, Z1 = b.z1;
    struct Face
    {
        SkuteTestTriple normal;
        SkuteTestTriple corners[4];
    };
    const Face faces[6] = {
        {{0, 0, 1}, {{X0, Y0, Z1}, {X1, Y0, Z1}, {X1, Y1, Z1}, {X0, Y1, Z1}}},
        {{0, 0, -1}, {{X1, Y0, Z0}, {X0, Y0, Z0}, {X0, Y1, Z0}, {X1, Y1, Z0}}},
        {{1, 0, 0}, {{X1, Y0, Z1}, {X1, Y0, Z0}, {X1, Y1, Z0}, {X1, Y1, Z1}}},
        {{-1, 0, 0}, {{X0, Y0, Z0}, {X0, Y0, Z1}, {X0, Y1, Z1}, {X0, Y1, Z0}}},
        {{0, 1, 0}, {{X0, Y1, Z1}, {X1, Y1, Z1}, {X1, Y1, Z0}, {X0, Y1, Z0}}},
        {{0, -1, 0}, {{X0, Y0, Z0}, {X1, Y0, Z0}, {X1, Y0, Z1}, {X0, Y0, Z1}}},
    };
    for (const Face& face : faces) {
        const u32 first = static_cast<u32>(vb.positions.size());
        for (const SkuteTestTriple& p : face.corners) {
            vb.positions.push_back(p);
            vb.normals.push_back(face.normal);
            vb.uvs.push_back({0.0, 0.0});
        }
        for (u32 k : {0u, 1u, 2u, 0u, 2u, 3u})
            triangles.indices.push_back(first + k);
    }
    vb.numVertices = static_cast<u32>(vb.positions.size());
    vb.weightBlocks = {{std::vector<double>(vb.numVertices, 1.0), std::vector<u32>(vb.numVertices, 0)}};
    vb.indexBuffers = {triangles};
    f.lods = {lod};
    const std::vector<u8> bytes = SkuteTestWriter::write(f);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: AvatarBody <folder>\n");
        return 2;
    }
    const fs::path root(argv[1]);
    if (!WriteSkeleton(root / "av" / "ft0.skeleton")) {
        std::fprintf(stderr, "AvatarBody: the skeleton could not be written\n");
        return 1;
    }
    bool ok = WriteFile(root / "av" / "ft0.agsc", SkinConfig());
    // In the bind pose: feet at 0, the root joint at 1, the head's joint at 1.7; facing +z.
    const Box garments[5] = {
        {-0.11, 1.55, -0.11, 0.11, 1.82, 0.11},  // head
        {-0.13, 1.76, -0.13, 0.13, 1.90, 0.12},  // hair
        {-0.24, 1.00, -0.13, 0.24, 1.56, 0.13},  // upper body
        {-0.20, 0.14, -0.11, 0.20, 1.02, 0.11},  // lower body
        {-0.22, 0.00, -0.10, 0.22, 0.14, 0.16},  // shoes
    };
    const Avatar3DefaultClothing& ft0 = Avatar3DefaultClothingFor(u"ft0", 0);
    for (int s = 0; s < 5; ++s)
        ok = ok && WriteFile(root / "av" / "ft0" / ToAscii(Avatar3AssetNames::SkinFolder(s)) /
                                 (ToAscii(ft0.skute[0][s]) + ".skute"),
                             Garment(s, garments[s]));
    if (!ok) {
        std::fprintf(stderr, "AvatarBody: a file could not be written below %s\n", root.string().c_str());
        return 1;
    }
    return 0;
}
