// The face of a place on a world object that a rider gets on and off, asked for by its interface
// name. The operations keep their slot order.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiWobRider;

class PiWobSeat
{
public:
    virtual double seatValue0() { return 0.0; }
    virtual double seatValue1() { return 0.0; }
    virtual double seatValue2() { return 0.0; }
    virtual double seatValue3() { return 0.0; }
    virtual double seatValue4() { return 0.0; }
    // Asks the seat's owner to take the rider on (or off) from step (0: the owner's choice).
    virtual void getOn(PiWobRider* rider, s64 step) = 0;
    virtual void getOff(PiWobRider* rider, s64 step) = 0;
    // The rider the local presentation shows, or null.
    virtual PiWobRider* localRider() = 0;
    // 1 sit, 2 get in, 3 put on.
    virtual u32 seatKind() = 0;
    // Whether the menu offers the rider to get on (rather than off) at step.
    virtual bool menuGetOnTest(s64 step, PiWobRider* rider) = 0;

protected:
    ~PiWobSeat() = default;
};
