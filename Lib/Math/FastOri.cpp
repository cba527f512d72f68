#include "Math/FastOri.h"

#include "Math/DoubleOri.h"

#define SELF FastOri
#define OTHER DoubleOri
#define SCALAR float
#include "Math/OriImpl.inc"
