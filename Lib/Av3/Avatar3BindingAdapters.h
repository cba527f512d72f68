// What the avatar's script package calls beside the world-object face's own operations: the
// handles the face keeps untyped, given to scripts under their classes.
#pragma once

#include "Av3/Avatar3.h"
#include "HostApi/PiWobAvatar.h"
#include "Script/ScriptValue.h"

class PiGuiWindowManager;
class PixAvCustManager;
class PixAvatarDirectory;
class PoSwobInventory;
class PoUiDistributor;

constexpr int WobAvatarMainPresenceId = 0;

// A script's privilege bit set, which an avatar fills: privilege n is bit n % 32 of word n / 32.
struct AvPrivBitSet
{
    u32 words[2] = {0, 0};
};

// Whether the set holds privilege n; false for a number outside 0 to 63.
inline bool AvPrivBitSetPrivilege(AvPrivBitSet* bits, int privilege)
{
    if (privilege < 0 || privilege >= 64)
        return false;
    return ((bits->words[privilege / 32] >> (privilege % 32)) & 1u) != 0;
}

inline void WobAvatarSetPilotMode(PiWobAvatar* avatar, s64 pilotHostAddr, PoUiDistributor* distributor)
{
    avatar->setPilotMode(static_cast<u64>(pilotHostAddr), distributor);
}
inline PiGuiWindowManager* WobAvatarGuiWindowManager(PiWobAvatar* avatar)
{
    return static_cast<PiGuiWindowManager*>(avatar->guiWindowManager());
}
inline PoSwobInventory* WobAvatarInventory(PiWobAvatar* avatar)
{
    return static_cast<PoSwobInventory*>(avatar->inventory());
}
inline PixAvCustManager* WobAvatarCustManager(PiWobAvatar* avatar)
{
    return static_cast<PixAvCustManager*>(avatar->avCustManager());
}
inline PixAvatarDirectory* WobAvatarDirectory(PiWobAvatar* avatar)
{
    return static_cast<PixAvatarDirectory*>(avatar->avatarDirectory());
}
inline PoUiDistributor* WobAvatarUiDistributor(PiWobAvatar* avatar)
{
    return static_cast<PoUiDistributor*>(avatar->uiDistributor());
}

// --- Actions on owned items: an avatar object takes the richer forms, any other world avatar its
// hooks (item id and verb) ---
inline void WobAvatarActivePobSobHack(PiWobAvatar* avatar, const StringId& verb, const ScriptValue* item, s64 poid)
{
    if (auto* a3 = dynamic_cast<Avatar3*>(avatar))
        a3->onActivePobRequestsActionSobHack(verb.chars(), item != nullptr ? *item : ScriptValue(), static_cast<u64>(poid));
    else
        avatar->onActivePobRequestsActionSobHack(static_cast<u64>(poid), verb.chars());
}
inline void WobAvatarOnProductAction(PiWobAvatar* avatar, s64 step, const StringId& verb, s64 pid, int length)
{
    if (auto* a3 = dynamic_cast<Avatar3*>(avatar))
        a3->onProductAction(static_cast<u64>(step), verb.chars(), static_cast<u64>(pid), static_cast<u32>(length));
    else
        avatar->onProductAction(static_cast<u64>(pid), verb.chars());
}
inline void WobAvatarSendActivatablePobDeve(PiWobAvatar* avatar, const WChar* verb, s64 poid)
{
    avatar->sendActivatablePobDeve(static_cast<u64>(poid), verb);
}
inline void WobAvatarOnPobOwnershipLost(PiWobAvatar* avatar, s64 poid)
{
    avatar->onPobOwnershipLost(static_cast<u64>(poid));
}
inline void WobAvatarPrivileges(PiWobAvatar* avatar, AvPrivBitSet* bits)
{
    avatar->privileges(bits->words);
}
inline bool WobAvatarActivePobArgumentsAreATable(PiWobAvatar*, const WChar*, const ScriptValue& arguments, double)
{
    return arguments.isTable();
}
// The item id: a number above zero truncated toward zero (capped at the largest id), otherwise 0.
inline void WobAvatarOnActivePobRequestsAction(PiWobAvatar* avatar, const WChar* verb, const ScriptValue& arguments,
                                               double poid)
{
    const u64 id = !(poid >= 1) ? 0 : poid >= 18446744073709551615.0 ? ~0ull : static_cast<u64>(poid);
    if (auto* a3 = dynamic_cast<Avatar3*>(avatar))
        a3->onActivePobRequestsAction(verb, arguments, id);
    else
        avatar->onActivePobRequestsAction(id, verb);
}
