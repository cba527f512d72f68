// Writes the messenger's chat props, models of our own:
//
//     ChatProp <folder>
//
// writes below <folder>:
//   chatprop/m000ch_auto4p.model   seats for 2 to 4 avatars
//   chatprop/m000ch_auto7p.model   seats for 2 to 7 avatars
// Each model is a low square table (its top 0.45 above the floor, its side 2 x 0.4) and a
// skeleton of places: for n members the nodes "slot<n>p<jj>" (j = 0 .. n-1) on the floor around
// the table, on a circle of the model's radius (1.0 for four, 1.5 for seven): place j is turned
// by a = 360 j / n degrees about the up axis and stands at radius times its turned back axis,
// (radius sin a, 0, radius cos a), so that each faces the table (its front, the turned -z, points
// at the centre); the no-stand area (centre at the table's centre, radius 0.5) and the no-prop
// area (radius the model's radius plus 0.5).
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Som/SomAssetWriter1.h"
#include "ZamtaCore/StringId.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::u16string ToWide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The model file keeps joint orientations in the modelling tool's axes (z up); the loader turns
// them into the model's (y up, x mirrored) and inverts them: this is the file's form of wanted.
FastOri FileOrientation(const FastOri& wanted)
{
    FastOri axes;
    axes.setRightUpBackward(Triple(-1, 0, 0), Triple(0, 0, 1), Triple(0, 1, 0));
    FastOri inverse = axes;
    inverse.invert();
    FastOri file = wanted;
    file.preApply(inverse);
    file.postApply(axes);
    file.invert();
    return file;
}

struct Node
{
    std::u16string name;
    Triple position;
    double heading;
};

std::vector<Node> Places(int members, double radius)
{
    std::vector<Node> nodes;
    for (int n = 2; n <= members; ++n)
        for (int j = 0; j < n; ++j) {
            const double degrees = 360.0 * j / n;
            FastOri turn = FastOri::identity();
            turn.setAxisAngle(Triple(0, 1, 0), degrees);
            const Triple back = turn.back();
            char name[16];
            std::snprintf(name, sizeof(name), "slot%dp%02d", n, j);
            nodes.push_back({ToWide(name), Triple(radius * back.x(), 0.0, radius * back.z()), degrees});
        }
    nodes.push_back({u"NOSTANDCENTER", Triple(0, 0, 0), 0.0});
    nodes.push_back({u"NOSTANDRADIUS", Triple(0.5, 0, 0), 0.0});
    nodes.push_back({u"NOPROPCENTER", Triple(0, 0, 0), 0.0});
    nodes.push_back({u"NOPROPRADIUS", Triple(radius + 0.5, 0, 0), 0.0});
    return nodes;
}

// One face of the table, a list of its own: its four corners counter-clockwise seen from
// outside, with its normal. (Short lists: the loader wants at least a byte of file left per index.)
bool Face(PixSomComponentWriter* c, const Triple (&corners)[4], const Triple& normal)
{
    c->beginTriangleList();
    c->setFileVertexFormat(41);
    c->setRenVertexFormat(41);
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k)
        c->addVertexPnt(corners[k], normal, uv[k][0], uv[k][1]);
    c->addTriangle(0, 1, 2);
    c->addTriangle(0, 2, 3);
    return c->endTriangleList() == 0;
}

bool WriteProp(const fs::path& path, int members, double radius)
{
    const std::vector<Node> nodes = Places(members, radius);
    // The name, parent and orientation records start with the model's root (parent 0: none).
    std::vector<const WChar*> names{u"root"};
    std::vector<Triple> positions;
    std::vector<FastOri> orientations{FastOri::identity()};
    for (const Node& n : nodes) {
        names.push_back(n.name.c_str());
        positions.push_back(n.position);
        FastOri o = FastOri::identity();
        if (n.heading != 0.0)
            o.setAxisAngle(Triple(0, 1, 0), n.heading);
        orientations.push_back(FileOrientation(o));
    }
    const std::vector<u32> parents(names.size(), 0);

    fs::create_directories(path.parent_path());
    PixSomWriter* w = GetSomAssetWriter();
    w->setPathName(GetStringId(ToWide(path.string()).c_str()));
    w->beginFile();
    w->setSkeleton(static_cast<u32>(positions.size()), positions.data());
    w->setJointArrays(static_cast<u32>(names.size()), names.data(), parents.data(), orientations.data());
    PixSomComponentWriter* c = w->beginComponent();
    const double h = 0.45;
    const double s = 0.4;
    const bool faces = Face(c, {{-s, h, s}, {s, h, s}, {s, h, -s}, {-s, h, -s}}, Triple(0, 1, 0)) &&
                       Face(c, {{-s, 0, s}, {s, 0, s}, {s, h, s}, {-s, h, s}}, Triple(0, 0, 1)) &&
                       Face(c, {{s, 0, -s}, {-s, 0, -s}, {-s, h, -s}, {s, h, -s}}, Triple(0, 0, -1)) &&
                       Face(c, {{s, 0, s}, {s, 0, -s}, {s, h, -s}, {s, h, s}}, Triple(1, 0, 0)) &&
                       Face(c, {{-s, 0, -s}, {-s, 0, s}, {-s, h, s}, {-s, h, -s}}, Triple(-1, 0, 0));
    if (!faces) {
        w->abortFile();
        return false;
    }
    w->endComponent();
    w->beginLod(100.0);
    w->addGeometry(0);
    w->endLod();
    if (w->endFile() != Ok) {
        std::fprintf(stderr, "ChatProp: %s\n", path.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ChatProp <folder>\n");
        return 2;
    }
    const fs::path root(argv[1]);
    const bool ok = WriteProp(root / "chatprop" / "m000ch_auto4p.model", 4, 1.0) &&
                    WriteProp(root / "chatprop" / "m000ch_auto7p.model", 7, 1.5);
    return ok ? 0 : 1;
}
