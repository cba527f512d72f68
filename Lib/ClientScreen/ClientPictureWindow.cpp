#include "ClientScreen/ClientPictureWindow.h"

#include "ControlPanel/ControlPanelWindow.h"
#include "Fid/Fid.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementPicture1.h"
#include "GuiWindow/GuiWindowFaces.h"

ClientPictureWindow ClientNewPictureWindow(PiGuiWindowManager* manager, const WChar* name, int x, int y, int width,
                                           int height, const GrasterDesc* raster)
{
    FidSystemScope system;
    ClientPictureWindow made;
    made.standard = ControlPanelNewWindow(manager, name, x, y, width, height);
    PiGuiWindow* window = made.standard->myGuiWindow();
    made.picture = window->guiElementConstructor()->createNewPictureElement();
    made.picture->setInteractable(false);
    made.picture->guiElementBasicAttributes()->setPosition(0, 0);
    made.picture->guiElementBasicAttributes()->setWidth(width);
    made.picture->guiElementBasicAttributes()->setHeight(height);
    if (raster != nullptr)
        made.picture->setPictureGraster(raster);
    made.picture->setRunMode(RunModeOperating);
    made.standard->setGuiWindowStandardRunMode(RunModeOperating);
    window->guiWindowBasicAttributes()->setGuiWindowVisible(true);
    return made;
}

void ClientShowPicture(const ClientPictureWindow& window, const GrasterDesc* raster)
{
    if (window.standard == nullptr || raster == nullptr)
        return;
    FidSystemScope system;
    window.picture->setPictureGraster(raster);
    window.standard->myGuiWindow()->guiWindowBasicAttributes()->redrawGuiWindow();
}

void ClientResizePictureWindow(const ClientPictureWindow& window, int width, int height, const GrasterDesc* raster)
{
    if (window.standard == nullptr)
        return;
    FidSystemScope system;
    PiGuiWindowBasicAttributes* basic = window.standard->myGuiWindow()->guiWindowBasicAttributes();
    basic->setWidth(width);
    basic->setHeight(height);
    window.picture->guiElementBasicAttributes()->setWidth(width);
    window.picture->guiElementBasicAttributes()->setHeight(height);
    ClientShowPicture(window, raster);
}

void ClientReleasePictureWindow(ClientPictureWindow& window)
{
    FidSystemScope system;
    window.picture = nullptr;
    ControlPanelReleaseWindow(window.standard);
}
