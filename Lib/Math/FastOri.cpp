/*
 * Sets the macros that OriImpl.inc is compiled with for FastOri.
 */
#include "Math/FastOri.h"

#include "Math/DoubleOri.h"

#define SELF FastOri
#define OTHER DoubleOri
#define SCALAR float
#define ORI_SLERP_INLINE 1
#include "Math/OriImpl.inc"
