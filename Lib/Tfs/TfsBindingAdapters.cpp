#include "Tfs/TfsBindingAdapters.h"

#include "Log/Log.h"
#include "Tfs/PiTfsFileSystem.h"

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

bool HasParentStep(const std::u16string& path)
{
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'/', start);
        if (end == std::u16string::npos)
            end = path.size();
        if (path.compare(start, end - start, u"..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

bool TfsScriptMayNarrowRoot(PiTfsFileSystem* fs, const WChar* path)
{
    const std::u16string root = Slashed(fs->getRoot());
    const std::u16string wanted = Slashed(path);
    bool inside = path != nullptr && !HasParentStep(wanted) && wanted.compare(0, root.size(), root) == 0;
    if (inside && !root.empty() && root.back() != u'/')
        inside = wanted.size() == root.size() || wanted[root.size()] == u'/';
    if (!inside)
        ZLOG(sLog, 2, u"script root %s refused: not inside the root %s\n", path ? path : u"(nil)", root.c_str());
    return inside;
}
