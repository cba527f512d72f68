// What every native element shares: an element that shows a platform control of the window that
// hosts its container. It keeps its settings until the control exists, stands in the container's
// widgit tree with a placeholder widgit, places the control where that widgit is drawn (plus the
// window's scroll and the border's insets) and answers the shared element faces.
#pragma once

#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementFontAttributes.h"
#include "ZamtaCore/RunMode.h"

class PixUiControlGeometry;
class PixUiControlPlacement;
class PixUiElementConstructor;
class PoGuiElementBorderConstructor;
class Win32UiWindow;

// Z-order of a native element's control among the window's controls.
class PixGuiElementWindowPlacement
{
public:
    virtual void moveToTop() = 0;
    virtual void moveToBottom() = 0;
    // Directly behind the other element's control; nothing when either control is missing.
    virtual void placeBehind(PixGuiElementWindowPlacement* other) = 0;
    virtual PiGuiElementBasicAttributes* guiElementBasicAttributes() = 0;

protected:
    ~PixGuiElementWindowPlacement() = default;
};

// The interface names native elements answer and ask for.
StringId GuiElementWindowPlacementName();
StringId GuiElementControlPlacementName();

// The fixed traits of one kind of native element.
struct GuiElementNativeTraits
{
    const WChar* label;       // the placeholder widgit's name
    const WChar* className;   // in the font refusal message
    int width;
    int height;
    int backgroundColor;      // the font set's starting background colour
    bool border;
    bool placement;           // window placement face and z-order queries
    bool origin;              // placed at the widgit's window position (else at x, y)
    bool widgitFollows;       // the widgit face re-applies the position after a layout
    bool controlOptional = false;  // placeholder and border are placed even without a control
};

// Which font setting changed (handed to the control by the kind).
enum class GuiElementFontField
{
    Name,
    Attributes,
    PointSize,
    Alignment,
    Color,
    BackgroundColor,
    AntiAlias,
};

