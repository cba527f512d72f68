/*
 * Builds DoubleOri from the shared OriImpl.inc, with double scalars and FastOri as its
 * counterpart.
 */
#include "Math/DoubleOri.h"

#include "Math/FastOri.h"

#define SELF DoubleOri
#define OTHER FastOri
#define SCALAR double
#include "Math/OriImpl.inc"
