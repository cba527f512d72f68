/*
 * Offers two families of file calls: plain ones that hand a name to the system, and Below ones
 * that confine a relative name to a root folder. The usual Below path tidies the text, opens the
 * root, corrects letter case and opens through Root::open, where the kernel or a path check
 * confines the walk. Calls that change an entry work on its opened parent folder and its last
 * component. errno carries the reason for a failure, so cleanup code saves it around close().
 */
#include "Os/OsFile.h"

#include "Os/OsRandom.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdlib.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Times keep whole seconds. ownerWritable reads the owner's permission bit, which does not tell
// whether this process may write.
void FillStatus(const struct stat& st, OsFileStatus* status)
{
    status->size = static_cast<u64>(st.st_size);
    status->isDirectory = S_ISDIR(st.st_mode);
    status->isRegularFile = S_ISREG(st.st_mode);
    status->ownerWritable = (st.st_mode & S_IWUSR) != 0;
    status->modificationTime = st.st_mtim.tv_sec;
    status->changeTime = st.st_ctim.tv_sec;
    status->accessTime = st.st_atim.tv_sec;
}

// lstat does not follow a final link, so a dangling link counts as existing. Any failure, such as
// a folder that may not be searched, counts as absent.
bool Exists(const char* name)
{
    struct stat st;
    return lstat(name, &st) == 0;
}

}  // namespace

int OsFileStat(const char* name, OsFileStatus* status)
{
    struct stat st;
    if (stat(name, &st) != 0)
        return -1;
    FillStatus(st, status);
    return 0;
}

int OsFileSetTimes(const char* name, s64 accessTime, s64 modificationTime)
{
    struct timespec times[2];
    times[0].tv_sec = accessTime;
    times[0].tv_nsec = 0;
    times[1].tv_sec = modificationTime;
    times[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, name, times, 0) == 0 ? 0 : -1;
}

int OsFileRename(const char* from, const char* to)
{
    return rename(from, to) == 0 ? 0 : -1;
}

int OsFileCopy(const char* from, const char* to)
{
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return -1;
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
        close(in);
        errno = e;
        return -1;
    }
    // A new file gets the source's permission bits less the umask; an existing one is emptied and
    // keeps its own.
    const int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        const int e = errno;
        close(in);
        errno = e;
        return -1;
    }
    char buf[65536];
    int result = 0;
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result = -1;
            break;
        }
        if (n == 0)
            break;
        const char* p = buf;
        // write() may take fewer bytes than asked: if 40000 of 65536 go out, the loop continues
        // with the remaining 25536.
        while (n > 0) {
            const ssize_t w = write(out, p, static_cast<size_t>(n));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                result = -1;
                break;
            }
            p += w;
            n -= w;
        }
        if (result != 0)
            break;
    }
    // Saved here because both close() calls can overwrite the error of a failed read or write.
    const int e = errno;
    close(in);
    // Some file systems report a failed write as late as close(), so this also fails the copy.
    if (close(out) != 0 && result == 0)
        return -1;
    errno = e;
    return result;
}

int OsFileMakeDirectory(const char* name)
{
    return mkdir(name, 0777) == 0 ? 0 : -1;
}

int OsFileRemoveDirectory(const char* name)
{
    return rmdir(name) == 0 ? 0 : -1;
}

int OsFileUnlink(const char* name)
{
    return unlink(name) == 0 ? 0 : -1;
}

int OsFileChangeDirectory(const char* name)
{
    return chdir(name) == 0 ? 0 : -1;
}

char* OsFileGetCwd(char* buffer, size_t size)
{
    return getcwd(buffer, size);
}

int OsFileCreateUnique(char* nameTemplate)
{
    // Replaces the trailing XXXXXX in the caller's buffer, which must be writable. The empty file
    // stays behind to hold the name.
    const int fd = mkostemp(nameTemplate, O_CLOEXEC);  // O_EXCL, mode 0600
    if (fd < 0)
        return -1;
    close(fd);
    return 0;
}

