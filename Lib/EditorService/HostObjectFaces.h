// What the editor service and the edit requests use of the object host: the host manager
// ("hostMan" in the environment) finds the admin of a doid; the admin gives the object (its dira)
// and the facts the service reports; the dira gives its interfaces by name.
#pragma once

#include "Dira/PixDiraAdmin.h"
#include "ZamtaBase/ZamtaBase.h"

// Name of the host manager's pointer variable in the environment.
inline constexpr const WChar* HostManEnvName = u"hostMan";
