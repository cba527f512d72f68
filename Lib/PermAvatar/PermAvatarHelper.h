// The avatar's permission helper, one of the avatar's parts. On the source of truth it polls, at
// most every 60 steps and only after a move, a privilege change or 600 steps, what the zone under
// the avatar grants, combines that with the avatar's privileges and sends the result to the clones
// in a permission-change danim; on the pilot's own clone it keeps the pilot's permissions and, with
// the preference "ShowPermissions" on, says in the message bar what became allowed or forbidden.
//
//     PoxPermAvatarHelper* h = NewPermAvatarHelper();
//     h->setDanimPrefix(132);
//     PixSubthob* part = h->subthob();      // user, environment, doid, dira type, run mode 3
//     h->setPilotMode(2);                   // on the pilot's own clone
//     h->onDanim(bytes, length);            // a danim addressed to it, its own selector first
#pragma once

#include "Dira/PoxSubthobMan.h"
#include "Perm/PixPermAvatarHelper.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

// One entry of the poll table, in key-table order.
struct PermPollEntry
{
    bool polled;
    u64 bit;
    const WChar* key;
    const WChar* question;
    const char* productType;
};

constexpr int PermPollEntryCount = 19;
// The permission bits that privileges govern: the union of the masks PermPrivilegeBits gives.
constexpr u64 PermPrivilegeGovernedBits = 0x3D36;
// Danim selectors, after the helper's prefix byte.
constexpr u32 PermDanimChange = 32;
constexpr u32 PermDanimViolation = 33;

const PermPollEntry* PermAvatarPollTable();
// The permission bits a privilege id grants (0 for a privilege that grants none).
u64 PermPrivilegeBits(u32 privilegeId);
// The union of the bits granted by the privileges set in a privilege set (privilege n is bit n).
u64 PermPrivilegeValues(u64 privileges);
// The change the source of truth sends: the bits it speaks for and their values. A bit that both
// privileges and the poll govern is allowed only when both allow it.
void PermCombineChange(u64 privilegeValues, u64 pollMask, u64 pollValues, u64* mask, u64* values);
// The message word of a permission bit in change messages; "unknown" for any other bit.
const WChar* PermChangeWord(u64 bit);
// The message word of a key in violation messages; "Unknown action" for any other key.
const WChar* PermViolationWord(const StringId& key);
// The words joined into at most 199 characters: "a", "a or b", "a, b, or c".
std::u16string PermJoinWords(const std::vector<const WChar*>& words, const WChar* joiner);

// The face the avatar drives the helper through.
class PoxPermAvatarHelper
{
public:
    virtual PixSubthob* subthob() = 0;
    // The prefix byte of the helper's danim codes (132 for the avatar).
    virtual void setDanimPrefix(u8 prefix) = 0;
    // 2 when the avatar is the local user's own, else 1.
    virtual void setPilotMode(int mode) = 0;
    // A danim addressed to the helper, beginning with its own selector byte (32 or 33).
    virtual void onDanim(const u8* data, u32 length) = 0;
    virtual int step() = 0;
    virtual PixPermAvatarHelper* permAvatarHelper() = 0;
    // The permission bits the helper holds allowed (every bit until a change says otherwise).
    virtual u64 allowedBits() = 0;

protected:
    ~PoxPermAvatarHelper() = default;
};

// A new helper at run mode 1, in the active fault-isolation domain; released by releaseSubthob.
PoxPermAvatarHelper* NewPermAvatarHelper();
