// How far the inventory folder has loaded, asked of the folder by interface name
// (OrganizerFolderLoadProgressName, version 1).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixOrganizerFolderLoadProgress
{
public:
    // 0 to 100.
    virtual int loadPercentage() = 0;

protected:
    ~PixOrganizerFolderLoadProgress() = default;
};

inline constexpr const WChar* OrganizerFolderLoadProgressName = u"PixOrganizerFolderLoadProgress";
