// Telling the user that a suspended privilege forbids what the avatar tried: the avatar's
// suspension end and the privilege's name go to the client's privilege assistant.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiWobAvatar;
class PixAvPrivDenialNotifier;
class PixEnvironment;

// The privilege assistant published in the environment, or null.
PixAvPrivDenialNotifier* DswobPrivilegeAssistantOf(PixEnvironment* environment);

// Asks the avatar until when privilege is suspended and hands the assistant the privilege, that
// end and the name (a text that outlives the call: the assistant may keep it). Nothing without an
// assistant or an avatar.
void DswobTellPrivilegeDenied(PixAvPrivDenialNotifier* assistant, PiWobAvatar* avatar, u32 privilege,
                              const WChar* name);
