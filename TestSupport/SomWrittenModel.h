// The bytes of a model file that a test writes with the model writer (into a scratch folder that
// is removed again); empty when the writer fails.
#pragma once

#include "Som/SomAssetWriter1.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

inline std::string SomWrittenModel(const std::function<void(PixSomWriter*)>& write)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("zamta-written-model-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "written.model").string();
    PixSomWriter* w = GetSomAssetWriter();
    w->setPathName(GetStringId(std::u16string(path.begin(), path.end()).c_str()));
    w->beginFile();
    write(w);
    std::string bytes;
    if (w->endFile() == Ok) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::remove_all(dir);
    return bytes;
}

// A model of one unit square of geometry whose skeleton holds the root and the named joints at
// the given positions, each a child of the root with no turn; with jointParents, joint i hangs
// from joint jointParents[i] (-1: from the root).
inline std::string SomWrittenJointModel(const std::vector<const WChar*>& jointNames, const std::vector<Triple>& positions,
                                        const std::vector<int>& jointParents = {})
{
    // The name, parent and orientation records start with the model's root; parent 0: none, else
    // the record of the parent joint (the joint's index plus one). The writer reads them when the
    // file ends.
    std::vector<const WChar*> names{u"root"};
    names.insert(names.end(), jointNames.begin(), jointNames.end());
    std::vector<u32> parents(names.size(), 0);
    for (size_t i = 0; i < jointParents.size() && i + 1 < parents.size(); ++i)
        parents[i + 1] = static_cast<u32>(jointParents[i] + 1);
    const std::vector<FastOri> oris(names.size(), FastOri::identity());
    return SomWrittenModel([&](PixSomWriter* w) {
        w->setSkeleton(static_cast<u32>(positions.size()), positions.data());
        w->setJointArrays(static_cast<u32>(names.size()), names.data(), parents.data(), oris.data());
        PixSomComponentWriter* c = w->beginComponent();
        c->beginTriangleList();
        c->setFileVertexFormat(41);
        c->setRenVertexFormat(41);
        const Triple corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
        for (const Triple& p : corners)
            c->addVertexPnt(p, Triple(0, 1, 0), 0.0f, 0.0f);
        c->addTriangle(0, 1, 2);
        c->addTriangle(0, 2, 3);
        c->endTriangleList();
        w->endComponent();
        w->beginLod(100.0);
        w->addGeometry(0);
        w->endLod();
    });
}
