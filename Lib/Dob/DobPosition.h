// Quantisers of positions, velocities and orientations, exactly as the standard records carry
// them, and the local reference frame in which local positions travel. A sender rounds its own
// state through these before sending, so that it holds what every receiver decodes.
#pragma once

#include "Dob/DobDasp.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class FastOri;
struct OriDaspFine;
struct OriDaspCoarse;
struct EdpropTypeDesc;
struct EdpropValue;

// The common quantiser: value limited to [lo, hi] and put on the grid of 2^bits points from lo to
// hi inclusive (index = n x (value - lo) x (1 / (hi - lo)) + 0.5 truncated, n = 2^bits - 1).
ZAMTA_NETCLIENT_API double DobQuantize(double value, double lo, double hi, u32 bits);

class ZAMTA_NETCLIENT_API DobRefFrame
{
public:
    DobRefFrame() = default;

    bool isValid() const { return valid_; }
    // True when not valid, or when pos is 1024 or more from the origin on an axis.
    bool needsRecentering(const Triple& pos) const;
    // Sets the frame on the position as a receiver of its global position decodes it.
    void setFromPos(const Triple& pos);
    // A radius of 0 makes the frame not valid; otherwise the position is taken as given.
    void setDobGlobalPos(const DobGlobalPos& globalPos);
    // All zero when not valid.
    DobGlobalPos getDobGlobalPos() const;
    const Triple& origin() const { return origin_; }
    // pos - origin and origin + local, without rounding.
    Triple toLocal(const Triple& pos) const;
    Triple toGlobal(const Triple& local) const;

private:
    void computeOrigin();

    Triple origin_{0, 0, 0};
    DobGlobalPos globalPos_{};
    bool valid_ = false;
};

// Output parameters may alias the inputs.
ZAMTA_NETCLIENT_API void DobRoundPosVelByDobRefFrame(const Triple& pos, const Triple& vel, const DobRefFrame& frame,
                                                     Triple* outPos, Triple* outVel);
ZAMTA_NETCLIENT_API void DobRoundPosByDobRefFrame(Triple* pos, const DobRefFrame& frame);
ZAMTA_NETCLIENT_API void DobRoundPosVelBySmallDeltaPos(const Triple& pos, const Triple& vel, const Triple& refPos,
                                                       const Triple& refVel, Triple* outPos, Triple* outVel);
ZAMTA_NETCLIENT_API void DobGetPosByDobRefFrame(const Triple& pos, const DobRefFrame& frame, DobLocalPos* out);

ZAMTA_NETCLIENT_API void DobGetOri(const FastOri& ori, OriDaspFine* out);
ZAMTA_NETCLIENT_API void DobSetOri(const OriDaspFine& in, FastOri* ori);
ZAMTA_NETCLIENT_API void DobRoundAndGetOri(FastOri* ori, OriDaspFine* out);
ZAMTA_NETCLIENT_API void DobRoundOriFine(FastOri* ori);
ZAMTA_NETCLIENT_API void DobGetOriByDobRefFrame(const FastOri& ori, const DobRefFrame& frame, OriDaspFine* out);
ZAMTA_NETCLIENT_API void DobSetOriByDobRefFrame(const OriDaspFine& in, const DobRefFrame& frame, FastOri* ori);
ZAMTA_NETCLIENT_API void DobGetOri(const FastOri& ori, OriDaspCoarse* out);
ZAMTA_NETCLIENT_API void DobSetOri(const OriDaspCoarse& in, FastOri* ori);
ZAMTA_NETCLIENT_API void DobRoundAndGetOri(FastOri* ori, OriDaspCoarse* out);
ZAMTA_NETCLIENT_API void DobRoundOriCoarse(FastOri* ori);
ZAMTA_NETCLIENT_API void DobGetOriByDobRefFrame(const FastOri& ori, const DobRefFrame& frame, OriDaspCoarse* out);
ZAMTA_NETCLIENT_API void DobSetOriByDobRefFrame(const OriDaspCoarse& in, const DobRefFrame& frame, FastOri* ori);

// Ranged scalar types: the rounding (the common quantiser over the bounds shown), the edprop
// descriptor (a float range) and the check of an edprop value (the edprop range, inclusive).
#define ZAMTA_DOB_RANGED_TYPE(Name)                                                                                    \
    ZAMTA_NETCLIENT_API double DobRound##Name(double value);                                                           \
    ZAMTA_NETCLIENT_API void InitDob##Name##EdpropTypeDesc(EdpropTypeDesc* desc);                                      \
    ZAMTA_NETCLIENT_API bool CheckDob##Name##EdpropValue(const EdpropValue& value);
ZAMTA_DOB_RANGED_TYPE(PosCoordinate)      // [-1024, 1024], 21 bits
ZAMTA_DOB_RANGED_TYPE(QuarterDelta)       // [-127.75, 128], 10 bits: steps of 0.25
ZAMTA_DOB_RANGED_TYPE(QuarterCoordinate)  // [-8388607.75, 8388608], 26 bits: steps of 0.25
ZAMTA_DOB_RANGED_TYPE(CentiDelta)         // [-1024, 1597.43], 18 bits: steps of 0.01
ZAMTA_DOB_RANGED_TYPE(CentiCoordinate)    // [-8388607.99, 13086228.48], 31 bits: steps of 0.01
ZAMTA_DOB_RANGED_TYPE(QuarterPositive)    // [0, 63.75], 8 bits: steps of 0.25
ZAMTA_DOB_RANGED_TYPE(UnitComponent)      // [-1, 2.15], 6 bits: steps of 0.05
ZAMTA_DOB_RANGED_TYPE(CoarseHeading)      // [-180, 201], 7 bits: steps of 3
#undef ZAMTA_DOB_RANGED_TYPE

// The enumerations of the standard record: descriptors (count and short names) and checks.
ZAMTA_NETCLIENT_API void InitSubthobTypeEdpropTypeDesc(EdpropTypeDesc* desc);
ZAMTA_NETCLIENT_API bool CheckSubthobTypeEdpropValue(const EdpropValue& value);
ZAMTA_NETCLIENT_API void InitDobDoidVisLinkTypeEdpropTypeDesc(EdpropTypeDesc* desc);
ZAMTA_NETCLIENT_API bool CheckDobDoidVisLinkTypeEdpropValue(const EdpropValue& value);
