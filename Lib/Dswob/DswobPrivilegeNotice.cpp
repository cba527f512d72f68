/*
 * Finds the privilege assistant in the environment and reports a denial to it, guarding the calls
 * into the avatar and the assistant separately.
 */
#include "Dswob/DswobPrivilegeNotice.h"

#include "AvPrivCommon/AvPrivCommon.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobAvatar.h"

#include <cstdint>

PixAvPrivDenialNotifier* DswobPrivilegeAssistantOf(PixEnvironment* environment)
{
    if (environment == nullptr)
        return nullptr;
    // Casts to the concrete type first; the return then converts to the notifier base.
    return static_cast<PoxAvPrivClientAssistant1*>(environment->variable(AvPrivClientAssistantEnvName));
}

void DswobTellPrivilegeDenied(PixAvPrivDenialNotifier* assistant, PiWobAvatar* avatar, u32 privilege,
                              const WChar* name)
{
    if (assistant == nullptr || avatar == nullptr)
        return;
    double end = 0.0;
    // If the avatar's call fails, the assistant is not told, as the end would be unknown.
    if (!FidGuardedCall(avatar, [&] { avatar->privilegeSuspended(static_cast<int>(privilege), &end); }))
        return;
    FidGuardedCall(assistant, [&] {
        assistant->avPrivDenied(privilege, end, static_cast<u64>(reinterpret_cast<std::uintptr_t>(name)));
    });
}
