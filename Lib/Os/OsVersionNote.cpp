/*
 * Finds a version by walking an ELF file's section table by name and copying four numbers out of
 * the matching section. The exported function owns the descriptor; the search reads at explicit
 * offsets and bounds the counts and indexes it takes from the file before using them.
 */
#include "Os/OsVersionNote.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

bool ReadAt(int fd, u64 offset, void* out, size_t size)
{
    size_t done = 0;
    // One pread may give fewer bytes than asked, so the loop goes on; end of file before size
    // bytes is a failure.
    while (done < size) {
        const ssize_t n = ::pread(fd, static_cast<char*>(out) + done, size - done, static_cast<off_t>(offset + done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool FindNote(int fd, u32 parts[4])
{
    Elf64_Ehdr header;
    if (!ReadAt(fd, 0, &header, sizeof header)) return false;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr))
        return false;
    if (header.e_shnum == 0 || header.e_shnum > 4096 || header.e_shstrndx >= header.e_shnum) return false;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!ReadAt(fd, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) return false;
    const Elf64_Shdr& names = sections[header.e_shstrndx];
    if (names.sh_size == 0 || names.sh_size > (1u << 24)) return false;
    // The extra zero byte ends the last name even when the table does not, keeping strcmp inside
    // the buffer.
    std::vector<char> nameTable(names.sh_size + 1, '\0');
    if (!ReadAt(fd, names.sh_offset, nameTable.data(), names.sh_size)) return false;
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_name >= names.sh_size) continue;
        if (std::strcmp(&nameTable[s.sh_name], OS_VERSION_NOTE_SECTION) != 0) continue;
        // A NOBITS section has no bytes in the file to read.
        if (s.sh_type == SHT_NOBITS || s.sh_size < sizeof(OsVersionNote)) return false;
        OsVersionNote note;
        if (!ReadAt(fd, s.sh_offset, &note, sizeof note) || note.magic != OsVersionNoteMagic) return false;
        std::memcpy(parts, note.parts, sizeof note.parts);
        return true;
    }
    return false;
}

}  // namespace

bool OsReadVersionNote(const char* path, u32 parts[4])
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool found = FindNote(fd, parts);
    ::close(fd);
    return found;
}
