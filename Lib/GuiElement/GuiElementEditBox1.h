// The edit box element: a drawn text entry wrapping the widgit layer's edit widgit; it tells its
// user when a string is entered and beeps when the text is full.
#pragma once

#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementFontAttributes.h"
#include "ZamtaCore/RunMode.h"

class PiEventQueue;
class PoXmlElement;

class PiGuiElementEditBox
{
public:
    virtual PiGuiElementBasicAttributes* guiElementBasicAttributes() = 0;
    virtual PiGuiElementFontAttributes* guiElementFontAttributes() = 0;
    virtual PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() = 0;
    // Null is taken as empty.
    virtual void setTextValue(const WChar* text) = 0;
    // The settings below up to the edit-box run mode are accepted and change nothing here.
    virtual void appendText(const WChar* text) = 0;
    virtual const WChar* textValue() = 0;
    virtual void setXmlElement(const PoXmlElement* element) = 0;
    virtual PiUiEventSink* myUiEventSink() = 0;
    virtual void setReadOnly(bool readOnly) = 0;
    virtual bool readOnly() = 0;
    virtual void setMultiLine(bool multiLine) = 0;
    virtual bool multiLine() = 0;
    virtual void setTextLimit(int limit) = 0;
    virtual int textLimit() = 0;
    virtual void setAutoVertScroll(bool scroll) = 0;
    virtual bool autoVertScroll() = 0;
    virtual void setAutoHorizontalScroll(bool scroll) = 0;
    virtual bool autoHorizontalScroll() = 0;
    virtual void setPassword(bool password) = 0;
    virtual bool password() = 0;
    // A stored number; nothing else reads it.
    virtual int editBoxRunMode() = 0;
    virtual void setEditBoxRunMode(int mode) = 0;

protected:
    ~PiGuiElementEditBox() = default;
};

// Made Frozen; operating starts it with an empty text.
class PoGuiElementEditBox1 : public RunModeMixIn
{
public:
    virtual void setGuiElementContainer(PiGuiElementContainer* container) = 0;
    virtual void setParentWidgitListener(PoGraContainerWidgit* parent) = 0;
    virtual void setUiFocusDistributor(PiUiFocusDistributor* distributor) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() = 0;
    virtual PiGuiElementEditBox* guiElementEditBox() = 0;
};

PoGuiElementEditBox1* NewGuiElementEditBox1();

// The beep of a full edit box (the platform UI manager's desktop beep unless replaced); returns
// the previous one.
using GuiElementBeep = void (*)();
GuiElementBeep GuiElementSetEditBoxBeep(GuiElementBeep beep);
