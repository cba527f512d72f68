/*
 * Holds the two marshaller format strings, makes marshallers from them through the format-string
 * creator, and wraps angles in degrees to half a turn either side of zero.
 */
#include "Hovercraft/HovercraftRecords.h"

#include "Marshal/FormatStringMarshaller.h"

const char16_t* const HovercraftSimStateFormat =
    u"%0,8u%0,300u%O%-180.0,180.0,0.01f%-180.0,180.0,0.01f%-180.0,180.0,0.01f%-1.0,1.0,0.001f%0,150u"
    u"%-1.0,1.0,0.001f%0,150u%N%0.0,5000.0,10.0f";
const char16_t* const HovercraftControlFormat = u"%B%B%B%B%B%B%B%B%B%B%B%B%-1.0,1.0,0.1f%-1.0,1.0,0.1f";

PixMarshaller* NewHovercraftSimStateMarshaller()
{
    return GetMarshallerFormatStringCreator()(HovercraftSimStateFormat);
}

PixMarshaller* NewHovercraftControlMarshaller()
{
    return GetMarshallerFormatStringCreator()(HovercraftControlFormat);
}

double HovercraftWrap180(double degrees)
{
    // Far beyond any heading the step produces; the cast below would not hold it.
    if (!(degrees > -1e15 && degrees < 1e15))
        return 0.0;
    // The cast truncates toward zero, so the remainder keeps its sign: 350 stays 350 and then
    // becomes -10, -190 becomes 170, and 180 stays 180.
    const double turns = static_cast<double>(static_cast<s64>(degrees / 360.0));
    double x = degrees - 360.0 * turns;
    if (x > 180.0)
        x -= 360.0;
    else if (x < -180.0)
        x += 360.0;
    return x;
}
