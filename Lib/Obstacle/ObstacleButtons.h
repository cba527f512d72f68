// The floating buttons an obstacle offers the avatar near it: pick it up, and edit or read its
// sign; the entries as the GUI manager takes them.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

constexpr u32 ObstacleButtonPickUp = 1;
constexpr u32 ObstacleButtonSign = 2;
constexpr u32 ObstacleMaxButtons = 2;
// Every button's size.
constexpr double ObstacleButtonSize = 5.0;

struct ObstacleButton
{
    u32 kind = 0;
    StringId text;
    double size = ObstacleButtonSize;
    u32 one = 1;
    u8 flag = 1;
    // Placed at position beside the top of the model (else where the GUI manager puts it).
    u8 positioned = 0;
    Triple position{0, 0, 0};
};
