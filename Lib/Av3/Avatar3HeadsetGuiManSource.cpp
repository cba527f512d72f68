#include "Av3/Avatar3HeadsetGuiManSource.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HostApi/PiWobPresence.h"
#include "Math/FastOri.h"

void Avatar3HeadsetGuiManSource::notifierItem(void*, Av3NotifierItem* item, s32* answer)
{
    // The word's text as it reads now, not as it read when first asked for.
    WChar buffer[DataDrivenDefaultFormatSize];
    DataDrivenFormatter formatter(GuiConstantsCommonWordAnswer.handle());
    formatter.format(buffer, DataDrivenDefaultFormatSize);
    item->kind = 0;
    item->text = StringId(buffer);
    item->seconds = 5.0;
    item->count = 1;
    item->flags[0] = 1;
    item->flags[1] = 0;
    if (answer != nullptr)
        *answer = 1;
}

int Avatar3HeadsetGuiManSource::promptPosition(u64 step, Triple* position)
{
    PiWobPresence* presence = owner_->headsetPresence();
    if (presence == nullptr)
        return 1;
    Triple at(0, 0, 0);
    double radius = 0.0;
    const int code = presence->presencePositionAt(step, &at, &radius);
    if (code != 0)
        return code;
    FastOri orientation;
    if (presence->presenceOrientationAt(step, &orientation) == 0)
        at.addScaled(orientation.up(), 0.8);
    *position = at;
    return 0;
}
