// Geometry functions: interpolation curves, look-at orientations, intersection tests, screen rays
// and projections, Mat4Float utilities. Angles in degrees; failures are reported by returning false.
#pragma once

#include "Math/Extent.h"
#include "Math/FastOri.h"
#include "Math/Mat4Float.h"
#include "Math/Triple.h"

// x0, x1: input range; y0, y1: output range. x not above x0 gives y0; t is limited to 1.
ZAMTA_KERNEL_API double MathInterpolateLinear(double x0, double x1, double y0, double y1, double x);
// Takes its ranges in the same order as MathInterpolateLinear, so a caller can change the shape of
// the curve without touching the arguments.
ZAMTA_KERNEL_API double MathInterpolateSigmoid(double x0, double x1, double y0, double y1, double x);
// The degree n comes last, after x. All six arguments are doubles, so a swapped pair still
// compiles.
ZAMTA_KERNEL_API double MathInterpolateNthDegree(double x0, double x1, double y0, double y1, double x, double n);

ZAMTA_KERNEL_API void MathLookAt(const Triple& a, const Triple& b, const Triple& up, FastOri* ori);
// With no up vector and just two angles to fill, this overload cannot express roll; use the
// FastOri overload when roll matters. Heading is the first output here and pitch the second.
ZAMTA_KERNEL_API void MathLookAt(const Triple& a, const Triple& b, double* heading, double* pitch);
ZAMTA_KERNEL_API void MathFrontBackBottomToRightUpBack(const Triple& front, const Triple& back, const Triple& bottom,
                                                       Triple* right, Triple* up, Triple* backOut);
// The outputs come as pitch, then heading, the reverse of the angle overload of MathLookAt. Both
// are double pointers, so the compiler does not catch a swap.
ZAMTA_KERNEL_API void MathRelativePitchHeading(const FastOri& a, const FastOri& b, double* pitch, double* heading);

// Two lines in space need not meet, and the void return has no way to say so. A caller that needs
// a real crossing has to check the point in out against both lines.
ZAMTA_KERNEL_API void MathLineIntersectLine(const Triple& p1, const Triple& p2, const Triple& p3, const Triple& p4,
                                            Triple* out);
// Here the second argument is a point on the line, while in MathRayIntersectsSphere it is a
// direction. Both are Triple, so passing an end point as dir compiles but describes another ray:
// from (1,0,0), the end point (3,0,0) corresponds to the direction (2,0,0).
ZAMTA_KERNEL_API bool MathLineIntersectsSphere(const Triple& p1, const Triple& p2, const Triple& centre, double r,
                                               Triple* hit);
ZAMTA_KERNEL_API bool MathRayIntersectsSphere(const Triple& origin, const Triple& dir, const Triple& centre, double r,
                                              Triple* hit);
// The plane is given by one of its points and its normal, so the point (0,2,0) with the normal
// (0,1,0) means y = 2. A ray parallel to the plane has no single crossing point.
ZAMTA_KERNEL_API bool MathRayIntersectsPlane(const Triple& origin, const Triple& dir, const Triple& planePoint,
                                             const Triple& normal, bool twoSided, Triple* hit);
// A sphere is convex, so a segment lies inside it exactly when both of its end points do.
ZAMTA_KERNEL_API bool MathLineContainedBySphere(const Triple& p1, const Triple& p2, const Triple& centre, double r);
// The single result covers two cases, so true alone does not tell a crossing from a segment that
// lies wholly inside; MathLineContainedBySphere separates them.
ZAMTA_KERNEL_API bool MathLineIntersectsOrContainedBySphere(const Triple& p1, const Triple& p2, const Triple& centre,
                                                            double r, Triple* hit);
// The shape comes first and the line second, the reverse of the sphere tests. Height precedes
// radius, and both are plain doubles.
ZAMTA_KERNEL_API bool MathLineIntersectsCylinder(const Triple& centre, double height, double radius,
                                                 const FastOri& ori, const Triple& p1, const Triple& p2, Triple* hit,
                                                 Triple* normal);
// Two spheres overlap when their centres are closer than r1 + r2: radii 2 and 3 overlap at a
// distance of 4 but not at 6.
ZAMTA_KERNEL_API bool MathSphereIntersectsSphere(const Triple& c1, double r1, const Triple& c2, double r2,
                                                 Triple* point);
ZAMTA_KERNEL_API bool MathSphereIntersectsCylinder(const Triple& centre, double height, double radius,
                                                   const FastOri& ori, bool solid, const Triple& sphereCentre,
                                                   double sphereRadius, Triple* point, Triple* normal);
ZAMTA_KERNEL_API bool MathSphereIntersectsAxisAlignedCube(const Triple& sphereCentre, double r,
                                                          const Triple& cubeCentre, double half, Triple* point);
ZAMTA_KERNEL_API bool MathLineIntersectsOrContainedByAxisAlignedCube(const Triple& p1, const Triple& p2,
                                                                     const Triple& centre, double half, Triple* point);
// Takes one size for each axis, where the cube form uses a single one for all three.
ZAMTA_KERNEL_API bool MathLineIntersectsOrContainedByAxisAlignedBox(const Triple& p1, const Triple& p2,
                                                                    const Triple& centre, double hx, double hy,
                                                                    double hz, Triple* point);
