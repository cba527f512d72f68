// The native button and edit box elements: the platform's push button (also check box, group box,
// plain frame, or drawn from images or colours) and edit control inside the element's window.
#pragma once

#include "GuiElement/GuiElementNativeElement.h"

class GrasterDesc;

class PixGuiElementSimpleButtonUser
{
public:
    virtual void onButtonClick(int userData) = 0;
    virtual void onButtonFocusChanged(int userData, bool gained) = 0;

protected:
    ~PixGuiElementSimpleButtonUser() = default;
};

class PixGuiElementSimpleButton
{
public:
    virtual PiGuiElementBasicAttributes* guiElementBasicAttributes() = 0;
    virtual PiGuiElementFontAttributes* guiElementFontAttributes() = 0;
    virtual PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() = 0;
    virtual void setGuiElementSimpleButtonUser(PixGuiElementSimpleButtonUser* user, int userData) = 0;
    virtual void setButtonDisabled(bool disabled) = 0;
    virtual bool buttonDisabled() = 0;
    // A font changed since the window was made is applied with the next text.
    virtual void setButtonText(const WChar* text) = 0;
    // The three styles are read when the window is made.
    virtual void setButtonFrameStyle(bool frame) = 0;
    virtual void setButtonGroupBoxStyle(bool groupBox) = 0;
    virtual void setButtonCheckBoxStyle(bool checkBox) = 0;
    virtual void setButtonOption(bool option) = 0;
    virtual void setButtonImages(const GrasterDesc* up, const GrasterDesc* down) = 0;
    virtual void setButtonColors(int highlight, int light, int shadow, int darkShadow) = 0;
    virtual int simpleButtonRunMode() = 0;
    virtual void setSimpleButtonRunMode(int mode) = 0;

protected:
    ~PixGuiElementSimpleButton() = default;
};
