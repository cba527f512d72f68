// Short words shared by buttons, menus and messages. Each word is registered as a data-driven
// text described "CommonWord: " followed by the word, so that static data can reword or translate
// it; its text is computed once, when it is first asked for.
//
//     button->setLabel(GuiConstantsCommonWordOk.text());
#pragma once

#include "DataDriven/DataDrivenSprintf.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class ZAMTA_NETCLIENT_API GuiConstantsCommonWord
{
public:
    // Registers the description (with no arguments).
    explicit GuiConstantsCommonWord(const WChar* description);
    GuiConstantsCommonWord(const GuiConstantsCommonWord&) = delete;
    GuiConstantsCommonWord& operator=(const GuiConstantsCommonWord&) = delete;

    // The current text, computed on the first call and kept.
    const StringId& stringId();
    // The same text; valid while the object lives.
    const WChar* text() { return stringId().chars(); }
    _dataDrivenSprintfHandle* handle() const { return handle_; }

private:
    StringId text_;
    _dataDrivenSprintfHandle* handle_;
};

#define GUI_CONSTANTS_WORD(name, word) extern ZAMTA_NETCLIENT_API GuiConstantsCommonWord GuiConstantsCommonWord##name;
#include "GuiConstants/GuiConstantsWords.def"
#undef GUI_CONSTANTS_WORD
