// The visible part of a world object, asked of its presence with
// presenceQueryInterface(WobVisiblePartInterfaceName, 0): its identifier and its bounding sphere.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

inline constexpr const WChar* WobVisiblePartInterfaceName = u"PixWobVisiblePart";

class PixWobVisiblePart
{
public:
    // 0 when the object shows no visible part.
    virtual u32 visiblePartId() = 0;
    // 0 with the sphere's centre and radius written; otherwise it cannot be read.
    virtual int visibleBoundingSphere(Triple* centre, double* radius) = 0;

protected:
    ~PixWobVisiblePart() = default;
};
