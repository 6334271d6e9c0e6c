// SPDX-License-Identifier: MIT

// The progress window of the start-up history load: a framed box at
// (240, 200), 160 × 50, with the title "装载历史数据" and a percentage.
// The screen under it is saved when the window opens and restored when it
// closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/kit.h"

namespace kvr {

// "%3d%%" of trunc(1000000.0 / JS × j): the share of hole depth `JS`
// (0.00001 m) that record j stands for.
std::string load_percent_text(int32_t JS, uint32_t j);

class LoadProgress {
 public:
  explicit LoadProgress(ui::Kit& kit);
  ~LoadProgress();
  LoadProgress(const LoadProgress&) = delete;
  LoadProgress& operator=(const LoadProgress&) = delete;

  // Writes the text at text column 37, pixel row 226, black on white.
  void show(const std::string& text);

 private:
  ui::Kit& kit_;
  std::unique_ptr<ui::Block> saved_;
};

}  // namespace kvr
