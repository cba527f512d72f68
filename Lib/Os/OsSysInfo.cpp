#include "Os/OsSysInfo.h"

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

bool ReadFirstLine(const std::string& path, std::string* line)
{
    std::ifstream in(path);
    if (!in) return false;
    std::getline(in, *line);
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
    return true;
}

u32 ReadHexFile(const fs::path& path)
{
    std::string line;
    if (!ReadFirstLine(path.string(), &line)) return 0;
    return static_cast<u32>(std::strtoul(line.c_str(), nullptr, 16));
}

std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Mount table fields escape blanks, tabs, line breaks and backslashes as three octal digits.
std::string UnescapeMountField(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            const char* p = s.c_str() + i + 1;
            if (p[0] >= '0' && p[0] <= '3' && p[1] >= '0' && p[1] <= '7' && p[2] >= '0' && p[2] <= '7') {
                out.push_back(static_cast<char>((p[0] - '0') * 64 + (p[1] - '0') * 8 + (p[2] - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

}  // namespace

bool OsReadKernelFacts(const std::string& root, OsKernelFacts* out)
{
    if (root.empty()) {
        struct utsname u;
        if (uname(&u) != 0) return false;
        out->sysname = u.sysname;
        out->release = u.release;
        out->version = u.version;
        return true;
    }
    const std::string dir = root + "/proc/sys/kernel/";
    return ReadFirstLine(dir + "ostype", &out->sysname) && ReadFirstLine(dir + "osrelease", &out->release) &&
           ReadFirstLine(dir + "version", &out->version);
}

std::string OsReadOsReleaseValue(const std::string& root, const char* key)
{
    std::ifstream in(root + "/etc/os-release");
    if (!in) in.open(root + "/usr/lib/os-release");
    if (!in) return {};
    const std::string prefix = std::string(key) + "=";
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        std::string value = Trim(line.substr(prefix.size()));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            const char quote = value.front();
            std::string plain;
            for (size_t i = 1; i + 1 < value.size(); ++i) {
                if (quote == '"' && value[i] == '\\' && i + 2 < value.size()) ++i;
                plain.push_back(value[i]);
            }
            value = plain;
        }
        return value;
    }
    return {};
}

bool OsReadPhysicalMemory(const std::string& root, u64* bytes)
{
    if (root.empty()) {
        struct sysinfo info;
        if (sysinfo(&info) != 0) return false;
        *bytes = static_cast<u64>(info.totalram) * info.mem_unit;
        return true;
    }
    std::ifstream in(root + "/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 9, "MemTotal:") != 0) continue;
        char* end = nullptr;
        const unsigned long long kb = std::strtoull(line.c_str() + 9, &end, 10);
        if (end == line.c_str() + 9) return false;
        *bytes = static_cast<u64>(kb) * 1024u;
        return true;
    }
    return false;
}

bool OsListPciFunctions(const std::string& root, std::vector<OsPciFunction>* out, int* error)
{
    out->clear();
    std::error_code ec;
    fs::directory_iterator it(root + "/sys/bus/pci/devices", ec);
    if (ec) {
        if (error) *error = ec.value();
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path dir = it->path();
        OsPciFunction f;
        f.slot = dir.filename().string();
        f.vendor = ReadHexFile(dir / "vendor");
        f.device = ReadHexFile(dir / "device");
        f.subsystemVendor = ReadHexFile(dir / "subsystem_vendor");
        f.subsystemDevice = ReadHexFile(dir / "subsystem_device");
        f.revision = ReadHexFile(dir / "revision");
        f.classCode = ReadHexFile(dir / "class");
        out->push_back(f);
    }
    std::sort(out->begin(), out->end(), [](const OsPciFunction& a, const OsPciFunction& b) { return a.slot < b.slot; });
    if (error) *error = 0;
    return true;
}

bool OsListGraphicsCards(const std::string& root, std::vector<OsGraphicsCard>* out)
{
    out->clear();
    std::error_code ec;
    fs::directory_iterator it(root + "/sys/class/drm", ec);
    if (ec) return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name.size() <= 4 || name.compare(0, 4, "card") != 0 ||
            name.find_first_not_of("0123456789", 4) != std::string::npos)
            continue;
        OsGraphicsCard card;
        card.name = name;
        const fs::path device = it->path() / "device";
        std::error_code linkError;
        const fs::path target = fs::canonical(device, linkError);
        if (!linkError) {
            const fs::path subsystem = fs::canonical(device / "subsystem", linkError);
            const bool isPci = !linkError ? subsystem.filename() == "pci" : fs::exists(device / "vendor");
            if (isPci) card.pciSlot = target.filename().string();
            const fs::path driver = fs::canonical(device / "driver", linkError);
            if (!linkError) card.driver = driver.filename().string();
        }
        std::string line;
        card.bootVga = ReadFirstLine((device / "boot_vga").string(), &line) && line == "1";
        out->push_back(card);
    }
    std::sort(out->begin(), out->end(), [](const OsGraphicsCard& a, const OsGraphicsCard& b) {
        return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
    });
    return true;
}

