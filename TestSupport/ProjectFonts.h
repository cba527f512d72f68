// The project's font configuration for tests that draw or measure text with the font module: set
// once per process, before the first font is asked for.
#pragma once

#include "Font/FontFunctions.h"
#include "Os/OsEnvironment.h"

#include <string>

inline void UseProjectFonts()
{
    static const bool done = [] {
        const std::string data = ZAMTA_TEST_DATA_DIR;
        const std::string conf = data.substr(0, data.rfind("/Lib/")) + "/resources/fonts/fonts.conf";
        OsSetenv("FONTCONFIG_FILE", conf.c_str());
        FontSetConfigFile(conf);
        return true;
    }();
    (void)done;
}
