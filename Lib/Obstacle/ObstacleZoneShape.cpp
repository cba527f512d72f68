/*
 * Works out an obstacle's zone geometry in functions that share no state. The square boundary is
 * built first and passed on to derive the entry points; the polygon parser and the rope builder
 * stand alone and fill arrays the caller owns.
 */
#include "Obstacle/ObstacleZoneShape.h"

#include "Math/MathFunc.h"

double ObstacleFoldHeading(double degrees)
{
    // The remainder lies between -360 and 360, so one turn is enough: 270 becomes -90 and -270
    // becomes 90. Both 180 and -180 stay as they are.
    double h = MathFmod(degrees, 360.0);
    if (h > 180.0)
        h -= 360.0;
    else if (h < -180.0)
        h += 360.0;
    return h;
}

ObstacleSquareBoundary ObstacleSquare(const Triple& p, const FastOri& o, double sideLength)
{
    const double h = sideLength / 2.0;
    Triple r;
    Triple u;
    Triple b;
    o.rightUpBackward(&r, &u, &b);
    ObstacleSquareBoundary s;
    // Signs for right and backward, ordered so that neighbouring corners share an edge.
    const double signs[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        s.corners[i] = p;
        s.corners[i].addScaled(r, signs[i][0] * h);
        s.corners[i].addScaled(b, signs[i][1] * h);
    }
    s.inside = p;
    s.inside.subtractScaled(b, 0.7 * h);
    s.outside = p;
    // With a side of 10, h is 5: the inside point lies 3.5 in front of the centre and this one 8.
    s.outside.subtractScaled(b, h + 3.0);
    return s;
}

ObstacleZonePoints ObstacleActivobPoints(const ObstacleSquareBoundary& s, const Triple& position, const FastOri& orientation,
                                    double localHeading, bool insideEntry, const ObstacleCustomEntry& custom)
{
    ObstacleZonePoints a;
    const double heading = ObstacleFoldHeading(localHeading + 180.0);
    a.entryPosition = insideEntry ? s.inside : s.outside;
    a.insidePosition = s.inside;
    a.outsidePosition = s.outside;
    a.entryHeading = a.insideHeading = a.outsideHeading = heading;
    // Only the entry changes. Its heading gets no half turn: local 90 with custom 30 gives 120,
    // where the default is -90.
    if (custom.isSet && insideEntry) {
        Triple turned;
        FastOri::apply(custom.local, orientation, &turned);
        a.entryPosition.setToSum(position, turned);
        a.entryHeading = ObstacleFoldHeading(localHeading + custom.heading);
    }
    return a;
}

int ObstacleParseCoordPoly(const char16_t* text, ObstacleCoordPolyPoint* points, int capacity)
{
    if (text == nullptr)
        return 0;
    u32 numbers[ObstacleCoordPolyMaxNumbers];
    int count = 0;
    int i = 0;
    bool valid = true;
    while (valid && i < ObstacleCoordPolyMaxChars && text[i] != 0) {
        while (text[i] == u' ')
            ++i;
        if (text[i] < u'0' || text[i] > u'9' || count == ObstacleCoordPolyMaxNumbers) {
            valid = false;
            break;
        }
        u64 v = 0;
        while (i < ObstacleCoordPolyMaxChars && text[i] >= u'0' && text[i] <= u'9') {
            v = v * 10 + static_cast<u64>(text[i] - u'0');
            // Nothing sets valid back to true, so v may wrap on further digits without the text
            // being accepted.
            if (v > 0xFFFFFFFFull)
                valid = false;
            ++i;
        }
        numbers[count++] = static_cast<u32>(v);
        while (text[i] == u' ')
            ++i;
        if (text[i] == u',')
            ++i;
        else if (text[i] != 0 && i < ObstacleCoordPolyMaxChars)
            valid = false;
    }
    if (!valid || count <= 2)
        return 0;
    const u32 n = numbers[1];
    // Compared in 64 bits so that a huge n cannot wrap into a match. "7,3,1,2,3,4,5,6" has count 8
    // and n 3, which agree. The points are written only after this check.
    if (static_cast<u64>(count) != 2ull * n + 2 || n <= 2 || static_cast<int>(n) > capacity)
        return 0;
    for (u32 k = 0; k < n; ++k) {
        points[k].selector = static_cast<u16>(numbers[0]);
        points[k].a = numbers[2 + 2 * k] * 8192u;
        points[k].b = numbers[3 + 2 * k] * 8192u;
    }
    return static_cast<int>(n);
}

void ObstacleRopeVertices(const Triple posts[4], const Triple& obstacle, const Triple& up,
                          const ObstacleRopeSettings& settings, ObstacleRopeVertex out[ObstacleRopeVertexCount])
{
    static const int kOrder[ObstacleRopeVertexCount / 2] = {0, 1, 2, 3, 0, 3, 2, 1, 0};
    for (int i = 0; i < ObstacleRopeVertexCount / 2; ++i) {
        Triple lower = posts[kOrder[i]];
        lower.addScaled(up, settings.ropeHeight * 5.0);
        // Subtracted while still double, since narrowing large coordinates to float first would
        // lose small offsets.
        lower.subtract(obstacle);
        Triple upper = lower;
        upper.addScaled(up, settings.ropeThickness);
        // With side 10 and scale 0.5, u runs 0, -5, -10 and so on to -40 at the last pair.
        const float u = static_cast<float>(-(i * settings.sideLength * settings.ropeUvScale));
        out[2 * i] = {static_cast<float>(lower.x()), static_cast<float>(lower.y()), static_cast<float>(lower.z()), u,
                      0.0f};
        out[2 * i + 1] = {static_cast<float>(upper.x()), static_cast<float>(upper.y()), static_cast<float>(upper.z()),
                          u, static_cast<float>(-(settings.ropeHeight * settings.ropeUvScale))};
    }
}
