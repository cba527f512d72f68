/*
 * Keeps one file of fixed-size slots open and reads and writes the slots by index. open() and
 * create() close the current file, strip leading slashes and refuse a name that leaves the root;
 * create() then goes on through open(). The root and the name outlive close(), and removeFile()
 * needs them after it.
 */
#include "UuDob/UuDobDirFile.h"

#include "LogApi/Log.h"
#include "Os/OsFile.h"
#include "Os/OsFileIo.h"

static LogFacilityHandle sLog(u"UuDob");

namespace {

std::string Relative(const std::string& name)
{
    size_t start = 0;
    while (start < name.size() && name[start] == '/')
        ++start;
    return name.substr(start);
}

bool Acceptable(const std::string& relative)
{
    return !relative.empty() && OsFileNameStaysBelow(relative.c_str(), relative.size());
}

}  // namespace

bool UuDobDirFile::open(const std::string& root, const std::string& relative)
{
    close();
    const std::string name = Relative(relative);
    if (!Acceptable(name))
        return false;
    file_ = OsFileOpenBelow(root.c_str(), name.c_str(), "rb+");
    if (file_ == nullptr)
        return false;
    root_ = root;
    relative_ = name;
    return true;
}

bool UuDobDirFile::create(const std::string& root, const std::string& relative)
{
    close();
    const std::string name = Relative(relative);
    if (!Acceptable(name))
        return false;
    OsFileMakeParentsBelow(root.c_str(), name.c_str(), 0700);
    // The descriptor just makes the empty file with owner-only rights; open() then takes it for
    // reading and writing.
    const int fd = OsFdOpenBelow(root.c_str(), name.c_str(), OsFileBelowOpen::Replace, 0600);
    if (fd < 0)
        return false;
    OsFdClose(fd);
    return open(root, name);
}

void UuDobDirFile::close()
{
    if (file_ != nullptr)
        std::fclose(file_);
    file_ = nullptr;
}

bool UuDobDirFile::removeFile()
{
    if (file_ == nullptr)
        return false;
    close();
    return OsFileUnlinkBelow(root_.c_str(), relative_.c_str()) == 0;
}

unsigned UuDobDirFile::readSlot(u32 index, u8* slot)
{
    // Slot 3 starts at byte 3 * 142 = 426.
    if (file_ == nullptr || std::fseek(file_, static_cast<long>(index) * UuDobSlotSize, SEEK_SET) != 0)
        return 0;
    return static_cast<unsigned>(std::fread(slot, 1, UuDobSlotSize, file_));
}

bool UuDobDirFile::writeSlot(u32 index, const UuDobDirEntry& entry)
{
    u8 slot[UuDobSlotSize];
    if (file_ == nullptr || UuDobEncodeSlot(entry, slot) == 0)
        return false;
    // C also requires a seek between a read and a write on one stream. The flush makes a failing
    // write show here.
    if (std::fseek(file_, static_cast<long>(index) * UuDobSlotSize, SEEK_SET) != 0 ||
        std::fwrite(slot, 1, UuDobSlotSize, file_) != UuDobSlotSize || std::fflush(file_) != 0) {
        LogWrite(sLog, 2, u"UuDobDirFile: cannot write slot %u\n", index);
        return false;
    }
    return true;
}
