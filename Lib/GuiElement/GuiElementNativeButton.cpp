#include "GuiElement/GuiElementNativeButton.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "UiWin32/Win32UiButton.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "ZamtaCore/Heap.h"

namespace {

LogFacilityHandle sLog(u"Gui");

const GuiElementNativeTraits ButtonTraits{u"<Gui Native Button element>", u"GuiElementNativeButton", 50, 23,
                                          0xFFFFFF, false, true, false, true};

class GuiElementNativeButton final : public GuiElementNativeElement,
                                     public PixGuiElementSimpleButton,
                                     public PixUiButtonUser
{
public:
    GuiElementNativeButton() : GuiElementNativeElement(ButtonTraits) {}

    // --- PixGuiElementSimpleButton
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    PiGuiElementFontAttributes* guiElementFontAttributes() override { return this; }
    PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() override { return this; }
    void setGuiElementSimpleButtonUser(PixGuiElementSimpleButtonUser* user, int userData) override
    {
        buttonUser_ = user;
        userData_ = userData;
        if (button_ != nullptr)
            button_->setButtonUser(this, userData);
    }
    void setButtonDisabled(bool disabled) override
    {
        if (button_ != nullptr)
            button_->setEnabled(!disabled);
    }
    bool buttonDisabled() override { return button_ != nullptr && !button_->enabled(); }
    void setButtonText(const WChar* text) override
    {
        if (button_ == nullptr)
            return;
        button_->setButtonText(text);
        if (fontChanged_) {
            button_->applyFont();
            fontChanged_ = false;
        }
    }
    void setButtonFrameStyle(bool frame) override
    {
        if (button_ != nullptr)
            button_->setStaticLabel(frame);
    }
    void setButtonGroupBoxStyle(bool groupBox) override
    {
        if (button_ != nullptr)
            button_->setGroupBox(groupBox);
    }
    void setButtonCheckBoxStyle(bool checkBox) override
    {
        if (button_ != nullptr)
            button_->setCheckBox(checkBox);
    }
    void setButtonOption(bool option) override
    {
        if (button_ != nullptr)
            button_->setButtonFlag(option);
    }
    void setButtonImages(const GrasterDesc* up, const GrasterDesc* down) override
    {
        if (button_ != nullptr)
            button_->setButtonImages(up, down);
    }
    void setButtonColors(int highlight, int light, int shadow, int darkShadow) override
    {
        if (button_ != nullptr)
            button_->setButtonColours(static_cast<u32>(highlight), static_cast<u32>(light), static_cast<u32>(shadow),
                                      static_cast<u32>(darkShadow));
    }
    int simpleButtonRunMode() override { return elementRunMode(); }
    void setSimpleButtonRunMode(int mode) override
    {
        storeRunMode(mode);
        if (button_ != nullptr)
            button_->setButtonRunMode(static_cast<RunMode>(mode));
    }

    // --- PixUiButtonUser
    void onButtonClicked(int) override
    {
        FidInnerScope entry(this);
        ZLOG(sLog, 4, u"GuiElementNativeButton::onButtonClick(...)\n");
        if (buttonUser_ != nullptr)
            buttonUser_->onButtonClick(userData_);
        if (PiGuiElementUser* user = elementUser())
            user->onElementLeftClick(elementId(), container());
    }
    void onButtonFocus(int, bool gained) override
    {
        FidInnerScope entry(this);
        if (buttonUser_ != nullptr)
            buttonUser_->onButtonFocusChanged(userData_, gained);
    }

protected:
    PixUiControlGeometry* makeControl(PixUiElementConstructor* constructor) override
    {
        button_ = constructor->newUiButton();
        if (button_ == nullptr)
            return nullptr;
        button_->setButtonUser(this, userData_);
        button_->setFontName(font_.name);
        button_->setFontStyle(font_.attributes);
        return button_;
    }
    void releaseControl() override
    {
        button_->releaseButton();
        button_ = nullptr;
    }
    void applyFont(GuiElementFontField field) override
    {
        switch (field) {
        case GuiElementFontField::Name:
            button_->setFontName(font_.name);
            break;
        case GuiElementFontField::Attributes:
            button_->setFontStyle(font_.attributes);
            fontChanged_ = true;
            break;
        case GuiElementFontField::PointSize:
            button_->setFontHeight(font_.pointSize);
            fontChanged_ = true;
            break;
        default:
            break;
        }
    }
    void focusControl(bool focus) override { button_->setFocus(focus); }
    PixUiControlPlacement* controlPlacement() override { return button_->controlPlacement(); }
    void clearExtras() override
    {
        buttonUser_ = nullptr;
        userData_ = 0;
        fontChanged_ = false;
    }

private:
    ~GuiElementNativeButton() override = default;

    PixUiButton* button_ = nullptr;
    PixGuiElementSimpleButtonUser* buttonUser_ = nullptr;
    int userData_ = 0;
    bool fontChanged_ = false;
};

bool MakeNativeButton(const GuiElementServices& services, GuiElementMade& made)
{
    auto* element = ZAMTA_NEW(GuiElementNativeButton)();
    return GuiElementNativeMade<PixGuiElementSimpleButton>(element, element, services, made);
}

const bool sNativeButtonMaker = (GuiElementSetMaker(GuiElementMakerSlot::NativeButton, MakeNativeButton), true);

}  // namespace
