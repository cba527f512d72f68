/*
 * Decides whether a script may move the file system's root to a given path: first by comparing the
 * two paths as text, then, where the root is an existing local folder, by resolving the new path
 * on disk. Both paths are compared with forward slashes, and a refusal is logged with the path and
 * the root.
 */
#include "Tfs/TfsBindingAdapters.h"

#include "LogApi/Log.h"
#include "Os/OsFile.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "Tfs/TfsLocalName.h"
#include "ZamtaProcessApi/LocalPath.h"

#include <string>

namespace {

LogFacilityHandle sLog(u"TfsBindings");

std::u16string Slashed(const WChar* text)
{
    std::u16string s = text ? text : u"";
    for (char16_t& c : s)
        if (c == u'\\')
            c = u'/';
    return s;
}

}  // namespace

bool TfsScriptMayNarrowRoot(PiTfsFileSystem* fs, const WChar* path)
{
    const std::u16string root = Slashed(fs->getRoot());
    const std::u16string wanted = Slashed(path);
    bool inside = path != nullptr && wanted.compare(0, root.size(), root) == 0;
    std::u16string rest = inside ? wanted.substr(root.size()) : u"";
    // "/resources" is no folder of "/res".
    if (!root.empty() && root.back() != u'/' && !rest.empty() && rest[0] != u'/')
        inside = false;
    // Leaves a name relative to the root: with root "/res", the path "/res//a" gives "a". A path
    // equal to the root leaves nothing and needs no name check.
    while (!rest.empty() && rest[0] == u'/')
        rest.erase(0, 1);
    char rest8[TfsPathMax] = "";
    inside = inside && (rest.empty() || LocalPathNameBelowUtf8(rest.c_str(), rest.size(), rest8, sizeof rest8));
    // Below a local root folder the new root must not lead outside it through a link either.
    char root8[TfsPathMax];
    OsFileStatus folder;
    if (inside && rest8[0] && TfsLocalRootFromWide(root.data(), root.size(), root8, sizeof root8) && root8[0] &&
        OsFileStat(root8, &folder) == 0 && folder.isDirectory)
        inside = OsFileResolvesBelow(root8, rest8);
    if (!inside)
        ZLOG(sLog, 2, u"script root %s refused: not inside the root %s\n", path ? path : u"(nil)", root.c_str());
    return inside;
}
