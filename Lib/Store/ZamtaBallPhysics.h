// The ball's physical properties: the editable ranges of its size, mass, bounce and frictions, the
// grid each value is kept on (that of the physical part of its state record), the values taken from
// a received physical part, and where a throw lets the ball go.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Store/ZamtaBallDasp.h"
#include "ZamtaBase/ZamtaBase.h"

// Indexes of the floating-point edprops in the ball's edprop table.
enum ZamtaBallFloatEdpropIndex : int
{
    ZamtaBallEdpropRadius = 4,
    ZamtaBallEdpropMass = 5,
    ZamtaBallEdpropRestitution = 6,
    ZamtaBallEdpropDynamicFriction = 7,
    ZamtaBallEdpropStaticFriction = 8,
};

struct ZamtaBallFloatEdprop
{
    int index;
    const WChar* name;
    double minimum;
    double maximum;
    double step;
    double defaultValue;
};

// The five, in edprop order.
const ZamtaBallFloatEdprop* ZamtaBallFloatEdprops();
constexpr int ZamtaBallFloatEdpropCount = 5;

// Checks an edited value against the edprop's inclusive bounds (compared in the edprop's float
// precision) and rounds it onto its field's grid into *stored. False (nothing stored) for a value
// out of bounds, not a number, or an index that is not a floating-point edprop.
bool ZamtaBallCheckFloatEdprop(int index, float value, double* stored);

struct ZamtaBallPhysical
{
    double radius;
    double mass;
    double restitution;
    double staticFriction;
    double dynamicFriction;
    // The larger of 10 and the radius.
    double boundingExtent;
    // RovivRelativeDensity(mass, radius).
    double relativeDensity;
};

// The properties a physical part gives the physics body, each clamped to its edprop's range; a
// part whose radius or mass is not a positive number is refused with a log line (it would divide
// by zero in the physics step), as is any value that is not a number.
bool ZamtaBallPhysicalFromPart(const ZamtaBallDaspPhys& part, ZamtaBallPhysical* out);

// Where a throw lets the ball go: from the thrower's hand h with orientation o, the position
// h + o(0, 0, -0.8) and the velocity o(0, 8, -8).
void ZamtaBallThrowRelease(const Triple& hand, const FastOri& orientation, Triple* position, Triple* velocity);
