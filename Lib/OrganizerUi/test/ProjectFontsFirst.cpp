// Every test of this program measures and draws with the project's fonts, whichever test asks
// for a font first (the main menu's cases measure their rows before any window draws).
#include "ProjectFonts.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kProjectFonts =
    ::testing::AddGlobalTestEnvironment(new ProjectFontsEnvironment);

} // namespace
