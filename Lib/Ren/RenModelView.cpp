/*
 * Builds and edits row-vector model-view matrices from double-precision positions and
 * orientations, and derives an orientation from a normal and a horizontal from a vertical field of
 * view.
 */
#include "Ren/RenModelView.h"

#include "Ren/PixRenderCore.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

void RenModelViewMatrix(Mat4Float* out, const Triple& viewTranslation, const FastOri& viewRotation,
                        const Triple& position, const FastOri& orientation, double sx, double sy, double sz)
{
    // viewTranslation is the negated camera position: an object at x = 103 seen from x = 100 gives
    // 103 + (-100) = 3, which is then turned into camera axes.
    Triple relative = position;
    relative.add(viewTranslation);
    Triple t;
    FastOri::apply(relative, viewRotation, &t);
    FastOri combined;
    FastOri::apply(orientation, viewRotation, &combined);
    combined.mat4Float(out, t, static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sz));
}

void RenTranslateMatrix(Mat4Float* m, const Triple& v)
{
    for (int c = 0; c < 3; ++c) {
        // Row 3 gains v expressed through rows 0 to 2, so the move follows the matrix's own axes
        // and scale.
        const double moved =
            m->element(3, c) + v.x() * m->element(0, c) + v.y() * m->element(1, c) + v.z() * m->element(2, c);
        m->setElement(3, c, static_cast<float>(moved));
    }
}

void RenRotateMatrix(Mat4Float* m, const FastOri& orientation)
{
    Mat4Float turn;
    orientation.mat4Float(&turn, Triple(0, 0, 0), 1.0f, 1.0f, 1.0f);
    Mat4Float::mult(turn, *m, m);
}

FastOri RenOrientationFromNormal(const Triple& n)
{
    // Normal (1, 0, 0) gives heading 90 and pitch 0; (0, 1, 0) gives heading 0 and pitch -90,
    // since atan2(0, 0) is 0.
    const double heading = std::atan2(n.x(), n.z()) * 180.0 / kPi;
    const double pitch = -std::atan2(n.y(), std::sqrt(n.x() * n.x() + n.z() * n.z())) * 180.0 / kPi;
    FastOri orientation;
    orientation.setHpr(heading, pitch, 0.0);
    return orientation;
}

double RenHorizontalFov(PixRenderCore* core)
{
    double fov = 0.0;
    float aspect = 1.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    core->getProjection(&fov, &aspect, &nearPlane, &farPlane);
    // fov * pi / 360 is half the vertical angle in radians. 90 degrees at aspect 4/3 gives 2 *
    // atan(1.333), about 106.3 degrees.
    return 2.0 * std::atan(std::tan(fov * kPi / 360.0) * aspect) * 180.0 / kPi;
}
