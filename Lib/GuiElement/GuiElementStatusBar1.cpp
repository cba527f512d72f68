/*
 * Presents a native status bar control as a GUI element and registers a maker for it during static
 * initialisation. The control exists only from makeControl to releaseControl; without it,
 * position, size and run mode are still stored, while part and visibility calls do nothing or
 * answer zero or false. Geometry goes to the control first, and the parent then gets the position
 * the control reports. The element also serves as its own element constructor, for progress bars
 * only, which it owns until they are removed or it releases its extras.
 */
#include "GuiElement/GuiElementStatusBar1.h"

#include "Fid/Fid.h"
#include "Gra/Graster.h"
#include "GuiElement/GuiElementNativeTrackBar1.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiStatusBar.h"
#include "ZamtaCore/Heap.h"

#include <vector>

namespace {

const GuiElementNativeTraits StatusBarTraits{u"<Gui Native Status bar element>", u"GuiElementStatusBar", 0, 30, 0xFFFFFF,
                                             false, false, true, false};

// The y asked for whenever the bar is placed anew. The parent is given the position read back from
// the control, so the bar need not end up here.
constexpr int StartY = 100;

class GuiElementStatusBar final : public GuiElementNativeElement,
                                  public PixGuiElementStatusBar,
                                  public PiGuiElementConstructor
{
public:
    GuiElementStatusBar() : GuiElementNativeElement(StatusBarTraits) {}

    // --- PixGuiElementStatusBar
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    PiGuiElementConstructor* guiElementConstructor() override { return this; }
    void setParts(int count, const int* widths) override
    {
        // Parts are not stored: a call made before the control exists is lost, and has to be
        // repeated once it does.
        if (status_ != nullptr && widths != nullptr && count >= 0)
            status_->setParts(count, widths);
    }
    int numParts() override { return status_ != nullptr ? status_->numParts() : 0; }
    bool getPartRect(int part, GraPointRect* rect) override
    {
        if (status_ == nullptr || rect == nullptr)
            return false;
        return status_->getPartRect(part, &rect->x, &rect->y, &rect->width, &rect->height);
    }
    bool setPartText(int part, const WChar* text) override
    {
        // Null text is replaced here, so the control never receives a null pointer.
        return status_ != nullptr && status_->setPartText(part, text != nullptr ? text : u"");
    }
    void setResizable(bool resizable) override
    {
        if (status_ != nullptr)
            status_->setResizable(resizable);
    }
    int statusBarRunMode() override { return elementRunMode(); }
    void setStatusBarRunMode(int mode) override
    {
        // Stored before the check, so the mode is kept even while there is no control. With one,
        // height and position are applied again after the switch.
        storeRunMode(mode);
        if (status_ == nullptr)
            return;
        status_->setStatusBarRunMode(static_cast<RunMode>(mode));
        setHeight(height_);
        setPosition(0, StartY);
    }

    // --- Basic attributes as the status bar answers them.
    void setPosition(int x, int y) override
    {
        FidInnerScope entry(this);
        x_ = x;
        y_ = y;
        // The request is already stored at this point. Index -1 means the parent has no child slot
        // to update.
        if (placeholder_ == nullptr || status_ == nullptr || index_ == -1)
            return;
        status_->setPosition(x, y);
        int ax = 0, ay = 0;
        // Read back because the control may settle elsewhere: after setPosition(0, 100), x_ and y_
        // hold 0 and 100, but the parent is told whatever ax and ay come back as.
        status_->position(&ax, &ay);
        if (parent_ != nullptr)
            parent_->setChildPosition(ax, ay, index_);
    }
    void setHeight(int height) override
    {
        height_ = height;
        if (status_ != nullptr)
            status_->setHeight(height);
        if (placeholder_ != nullptr)
            placeholder_->setHeight(height);
    }
    // The control's own height wins over the requested one, so this can differ from the last
    // setHeight.
    int height() override { return status_ != nullptr ? status_->height() : height_; }
    void setWidth(int width) override
    {
        width_ = width;
        if (status_ == nullptr)
            return;
        status_->setWidth(width);
        // The placeholder takes the width the control reports, not the one asked for.
        if (placeholder_ != nullptr)
            placeholder_->setWidth(status_->width());
    }
    int width() override { return status_ != nullptr ? status_->width() : width_; }
    void setUiFocus(bool) override {}
    bool visible() override { return status_ != nullptr && status_->shown(); }
    void setVisible(bool visible) override
    {
        if (status_ != nullptr)
            status_->setShown(visible);
    }
    void redraw() override
    {
        if (runMode() == RunModeOperating && status_ != nullptr)
            status_->repaint();
    }
    void* getInterface(StringId, int) override { return nullptr; }

    // --- Widgit attributes as the status bar answers them.
    void setGuiElementUser(PiGuiElementUser*) override {}
    bool acceptsKeyboardFocus() override { return false; }
    void setInteractable(bool) override {}
    bool interactable() override { return false; }

    // --- PiGuiElementConstructor: progress bars only.
    PiGuiElementText* createNewTextElement() override { return nullptr; }
    PiGuiElementTimer* createNewTimerElement(PixEnvironment*) override { return nullptr; }
    PiGuiElementPicture* createNewPictureElement() override { return nullptr; }
    PiGuiElementButton* createNewButtonElement() override { return nullptr; }
    PixGuiElementSimpleButton* createNewNativeButtonElement() override { return nullptr; }
    PiGuiElementEditBox* createNewEditBoxElement() override { return nullptr; }
    PiGuiElementEditBox* createNewNativeEditBoxElement() override { return nullptr; }
    PiGuiElementLuaDebugger* createNewNativeLuaDebuggerElement() override { return nullptr; }
    PiGuiElementListBox* createNewListBoxElement() override { return nullptr; }
    PixGuiElementListBox2* createNewNativeListBoxElement() override { return nullptr; }
    PixGuiElementListBox2* createNewNativeComboBoxElement() override { return nullptr; }
    PixGuiElementTrackBar* createNewNativeTrackBarElement() override { return nullptr; }
    PixGuiElementListView* createNewNativeListViewElement() override { return nullptr; }
    PixGuiElementTreeView* createNewNativeTreeViewElement() override { return nullptr; }
    PixGuiElementTabControl* createNewNativeTabControlElement() override { return nullptr; }
    PiGuiElementPanel* createNewPanelElement() override { return nullptr; }
    PixGuiElementBrowser* createNewBrowserElement() override { return nullptr; }
    PixGuiElementImageList* createNewImageList() override { return nullptr; }
    PixGuiElementProgressBar* createNewProgressBar() override
    {
        FidInnerScope entry(this);
        // Bars are built by the control's own constructor, so none can be made before the status
        // bar control exists.
        PixUiElementConstructor* own = status_ != nullptr ? status_->guiElementConstructor() : nullptr;
        if (own == nullptr)
            return nullptr;
        // Two pointers to one bar: the list keeps the element for deletion, the caller gets the
        // progress bar interface.
        PixGuiElementProgressBar* face = nullptr;
        GuiElementNativeElement* bar = NewGuiElementEmbeddedProgressBar(own, &face);
        // Removing a bar does not lower the counter, so indices are not reused: after bars 0, 1
        // and 2, removing 1 makes the next one 3.
        bar->setWidgitIndex(embeddedCount_++);
        bar->setRunMode(RunModeOperating);
        embedded_.push_back(bar);
        return face;
    }
    PixGuiElementStatusBar* createNewStatusBar() override { return nullptr; }
    void removeGuiElement(const WChar* id) override
    {
        for (auto it = embedded_.begin(); it != embedded_.end(); ++it)
            if (GuiElementIdEquals((*it)->elementId(), id)) {
                GuiElementNativeElement* bar = *it;
                // Erased before deletion, so the list never holds a dead bar. The erase
                // invalidates the iterator, hence the return straight after; only the first match
                // goes.
                embedded_.erase(it);
                bar->deleteGuiElement();
                return;
            }
    }
    void addGuiElement(PiGuiElementUiWidgitAttributes*, int) override {}
    void setUrl(const WChar*, PiGuiElementContainerLoadUser*) override {}
    PiGuiElementContainer* guiElementContainer() override { return nullptr; }
    void deleteAllElements() override
    {
        std::vector<GuiElementNativeElement*> all;
        // Swapping empties the member list first, so a call back into this element during deletion
        // finds no bar to delete twice.
        all.swap(embedded_);
        for (GuiElementNativeElement* bar : all)
            bar->deleteGuiElement();
    }

protected:
    PixUiControlGeometry* makeControl(PixUiElementConstructor* constructor) override
    {
        status_ = constructor->newUiStatusBar();
        return status_;
    }
    void releaseControl() override
    {
        // No null check here: call this only after makeControl has produced a control. Clearing
        // the pointer puts the other methods back on their stored or neutral answers.
        status_->releaseStatusBar();
        status_ = nullptr;
    }
    void applyStoredGeometry() override
    {
        setHeight(height_);
        setPosition(0, StartY);
    }
    void releaseExtras() override { deleteAllElements(); }
    // Restarts the numbering only; the bars themselves are deleted by releaseExtras.
    void clearExtras() override { embeddedCount_ = 0; }

private:
    // Private, so outside code cannot delete the element through this type or create one on the
    // stack.
    ~GuiElementStatusBar() override = default;

    PixUiStatusBar* status_ = nullptr;
    // Owned: each bar leaves the list just before its deleteGuiElement call.
    std::vector<GuiElementNativeElement*> embedded_;
    int embeddedCount_ = 0;
};

bool MakeStatusBar(const GuiElementServices& services, GuiElementMade& made)
{
    auto* element = ZAMTA_NEW(GuiElementStatusBar)();
    // The element is passed twice, once as the native element and once as its status bar
    // interface.
    return GuiElementNativeMade<PixGuiElementStatusBar>(element, element, services, made);
}

// The comma expression exists for its side effect: initialising this constant registers the maker.
// If the object file is linked from a static library and nothing else refers to it, the linker may
// drop it, and the registration with it.
const bool sStatusBarMaker = (GuiElementSetMaker(GuiElementMakerSlot::StatusBar, MakeStatusBar), true);

}  // namespace
