// What the avatar's script package calls beside the world-object face's own operations: the
// handles the face keeps untyped, given to scripts under their classes.
#pragma once

#include "Av3/Avatar3.h"
#include "HostApi/PiWobAvatar.h"

class PiGuiWindowManager;
class PixAvCustManager;
class PixAvatarDirectory;
class PoSwobInventory;
class PoUiDistributor;

constexpr int WobAvatarMainPresenceId = 0;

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
