// An avatar's permission helper, found through the avatar's presence: told when an object
// refused the avatar for lack of a privilege.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixPermAvatarHelper
{
public:
    virtual void reportPermissionViolation(const WChar* privilege) = 0;

protected:
    ~PixPermAvatarHelper() = default;
};

// The interface name presences answer the helper under.
inline constexpr const WChar* PermAvatarHelperInterfaceName = u"PixPermAvatarHelper";
