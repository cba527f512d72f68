// Pins the fonts the tests draw with to the project's font configuration.
#pragma once

#include "Font/FontFunctions.h"

#include <cstdlib>
#include <string>

inline void PinTestFonts()
{
    static const bool pinned = [] {
        const std::string file = std::string(ZAMTA_TEST_DATA_DIR) + "/../../../../resources/fonts/fonts.conf";
        setenv("FONTCONFIG_FILE", file.c_str(), 1);
        FontSetConfigFile(file);
        return true;
    }();
    (void)pinned;
}
