// SPDX-License-Identifier: MIT

#include "support/monkey/monkey_world.h"

#include <iostream>
#include <stdexcept>

#include "platform/files.h"
#include "settings/cmos_store.h"
#include "shared/le_bytes.h"
#include "sim/demo_history.h"
#include "sim/demo_setup.h"
#include "support/run_kvr.h"

namespace kvr::monkey {
namespace {

// The clock of every world starts here; the operator may set it.
const DateTime kStart = date_time(2024, 3, 15, 9, 5, 7);

}  // namespace

// The result is 64 + 56 + 64 = 184 bytes long. The running program's header is read once and kept
// for later calls; `mark` fills the payload, so that two programs built here can be told apart by
// their bytes.
std::vector<uint8_t> small_program(uint8_t mark, bool cut) {
  constexpr size_t kHeader = 64, kSegmentEntry = 56, kPayload = 64;
  static const std::optional<std::vector<uint8_t>> head = [] {
    const auto own = running_program_file();
    return own ? read_file_prefix(*own, kHeader) : std::nullopt;
  }();
  // Byte 4 is the ELF class (2: 64-bit) and byte 5 the byte order (1: little-endian). The fixed
  // offsets and little-endian writes below fit that layout alone.
  if (!head || head->size() != kHeader || (*head)[4] != 2 || (*head)[5] != 1)
    throw std::runtime_error("the monkey's upgrade files need a 64-bit little-endian program to copy");
  std::vector<uint8_t> f(*head);
  le::put_u64(&f[32], kHeader);  // program headers right after the header
  le::put_u64(&f[40], 0);        // no section headers
  le::put_u16(&f[52], kHeader);
  le::put_u16(&f[54], kSegmentEntry);
  le::put_u16(&f[56], 1);
  le::put_u16(&f[58], 64);
  le::put_u16(&f[60], 0);
  le::put_u16(&f[62], 0);
  const size_t total = kHeader + kSegmentEntry + kPayload;
  f.resize(kHeader + kSegmentEntry, 0);
  le::put_u32(&f[kHeader], 1);      // a loadable segment
  le::put_u32(&f[kHeader + 4], 5);  // read and execute
  le::put_u64(&f[kHeader + 8], 0);  // from the file's start
  le::put_u64(&f[kHeader + 16], 0x400000);
  le::put_u64(&f[kHeader + 24], 0x400000);
  // Only the size the segment claims changes with `cut`: 184 + 4096 = 4280 bytes in a file that is
  // still 184 long.
  le::put_u64(&f[kHeader + 32], cut ? total + 4096 : total);
  le::put_u64(&f[kHeader + 40], total);
  le::put_u64(&f[kHeader + 48], 0x1000);
  f.resize(total, mark);
  return f;
}

// Members are built in the order the struct declares them, so the board exists before the rig is
// tied to it, and the temporary directory before the body writes into it.
World::World(const WorldSetup& s)
    : setup(s), clock(kStart), rig(board, [&s] {
        sim::RigConfig c;
        c.seed = s.rig_seed;
        c.start_depth_m = s.start_depth_m;
        return c;
      }()) {
  // The same seed and depth as the rig got above, so that the parameters and history on disk
  // belong to the hole this rig is drilling.
  sim::RigConfig config;
  config.seed = setup.rig_seed;
  config.start_depth_m = setup.start_depth_m;
  if (!sim::write_demo_setup(dir(), config) || !sim::write_demo_history(dir(), config))
    throw std::runtime_error("cannot write the demo instrument into " + dir().string());
  std::vector<uint8_t> cmos = sim::demo_cmos_bytes(rig.instrument_start());
  le::put_i32(&cmos[cmos_map::kPassword], setup.password);
  test::write_owner_only(dir() / "cmos.bin", cmos);
  test::write_bytes(dir() / "kvr.exe", small_program(1));
  // Made even when no upgrade is wanted: the medium is then an empty directory, not a missing one.
  std::filesystem::create_directories(medium_dir());
  if (setup.upgrade_on_medium) test::write_bytes(medium_dir() / "kvr.exe", small_program(2));

  std::string error;
  display = make_display("headless", error);
  if (!display) throw std::runtime_error(error);
  // The instrument's printer calls enter at the counting printer and go on to the scripted one,
  // which is built on the spool. The members are declared in this order as well, so the outer ones
  // are destroyed first.
  spool = std::make_unique<SpoolPrinter>(dir() / "printer.prn", std::cerr);
  scripted = std::make_unique<ScriptedPrinter>(*spool);
  printer = std::make_unique<CountingPrinter>(*scripted);
}

}  // namespace kvr::monkey
