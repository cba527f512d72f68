// A game piece's two indicators, set to a named state by a logic. Reached through the piece's
// queryInterface with component id -1.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

constexpr const char16_t* GamePieceIndicatorsInterfaceName = u"PixGamePieceIndicators";

class PixGamePieceIndicators
{
public:
    // indicator 0 or 1; a null state hides it.
    virtual void setIndicatorState(u32 indicator, const StringId& state) = 0;
    virtual StringId indicatorState(u32 indicator) = 0;

protected:
    ~PixGamePieceIndicators() = default;
};
