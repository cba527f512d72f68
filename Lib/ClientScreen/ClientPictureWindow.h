// A borderless GUI window that shows one raster: the window of a movie or of a graph.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class GrasterDesc;
class PiGuiElementPicture;
class PiGuiWindowManager;
class PiGuiWindowStandard;

struct ClientPictureWindow
{
    PiGuiWindowStandard* standard = nullptr;
    PiGuiElementPicture* picture = nullptr;
};

// A standard window without border or title bar, with the unique name when not empty, at (x, y)
// and of the size, whose one picture element fills it with a copy of raster; operating and shown.
// Made in the system domain.
ClientPictureWindow ClientNewPictureWindow(PiGuiWindowManager* manager, const WChar* name, int x, int y, int width,
                                           int height, const GrasterDesc* raster);
// Shows the raster anew.
void ClientShowPicture(const ClientPictureWindow& window, const GrasterDesc* raster);
// Gives the window and its picture the new size and shows the raster.
void ClientResizePictureWindow(const ClientPictureWindow& window, int width, int height, const GrasterDesc* raster);
// Releases the window with its picture and clears both.
void ClientReleasePictureWindow(ClientPictureWindow& window);
