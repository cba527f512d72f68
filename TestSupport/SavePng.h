// RGBA pixels, rows top first, saved as a PNG file (tests and benchmarks keep what they drew).
#pragma once

#include "Gra/GraImageFile.h"
#include "Gra/Graster.h"
#include "ZamtaCore/StringId.h"

#include <string>
#include <vector>

inline void SavePng(const std::vector<u8>& rgba, int width, int height, const std::string& path)
{
    GrasterDesc view;
    view.width = width;
    view.height = height;
    view.setFormat(GraFormatRgba);
    view.stride = width * 4;
    view.data = const_cast<u8*>(rgba.data());
    PoGraster* copy = NewGrasterCopy(view, GetStringId(u"picture"));
    const std::u16string name(path.begin(), path.end());
    GraSaveGraster(copy, name.c_str(), false, 0);
    copy->deleteMe();
}
