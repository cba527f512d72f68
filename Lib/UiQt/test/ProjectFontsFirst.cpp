// Every test of this program draws with the project's fonts, whichever test makes the Qt
// application first.
#include "ProjectFonts.h"
