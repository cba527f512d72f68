#include "AvManHost/FileServPath.h"

#include "Dob/DobConstants.h"
#include "UnicodeApi/StdlibU.h"

namespace {

bool PathSyntax(int c)
{
    return c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == '.' || c == '%';
}

bool StartsWith(const std::u16string& text, const char16_t* prefix)
{
    return text.compare(0, std::char_traits<char16_t>::length(prefix), prefix) == 0;
}

// Whether a normal path is the folder or lies below it.
bool Within(const std::u16string& path, const char16_t* folder)
{
    const size_t n = std::char_traits<char16_t>::length(folder);
    return path.compare(0, n, folder) == 0 && (path.size() == n || path[n] == u'/');
}

std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

} // namespace

bool FileServNormalPath(const WChar* command, std::u16string* normal)
{
    std::u16string text;
    for (size_t i = 0; command && command[i] && text.size() < FileServPathMax; ++i) {
        char16_t c = command[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        else if (c == u'\\')
            c = u'/';
        text.push_back(c);
    }
    normal->clear();
    bool valid = text.find(u"..") == std::u16string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] < 0x20 || text[i] == 0x7f)
            valid = false;
        if (text[i] == u'%' && i + 2 < text.size()) {
            const int hi = HexDigitValueU(text[i + 1]);
            const int lo = HexDigitValueU(text[i + 2]);
            if (hi >= 0 && lo >= 0 && PathSyntax(hi * 16 + lo))
                valid = false;
        }
    }
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(u'/', start);
        if (end == std::u16string::npos)
            end = text.size();
        const size_t n = end - start;
        if (n > 0 && !(n == 1 && text[start] == u'.'))
            *normal += u'/' + text.substr(start, n);
        start = end + 1;
    }
    if (!valid)
        *normal = text;
    return valid;
}

