/*
 * Keeps a small registry in which the current user's keys live in one text file and the local
 * machine's are built from /proc/cpuinfo. Nothing is cached: a query or change maps its root and
 * path, takes the lock, loads the whole store and works on that copy, and a change writes the
 * whole store back. Lookups use lower-case names, while the names as written are kept beside them
 * for output. Because keys are held in a sorted map of full paths, the key tree is not stored as
 * such but worked out from path prefixes.
 */
#include "Os/OsRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The data holds the raw bytes: a string includes its terminating zero, and a dword is four bytes
// in the machine's own order. An empty name marks the key's default value, written as @ in the
// file.
struct Value
{
    std::string name;
    u32 type = OsRegistryTypeNone;
    std::string data;
};

struct Key
{
    std::string name;
    std::map<std::string, Value> values;  // by lower-case name
};

using Store = std::map<std::string, Key>;  // by lower-case path

// Held across load, change and save, so that two threads cannot both start from the old store and
// lose one change. It also guards the two location strings. The helpers in this namespace rely on
// the caller holding it and must not lock it themselves, since std::mutex is not recursive.
std::mutex gMutex;
std::string gStoreFolder;  // empty: the default
std::string gSystemRoot;

// Folds ASCII letters only; other bytes, UTF-8 sequences included, stay as they are. The length
// never changes, which SubkeyNames depends on. Null becomes the empty name, that is, the default
// value.
std::string Lower(const char* s)
{
    std::string out = s ? s : "";
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Folds separators: no leading or trailing backslash, no doubled ones.
std::string CanonicalPath(const char* subkey)
{
    std::string out;
    for (const char* p = subkey ? subkey : ""; *p; ++p) {
        if (*p == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += *p;
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

// The folder set by OsRegistrySetLocations wins, then XDG_CONFIG_HOME, then .config under HOME,
// then /tmp. A variable that does not hold an absolute path is passed over, so the store does not
// depend on the working directory.
std::string StoreFolder()
{
    if (!gStoreFolder.empty()) return gStoreFolder;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && config[0] == '/') base = config;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/') base = std::string(home) + "/.config";
    else base = "/tmp";
    return base + "/ZamtaWorks/Registry";
}

std::string StoreFile() { return StoreFolder() + "/HKEY_CURRENT_USER.txt"; }

std::string ReadWholeFile(const std::string& path, bool* ok)
{
    std::string text;
    *ok = false;
    FILE* f = std::fopen(path.c_str(), "rbe");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    *ok = !std::ferror(f);
    std::fclose(f);
    return text;
}

// Quoted text: backslash, quote and control bytes escaped.
void AppendQuoted(std::string* out, const std::string& s)
{
    *out += '"';
    // Unsigned, so that bytes from 0x80 up do not compare as negative and be taken for control
    // bytes. A line break becomes \x0a, which keeps each value on one line; Parse splits the text
    // into lines before it looks at quotes.
    for (unsigned char c : s) {
        if (c == '\\' || c == '"') {
            *out += '\\';
            *out += static_cast<char>(c);
        }
        else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            *out += hex;
        }
        else *out += static_cast<char>(c);
    }
    *out += '"';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text at *p; false when malformed.
bool ParseQuoted(const char** p, std::string* out)
{
    const char* s = *p;
    if (*s != '"') return false;
    ++s;
    out->clear();
    while (*s && *s != '"') {
        if (*s == '\\') {
            ++s;
            if (*s == 'x') {
                // The second digit is looked at only if the first is valid, so a text that ends
                // right after \x is not read past its terminator.
                const int h = HexDigit(s[1]), l = h < 0 ? -1 : HexDigit(s[2]);
                if (l < 0) return false;
                *out += static_cast<char>(h * 16 + l);
                s += 3;
                continue;
            }
            if (*s != '\\' && *s != '"') return false;
        }
        *out += *s++;
    }
    if (*s != '"') return false;
    *p = s + 1;
    return true;
}

// Writes dwords and ordinary strings in readable form and the rest as hex bytes with the type
// number, so that Parse gets back the same type and bytes.
std::string Serialise(const Store& store)
{
    std::string out = "; Registry of the current user. One [key] line, then name=type:value lines.\n";
    for (const auto& [path, key] : store) {
        // A key without values leaves no trace in the file, so a key disappears at the save that
        // follows the removal of its last value.
        if (key.values.empty()) continue;
        out += "\n[" + key.name + "]\n";
        for (const auto& [lower, v] : key.values) {
            if (v.name.empty()) out += '@';
            else AppendQuoted(&out, v.name);
            // Written as a number, so 255 becomes dword:000000ff whatever the byte order. Dword
            // data of another length goes to the hex form below.
            if (v.type == OsRegistryTypeDword && v.data.size() == 4) {
                u32 d;
                std::memcpy(&d, v.data.data(), 4);
                char text[24];
                std::snprintf(text, sizeof text, "=dword:%08x\n", d);
                out += text;
            }
            else if (v.type == OsRegistryTypeString && !v.data.empty() && v.data.back() == '\0' &&
                     v.data.find('\0') == v.data.size() - 1) {
                // Only a string with a single zero at its very end comes here. That zero is
                // dropped and Parse adds it back; an unterminated string or one with inner zeros
                // would not survive this, and is written as hex.
                out += "=sz:";
                AppendQuoted(&out, v.data.substr(0, v.data.size() - 1));
                out += '\n';
            }
            else {
                char head[24];
                std::snprintf(head, sizeof head, "=hex(%u):", v.type);
                out += head;
                for (size_t i = 0; i < v.data.size(); ++i) {
                    char byte[4];
                    std::snprintf(byte, sizeof byte, i ? ",%02x" : "%02x", static_cast<unsigned char>(v.data[i]));
                    out += byte;
                }
                out += '\n';
            }
        }
    }
    return out;
}

// Lines that do not parse are skipped; the rest of the store stays readable.
Store Parse(const std::string& text)
{
    Store store;
    // The key that value lines belong to. It stays valid while more keys are added, because
    // inserting into a std::map does not move its elements. Value lines before the first heading
    // have no key and are skipped.
    Key* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                // Without this, the values below a broken heading would be added to the key before
                // it.
                current = nullptr;
                continue;
            }
            const std::string name = CanonicalPath(line.substr(1, line.size() - 2).c_str());
            // Headings that differ only in case or extra backslashes share one key: their values
            // are merged and the last spelling is kept.
            Key& key = store[Lower(name.c_str())];
            key.name = name;
            current = &key;
            continue;
        }
        if (!current) continue;
        const char* p = line.c_str();
        Value v;
        if (*p == '@') ++p;
        else if (!ParseQuoted(&p, &v.name)) continue;
        if (*p++ != '=') continue;
        if (std::strncmp(p, "dword:", 6) == 0) {
            char* stop = nullptr;
            const unsigned long d = std::strtoul(p + 6, &stop, 16);
            // Rejects a missing number, text after it and values beyond 32 bits, which unsigned
            // long can hold on 64-bit systems.
            if (stop == p + 6 || *stop || d > 0xFFFFFFFFul) continue;
            const u32 d32 = static_cast<u32>(d);
            v.type = OsRegistryTypeDword;
            v.data.assign(reinterpret_cast<const char*>(&d32), 4);
        }
        else if (std::strncmp(p, "sz:", 3) == 0) {
            p += 3;
            if (!ParseQuoted(&p, &v.data) || *p) continue;
            v.type = OsRegistryTypeString;
            v.data += '\0';
        }
        else if (std::strncmp(p, "hex(", 4) == 0) {
            char* stop = nullptr;
            const unsigned long type = std::strtoul(p + 4, &stop, 10);
            if (stop == p + 4 || stop[0] != ')' || stop[1] != ':' || type > 0xFFFFFFFFul) continue;
            v.type = static_cast<u32>(type);
            p = stop + 2;
            bool ok = true;
            // Reads pairs separated by commas: "01,ff" gives two bytes, and an empty list gives a
            // value without data. A single digit or another separator drops the whole line.
            while (*p) {
                const int h = HexDigit(p[0]), l = h < 0 ? -1 : HexDigit(p[1]);
                if (l < 0) {
                    ok = false;
                    break;
                }
                v.data += static_cast<char>(h * 16 + l);
                p += 2;
                if (*p == ',') ++p;
                else if (*p) {
                    ok = false;
                    break;
                }
            }
            if (!ok) continue;
        }
        else continue;
        // When a name occurs twice in a key, the later line replaces the earlier one.
        current->values[Lower(v.name.c_str())] = v;
    }
    return store;
}

