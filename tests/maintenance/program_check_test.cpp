// SPDX-License-Identifier: MIT

// The upgrade's test of a file: a program for this machine, judged against
// the built kvr program's own header.
#include "maintenance/program_check.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "shared/le_bytes.h"
#include "support/maintenance_rig.h"

namespace kvr::test {
namespace {

// Passes the check no more than the first kProgramHeadBytes, but the file's full length, so a cut
// beyond the head shows only in the length. The min keeps the span inside shorter files, down to 0
// bytes for an empty one.
bool judged(const std::vector<uint8_t>& file, const std::vector<uint8_t>& own) {
  const size_t head = std::min(file.size(), kProgramHeadBytes);
  return runs_on_this_machine(std::span(file.data(), head), file.size(), own);
}

TEST(ProgramCheck, TakesOnlyWholeProgramsForThisMachine) {
  const std::vector<uint8_t> kvr = kvr_program();
  // Also keeps the case that moves the program headers to kProgramHeadBytes honest: that offset
  // still lies inside the file, just past the head.
  ASSERT_GT(kvr.size(), kProgramHeadBytes);
  const std::vector<uint8_t> own(kvr.begin(), kvr.begin() + 64);
  ASSERT_EQ(kvr[4], 2) << "the tests expect a 64-bit build";
  // The program header of the first loadable segment, and where the last
  // loadable byte ends (debugging sections may follow it).
  const size_t phoff = le::get_u32(kvr.data() + 32);
  size_t load = 0, loaded_end = 0;
  // Steps by 56 bytes, the size of a 64-bit ELF program header; the count is read from its low
  // byte alone, so it holds up to 255 entries.
  for (size_t i = 0, at = phoff; i < kvr[56]; ++i, at += 56) {
    if (le::get_u32(kvr.data() + at) != 1) continue;
    if (load == 0) load = at;
    // File offset plus size in the file: 0x1000 and 0x200 end at 0x1200. The largest end wins,
    // whatever the segment order; a file of exactly that length is taken, one byte less is
    // refused.
    loaded_end = std::max<size_t>(loaded_end, le::get_u32(kvr.data() + at + 8) + le::get_u32(kvr.data() + at + 32));
  }
  // With load left at 0, the last case would overwrite the ELF header instead of a segment's size.
  ASSERT_NE(load, 0u);

  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    bool taken;
  } cases[] = {
      {"the program itself", [](auto&) {}, true},
      {"one byte more at the end", [](auto& f) { f.push_back(0); }, true},
      {"a text file",
       [](auto& f) {
         f.assign({'e', 'c', 'h', 'o', ' ', 'h', 'i', '\n'});
       },
       false},
      {"an empty file", [](auto& f) { f.clear(); }, false},
      {"the header alone", [](auto& f) { f.resize(64); }, false},
      {"cut off within its last loadable segment", [loaded_end](auto& f) { f.resize(loaded_end - 1); }, false},
      {"cut off right after it", [loaded_end](auto& f) { f.resize(loaded_end); }, true},
      {"another machine", [](auto& f) { f[18] = 40, f[19] = 0; }, false},
      {"32-bit", [](auto& f) { f[4] = 1; }, false},
      {"big-endian", [](auto& f) { f[5] = 2; }, false},
      {"a relocatable object", [](auto& f) { f[16] = 1, f[17] = 0; }, false},
      {"no entry point", [](auto& f) { std::fill(f.begin() + 24, f.begin() + 32, 0); }, false},
      {"no program headers", [](auto& f) { f[56] = 0, f[57] = 0; }, false},
      {"program headers beyond the checked start",
       [](auto& f) { le::put_u32(f.data() + 32, static_cast<uint32_t>(kProgramHeadBytes)); }, false},
      {"a loadable segment past the end", [load](auto& f) { le::put_u32(f.data() + load + 32, 0x7FFFFFFF); }, false},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that changes do not add up.
    std::vector<uint8_t> file = kvr;
    c.change(file);
    EXPECT_EQ(judged(file, own), c.taken) << c.what;
  }
  EXPECT_FALSE(judged(kvr, {})) << "without the running program's header nothing is taken";
}

}  // namespace
}  // namespace kvr::test
