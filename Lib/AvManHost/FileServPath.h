// The file service's reading of a request, free of any file system: the command as a normal path,
// the operation its query keys choose, the path checks and the user-folder rule (all on the normal
// path), and which root serves it.
#pragma once

#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaBase/ZamtaBase.h"

#include <functional>
#include <string>

enum class FileServOp
{
    File,
    Mkdir,
    Rmdir,
    Unlink,
    Tmpfile,
    Stat,
    List,
};

enum class FileServRoot
{
    None,
    Resources,
    Usr,
};

// Most characters of a command that are kept.
constexpr size_t FileServPathMax = 191;
// Highest download rate taken from a request or a fact, in bytes per second.
constexpr u64 FileServRateMax = 2147483647u;

inline constexpr const WChar* FileServInvalidPath = u"this is an invalid path";
inline constexpr const WChar* FileServNoPermission = u"You do not have permission for this access!";

struct FileServPlan
{
    std::u16string path;
    FileServOp op = FileServOp::File;
    // "tfslist" with the value 1.
    bool extendedList = false;
    TfsReadMode readMode = TfsReadModeNull;
    TfsWriteMode writeMode = TfsWriteModeNull;
    FileServRoot root = FileServRoot::None;
    bool hasOwner = false;
    u64 ownerDoid = 0;
    u64 offset = 0;
    u64 requestId = 0;
    u64 downloadRate = 0;
    // The answer's error text when refused (empty when admitted), and the reason for the log.
    std::u16string error;
    std::string reason;
};

// The value of a query key, or null when absent.
using FileServQueryValue = std::function<const WChar*(const WChar* key)>;

// The normal form of a command, the one every rule checks and the file opened by: at most 191
// units of it, "\" read as "/" and ASCII letters lower-cased (the local file system matches names
// without regard to ASCII case), then "/" before each component, empty and "." components dropped
// (no trailing "/"). The command arrives decoded once (by the HTTP server, or never encoded when
// made in this process) and is not decoded again; false (*normal gets the text as read) for a
// path holding "..", a control character, or an escape left in it that would spell a separator,
// a dot, "%" or a control character to anyone decoding it again.
bool FileServNormalPath(const WChar* command, std::u16string* normal);

// A normal path as the path of a URL whose server decodes it once into the same path.
std::u16string FileServUrlPath(const std::u16string& path);

// Reads a request. False (plan->error set) when it is refused.
bool FileServReadRequest(u64 authDoid, int method, const WChar* command, const FileServQueryValue& query,
                         FileServPlan* plan);

// The user-folder rule for the part after "/usr/": false with the reason when refused; *owner gets
// the doid the folder belongs to.
bool FileServUserFolderAllowed(u64 authDoid, const std::u16string& rest, TfsReadMode readMode,
                               TfsWriteMode writeMode, u64* owner, std::string* reason);

// A whole unsigned number, decimal or hexadecimal after "0x" (at most 64 bits).
bool FileServParseNumber(const std::u16string& text, u64* value);
// A query number: 0 when absent or not a whole number.
u64 FileServQueryNumber(const WChar* value);

// Whether an answer for this command (of the default service) may hold a user's file: every answer
// but one for a path below "/resources/" is sandboxed, so that it never runs as the host's own page.
bool FileServSandboxedPath(const std::u16string& command);
