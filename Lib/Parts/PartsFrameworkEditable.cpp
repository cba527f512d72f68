/*
 * Maps a flat property index onto the fields of the framework's replicated state. Reads take the
 * value straight from that state, while writes go through the framework's setItem after the
 * property table has accepted them. The table, the run starts below and the index that setItem
 * takes must all agree on one order.
 */
#include "Parts/PartsFrameworkEditable.h"

#include "Fid/Fid.h"
#include "Parts/PartsFramework.h"
#include "UnicodeApi/StdlibU.h"

namespace {

// Runs of the property table.
constexpr u32 kScript = 0;
constexpr u32 kPrevOwner = 1;
// From here each run holds one field for all entries, so an installed part is spread over four
// runs: part 5 has its poid at 7, pid at 27, class at 47 and damage at 67. These are not the item
// numbers of PartsFrameworkDaspState.
constexpr u32 kPoids = 2;
constexpr u32 kPids = 22;
constexpr u32 kClassIds = 42;
constexpr u32 kDamage = 62;
constexpr u32 kDefPids = 82;
constexpr u32 kDefClassIds = 102;
constexpr u32 kBoosts = 122;

} // namespace

WChar* PartsFrameworkEditable::kindText(WChar* buffer)
{
    SnprintfU(buffer, EditableObjectKindTextSize, u"%s", u"PartsFramework");
    return buffer;
}

u64 PartsFrameworkEditable::doid()
{
    return framework_->doid();
}

RunMode PartsFrameworkEditable::runMode()
{
    return static_cast<RunMode>(framework_->runMode());
}

u32 PartsFrameworkEditable::numEdprops()
{
    return PartsFrameworkEdpropTableCount;
}

const EdpropTypeDesc* PartsFrameworkEditable::edpropTypeDescs()
{
    FidObjectScope inside(framework_);
    return PartsFrameworkEdpropTable();
}

// Each test compares with the start of the next run, so the order of the tests matters. Index 67
// is the first time below kDefPids (82) and reads the damage of attachment 67 - 62 = 5.
bool PartsFrameworkEditable::getEdpropValue(u32 index, EdpropValue* out)
{
    if (index >= PartsFrameworkEdpropTableCount || out == nullptr)
        return false;
    FidObjectScope inside(framework_);
    const PartsFrameworkDaspState& s = framework_->state();
    *out = EdpropValue();
    // Set after the reset above, which would wipe it; the type tells the reader which value field
    // to use.
    out->type = PartsFrameworkEdpropTable()[index].type;
    if (index == kScript)
        out->filename = StringIdToStringIdLeaky(s.script);
    else if (index == kPrevOwner)
        out->doid = s.prevOwner;
    else if (index < kPids)
        out->doid = s.attachments[index - kPoids].poid;
    else if (index < kClassIds)
        out->doid = s.attachments[index - kPids].pid;
    else if (index < kDamage)
        out->integerRange = static_cast<s32>(s.attachments[index - kClassIds].classId);
    else if (index < kDefPids)
        out->integerRange = static_cast<s32>(s.attachments[index - kDamage].damage);
    else if (index < kDefClassIds)
        out->doid = s.defs[index - kDefPids].pid;
    else if (index < kBoosts)
        out->integerRange = static_cast<s32>(s.defs[index - kDefClassIds].classId);
    else
        out->floatRange = static_cast<float>(s.boosts[index - kBoosts]);
    return true;
}

EdpropSetResult PartsFrameworkEditable::setEdpropValue(u32 index, const EdpropValue& value)
{
    if (index >= PartsFrameworkEdpropTableCount)
        return EdpropSetResultUnidentifiableEdprop;
    FidObjectScope inside(framework_);
    // The index test has to come first, as the check is made against that index's entry. A value
    // refused here leaves the framework unchanged.
    if (!PartsFrameworkEdpropTableCheck(index, value))
        return EdpropSetResultUnusableValue;
    framework_->setItem(index, value);
    return EdpropSetResultOk;
}

// Properties between the script and the boosts keep what a fresh EdpropValue holds. A boost
// defaults to what the framework's rounding makes of 0.0.
bool PartsFrameworkEditable::defaultEdpropValue(u32 index, EdpropValue* out)
{
    if (index >= PartsFrameworkEdpropTableCount || out == nullptr)
        return false;
    FidObjectScope inside(framework_);
    *out = EdpropValue();
    out->type = PartsFrameworkEdpropTable()[index].type;
    if (index == kScript)
        out->filename = StringIdLeaky();
    else if (index >= kBoosts)
        out->floatRange = static_cast<float>(RoundPartsFrameworkBoost(0.0));
    return true;
}

// Writes the items one by one in index order, straight to setItem without the table check that
// setEdpropValue makes.
void PartsFrameworkEditable::resetToDefaults(EdpropPosOrDel*)
{
    FidObjectScope inside(framework_);
    for (u32 i = 0; i < PartsFrameworkEdpropTableCount; ++i) {
        EdpropValue v;
        if (defaultEdpropValue(i, &v))
            framework_->setItem(i, v);
    }
}