bool OsListSoundCards(const std::string& root, std::vector<std::string>* out)
{
    out->clear();
    std::ifstream in(root + "/proc/asound/cards");
    if (!in) return true;
    // " 0 [PCH            ]: HDA-Intel - HDA Intel PCH" then an indented line with details.
    std::string line;
    while (std::getline(in, line)) {
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] < '0' || line[first] > '9') continue;
        const size_t bracket = line.find("]:", first);
        if (bracket == std::string::npos) continue;
        const size_t dash = line.find(" - ", bracket);
        std::string name = Trim(dash == std::string::npos ? line.substr(bracket + 2) : line.substr(dash + 3));
        out->push_back(name);
    }
    return true;
}

bool OsListFixedMounts(const std::string& root, std::vector<std::string>* out)
{
    out->clear();
    std::ifstream in(root + "/proc/mounts");
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type)) continue;
        if (device.compare(0, 5, "/dev/") != 0) continue;
        if (type == "iso9660" || type == "udf" || type == "squashfs") continue;
        out->push_back(UnescapeMountField(mountPoint));
    }
    return true;
}

bool OsKernelKeepsTimeStampCounter(const std::string& root)
{
    std::ifstream in(root + "/sys/devices/system/clocksource/clocksource0/available_clocksource");
    if (!in) return true;
    std::string name;
    while (in >> name)
        if (name == "tsc") return true;
    return false;
}

bool OsFreeBytesAvailable(const std::string& path, u64* bytes, int* error)
{
    struct statvfs st;
    if (statvfs(path.c_str(), &st) != 0) {
        if (error) *error = errno;
        return false;
    }
    *bytes = static_cast<u64>(st.f_bavail) * st.f_frsize;
    return true;
}

namespace {

std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

// Value of key in the named section of a desktop-style key file; "" when missing.
std::string KeyFileValue(const std::string& path, const char* section, const std::string& key)
{
    std::ifstream in(path);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (!line.empty() && line.front() == '[') {
            inSection = line == std::string("[") + section + "]";
            continue;
        }
        if (!inSection || line.compare(0, key.size(), key) != 0) continue;
        const std::string rest = Trim(line.substr(key.size()));
        if (rest.empty() || rest.front() != '=') continue;
        return Trim(rest.substr(1));
    }
    return {};
}

}  // namespace

bool OsReadDefaultUrlHandler(std::string* command)
{
    command->clear();
    const std::string home = EnvOr("HOME", "");
    const std::string config = EnvOr("XDG_CONFIG_HOME", home.empty() ? "" : home + "/.config");
    if (config.empty()) return false;
    std::string entry = KeyFileValue(config + "/mimeapps.list", "Default Applications", "x-scheme-handler/http");
    // A list of entries in order of preference: the first.
    entry = Trim(entry.substr(0, entry.find(';')));
    if (entry.empty()) return false;
    *command = entry;
    // The id names a file in an applications folder; nothing else.
    if (entry.find('/') != std::string::npos || entry == "." || entry == "..") return true;
    std::vector<std::string> folders = {EnvOr("XDG_DATA_HOME", home.empty() ? "" : home + "/.local/share")};
    const std::string dirs = EnvOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    for (size_t start = 0; start <= dirs.size();) {
        const size_t colon = dirs.find(':', start);
        folders.push_back(dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        const std::string path = folder + "/applications/" + entry;
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) continue;
        *command += " " + KeyFileValue(path, "Desktop Entry", "Exec");
        break;
    }
    return true;
}
