// A chat prop's model for tests, written by the model writer: one square of geometry and a
// skeleton of seat places "slot%dp%02d" for 1 to 7 participants on circles of radius 1 + n/10
// around the origin (place j of n at angle 360 j / n, x = r cos, z = r sin), the place "slot2p01"
// raised by 0.6, and optionally the no-stand and no-prop areas.
#pragma once

#include "SomWrittenModel.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

struct ChatPropPlace
{
    std::u16string name;
    Triple position;
};

inline std::vector<ChatPropPlace> ChatPropPlaces(bool areas)
{
    std::vector<ChatPropPlace> places;
    for (int n = 1; n <= 7; ++n) {
        const double r = 1.0 + n / 10.0;
        for (int j = 0; j < n; ++j) {
            const double a = 2.0 * M_PI * j / n;
            char name[16];
            std::snprintf(name, sizeof(name), "slot%dp%02d", n, j);
            const std::string text(name);
            const double lift = n == 2 && j == 1 ? 0.6 : 0.0;
            places.push_back({std::u16string(text.begin(), text.end()), Triple(r * std::cos(a), lift, r * std::sin(a))});
        }
    }
    if (areas) {
        places.push_back({u"NOSTANDCENTER", Triple(0, 0, 0)});
        places.push_back({u"NOSTANDRADIUS", Triple(0.5, 0, 0)});
        places.push_back({u"NOPROPCENTER", Triple(0, 0, 0)});
        places.push_back({u"NOPROPRADIUS", Triple(0, 0, 2)});
    }
    return places;
}

inline std::string ChatPropModel(bool areas)
{
    const std::vector<ChatPropPlace> places = ChatPropPlaces(areas);
    std::vector<const WChar*> names;
    std::vector<Triple> positions;
    for (const ChatPropPlace& p : places) {
        names.push_back(p.name.c_str());
        positions.push_back(p.position);
    }
    return SomWrittenJointModel(names, positions);
}
