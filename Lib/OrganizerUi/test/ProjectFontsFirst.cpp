// Every test of this program measures and draws with the project's fonts, whichever test asks
// for a font first (the main menu's cases measure their rows before any window draws).
#include "ProjectFonts.h"
