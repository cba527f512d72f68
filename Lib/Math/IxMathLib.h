// Static math helpers of movement, camera, terrain and path code: angle arithmetic in degrees on
// [0, 360), point-to-line distances in the xy and xz planes, path simplification, simple
// projections for a view of given pixel size, and world/local frame transforms.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"

class ZAMTA_KERNEL_API IxMathLib
{
public:
    static double normalizeAngle(double a);
    static double rotateAngle(double a, double b) { return normalizeAngle(a + b); }
    static double scaleAngle(double a, double s);
    static double scaleNormalizedAngle(double a, double s);
    static double clampNormalizedAngle(double a, double limit);
    static double weightedAverageDegrees(double a, double b, double weight);
    static double vectorToAngleAboutY(const Triple& v);
    static void lookAt(const Triple& a, const Triple& b, double* heading, double* pitch);
    static double interpolateLinear(double x0, double x1, double y0, double y1, double x);
    static double interpolateSigmoid(double x0, double x1, double y0, double y1, double x);
    static double interpolateNthDegree(double x0, double x1, double y0, double y1, double x, double n);

    static int intMax(int a, int b) { return a > b ? a : b; }
    static int intMin(int a, int b) { return a < b ? a : b; }
    static int floorDoubleToInt(double x);
    static double log2(double x);
    static double weightedAverageReal(double a, double b, double weight) { return (a * weight + b) / (weight + 1.0); }
    static void weightedAverageTriple(const Triple& a, const Triple& b, Triple* out, double weight);
    static void Rotate90AboutY(Triple* v) { v->set(v->z_, v->y_, -v->x_); }
    // Turn by +degrees about the axis in the right-handed sense.
    static void rotateAroundX(Triple* v, double degrees);
    static void rotateAroundY(Triple* v, double degrees);
    static void rotateAroundZ(Triple* v, double degrees);
    static void rotateYDegrees(double* p, double* q, double degrees);
    static void rotateYRads(double* p, double* q, double radians);
    static void setToWaterIntersection(const Triple& a, const Triple& b, Triple* out, double ha, double hb);
    static bool isFrontFacing(const Triple& a, const Triple& b, const Triple& c, const Triple& eye);

    static double distanceSquaredFromPointToLineXY(const Triple& a, const Triple& b, const Triple& p);
    static double distanceSquaredFromPointToLineXZ(const Triple& a, const Triple& b, const Triple& p);
    static double distanceFromPointToLineXY(const Triple& a, const Triple& b, const Triple& p);
    static double distanceSquaredFromPointToLineSegmentXY(const Triple& a, const Triple& b, const Triple& p);
    static double distanceSquaredFromPointToLineSegmentXZ(const Triple& a, const Triple& b, const Triple& p);
    static double distanceFromPointToLineSegmentXY(const Triple& a, const Triple& b, const Triple& p);
    static double getFractionOfLineSegmentXZ(const Triple& a, const Triple& b, const Triple& p);
    static double getExtensionDistanceFromLineSegmentXZ(const Triple& a, const Triple& b, const Triple& p);
    // out.y is not written.
    static bool intersectLinesXZ(const Triple& a, const Triple& b, const Triple& c, const Triple& d, Triple* out);
    // Foot of the perpendicular from p; -1 before a, 1 beyond b, else 0.
    static int findClosestPointOnLine(const Triple& a, const Triple& b, const Triple& p, Triple* out);
    // Drops points whose heights stay within threshold of the line from the last kept point; writes
    // the kept points to out, or compacts points in place when out is null.
    static void removeDetail(double threshold, int* count, Triple* points, Triple* out);

    static double calculateProjection(int w, double fov);
    static bool perspectiveProjectPoint(const Triple& p, Triple* out, int w, int h, double fov);
    static bool inversePerspectiveProjectPoint(const Triple& s, Triple* out, int w, int h, double fov);
    static void orthographicProjectPoint(const Triple& p, Triple* out, int w, int h);
    static bool orthographicProjectLine(const Triple& a, const Triple& b, Triple* outA, Triple* outB, int w, int h);
    static bool projectPoint(const Triple& p, Triple* out, int w, int h, double fov, bool perspective);
    static bool perspectiveProjectLine(const Triple& a, const Triple& b, double* t, bool* startClipped, Triple* outA,
                                       Triple* outB, int w, int h, double fov);
    static bool projectLine(const Triple& a, const Triple& b, double* t, bool* startClipped, Triple* outA,
                            Triple* outB, int w, int h, double fov, bool perspective);
    static bool calculateScreenPointZOnFlatPlane(double pitch, double second, double height, double fourth,
                                                 double screenY, int w, int h, double fov, double* z);
    // World to local: out = ori* (p - origin).
    static void transformPoint(const Triple& p, Triple* out, const Triple& origin, const FastOri& ori);
    // Local to world: out = ori p + origin.
    static void inverseTransformPoint(const Triple& p, Triple* out, const Triple& origin, const FastOri& ori);
    static void transformRotation(const FastOri& o, FastOri* out, const FastOri& frame);
};

// A box is eight corners: 0, 1, 2, 3 one face in order, 5, 4, 7, 6 the opposite face, edges 0-5,
// 1-4, 2-7 and 3-6 between them.
ZAMTA_KERNEL_API void MathBoxMostDownwardFace(const Triple corners[8], const Triple& direction, int faceCorners[4]);
ZAMTA_KERNEL_API void MathBoxMostDownwardFace(const Triple corners[8], const Triple& direction, Triple facePoints[4]);
ZAMTA_KERNEL_API FastOri MathBoxFaceToBoxOri(const Triple corners[8]);
ZAMTA_KERNEL_API void MathBoxNearestAlignedFaceOri(const FastOri& boxOri, const FastOri& targetOri, FastOri* out);
ZAMTA_KERNEL_API double MathBoxSideLengthMax(const Triple corners[8]);
ZAMTA_KERNEL_API double MathBoxSideLengthMin(const Triple corners[8]);
ZAMTA_KERNEL_API void MathBoxToBoundingBoxAndCenter(const Triple corners[8], Triple* size, Triple* centre);
