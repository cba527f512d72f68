// Small helpers beside the activity-flag manager: the one text it shows for every failure, the
// helper tag that tells how to get one's belongings back, and the search for an active flag whose
// area overlaps a circle.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class PixActivityFlag;
class PixWobPresenceDirectory;

// The failure text, made once; the same buffer on every call.
const WChar* ActivityFlagSorryText();

// The helper tag about the Repossess command, a data-driven text registered when the program
// starts and formatted once (null when it does not format).
const StringId& RepossessHelperTagText();

// The first active flag near position whose radius plus radius exceeds its distance, hosted by
// someone other than ignoredHost (when that is not 0); null when none.
PixActivityFlag* FindOverlappingActivityFlag(PixWobPresenceDirectory* directory, const Triple& position, double radius,
                                             u64 ignoredHost);
