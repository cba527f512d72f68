// The world as the object host sees it: the current step number, new objects by clide (each in a
// domain of its own, named as the host asks) and the stepping of objects.
//
//     PixHostWorld* face = NewWorldHostFace(world);
//     host->setWorld(face);   ...   DeleteWorldHostFace(face);
#pragma once

#include "HostApi/PixHostWorld.h"

class PixFidManager;
class PixWorld;

// fidManager names the new objects' domains (the process's when null).
PixHostWorld* NewWorldHostFace(PixWorld* world, PixFidManager* fidManager = nullptr);
void DeleteWorldHostFace(PixHostWorld* face);
