/*
 * Names the running tool by its GNU build id, or by a hash of its file when there is none.
 * ProgramIdentity has dl_iterate_phdr call FromExecutable, which passes each note segment to
 * BuildIdIn until one yields an id.
 */
#include "batch/program_identity.h"

#include <elf.h>
#include <link.h>

#include <cstring>

#include "batch/job_stamp.h"

namespace Tavora::Tool {

namespace {

// Name and descriptor are padded to four bytes: 5 becomes 8, 4 stays 4.
constexpr std::size_t Aligned(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// The build id in one PT_NOTE segment of the loaded executable, or "".
std::string BuildIdIn(const unsigned char* notes, std::size_t size) {
    for (std::size_t at = 0; at + sizeof(ElfW(Nhdr)) <= size;) {
        ElfW(Nhdr) header;
        std::memcpy(&header, notes + at, sizeof header);
        const std::size_t name = at + sizeof header, desc = name + Aligned(header.n_namesz);
        // A note that claims to reach past the segment ends the search before its bytes are read.
        if (desc + header.n_descsz > size) break;
        if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 && std::memcmp(notes + name, "GNU", 4) == 0) {
            static const char* kDigits = "0123456789abcdef";
            std::string hex;
            for (std::size_t i = 0; i < header.n_descsz; ++i) {
                hex += kDigits[notes[desc + i] >> 4];
                hex += kDigits[notes[desc + i] & 15];
            }
            return hex;
        }
        at = desc + Aligned(header.n_descsz);
    }
    return "";
}

// dl_iterate_phdr lists the executable first.
int FromExecutable(dl_phdr_info* info, std::size_t, void* found) {
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE) continue;
        // Segment addresses are relative to where the executable was loaded, so the base is added.
        const std::string id =
            BuildIdIn(reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr), segment.p_memsz);
        if (!id.empty()) {
            *static_cast<std::string*>(found) = id;
            break;
        }
    }
    // Nonzero stops the iteration, so shared libraries and their build ids are not looked at.
    return 1;
}

}  // namespace

std::string ProgramIdentity(const std::string& program) {
    std::string id;
    dl_iterate_phdr(FromExecutable, &id);
    return id.empty() ? "sha256:" + HashFile(program) : "build-id:" + id;
}

}  // namespace Tavora::Tool
