#include "Math/MathFpu.h"

#include "LogApi/Log.h"
#include "Os/OsFpu.h"

#include <bit>

static LogFacilityHandle sLog(u"OS");

namespace {
constexpr u16 kPrecisionMask = 0x0300;
constexpr u16 kRoundingMask = 0x0C00;
constexpr u32 kMxcsrRoundingMask = 0x6000;
// Flush-to-zero (bit 15) and denormals-are-zero (bit 6): either changes results bit for bit.
constexpr u32 kMxcsrFlushMask = 0x8040;
}  // namespace

void SetPlatformMathFpuPrecision(int precision)
{
    u16 bits;
    switch (precision) {
    case MathFpuPrecisionSingle: bits = 0x0000; break;
    case MathFpuPrecisionDouble: bits = 0x0200; break;
    case MathFpuPrecisionExtended: bits = 0x0300; break;
    default: return;
    }
    OsFpuSetX87ControlWord(static_cast<u16>((OsFpuX87ControlWord() & ~kPrecisionMask) | bits));
}

MathFpuPrecision PlatformMathFpuPrecision()
{
    switch ((OsFpuX87ControlWord() & kPrecisionMask) >> 8) {
    case 0: return MathFpuPrecisionSingle;
    case 2: return MathFpuPrecisionDouble;
    case 3: return MathFpuPrecisionExtended;
    default: return MathFpuPrecisionNull;
    }
}

void SetPlatformMathFpuRounding(int rounding)
{
    switch (rounding) {
    case MathFpuRoundingDown: OsFpuSetRounding(OsFpuRoundDown); break;
    case MathFpuRoundingUp: OsFpuSetRounding(OsFpuRoundUp); break;
    case MathFpuRoundingChop: OsFpuSetRounding(OsFpuRoundTowardZero); break;
    default: OsFpuSetRounding(OsFpuRoundNearest); break;
    }
}

MathFpuRounding PlatformMathFpuRounding()
{
    switch ((OsFpuX87ControlWord() & kRoundingMask) >> 10) {
    case 1: return MathFpuRoundingDown;
    case 2: return MathFpuRoundingUp;
    case 3: return MathFpuRoundingChop;
    default: return MathFpuRoundingNearest;
    }
}

Result MathCheckAndSetFpuPrecisionAndRounding()
{
    bool ok = true;
    if (OsFpuHasX87() && PlatformMathFpuPrecision() != MathFpuPrecisionDouble) {
        SetPlatformMathFpuPrecision(MathFpuPrecisionDouble);
        ok = false;
    }
    if ((OsFpuHasX87() && PlatformMathFpuRounding() != MathFpuRoundingNearest) ||
        (OsFpuMxcsr() & kMxcsrRoundingMask) != 0) {
        SetPlatformMathFpuRounding(MathFpuRoundingNearest);
        ok = false;
    }
    if (const u32 mxcsr = OsFpuMxcsr(); (mxcsr & kMxcsrFlushMask) != 0) {
        OsFpuSetMxcsr(mxcsr & ~kMxcsrFlushMask);
        ok = false;
    }
    return ok ? Ok : Error;
}

Result MathCheckFpuModes(u16 x87Control, u32 mxcsr)
{
    if (OsFpuHasX87() && ((x87Control & kPrecisionMask) != 0x0200 || (x87Control & kRoundingMask) != 0))
        return Error;
    return (mxcsr & (kMxcsrRoundingMask | kMxcsrFlushMask)) != 0 ? Error : Ok;
}

bool MathAssertFpuResultsReproducable()
{
    const u64 expected = 0x3FD5555555555500ull;
    volatile double one = 1.0, three = 3.0, scale = 256.0, offset = 85.0;
    // Every intermediate kept in the unit's registers (x87 long double where there is one).
    const long double inRegisters = (static_cast<long double>(one) / three) * scale - offset;
    const double registerResult = static_cast<double>(inRegisters);
    // Every intermediate stored to a 64-bit double.
    volatile double stored = one / three;
    stored = stored * scale;
    stored = stored - offset;
    const double storedResult = stored;
    if (std::bit_cast<u64>(registerResult) != expected || std::bit_cast<u64>(storedResult) != expected) {
        ZLOG(sLog, 4, u"MathFpuPrecision: Fix your FPU, we can't get reproducable math here.\n");
        return false;
    }
    return true;
}
