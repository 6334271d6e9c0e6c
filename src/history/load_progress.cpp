// SPDX-License-Identifier: MIT

#include "history/load_progress.h"

#include <cstdio>

#include "shared/gb2312.h"
#include "shared/truncate.h"

namespace kvr {
namespace {

// Formats the start-up load's percentage and draws the window for it, which lasts as long as its
// object: the constructor saves the screen and draws, show overwrites the percentage, the
// destructor restores.
constexpr int kCol = 30, kX = 240, kY = 200, kWidthCols = 20, kW = 160, kH = 50;
constexpr int kTitleBarX = 244, kTitleBarY = 204, kTitleBarW = 152, kTitleY = 208;
constexpr int kFontHeight = 16;
constexpr int kPercentCol = 37, kPercentY = 226;

}  // namespace

std::string load_percent_text(int32_t JS, uint32_t j) {
  char buf[16];
  // JS must not be 0. The quotient is a double: JS = 15000000 (150 m) and j = 1000 give 66.67, cut
  // to " 66%".
  std::snprintf(buf, sizeof buf, "%3d%%", trunc32(1000000.0 / JS * j));
  return buf;
}

LoadProgress::LoadProgress(ui::Kit& kit) : kit_(kit) {
  saved_ = kit_.getblock(kCol, kY, kWidthCols, kH);
  kit_._Box(kX, kY, kW, kH);
  kit_._Bar(kTitleBarX, kTitleBarY, kTitleBarW, (kFontHeight + 2) * kit_._Ytimes + 4, kit_._TitleBk, 0xFFFF0000u);
  // The kit writes text on _Background: the title goes on the bar's colour.
  const std::string title = gb("装载历史数据");
  // Eight pixels per byte: six characters of two bytes make 96, so at _Xtimes 1 the title starts
  // at 244 + 28 = 272, column 34.
  const int title_px = static_cast<int>(title.size()) * 8 * kit_._Xtimes;
  const uint8_t background = kit_._Background;
  kit_._Background = kit_._TitleBk;
  kit_.outxystr((kTitleBarX + (kTitleBarW - title_px) / 2) / 8, kTitleY, kit_._TitleColor, title);
  kit_._Background = background;
}

LoadProgress::~LoadProgress() {
  if (saved_) kit_.putblock(kCol, kY, kWidthCols, kH, std::move(saved_));
}

void LoadProgress::show(const std::string& text) { kit_.putxys(kPercentCol, kPercentY, 0, 15, text); }

}  // namespace kvr
