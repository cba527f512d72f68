// The process-wide decal service: one painter per decal kind (manifest name).
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class ImpDecalPainter;
class PiWobPresence;

class PixDecalManager
{
public:
    // The painter of that manifest; a new name gets an unconfigured painter.
    virtual ImpDecalPainter* getPainter(const StringId& manifest) = 0;
    // The id a decal lying on that presence carries (0 when the presence is unknown: not tied).
    virtual u32 decalPresenceId(PiWobPresence* presence) = 0;

protected:
    ~PixDecalManager() = default;
};
