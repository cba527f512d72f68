// A widgit for typing one growing line of text (chat entry): characters appended at the end,
// Backspace, Enter and Tab reported to a user, a blinking caret, text wrapped to the width and
// drawn bottom-aligned.
#pragma once

#include "Wig/Widgit.h"

class PiEventQueue;
class PiUiFocusDistributor;
class PoXmlElement;
class PiWidgitEditBox;

constexpr int EditBoxMaxStringLen = 1024;
constexpr int EditBoxMaxFormattedStringLen = 1044;

// Edit states: 3 being edited (focus and caret), 2 not; 1 selects the first background colour.
constexpr int EditBoxStateFirstColour = 1;
constexpr int EditBoxStateIdle = 2;
constexpr int EditBoxStateEditing = 3;

class PiWidgitEditBoxUser
{
public:
    virtual void onEditBoxEnter(PiWidgitEditBox* box) = 0;
    virtual void onEditBoxTab(PiWidgitEditBox* box) = 0;
    // True when a character event goes to the focus distributor instead of the box.
    virtual bool passesKeyOn(PiWidgitEditBox* box, UiEvent& event) = 0;
    // Not called by the box.
    virtual void onEditBoxOther(PiWidgitEditBox* box) = 0;
    // Events other than characters and left-button events.
    virtual void onEditBoxUiEvent(PiWidgitEditBox* box, UiEvent& event) = 0;
    // A character arrived while the text was full.
    virtual void onEditBoxFull(UiEvent& event) = 0;

protected:
    ~PiWidgitEditBoxUser() = default;
};

// Turns the text into marked-up elements; the box owns what it returns.
class PiWidgitTextFormatter
{
public:
    virtual PoXmlElement* format(const WChar* text) = 0;

protected:
    ~PiWidgitTextFormatter() = default;
};

class PiWidgitEditBox
{
public:
    virtual PiWidgit* widgit() = 0;
    virtual void setUiFocusDistributor(PiUiFocusDistributor* distributor) = 0;
    virtual PiUiFocusDistributor* uiFocusDistributor() = 0;
    virtual void setFirstBackgroundColor(int rgb) = 0;
    virtual int firstBackgroundColor() = 0;
    virtual void setSecondBackgroundColor(int rgb) = 0;
    virtual int secondBackgroundColor() = 0;
    virtual void setKeyColor(int rgb) = 0;
    virtual int keyColor() = 0;
    virtual void setTextFormatter(PiWidgitTextFormatter* formatter) = 0;
    virtual PiWidgitTextFormatter* textFormatter() = 0;
    virtual PiWidgitEditBoxUser* user() = 0;
    virtual void setUser(PiWidgitEditBoxUser* user) = 0;
    // Copies at most 1,023 characters.
    virtual void setText(const WChar* text) = 0;
    // Copied.
    virtual void setFontName(const char* name) = 0;
    virtual void setFontAttributes(int attributes) = 0;
    virtual void setFontPointSize(int size) = 0;
    virtual void setFontOption(int option) = 0;
    virtual void setTextColor(int color) = 0;
    // The stored flag is always false.
    virtual void setAntiAliasText(bool antiAlias) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setEditState(int state) = 0;
    virtual int editState() = 0;
    virtual void setWidth(int width) = 0;
    virtual void setHeight(int height) = 0;
    virtual void setContainer(PiWidgitContainer* container) = 0;
    virtual const WChar* text() = 0;
    // The formatter's element for the text, with an "ENDCHATSEQUENCE" child valued "..." appended
    // when it has exactly one child; the caller owns it.
    virtual PoXmlElement* formattedTextWithEnd() = 0;
    virtual void setOwner(void* owner) = 0;
    // Waits for the last pending caret event when one is queued.
    virtual void deleteMe() = 0;
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;

protected:
    ~PiWidgitEditBox() = default;
};

PiWidgitEditBox* NewWidgitEditBox();
