// How one obstaclette (one model of an obstacle) is sunk to the ground: the points of its footprint
// that touch (a set of ObstacletteSinkPoint bits), where it ends up and what it rests on.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PiWobPresence;
class PixObstaclette;

// A three-by-three grid of front, middle and back rows, each with a right, centre and left point.
enum ObstacletteSinkPoint : u32
{
    ObstacletteSinkPointNull = 0,
    ObstacletteSinkPointFrontRight = 1,
    ObstacletteSinkPointFrontCenter = 2,
    ObstacletteSinkPointFrontLeft = 4,
    ObstacletteSinkPointMidRight = 8,
    ObstacletteSinkPointMidCenter = 16,
    ObstacletteSinkPointMidLeft = 32,
    ObstacletteSinkPointBackRight = 64,
    ObstacletteSinkPointBackCenter = 128,
    ObstacletteSinkPointBackLeft = 256,
    ObstacletteSinkPointOrigin = 512,
    ObstacletteSinkPointUseLowest = 1024,
    ObstacletteSinkPointFloat = 2048,
    ObstacletteSinkPointCenter = ObstacletteSinkPointMidCenter,
};

struct ObstacleSinkInfo
{
    PixObstaclette* sunkObstaclette;
    u32 obstacletteSinkToGroundFlags;
    Triple newPos;
    FastOri newOri;
    double offset;
    double deeplyOffset;
    PiWobPresence* restingOn;
    Triple up;
    bool providedPos;
};
