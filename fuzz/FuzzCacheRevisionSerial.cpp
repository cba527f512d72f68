// The cache-revision serial file and the server's paths: the serial reader and the check that a
// path stays below the cache root.
//
// Input: the bytes of a serial file; the same bytes widened one to one as a server path.
//
// The reading must keep: an accepted serial reads back from its decimal form; an accepted path
// begins with "/" and has no ".." component, "\" or control character.
#include "CacheRevision/CacheRevisionSerial.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    u64 serial = 0;
    if (CacheRevisionParseSerial(bytes, &serial)) {
        u64 again = 1;
        Require(CacheRevisionParseSerial(std::to_string(serial) + "\n", &again) && again == serial);
    }
    const std::u16string path(bytes.begin(), bytes.end());
    if (CacheRevisionPathBelowRoot(path)) {
        Require(!path.empty() && path[0] == u'/');
        Require(path.find(u'\\') == std::u16string::npos);
        Require(path.find(u"/../") == std::u16string::npos);
        Require(path.size() < 3 || path.compare(path.size() - 3, 3, u"/..") != 0);
        for (char16_t c : path)
            Require(c >= 0x20 && c != 0x7f);
    }
    return 0;
}
