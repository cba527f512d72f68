/*
 * Lists a folder one entry per readEntry call, converting the wide path to UTF-8 for the OS layer
 * and each entry name back. The folder is opened by the first readEntry, so a bad path shows up
 * there, as false with an errorMessage, and not at creation. The end of the list is a success with
 * an empty name. The caller finishes with deleteMe.
 */
#include "UnicodeApi/DirReader.h"

#include "Os/OsFile.h"
#include "ZamtaProcessApi/LocalPath.h"

#include <cstring>

namespace {

// Edits the text in place and returns the same pointer, so the call can be nested in an argument
// list.
char* BackslashesToSlashes(char* text)
{
    for (char* p = text; *p; ++p)
        if (*p == '\\')
            *p = '/';
    return text;
}

class DirReader final : public PoxDirReader
{
public:
    explicit DirReader(const WChar* folder)
    {
        const size_t n = WcslenU(folder);
        folder_ = new WChar[n + 1];
        std::memcpy(folder_, folder, (n + 1) * sizeof(WChar));
    }

    bool readEntry(WChar* name, size_t size, StatInfo* info) override
    {
        // An error is final: later calls fail at once without trying the folder again.
        if (error_)
            return false;
        // After the end dir_ is null again; without ended_ the next call would reopen the folder
        // and start over.
        if (!dir_ && !ended_) {
            char plain[OsFileNameMax];
            char name8[OsFileNameMax];
            if (!LocalPathToUtf8(folder_, WcslenU(folder_), plain, sizeof plain) ||
                !OsFileResolveNoCase(BackslashesToSlashes(plain), name8, sizeof name8)) {
                error_ = u"unable to convert directory to a multi-byte string";
                return false;
            }
            dir_ = OsDirectoryOpen(name8);
            if (!dir_) {
                error_ = u"unable to open directory for reading";
                return false;
            }
        }
        const char* entry = nullptr;
        OsFileStatus st;
        if (dir_)
            entry = OsDirectoryRead(dir_, info ? &st : nullptr);
        if (!entry) {
            ended_ = true;
            OsDirectoryClose(dir_);
            dir_ = nullptr;
            if (size > 0)
                name[0] = 0;
            return true;
        }
        if (size > 0 && !LocalPathFromUtf8(entry, name, size)) {
            // Cut to the buffer: the characters that fit.
            WChar whole[OsFileNameMax];
            if (LocalPathFromUtf8(entry, whole, ZAMTA_ARRAY_COUNT(whole)))
                SnprintfU(name, size, u"%s", whole);
            else
                name[0] = 0;
        }
        if (info) {
            info->size = static_cast<u32>(st.size);
            info->isDirectory = st.isDirectory;
            info->isRegularFile = !st.isDirectory;
            info->modificationTime = static_cast<u32>(st.modificationTime);
            info->creationTime = static_cast<u32>(st.changeTime);
            info->accessTime = static_cast<u32>(st.accessTime);
            info->writable = st.ownerWritable;
        }
        return true;
    }

    const WChar* errorMessage() override { return error_; }

    void deleteMe() override
    {
        OsDirectoryClose(dir_);
        delete[] folder_;
        delete this;
    }

private:
    // Private, so that the object can only be destroyed through deleteMe.
    ~DirReader() = default;

    WChar* folder_ = nullptr;
    OsDirectory* dir_ = nullptr;
    bool ended_ = false;
    // Null until a failure, then a string literal, which is never freed.
    const WChar* error_ = nullptr;
};

}  // namespace

PoxDirReader* NewDirReader(const WChar* folder)
{
    return new DirReader(folder);
}
