// The log filter's line reader over any log file, read directly from a scratch root.
//
// Input: byte 0 the maximum (a signed byte), byte 1 flags (bit 0: from the first match; bit 1:
// search for the text of bytes 2-3; bit 2: multiply the maximum by 100), the rest the file.
//
// Must keep: the result is whole lines, each ending in a line feed; at most |maximum| + 1 of them;
// none longer than the line buffer; without the first-match switch each holds the search text
// (without regard to ASCII case).
#include "LogFilter/LogFilter.h"
#include "Os/OsEnvironment.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    static const std::string root = [] {
        char pattern[] = "/tmp/zamta-fuzz-logfilter-XXXXXX";
        Require(mkdtemp(pattern) != nullptr);
        const std::string dir = pattern;
        SetZamtaRootPath(std::u16string(dir.begin(), dir.end()).c_str());
        OsSetenv("ZAMTALOGFILE", "fuzz.log");
        return dir;
    }();
    static LogFilter* filter = [] {
        LogFilter* f = NewLogFilter();
        f->setRunMode(RunModeOperating);
        return f;
    }();
    int max = static_cast<int8_t>(data[0]);
    if (data[1] & 4)
        max *= 100;
    const bool fromFirst = data[1] & 1;
    std::string search;
    if (data[1] & 2)
        for (size_t i = 2; i < 4; ++i)
            if (data[i] != 0)
                search += static_cast<char>(data[i] & 0x7F ? data[i] & 0x7F : 'a');
    std::FILE* file = std::fopen((root + "/fuzz.log").c_str(), "wb");
    Require(file != nullptr);
    std::fwrite(data + 4, 1, size - 4, file);
    std::fclose(file);

    PixLogFilter* face = filter->logFilter();
    Require(face->setMaxLines(max));
    const std::u16string wide(search.begin(), search.end());
    Require(face->setSearchText(search.empty() ? nullptr : wide.c_str(), fromFirst));
    Require(face->startFilter(true));
    u32 length = 0;
    const char* text = face->filteredText(&length);
    Require(text != nullptr);
    const std::string out(text, length);
    Require(out.empty() || out.back() == '\n');
    size_t lines = 0;
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        Require(line.size() <= LogFilterLineMax);
        if (!fromFirst && !search.empty() && search.find('\n') == std::string::npos)
            Require(Lower(line).find(Lower(search)) != std::string::npos);
        ++lines;
        at = end + 1;
    }
    Require(static_cast<int>(lines) <= std::abs(max) + 1);
    return 0;
}
