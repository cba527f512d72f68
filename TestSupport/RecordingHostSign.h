// The sign face a game kit's host lends it, for tests of the logics that write it: it keeps the
// text of every cell written, counts the writes of each cell and records the reported pieces.
#pragma once

#include "ObstacleApi/PixObstacleDiraBase.h"

#include <map>
#include <string>
#include <vector>

class RecordingHostSign final : public PixObstacleSwob
{
public:
    void reportPieceValue(u32 value) override { values.push_back(value); }
    void setCellText(u32 cell, const WChar* text) override
    {
        cells[cell] = text != nullptr ? text : u"";
        ++writes[cell];
    }
    const WChar* cellText(u32 cell) override
    {
        auto it = cells.find(cell);
        return it == cells.end() ? nullptr : it->second.c_str();
    }

    // The text of a cell; empty when never written.
    std::u16string text(u32 cell) const
    {
        auto it = cells.find(cell);
        return it == cells.end() ? std::u16string() : it->second;
    }
    // Cells first to first + count - 1.
    std::vector<std::u16string> texts(u32 first, u32 count) const
    {
        std::vector<std::u16string> out;
        for (u32 c = first; c < first + count; ++c)
            out.push_back(text(c));
        return out;
    }
    u32 writesOf(u32 cell) const
    {
        auto it = writes.find(cell);
        return it == writes.end() ? 0 : it->second;
    }
    u32 totalWrites() const
    {
        u32 n = 0;
        for (const auto& [cell, count] : writes)
            n += count;
        return n;
    }

    std::map<u32, std::u16string> cells;
    std::map<u32, u32> writes;
    std::vector<u32> values;
};
