/*
 * Fills in the headset's notifier prompt and works out where it stands. The position is asked of
 * the owner's presence on each call, at the owner's current step unless promptPosition is given
 * another, so the prompt follows the avatar.
 */
#include "Av3/Avatar3HeadsetGuiManSource.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HostApi/PiWobPresence.h"
#include "Math/FastOri.h"

bool Avatar3HeadsetGuiManSource::notifier(PiWobAvatar*, GuiManNotifierRecord* record)
{
    // The word's text as it reads now, not as it read when first asked for.
    WChar buffer[DataDrivenDefaultFormatSize];
    DataDrivenFormatter formatter(GuiConstantsCommonWordAnswer.handle());
    formatter.format(buffer, DataDrivenDefaultFormatSize);
    record->kind = 0;
    record->text = StringId(buffer);
    record->range = 5.0;
    record->style = 1;
    record->flag = 1;
    record->secondFlag = 0;
    return true;
}

Triple Avatar3HeadsetGuiManSource::notifierPosition()
{
    Triple at(0, 0, 0);
    promptPosition(promptStep(), &at);
    return at;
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
    // With the presence at (2, 3, 1) and up along z, the prompt stands at (2, 3, 1.8). Without an
    // orientation it stands at the presence position itself.
    if (presence->presenceOrientationAt(step, &orientation) == 0)
        at.addScaled(orientation.up(), 0.8);
    *position = at;
    return 0;
}
