/*
 * Rounds positions, velocities, orientations and ranged scalars to values the wire form can hold,
 * so that sender and receiver work from equal numbers. DobQuantize does the arithmetic for the
 * vectors and for the scalar types the macro stamps out. DobRefFrame supplies the origin: a
 * position is reduced by it, rounded as a local offset and put back, while velocities are rounded
 * without it. Orientations go through FastOri's own fine or coarse packing. Until a frame is set
 * its origin is zero, so local and global positions are the same.
 */
#include "Dob/DobPosition.h"

#include "Coord/Coord.h"
#include "Dob/DobConstants.h"
#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"
#include "Math/FastOri.h"
#include "Math/MathFunc.h"
#include "Math/OriDasp.h"

namespace {

constexpr double DegreesToRadians = 0.0174532925199433;
// Spacing of 2^21 points over the 2048 units from -1024 to 1024, about 0.000977; the same grid as
// PosCoordinate below.
constexpr double LatticeStep = 2048.0 / 2097151.0;

Triple sum(const Triple& a, const Triple& b)
{
    Triple t;
    t.setToSum(a, b);
    return t;
}

Triple diff(const Triple& a, const Triple& b)
{
    Triple t;
    t.setToDifference(a, b);
    return t;
}

Triple quantize(const Triple& v, double lo, double hi, u32 bits)
{
    return Triple(DobQuantize(v.x(), lo, hi, bits), DobQuantize(v.y(), lo, hi, bits), DobQuantize(v.z(), lo, hi, bits));
}

// A coordinate on the local-position lattice, without clamping.
double snapToLattice(double c)
{
    // Unclamped because an origin may lie far outside the local range. Zero is not a lattice
    // point: c = 0 gives index 1048576 and comes back as half a step, about 0.000488.
    return -1024.0 + MathFloor((c + 1024.0) * 2097151.0 / 2048.0 + 0.5) * LatticeStep;
}

}  // namespace

// Needs hi > lo and bits from 1 to 63. With [0, 63.75] and 8 bits, n is 255; 10.1 gives 40.4 +
// 0.5, truncated to index 40, which decodes to 10.0.
double DobQuantize(double value, double lo, double hi, u32 bits)
{
    const double n = static_cast<double>((1ull << bits) - 1ull);
    double k = n * (value - lo) * (1.0 / (hi - lo)) + 0.5;
    // The negated test also catches NaN, which thus becomes lo, as values below the range do.
    if (!(k >= 0.0))
        k = 0.0;
    k = MathFloor(k);
    if (k > n)
        k = n;
    // The decoded value exactly as the record readers compute it.
    return k * ((hi - lo) / n) + lo;
}

// Tests each axis by itself, not the distance: an offset of (1023, 1023, 1023) is accepted
// although it is about 1772 long, while exactly 1024 on one axis is not.
bool DobRefFrame::needsRecentering(const Triple& pos) const
{
    if (!valid_)
        return true;
    const Triple d = diff(pos, origin_);
    return MathFabs(d.x()) >= 1024.0 || MathFabs(d.y()) >= 1024.0 || MathFabs(d.z()) >= 1024.0;
}

// The origin comes from the decoded global position and so differs slightly from pos. Callers must
// take offsets from origin(), not from the position they passed in.
void DobRefFrame::setFromPos(const Triple& pos)
{
    Triple lla;
    CartesianPosToLatLonAlt(pos, 0.0, &lla);
    // The conversion's components go in reversed, radius first, then theta and phi.
    const DobGlobalPos exact{lla.z(), lla.y(), lla.x()};
    // Through the wire form, so that the frame holds what a receiver decodes.
    u8 wire[16];
    unsigned consumed = 0;
    const unsigned n = DobGlobalPosMarshal(exact, wire, sizeof wire);
    DobGlobalPosDemarshal(wire, n, &globalPos_, &consumed);
    valid_ = true;
    computeOrigin();
}

void DobRefFrame::setDobGlobalPos(const DobGlobalPos& globalPos)
{
    // A zero radius is the mark of an unset frame. Clearing the origin too makes toLocal and
    // toGlobal return their argument's value unchanged.
    if (globalPos.r == 0.0) {
        valid_ = false;
        globalPos_ = DobGlobalPos{};
        origin_ = Triple(0, 0, 0);
        return;
    }
    globalPos_ = globalPos;
    valid_ = true;
    computeOrigin();
}

Triple DobRefFrame::toLocal(const Triple& pos) const
{
    return diff(pos, origin_);
}

Triple DobRefFrame::toGlobal(const Triple& local) const
{
    return sum(origin_, local);
}

