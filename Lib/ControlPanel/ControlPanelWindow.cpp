/*
 * Helpers the control panel's windows are built with. The caller owns the window
 * ControlPanelNewWindow returns and ends it through ControlPanelReleaseWindow.
 */
#include "ControlPanel/ControlPanelWindow.h"

#include "Fid/Fid.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "GuiWindow/GuiWindowManager1.h"

// The limit counts UTF-16 units: "Volume" capped at 3 gives "Vol".
std::u16string ControlPanelCapped(const WChar* text, size_t chars)
{
    std::u16string s = text != nullptr ? text : u"";
    if (s.size() > chars)
        s.resize(chars);
    return s;
}

PiGuiWindowStandard* ControlPanelNewWindow(PiGuiWindowManager* manager, const WChar* name, int x, int y, int width,
                                           int height)
{
    FidSystemScope system;
    PiGuiWindowStandard* standard = manager->createNewGuiWindowStandard();
    PiGuiWindow* window = standard->myGuiWindow();
    if (name != nullptr && name[0] != 0)
        window->guiWindowAdvancedAttributes()->setUniqueName(name);
    standard->setWindowPositionWrtParent(x, y);
    PiGuiWindowBasicAttributes* basic = window->guiWindowBasicAttributes();
    basic->setBorder(false);
    basic->setTitleBar(false);
    basic->setWidth(width);
    basic->setHeight(height);
    basic->setGuiWindowStyle(1);
    return standard;
}

// An empty title leaves the present one standing, so this cannot clear a title.
void ControlPanelSetTitle(PiGuiWindowStandard* standard, const std::u16string& title)
{
    if (standard != nullptr && !title.empty())
        standard->myGuiWindow()->guiWindowBasicAttributes()->setTitleBarText(title.c_str());
}

void ControlPanelReleaseWindow(PiGuiWindowStandard*& standard)
{
    if (standard == nullptr)
        return;
    // The caller's pointer is null before the release runs, so code reached during the release
    // finds no window and cannot release it twice.
    PiGuiWindowStandard* released = standard;
    standard = nullptr;
    released->releaseGuiWindowStandard();
}
