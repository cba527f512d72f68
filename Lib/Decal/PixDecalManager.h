// The process-wide decal service: one painter per decal kind (manifest name).
#pragma once

#include "ZamtaCore/StringId.h"

class ImpDecalPainter;

class PixDecalManager
{
public:
    // The painter of that manifest; a new name gets an unconfigured painter.
    virtual ImpDecalPainter* getPainter(const StringId& manifest) = 0;

protected:
    ~PixDecalManager() = default;
};