std::u16string FileServUrlPath(const std::u16string& path)
{
    static const char16_t hex[] = u"0123456789ABCDEF";
    std::u16string out;
    for (char16_t c : path) {
        if (c <= 0x20 || c == 0x7f || c == u'%' || c == u'+' || c == u'?' || c == u'#') {
            out += u'%';
            out += hex[(c >> 4) & 0xf];
            out += hex[c & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

bool FileServParseNumber(const std::u16string& text, u64* value)
{
    size_t i = 0;
    unsigned base = 10;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        i = 2;
    }
    if (i >= text.size())
        return false;
    u64 n = 0;
    for (; i < text.size(); ++i) {
        const int d = HexDigitValueU(text[i]);
        if (d < 0 || static_cast<unsigned>(d) >= base)
            return false;
        if (n > (~u64(0) - static_cast<u64>(d)) / base)
            return false;
        n = n * base + static_cast<u64>(d);
    }
    *value = n;
    return true;
}

u64 FileServQueryNumber(const WChar* value)
{
    u64 n = 0;
    if (!value || !FileServParseNumber(value, &n))
        return 0;
    return n;
}

bool FileServUserFolderAllowed(u64 authDoid, const std::u16string& rest, TfsReadMode readMode,
                               TfsWriteMode writeMode, u64* owner, std::string* reason)
{
    const size_t slash = rest.find(u'/');
    if (slash == std::u16string::npos || slash == 0) {
        *reason = "you need more than just a doid";
        return false;
    }
    if (!FileServParseNumber(rest.substr(0, slash), owner)) {
        *reason = "\"" + Narrow(rest) + "\" does not start with a valid doid";
        return false;
    }
    if (authDoid == DoidRoot)
        return true;
    const std::u16string after = rest.substr(slash + 1);
    const size_t baseEnd = after.find(u'/');
    if (baseEnd == std::u16string::npos || baseEnd == 0) {
        *reason = "there is no base directory";
        return false;
    }
    if (baseEnd + 1 >= after.size()) {
        *reason = "there is nothing after the base directory";
        return false;
    }
    const std::u16string base = after.substr(0, baseEnd);
    const bool writes = writeMode != TfsWriteModeNull;
    // Nobody owns a folder as the unsigned caller.
    const bool isOwner = authDoid == *owner && authDoid != DoidNull;
    if (base == u"public" || base == u"temp") {
        if (writes && !isOwner) {
            *reason = "only the owner can write to public and temp directories: " + Narrow(rest);
            return false;
        }
        return true;
    }
    if (base == u"private") {
        if (!isOwner) {
            *reason = "only the owner can access private directories: " + Narrow(rest);
            return false;
        }
        return true;
    }
    if (base == u"system") {
        if (writes) {
            *reason = "only root can write to system directories: " + Narrow(rest);
            return false;
        }
        return true;
    }
    (void)readMode;
    *reason = "a bad base directory was specified";
    return false;
}

bool FileServReadRequest(u64 authDoid, int method, const WChar* command, const FileServQueryValue& query,
                         FileServPlan* plan)
{
    *plan = FileServPlan{};
    std::u16string path;
    const bool valid = FileServNormalPath(command, &path);
    plan->path = path;

    switch (method) {
    case 1:
        plan->readMode = TfsReadModeAtomic;
        break;
    case 2:
        plan->writeMode = TfsWriteModeTruncateAndReplace;
        break;
    case 3:
        plan->writeMode = TfsWriteModeAppend;
        break;
    default:
        plan->error = u"bad request method";
        return false;
    }

    if (!valid) {
        plan->reason = "invalid path \"" + Narrow(path) + "\", .. is not allowed";
        plan->error = FileServInvalidPath;
        return false;
    }

    struct KeyOp
    {
        const char16_t* key;
        FileServOp op;
        bool forcesWrite;
    };
    static const KeyOp kOps[] = {
        {u"tfsmkdir", FileServOp::Mkdir, true},   {u"tfsrmdir", FileServOp::Rmdir, true},
        {u"tfsunlink", FileServOp::Unlink, true}, {u"tfstmpfile", FileServOp::Tmpfile, false},
        {u"tfsstat", FileServOp::Stat, false},    {u"tfslist", FileServOp::List, false},
    };
    for (const KeyOp& k : kOps) {
        const WChar* v = query ? query(k.key) : nullptr;
        if (!v)
            continue;
        plan->op = k.op;
        if (k.forcesWrite) {
            plan->readMode = TfsReadModeNull;
            plan->writeMode = TfsWriteModeTruncateAndReplace;
        }
        if (k.op == FileServOp::List)
            plan->extendedList = FileServQueryNumber(v) == 1;
        break;
    }

    const bool writes = plan->writeMode != TfsWriteModeNull;
    if (StartsWith(path, u"/resources/")) {
        if (writes && authDoid != DoidRoot) {
            plan->error = u"You are not allowed to write the resource files!";
            return false;
        }
        if (Within(path, u"/resources/system") && authDoid != DoidRoot) {
            plan->error = u"You are not allowed to read the system resource files!";
            return false;
        }
        plan->root = FileServRoot::Resources;
    } else if (StartsWith(path, u"/system/")) {
        if (writes && authDoid != DoidRoot) {
            plan->error = u"You are not allowed to write the system files!";
            return false;
        }
        plan->root = FileServRoot::Usr;
    } else if (StartsWith(path, u"/usr/")) {
        if (!FileServUserFolderAllowed(authDoid, path.substr(5), plan->readMode, plan->writeMode, &plan->ownerDoid,
                                       &plan->reason)) {
            plan->error = FileServNoPermission;
            return false;
        }
        plan->hasOwner = true;
        plan->root = FileServRoot::Usr;
    } else {
        plan->error = u"You tried to access system files!";
        return false;
    }

    if (query) {
        plan->offset = FileServQueryNumber(query(u"tfsoffset"));
        plan->requestId = FileServQueryNumber(query(u"requestid"));
        plan->downloadRate = FileServQueryNumber(query(u"downloadrate"));
        if (plan->downloadRate > FileServRateMax)
            plan->downloadRate = FileServRateMax;
        if (plan->downloadRate != 0 && plan->readMode != TfsReadModeNull)
            plan->readMode = TfsReadModeDribble;
        const WChar* cont = query(u"contread");
        const bool contTrue = cont && (FileServQueryNumber(cont) != 0 || std::u16string(cont) == u"true");
        if (contTrue && plan->readMode == TfsReadModeAtomic)
            plan->readMode = TfsReadModeContinuous;
    }
    return true;
}

bool FileServSandboxedPath(const std::u16string& command)
{
    // Only the resources are the host's own; anything else may be a user's file or an error about one.
    std::u16string path;
    return !FileServNormalPath(command.c_str(), &path) || !StartsWith(path, u"/resources/");
}
