// The bytes of a model file that a test writes with the model writer (into a scratch folder that
// is removed again); empty when the writer fails.
#pragma once

#include "Som/SomAssetWriter1.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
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