// Three planes share exactly one point only if n1 . (n2 x n3) is not zero; two parallel planes
// already rule that out.
ZAMTA_KERNEL_API bool MathThreePlanesIntersect(const Triple& p1, const Triple& n1, const Triple& p2, const Triple& n2,
                                               const Triple& p3, const Triple& n3, Triple* out);
ZAMTA_KERNEL_API bool MathSolveThreeSimultaneous(const Triple& r1, const Triple& r2, const Triple& r3,
                                                 const Triple& rhs, Triple* out);
// Real roots need b * b - 4 * a * c to be non-negative: 1, -3, 2 gives 1 and the roots 1 and 2,
// while 1, 0, 1 gives -4 and has none.
ZAMTA_KERNEL_API bool MathSolveQuadraticEquation(double a, double b, double c, double* r1, double* r2);
ZAMTA_KERNEL_API double MathDeterminant3(const Triple& a, const Triple& b, const Triple& c);
ZAMTA_KERNEL_API double MathDeterminant2(double a, double b, double c, double d);
// Three points on one line fix no plane, so the result has to be tested before n is used.
ZAMTA_KERNEL_API bool MathNormalToPlane(const Triple& a, const Triple& b, const Triple& c, Triple* n);
ZAMTA_KERNEL_API void MathTriangleAngles(double a, double b, double c, double* A, double* B, double* C);
ZAMTA_KERNEL_API bool MathOnRectBorder(int x, int y, int w, int h, int px, int py, int border);
ZAMTA_KERNEL_API void MathExtentBoundingSphere(const Extent& extent, Triple* centre, double* radius);

// Camera at cam with orientation ori; fov is the horizontal field of view in degrees; the view is
// w x h pixels.
ZAMTA_KERNEL_API void MathRayCastForward(const Triple& cam, const FastOri& ori, double fov, int px, int py, int w,
                                         int h, Triple* dir, double* focal);
ZAMTA_KERNEL_API void MathRayCast(const Triple& cam, const FastOri& ori, double fov, int px, int py, int w, int h,
                                  double distance, Triple* point);
// Has the same parameter types as MathRayCast and differs just in taking a depth instead of a
// distance, so the compiler cannot catch one called in place of the other.
ZAMTA_KERNEL_API void MathRayCastPlane(const Triple& cam, const FastOri& ori, double fov, int px, int py, int w, int h,
                                       double depth, Triple* point);
ZAMTA_KERNEL_API bool MathRayCastQuad(const Triple& cam, const FastOri& ori, double fov, int px, int py, int w, int h,
                                      const Triple& c0, const Triple& c1, const Triple& c2, const Triple& c3,
                                      Triple* hit);
ZAMTA_KERNEL_API bool MathRayCastQuad(const Triple& cam, const FastOri& ori, double fov, int px, int py, int w, int h,
                                      const Triple& c0, const Triple& c1, const Triple& c2, const Triple& c3,
                                      Triple* hit, double* u, double* v);
ZAMTA_KERNEL_API bool MathProjectToScreen(const Triple& cam, const FastOri& ori, double fov, const Triple& point,
                                          int w, int h, int* sx, int* sy);
// Receives an aspect ratio instead of a pixel size, so its float outputs cannot be pixel positions
// of a particular view.
ZAMTA_KERNEL_API bool MathProjectToScreenUnbounded(const Triple& cam, const FastOri& ori, double fov,
                                                   const Triple& point, double aspect, float* sx, float* sy);

// One result of a batch projection. The flag sits in each entry because MathProjectToScreenPlane
// returns void and cannot report on single points.
struct MathProjectedPoint
{
    double x;
    double y;
    bool visible;
};

// The caller owns both arrays, and count is the one length passed for them, so projected needs
// room for as many entries as points holds.
ZAMTA_KERNEL_API void MathProjectToScreenPlane(const Triple& cam, const FastOri& ori, double fov, const Triple* points,
                                               int count, int w, int h, MathProjectedPoint* projected);
ZAMTA_KERNEL_API double MathPlaneDistanceToCamera(const Triple& cam, const FastOri& ori, const Triple& point);

ZAMTA_KERNEL_API void MathApply(const Triple& p, const Mat4Float& m, Triple* out);
ZAMTA_KERNEL_API void MathApplyScaled(const Triple& p, const Mat4Float& m, double s, Triple* out);
ZAMTA_KERNEL_API void Math3FloatVectorTimesMat4Float(const float* v, const Mat4Float& m, float* out);
// Changes the matrix it is given, whereas MathTranslation below reads a const one. The offsets are
// floats, so a double argument is rounded first: 16777217 arrives as 16777216.
ZAMTA_KERNEL_API void MathTranslate(Mat4Float* m, float x, float y, float z);
ZAMTA_KERNEL_API void MathTranslation(const Mat4Float& m, Triple* t);
ZAMTA_KERNEL_API void MathSetIdentityPos(Mat4Float* m, const Triple& p);
ZAMTA_KERNEL_API void MathSetIdentityPosOri(Mat4Float* m, const Triple& p, const FastOri& ori);
