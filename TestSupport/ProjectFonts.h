// The project's font configuration for tests that draw or measure text with the font module or Qt:
// set once per process, before the first font is asked for and before the application object is
// made (fontconfig reads it once). Every test program that includes this header sets it before its
// first test, so the order its tests run in (or a filter) does not change the fonts a test gets.
#pragma once

#include "Font/FontFunctions.h"
#include "Os/OsEnvironment.h"

#include <gtest/gtest.h>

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

// Sets the project's fonts before the program's first test.
class ProjectFontsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { UseProjectFonts(); }
};

// One registration per program, whichever of its files include this.
inline ::testing::Environment* const kProjectFontsFirst = ::testing::AddGlobalTestEnvironment(new ProjectFontsEnvironment);
