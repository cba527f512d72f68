// Small helpers beside the activity-flag manager: the one text it shows for every failure, and the
// search for an active flag whose area overlaps a circle.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixActivityFlag;
class PixWobPresenceDirectory;

// The failure text, made once; the same buffer on every call.
const WChar* ActivityFlagSorryText();

// The first active flag near position whose radius plus radius exceeds its distance, hosted by
// someone other than ignoredHost (when that is not 0); null when none.
PixActivityFlag* FindOverlappingActivityFlag(PixWobPresenceDirectory* directory, const Triple& position, double radius,
                                             u64 ignoredHost);
