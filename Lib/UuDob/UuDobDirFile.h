// The user-uploaded dob directory file below its root: slots of 142 bytes read and written in
// place. Names never leave the root; the file is created readable by its owner only.
#pragma once

#include "UuDob/UuDobSlot.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstdio>
#include <string>

class UuDobDirFile
{
public:
    UuDobDirFile() = default;
    ~UuDobDirFile() { close(); }
    UuDobDirFile(const UuDobDirFile&) = delete;
    UuDobDirFile& operator=(const UuDobDirFile&) = delete;

    // Opens the existing file relative (below root) for reading and writing.
    bool open(const std::string& root, const std::string& relative);
    // Makes a new empty file (and its folders, owner only) and opens it.
    bool create(const std::string& root, const std::string& relative);
    bool isOpen() const { return file_ != nullptr; }
    void close();
    // Closes and deletes the file; false when there was none open.
    bool removeFile();
    const std::string& relativeName() const { return relative_; }

    // The bytes of slot index read into slot (fewer than a slot at the end of the file).
    unsigned readSlot(u32 index, u8* slot);
    // Encodes the entry into slot index and flushes it; false (nothing written) for an entry that
    // does not fit, or when writing fails.
    bool writeSlot(u32 index, const UuDobDirEntry& entry);

    template <class Take>
    UuDobDirScan scan(Take&& take)
    {
        return scan(take, [](u32) {});
    }
    template <class Take, class Skipped>
    UuDobDirScan scan(Take&& take, Skipped&& skipped)
    {
        return UuDobScanDirectory([this](u32 index, u8* slot) { return readSlot(index, slot); }, take, skipped);
    }

private:
    std::FILE* file_ = nullptr;
    std::string root_;
    std::string relative_;
};
