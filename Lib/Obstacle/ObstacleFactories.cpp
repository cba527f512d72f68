// The two dira factories of obstacles, registered when the program starts: "Obstacle" and the
// light variant "ObLite" (the same object with its lite flag set).
#include "Obstacle/Obstacle.h"

#include "Dira/DiraFactoryRegistrant.h"

#include <new>

namespace {

class ObstacleFactory final : public PiDiraFactory
{
public:
    StringId typeName() override
    {
        static const StringId name = GetStringId(ObstacleTypeName);
        return name;
    }
    unsigned diraHeapSize() override { return 0x80000; }
    unsigned diraLowWaterFids() override { return 100; }
    PiDira* createDira() override { return new Obstacle(false); }
};

class ObLiteFactory final : public PiDiraFactory
{
public:
    StringId typeName() override
    {
        static const StringId name = GetStringId(ObLiteTypeName);
        return name;
    }
    unsigned diraHeapSize() override { return 0x20000; }
    unsigned diraLowWaterFids() override { return 100; }
    PiDira* createDira() override
    {
        Obstacle* o = new Obstacle(false);
        o->setLite(true);
        return o;
    }
};

const DiraFactoryRegistrant sObstacleRegistrant(MakeObstacleFactory);
const DiraFactoryRegistrant sObLiteRegistrant(MakeObLiteFactory);

}  // namespace

PiDiraFactory* MakeObstacleFactory()
{
    return new (std::nothrow) ObstacleFactory();
}

PiDiraFactory* MakeObLiteFactory()
{
    return new (std::nothrow) ObLiteFactory();
}
