// The font module as the widgits' text functions.
#pragma once

class PiWidgitFont;

// Installs the font module's text functions for the widgits; returns the previous ones.
PiWidgitFont* FontInstallWidgitFont();
