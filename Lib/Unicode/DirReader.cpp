#include "Unicode/DirReader.h"

#include "Os/OsFile.h"

#include <cstring>

namespace {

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
        if (error_)
            return false;
        if (!dir_ && !ended_) {
            char plain[OsPathMax];
            char name8[OsPathMax];
            size_t n = 0;
            for (; folder_[n]; ++n) {
                if (folder_[n] > 0xFF || n + 1 >= sizeof plain) {
                    error_ = u"unable to convert directory to a multi-byte string";
                    return false;
                }
                plain[n] = folder_[n] == u'\\' ? '/' : static_cast<char>(folder_[n]);
            }
            plain[n] = 0;
            if (n == 0 || !OsFileResolveNoCase(plain, name8, sizeof name8)) {
                error_ = n == 0 ? u"unable to open directory for reading"
                                : u"unable to convert directory to a multi-byte string";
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
        SnprintfU(name, size, u"%a", entry);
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
    ~DirReader() = default;

    WChar* folder_ = nullptr;
    OsDirectory* dir_ = nullptr;
    bool ended_ = false;
    const WChar* error_ = nullptr;
};

}  // namespace

PoxDirReader* NewDirReader(const WChar* folder)
{
    return new DirReader(folder);
}
