#include "files/elf_check.h"

#include "formats/byte_io.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

// The linker's name for the running executable's own ELF header: what a
// plug-in must match is what this program was built as.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((weak, visibility("hidden")));

namespace zarn {
namespace {

using header = ElfW(Ehdr);
using program_header = ElfW(Phdr);
using section_header = ElfW(Shdr);

class open_file {
  public:
    explicit open_file(const std::string &path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY))
    {
    }
    ~open_file()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    open_file(const open_file &) = delete;
    open_file &operator=(const open_file &) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Whether `count` records of `each` bytes from `offset` end within `size`,
// without the sum overflowing on the way.
bool fits(uint64_t offset, uint64_t count, uint64_t each, uint64_t size)
{
    if (offset > size)
        return false;
    return count == 0 || (each <= (size - offset) / count);
}

elf_check damaged(const char *what)
{
    return {elf_verdict::damaged, std::string("not a complete shared object: ") + what};
}

elf_check foreign(const char *what) { return {elf_verdict::foreign, what}; }

// The identification bytes a library must share with this program.
bool same_kind_as_program(const unsigned char *ident)
{
    const unsigned char own_class = sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32;
    const unsigned char own_data =
        __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    return ident[EI_CLASS] == own_class && ident[EI_DATA] == own_data &&
           ident[EI_VERSION] == EV_CURRENT;
}

elf_check check_program_headers(int fd, const header &h, uint64_t size)
{
    if (h.e_phnum == 0 || h.e_phnum == PN_XNUM)
        return damaged("it has no program headers");
    if (h.e_phentsize != sizeof(program_header))
        return damaged("its program headers are of an unknown size");
    if (!fits(h.e_phoff, h.e_phnum, sizeof(program_header), size))
        return damaged("its program headers lie past its end");
    std::vector<program_header> table(h.e_phnum);
    if (!read_fd_at(fd, h.e_phoff, table.data(), table.size() * sizeof(program_header)))
        return damaged("its program headers cannot be read");
    bool loadable = false;
    for (const program_header &p : table) {
        if (p.p_type != PT_LOAD && p.p_type != PT_DYNAMIC)
            continue;
        if (!fits(p.p_offset, 1, p.p_filesz, size))
            return damaged(p.p_type == PT_LOAD ? "a loadable segment lies past its end"
                                               : "its dynamic section lies past its end");
        if (p.p_type == PT_LOAD) {
            if (p.p_filesz > p.p_memsz)
                return damaged("a loadable segment is larger in the file than in memory");
            loadable = true;
        }
    }
    if (!loadable)
        return damaged("it has no loadable segment");
    return {elf_verdict::complete, {}};
}

// Optional for the loader, but a linker writes them last: a file cut short
// loses them first.
elf_check check_section_headers(int fd, const header &h, uint64_t size)
{
    if (h.e_shoff == 0)
        return {elf_verdict::complete, {}};
    if (h.e_shentsize != sizeof(section_header))
        return damaged("its section headers are of an unknown size");
    uint64_t count = h.e_shnum;
    if (count == 0) {
        // Past 0xff00 sections, the count is kept in the first section's size.
        section_header first;
        if (!fits(h.e_shoff, 1, sizeof first, size) ||
            !read_fd_at(fd, h.e_shoff, &first, sizeof first))
            return damaged("its section headers lie past its end");
        count = first.sh_size;
    }
    if (!fits(h.e_shoff, count, sizeof(section_header), size))
        return damaged("its section headers lie past its end");
    return {elf_verdict::complete, {}};
}

} // namespace

elf_check check_shared_object(const std::string &path)
{
    open_file file(path);
    struct stat info;
    if (!file.ok() || ::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode))
        return {elf_verdict::not_elf, {}};
    const uint64_t size = static_cast<uint64_t>(info.st_size);

    unsigned char ident[EI_NIDENT];
    if (size < SELFMAG || !read_fd_at(file.fd(), 0, ident, SELFMAG) ||
        std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return {elf_verdict::not_elf, {}};
    if (size < EI_NIDENT)
        return damaged("it ends inside its ELF header");
    if (!read_fd_at(file.fd(), 0, ident, EI_NIDENT))
        return damaged("its ELF header cannot be read");
    if (!same_kind_as_program(ident))
        return foreign("it is built for another kind of machine");
    header h;
    if (size < sizeof h || !read_fd_at(file.fd(), 0, &h, sizeof h))
        return damaged("it ends inside its ELF header");
    const uint16_t own_machine = &__ehdr_start ? __ehdr_start.e_machine : h.e_machine;
    if (h.e_machine != own_machine)
        return foreign("it is built for another kind of machine");
    if (h.e_type != ET_DYN)
        return foreign("it is no shared library");
    if (h.e_ehsize < sizeof h)
        return damaged("its ELF header is of an unknown size");
    elf_check result = check_program_headers(file.fd(), h, size);
    if (result.verdict != elf_verdict::complete)
        return result;
    return check_section_headers(file.fd(), h, size);
}

} // namespace zarn