// The zero radius returned for an unset frame makes setDobGlobalPos on another frame unset that
// one as well.
DobGlobalPos DobRefFrame::getDobGlobalPos() const
{
    return valid_ ? globalPos_ : DobGlobalPos{};
}

// Must run after each change of globalPos_, since origin_ is a cached result. Theta turns about
// the y axis and phi rises towards it: r = 2000, theta = 90, phi = 0 lands near (2000, 0, 0).
void DobRefFrame::computeOrigin()
{
    const double theta = globalPos_.theta * DegreesToRadians;
    const double phi = globalPos_.phi * DegreesToRadians;
    const double r = globalPos_.r;
    origin_ = Triple(snapToLattice(r * MathCos(phi) * MathSin(theta)), snapToLattice(r * MathSin(phi)),
                     snapToLattice(r * MathCos(phi) * MathCos(theta)));
}

void DobRoundPosVelByDobRefFrame(const Triple& pos, const Triple& vel, const DobRefFrame& frame, Triple* outPos,
                                 Triple* outVel)
{
    const Triple origin = frame.origin();
    // Computed before *outPos is written, because outPos may point at vel. The velocity is
    // absolute and does not involve the frame.
    const Triple v = quantize(vel, DobLocalVelMin, DobLocalVelMax, DobLocalVelBits);
    *outPos = sum(origin, quantize(diff(pos, origin), DobLocalPosMin, DobLocalPosMax, DobLocalPosBits));
    *outVel = v;
}

// A position outside the local range is clamped to its edge and so moves; needsRecentering tells
// beforehand whether the frame still suits it.
void DobRoundPosByDobRefFrame(Triple* pos, const DobRefFrame& frame)
{
    const Triple origin = frame.origin();
    *pos = sum(origin, quantize(diff(*pos, origin), DobLocalPosMin, DobLocalPosMax, DobLocalPosBits));
}

// Rounds the differences from a reference state, which the receiver must hold with equal values. A
// difference beyond the small range is clamped, so the result is then the reference plus the limit
// and not close to pos or vel.
void DobRoundPosVelBySmallDeltaPos(const Triple& pos, const Triple& vel, const Triple& refPos, const Triple& refVel,
                                   Triple* outPos, Triple* outVel)
{
    // Both results are held in locals until the inputs have been read, as outputs may alias pos,
    // vel or the references.
    const Triple p =
        sum(refPos, quantize(diff(pos, refPos), DobSmallDeltaPosMin, DobSmallDeltaPosMax, DobSmallDeltaPosBits));
    const Triple v =
        sum(refVel, quantize(diff(vel, refVel), DobSmallDeltaVelMin, DobSmallDeltaVelMax, DobSmallDeltaVelBits));
    *outPos = p;
    *outVel = v;
}

// Yields the rounded offset alone; adding the frame's origin to it gives the position
// DobRoundPosByDobRefFrame computes.
void DobGetPosByDobRefFrame(const Triple& pos, const DobRefFrame& frame, DobLocalPos* out)
{
    const Triple local = quantize(diff(pos, frame.origin()), DobLocalPosMin, DobLocalPosMax, DobLocalPosBits);
    *out = DobLocalPos{local.x(), local.y(), local.z()};
}

void DobGetOri(const FastOri& ori, OriDaspFine* out)
{
    ori.marshalFine(out);
}

void DobSetOri(const OriDaspFine& in, FastOri* ori)
{
    ori->demarshalFine(in);
}

// Packs first, then replaces *ori by the unpacked value, so the caller keeps the orientation that
// *out describes.
void DobRoundAndGetOri(FastOri* ori, OriDaspFine* out)
{
    ori->marshalFine(out);
    ori->demarshalFine(*out);
}

void DobRoundOriFine(FastOri* ori)
{
    OriDaspFine scratch;
    DobRoundAndGetOri(ori, &scratch);
}

// The frame is ignored: it only shifts the origin and has no rotation, so orientations are the
// same in local and global terms.
void DobGetOriByDobRefFrame(const FastOri& ori, const DobRefFrame&, OriDaspFine* out)
{
    DobGetOri(ori, out);
}

void DobSetOriByDobRefFrame(const OriDaspFine& in, const DobRefFrame&, FastOri* ori)
{
    DobSetOri(in, ori);
}

void DobGetOri(const FastOri& ori, OriDaspCoarse* out)
{
    ori.marshalCoarse(out);
}

void DobSetOri(const OriDaspCoarse& in, FastOri* ori)
{
    ori->demarshalCoarse(in);
}

