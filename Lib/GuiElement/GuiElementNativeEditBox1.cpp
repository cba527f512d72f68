// The native edit box: the platform's edit control behind the edit box element's face. It keeps
// no text of its own; Enter, a line feed, Tab and text changes go to the element user.
#include "Fid/Fid.h"
#include "GuiElement/GuiElementEditBox1.h"
#include "GuiElement/GuiElementNativeElement.h"
#include "UiWin32/Win32UiEditBox.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "ZamtaCore/Heap.h"

namespace {

const GuiElementNativeTraits EditBoxTraits{u"<Gui Native Edit Box element>", u"GuiElementNativeEditBox1", 50, 33,
                                           0xFFFFC7, true, false, true, true};

class GuiElementNativeEditBox1 final : public GuiElementNativeElement,
                                       public PiGuiElementEditBox,
                                       public PixUiEditBoxUser
{
public:
    GuiElementNativeEditBox1() : GuiElementNativeElement(EditBoxTraits) {}

    // --- PiGuiElementEditBox
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    PiGuiElementFontAttributes* guiElementFontAttributes() override { return this; }
    PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() override { return this; }
    void setTextValue(const WChar* text) override
    {
        if (edit_ != nullptr)
            edit_->setTextValue(text != nullptr ? text : u"");
    }
    void appendText(const WChar* text) override
    {
        if (edit_ != nullptr && text != nullptr)
            edit_->appendText(text);
    }
    const WChar* textValue() override { return edit_ != nullptr ? edit_->textValue() : u""; }
    void setXmlElement(const PoXmlElement*) override {}
    PiUiEventSink* myUiEventSink() override { return this; }
    void setReadOnly(bool on) override
    {
        if (edit_ != nullptr)
            edit_->setReadOnly(on);
    }
    bool readOnly() override { return edit_ != nullptr && edit_->readOnly(); }
    void setMultiLine(bool on) override
    {
        if (edit_ != nullptr)
            edit_->setMultiLine(on);
    }
    bool multiLine() override { return edit_ != nullptr && edit_->multiLine(); }
    void setTextLimit(int limit) override
    {
        if (edit_ != nullptr)
            edit_->setTextLimit(limit);
    }
    int textLimit() override { return edit_ != nullptr ? edit_->textLimit() : 0; }
    void setAutoVertScroll(bool on) override
    {
        if (edit_ != nullptr)
            edit_->setAutoVertScroll(on);
    }
    bool autoVertScroll() override { return edit_ != nullptr && edit_->autoVertScroll(); }
    void setAutoHorizontalScroll(bool on) override
    {
        if (edit_ != nullptr)
            edit_->setAutoHorizontalScroll(on);
    }
    bool autoHorizontalScroll() override { return edit_ != nullptr && edit_->autoHorizontalScroll(); }
    void setPassword(bool on) override
    {
        if (edit_ != nullptr)
            edit_->setPassword(on);
    }
    bool password() override { return edit_ != nullptr && edit_->password(); }
    int editBoxRunMode() override { return elementRunMode(); }
    void setEditBoxRunMode(int mode) override
    {
        storeRunMode(mode);
        if (edit_ != nullptr)
            edit_->setEditBoxRunMode(static_cast<RunMode>(mode));
    }

    // --- PixUiEditBoxUser
    void onEditBoxFocusLost() override {}
    void onStringEntered() override
    {
        FidInnerScope entry(this);
        if (PiGuiElementUser* user = elementUser())
            user->onElementStringEntered(elementId(), textValue(), container());
    }
    void onTabPressed() override
    {
        FidInnerScope entry(this);
        tellTab();
    }
    void onTextChanged() override
    {
        FidInnerScope entry(this);
        if (PiGuiElementUser* user = elementUser())
            user->onElementTextChanged(elementId());
    }

protected:
    PixUiControlGeometry* makeControl(PixUiElementConstructor* constructor) override
    {
        edit_ = constructor->newUiEditBox();
        if (edit_ == nullptr)
            return nullptr;
        edit_->setEditBoxUser(this);
        applyFontSetButSize();
        applyFont(GuiElementFontField::PointSize);
        return edit_;
    }
    void releaseControl() override
    {
        edit_->releaseEditBox();
        edit_ = nullptr;
    }
    void applyFont(GuiElementFontField field) override
    {
        switch (field) {
        case GuiElementFontField::Name:
            edit_->setFontName(font_.name);
            break;
        case GuiElementFontField::Attributes:
            edit_->setFontStyle(font_.attributes);
            break;
        case GuiElementFontField::PointSize:
            edit_->setFontHeight(font_.pointSize);
            break;
        case GuiElementFontField::Alignment:
            edit_->setAlignment(font_.alignment);
            break;
        case GuiElementFontField::Color:
            edit_->setTextColour(static_cast<u32>(font_.color));
            break;
        case GuiElementFontField::BackgroundColor:
            edit_->setBackgroundColour(static_cast<u32>(font_.backgroundColor));
            break;
        case GuiElementFontField::AntiAlias:
            edit_->setEditBoxFlag(font_.antiAlias);
            break;
        }
    }
    void focusControl(bool focus) override { edit_->setFocus(focus); }

private:
    ~GuiElementNativeEditBox1() override = default;

    PixUiEditBox* edit_ = nullptr;
};

bool MakeNativeEditBox(const GuiElementServices& services, GuiElementMade& made)
{
    auto* element = ZAMTA_NEW(GuiElementNativeEditBox1)();
    return GuiElementNativeMade<PiGuiElementEditBox>(element, element, services, made);
}

const bool sNativeEditBoxMaker = (GuiElementSetMaker(GuiElementMakerSlot::NativeEditBox, MakeNativeEditBox), true);

}  // namespace