// A store file that does not exist reads as an empty store, so the first value set starts from
// nothing and creates the file.
Store LoadUserStore()
{
    bool ok;
    return Parse(ReadWholeFile(StoreFile(), &ok));
}

// Creates the folders of path, mode 0700.
void MakeFolders(const std::string& path)
{
    // For "/a/b" this makes "/a" and then "/a/b". Results are ignored because the folders usually
    // exist already; if one is really missing, creating the temporary file fails instead.
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0700);
}

// Written beside the store and renamed over it, so a reader sees the old or the new store.
int SaveUserStore(const Store& store)
{
    const std::string folder = StoreFolder();
    MakeFolders(folder);
    // Placed in the same folder because rename cannot move a file across file systems. mkostemp
    // replaces the X characters in this string with a unique suffix, so temp then holds the real
    // name.
    std::string temp = folder + "/.HKEY_CURRENT_USER.XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return OsRegistryAccessDenied;
    const std::string text = Serialise(store);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a system crash could leave the store's
    // name on an incomplete file.
    const bool written = done == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temp.c_str(), StoreFile().c_str()) != 0) {
        ::unlink(temp.c_str());
        return OsRegistryAccessDenied;
    }
    return OsRegistryOk;
}

// The hardware keys of the local machine, from /proc/cpuinfo.
Store LoadMachineStore()
{
    Store store;
    bool ok;
    const std::string root = gSystemRoot;
    const std::string text = ReadWholeFile(root + "/proc/cpuinfo", &ok);
    if (!ok) return store;
    std::map<std::string, std::string> fields;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) break;  // the first processor only
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        if (value.size() > 255) value.resize(255);
        // emplace keeps the first occurrence if a field name is repeated.
        fields.emplace(name, value);
    }
    Key key;
    key.name = "Hardware\\Description\\System\\CentralProcessor\\0";
    auto addText = [&key](const char* name, const std::string& text) {
        Value v;
        v.name = name;
        v.type = OsRegistryTypeString;
        v.data = text + '\0';
        key.values[Lower(name)] = v;
    };
    if (auto it = fields.find("cpu MHz"); it != fields.end()) {
        char* stop = nullptr;
        const double mhz = std::strtod(it->second.c_str(), &stop);
        // Rejects text without a number, and negative or too large values that would not fit in 32
        // bits; NaN fails the comparisons as well. "2399.998" is stored as 2400.
        if (stop != it->second.c_str() && mhz >= 0 && mhz < 4.0e9) {
            const u32 d = static_cast<u32>(std::lround(mhz));
            Value v;
            v.name = "~MHz";
            v.type = OsRegistryTypeDword;
            v.data.assign(reinterpret_cast<const char*>(&d), 4);
            key.values["~mhz"] = v;
        }
    }
    if (auto it = fields.find("vendor_id"); it != fields.end()) addText("VendorIdentifier", it->second);
    if (auto it = fields.find("model name"); it != fields.end()) addText("ProcessorNameString", it->second);
    // A missing field counts as "0", so the identifier keeps its full form, as in "x86 Family 6
    // Model 158 Stepping 10".
    auto field = [&fields](const char* name) {
        auto it = fields.find(name);
        return it == fields.end() ? std::string("0") : it->second;
    };
    addText("Identifier", "x86 Family " + field("cpu family") + " Model " + field("model") + " Stepping " +
                              field("stepping"));
    store[Lower(key.name.c_str())] = key;
    return store;
}

