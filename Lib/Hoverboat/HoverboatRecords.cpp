/*
 * Builds marshallers from format strings whose ranges bound the values that travel.
 */
#include "Hoverboat/HoverboatRecords.h"

#include "Marshal/FormatStringMarshaller.h"

// The ranges match the simulator's clamps: height 0 to 10, lift demand -5 to 5.
const char16_t* const HoverboatSimStateFormat = u"%0.0,10.0,0.01f%-5.0,5.0,0.01f";
const char16_t* const HoverboatPilotInputFormat = u"%0,65535u";

PixMarshaller* NewHoverboatSimStateMarshaller() { return GetMarshallerFormatStringCreator()(HoverboatSimStateFormat); }

PixMarshaller* NewHoverboatPilotInputMarshaller()
{
    return GetMarshallerFormatStringCreator()(HoverboatPilotInputFormat);
}
