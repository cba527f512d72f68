// A game piece's two indicators as game logics switch them: a named state per indicator, looked up
// in the piece's class table.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

// The operations keep their slot order.
class PixGamePieceIndicators
{
public:
    // Indicator 0 or 1; "default" names the class's default state; null or empty hides it.
    virtual void setIndicatorState(u32 indicator, const StringId& state) = 0;
    virtual StringId indicatorState(u32 indicator) = 0;

protected:
    ~PixGamePieceIndicators() = default;
};