Store LoadStore(OsRegistryRoot root)
{
    if (root == OsRegistryRoot::CurrentUser) return LoadUserStore();
    if (root == OsRegistryRoot::LocalMachine) return LoadMachineStore();
    // Other roots behave as an empty store, in which only the root itself exists.
    return Store();
}

// A key exists if it is stored itself or if a stored path lies below it: storing
// software\app\window makes software\app exist too. The empty path is the root and exists in any
// store.
bool KeyExists(const Store& store, const std::string& lowerPath)
{
    if (lowerPath.empty()) return true;
    // In the sorted map all paths with this prefix stand together, starting at lower_bound, so the
    // first path without it ends the search.
    for (auto it = store.lower_bound(lowerPath); it != store.end(); ++it) {
        const std::string& path = it->first;
        if (path.compare(0, lowerPath.size(), lowerPath) != 0) break;
        // The prefix must end at a separator. software\apple does not prove that software\app
        // exists, and the search goes on, because software\app\x may come after other names that
        // share the prefix.
        if (path.size() == lowerPath.size() || path[lowerPath.size()] == '\\') return true;
    }
    return false;
}

// The classes root is the current user's "Software\Classes".
void Redirect(OsRegistryRoot* root, std::string* path)
{
    if (*root != OsRegistryRoot::ClassesRoot) return;
    *root = OsRegistryRoot::CurrentUser;
    *path = path->empty() ? std::string("Software\\Classes") : "Software\\Classes\\" + *path;
}

