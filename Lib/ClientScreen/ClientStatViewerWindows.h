// The statistics viewer's windows: while the client window's GUI window manager runs, each viewer
// object that draws gets a borderless GUI window at its position and size, in its window style
// and translucency, whose picture shows the object's surface each time the object shows it.
// Without a manager the objects draw into memory only.
#pragma once

class PiGuiWindowManager;

// Windows from this manager for the objects drawing from now on; null: memory surfaces again, and
// the windows of the surfaces still in use are released (their rasters stay until the objects let
// them go).
void ClientStatViewerUseWindows(PiGuiWindowManager* manager);
