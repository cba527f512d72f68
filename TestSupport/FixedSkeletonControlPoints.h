// Named control points at fixed places, as an avatar's skeleton would report them.
#pragma once

#include "Emotion/PixMoodicloudGroup.h"
#include "ZamtaCore/StringId.h"

#include <string>
#include <vector>

// A point's position in the vector is its index: add returns it, controlPointIndex finds it by
// name and controlPointPlacement takes it, so removing or reordering points changes what earlier
// indices mean.
class FixedSkeletonControlPoints final : public PixSkeletonControlPoints
{
public:
    struct Point
    {
        std::u16string name;
        Triple position;
        FastOri orientation;
    };

    int add(const std::u16string& name, const Triple& position, const FastOri& orientation = FastOri::identity())
    {
        points.push_back({name, position, orientation});
        return static_cast<int>(points.size()) - 1;
    }

    int controlPointIndex(const StringId& name) override
    {
        // With duplicate names the first one added wins; a null name matches nothing and gives -1.
        for (size_t i = 0; i < points.size(); ++i)
            if (name.chars() && points[i].name == name.chars())
                return static_cast<int>(i);
        return -1;
    }
    bool controlPointPlacement(int index, Triple* position, FastOri* orientation) override
    {
        // Counted before the range check, so failed queries count too. With two points, -1 and 2
        // fail and leave both outputs untouched.
        ++placements;
        if (index < 0 || index >= static_cast<int>(points.size()))
            return false;
        *position = points[index].position;
        *orientation = points[index].orientation;
        return true;
    }

    std::vector<Point> points;
    int placements = 0;
};
