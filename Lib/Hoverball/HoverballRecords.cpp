/*
 * Builds the marshallers from format strings, whose conversions must keep the field order of the
 * matching structs, and computes the kick force.
 */
#include "Hoverball/HoverballRecords.h"

#include "Marshal/FormatStringMarshaller.h"

const char16_t* const HoverballStateFormat = u"%D%0,8u";
const char16_t* const HoverballMessageFormats[3] = {
    u"%0,255u%-180.0,180.0,0.01f%-180.0,180.0,0.01f",
    u"%0,255u%-180.0,180.0,0.01f%-180.0,180.0,0.01f%D",
    u"%D",
};

PixMarshaller* NewHoverballStateMarshaller() { return GetMarshallerFormatStringCreator()(HoverballStateFormat); }

PixMarshaller* NewHoverballMessageMarshaller(u32 code)
{
    return code < 3 ? GetMarshallerFormatStringCreator()(HoverballMessageFormats[code]) : nullptr;
}

double HoverballKickForce(const HoverballTuning& tuning, u32 windup)
{
    // With the default tuning, windup 15 gives (50 + 450 * 15 / 30) * 30 = 8250.
    return (tuning.throwForceMin + (tuning.throwForceMax - tuning.throwForceMin) * windup * 0.03333333333333333) * 30.0;
}