// Can change *root as well as the path, so callers must test the root after this call. That is how
// a write to the classes root passes the current-user check.
std::string MappedPath(OsRegistryRoot* root, const char* subkey)
{
    std::string path = CanonicalPath(subkey);
    Redirect(root, &path);
    return path;
}

// Direct subkey names (as first written) of lowerPath, by their lower-case names.
std::map<std::string, std::string> SubkeyNames(const Store& store, const std::string& lowerPath)
{
    std::map<std::string, std::string> names;
    const std::string prefix = lowerPath.empty() ? std::string() : lowerPath + '\\';
    for (auto it = store.lower_bound(prefix); it != store.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0) break;
        if (it->second.values.empty()) continue;
        const size_t end = it->first.find('\\', prefix.size());
        // Cuts out the first component after the prefix: below software, the path
        // software\app\window yields app. Several deeper paths give the same name, and emplace
        // keeps the first.
        const size_t count = (end == std::string::npos ? it->first.size() : end) - prefix.size();
        // The same offsets fit the name as written, because lower-casing keeps the length of a
        // path.
        names.emplace(it->first.substr(prefix.size(), count), it->second.name.substr(prefix.size(), count));
    }
    return names;
}

}  // namespace

// Hands out no handle; it only tells whether the key exists at the moment of the call.
int OsRegistryOpenKey(OsRegistryRoot root, const char* subkey)
{
    const std::string path = MappedPath(&root, subkey);
    std::lock_guard<std::mutex> lock(gMutex);
    const Store store = LoadStore(root);
    return KeyExists(store, Lower(path.c_str())) ? OsRegistryOk : OsRegistryNotFound;
}

int OsRegistryQueryValue(OsRegistryRoot root, const char* subkey, const char* name, u32* type, void* data, u32* size)
{
    if (!size) return OsRegistryInvalidParameter;
    const std::string path = MappedPath(&root, subkey);
    std::lock_guard<std::mutex> lock(gMutex);
    const Store store = LoadStore(root);
    const auto key = store.find(Lower(path.c_str()));
    if (key == store.end()) return OsRegistryNotFound;
    const auto value = key->second.values.find(Lower(name));
    if (value == key->second.values.end()) return OsRegistryNotFound;
    const std::string& bytes = value->second.data;
    if (type) *type = value->second.type;
    // A caller can pass null data to learn the size, then call again with a buffer. If the buffer
    // is too small, nothing is copied, but type and the needed size are set: the string "abc"
    // needs 4 bytes with its terminator.
    if (data && bytes.size() > *size) {
        *size = static_cast<u32>(bytes.size());
        return OsRegistryMoreData;
    }
    if (data) std::memcpy(data, bytes.data(), bytes.size());
    *size = static_cast<u32>(bytes.size());
    return OsRegistryOk;
}

