/*
 * Shows a platform list view as an element and stands between it and three partners: the program,
 * the list-view user and an image list. Requests go down through view_, which is null while there
 * is no control; some need only the control, others wait until controlRuns() agrees. Questions and
 * events from the control come up through the PixUiListViewUser methods and are answered by
 * viewUser_, or by a neutral value when none is set. The image list is held through images_, which
 * supplies the platform list for the control and can outlast any one control.
 */
#include "GuiElement/GuiElementNativeListView1.h"

#include "Fid/Fid.h"
#include "UiWin32/PixUiImageList.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "ZamtaCore/Heap.h"

namespace {

const GuiElementNativeTraits ListViewTraits{u"<Gui Native List View element>", u"GuiElementNativeListView1", 100, 200,
                                            0xFFFFFF, true, true, true, true};

class GuiElementNativeListView1 final : public GuiElementNativeElement,
                                        public PixGuiElementListView,
                                        public PixUiListViewUser,
                                        public PixGuiElementImageListUser
{
public:
    GuiElementNativeListView1() : GuiElementNativeElement(ListViewTraits) {}

    // --- PixGuiElementListView
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    PiGuiElementFontAttributes* guiElementFontAttributes() override { return this; }
    void setGuiElementListViewUser(PixGuiElementListViewUser* user) override { viewUser_ = user; }
    // Goes straight to the control and is not remembered here, so the control must exist when this
    // is called.
    void setOwnerDraw(bool ownerDraw) override
    {
        if (view_ != nullptr)
            view_->setOwnerDraw(ownerDraw);
    }
    // Needs only a control, not a running one, so items can be inserted at a stage where
    // removeItem() still does nothing. Without a control the result is 0. Since 0 as the before
    // argument means the end of the list, passing such a result back in as a position would
    // append.
    UiListViewItemId insertItem(UiListViewItemId before, const WChar* text, int image, int value) override
    {
        return view_ != nullptr ? view_->insertItem(before, text != nullptr ? text : u"", image, value) : 0;
    }
    void removeItem(UiListViewItemId item) override
    {
        if (controlRuns())
            view_->removeItem(item);
    }
    void removeAllItems() override
    {
        if (controlRuns())
            view_->removeAllItems();
    }
    void setImageList(PixGuiElementImageList* list) override
    {
        // The link is changed first because platformList() reads from it; in the other order the
        // control would be given the pictures of the previous list.
        images_.set(list);
        if (view_ != nullptr)
            view_->setImageList(images_.platformList());
    }
    PixGuiElementImageList* imageList() override { return images_.list(); }
    int itemImage(UiListViewItemId item) override { return controlRuns() ? view_->itemImage(item) : 0; }
    // An item can hold the value 0 itself, so a 0 does not prove that the control is not running.
    int itemValue(UiListViewItemId item) override { return controlRuns() ? view_->itemValue(item) : 0; }
    void setItemText(UiListViewItemId item, const WChar* text) override
    {
        if (view_ != nullptr)
            view_->setItemText(item, text != nullptr ? text : u"");
    }
    // Without a control the answer is a static empty string and not null.
    const WChar* itemText(UiListViewItemId item) override { return view_ != nullptr ? view_->itemText(item) : u""; }
    void editItemLabel(UiListViewItemId item) override
    {
        if (view_ != nullptr)
            view_->editItemLabel(item);
    }
    int numItems() override { return view_ != nullptr ? view_->itemCount() : 0; }
    UiListViewItemId itemAt(int index) override { return view_ != nullptr ? view_->itemAt(index) : 0; }
    int numSelected() override { return view_ != nullptr ? view_->selectedCount() : 0; }
    UiListViewItemId nthSelected(int n) override { return view_ != nullptr ? view_->nthSelected(n) : 0; }
    // The count returned is the number of ids to read with nextSelectedItem(); endSelectedItems()
    // closes the walk. Without a control the count is 0 and nothing is begun, and the other two
    // calls then do nothing either.
    int beginSelectedItems() override
    {
        if (view_ == nullptr)
            return 0;
        view_->beginSelectedIteration();
        return view_->selectedCount();
    }
    UiListViewItemId nextSelectedItem() override { return view_ != nullptr ? view_->nextSelected() : 0; }
    void endSelectedItems() override
    {
        if (view_ != nullptr)
            view_->endSelectedIteration();
    }
    void clearSelection() override
    {
        if (view_ != nullptr)
            view_->clearSelection();
    }
    // Takes a position in the list, whereas removeItem() and most item calls take an id; itemAt()
    // leads from a position to its id.
    void setSelected(int index) override
    {
        if (view_ != nullptr)
            view_->selectItemAt(index);
    }
    void setListViewRunMode(int mode) override
    {
        // Recorded in the element even when no control is there to be told, so listViewRunMode()
        // does not depend on view_.
        storeRunMode(mode);
        if (view_ != nullptr)
            view_->setListViewRunMode(static_cast<RunMode>(mode));
    }
    int listViewRunMode() override { return elementRunMode(); }

    // --- PixUiListViewUser: passed through.
    void onSelectionChanged() override
    {
        // Stays the first statement here and in the callbacks below: the scope has to be open
        // before the user's code runs, and it closes only after the return value has been worked
        // out.
        FidInnerScope entry(this);
        if (viewUser_ != nullptr)
            viewUser_->onListViewSelectionChanged();
    }
    // With no user set the answer is false, so permission to edit has to come from a user.
    bool canEditLabel(UiListViewItemId item) override
    {
        FidInnerScope entry(this);
        return viewUser_ != nullptr && viewUser_->onListViewBeginLabelEdit(item);
    }
    // The user's verdict on the new text is returned to the control; without a user it is false.
    bool onLabelEdited(UiListViewItemId item, const WChar* text) override
    {
        FidInnerScope entry(this);
        return viewUser_ != nullptr && viewUser_->onListViewEndLabelEdit(item, text);
    }
    void onDeletePressed() override
    {
        FidInnerScope entry(this);
        if (viewUser_ != nullptr)
            viewUser_->onListViewDeleteKey();
    }
    void onItemDoubleClicked(UiListViewItemId item) override
    {
        FidInnerScope entry(this);
        if (viewUser_ != nullptr)
            viewUser_->onListViewItemDoubleClicked(item);
    }
    UiDropDescription describeDrop(UiListViewItemId target, int flag, bool onto) override
    {
        FidInnerScope entry(this);
        // Without a user the description is null, and canDrop() and dropItems() then answer false
        // and 0.
        return viewUser_ != nullptr ? viewUser_->listViewDragCallback(target, flag, onto) : nullptr;
    }
    bool canDrop(UiDropDescription description) override
    {
        FidInnerScope entry(this);
        // The user answers with an int, and any value but 0 counts as yes: 1 and -1 both give
        // true.
        return viewUser_ != nullptr && viewUser_->listViewCanDrop(description) != 0;
    }
    int dropItems(UiDropDescription description) override
    {
        FidInnerScope entry(this);
        return viewUser_ != nullptr ? viewUser_->listViewDrop(description) : 0;
    }
    void onDragFinished(UiListViewItemId item, int result) override
    {
        FidInnerScope entry(this);
        if (viewUser_ != nullptr)
            viewUser_->onListViewDragSourceDone(item, result);
    }
    void drawListViewItem(GrasterDesc* raster, UiListViewItemId item, u32 flags) override
    {
        FidInnerScope entry(this);
        if (viewUser_ != nullptr)
            viewUser_->drawListViewItem(raster, item, flags);
    }
    // Only the user writes outX and outY. Without one they keep whatever the caller had put there.
    void placeLabelEditor(UiListViewItemId item, int x, int y, int width, int height, int* outX, int* outY) override
    {
        FidInnerScope entry(this);
        if (viewUser_ != nullptr)
            viewUser_->listViewLabelEditPosition(item, x, y, width, height, outX, outY);
    }
    int itemHeight() override
    {
        FidInnerScope entry(this);
        return viewUser_ != nullptr ? viewUser_->listViewItemHeight() : 0;
    }

    // --- PixGuiElementImageListUser
    void onImageListChanged() override { redraw(); }
    void onImageListDestroyed() override
    {
        // The list is going away, so the link drops it before the control is given null; after
        // this neither of them refers to the destroyed list.
        images_.forget();
        if (view_ != nullptr)
            view_->setImageList(nullptr);
    }

protected:
    PixUiControlGeometry* makeControl(PixUiElementConstructor* constructor) override
    {
        view_ = constructor->newUiListView();
        if (view_ == nullptr)
            return nullptr;
        // From here on the control can call back into this object, so view_ is already set by
        // then. The font settings follow, as applyFont() needs view_ too.
        view_->setListViewUser(this);
        applyFontSetButSize();
        return view_;
    }
    void releaseControl() override
    {
        // The control is let go through its own release call, not with delete, and view_ is
        // cleared so that the null tests above take effect.
        view_->releaseListView();
        view_ = nullptr;
    }
    // Copies one field of font_ to the control per call. The caller must make sure that a control
    // exists, since view_ is not tested.
    void applyFont(GuiElementFontField field) override
    {
        switch (field) {
        case GuiElementFontField::Name:
            view_->setFontName(font_.name);
            break;
        case GuiElementFontField::Attributes:
            view_->setFontStyle(font_.attributes);
            break;
        case GuiElementFontField::PointSize:
            view_->setFontHeight(font_.pointSize);
            break;
        case GuiElementFontField::Alignment:
            // Alignment has no setter of its own name on this control; it goes through the general
            // value call.
            view_->setListViewValue(font_.alignment);
            break;
        case GuiElementFontField::Color:
            view_->setTextColour(static_cast<u32>(font_.color));
            break;
        case GuiElementFontField::BackgroundColor:
            view_->setBackgroundColour(static_cast<u32>(font_.backgroundColor));
            break;
        case GuiElementFontField::AntiAlias:
            view_->setAntialiasAllowed(font_.antiAlias);
            break;
        }
    }
    void focusControl(bool focus) override { view_->setFocus(focus); }
    PixUiControlPlacement* controlPlacement() override
    {
        // placement() belongs to PixUiWin32Control, which the list view interface does not lead to
        // directly. The pointer is therefore turned into its geometry base and cast across at run
        // time. This relies on the control being a PixUiWin32Control: for another kind the cast
        // would yield null, and the result is used untested.
        return dynamic_cast<PixUiWin32Control*>(static_cast<PixUiControlGeometry*>(view_))->placement();
    }
    // Lets go of the image list through the link, while clearExtras() only forgets the user
    // pointer.
    void releaseExtras() override { images_.set(nullptr); }
    void clearExtras() override { viewUser_ = nullptr; }

private:
    // Private, so outside code can neither place an element on the stack nor delete one through
    // this type.
    ~GuiElementNativeListView1() override = default;

    PixUiListView* view_ = nullptr;
    PixGuiElementListViewUser* viewUser_ = nullptr;
    // Built with this element as the image list's user, which is the route by which
    // onImageListChanged() and onImageListDestroyed() are reached.
    GuiElementImageListLink images_{this};
};

// Hands the new element on to GuiElementNativeMade(), whose result tells the caller whether the
// making succeeded.
bool MakeNativeListView(const GuiElementServices& services, GuiElementMade& made)
{
    auto* element = ZAMTA_NEW(GuiElementNativeListView1)();
    return GuiElementNativeMade<PixGuiElementListView>(element, element, services, made);
}

// Runs before any ordinary use of the slot, as part of static initialisation; the constant exists
// only to carry the call.
const bool sNativeListViewMaker = (GuiElementSetMaker(GuiElementMakerSlot::NativeListView, MakeNativeListView), true);

}  // namespace
