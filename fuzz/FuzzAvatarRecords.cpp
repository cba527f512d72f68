// The avatar's records (state, event, animation, brain, controls' movement state) and the label
// record over arbitrary bytes and text: every decoder stays inside the data, whatever decodes
// marshals again into no more bytes than it consumed and prints, and the text parsers stay inside
// the text.
#include "Av3/Av3BrainDasp.h"
#include "Av3/Avatar3Dasp.h"
#include "Av3/AvatarUi1StateDasp.h"
#include "Label/LabelDasp.h"

#include "FuzzRecordRoundTrip.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    FuzzRecordRoundTrip(Avatar3DaspDemarshal, Avatar3DaspMarshal, Avatar3DaspPrettyPrintToBuffer,
                        Avatar3DaspPrettyParse, bytes);
    FuzzRecordRoundTrip(Avatar3DeveDemarshal, Avatar3DeveMarshal, Avatar3DevePrettyPrintToBuffer,
                        Avatar3DevePrettyParse, bytes);
    FuzzRecordRoundTrip(Avatar3DanimDemarshal, Avatar3DanimMarshal, Avatar3DanimPrettyPrintToBuffer,
                        Avatar3DanimPrettyParse, bytes);
    FuzzRecordRoundTrip(RovivAvatar3StateDemarshal, RovivAvatar3StateMarshal, RovivAvatar3StatePrettyPrintToBuffer,
                        RovivAvatar3StatePrettyParse, bytes);
    FuzzRecordRoundTrip(Av3BrainDaspDemarshal, Av3BrainDaspMarshal, Av3BrainDaspPrettyPrintToBuffer,
                        Av3BrainDaspPrettyParse, bytes);
    FuzzRecordRoundTrip(AvatarUi1StateDaspDemarshal, AvatarUi1StateDaspMarshal, AvatarUi1StateDaspPrettyPrintToBuffer,
                        AvatarUi1StateDaspPrettyParse, bytes);
    FuzzRecordRoundTrip(LabelObjectLabelDemarshal, LabelObjectLabelMarshal, LabelObjectLabelPrettyPrintToBuffer,
                        LabelObjectLabelPrettyParse, bytes);
    return 0;
}
