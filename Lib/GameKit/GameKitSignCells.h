// Shows a leader board's texts on the host's sign: a cell is written only when its text differs
// from what the sign shows (a cell never set shows the empty text).
#pragma once

#include "ObstacleApi/PixObstacleDiraBase.h"
#include "ZamtaBase/ZamtaBase.h"
#include <array>
#include <string>

template <size_t N>
void GameKitShowSignCells(PixObstacleSwob* sign, const std::array<std::u16string, N>& cells)
{
    for (u32 c = 0; c < cells.size(); ++c) {
        const WChar* shown = sign->cellText(c);
        if (cells[c] != (shown != nullptr ? shown : u""))
            sign->setCellText(c, cells[c].c_str());
    }
}
