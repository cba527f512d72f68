#include "GuiElement/GuiElementEditBox1.h"

#include "Fid/Fid.h"
#include "GuiElement/GuiElementBorderConstructor.h"
#include "GuiElement/GuiElementDesignMode.h"
#include "LogApi/Log.h"
#include "SoundDriver/PixSoundManager3.h"
#include "UiWin32/PiUiManager.h"
#include "Wig/WidgitEditBox.h"
#include "ZamtaCore/Heap.h"

#include <string>

namespace {

LogFacilityHandle sLog(u"Gui");

constexpr int FirstStateBackground = 0xC0C0C0;
constexpr int OtherStatesBackground = 0xFFFFC7;
constexpr int DesignTypingLimit = 1022;

void PlatformBeep()
{
    if (PiUiManager* ui = PlatformDefaultUiManager())
        ui->playDesktopSound(UiDesktopSoundIdBeep);
}

GuiElementBeep g_beep = PlatformBeep;

class GuiElementEditBox1 final : public PoGuiElementEditBox1,
                                 public PiGuiElementBasicAttributes,
                                 public PiGuiElementEditBox,
                                 public PiGuiElementFontAttributes,
                                 public PiGuiElementUiWidgitAttributes,
                                 public PiUiEventSink,
                                 public PiUiFocusHolder,
                                 public PiUiPresence,
                                 public PixGuiElementResizeTarget,
                                 public PiWidgitEditBoxUser,
                                 public PixTooltipGenerator
{
public:
    GuiElementEditBox1()
    {
        widgit_->setNumStates(1);
        widgit_->setBackgroundGraAsset(nullptr, 0);
        widgit_->setName(u"<Gui Editbox El>");
        widgit_->setUiEventSink(static_cast<PiUiEventSink*>(this));
        borders_->setTargetWidgit(edit_->widgit());
        borders_->setRunMode(RunModeOperating);
        clearConfiguredState();
    }

    // --- RunModeMixIn hooks
    void startOperating() override
    {
        edit_->setFirstBackgroundColor(FirstStateBackground);
        edit_->setSecondBackgroundColor(OtherStatesBackground);
        edit_->setUser(this);
        edit_->setFontName(font_.name);
        edit_->setFontAttributes(font_.attributes);
        edit_->setFontPointSize(font_.pointSize);
        edit_->setFontOption(font_.alignment);
        edit_->setTextColor(0);
        edit_->setEditState(EditBoxStateIdle);
        edit_->setWidth(width_);
        edit_->setHeight(height_);
        edit_->setContainer(widgit_->widgitContainer());
        edit_->setEventQueue(queue_);
        edit_->setText(u"");
        edit_->setRunMode(RunModeOperating);
        widgit_->setNumChildren(1);
        widgit_->setChild(edit_->widgit(), 0);
        widgit_->setChildPosition(0, 0, 0);
        widgit_->setBackgroundColor(0xFFFFFF, 0);
        widgit_->setWidth(width_);
        widgit_->setHeight(height_);
        widgit_->setContainer(parent_ != nullptr ? parent_->widgitContainer() : nullptr);
        widgit_->setRunMode(RunModeOperating);
        if (parent_ != nullptr)
            parent_->setChildPosition(x_, y_, index_);
        sounds_ = container_ != nullptr ? container_->soundManager3() : nullptr;
    }
    void stopOperating() override
    {
        GuiElementGiveUpFocus(focus_, this);
        borders_->removeInstalledBorder();
        edit_->setRunMode(RunModeReboot);
        widgit_->setRunMode(RunModeReboot);
        design_.reset();
    }
    void clearConfiguredState() override
    {
        font_ = GuiElementFontFields();
        x_ = y_ = width_ = height_ = 0;
        interactable_ = visible_ = true;
        id_[0] = 0;
        appData_ = nullptr;
        tooltip_.clear();
        editBoxRunMode_ = RunModeFrozen;
    }
    void releaseResources() override
    {
        design_.reset();
        borders_->setRunMode(RunModeReboot);
        borders_->deleteMe();
        edit_->deleteMe();
        widgit_->deleteMe();
    }

    // --- PoGuiElementEditBox1
    void setGuiElementContainer(PiGuiElementContainer* c) override { container_ = c; }
    void setParentWidgitListener(PoGraContainerWidgit* parent) override { parent_ = parent; }
    void setUiFocusDistributor(PiUiFocusDistributor* d) override
    {
        focus_ = d;
        edit_->setUiFocusDistributor(d);
    }
    void setEventQueue(PiEventQueue* q) override { queue_ = q; }
    PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() override { return this; }
    PiGuiElementEditBox* guiElementEditBox() override { return this; }

    // --- PiGuiElementEditBox
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    PiGuiElementFontAttributes* guiElementFontAttributes() override { return this; }
    void setTextValue(const WChar* text) override
    {
        FidInnerScope entry(this);
        edit_->setText(text != nullptr ? text : u"");
    }
    void appendText(const WChar*) override {}
    const WChar* textValue() override { return edit_->text(); }
    void setXmlElement(const PoXmlElement* element) override
    {
        FidInnerScope entry(this);
        GuiElementApplyFontXml(element, this, false);
    }
    PiUiEventSink* myUiEventSink() override { return this; }
    void setReadOnly(bool) override {}
    bool readOnly() override { return false; }
    void setMultiLine(bool) override {}
    bool multiLine() override { return true; }
    void setTextLimit(int) override {}
    int textLimit() override { return 0; }
    void setAutoVertScroll(bool) override {}
    bool autoVertScroll() override { return true; }
    void setAutoHorizontalScroll(bool) override {}
    bool autoHorizontalScroll() override { return true; }
    void setPassword(bool) override {}
    bool password() override { return false; }
    int editBoxRunMode() override { return editBoxRunMode_; }
    void setEditBoxRunMode(int mode) override { editBoxRunMode_ = mode; }

    // --- PiGuiElementFontAttributes
    void setFont(const char* name) override
    {
        FidInnerScope entry(this);
        if (GuiElementStoreFontName(font_, name, sLog, u"GuiElementEditBox1"))
            edit_->setFontName(font_.name);
    }
    void fixmeSetFont(const WChar* name) override
    {
        char narrow[GuiElementFontNameCapacity];
        GuiElementNarrowFontName(name, narrow);
        setFont(narrow);
    }
    void setFontAttributes(int attributes) override
    {
        font_.attributes = attributes;
        edit_->setFontAttributes(attributes);
    }
    void setFontPointSize(int size) override
    {
        font_.pointSize = size;
        edit_->setFontPointSize(size);
    }
    void setFontAlignment(int alignment) override
    {
        font_.alignment = alignment;
        edit_->setFontOption(alignment);
    }
    void setFontColor(int rgb) override
    {
        font_.color = rgb;
        edit_->setTextColor(rgb);
    }
    void setFontBackgroundColor(int rgb) override
    {
        widgit_->setBackgroundColor(rgb, 0);
        edit_->setSecondBackgroundColor(rgb);
    }
    void setFontTransparentColor(int rgb) override
    {
        widgit_->setKeyColor(rgb, 0);
        edit_->setKeyColor(rgb);
    }
    void setFontUseAntiAliasStrings(bool antiAlias) override { edit_->setAntiAliasText(antiAlias); }
    void setFontUnderline(bool underline) override
    {
        font_.attributes = GuiElementUnderlined(font_.attributes, underline);
        widgit_->setFontAttributes(font_.attributes, 0);
    }
    void setFontStringOffset(int, int) override {}

    // --- PiGuiElementBasicAttributes
    void setPosition(int x, int y) override
    {
        x_ = x;
        y_ = y;
        if (parent_ != nullptr)
            parent_->setChildPosition(x, y, index_);
    }
    void setHeight(int height) override
    {
        height_ = height;
        applySize();
    }
    int height() override { return widgit_->widgit()->height(); }
    void setWidth(int width) override
    {
        width_ = width;
        applySize();
    }
    int width() override { return widgit_->widgit()->width(); }
    void setRotateAngle(double angle) override { widgit_->setRotateAngle(angle); }
    void setTransparentColor(int rgb) override { setFontTransparentColor(rgb); }
    void setElementId(const WChar* id) override { GuiElementCopyId(id_, id); }
    const WChar* elementId() override { return id_; }
    void setTooltipText(const WChar* text) override
    {
        if (text != nullptr && text[0] != 0)
            tooltip_ = text;
    }
    void setUiFocus(bool focus) override { edit_->setEditState(focus ? EditBoxStateEditing : EditBoxStateIdle); }
    bool visible() override { return visible_; }
    void setVisible(bool visible) override
    {
        visible_ = visible;
        widgit_->widgit()->setVisible(visible);
        if (!visible && edit_->editState() == EditBoxStateEditing)
            edit_->setEditState(EditBoxStateIdle);
    }
    void redraw() override
    {
        if (runMode() == RunModeOperating)
            if (PiWidgitContainer* c = widgit_->widgit()->container())
                c->invalidateWidgit(widgit_->widgit());
    }
    void setAppData(void* data) override { appData_ = data; }
    void* appData() override { return appData_; }
    PixGuiElementBorderConstructor* guiElementBorderConstructor() override
    {
        return borders_->guiElementBorderConstructor();
    }
    void* getInterface(StringId name, int version) override
    {
        return GuiElementPresenceInterface(name, version, static_cast<PiUiEventSink*>(this),
                                           static_cast<PixTooltipGenerator*>(this));
    }

    // --- PiGuiElementUiWidgitAttributes
    PiWidgit* myWidgit() override { return widgit_->widgit(); }
    void setGuiElementUser(PiGuiElementUser* user) override { user_ = user; }
    void setWidgitIndex(int index) override { index_ = index; }
    int widgitIndex() override { return index_; }
    PiUiPresence* nearestUiPresence(int, int) override { return this; }
    bool acceptsKeyboardFocus() override { return true; }
    void setResizable(bool resizable) override
    {
        design_.setResizable(resizable, true, focus_);
    }
    void setInteractable(bool interactable) override { interactable_ = interactable; }
    bool interactable() override { return interactable_; }
    void deleteGuiElement() override { deleteMe(); }

    // --- PiUiFocusHolder
    void onUiFocusLost() override { design_.onFocusLost(); }
    PiUiEventSink* uiEventSink() override { return this; }

    // --- PixGuiElementResizeTarget
    void resizeBy(int dx, int dy) override
    {
        width_ = GuiElementGrownSide(width_, dx);
        height_ = GuiElementGrownSide(height_, dy);
        applySize();
        if (container_ != nullptr)
            container_->redrawGuiContainer();
    }

    // --- PixTooltipGenerator
    const WChar* tooltipText(void*, int*, double* delay, int, int) override
    {
        if (delay != nullptr)
            *delay = 0.75;
        return tooltip_.empty() ? nullptr : tooltip_.c_str();
    }

    // --- PiWidgitEditBoxUser
    void onEditBoxEnter(PiWidgitEditBox*) override { entered(); }
    void onEditBoxTab(PiWidgitEditBox*) override { entered(); }
    bool passesKeyOn(PiWidgitEditBox*, UiEvent& event) override
    {
        if (event.type == UiEventTypeKeyDown || event.type == UiEventTypeKeyUp)
            return true;
        if (PixTypingSoundPlayer* player = sounds_ != nullptr ? sounds_->typingSoundPlayer() : nullptr)
            player->playTypingSound(static_cast<s8>(event.character() & 0xFF), 1.0f);
        return (event.modifierFlags & (UiModifierFlagsControl | UiModifierFlagsExtended)) != 0;
    }
    void onEditBoxOther(PiWidgitEditBox*) override {}
    void onEditBoxUiEvent(PiWidgitEditBox*, UiEvent& event) override
    {
        GuiElementPassOn(edit_->uiFocusDistributor(), event);
    }
    void onEditBoxFull(UiEvent&) override
    {
        if (g_beep != nullptr)
            g_beep();
    }

    // --- PiUiEventSink
    void onUiEvent(UiEvent& event) override
    {
        FidInnerScope entry(this);
        const s32 t = event.type;
        const bool button = t == UiEventTypeLeftMouseButton || t == UiEventTypeRightMouseButton;
        if (t != UiEventTypeCharacter && t != UiEventTypeMousePositionChange && !button && t != UiEventTypeMouseDelta) {
            GuiElementPassOn(focus_, event);
            return;
        }
        if (!design_.resizable()) {
            if (button && !WidgitHitByUiEvent(widgit_->widgit(), event))
                GuiElementPassOn(focus_, event);
            else if (PiUiEventSink* sink = edit_->widgit()->uiEventSink())
                sink->onUiEvent(event);
            return;
        }
        if (design_.handle(event, focus_, container_, x_, y_) == GuiDesignResult::Character)
            type(event.character());
    }

private:
    void applySize()
    {
        widgit_->setWidth(width_);
        widgit_->setHeight(height_);
        edit_->setWidth(width_);
        edit_->setHeight(height_);
        borders_->setSize(width_, height_);
    }
    void entered()
    {
        FidInnerScope entry(this);
        ZLOG(sLog, 4, u"String entered: %s\n", edit_->text());
        if (user_ != nullptr)
            user_->onElementStringEntered(id_, edit_->text(), container_);
    }
    void type(WChar c)
    {
        std::u16string text = edit_->text() != nullptr ? edit_->text() : u"";
        if (c == 8) {
            if (!text.empty())
                text.pop_back();
        } else if ((c >= 32 || c == 13) && text.size() <= DesignTypingLimit) {
            text.push_back(c);
        } else {
            return;
        }
        edit_->setText(text.c_str());
        redraw();
    }

    PoGraContainerWidgit* widgit_ = NewGraContainerWidgit();
    PiWidgitEditBox* edit_ = NewWidgitEditBox();
    PoGuiElementBorderConstructor* borders_ = NewGuiElementBorderConstructor();
    GuiElementDesignMode design_{widgit_, this, this, this};
    PiGuiElementContainer* container_ = nullptr;
    PoGraContainerWidgit* parent_ = nullptr;
    PiUiFocusDistributor* focus_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiGuiElementUser* user_ = nullptr;
    PixSoundManager3* sounds_ = nullptr;
    GuiElementFontFields font_;
    std::u16string tooltip_;
    WChar id_[GuiElementIdCapacity] = {};
    void* appData_ = nullptr;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    int index_ = -1;
    int editBoxRunMode_ = RunModeFrozen;
    bool interactable_ = true;
    bool visible_ = true;
};

bool MakeEditBox(const GuiElementServices& services, GuiElementMade& made)
{
    PoGuiElementEditBox1* setup = NewGuiElementEditBox1();
    setup->setGuiElementContainer(services.container);
    setup->setUiFocusDistributor(services.focus);
    setup->setParentWidgitListener(services.parent);
    setup->setEventQueue(services.eventQueue);
    made.mainFace = setup->guiElementEditBox();
    made.attributes = setup->guiElementUiWidgitAttributes();
    made.runModeTarget = setup;
    made.setRunMode = [](void* target, int mode) {
        static_cast<PoGuiElementEditBox1*>(target)->setRunMode(static_cast<RunMode>(mode));
    };
    return true;
}

const bool sEditBoxMaker = (GuiElementSetMaker(GuiElementMakerSlot::EditBox, MakeEditBox), true);

}  // namespace

PoGuiElementEditBox1* NewGuiElementEditBox1()
{
    return ZAMTA_NEW(GuiElementEditBox1)();
}

GuiElementBeep GuiElementSetEditBoxBeep(GuiElementBeep beep)
{
    GuiElementBeep previous = g_beep;
    g_beep = beep;
    return previous;
}
