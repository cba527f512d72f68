// The one seam through which the math code reaches the transcendental functions. Results of the
// simulation must be the same on every machine, so every sin, cos, atan2... of the math types goes
// through here and can be replaced by a deterministic implementation in one place.
#pragma once

#include <cmath>

inline double MathSin(double a) { return std::sin(a); }
inline double MathCos(double a) { return std::cos(a); }
inline double MathTan(double a) { return std::tan(a); }
inline double MathAsin(double a) { return std::asin(a); }
inline double MathAcos(double a) { return std::acos(a); }
inline double MathAtan(double a) { return std::atan(a); }
inline double MathAtan2(double y, double x) { return std::atan2(y, x); }
inline double MathPow(double a, double b) { return std::pow(a, b); }
inline double MathLog(double a) { return std::log(a); }
inline double MathLog10(double a) { return std::log10(a); }
inline double MathExp(double a) { return std::exp(a); }
inline float MathSin(float a) { return std::sin(a); }
inline float MathCos(float a) { return std::cos(a); }
inline float MathAcos(float a) { return std::acos(a); }
// Exact in IEEE arithmetic.
inline double MathSqrt(double a) { return std::sqrt(a); }
inline float MathSqrtf(float a) { return std::sqrt(a); }
inline double MathFmod(double a, double b) { return std::fmod(a, b); }
inline double MathFloor(double a) { return std::floor(a); }
inline double MathFabs(double a) { return std::fabs(a); }

constexpr double MathDegToRad = 0.0174532925199433;
constexpr double MathRadToDeg = 57.2957795130823;
