/*
 * Keeps one icon file name and tells apart the two ways it can change. A local edit passes through
 * setEdpropValue, which sets changed_ until takeChange turns the name into a record to send. A
 * received record passes through receiveDasp, which stores the name without setting changed_, so
 * it is not sent back. Both paths raise the pending flag for the stepper.
 */
#include "Dswob/DswobGrabHelperIconProperty.h"

#include "Swob/SwobEdprops.h"

const WChar DswobGrabHelperDefaultIcon[] = u"Icon/ico_blank.png";

namespace {

constexpr u32 IconArm = 32;

EdpropValue FilenameValue(const StringIdLeaky& name)
{
    EdpropValue value{};
    value.type = EdpropTypeFilename;
    value.filename = name;
    return value;
}

}  // namespace

DswobGrabHelperIconProperty::DswobGrabHelperIconProperty()
{
    InitSwobTextureFilenameEdpropTypeDesc(&desc_);
    desc_.editableId = u"icon";
    desc_.name = u"icon";
    desc_.category = u"Uncategorized";
}

WChar* DswobGrabHelperIconProperty::kindText(WChar* buffer)
{
    const WChar* kind = name();
    // Stops one short of the buffer size so that the terminating zero still fits when the name is
    // too long.
    size_t i = 0;
    for (; kind[i] != 0 && i + 1 < EditableObjectKindTextSize; ++i)
        buffer[i] = kind[i];
    buffer[i] = 0;
    return buffer;
}

void DswobGrabHelperIconProperty::receiveDasp(const DswobGrabHelperDasp& record)
{
    dirty_ = true;
    markPending();
    // The low byte selects the arm; takeChange puts the helper code above it. Helper code 3 gives
    // 3 * 256 + 32 = 800, and 800 & 0xFF is 32 again. A record for another arm leaves the name
    // alone but still marks the property dirty.
    if ((record.code & 0xFFu) == IconArm)
        filename_ = record.icon.filename;
}

bool DswobGrabHelperIconProperty::takeChange(u8 helperCode, DswobGrabHelperDasp* record)
{
    if (!changed_)
        return false;
    changed_ = false;
    *record = {};
    record->code = static_cast<u32>(helperCode) * 256u + IconArm;
    record->icon.filename = filename_;
    return true;
}

bool DswobGrabHelperIconProperty::getEdpropValue(u32 index, EdpropValue* out)
{
    if (index != 0)
        return false;
    *out = FilenameValue(filename_);
    return true;
}

EdpropSetResult DswobGrabHelperIconProperty::setEdpropValue(u32 index, const EdpropValue& value)
{
    if (index != 0)
        return EdpropSetResultUnidentifiableEdprop;
    if (value.type != EdpropTypeFilename || !CheckSwobTextureFilenameEdpropValue(value))
        return EdpropSetResultUnusableValue;
    filename_ = value.filename;
    changed_ = true;
    markPending();
    // While operating, the notice is called at once and dirty_ stays as it was; otherwise dirty_
    // lasts until the next step().
    if (operating_) {
        if (changeNotice_)
            changeNotice_();
    } else {
        dirty_ = true;
    }
    return EdpropSetResultOk;
}

void DswobGrabHelperIconProperty::resetToDefaults(EdpropPosOrDel*)
{
    EdpropValue value{};
    // Going through setEdpropValue makes a reset count as an edit, so it is marked changed and
    // sent like one.
    if (defaultEdpropValue(0, &value))
        setEdpropValue(0, value);
}

bool DswobGrabHelperIconProperty::defaultEdpropValue(u32 index, EdpropValue* out)
{
    if (index != 0)
        return false;
    *out = FilenameValue(StringIdToStringIdLeaky(GetStringId(DswobGrabHelperDefaultIcon)));
    return true;
}
