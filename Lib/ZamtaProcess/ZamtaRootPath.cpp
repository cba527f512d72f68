/*
 * Finds, stores and hands out the root folder, and builds full paths from it. The first
 * ZamtaRootPath call without a root set takes the default one, which comes from an environment
 * variable or from a search for known folders around the current folder and the executable. The
 * stored root and the default search have separate locks, so that log output written during the
 * search can ask for the root. A root given to SetZamtaRootPath takes precedence over the default.
 */
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include "LogApi/Log.h"
#include "Os/OsFile.h"
#include "Os/OsLocalFile.h"
#include "Os/OsProcess.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaProcessApi/LocalPath.h"
#include "ZamtaCore/Lock.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace {

LogFacilityHandle sLog(u"Zamta");

struct RootPathState
{
    Lock lock{u"ZamtaRootPath"};
    bool set = false;
    WChar root[ZamtaPathUnits] = {};
};

// A process-wide state made on first use and never destroyed. It lives in static storage, so its
// address is a constant the compiler knows is never null.
template <class T>
T& LastingState()
{
    alignas(T) static unsigned char storage[sizeof(T)];
    // The language runs the initialiser of a local static once, even when several threads arrive
    // together, so T is built once; the comma expression only supplies a value to store.
    [[maybe_unused]] static const bool made = (new (storage) T, true);
    return *std::launder(reinterpret_cast<T*>(storage));
}

RootPathState& State() { return LastingState<RootPathState>(); }

bool CopyText(WChar* out, size_t size, const WChar* text)
{
    const size_t n = WcslenU(text);
    // The terminator counts, so n may be at most size - 1. On failure out is left as it was.
    if (n + 1 > size)
        return false;
    std::memcpy(out, text, (n + 1) * sizeof(WChar));
    return true;
}

// True when "<folder>/<name>" exists (the name looked up without regard to case).
bool Holds(const WChar* folder, const char* name)
{
    char folder8[LocalPathMax];
    char path[LocalPathMax];
    // A folder name that cannot be converted counts as not holding the name.
    if (!LocalPathToUtf8(folder, WcslenU(folder), folder8, sizeof folder8))
        return false;
    if (!LocalPathResolveBelow(folder8, name, path, sizeof path))
        return false;
    return LocalPathKindOf(path) != LocalPathKind::Missing;
}

bool Qualifies(const WChar* candidate, bool first)
{
    if (!Holds(candidate, "Resources"))
        return false;
    // The first candidate, the current folder, must hold all four folders; later ones need only
    // Resources.
    return !first || (Holds(candidate, "Prog") && Holds(candidate, "Tool") && Holds(candidate, "Dll"));
}

// Cuts the candidate at its last separator; false when none is left.
bool CutAtLastSeparator(WChar* candidate)
{
    const size_t n = WcslenU(candidate);
    for (size_t i = n; i-- > 0;) {
        if (candidate[i] == u'/' || candidate[i] == u'\\') {
            if (i == 0) {
                if (n == 1)
                    return false;  // already the file-system root
                // Keeps the leading separator, so "/a/b" is cut to "/a", then to "/", and the next
                // call returns false. That is what ends the search loop.
                candidate[1] = 0;
            } else {
                candidate[i] = 0;
            }
            return true;
        }
    }
    return false;
}

}  // namespace

void FindZamtaRootPath(const WChar* currentFolder, const WChar* executablePath, WChar* out, size_t size)
{
    WChar candidate[ZamtaPathUnits];
    ZLOG(sLog, 4, u"Trying to find required directories from current directory '%s'\n", currentFolder);
    bool ok = CopyText(candidate, ZamtaPathUnits, currentFolder);
    bool first = true;
    // When the current folder fails, the candidate becomes the executable's path, and the cut in
    // the same round removes the file name. Later rounds climb one folder each: "/opt/z/bin/app"
    // is tried as "/opt/z/bin", then "/opt/z". The parents of the current folder are not tried.
    while (ok && !Qualifies(candidate, first)) {
        if (first) {
            first = false;
            ok = CopyText(candidate, ZamtaPathUnits, executablePath);
        }
        ok = ok && CutAtLastSeparator(candidate);
    }
    // Also taken when a root was found but does not fit into out. The fallback needs six units
    // with its terminator.
    if (!ok || WcslenU(candidate) + 1 > size) {
        ZLOG(sLog, 4, u"Path: reverting to default \"../..\"\n");
        CopyText(out, size, u"../..");
        return;
    }
    for (WChar* p = candidate; *p; ++p)
        if (*p == u'\\')
            *p = u'/';
    WChar tested[ZamtaPathUnits + 16];
    SnprintfU(tested, ZAMTA_ARRAY_COUNT(tested), u"%s/Resources", candidate);
    ZLOG(sLog, 4, u"Path: We found %s, using %s\n", tested, candidate);
    CopyText(out, size, candidate);
}

namespace {

// The default root, found once. Its own log lines may come back here (a log sink asking for the
// root); they see an empty text until the search is done.
struct DefaultRootState
{
    Lock lock{u"ZamtaDefaultRootPath"};
    std::atomic<int> state{0};  // 0 not searched, 1 searching, 2 found
    WChar root[ZamtaPathUnits] = {};
};

DefaultRootState& DefaultRoot() { return LastingState<DefaultRootState>(); }

void SearchDefaultRoot(WChar* r)
{
    const char* env = OsGetenv("ZamtaRootPath");
    // A value that converts is used as it is, without looking for the folders. An unset, empty or
    // unconvertible one leads on to the search.
    if (env && *env && LocalPathFromUtf8(env, r, ZamtaPathUnits)) {
        ZLOG(sLog, 4, u"ZamtaRootPath = %s\n", r);
        return;
    }
    char cwd8[LocalPathMax];
    WChar cwd[ZamtaPathUnits];
    if (!(OsFileGetCwd(cwd8, sizeof cwd8) != nullptr) || !LocalPathFromUtf8(cwd8, cwd, ZamtaPathUnits))
        cwd[0] = 0;
    WChar found[ZamtaPathUnits];
    FindZamtaRootPath(cwd, ZamtaExecutableFullPath(), found, ZamtaPathUnits);
    CopyText(r, ZamtaPathUnits, found);
}

}  // namespace