FILE* OsFileOpen(const char* name, const char* mode)
{
    char m[40];
    // The mode may have 38 characters at most, leaving room for the added 'e' and the terminator.
    // A longer one is refused instead of cut.
    const size_t n = strnlen(mode, sizeof m - 2);
    if (mode[n] != 0) {
        errno = EINVAL;
        return nullptr;
    }
    std::memcpy(m, mode, n);
    // glibc reads 'e' as close-on-exec, so "rb" becomes "rbe".
    m[n] = 'e';
    m[n + 1] = 0;
    return fopen(name, m);
}

// Corrects the name in out from left to right, one component at a time. Replacements have the same
// length, so positions stay valid. A component without a match ends the search and leaves the rest
// as written, still with true; false means that out is too small.
bool OsFileResolveNoCase(const char* name, char* out, size_t size)
{
    const size_t len = std::strlen(name);
    if (len >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(out, name, len + 1);
    if (len == 0 || Exists(out))
        return true;
    size_t start = 0;
    while (start < len) {
        while (start < len && out[start] == '/')
            ++start;
        size_t end = start;
        while (end < len && out[end] != '/')
            ++end;
        if (end == start)
            break;
        const char saved = out[end];
        // Cuts the name after this component to test the path so far, then puts the character
        // back.
        out[end] = 0;
        const bool exists = Exists(out);
        out[end] = saved;
        if (!exists) {
            const size_t compLen = end - start;
            char folder[4096];
            // The first component of a relative name is looked up in the current folder. Otherwise
            // the folder is the already corrected part with its slash: for "data/Foo.txt", start
            // is 5 and the folder "data/".
            if (start == 0) {
                folder[0] = '.';
                folder[1] = 0;
            } else {
                if (start >= sizeof folder)
                    return true;
                std::memcpy(folder, out, start);
                folder[start] = 0;
            }
            DIR* dir = opendir(folder);
            if (!dir)
                return true;
            char best[256];
            bool found = false;
            while (struct dirent* e = readdir(dir)) {
                if (std::strlen(e->d_name) != compLen || strncasecmp(e->d_name, out + start, compLen) != 0)
                    continue;
                // Taking the smallest match in byte order makes the result independent of
                // directory order: for "readme", "README" wins over "Readme".
                if (!found || std::strcmp(e->d_name, best) < 0) {
                    std::memcpy(best, e->d_name, compLen + 1);
                    found = true;
                }
            }
            closedir(dir);
            if (!found)
                return true;
            std::memcpy(out + start, best, compLen);
        }
        start = end;
    }
    return true;
}

// Owns the DIR stream; OsDirectoryClose releases both.
struct OsDirectory
{
    DIR* dir;
};

OsDirectory* OsDirectoryOpen(const char* name)
{
    DIR* dir = opendir(name);
    if (!dir)
        return nullptr;
    return new OsDirectory{dir};
}

const char* OsDirectoryRead(OsDirectory* d, OsFileStatus* status)
{
    // readdir returns null both at the end and on an error; a cleared errno lets the caller tell
    // them apart.
    errno = 0;
    struct dirent* e = readdir(d->dir);
    if (!e)
        return nullptr;
    if (status) {
        struct stat st;
        // The first call follows a link; the second describes the link itself when its target
        // cannot be reached. If both fail, the status is zeroed and the name still returned.
        if (fstatat(dirfd(d->dir), e->d_name, &st, 0) == 0 ||
            fstatat(dirfd(d->dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            FillStatus(st, status);
        else
            std::memset(status, 0, sizeof *status);
    }
    // The name lies in the stream's own storage and lasts until the next read or close.
    return e->d_name;
}

void OsDirectoryClose(OsDirectory* d)
{
    if (!d)
        return;
    closedir(d->dir);
    delete d;
}

// --- Names below a root ----------------------------------------------------------------------

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The rule's checks of the text, then the tidy form: '/' between components, no empty or "."
// component. False (errno EXDEV, or ENAMETOOLONG) when refused.
bool TidyBelow(const char* name, size_t length, std::string* tidy)
{
    if (name == nullptr || !OsFileNameStaysBelow(name, length)) {
        // The kernel gives the same code for a walk that leaves the root, so callers can test one
        // value.
        errno = EXDEV;
        return false;
    }
    if (length >= OsFileNameMax) {
        errno = ENAMETOOLONG;
        return false;
    }
    tidy->clear();
    size_t start = 0;
    // The pass at i == length ends the last component. The name a\.//b/ becomes a/b, and "."
    // becomes empty, which stands for the root itself.
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && !IsSeparator(name[i]))
            continue;
        const size_t n = i - start;
        if (n > 0 && !(n == 1 && name[start] == '.')) {
            if (!tidy->empty())
                *tidy += '/';
            tidy->append(name + start, n);
        }
        start = i + 1;
    }
    return true;
}

const char* RootOrCurrent(const char* root) { return *root ? root : "."; }

// Resolves the root and the name to absolute paths without links and compares them. A name that
// does not exist yet is shortened until some part resolves: root/a/new/x is tried as root/a/new,
// then root/a.
bool ResolvesBelowByPath(const char* root, const char* relative)
{
    char base[PATH_MAX];
    if (!realpath(RootOrCurrent(root), base))
        return false;
    std::string name = std::string(RootOrCurrent(root)) + "/" + relative;
    char resolved[PATH_MAX];
    // The deepest part of the name that exists decides; missing entries below it add no link.
    while (!realpath(name.c_str(), resolved)) {
        struct stat st;
        if (errno == ELOOP || lstat(name.c_str(), &st) == 0)
            return false;  // a loop, or an entry that cannot be resolved: a dangling link
        const size_t slash = name.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return false;
        name.resize(slash);
    }
    const size_t n = std::strlen(base);
    if (std::strncmp(resolved, base, n) != 0)
        return false;
    // The character after the prefix must end a component, or /srv/data2 would pass as below
    // /srv/data. A base of "/" already ends in its slash and needs its own case.
    return resolved[n] == 0 || resolved[n] == '/' || (n == 1 && base[0] == '/');
}

// These codes can mean that openat2 is unavailable or does not know the request, as ENOSYS does on
// older kernels and EPERM under a system-call filter. Root::open then turns to the path check.
bool KernelCannotConfine(int error) { return error == ENOSYS || error == EPERM || error == E2BIG || error == EINVAL; }

// A root opened once for the calls of one operation.
class Root
{
public:
    // Keeps the pointer, not a copy, so the string must outlive the object. Null and "" both mean
    // the current folder.
    explicit Root(const char* root) : path_(root ? root : "")
    {
        // An O_PATH descriptor needs no read permission on the folder and serves as the start of
        // later walks. A failure is remembered and reported by open().
        fd_ = ::open(RootOrCurrent(path_), O_PATH | O_DIRECTORY | O_CLOEXEC);
        openError_ = fd_ < 0 ? errno : 0;
    }
    ~Root()
    {
        if (fd_ >= 0) {
            // The destructor runs after an operation has set errno and must not disturb it.
            const int e = errno;
            close(fd_);
            errno = e;
        }
    }
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;
    bool ok() const { return fd_ >= 0; }

    // The one open below the root: the kernel keeps the whole walk, links included, beneath it.
    int open(const std::string& tidy, int flags, unsigned mode, bool useOpenat2 = true) const
    {
        if (fd_ < 0) {
            errno = openError_;  // a root that cannot be opened has nothing below it
            return -1;
        }
        const char* name = tidy.empty() ? "." : tidy.c_str();
        flags |= O_CLOEXEC;
        if (useOpenat2) {
            struct open_how how;
            std::memset(&how, 0, sizeof how);
            how.flags = static_cast<u64>(flags);
            // openat2 rejects a non-zero mode without O_CREAT, and mode bits outside 07777.
            how.mode = (flags & O_CREAT) ? (mode & 07777) : 0;
            // Makes the kernel fail with EXDEV when "..", an absolute link or a link target would
            // leave the root.
            how.resolve = RESOLVE_BENEATH;
            long fd;
            do
                fd = syscall(SYS_openat2, fd_, name, &how, sizeof how);
            while (fd < 0 && errno == EINTR);
            if (fd >= 0 || !KernelCannotConfine(errno))
                return static_cast<int>(fd);
        }
        // With O_NOFOLLOW the last component is not followed: its folder must stay below.
        std::string checked = tidy;
        if (flags & O_NOFOLLOW) {
            const size_t slash = checked.rfind('/');
            checked.resize(slash == std::string::npos ? 0 : slash);
        }
        // An empty string here means that the root itself is the folder, which needs no check.
        if (!checked.empty() && !ResolvesBelowByPath(path_, checked.c_str())) {
            errno = EXDEV;
            return -1;
        }
        return openat(fd_, name, flags, mode & 07777);
    }

    // Each component that does not exist becomes an entry of its folder equal to it without
    // regard to ASCII case; the lookup stops at the first folder that cannot be opened below.
    void lookUpCase(std::string* tidy) const
    {
        if (tidy->empty())
            return;
        // A name that exists as written needs no folder listing. O_NOFOLLOW lets a link in last
        // place count as found even when its target is missing.
        const int whole = open(*tidy, O_PATH | O_NOFOLLOW, 0);
        if (whole >= 0) {
            close(whole);
            return;
        }
        // A wrong letter case shows up as ENOENT; other errors are left for the caller's own open
        // to report.
        if (errno != ENOENT)
            return;
        size_t start = 0;
        while (start < tidy->size()) {
            size_t end = tidy->find('/', start);
            if (end == std::string::npos)
                end = tidy->size();
            // Opens what precedes this component, already corrected by earlier rounds: for
            // "Maps/Town/a.dat" and start 5, that is "Maps". For start 0 it is the root.
            const int folder = open(tidy->substr(0, start == 0 ? 0 : start - 1), O_RDONLY | O_DIRECTORY, 0);
            if (folder < 0)
                return;
            const std::string component = tidy->substr(start, end - start);
            struct stat st;
            if (fstatat(folder, component.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                // On success the stream takes over the descriptor and closedir() closes it; on
                // failure it must be closed here.
                DIR* dir = fdopendir(folder);
                if (!dir) {
                    close(folder);
                    return;
                }
                std::string best;
                while (struct dirent* e = readdir(dir)) {
                    if (std::strlen(e->d_name) == component.size() &&
                        strncasecmp(e->d_name, component.c_str(), component.size()) == 0 &&
                        (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0))
                        best = e->d_name;
                }
                closedir(dir);
                if (best.empty())
                    return;
                // The match has the same length, so end still marks the slash after it.
                tidy->replace(start, end - start, best);
            } else {
                close(folder);
            }
            start = end + 1;
        }
    }

    // The folder of the last component, opened below the root, and that component.
    int parent(const std::string& tidy, std::string* leaf) const
    {
        // The root itself has no parent below the root, so calls that remove, rename or create an
        // entry refuse it.
        if (tidy.empty()) {
            errno = EINVAL;
            return -1;
        }
        const size_t slash = tidy.rfind('/');
        *leaf = slash == std::string::npos ? tidy : tidy.substr(slash + 1);
        return open(slash == std::string::npos ? std::string() : tidy.substr(0, slash), O_PATH | O_DIRECTORY, 0);
    }

private:
    const char* path_;
    int fd_ = -1;
    int openError_ = 0;
};

// The rule applied to relative: the name tidied and, below a root that opens, looked up.
bool Prepare(const Root& root, const char* relative, std::string* tidy)
{
    if (!TidyBelow(relative, relative ? std::strlen(relative) : 0, tidy))
        return false;
    // A root that did not open is no error yet: the lookup is skipped and a later open() reports
    // the stored error.
    if (root.ok())
        root.lookUpCase(tidy);
    return true;
}

int CloseKeepingErrno(int fd, int result)
{
    const int e = errno;
    close(fd);
    errno = e;
    return result;
}

}  // namespace

namespace {

// Runs op(root, name as the rule found it) for relative below root; -1 when the rule refuses it.
template <class Op>
int WithName(const char* root, const char* relative, Op op)
{
    // The root stays open while op runs and closes afterwards with errno kept.
    const Root r(root);
    std::string tidy;
    if (!Prepare(r, relative, &tidy))
        return -1;
    return op(r, tidy);
}

// Runs op(descriptor) on relative opened below root with flags; 0 or -1.
template <class Op>
int WithOpened(const char* root, const char* relative, int flags, Op op)
{
    return WithName(root, relative, [&](const Root& r, const std::string& tidy) {
        // The mode is 0, so flags must not contain O_CREAT.
        const int fd = r.open(tidy, flags, 0);
        if (fd < 0)
            return -1;
        return CloseKeepingErrno(fd, op(fd) == 0 ? 0 : -1);
    });
}

// Runs op(folder descriptor, last component) for relative below root; 0 or -1.
template <class Op>
int AtParent(const char* root, const char* relative, Op op)
{
    // op gets a folder descriptor and a single component, so the path is not walked a second time
    // and a link in last place is acted on itself.
    return WithName(root, relative, [&](const Root& r, const std::string& tidy) {
        std::string leaf;
        const int dir = r.parent(tidy, &leaf);
        if (dir < 0)
            return -1;
        return CloseKeepingErrno(dir, op(dir, leaf.c_str()) == 0 ? 0 : -1);
    });
}

}  // namespace

// Judges the text alone and touches no file. Refused are a leading separator, a colon in second
// place as in "C:x", an embedded null and a ".." component. The empty name passes.
bool OsFileNameStaysBelow(const char* name, size_t length)
{
    if (name == nullptr)
        return false;
    if (length > 0 && IsSeparator(name[0]))
        return false;
    if (length >= 2 && name[1] == ':')
        return false;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i) {
        // Later steps treat the name as a C string and would see a shorter one than was checked.
        if (i < length && name[i] == 0)
            return false;
        if (i == length || IsSeparator(name[i])) {
            // Just a component of exactly two dots is refused; "a..b" and "..." pass.
            if (i - start == 2 && name[start] == '.' && name[start + 1] == '.')
                return false;
            start = i + 1;
        }
    }
    return true;
}

// Yields the tidied, case-corrected name relative to root, without the root in front. The name
// need not exist, and where its links lead is not examined here.
bool OsFileResolveBelow(const char* root, const char* relative, char* out, size_t size)
{
    const Root r(root);
    std::string tidy;
    if (!Prepare(r, relative, &tidy))
        return false;
    if (tidy.size() + 1 > size) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(out, tidy.c_str(), tidy.size() + 1);
    return true;
}

bool OsFileResolvesBelow(const char* root, const char* relative, bool useOpenat2)
{
    const Root r(root);
    std::string tidy;
    if (!Prepare(r, relative, &tidy))
        return false;
    const int fd = r.open(tidy, O_PATH, 0, useOpenat2);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    // Failures such as ENOENT still count as below, so a name yet to be created gives true. EXDEV
    // means the walk left the root, and ELOOP that its links could not be resolved.
    return errno != EXDEV && errno != ELOOP;
}

namespace {

// The first letter sets creation and truncation, and a '+' anywhere after it gives read and write:
// "r+b" gives O_RDWR, "w" gives O_CREAT, O_TRUNC and O_WRONLY. Any other first letter, or an empty
// mode, gives -1.
int FlagsOfMode(const char* mode)
{
    int flags = 0;
    switch (mode[0]) {
    case 'r': flags = 0; break;
    case 'w': flags = O_CREAT | O_TRUNC; break;
    case 'a': flags = O_CREAT | O_APPEND; break;
    default: return -1;
    }
    const bool update = std::strchr(mode + 1, '+') != nullptr;
    return flags | (update ? O_RDWR : (mode[0] == 'r' ? O_RDONLY : O_WRONLY));
}

}  // namespace

FILE* OsFileOpenBelow(const char* root, const char* relative, const char* mode, bool useOpenat2)
{
    const int flags = mode ? FlagsOfMode(mode) : -1;
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    const Root r(root);
    std::string tidy;
    if (!Prepare(r, relative, &tidy))
        return nullptr;
    const int fd = r.open(tidy, flags, 0666, useOpenat2);
    if (fd < 0)
        return nullptr;
    // On success the stream owns the descriptor; on failure it is closed here and fdopen's error
    // kept.
    FILE* f = fdopen(fd, mode);
    if (!f)
        CloseKeepingErrno(fd, -1);
    return f;
}

int OsFdOpenBelow(const char* root, const char* relative, OsFileBelowOpen how, unsigned mode)
{
    int flags = 0;
    // Read and WriteInPlace need an existing file. The other three can create one, and mode
    // matters for them alone.
    switch (how) {
    case OsFileBelowOpen::Read: flags = O_RDONLY; break;
    case OsFileBelowOpen::WriteInPlace: flags = O_WRONLY; break;
    case OsFileBelowOpen::Append: flags = O_WRONLY | O_APPEND | O_CREAT; break;
    case OsFileBelowOpen::Replace: flags = O_WRONLY | O_TRUNC | O_CREAT; break;
    case OsFileBelowOpen::CreateNew: flags = O_WRONLY | O_CREAT | O_EXCL; break;
    }
    return WithName(root, relative, [&](const Root& r, const std::string& tidy) { return r.open(tidy, flags, mode); });
}

// Creates a new file next to the target, named after it plus the suffix: "a/save.dat" with ".tmp"
// gives "save.dat.tmp" in a. The name must already have its right letter case, as no lookup is
// done here.
int OsFdCreateBesideBelow(const char* root, const char* resolved, const char* suffix, unsigned* mode)
{
    std::string tidy;
    if (!TidyBelow(resolved, resolved ? std::strlen(resolved) : 0, &tidy))
        return -1;
    const Root r(root);
    const int target = r.open(tidy, O_PATH, 0);
    if (target >= 0) {
        struct stat st;
        // *mode is written only when the target exists and can be examined, so the caller must set
        // a default first.
        if (fstat(target, &st) == 0)
            *mode = st.st_mode & 07777;
        close(target);
    } else if (errno == EXDEV || errno == ELOOP) {
        return -1;
    }
    std::string leaf;
    const int dir = r.parent(tidy, &leaf);
    if (dir < 0)
        return -1;
    leaf += suffix ? suffix : "";
    int fd;
    // O_EXCL fails on an existing entry, even a dangling link. The file starts as 0600 whatever
    // *mode holds.
    do
        fd = openat(dir, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    return CloseKeepingErrno(dir, fd);
}

// Fills the six trailing X in the caller's buffer and creates that file, with up to 100 names
// tried. The buffer is changed even when the call fails.
int OsFdCreateUniqueBelow(const char* root, char* relativeTemplate, unsigned mode)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const size_t n = relativeTemplate ? std::strlen(relativeTemplate) : 0;
    if (n < 6 || std::strcmp(relativeTemplate + n - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char bytes[6];
        if (!OsRandomBytes(bytes, sizeof bytes))
            return -1;
        // sizeof letters includes the terminator, so the divisor is 62 and the index runs from 0
        // to 61.
        for (size_t i = 0; i < 6; ++i)
            relativeTemplate[n - 6 + i] = letters[bytes[i] % (sizeof letters - 1)];
        const int fd = OsFdOpenBelow(root, relativeTemplate, OsFileBelowOpen::CreateNew, mode);
        // A taken name leads to another try; any other error ends the search. The case lookup also
        // makes a name taken when it differs from an entry only in case.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

int OsFdPathBelow(const char* root, const char* relative)
{
    // An O_PATH descriptor can be examined or serve as a starting folder, but not read or written.
    return WithName(root, relative, [&](const Root& r, const std::string& tidy) { return r.open(tidy, O_PATH, 0); });
}

int OsFileStatBelow(const char* root, const char* relative, OsFileStatus* status, bool* isLink)
{
    return WithName(root, relative, [&](const Root& r, const std::string& tidy) {
        if (isLink)
            *isLink = false;
        // With isLink given, the first open stops at a link in last place so that it can be
        // recognised. Without it, links are followed at once.
        const int fd = r.open(tidy, O_PATH | (isLink ? O_NOFOLLOW : 0), 0);
        if (fd < 0)
            return -1;
        struct stat st;
        if (fstat(fd, &st) != 0)
            return CloseKeepingErrno(fd, -1);
        close(fd);
        if (isLink && S_ISLNK(st.st_mode)) {
            *isLink = true;
            const int target = r.open(tidy, O_PATH, 0);
            // A link that leaves the root or loops fails the call, with *isLink already true. A
            // target that is merely missing leaves st describing the link itself.
            if (target < 0 && (errno == EXDEV || errno == ELOOP))
                return -1;
            struct stat ts;
            if (target >= 0 && fstat(target, &ts) == 0)
                st = ts;
            if (target >= 0)
                close(target);
        }
        FillStatus(st, status);
        return 0;
    });
}

int OsFilePermissionsBelow(const char* root, const char* relative, unsigned* mode)
{
    return WithOpened(root, relative, O_PATH, [&](int fd) {
        struct stat st;
        if (fstat(fd, &st) != 0)
            return -1;
        *mode = st.st_mode & 07777;
        return 0;
    });
}

int OsFileMakeDirectoryBelow(const char* root, const char* relative, unsigned mode)
{
    // The umask still reduces the requested mode.
    return AtParent(root, relative, [&](int dir, const char* leaf) { return mkdirat(dir, leaf, mode & 07777); });
}

int OsFileMakeParentsBelow(const char* root, const char* relative, unsigned mode)
{
    return WithName(root, relative, [&](const Root& r, const std::string& tidy) {
        const size_t last = tidy.rfind('/');
        if (last == std::string::npos)
            return 0;
        // When the parent folder already exists, one open settles the call.
        const int existing = r.open(tidy.substr(0, last), O_PATH | O_DIRECTORY, 0);
        if (existing >= 0)
            return CloseKeepingErrno(existing, 0);
        // Makes each leading folder in turn: for "a/b/c.txt", last is 3 and the rounds make "a",
        // then "a/b". The last component is not created.
        for (size_t i = tidy.find('/'); i != std::string::npos && i <= last; i = tidy.find('/', i + 1)) {
            std::string leaf;
            const int dir = r.parent(tidy.substr(0, i), &leaf);
            if (dir < 0)
                return -1;
            const int made = mkdirat(dir, leaf.c_str(), mode & 07777);
            const int error = errno;
            close(dir);
            // EEXIST is accepted, since upper folders often exist and another process may have
            // made one meanwhile.
            if (made != 0 && error != EEXIST) {
                errno = error;
                return -1;
            }
        }
        // The folder must be one (a file or a link out of the root in its place fails here).
        const int folder = r.open(tidy.substr(0, last), O_PATH | O_DIRECTORY, 0);
        return folder < 0 ? -1 : CloseKeepingErrno(folder, 0);
    });
}

int OsFileRemoveDirectoryBelow(const char* root, const char* relative)
{
    // AT_REMOVEDIR makes the call act as rmdir, which fails for a folder that is not empty.
    return AtParent(root, relative, [](int dir, const char* leaf) { return unlinkat(dir, leaf, AT_REMOVEDIR); });
}

int OsFileUnlinkBelow(const char* root, const char* relative)
{
    return AtParent(root, relative, [](int dir, const char* leaf) { return unlinkat(dir, leaf, 0); });
}

// Removes the names in order and stops at the first failure. The result counts the removed
// entries, so a result below count is also the index of the failing name.
size_t OsFileUnlinkEachBelow(const char* root, const char* relative, const char* const* names, size_t count)
{
    size_t done = 0;
    WithName(root, relative, [&](const Root& r, const std::string& tidy) {
        const int dir = r.open(tidy, O_PATH | O_DIRECTORY, 0);
        if (dir < 0)
            return -1;
        for (; done < count; ++done) {
            const char* name = names[done];
            // These names go straight to unlinkat without the text rule, so each must be a single
            // component.
            if (!*name || std::strchr(name, '/') || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
                errno = EINVAL;
                break;
            }
            if (unlinkat(dir, name, 0) != 0)
                break;
        }
        return CloseKeepingErrno(dir, 0);
    });
    return done;
}

int OsFileRenameBelow(const char* root, const char* from, const char* to)
{
    // Opens the target's folder first and holds it while the source's folder is opened, then
    // renames between the two descriptors. The target name also goes through the case lookup.
    return AtParent(root, to, [&](int dirTo, const char* leafTo) {
        return AtParent(root, from, [&](int dir, const char* leaf) { return renameat(dir, leaf, dirTo, leafTo); });
    });
}

int OsFileSetTimesBelow(const char* root, const char* relative, s64 accessTime, s64 modificationTime)
{
    return WithOpened(root, relative, O_PATH, [&](int fd) {
        struct timespec times[2];
        times[0].tv_sec = accessTime;
        times[0].tv_nsec = 0;
        times[1].tv_sec = modificationTime;
        times[1].tv_nsec = 0;
        // AT_EMPTY_PATH applies the times to the descriptor itself; futimens would reject one
        // opened with O_PATH.
        if (utimensat(fd, "", times, AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOENT)
            return -1;
        // Kernels before AT_EMPTY_PATH for utimensat: the descriptor's own name.
        char name[64];
        // Following this link reaches the file already opened, so its name is not resolved again.
        std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
        return utimensat(AT_FDCWD, name, times, 0);
    });
}

int OsFileSyncDirectoryBelow(const char* root, const char* relative)
{
    // fsync rejects an O_PATH descriptor, so the folder is opened for reading.
    return WithOpened(root, relative, O_RDONLY | O_DIRECTORY, [](int fd) {
        int r;
        do
            r = fsync(fd);
        while (r < 0 && errno == EINTR);
        return r;
    });
}

OsDirectory* OsDirectoryOpenBelow(const char* root, const char* relative)
{
    DIR* dir = nullptr;
    WithName(root, relative, [&](const Root& r, const std::string& tidy) {
        const int fd = r.open(tidy, O_RDONLY | O_DIRECTORY, 0);
        // The stream takes over the descriptor. The result travels through dir, so the value
        // returned by the lambda is not used.
        if (fd >= 0 && !(dir = fdopendir(fd)))
            CloseKeepingErrno(fd, -1);
        return 0;
    });
    return dir ? new OsDirectory{dir} : nullptr;
}

const char* OsDirectoryReadBelow(OsDirectory* d, const char* root, const char* relative, OsFileStatus* status,
                                 bool* isLink, bool* statOk)
{
    // With a null status OsDirectoryRead skips its own stat, which would follow a link wherever it
    // leads.
    const char* name = OsDirectoryRead(d, nullptr);
    if (!name)
        return nullptr;
    *isLink = false;
    struct stat st;
    const bool dots = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
    if (!dots && fstatat(dirfd(d->dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode)) {
        FillStatus(st, status);
        *statOk = true;
        return name;
    }
    // ".", "..", a link, or an entry gone meanwhile: the rule for names below the root decides.
    const std::string below = relative && *relative ? std::string(relative) + "/" + name : std::string(name);
    *statOk = OsFileStatBelow(root, below.c_str(), status, isLink) == 0;
    // The name is returned even when *statOk is false, in which case status has not been filled
    // in. That happens for "..", which the text rule refuses.
    return name;
}
