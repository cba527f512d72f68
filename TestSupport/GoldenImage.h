// Pictures in tests: saving RGBA as PNG (SavePng.h) and comparing a picture with its committed
// golden (per channel within 2, at most 0.1 % of the pixels differing). The golden lives in the
// test program's data folder (ZAMTA_TEST_DATA_DIR) under golden/<name>.png.
#pragma once

#include "Gra/GraImageFile.h"
#include "Gra/Graster.h"
#include "ZamtaCore/StringId.h"

#include "SavePng.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Empty when the picture matches the golden (per channel within 2, at most 0.1 % of the pixels
// differing), else what differs. ZAMTA_UPDATE_GOLDENS=1 rewrites the golden instead.
inline std::string CompareWithGolden(const std::vector<u8>& rgba, int width, int height, const char* name)
{
    const std::string golden = std::string(ZAMTA_TEST_DATA_DIR) + "/golden/" + name + ".png";
    if (const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        std::filesystem::create_directories(std::string(ZAMTA_TEST_DATA_DIR) + "/golden");
        SavePng(rgba, width, height, golden);
        return {};
    }
    std::ifstream in(golden, std::ios::binary);
    const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return "no golden " + golden;
    GraLoadRequest request;
    request.fileName = u"golden.png";
    request.data = bytes.data();
    request.dataSize = bytes.size();
    request.targetFormat = GraFormatRgba;
    request.tag = GetStringId(u"golden");
    PoGraster* loaded = LoadGraster(request);
    if (loaded == nullptr)
        return "golden does not decode";
    const GrasterDesc& d = loaded->desc();
    std::string failure;
    if (d.width != width || d.height != height) {
        failure = "golden has another size";
    } else {
        int differing = 0;
        std::vector<u8> difference(rgba.size(), 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const u8* want = d.pixel(x, y);
                const u8* got = &rgba[(static_cast<size_t>(y) * width + x) * 4];
                int worst = 0;
                for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(want[c] - got[c]));
                u8* out = &difference[(static_cast<size_t>(y) * width + x) * 4];
                out[0] = out[1] = out[2] = static_cast<u8>(std::min(255, worst * 16));
                out[3] = 255;
                if (worst > 2)
                    ++differing;
            }
        }
        if (differing * 1000 > width * height) {
            // In the working folder, named in full: the file layer resolves a relative name against
            // the installation root a test may have set (and removes with it).
            const std::string out = std::filesystem::absolute("golden-out").string();
            std::filesystem::create_directories(out);
            SavePng(rgba, width, height, out + "/" + name + ".png");
            SavePng(difference, width, height, out + "/" + name + "-difference.png");
            failure = std::to_string(differing) + " pixels differ by more than 2 (see " + out + ")";
        }
    }
    loaded->deleteMe();
    return failure;
}
