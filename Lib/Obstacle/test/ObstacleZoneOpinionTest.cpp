// The obstacle's opinion on what may be done in its activity zone, by permission name, the kind of
// zone and the asking avatar.
#include "Obstacle/ObstacleZoneOpinion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr u64 kAdmitted = 7100001;
constexpr u64 kStranger = 7100002;
constexpr u64 kAdministrator = 42;
// The floor under the obstacle lies this far from the world's origin.
constexpr double kFloor = 6000000.0;

struct Facts final : PixObstacleOpinionFacts
{
    ObstacleOpinionZone opinionZone() override { return zone; }
    bool opinionAvatarTest(u64 avatar) override { return avatar == kAdmitted; }
    double opinionFloorRadius() override { return kFloor; }
    ObstacleOpinionZone zone = ObstacleOpinionZone::Other;
};

}  // namespace

TEST(ObstacleZoneOpinion, AnswersByNameZoneAndAvatar)
{
    using Z = ObstacleOpinionZone;
    const Triple ground(0, kFloor, 0);
    const Triple high(0, kFloor + 80.5, 0);
    const Triple justBelow(0, kFloor + 79.9, 0);
    const struct
    {
        const char16_t* name;
        Z zone;
        u64 avatar;
        Triple at;
        int opinion;
    } cases[] = {
        // Administrators: no opinion, whatever is asked.
        {u"ObjectDrop", Z::FunSpot, kAdministrator, ground, 2},
        {u"ObjectRide", Z::RealEstate, kAdministrator, high, 2},
        // Dropping: a lot allows those its zone admits; a fun spot refuses the others.
        {u"ObjectDrop", Z::RealEstate, kAdmitted, ground, 1},
        {u"ObjectDrop", Z::RealEstate, kStranger, ground, 2},
        {u"ObjectDrop", Z::FunSpot, kAdmitted, ground, 2},
        {u"ObjectDrop", Z::FunSpot, kStranger, ground, 0},
        {u"ObjectDrop", Z::Other, kStranger, ground, 2},
        // Riding: allowed more than 80 m above the floor under a lot or a fun spot.
        {u"ObjectRide", Z::RealEstate, kStranger, high, 1},
        {u"ObjectRide", Z::FunSpot, kStranger, high, 1},
        {u"ObjectRide", Z::FunSpot, kStranger, justBelow, 2},
        {u"ObjectRide", Z::Other, kStranger, high, 2},
        // Anything else, and names that differ in case, have no opinion.
        {u"ObjectCarry", Z::FunSpot, kStranger, ground, 2},
        {u"objectdrop", Z::FunSpot, kStranger, ground, 2},
        {u"", Z::FunSpot, kStranger, ground, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)) + " " +
                     std::to_string(static_cast<int>(c.zone)) + " " + std::to_string(c.avatar));
        Facts facts;
        facts.zone = c.zone;
        EXPECT_EQ(ObstacleZoneOpinion(c.name, c.at, c.avatar, &facts), c.opinion);
    }
    Facts facts;
    facts.zone = Z::FunSpot;
    EXPECT_EQ(ObstacleZoneOpinion(nullptr, ground, kStranger, &facts), 2);
}
