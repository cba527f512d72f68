// Model-view arithmetic shared by the renderers (row vectors: rows 0-2 the scaled axes, row 3
// the translation).
#pragma once

#include "Math/FastOri.h"
#include "Math/Mat4Float.h"
#include "Math/Triple.h"

class PixRenderCore;

// The model-view matrix of an object at position with orientation and per-axis scale, for a
// camera given by its negated position and inverse orientation. The camera comes off in double
// precision before anything becomes a float, so far-off world coordinates stay exact near it.
void RenModelViewMatrix(Mat4Float* out, const Triple& viewTranslation, const FastOri& viewRotation,
                        const Triple& position, const FastOri& orientation, double sx, double sy, double sz);
// A move in local coordinates.
void RenTranslateMatrix(Mat4Float* m, const Triple& v);
// m := rotation of orientation times m.
void RenRotateMatrix(Mat4Float* m, const FastOri& orientation);
// The orientation that turns +z onto the normal (heading, then pitch; no roll).
FastOri RenOrientationFromNormal(const Triple& normal);
// Horizontal degrees from the core's vertical field of view and aspect.
double RenHorizontalFov(PixRenderCore* core);