const WChar* PlatformDefaultZamtaRootPath()
{
    DefaultRootState& d = DefaultRoot();
    LockHolder hold(&d.lock);
    if (d.state == 0) {
        d.state = 1;
        // The search fills a local buffer, so a call that comes back in state 1 sees the empty
        // d.root and never a half-written path.
        WChar found[ZamtaPathUnits];
        SearchDefaultRoot(found);
        CopyText(d.root, ZamtaPathUnits, found);
        d.state = 2;
    }
    return d.root;
}

const WChar* ZamtaRootPath()
{
    RootPathState& s = State();
    {
        LockHolder hold(&s.lock);
        if (s.set)
            return s.root;
    }
    // Searched without holding the root's lock, so that the search's log lines may ask for it.
    const WChar* found = PlatformDefaultZamtaRootPath();
    LockHolder hold(&s.lock);
    // Another thread or SetZamtaRootPath may have set the root during the search, and that one is
    // kept. The test for state 2 stops a call made from inside the search from storing the empty
    // text as the root.
    if (!s.set && DefaultRoot().state.load() == 2) {
        CopyText(s.root, ZamtaPathUnits, found);
        s.set = true;
    }
    // Points at the shared buffer, so a later SetZamtaRootPath changes the text behind it;
    // PartialPathToFullPath takes a copy for its own use.
    return s.root;
}

bool SetZamtaRootPath(const WChar* path)
{
    RootPathState& s = State();
    LockHolder hold(&s.lock);
    // A refused path leaves the earlier root in force.
    if (!path || WcslenU(path) + 1 > ZamtaPathUnits) {
        ZLOG(sLog, 2, u"SetZamtaRootPath: refusing a root path of more than %d units\n",
             static_cast<int>(ZamtaPathUnits - 1));
        return false;
    }
    CopyText(s.root, ZamtaPathUnits, path);
    s.set = true;
    return true;
}

const WChar* ZamtaExecutableFullPath()
{
    // Asked for once and kept for the life of the process; a failure is kept too, as an empty
    // text.
    static WChar* path = [] {
        WChar* p = new WChar[ZamtaPathUnits];
        char exe8[LocalPathMax];
        if (!OsExecutablePath(exe8, sizeof exe8) || !LocalPathFromUtf8(exe8, p, ZamtaPathUnits))
            p[0] = 0;
        return p;
    }();
    return path;
}

int ChangeToRootPath()
{
    const WChar* root = ZamtaRootPath();
    char root8[LocalPathMax];
    if (!LocalPathToUtf8(root, WcslenU(root), root8, sizeof root8))
        return ENAMETOOLONG;
    if (OsFileChangeDirectory(root8) != 0)
        return errno != 0 ? errno : EIO;
    // A relative root would mean another folder after the change. From "/a/b/c" the root "../.."
    // leads to "/a", and read again from there it would lead to "/", so the full current folder is
    // stored instead.
    if (root[0] == u'.') {
        char cwd8[LocalPathMax];
        WChar cwd[ZamtaPathUnits];
        if ((OsFileGetCwd(cwd8, sizeof cwd8) != nullptr) && LocalPathFromUtf8(cwd8, cwd, ZamtaPathUnits))
            SetZamtaRootPath(cwd);
    }
    return 0;
}

StringId PartialPathToFullPath(const StringId& relativePath)
{
    const WChar* rel = relativePath.isNull() ? u"" : relativePath.chars();
    const size_t relLength = WcslenU(rel);
    // An empty path skips the check and gives the root followed by '/'.
    if (relLength > 0 && !LocalPathNameStaysBelow(rel, relLength)) {
        ZLOG(sLog, 2, u"PartialPathToFullPath: refusing '%s': paths must stay below the root folder\n", rel);
        return StringId();
    }
    WChar root[ZamtaPathUnits];
    CopyText(root, ZamtaPathUnits, ZamtaRootPath());
    std::u16string full;
    // A relative root is put behind the current folder without folding its "..": from "/a/b" with
    // root "../..", "x" gives "/a/b/../../x".
    if (root[0] != u'/' && root[0] != u'\\') {
        char cwd8[LocalPathMax];
        WChar cwd[ZamtaPathUnits];
        if ((OsFileGetCwd(cwd8, sizeof cwd8) != nullptr) && LocalPathFromUtf8(cwd8, cwd, ZamtaPathUnits)) {
            full = cwd;
            full += u'/';
        }
    }
    full += root;
    full += u'/';
    full.append(rel, relLength);
    for (WChar& c : full)
        if (c == u'\\')
            c = u'/';
    if (full.size() + 1 > ZamtaPathUnits) {
        ZLOG(sLog, 1, u"PartialPathToFullPath: refusing a path of %d units (at most %d)\n", static_cast<int>(full.size()),
             static_cast<int>(ZamtaPathUnits - 1));
        return StringId();
    }
    return GetStringId(full.c_str(), static_cast<int>(full.size()));
}
