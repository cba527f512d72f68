/*
 * Presents the framework's script name and its two flags to the property editor as values with an
 * index. Reads come straight from the framework's warehouse, while writes pass a type and range
 * check and then go through the framework's setters. The enum, the id table in the constructor and
 * the switches share the same index, so they have to change together. A reset sends the defaults
 * through the same checked setter as an ordinary edit.
 */
#include "Experience/ExperienceEditable.h"

#include "Experience/ExperienceFramework1.h"
#include "UnicodeApi/StdlibU.h"

namespace {

enum ExperienceEdprop : u32
{
    EdpropScript,
    EdpropAutoChat,
    EdpropExclude,
};

// Flags travel as integer range values of 0 or 1, which fits the range the constructor declares
// for them.
EdpropValue Flag(bool on)
{
    EdpropValue value;
    value.type = EdpropTypeIntegerRange;
    value.integerRange = on ? 1 : 0;
    return value;
}

// A range value of 2 is refused here rather than read as true.
bool IsFlag(const EdpropValue& value)
{
    return value.type == EdpropTypeIntegerRange && (value.integerRange == 0 || value.integerRange == 1);
}

}  // namespace

ExperienceEditable::ExperienceEditable(ExperienceFramework1* framework) : framework_(framework)
{
    const WChar* const ids[ExperienceEdpropCount] = {u"ExperienceScript", u"isAutoChatGroup", u"excludeOutsiders"};
    for (u32 i = 0; i < ExperienceEdpropCount; ++i) {
        descs_[i].editableId = ids[i];
        descs_[i].name = ids[i];
        descs_[i].category = u"Experience";
        if (i == EdpropScript) {
            descs_[i].type = EdpropTypeString;
            descs_[i].string.maxLength = ExperienceScriptNameMax;
        } else {
            descs_[i].type = EdpropTypeIntegerRange;
            descs_[i].integerRange = {0, 1, 1, {0, 0}};
        }
    }
}

WChar* ExperienceEditable::kindText(WChar* buffer)
{
    SnprintfU(buffer, EditableObjectKindTextSize, u"%s", u"ExperienceFramework1");
    return buffer;
}

u64 ExperienceEditable::doid()
{
    return framework_->doid();
}

void* ExperienceEditable::getInterface(const StringId& name, int index)
{
    // The index is passed on as a part id, so the framework decides whether a slot or the
    // experience itself answers.
    return framework_->queryPartInterface(name, index);
}

RunMode ExperienceEditable::runMode()
{
    // The qualified name picks the mix-in's version directly, without virtual dispatch.
    return framework_->RunModeMixIn::runMode();
}

bool ExperienceEditable::getEdpropValue(u32 index, EdpropValue* out)
{
    const ExperienceWarehouse& w = framework_->warehouse();
    switch (index) {
    case EdpropScript:
        out->type = EdpropTypeString;
        out->string = StringIdToStringIdLeaky(GetStringId(w.script.c_str()));
        return true;
    case EdpropAutoChat: *out = Flag(w.isAutoChatGroup); return true;
    case EdpropExclude: *out = Flag(w.excludeOutsiders); return true;
    default: return false;
    }
}

EdpropSetResult ExperienceEditable::setEdpropValue(u32 index, const EdpropValue& value)
{
    switch (index) {
    case EdpropScript: {
        // The script's name as a text or as a file name (the chat prop's document sends one).
        const bool text = value.type == EdpropTypeString || value.type == EdpropTypeFilename;
        const StringIdLeaky& name = value.type == EdpropTypeFilename ? value.filename : value.string;
        if (!text || name.isNull())
            return EdpropSetResultUnusableValue;
        u32 n = 0;
        // Counts while it scans: 255 ASCII characters pass, while the 256th character, or the
        // first one above 0x7F, refuses the whole value before the framework is touched.
        for (const WChar* c = name.chars(); *c; ++c)
            if (++n > ExperienceScriptNameMax || *c > 0x7F)
                return EdpropSetResultUnusableValue;
        framework_->setScriptFileName(name.chars());
        return EdpropSetResultOk;
    }
    case EdpropAutoChat:
    case EdpropExclude:
        if (!IsFlag(value))
            return EdpropSetResultUnusableValue;
        if (index == EdpropAutoChat)
            framework_->setAutoChatGroup(value.integerRange != 0);
        else
            framework_->setExcludeOutsiders(value.integerRange != 0);
        return EdpropSetResultOk;
    default: return EdpropSetResultUnidentifiableEdprop;
    }
}

bool ExperienceEditable::defaultEdpropValue(u32 index, EdpropValue* out)
{
    if (index == EdpropScript) {
        out->type = EdpropTypeString;
        out->string = StringIdToStringIdLeaky(GetStringId(u""));
        return true;
    }
    if (index < ExperienceEdpropCount) {
        *out = Flag(false);
        return true;
    }
    // For an index past the table, out stays as the caller left it.
    return false;
}

void ExperienceEditable::resetToDefaults(EdpropPosOrDel*)
{
    for (u32 i = 0; i < ExperienceEdpropCount; ++i) {
        EdpropValue value;
        if (defaultEdpropValue(i, &value))
            setEdpropValue(i, value);
    }
}
