// Small helpers beside the activity-flag manager: the one text it shows for every failure, the
// helper tag that tells how to get one's belongings back, and the search for an active flag whose
// area overlaps a circle.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

#include <cstddef>

class PiWobPresence;
class PixActivityFlag;
class PixDataWarehouseFactSender;
class PixWobPresenceDirectory;
struct _dataDrivenSysMesgHandle;

// A data-driven system message of the module: its name, its text with "$name" arguments, and the
// arguments' format ("" for none).
struct ActivityFlagMessageRow
{
    const WChar* name;
    const WChar* text;
    const WChar* arguments;
};
_dataDrivenSysMesgHandle* RegisterActivityFlagMessage(const ActivityFlagMessageRow& row);

// The messages of a table, registered when it is made, numbered in the table's order.
template <int N>
class ActivityFlagMessageTable
{
public:
    explicit ActivityFlagMessageTable(const ActivityFlagMessageRow (&rows)[N])
    {
        for (int i = 0; i < N; ++i)
            handles_[i] = RegisterActivityFlagMessage(rows[i]);
    }
    // Null for a number out of range.
    _dataDrivenSysMesgHandle* message(int n) const { return n >= 0 && n < N ? handles_[n] : nullptr; }

private:
    _dataDrivenSysMesgHandle* handles_[N];
};

// The two data-driven system messages without arguments, registered when the program starts.
_dataDrivenSysMesgHandle* ActivityFlagSorryMessage();
_dataDrivenSysMesgHandle* RepossessHelperTagMessage();

// The body of a registered message without arguments, worded as its static data says, into out
// (size characters with the terminator); the characters written, or -1 without a message.
int FormatActivityFlagMessage(_dataDrivenSysMesgHandle* message, WChar* out, size_t size);

// The failure text, formatted once from its message; the same buffer on every call.
const WChar* ActivityFlagSorryText();

// The helper tag about the Repossess command, formatted once from its message (null when it does
// not format).
const StringId& RepossessHelperTagText();

// The first active flag near position whose radius plus radius exceeds its distance, hosted by
// someone other than ignoredHost (when that is not 0); null when none.
PixActivityFlag* FindOverlappingActivityFlag(PixWobPresenceDirectory* directory, const Triple& position, double radius,
                                             u64 ignoredHost);

// What a helper reports about a presence: the fact's code and the 64-bit value it carries (the
// reporting object's doid, sent as "objectDoid").
struct WobPresenceNotice
{
    u32 code = 0;
    u64 value = 0;
};

// Sends the notice as a fact about the presence, under its doid, at its position and the platform
// clock's time. The doid the fact went under, or 0 when nothing was sent (no sink, no presence, or
// a presence without a doid, which is asked nothing more).
u64 ForwardWobPresenceAtTime(PixDataWarehouseFactSender* sink, const WobPresenceNotice& notice,
                             PiWobPresence* presence);
