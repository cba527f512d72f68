// Debug pictures on the reference rig: one frame drawn by the immediate renderer under a white
// ambient light (lit shapes keep their colours) with the reference camera, the pixel of a point in
// front of it, and a part of the frame cut out for a golden.
#pragma once

#include "Ren/PixRenderer.h"

#include "RenReferenceRig.h"
#include "RenReferenceScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The frame's RGBA pixels after draw(renderer); empty when the frame could not begin.
template <class Draw>
std::vector<u8> DrawDebugPictureFrame(RenReferenceRig& gl, PixRenSceneContext* scene, Draw draw)
{
    LightDesc white;
    white.enabled = true;
    white.ambient = RenRefLightColor(0xFF, 0xFF, 0xFF);
    gl.system()->view()->setLight(0, &white);
    PixRenderer* r = BeginRenReferenceFrame(gl.system(), scene, 0x000000);
    EXPECT_NE(r, nullptr);
    if (r == nullptr)
        return {};
    draw(r);
    scene->endScene();
    gl.system()->endFrame();
    return gl.readWindow();
}

// The pixel of a point in front of the camera: 60 degrees across the view's width.
inline const u8* DebugPicturePixel(const std::vector<u8>& rgba, int width, int height, const Triple& p)
{
    const double unit = (width / 2.0) / std::tan(M_PI / 6) / -p.z();
    const int column = static_cast<int>(std::floor(width / 2.0 + p.x() * unit));
    const int row = static_cast<int>(std::floor(height / 2.0 - p.y() * unit));
    return &rgba[(static_cast<size_t>(row) * width + static_cast<size_t>(column)) * 4];
}

// The part of a frame of the given width from (x0, y0), cw by ch pixels.
inline std::vector<u8> DebugPictureCrop(const std::vector<u8>& frame, int width, int x0, int y0, int cw, int ch)
{
    std::vector<u8> crop;
    for (int y = y0; y < y0 + ch; ++y)
        crop.insert(crop.end(), frame.begin() + (static_cast<size_t>(y) * width + x0) * 4,
                    frame.begin() + (static_cast<size_t>(y) * width + x0 + cw) * 4);
    return crop;
}
