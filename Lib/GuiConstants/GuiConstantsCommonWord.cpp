/*
 * Registers each common word as a data-driven format while the program's static objects are
 * constructed, and formats it only at the first stringId() call, so that a row loaded before that
 * call can still reword it.
 */
#include "GuiConstants/GuiConstantsCommonWord.h"

GuiConstantsCommonWord::GuiConstantsCommonWord(const WChar* description)
    : handle_(RegisterDataDrivenSprintfHandle(description, u""))
{
}

const StringId& GuiConstantsCommonWord::stringId()
{
    if (text_.isNull()) {
        WChar buffer[DataDrivenDefaultFormatSize];
        DataDrivenFormatter formatter(handle_);
        formatter.format(buffer, DataDrivenDefaultFormatSize);
        text_ = StringId(buffer);
    }
    return text_;
}

// In registration order: the order of definition within this file.
#define GUI_CONSTANTS_WORD(name, word) GuiConstantsCommonWord GuiConstantsCommonWord##name(u"CommonWord: " word);
#include "GuiConstants/GuiConstantsWords.def"
#undef GUI_CONSTANTS_WORD
