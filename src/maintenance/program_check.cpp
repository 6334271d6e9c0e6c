// SPDX-License-Identifier: MIT

#include "maintenance/program_check.h"

namespace kvr {
namespace {

// Parses the ELF headers of the candidate and of the running program into ElfHead, reading
// multi-byte values through field in the byte order each header declares. The two must agree on
// class, byte order and machine. The candidate's program header table must then lie within head,
// and its loadable segments within file_bytes.
constexpr uint8_t kClass32 = 1, kClass64 = 2;
constexpr uint8_t kLittleEndian = 1, kBigEndian = 2;
constexpr uint16_t kExecutable = 2, kSharedOrPie = 3;
constexpr uint32_t kLoadableSegment = 1;

// The identifying fields of an ELF header.
struct ElfHead {
  uint8_t elf_class = 0;
  uint8_t data = 0;
  uint16_t type = 0;
  uint16_t machine = 0;
  uint32_t version = 0;
  uint64_t entry = 0;
  uint64_t phoff = 0;
  uint16_t ehsize = 0;
  uint16_t phentsize = 0;
  uint16_t phnum = 0;
};

// Reads an unsigned field of `bytes` bytes at `at` in the header's order.
uint64_t field(std::span<const uint8_t> h, size_t at, size_t bytes, bool big_endian) {
  uint64_t v = 0;
  for (size_t i = 0; i < bytes; ++i) {
    // The most significant byte goes in first: little-endian 34 12 takes index 1, then 0, giving
    // 0x1234. Nothing here checks bounds, so callers must ensure at + bytes fits in h.
    const size_t k = big_endian ? i : bytes - 1 - i;
    v = v << 8 | h[at + k];
  }
  return v;
}

bool parse(std::span<const uint8_t> h, ElfHead& e) {
  if (h.size() < 52 || h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F' || h[6] != 1) return false;
  e.elf_class = h[4];
  e.data = h[5];
  if (e.elf_class != kClass32 && e.elf_class != kClass64) return false;
  if (e.data != kLittleEndian && e.data != kBigEndian) return false;
  const bool be = e.data == kBigEndian;
  const bool wide = e.elf_class == kClass64;
  if (wide && h.size() < 64) return false;
  e.type = static_cast<uint16_t>(field(h, 16, 2, be));
  e.machine = static_cast<uint16_t>(field(h, 18, 2, be));
  e.version = static_cast<uint32_t>(field(h, 20, 4, be));
  const size_t word = wide ? 8 : 4;
  e.entry = field(h, 24, word, be);
  e.phoff = field(h, 24 + word, word, be);
  // Gives 40 for the 32-bit class and 52 for the 64-bit one, so the last read ends within the 52
  // or 64 bytes required above.
  const size_t tail = 24 + 3 * word + 4;  // after entry, phoff, shoff and flags
  e.ehsize = static_cast<uint16_t>(field(h, tail, 2, be));
  e.phentsize = static_cast<uint16_t>(field(h, tail + 2, 2, be));
  e.phnum = static_cast<uint16_t>(field(h, tail + 4, 2, be));
  return true;
}

}  // namespace

bool runs_on_this_machine(std::span<const uint8_t> head, uint64_t file_bytes, std::span<const uint8_t> own_head) {
  ElfHead file, own;
  if (!parse(own_head, own) || !parse(head, file)) return false;
  if (file.elf_class != own.elf_class || file.data != own.data || file.machine != own.machine) return false;
  if (file.version != 1 || (file.type != kExecutable && file.type != kSharedOrPie) || file.entry == 0) return false;
  const uint64_t header_bytes = file.elf_class == kClass64 ? 64 : 52;
  if (file.ehsize < header_bytes || file.phnum == 0 || file.phentsize == 0) return false;
  const uint64_t entry_bytes = file.elf_class == kClass64 ? 56 : 32;
  // The minimum entry size also keeps the field reads in the loop below inside their table entry.
  if (file.phentsize < entry_bytes || file.phoff < header_bytes) return false;
  const uint64_t table_bytes = uint64_t{file.phnum} * file.phentsize;
  // Subtracting only after phoff is known to fit avoids a sum that could wrap around and pass.
  if (file.phoff > head.size() || table_bytes > head.size() - file.phoff) return false;
  // Every loadable segment inside the file: a cut-off copy is no program.
  const bool be = file.data == kBigEndian;
  for (uint16_t i = 0; i < file.phnum; ++i) {
    const size_t at = static_cast<size_t>(file.phoff + uint64_t{i} * file.phentsize);
    if (field(head, at, 4, be) != kLoadableSegment) continue;
    const bool wide = file.elf_class == kClass64;
    // The two classes order the entry differently: the file offset is at 8 or 4, the size in the
    // file at 32 or 16.
    const uint64_t offset = wide ? field(head, at + 8, 8, be) : field(head, at + 4, 4, be);
    const uint64_t bytes = wide ? field(head, at + 32, 8, be) : field(head, at + 16, 4, be);
    if (offset > file_bytes || bytes > file_bytes - offset) return false;
  }
  return true;
}

}  // namespace kvr
