/*
 * Presents a platform tab control as an element in which a tab is known by a caller's key and
 * carries one number of data. Requests go down through tabs_, null while no control exists; adding
 * tabs and asking about them also waits for controlRuns(), while selecting a tab and reading the
 * display area need only the control. A selection made in the control comes back through
 * onTabSelected() and goes to tabUser_. Font settings live in the base class and are copied to the
 * control when it is made.
 */
#include "GuiElement/GuiElementNativeTabControl1.h"

#include "Fid/Fid.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiTabControl.h"
#include "ZamtaCore/Heap.h"

namespace {

const GuiElementNativeTraits TabControlTraits{u"<Gui Native Tab Control element>", u"GuiElementNativeTabControl1", 100,
                                              200, 0xFFFFF0, true, true, true, true};

class GuiElementNativeTabControl1 final : public GuiElementNativeElement,
                                          public PixGuiElementTabControl,
                                          public PixUiTabControlUser
{
public:
    GuiElementNativeTabControl1() : GuiElementNativeElement(TabControlTraits) {}

    // --- PixGuiElementTabControl
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    PiGuiElementFontAttributes* guiElementFontAttributes() override { return this; }
    void setGuiElementTabControlUser(PixGuiElementTabControlUser* user) override { tabUser_ = user; }
    // Nothing is reported when the control is not running and the tab is dropped; numTabs() shows
    // whether it arrived. The text is passed on unchanged, so a null is not replaced by an empty
    // string as the list elements do. The data comes back from tabData() under the same key.
    void addTab(const WChar* text, int key, int data) override
    {
        if (controlRuns())
            tabs_->addTab(text, key, data);
    }
    void removeTab(int) override
    {
        if (controlRuns())
            tabs_->reservedTabOperationA();
    }
    void removeAllTabs() override
    {
        if (controlRuns())
            tabs_->reservedTabOperationA();
    }
    int tabData(int key) override { return controlRuns() ? tabs_->tabData(key) : 0; }
    int numTabs() override { return controlRuns() ? tabs_->numTabs() : 0; }
    // Leads from a position to a key. To visit the tabs, take the count from numTabs(), get a key
    // for each position here and pass it to tabData().
    int tabKey(int index) override { return controlRuns() ? tabs_->nthTabId(index) : 0; }
    int selectedTabKey() override { return controlRuns() ? tabs_->reservedTabOperationB() : 0; }
    void selectTab(int key) override
    {
        if (tabs_ != nullptr)
            tabs_->selectTab(key);
    }
    void getDisplayArea(int* left, int* top, int* right, int* bottom) override
    {
        // The control gets four valid pointers whatever the caller passed, so a caller may give
        // null for edges it does not want: getDisplayArea(nullptr, &top, nullptr, nullptr) fetches
        // the top alone. Without a control the zeros set here are handed out, so the outputs are
        // written in either case.
        int l = 0, t = 0, r = 0, b = 0;
        if (tabs_ != nullptr)
            tabs_->displayArea(&l, &t, &r, &b);
        if (left != nullptr)
            *left = l;
        if (top != nullptr)
            *top = t;
        if (right != nullptr)
            *right = r;
        if (bottom != nullptr)
            *bottom = b;
    }
    void setTabControlRunMode(int mode) override
    {
        // The element's own record comes first and does not depend on a control;
        // tabControlRunMode() answers from it.
        storeRunMode(mode);
        if (tabs_ != nullptr)
            tabs_->setTabControlRunMode(static_cast<RunMode>(mode));
    }
    int tabControlRunMode() override { return elementRunMode(); }

    // --- PixUiTabControlUser
    void onTabSelected(int key) override
    {
        // Covers the call to the user from start to finish, so it must stay ahead of it.
        FidInnerScope entry(this);
        if (tabUser_ != nullptr)
            tabUser_->onTabSelected(key);
    }

protected:
    PixUiControlGeometry* makeControl(PixUiElementConstructor* constructor) override
    {
        tabs_ = constructor->newUiTabControl();
        // Returning here leaves tabs_ null, so the public calls go on behaving as if no control
        // had been asked for.
        if (tabs_ == nullptr)
            return nullptr;
        // Connects the control's selection events to onTabSelected() below the public interface;
        // the control holds a plain pointer to this element.
        tabs_->setUiTabControlUser(this);
        applyFontSetButSize();
        return tabs_;
    }
    void releaseControl() override
    {
        tabs_->releaseUiTabControl();
        // Without this the null tests and controlRuns() callers could reach a control that has
        // been released.
        tabs_ = nullptr;
    }
    // Called for one setting at a time and only valid while a control exists. The colours are kept
    // as another type in font_ and are cast to 32 unsigned bits for the control.
    void applyFont(GuiElementFontField field) override
    {
        switch (field) {
        case GuiElementFontField::Name:
            tabs_->setFontName(font_.name);
            break;
        case GuiElementFontField::Attributes:
            tabs_->setFontAttributes(font_.attributes);
            break;
        case GuiElementFontField::PointSize:
            tabs_->setFontPointSize(font_.pointSize);
            break;
        case GuiElementFontField::Alignment:
            tabs_->setFontAlignment(font_.alignment);
            break;
        case GuiElementFontField::Color:
            tabs_->setFontColor(static_cast<u32>(font_.color));
            break;
        case GuiElementFontField::BackgroundColor:
            tabs_->setFontBackgroundColor(static_cast<u32>(font_.backgroundColor));
            break;
        case GuiElementFontField::AntiAlias:
            tabs_->setFontUseAntiAliasStrings(font_.antiAlias);
            break;
        }
    }
    void focusControl(bool focus) override { tabs_->setKeyboardFocus(focus); }
    // The tab control hands out its placement itself, so no cast is needed; it must exist, as
    // tabs_ is not tested.
    PixUiControlPlacement* controlPlacement() override { return tabs_->controlPlacement(); }
    // Ends the reporting of selections: onTabSelected() finds no user afterwards and does nothing.
    void clearExtras() override { tabUser_ = nullptr; }

private:
    ~GuiElementNativeTabControl1() override = default;

    PixUiTabControl* tabs_ = nullptr;
    // Borrowed from the caller and not deleted here, so it must stay valid until it is replaced or
    // cleared.
    PixGuiElementTabControlUser* tabUser_ = nullptr;
};

bool MakeNativeTabControl(const GuiElementServices& services, GuiElementMade& made)
{
    auto* element = ZAMTA_NEW(GuiElementNativeTabControl1)();
    return GuiElementNativeMade<PixGuiElementTabControl>(element, element, services, made);
}

// Ties the maker to its slot during static initialisation, which is how code elsewhere can obtain
// a class that is private to this file.
const bool sNativeTabControlMaker =
    (GuiElementSetMaker(GuiElementMakerSlot::NativeTabControl, MakeNativeTabControl), true);

}  // namespace
