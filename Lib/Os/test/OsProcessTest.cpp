#include "Os/OsProcess.h"

#include <gtest/gtest.h>

// Placed by the linker at the first byte of this test program's image.
extern "C" const char __executable_start;

TEST(OsProcessTest, TheProgramImageStartsWhereTheLinkerPlacedTheExecutable)
{
    // Asked from the kernel library, it is still the executable's image, not the library's.
    EXPECT_EQ(OsProgramImageStart(), static_cast<const void*>(&__executable_start));
}
