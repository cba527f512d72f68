/*
 * Picks one adapter by walking the entries of the sys/class/net folder and reading three one-line
 * files from each candidate: type, ifindex and address. An entry that cannot be read or parsed is
 * passed over and does not end the search. The caller's buffer is written only when a candidate
 * passes each test, so it stays untouched when the result is false.
 */
#include "Os/OsNetAdapter.h"

#include <dirent.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool ReadLine(const std::string& path, char* out, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "re");
    if (!f) return false;
    const bool ok = std::fgets(out, static_cast<int>(size), f) != nullptr;
    std::fclose(f);
    if (ok) out[std::strcspn(out, "\n")] = '\0';
    return ok;
}

// Takes exactly six colon-separated pairs of hex digits, in either case, and nothing after them:
// "00:1a:2B:3c:4d:5e" passes, a seventh pair fails at the final terminator check. On failure out
// may be partly filled, so the caller parses into a local array.
bool ParseMac(const char* text, u8 out[6])
{
    for (int i = 0; i < 6; ++i) {
        unsigned value = 0;
        for (int j = 0; j < 2; ++j) {
            const char c = *text++;
            int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        out[i] = static_cast<u8>(value);
        if (i < 5 && *text++ != ':') return false;
    }
    return *text == '\0';
}

}  // namespace

bool OsFirstAdapterAddress(const char* root, u8 address[6])
{
    const std::string base = std::string(root ? root : "") + "/sys/class/net";
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return false;
    // readdir promises no order, so the lowest index met so far is kept and a later entry must
    // beat it.
    long bestIndex = LONG_MAX;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string folder = base + "/" + entry->d_name;
        char line[64];
        // ARPHRD_ETHER: loopback and tunnels have no Ethernet address.
        if (!ReadLine(folder + "/type", line, sizeof line) || std::strcmp(line, "1") != 0) continue;
        if (!ReadLine(folder + "/ifindex", line, sizeof line)) continue;
        char* stop = nullptr;
        const long index = std::strtol(line, &stop, 10);
        if (stop == line || *stop || index >= bestIndex) continue;
        u8 mac[6];
        if (!ReadLine(folder + "/address", line, sizeof line) || !ParseMac(line, mac)) continue;
        if ((mac[0] | mac[1] | mac[2] | mac[3] | mac[4] | mac[5]) == 0) continue;
        bestIndex = index;
        std::memcpy(address, mac, 6);
        found = true;
    }
    ::closedir(dir);
    return found;
}
