// Value forms of the turns the experience's geometry uses.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"

inline Triple ExperienceRotated(const Triple& v, const FastOri& o)
{
    Triple out;
    FastOri::apply(v, o, &out);
    return out;
}

inline Triple ExperienceRotatedBack(const Triple& v, const FastOri& o)
{
    Triple out;
    FastOri::applyInverse(v, o, &out);
    return out;
}

// o pre-applied with inner: inner's turn first, then o's.
inline FastOri ExperiencePreApplied(const FastOri& o, const FastOri& inner)
{
    FastOri out = o;
    out.preApply(inner);
    return out;
}
