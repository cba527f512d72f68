// The one seam through which the math code reaches the transcendental functions. Results of the
// simulation must be the same on every machine, so every sin, cos, atan2... of the math types goes
// through here. The transcendental functions are our own (the classic fdlibm algorithms, plain
// double arithmetic, no fused multiply-add, no long double); sqrt, fabs, floor and fmod are exact
// in IEEE arithmetic and stay with the C library.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cmath>

ZAMTA_KERNEL_API double MathSin(double a);
ZAMTA_KERNEL_API double MathCos(double a);
ZAMTA_KERNEL_API double MathTan(double a);
ZAMTA_KERNEL_API double MathAsin(double a);
ZAMTA_KERNEL_API double MathAcos(double a);
ZAMTA_KERNEL_API double MathAtan(double a);
ZAMTA_KERNEL_API double MathAtan2(double y, double x);
ZAMTA_KERNEL_API double MathPow(double a, double b);
ZAMTA_KERNEL_API double MathLog(double a);
ZAMTA_KERNEL_API double MathLog10(double a);
ZAMTA_KERNEL_API double MathExp(double a);
inline float MathSin(float a) { return static_cast<float>(MathSin(static_cast<double>(a))); }
inline float MathCos(float a) { return static_cast<float>(MathCos(static_cast<double>(a))); }
inline float MathAcos(float a) { return static_cast<float>(MathAcos(static_cast<double>(a))); }
// Exact in IEEE arithmetic.
inline double MathSqrt(double a) { return std::sqrt(a); }
inline float MathSqrtf(float a) { return std::sqrt(a); }
inline double MathFmod(double a, double b) { return std::fmod(a, b); }
inline double MathFloor(double a) { return std::floor(a); }
inline double MathFabs(double a) { return std::fabs(a); }

constexpr double MathDegToRad = 0.0174532925199433;
constexpr double MathRadToDeg = 57.2957795130823;
