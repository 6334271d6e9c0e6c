// SPDX-License-Identifier: MIT

#include "instrument_world.h"

#include "fuzz_support.h"

namespace kvr::fuzz {
namespace {

// Thrown from a pass of the event poll to leave the main loop (and any
// dialog it may be in) when the run has lasted long enough.
struct RunOver {};

}  // namespace

InstrumentWorld::InstrumentWorld(const std::filesystem::path& dir)
    : clock(date_time(2024, 3, 15, 9, 5, 7)), board(), rig(board, sim::RigConfig()) {
  std::string error;
  display = make_display("headless", error);
  require(display != nullptr, "a headless display can be had");
  cmos = FileCmos::open(dir / "cmos.bin", &error);
  require(cmos != nullptr, "cmos.bin opens or is created");
  inst = std::make_unique<Instrument>(Platform{clock, *display, board, *cmos, dir, std::nullopt});
  inst->host.add_pass_hook([this] { rig.advance_to(clock.seconds_since_start()); });
  inst->host.add_pass_hook([this] {
    if (stop_after_ >= 0 && inst->host.passes() >= stop_after_) throw RunOver{};
  });
}

bool InstrumentWorld::start() { return !inst->start(); }

void InstrumentWorld::run_for(long passes) {
  stop_after_ = inst->host.passes() + passes;
  try {
    inst->run();
  } catch (const RunOver&) {
  }
  stop_after_ = -1;
  inst->shut_down();
}

}  // namespace kvr::fuzz
