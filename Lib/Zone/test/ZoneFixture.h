// The zone tests' fixture: a zone manager over the earth's coordinate system, square polygon
// zones around the centre of a cube face, and world points at face offsets from it.
#pragma once

#include "Zone/Zone.h"
#include "Zone/ZoneMan.h"

#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "ZoneApi/PixZoneMan.h"

#include <gtest/gtest.h>

#include <vector>

inline StringIdLeaky Leaky(const char16_t* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

// The centre of a cube face on the surface.
inline const Triple kGround(0.0, 6000000.0, 0.0);

inline Triple Scaled(const Triple& v, double r)
{
    Triple t = v;
    t.scale(r / v.length());
    return t;
}

class ZoneFixture : public ::testing::Test
{
protected:
    ZoneFixture() : earth_(NewEarthCoordSystem()), coords_(earth_->coordinateSystem())
    {
        man_.setCoordSystem(coords_);
        coords_->worldToCubeFace(Scaled(kGround, 6000000.0), &centre_);
    }
    ~ZoneFixture() override
    {
        for (Zone* z : zones_)
            man_.deleteZone(z);
        earth_->deleteMe();
    }

    // An operating zone with the given common part, received as a clone.
    Zone* MakeZone(const ZoneDaspCommon& common, u64 doid, bool configured = true)
    {
        Zone* z = man_.newZone();
        zones_.push_back(z);
        z->setDoid(doid);
        z->setDiraType(2);
        z->setRunMode(RunModeOperating);
        ZoneDasp m{};
        m.code = 33;
        m.properlyConfigured = configured ? 1 : 0;
        z->receiveMember(m);
        m = {};
        m.code = 34;
        m.common = common;
        z->receiveMember(m);
        z->step();
        return z;
    }

    // A square polygon zone of half side h face units around the ground point.
    ZoneDaspCommon Square(int h, int priority = 1, double minHeight = 5999990.0, double maxHeight = 6000010.0)
    {
        ZoneDaspCommon c{};
        c.active = 1;
        c.usesPoly = 1;
        c.priority = static_cast<u32>(priority);
        c.minHeight = minHeight;
        c.maxHeight = maxHeight;
        const Triple p = Scaled(kGround, 6000000.0);
        c.pos = {p.x(), p.y(), p.z()};
        c.zonePoly.cubeFace = centre_.face;
        const int corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
        for (int i = 0; i < 4; ++i)
            c.zonePoly.zonePolyPoint[i] = {static_cast<u32>(centre_.x + corners[i][0]),
                                           static_cast<u32>(centre_.y + corners[i][1])};
        c.zonePoly.numPoints = 4;
        return c;
    }

    // The world point at face offset (dx, dy) from the ground point, r from the centre.
    Triple At(int dx, int dy, double r = 6000000.0)
    {
        CubeFacePoint fp = centre_;
        fp.x += dx;
        fp.y += dy;
        Triple w;
        coords_->cubeFaceToWorld(fp, 0.0, &w);
        return Scaled(w, r);
    }

    std::vector<PixZone*> ZonesAt(const Triple& p)
    {
        std::vector<PixZone*> out;
        PixZoneIterator* it = man_.zonesAt(p);
        while (PixZone* z = it->next())
            out.push_back(z);
        it->release();
        return out;
    }

    PoxEarthCoordSystem* earth_;
    PixTerrainCoordSystem* coords_;
    ZoneMan1 man_;
    CubeFacePoint centre_;
    std::vector<Zone*> zones_;
};
