/*
 * Reads the whole file into memory, checks it is a 64-bit ELF file, then walks its section headers
 * to collect dynamic symbols and DT_NEEDED names. Each section's names come from the string table
 * that its sh_link points at. readAt and stringAt check every read against the file's size and
 * throw std::runtime_error instead of reading past the end.
 */
#include "ElfSymbols.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace Selvo::OFX::Harness {

namespace {

// The check uses subtraction so offset plus sizeof(T) cannot overflow: a 100-byte file read at
// offset 96 for an 8-byte T gives 4 < 8 and throws. memcpy also allows unaligned offsets.
template <class T> T readAt(const std::vector<char> &file, std::size_t offset)
{
    if (offset > file.size() || file.size() - offset < sizeof(T))
        throw std::runtime_error("truncated ELF file");
    T v;
    std::memcpy(&v, file.data() + offset, sizeof v);
    return v;
}

std::string stringAt(const std::vector<char> &file, const Elf64_Shdr &strtab, std::size_t index)
{
    if (index >= strtab.sh_size || strtab.sh_offset + strtab.sh_size > file.size())
        throw std::runtime_error("bad ELF string index");
    const char *begin = file.data() + strtab.sh_offset + index;
    const char *end = file.data() + strtab.sh_offset + strtab.sh_size;
    // The name ends at the first NUL or at the table's end, so an unterminated last string is cut
    // short, not overrun.
    return std::string(begin, std::find(begin, end, '\0'));
}

} // namespace

ElfDynamicInfo readElfDynamicInfo(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto eh = readAt<Elf64_Ehdr>(file, 0);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error("not a 64-bit ELF file: " + path);
    if (eh.e_shentsize != sizeof(Elf64_Shdr))
        throw std::runtime_error("unexpected ELF section header size");
    std::vector<Elf64_Shdr> sections;
    for (unsigned i = 0; i < eh.e_shnum; ++i)
        sections.push_back(readAt<Elf64_Shdr>(file, eh.e_shoff + std::size_t(i) * sizeof(Elf64_Shdr)));

    ElfDynamicInfo info;
    for (const Elf64_Shdr &sh : sections) {
        // A link outside the section table has no string table to resolve names with, so the
        // section is skipped.
        if (sh.sh_link >= sections.size())
            continue;
        const Elf64_Shdr &strtab = sections[sh.sh_link];
        // Sections whose entry size differs from the struct are skipped rather than misread.
        if (sh.sh_type == SHT_DYNSYM && sh.sh_entsize == sizeof(Elf64_Sym)) {
            for (std::size_t k = 0; k < sh.sh_size / sizeof(Elf64_Sym); ++k) {
                const auto sym = readAt<Elf64_Sym>(file, sh.sh_offset + k * sizeof(Elf64_Sym));
                const unsigned bind = ELF64_ST_BIND(sym.st_info);
                const unsigned type = ELF64_ST_TYPE(sym.st_info);
                const bool visible = bind == STB_GLOBAL || bind == STB_WEAK || bind == STB_GNU_UNIQUE;
                // Undefined entries are imports, and local, section and file symbols are not
                // offered to other objects.
                if (sym.st_shndx == SHN_UNDEF || !visible || type == STT_SECTION || type == STT_FILE)
                    continue;
                const std::string name = stringAt(file, strtab, sym.st_name);
                if (!name.empty())
                    info.exported.push_back(name);
            }
        } else if (sh.sh_type == SHT_DYNAMIC && sh.sh_entsize == sizeof(Elf64_Dyn)) {
            for (std::size_t k = 0; k < sh.sh_size / sizeof(Elf64_Dyn); ++k) {
                const auto dyn = readAt<Elf64_Dyn>(file, sh.sh_offset + k * sizeof(Elf64_Dyn));
                // DT_NULL ends the dynamic array; any entries after it are never read.
                if (dyn.d_tag == DT_NULL)
                    break;
                if (dyn.d_tag == DT_NEEDED)
                    info.needed.push_back(stringAt(file, strtab, dyn.d_un.d_val));
            }
        }
    }
    std::sort(info.exported.begin(), info.exported.end());
    return info;
}

} // namespace Selvo::OFX::Harness
