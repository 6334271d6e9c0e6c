// SPDX-License-Identifier: MIT

// The world the benchmarks measure in: an instrument over the embedded
// default backends (emulated board, a display, a CMOS file) in a scratch
// working directory of its own, removed afterwards.
#pragma once

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "operator/instrument.h"
#include "platform/file_cmos.h"
#include "sim/emulated_pm515.h"

namespace kvr {

struct BenchWorld {
  explicit BenchWorld(Clock& clock, const std::string& display_kind = "headless")
      : dir(std::filesystem::temp_directory_path() / ("kvr-bench-" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(dir);
    std::string error;
    display = make_display(display_kind, error);
    if (!display) display = make_display("headless", error);
    cmos = FileCmos::open(dir / "cmos.bin", &error);
    inst = std::make_unique<Instrument>(Platform{clock, *display, board, *cmos, dir, std::nullopt});
  }
  ~BenchWorld() {
    inst.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  BenchWorld(const BenchWorld&) = delete;
  BenchWorld& operator=(const BenchWorld&) = delete;

  std::filesystem::path dir;
  sim::EmulatedPm515 board;
  std::unique_ptr<Display> display;
  std::unique_ptr<CmosBytes> cmos;
  std::unique_ptr<Instrument> inst;
};

}  // namespace kvr