class GuiElementNativeElement : public RunModeMixIn,
                                public PiGuiElementUiWidgitAttributes,
                                public PiGuiElementBasicAttributes,
                                public PixGuiElementWindowPlacement,
                                public PiUiEventSink,
                                public PiGuiElementFontAttributes
{
public:
    explicit GuiElementNativeElement(const GuiElementNativeTraits& traits);
    GuiElementNativeElement(const GuiElementNativeElement&) = delete;
    GuiElementNativeElement& operator=(const GuiElementNativeElement&) = delete;

    // --- Set by the container before the element starts.
    void setNativeWindow(Win32UiWindow* window) { window_ = window; }
    void setElementConstructor(PixUiElementConstructor* constructor) { constructor_ = constructor; }
    void setParentWidgit(PoGraContainerWidgit* parent) { parent_ = parent; }
    void setContainer(PiGuiElementContainer* container) { container_ = container; }

    // --- RunModeMixIn
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

    // --- PiGuiElementUiWidgitAttributes
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    PiWidgit* myWidgit() override { return &widgitFace_; }
    void setGuiElementUser(PiGuiElementUser* user) override { user_ = user; }
    void setWidgitIndex(int index) override { index_ = index; }
    int widgitIndex() override { return index_; }
    PiUiPresence* nearestUiPresence(int, int) override { return nullptr; }
    bool acceptsKeyboardFocus() override { return true; }
    void setResizable(bool) override {}
    void setInteractable(bool interactable) override { interactable_ = interactable; }
    bool interactable() override { return interactable_; }
    void deleteGuiElement() override { deleteMe(); }

    // --- PiGuiElementBasicAttributes
    void setPosition(int x, int y) override;
    void setHeight(int height) override;
    int height() override { return height_; }
    void setWidth(int width) override;
    int width() override { return width_; }
    void setRotateAngle(double) override {}
    void setTransparentColor(int) override {}
    void setElementId(const WChar* id) override { GuiElementCopyId(id_, id); }
    const WChar* elementId() override { return id_; }
    void setTooltipText(const WChar*) override {}
    void setUiFocus(bool focus) override;
    bool visible() override;
    void setVisible(bool visible) override;
    void redraw() override;
    void setAppData(void*) override {}
    void* appData() override { return nullptr; }
    PixGuiElementBorderConstructor* guiElementBorderConstructor() override;
    void* getInterface(StringId name, int version) override;

    // --- PixGuiElementWindowPlacement
    void moveToTop() override;
    void moveToBottom() override;
    void placeBehind(PixGuiElementWindowPlacement* other) override;

    // --- PiUiEventSink: the control takes its own input.
    void onUiEvent(UiEvent&) override {}

    // --- PiGuiElementFontAttributes: stored, then handed to the control through applyFont.
    void setFont(const char* name) override;
    void fixmeSetFont(const WChar* name) override;
    void setFontAttributes(int attributes) override;
    void setFontPointSize(int size) override;
    void setFontAlignment(int alignment) override;
    void setFontColor(int rgb) override;
    void setFontBackgroundColor(int rgb) override;
    void setFontTransparentColor(int) override {}
    void setFontUseAntiAliasStrings(bool antiAlias) override;
    void setFontUnderline(bool underline) override;
    void setFontStringOffset(int, int) override {}

    const GuiElementFontFields& fontFields() const { return font_; }
    int elementRunMode() const { return elementRunMode_; }

protected:
    ~GuiElementNativeElement() override = default;

    // The kind's control, made from the element constructor (null when it makes none) and
    // configured; its release.
    virtual PixUiControlGeometry* makeControl(PixUiElementConstructor* constructor) = 0;
    virtual void releaseControl() = 0;
    // Hands one stored font setting to the control, if the kind passes it on.
    virtual void applyFont(GuiElementFontField) {}
    virtual void focusControl(bool) {}
    virtual PixUiControlPlacement* controlPlacement() { return nullptr; }
    // The size the control gets for the element's height (less the border's insets).
    virtual int controlHeight(int innerHeight) { return innerHeight; }
    virtual void releaseExtras() {}
    virtual void clearExtras() {}
    // The last step of starting: the stored height, width and position applied.
    virtual void applyStoredGeometry();

    // Stores the mode as the element run mode; the kind then hands it to its control.
    void storeRunMode(int mode) { elementRunMode_ = mode; }
    bool controlRuns() const { return control_ != nullptr && elementRunMode_ == RunModeOperating; }
    PiGuiElementUser* elementUser() const { return user_; }
    PiGuiElementContainer* container() const { return container_; }
    // Hands the whole font set but the point size (the controls keep their own until it is set).
    void applyFontSetButSize();
    // Tells the element user of a Tab.
    void tellTab();

    const GuiElementNativeTraits& traits_;
    GuiElementFontFields font_;

    Win32UiWindow* window_ = nullptr;
    PixUiElementConstructor* constructor_ = nullptr;
    PoGraContainerWidgit* parent_ = nullptr;
    PoGraContainerWidgit* placeholder_ = nullptr;
    PixUiControlGeometry* control_ = nullptr;
    WChar id_[GuiElementIdCapacity] = {};
    int index_ = -1;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;

private:
    // The PiWidgit the container and the border talk to: the placeholder's, except that showing
    // and hiding go through the element and a layout re-applies the element's position.
    class WidgitFace final : public PiWidgit
    {
    public:
        explicit WidgitFace(GuiElementNativeElement* owner) : owner_(owner) {}
        void render(GrasterDesc* raster, WidgitRect* clip, int flag) override;
        int width() override;
        int height() override;
        int numStates() override;
        void setState(int state) override;
        int state() override;
        int numChildren() override;
        PiWidgit* child(int index) override;
        void childPosition(int index, int* x, int* y) override;
        PiWidgitContainer* container() override;
        PiUiEventSink* uiEventSink() override;
        void setVisible(bool visible) override { owner_->setVisible(visible); }
        bool visible() override { return owner_->visible(); }
        void* owner() override { return nullptr; }
        void setBorder(PiWidgitBorder* border) override;
        PiWidgitBorder* border() override;
        void onAncestorMoved() override;

    private:
        PiWidgit* inner() const;
        GuiElementNativeElement* owner_;
    };

    bool ready() const;
    int insetLeft() const;
    int insetTop() const;
    int insetRight() const;
    int insetBottom() const;
    // The window position of the widgit's top-left corner plus the window's scroll; true when it
    // changed.
    bool computeOrigin();
    void placeControl();

    PiGuiElementContainer* container_ = nullptr;
    PiGuiElementUser* user_ = nullptr;
    PoGuiElementBorderConstructor* border_ = nullptr;
    WidgitFace widgitFace_{this};
    int originX_ = 0, originY_ = 0;
    bool interactable_ = true;
    int elementRunMode_ = RunModeFrozen;
};

// Fills the container's record of a new native element whose main face is Main.
template <class Main>
bool GuiElementNativeMade(GuiElementNativeElement* element, Main* main, const GuiElementServices& services,
                          GuiElementMade& made)
{
    element->setNativeWindow(static_cast<Win32UiWindow*>(services.nativeParentWindow));
    element->setParentWidgit(services.parent);
    element->setContainer(services.container);
    made.mainFace = main;
    made.attributes = element;
    made.runModeTarget = static_cast<RunModeMixIn*>(element);
    made.setRunMode = [](void* target, int mode) {
        static_cast<RunModeMixIn*>(target)->setRunMode(static_cast<RunMode>(mode));
    };
    return true;
}
