// A model file written by the model writer for tests of placed models: two geometry families, each
// with a collision square facing up at y = 1 (family 0 over [0, 1] in x and z, family 1 over
// [0, 2]) and render triangles within the same bounds.
#pragma once

#include "Som/SomAssetWriter1.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

inline std::string SomWriteSquaresModel()
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("zamta-squares-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "blocks.model").string();
    PixSomWriter* w = GetSomAssetWriter();
    w->setPathName(GetStringId(std::u16string(path.begin(), path.end()).c_str()));
    w->beginFile();
    for (int family = 0; family < 2; ++family) {
        const double s = family + 1.0;
        PixSomComponentWriter* c = w->beginComponent();
        c->beginTriangleList();
        c->setFileVertexFormat(41);
        c->setRenVertexFormat(41);
        const Triple corners[4] = {{0, 0, 0}, {s, 1, 0}, {s, 0, s}, {0, 1, s}};
        for (const Triple& p : corners)
            c->addVertexPnt(p, Triple(0, 1, 0), 0.0f, 0.0f);
        c->addTriangle(0, 1, 2);
        c->addTriangle(0, 2, 3);
        c->endTriangleList();
        w->endComponent();
    }
    for (u32 family = 0; family < 2; ++family) {
        w->beginLod(100.0);
        w->addGeometry(family);
        w->endLod();
    }
    for (u32 family = 0; family < 2; ++family) {
        const double s = family + 1.0;
        PixSomCollisionMeshWriter* m = w->beginCollisionMesh(family);
        m->addCollisionVertex(Triple(0, 1, 0));
        m->addCollisionVertex(Triple(0, 1, s));
        m->addCollisionVertex(Triple(s, 1, s));
        m->addCollisionVertex(Triple(s, 1, 0));
        const u32 square[4] = {0, 1, 2, 3};
        m->addCollisionPolygon(4, square);
        w->endCollisionMesh();
    }
    if (w->endFile() != Ok)
        return std::string();
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(dir);
    return bytes;
}

inline const std::string& SomSquaresModel()
{
    static const std::string bytes = SomWriteSquaresModel();
    return bytes;
}
