// The users of a buggy's physics log, by name.
#pragma once

#include "Roviv/RovivRoot.h"

#include <cstring>

inline int BuggyLogUsersNamed(PoxRovivRoot* root, const char* name)
{
    int n = 0;
    for (u32 i = 0; i < RovivStateManMaxUsers; ++i)
        if (PixRovivStateManUser* user = root->log()->userAt(i))
            n += std::strcmp(user->rovivUserName(), name) == 0 ? 1 : 0;
    return n;
}
