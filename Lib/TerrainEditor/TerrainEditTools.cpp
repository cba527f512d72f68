/*
 * Builds and parses session file names and starts the two Perl tools with such a name as their
 * argument. The save check waits for its tool's exit code, while the copy is started and left to
 * run.
 */
#include "TerrainEditor/TerrainEditTools.h"

#include "Popen/PixPopen.h"

#include <cstdio>
#include <vector>

namespace {

constexpr char16_t Suffix[] = u".tes2-1";

std::vector<std::string> ToolArguments(const std::string& root, const char* script, u64 id)
{
    return {"perl", root + "/../../Tool/" + script, TerrainSessionFileName(id)};
}

}  // namespace

std::string TerrainSessionFileName(u64 id)
{
    // Room enough: 20 digits at most, 7 characters of suffix and the terminator.
    char name[40];
    std::snprintf(name, sizeof name, "%llu.tes2-1", static_cast<unsigned long long>(id));
    return name;
}

// Writes id on success alone. "x_42.tes2-1" gives 42; "a_b_42.tes2-1" fails, as no digit follows
// the first '_'.
bool TerrainSessionIdFromFileName(const char16_t* name, u64* id)
{
    const char16_t* p = name;
    for (const char16_t* q = name; *q != 0; ++q)
        if (*q == u'_') {
            p = q + 1;
            break;
        }
    u64 value = 0;
    const char16_t* digits = p;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        const u64 d = u64(*p - u'0');
        // Tests before multiplying, so the value cannot wrap: 18446744073709551615 passes and
        // 18446744073709551616 is refused.
        if (value > (~0ull - d) / 10)
            return false;
        value = value * 10 + d;
    }
    if (p == digits)
        return false;
    for (const char16_t* s = Suffix; *s != 0; ++s, ++p)
        if (*p != *s)
            return false;
    if (*p != 0)
        return false;
    *id = value;
    return true;
}

bool TerrainCanSaveSession(const std::string& root, u64 id, double limitSeconds)
{
    // Only an answer of 0 refuses; a missing or broken tool must not stop saving.
    return PopenRunAndWait(ToolArguments(root, "CanSaveTerrain.pl", id), limitSeconds) != 0;
}

void TerrainCopySessionToSource(const std::string& root, u64 id)
{
    PopenRunDetached(ToolArguments(root, "CopyTerrainToSrc.pl", id));
}
