// An emotion instance's morph look-up, handed to whatever drives the face's morphs by name (the
// avatar's expressions): the level-0 index of a named morph of a skin set component once that
// component's morph data are ready; the instance's other faces are found through it by name.
#pragma once

#include "Skute/PixSkuteMorphIndexProvider.h"

class StringId;

class PixMorphIndexProvider : public PixSkuteMorphIndexProvider
{
public:
    // The instance's face of that interface name (version 0 or below), else null.
    virtual void* queryInterface(const StringId& name, int version) = 0;
    // morphIndex (component, name, index out): 0 with the morph's index (-1 when the skin has no
    // morph of that name); 1 with -1 while the component's morph data are not ready.

protected:
    ~PixMorphIndexProvider() = default;
};
