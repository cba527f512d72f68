// The statistics text parsers: any text parses or is refused without overrunning a field, and
// whatever parses is written back into a text that parses again.
#include "SysStat/PixSysStat.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Narrow(const std::vector<WChar>& text, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += static_cast<char>(text[i]);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    // Inputs often lack the markers: put them in front half of the time.
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    if (size > 0 && (data[0] & 1))
        text = "<!-- BEGIN SYSSTAT PARSE BLOCK -->\n" + text + "\n<!-- END SYSSTAT PARSE BLOCK -->\n";
    if (size > 0 && (data[0] & 2))
        text = "<!-- BEGIN SYSPROCSTAT PARSE BLOCK -->\n" + text;

    static std::vector<WChar> out(1 << 20);

    SYSSTAT sys;
    std::memset(&sys, 0, sizeof sys);
    if (SysStatParseSysStats(text.c_str(), &sys) == 0) {
        const int n = SysStatSysStatsToText(&sys, out.data(), static_cast<int>(out.size()));
        SYSSTAT again;
        std::memset(&again, 0, sizeof again);
        if (SysStatParseSysStats(Narrow(out, n).c_str(), &again) != 0)
            std::abort();
    }

    SYSPROCSTAT proc;
    std::memset(&proc, 0, sizeof proc);
    if (SysStatParseProcStats(text.c_str(), &proc) == 0) {
        const int n = SysStatProcStatsToText(&proc, out.data(), static_cast<int>(out.size()));
        SYSPROCSTAT again;
        std::memset(&again, 0, sizeof again);
        if (SysStatParseProcStats(Narrow(out, n).c_str(), &again) != 0 ||
            again.values->size() > proc.values->size())
            std::abort();
        SysStatClearProcStats(&again);
    }
    SysStatClearProcStats(&proc);
    return 0;
}
