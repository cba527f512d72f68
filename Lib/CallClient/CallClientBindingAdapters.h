// What the call client's script packages need beyond the C++ faces: scripts name one invitee and
// pass the invitation details as a text that comes back after the call.
#pragma once

#include "CallClient/PixCallManager.h"

// Scripts carry one doid: counts other than 0 and 1 are refused (CallStartRefused).
inline int CallManagerScriptStartCall(PixCallManager* manager, int numInvitees, u64* invitee,
                                      const StringId& inviteFactDetails, bool onlyCreatorCanSpeak,
                                      bool allowParticipantsToLeave, PixCallUser* user, const WChar* displayName)
{
    if (numInvitees < 0 || numInvitees > 1)
        return CallStartRefused;
    StringId details(inviteFactDetails);
    return manager->startCall(static_cast<u32>(numInvitees), invitee, details, onlyCreatorCanSpeak,
                              allowParticipantsToLeave, user, displayName);
}

inline void CallManagerScriptAddPersonToCall(PixCallManager* manager, u64 groupId, u64 doid,
                                             const StringId& inviteFactDetails)
{
    StringId details(inviteFactDetails);
    manager->addPersonToCall(groupId, doid, details);
}
