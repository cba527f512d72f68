/*
 * Puts one platform list box or combo box behind the element interface, a flag fixed at
 * construction choosing which of the two is made. Requests go down through list_, which is null
 * until makeControl() has run and again after releaseControl(), so the public calls test it or ask
 * controlRuns() first. Events come back up through the PixUiListBoxUser methods, which pass them
 * to the listener in listUser_ or, for the Tab key, to the base class. The class is local to this
 * file, so elements are made through the two maker functions registered at the end.
 */
#include "GuiElement/GuiElementNativeListBox1.h"

#include "Fid/Fid.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiListBox.h"
#include "ZamtaCore/Heap.h"

namespace {

const GuiElementNativeTraits ListBoxTraits{u"<Gui Native List Box element>", u"GuiElementNativeListBox1", 100, 200,
                                           0xFFFFF0, true, false, true, true};

class GuiElementNativeListBox1 final : public GuiElementNativeElement,
                                       public PixGuiElementListBox2,
                                       public PixUiListBoxUser
{
public:
    explicit GuiElementNativeListBox1(bool combo) : GuiElementNativeElement(ListBoxTraits), combo_(combo) {}

    // --- PixGuiElementListBox2
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    // The element implements the attribute interfaces itself through its base, so callers get
    // another view of the same object and no ownership.
    PiGuiElementFontAttributes* guiElementFontAttributes() override { return this; }
    PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() override { return this; }
    // The choice is not kept in the element: a call made while there is no control is lost, and
    // makeControl() does not repeat it.
    void setMultipleSelection(bool multiple) override
    {
        if (list_ != nullptr)
            list_->setMultipleSelection(multiple);
    }
    void setGuiElementListBox2User(PixGuiElementListBox2User* user) override { listUser_ = user; }
    int addItem(const WChar* text, int value) override
    {
        // This test must cover a missing control as well, since list_ is used right after it
        // without a null test.
        if (!controlRuns())
            return -1;
        // A null text becomes an empty line. The value travels as 32 unsigned bits: -1 goes in as
        // 0xFFFFFFFF, and the cast back in nthSelected() makes that -1 again.
        list_->addItem(text != nullptr ? text : u"", static_cast<u32>(value));
        return 0;
    }
    void removeItem(int value) override
    {
        if (controlRuns())
            list_->removeItem(static_cast<u32>(value));
    }
    void removeAllItems() override
    {
        if (controlRuns())
            list_->removeAllItems();
    }
    int numItems() override { return controlRuns() ? list_->itemCount() : 0; }
    int numSelected() override { return controlRuns() ? list_->selectedCount() : 0; }
    // An item may carry the value 0 too, so take the end of the selection from numSelected() and
    // not from a 0 here.
    int nthSelected(int n) override { return controlRuns() ? static_cast<int>(list_->nthSelected(n)) : 0; }
    // Starts a walk over the selection and tells how long it is: with three items selected it
    // returns 3, for three calls of nextSelectedItem() and then one of endSelectedItems(). It asks
    // for a control only, not for a running one.
    int beginSelectedItems() override
    {
        if (list_ == nullptr)
            return 0;
        list_->beginSelectedIteration();
        return list_->selectedCount();
    }
    int nextSelectedItem() override { return list_ != nullptr ? static_cast<int>(list_->nextSelected()) : 0; }
    void endSelectedItems() override
    {
        if (list_ != nullptr)
            list_->endSelectedIteration();
    }
    void clearSelection() override
    {
        if (list_ != nullptr)
            list_->clearSelection();
    }
    void setSelected(int value) override
    {
        if (list_ != nullptr)
            list_->selectItem(static_cast<u32>(value));
    }
    int itemWidth(int value) override { return list_ != nullptr ? list_->itemWidth(static_cast<u32>(value)) : 0; }
    int itemHeight(int value) override { return list_ != nullptr ? list_->itemHeight(static_cast<u32>(value)) : 0; }
    bool isComboBox() override { return combo_; }
    void setDropDownHeight(int height) override
    {
        if (list_ != nullptr)
            list_->setDropDownHeight(height);
    }
    int listBox2RunMode() override { return elementRunMode(); }
    void setListBox2RunMode(int mode) override
    {
        // The element records the mode with or without a control; the control, if there is one,
        // then gets the same number as a RunMode.
        storeRunMode(mode);
        if (list_ != nullptr)
            list_->setListBoxRunMode(static_cast<RunMode>(mode));
    }

    // --- PixUiListBoxUser
    void onItemDoubleClicked(u32 value) override
    {
        // Opened before the listener is called and closed on return, so the listener's code runs
        // wholly inside the scope. The other callbacks keep the same order.
        FidInnerScope entry(this);
        if (listUser_ != nullptr)
            listUser_->onItemActivated(static_cast<int>(value));
    }
    void onListBoxFocusLost() override
    {
        FidInnerScope entry(this);
        if (listUser_ != nullptr)
            listUser_->onListFocusLost();
    }
    void onListBoxSelectionChanged() override
    {
        FidInnerScope entry(this);
        if (listUser_ != nullptr)
            listUser_->onListSelectionChanged();
    }
    // Tab is not reported to listUser_; the base class handles it in tellTab().
    void onListBoxTabPressed() override
    {
        FidInnerScope entry(this);
        tellTab();
    }

protected:
    PixUiControlGeometry* makeControl(PixUiElementConstructor* constructor) override
    {
        // Both kinds of control are held as a PixUiListBox, so the rest of the class needs no
        // branch on combo_.
        list_ = combo_ ? constructor->newUiComboBox() : constructor->newUiListBox();
        if (list_ == nullptr)
            return nullptr;
        // list_ must be assigned before the font settings are applied, because applyFont() writes
        // through it without a null test.
        list_->setListBoxUser(this);
        applyFontSetButSize();
        return list_;
    }
    // Needs an existing control. Clearing the pointer afterwards makes later public calls fall
    // into their null tests instead of reaching a released control.
    void releaseControl() override
    {
        list_->releaseListBox();
        list_ = nullptr;
    }
    void applyFont(GuiElementFontField field) override
    {
        switch (field) {
        case GuiElementFontField::Name:
            list_->setFontName(font_.name);
            break;
        case GuiElementFontField::Attributes:
            list_->setFontStyle(font_.attributes);
            break;
        case GuiElementFontField::PointSize:
            // The point size is handed over as it stands; no conversion to another unit happens
            // here.
            list_->setFontHeight(font_.pointSize);
            break;
        case GuiElementFontField::Alignment:
            list_->setListBoxValue(font_.alignment);
            break;
        case GuiElementFontField::Color:
            list_->setTextColour(static_cast<u32>(font_.color));
            break;
        case GuiElementFontField::BackgroundColor:
            list_->setBackgroundColour(static_cast<u32>(font_.backgroundColor));
            break;
        case GuiElementFontField::AntiAlias:
            list_->setListBoxFlag(font_.antiAlias);
            break;
        }
    }
    void focusControl(bool focus) override { list_->setFocus(focus); }
    // The listener is not owned, so it is only forgotten; later events stop at the null tests in
    // the callbacks.
    void clearExtras() override { listUser_ = nullptr; }

private:
    ~GuiElementNativeListBox1() override = default;

    const bool combo_;
    PixUiListBox* list_ = nullptr;
    PixGuiElementListBox2User* listUser_ = nullptr;
};

// Shared body of the two makers below, which exist because a maker slot takes a function of two
// arguments and has no room for the combo flag.
bool MakeList(const GuiElementServices& services, GuiElementMade& made, bool combo)
{
    auto* element = ZAMTA_NEW(GuiElementNativeListBox1)(combo);
    return GuiElementNativeMade<PixGuiElementListBox2>(element, element, services, made);
}
bool MakeNativeListBox(const GuiElementServices& services, GuiElementMade& made)
{
    return MakeList(services, made, false);
}
bool MakeNativeComboBox(const GuiElementServices& services, GuiElementMade& made)
{
    return MakeList(services, made, true);
}

// The comma expression makes the call and then yields true, which lets the initialiser of a
// constant do the registration during static initialisation. The value itself carries no
// information.
const bool sNativeListBoxMaker = (GuiElementSetMaker(GuiElementMakerSlot::NativeListBox, MakeNativeListBox), true);
const bool sNativeComboBoxMaker =
    (GuiElementSetMaker(GuiElementMakerSlot::NativeComboBox, MakeNativeComboBox), true);

}  // namespace
