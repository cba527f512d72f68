// The interaction face of a world object, asked for by its interface name: what an avatar may do
// with the object. Only its first operation is declared so far; the others follow it in their
// slot order when the objects that offer interactions are built.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiWobAvatar;

class PiWobInteractable
{
public:
    // The number of interactions the object offers the avatar; 0: none (it does not take that
    // avatar).
    virtual int numInteractions(PiWobAvatar* avatar) = 0;

protected:
    ~PiWobInteractable() = default;
};
