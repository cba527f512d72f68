// The folders of a test program's data and generated files, for ZAMTA_TEST_DATA_DIR and the macros
// of zamta_test_build_dir. The test programs' objects name only a folder's place in the checkout
// or the build folder; the checkout and the build folder themselves are named here alone, so that
// the compiler cache serves one checkout's test objects to another.
#include "ZamtaTestDataDir.h"

#include <mutex>
#include <set>
#include <string>

namespace {

const char* Under(const char* top, const char* relative)
{
    // Made on first use, never destroyed: paths handed out stay valid until the process ends.
    static std::mutex* lock = new std::mutex;
    static std::set<std::string>* paths = new std::set<std::string>;
    std::lock_guard<std::mutex> hold(*lock);
    return paths->insert(std::string(top) + "/" + relative).first->c_str();
}

} // namespace

const char* ZamtaTestDataDir(const char* relative)
{
    return Under(ZAMTA_SOURCE_DIR, relative);
}

const char* ZamtaBuildTreeDir(const char* relative)
{
    return Under(ZAMTA_BINARY_DIR, relative);
}
