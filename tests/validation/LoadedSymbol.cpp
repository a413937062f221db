/*
 * Turns names into address ranges of code loaded in this process. One path walks the loaded
 * objects' program headers to find the dynamic loader's executable segment. The other finds a
 * loaded object by path prefix, reads its file from disk, looks the function up in the ELF symbol
 * table and adds the load base to the symbol's value. Both give an empty optional when a step
 * finds nothing.
 */
#include "LoadedSymbol.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <elf.h>
#include <link.h>

namespace vantor::test
{
namespace
{
struct LoadedObject
{
    std::string path;
    std::uintptr_t base = 0;
};

// The first object whose path starts with the prefix wins, because a non-zero return from the
// callback ends dl_iterate_phdr's walk.
std::optional<LoadedObject> findLoadedObject(const std::string& pathPrefix)
{
    struct Search
    {
        const std::string& prefix;
        std::optional<LoadedObject> found;
    } search{pathPrefix, std::nullopt};

    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data)
        {
            auto& s = *static_cast<Search*>(data);
            if (info->dlpi_name == nullptr ||
                std::strncmp(info->dlpi_name, s.prefix.c_str(), s.prefix.size()) != 0)
                return 0;
            s.found = LoadedObject{info->dlpi_name, static_cast<std::uintptr_t>(info->dlpi_addr)};
            return 1;
        },
        &search);
    return search.found;
}

template <typename T> bool readAt(const std::vector<char>& file, std::size_t offset, T& out)
{
    // The offset is tested first so that the subtraction cannot wrap. With a 100-byte file, offset
    // 90 and a 16-byte T, 10 < 16 fails the read.
    if (offset > file.size() || file.size() - offset < sizeof(T))
        return false;
    // Copied rather than cast, since the offset need not be aligned for T.
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

/** The symbol's value and size in the object file's .symtab. */
std::optional<std::pair<std::uint64_t, std::uint64_t>> findInSymbolTable(const std::vector<char>& file,
                                                                         const std::string& symbol)
{
    Elf64_Ehdr header{};
    if (!readAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64)
        return std::nullopt;
    for (unsigned i = 0; i < header.e_shnum; ++i)
    {
        Elf64_Shdr table{}, names{};
        // A symbol table's sh_link is the section index of the string table that holds its names.
        if (!readAt(file, header.e_shoff + i * sizeof(Elf64_Shdr), table) || table.sh_type != SHT_SYMTAB ||
            !readAt(file, header.e_shoff + table.sh_link * sizeof(Elf64_Shdr), names))
            continue;
        for (std::uint64_t at = table.sh_offset; at + sizeof(Elf64_Sym) <= table.sh_offset + table.sh_size;
             at += sizeof(Elf64_Sym))
        {
            Elf64_Sym entry{};
            if (!readAt(file, at, entry) || ELF64_ST_TYPE(entry.st_info) != STT_FUNC)
                continue;
            const auto nameAt = names.sh_offset + entry.st_name;
            // Comparing size() + 1 bytes includes the terminator, so a longer name that merely
            // begins with `symbol` does not match. The strict bound keeps that extra byte inside
            // the file.
            if (nameAt + symbol.size() < file.size() &&
                std::memcmp(file.data() + nameAt, symbol.c_str(), symbol.size() + 1) == 0)
                return std::make_pair(entry.st_value, entry.st_size);
        }
    }
    return std::nullopt;
}
} // namespace

std::optional<CodeRange> findDynamicLoaderCode()
{
    std::optional<CodeRange> code;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data)
        {
            if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, "/ld-linux") == nullptr)
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& segment = info->dlpi_phdr[i];
                if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0)
                {
                    // p_vaddr is relative to the object's load address, hence the sum.
                    const auto begin = static_cast<std::uintptr_t>(info->dlpi_addr + segment.p_vaddr);
                    *static_cast<std::optional<CodeRange>*>(data) = CodeRange{begin, begin + segment.p_memsz};
                    return 1;
                }
            }
            return 0;
        },
        &code);
    return code;
}

std::optional<CodeRange> findLoadedFunction(const std::string& pathPrefix, const std::string& symbol)
{
    const auto object = findLoadedObject(pathPrefix);
    if (!object)
        return std::nullopt;
    // If the file cannot be opened the vector stays empty, the header read fails and the result is
    // empty.
    std::ifstream stream(object->path, std::ios::binary);
    const std::vector<char> file{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    const auto found = findInSymbolTable(file, symbol);
    // A zero size would make a range that contains no address, so it counts as not found.
    if (!found || found->second == 0)
        return std::nullopt;
    // Base 0x7f0000000000, value 0x1200 and size 0x80 give 0x7f0000001200 up to, but excluding,
    // 0x7f0000001280.
    const auto begin = object->base + found->first;
    return CodeRange{begin, begin + found->second};
}
} // namespace vantor::test
