/*
 * Keeps an experience's replicated state and converts it to and from records, with the record code
 * choosing the member. A local change is flagged by mark, and an incoming record is stored by
 * apply. Both leave a notify flag that takeNotify reads and clears, while the send flag comes from
 * mark alone, so applying a record does not queue it for sending again. The flag methods index
 * straight from the code, so callers must pass codes from 16 to 60.
 */
#include "Experience/ExperienceWarehouse.h"

#include <algorithm>

namespace {

u32 WireInteger(double value)
{
    // Rounds to the nearest integer: 2.6 becomes 3, 0.3 becomes 0, and negative values become 0.
    return value <= 0.0 ? 0u : static_cast<u32>(value + 0.5);
}

void ToRecord(const ExperienceGenericList& list, ExperienceFrameworkGenericData* out)
{
    out->numItems = list.count;
    for (u32 i = 0; i < list.count; ++i)
        out->datum[i] = list.value[i];
}

void FromRecord(const ExperienceFrameworkGenericData& in, ExperienceGenericList* list)
{
    list->clear();
    // The count comes from the record, so it is capped at the six entries the list can hold.
    const u32 count = std::min<u32>(in.numItems, ExperienceGenericCount);
    for (u32 i = 0; i < count; ++i)
        list->value[i] = std::min<u32>(WireInteger(in.datum[i]), ExperienceGenericDataUninitialized);
    list->count = count;
}

}  // namespace

void ExperienceGenericList::store(int index, u32 v)
{
    if (index < 0 || index >= ExperienceGenericCount)
        return;
    // Storing 7 at index 3 in a list of count 1 marks entries 1 and 2 unset and makes the count 4.
    // Storing the unset value there again trims the count back to 1, provided entry 0 is set.
    for (u32 i = count; i < static_cast<u32>(index); ++i)
        value[i] = ExperienceGenericDataUninitialized;
    if (static_cast<u32>(index) >= count)
        count = index + 1;
    value[index] = v;
    while (count > 0 && value[count - 1] == ExperienceGenericDataUninitialized)
        --count;
}

void ExperienceWarehouse::mark(u32 code, bool send)
{
    Flags& f = flags_[index(code)];
    f.set = true;
    f.notify = true;
    // A false send leaves an earlier pending send in place.
    if (send)
        f.send = true;
}

bool ExperienceWarehouse::apply(const ExperienceFrameworkDasp& r)
{
    // The low eight bits hold the member's code. A code out of range is refused before anything
    // changes.
    const u32 code = r.code & 0xFF;
    if (code < ExperienceCodeScript || code > ExperienceCodeLast)
        return false;
    if (code == ExperienceCodeScript) {
        const WChar* name = r.experienceScript.filename.chars();
        script = name ? name : u"";
    } else if (code == ExperienceCodeAutoChat) {
        isAutoChatGroup = r.isAutoChatGroup != 0;
    } else if (code < ExperienceCodeSlotMap) {
        // The earlier branches have taken 16 and 17, so codes 18 to 37 arrive here; code 20 is
        // slot 2.
        slot[code - ExperienceCodeSlot] = {r.slot.who, r.slot.step};
    } else if (code == ExperienceCodeSlotMap) {
        // Starting from an empty map leaves entries beyond the new inUse at zero instead of
        // keeping old ones.
        slotMap = ExperienceSlotMap{};
        slotMap.step = r.slotMap.step;
        slotMap.inUse = std::min<u32>(r.slotMap.numSlotsInUse, ExperienceMaxSlots);
        for (u32 i = 0; i < slotMap.inUse; ++i) {
            slotMap.modelToSlot[i] = r.slotMap.modelToSlotIndexMap[i];
            slotMap.heightOffset[i] = r.slotMap.heightOffset[i];
        }
    } else if (code == ExperienceCodeExclude) {
        excludeOutsiders = r.excludeOutsiders != 0;
    } else if (code == ExperienceCodeGeneric) {
        FromRecord(r.experienceGenericData, &experienceGenericData);
    } else {
        FromRecord(r.avatarGenericData, &avatarGenericData[code - ExperienceCodeAvatarGeneric]);
    }
    Flags& f = flags_[index(code)];
    f.set = true;
    f.notify = true;
    return true;
}

ExperienceFrameworkDasp ExperienceWarehouse::record(u32 code) const
{
    ExperienceFrameworkDasp r{};
    r.code = code;
    if (code == ExperienceCodeScript) {
        r.experienceScript.filename = StringIdToStringIdLeaky(GetStringId(script.c_str()));
    } else if (code == ExperienceCodeAutoChat) {
        r.isAutoChatGroup = isAutoChatGroup ? 1 : 0;
    } else if (code < ExperienceCodeSlotMap) {
        r.slot.who = slot[code - ExperienceCodeSlot].who;
        r.slot.step = slot[code - ExperienceCodeSlot].step;
    } else if (code == ExperienceCodeSlotMap) {
        r.slotMap.step = slotMap.step;
        r.slotMap.numSlotsInUse = slotMap.inUse;
        for (u32 i = 0; i < slotMap.inUse; ++i) {
            r.slotMap.modelToSlotIndexMap[i] = slotMap.modelToSlot[i];
            r.slotMap.heightOffset[i] = slotMap.heightOffset[i];
        }
    } else if (code == ExperienceCodeExclude) {
        r.excludeOutsiders = excludeOutsiders ? 1 : 0;
    } else if (code == ExperienceCodeGeneric) {
        ToRecord(experienceGenericData, &r.experienceGenericData);
    } else {
        // Codes 41 to 60 map to avatar lists 0 to 19.
        ToRecord(avatarGenericData[code - ExperienceCodeAvatarGeneric], &r.avatarGenericData);
    }
    return r;
}

bool ExperienceWarehouse::takeNotify(u32 code)
{
    Flags& f = flags_[index(code)];
    const bool was = f.notify;
    f.notify = false;
    return was;
}

bool ExperienceWarehouse::takeSend(u32 code)
{
    Flags& f = flags_[index(code)];
    const bool was = f.send;
    f.send = false;
    return was;
}

bool ExperienceWarehouse::anyNotify() const
{
    return std::any_of(flags_.begin(), flags_.end(), [](const Flags& f) { return f.notify; });
}

bool ExperienceWarehouse::anySend() const
{
    return std::any_of(flags_.begin(), flags_.end(), [](const Flags& f) { return f.send; });
}
