/*
 * Parses /proc/self/maps into caller-supplied arrays, using only stack buffers and plain system
 * calls. MapsReader splits the text into lines, ParseLine turns one line into an OsMapping, and
 * the two public functions either store each mapping or merge those of one file into a module.
 * Each call opens the list anew.
 */
#include "Os/OsMappings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace {

// Reads /proc/self/maps line by line through a fixed buffer.
class MapsReader
{
public:
    MapsReader() : fd_(open("/proc/self/maps", O_RDONLY | O_CLOEXEC)) {}
    ~MapsReader()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

    // Next line without its newline; false at the end.
    bool next(char* line, size_t size)
    {
        size_t n = 0;
        for (;;) {
            if (pos_ == len_) {
                ssize_t r = read(fd_, buffer_, sizeof buffer_);
                // The end of the list and a read error are treated alike; a last line without a
                // newline is still delivered.
                if (r <= 0) {
                    line[n] = 0;
                    return n > 0;
                }
                len_ = static_cast<size_t>(r);
                pos_ = 0;
            }
            const char c = buffer_[pos_++];
            if (c == '\n') {
                line[n] = 0;
                return true;
            }
            // Characters that do not fit are dropped, but the line is read to its end, so the next
            // call starts on a fresh line.
            if (n + 1 < size)
                line[n++] = c;
        }
    }

private:
    int fd_;
    char buffer_[4096];
    size_t pos_ = 0;
    size_t len_ = 0;
};

// Leaves p on the first character that is not a lower-case hex digit: "1f-" gives 1 * 16 + 15 = 31
// and stops at the '-'.
u64 ParseHex(const char*& p)
{
    u64 v = 0;
    for (;; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9')
            v = v * 16 + static_cast<u64>(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = v * 16 + static_cast<u64>(c - 'a' + 10);
        else
            return v;
    }
}

void SkipField(const char*& p)
{
    while (*p && *p != ' ')
        ++p;
    while (*p == ' ')
        ++p;
}

bool ParseLine(const char* line, OsMapping* m)
{
    const char* p = line;
    m->begin = ParseHex(p);
    if (*p++ != '-')
        return false;
    m->end = ParseHex(p);
    while (*p == ' ')
        ++p;
    m->readable = p[0] == 'r';
    // Tested from left to right, so a line that ends early is not read past its terminator.
    m->executable = p[0] && p[1] && p[2] == 'x';
    SkipField(p);  // permissions
    m->offset = ParseHex(p);
    while (*p == ' ')
        ++p;
    SkipField(p);  // device
    SkipField(p);  // inode
    size_t n = 0;
    // The path is the last field, so spaces inside it are kept; it is cut at 239 characters.
    // Anonymous memory leaves it empty.
    for (; p[n] && n + 1 < sizeof m->path; ++n)
        m->path[n] = p[n];
    m->path[n] = 0;
    return true;
}

}  // namespace

int OsReadMappings(OsMapping* mappings, int capacity)
{
    MapsReader reader;
    if (!reader.ok())
        return -1;
    char line[512];
    int count = 0;
    // The capacity is tested first, so &mappings[count] stays inside the array. A line that does
    // not parse is overwritten by the next.
    while (count < capacity && reader.next(line, sizeof line))
        if (ParseLine(line, &mappings[count]))
            ++count;
    return count;
}

int OsReadModules(OsModule* modules, int capacity)
{
    MapsReader reader;
    if (!reader.ok())
        return -1;
    char line[512];
    OsMapping m;
    int count = 0;
    while (reader.next(line, sizeof line)) {
        // Skips anonymous memory and kernel names such as [heap] and [stack], which do not start
        // with a slash.
        if (!ParseLine(line, &m) || m.path[0] != '/')
            continue;
        // Mappings of one file are adjacent; extend the module last seen for this file.
        OsModule* found = nullptr;
        // Looks back over at most the last four modules, which keeps the search short even with
        // many modules.
        for (int i = count - 1; i >= 0 && i >= count - 4; --i)
            if (std::strcmp(modules[i].path, m.path) == 0) {
                found = &modules[i];
                break;
            }
        if (found != nullptr) {
            if (m.end > found->end)
                found->end = m.end;
            continue;
        }
        // Reading goes on when the array is full, because later lines may still extend a module
        // already stored.
        if (count == capacity)
            continue;
        OsModule& module = modules[count++];
        module.base = m.begin;
        module.end = m.end;
        std::memcpy(module.path, m.path, sizeof module.path);
    }
    return count;
}