// As the fine form, but with the coarse packing; an orientation rounded by one form need not be
// unchanged by the other.
void DobRoundAndGetOri(FastOri* ori, OriDaspCoarse* out)
{
    ori->marshalCoarse(out);
    ori->demarshalCoarse(*out);
}

void DobRoundOriCoarse(FastOri* ori)
{
    OriDaspCoarse scratch;
    DobRoundAndGetOri(ori, &scratch);
}

void DobGetOriByDobRefFrame(const FastOri& ori, const DobRefFrame&, OriDaspCoarse* out)
{
    DobGetOri(ori, out);
}

void DobSetOriByDobRefFrame(const OriDaspCoarse& in, const DobRefFrame&, FastOri* ori)
{
    DobSetOri(in, ori);
}

// Quantiser bounds and bits; edprop range and step; the lowest value the check accepts.
#define ZAMTA_DOB_RANGED_TYPE(Name, lo, hi, bits, editMin, editMax, step, checkMin)                                    \
    double DobRound##Name(double value)                                                                                \
    {                                                                                                                  \
        return DobQuantize(value, lo, hi, bits);                                                                       \
    }                                                                                                                  \
    void InitDob##Name##EdpropTypeDesc(EdpropTypeDesc* desc)                                                           \
    {                                                                                                                  \
        EdpropSetFloatRange(desc, editMin, editMax, step);                                                             \
    }                                                                                                                  \
    bool CheckDob##Name##EdpropValue(const EdpropValue& value)                                                         \
    {                                                                                                                  \
        return EdpropFloatInRange(value, checkMin, editMax);                                                           \
    }

// In each row hi is lo + (2^bits - 1) x step, so that grid points fall on multiples of the step;
// changing one of these values means recomputing hi. UnitComponent: -1 + 63 x 0.05 = 2.15,
// although the edprop range ends at 1. The lowest checked value equals lo, the first grid point.
ZAMTA_DOB_RANGED_TYPE(PosCoordinate, -1024.0, 1024.0, 21, -1024.0, 1024.0, 2048.0 / 2097151.0, -1024.0)
ZAMTA_DOB_RANGED_TYPE(QuarterDelta, -127.75, 128.0, 10, -127.75, 128.0, 0.25, -127.75)
ZAMTA_DOB_RANGED_TYPE(QuarterCoordinate, -8388607.75, 8388608.0, 26, -8388608.0, 8388608.0, 0.25, -8388607.75)
ZAMTA_DOB_RANGED_TYPE(CentiDelta, -1024.0, 1597.43, 18, -1024.0, 1024.0, 0.01, -1024.0)
ZAMTA_DOB_RANGED_TYPE(CentiCoordinate, -8388607.99, 13086228.48, 31, -8388608.0, 8388608.0, 0.01, -8388607.99)
ZAMTA_DOB_RANGED_TYPE(QuarterPositive, 0.0, 63.75, 8, 0.0, 50.0, 0.25, 0.0)
ZAMTA_DOB_RANGED_TYPE(UnitComponent, -1.0, 2.15, 6, -1.0, 1.0, 0.05, -1.0)
ZAMTA_DOB_RANGED_TYPE(CoarseHeading, -180.0, 201.0, 7, -180.0, 180.0, 3.0, -180.0)
#undef ZAMTA_DOB_RANGED_TYPE

namespace {

const WChar* const SubthobTypeNames[] = {u"BogusSubthob", u"ZoneHelper"};
const WChar* const DobDoidVisLinkTypeNames[] = {u"NonRequired", u"Unused1", u"Unused2", u"Unused3"};

// Stores the pointer to the names without copying them, so the array must outlive the descriptor;
// count must not exceed its length.
void initEnumeration(EdpropTypeDesc* desc, u32 count, const WChar* const* names)
{
    desc->type = EdpropTypeEnumeration;
    desc->enumeration.count = count;
    desc->enumeration.names = names;
}

}  // namespace

void InitSubthobTypeEdpropTypeDesc(EdpropTypeDesc* desc)
{
    initEnumeration(desc, 2, SubthobTypeNames);
}

// The limit must stay equal to the count given to the descriptor and to the length of
// SubthobTypeNames.
bool CheckSubthobTypeEdpropValue(const EdpropValue& value)
{
    return value.enumeration < 2;
}

void InitDobDoidVisLinkTypeEdpropTypeDesc(EdpropTypeDesc* desc)
{
    initEnumeration(desc, 4, DobDoidVisLinkTypeNames);
}

// Four values, 0 to 3, matching the four names, the unused ones included.
bool CheckDobDoidVisLinkTypeEdpropValue(const EdpropValue& value)
{
    return value.enumeration < 4;
}