int OsRegistrySetValue(OsRegistryRoot root, const char* subkey, const char* name, u32 type, const void* data, u32 size)
{
    const std::string path = MappedPath(&root, subkey);
    if (root != OsRegistryRoot::CurrentUser) return OsRegistryAccessDenied;
    if (size && !data) return OsRegistryInvalidParameter;
    if (path.empty()) return OsRegistryInvalidParameter;
    std::lock_guard<std::mutex> lock(gMutex);
    Store store = LoadUserStore();
    Key& key = store[Lower(path.c_str())];
    // The key keeps the spelling of its first writer, while a value takes the spelling of the
    // latest set.
    if (key.name.empty()) key.name = path;
    Value v;
    v.name = name ? name : "";
    v.type = type;
    v.data.assign(static_cast<const char*>(data), size);
    key.values[Lower(name)] = v;
    return SaveUserStore(store);
}

int OsRegistryDeleteValue(OsRegistryRoot root, const char* subkey, const char* name)
{
    const std::string path = MappedPath(&root, subkey);
    if (root != OsRegistryRoot::CurrentUser) return OsRegistryAccessDenied;
    std::lock_guard<std::mutex> lock(gMutex);
    Store store = LoadUserStore();
    const auto key = store.find(Lower(path.c_str()));
    // The name is removed within this condition; if there was nothing to remove, the file is not
    // rewritten.
    if (key == store.end() || key->second.values.erase(Lower(name)) == 0) return OsRegistryNotFound;
    return SaveUserStore(store);
}

// Subkeys are numbered in the order of their lower-case names. The store is loaded anew for each
// index, so adding or deleting keys during an enumeration shifts the numbers.
int OsRegistryEnumKey(OsRegistryRoot root, const char* subkey, u32 index, char* name, u32 size)
{
    const std::string path = MappedPath(&root, subkey);
    std::lock_guard<std::mutex> lock(gMutex);
    const Store store = LoadStore(root);
    const std::string lower = Lower(path.c_str());
    if (!KeyExists(store, lower)) return OsRegistryNotFound;
    const auto names = SubkeyNames(store, lower);
    if (index >= names.size()) return OsRegistryNoMoreItems;
    auto it = names.begin();
    std::advance(it, index);
    // The size counts the terminator, so "App" needs 4. Nothing is written when the buffer is too
    // small, and the needed size is not reported.
    if (!name || it->second.size() + 1 > size) return OsRegistryMoreData;
    std::memcpy(name, it->second.c_str(), it->second.size() + 1);
    return OsRegistryOk;
}

int OsRegistryDeleteKey(OsRegistryRoot root, const char* subkey)
{
    const std::string path = MappedPath(&root, subkey);
    if (root != OsRegistryRoot::CurrentUser) return OsRegistryAccessDenied;
    if (path.empty()) return OsRegistryInvalidParameter;
    std::lock_guard<std::mutex> lock(gMutex);
    Store store = LoadUserStore();
    const std::string lower = Lower(path.c_str());
    if (!KeyExists(store, lower)) return OsRegistryNotFound;
    // A key with subkeys is refused, so a tree has to be deleted from its leaves upwards.
    if (!SubkeyNames(store, lower).empty()) return OsRegistryAccessDenied;
    store.erase(lower);
    return SaveUserStore(store);
}

// Null restores the default store folder or an empty system root, which is the prefix put before
// /proc/cpuinfo. As no store is cached, the next call already uses the new places.
void OsRegistrySetLocations(const char* storeFolder, const char* systemRoot)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gStoreFolder = storeFolder ? storeFolder : "";
    gSystemRoot = systemRoot ? systemRoot : "";
}
