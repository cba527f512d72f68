// The activity zone's and the experience's records over arbitrary bytes and text: every decoder
// stays inside the data, whatever decodes marshals again into no more bytes than it consumed and
// prints, and the text parsers stay inside the text.
#include "Activity/ActivobRootDasp.h"
#include "Experience/ExperienceFrameworkDasp.h"

#include "FuzzRecordRoundTrip.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    FuzzRecordRoundTrip(ActivobRootDaspDemarshal, ActivobRootDaspMarshal, ActivobRootDaspPrettyPrintToBuffer,
                        ActivobRootDaspPrettyParse, bytes);
    FuzzRecordRoundTrip(ActivobRootDeveDemarshal, ActivobRootDeveMarshal, ActivobRootDevePrettyPrintToBuffer,
                        ActivobRootDevePrettyParse, bytes);
    FuzzRecordRoundTrip(ActivobRootDanimDemarshal, ActivobRootDanimMarshal, ActivobRootDanimPrettyPrintToBuffer,
                        ActivobRootDanimPrettyParse, bytes);
    FuzzRecordRoundTrip(ExperienceFrameworkDaspDemarshal, ExperienceFrameworkDaspMarshal,
                        ExperienceFrameworkDaspPrettyPrintToBuffer, ExperienceFrameworkDaspPrettyParse, bytes);
    FuzzRecordRoundTrip(ExperienceFrameworkDeveDemarshal, ExperienceFrameworkDeveMarshal,
                        ExperienceFrameworkDevePrettyPrintToBuffer, ExperienceFrameworkDevePrettyParse, bytes);
    FuzzRecordPrettyParse<ActivobRootDasp>(bytes);
    FuzzRecordPrettyParse<ActivobRootDeve>(bytes);
    FuzzRecordPrettyParse<ActivobRootDanim>(bytes);
    FuzzRecordPrettyParse<ExperienceFrameworkDasp>(bytes);
    FuzzRecordPrettyParse<ExperienceFrameworkDeve>(bytes);
    return 0;
}
