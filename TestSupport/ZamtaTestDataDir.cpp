// The folder of a test program's data, for ZAMTA_TEST_DATA_DIR. The test programs' objects name
// only the folder's place in the checkout; the checkout itself is named here alone, so that the
// compiler cache serves one checkout's test objects to another.
#include "ZamtaTestDataDir.h"

#include <mutex>
#include <set>
#include <string>

const char* ZamtaTestDataDir(const char* relative)
{
    // Made on first use, never destroyed: paths handed out stay valid until the process ends.
    static std::mutex* lock = new std::mutex;
    static std::set<std::string>* paths = new std::set<std::string>;
    std::lock_guard<std::mutex> hold(*lock);
    return paths->insert(std::string(ZAMTA_SOURCE_DIR) + "/" + relative).first->c_str();
}
