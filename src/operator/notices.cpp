// SPDX-License-Identifier: MIT

#include "operator/notices.h"

#include "shared/gb2312.h"

namespace kvr {
namespace {

struct Text {
  const char* title;
  const char* prompt;
};

// In the order of Notices::Kind.
constexpr Text kTexts[Notices::kKinds] = {
    {"历史数据写盘失败", "数据暂存内存 将重试"},
    {"CMOS数据写盘失败", "数据暂存内存 将重试"},
    {"井深已达上限", "井深保持在6000米"},
};

}  // namespace

Notices::Notices(ui::Kit& kit) : kit_(kit) {
  for (int k = 0; k < kKinds; ++k) texts_[k] = {gb(kTexts[k].title), gb(kTexts[k].prompt)};
}

void Notices::show(const Standing& standing) {
  bool gone = false;
  for (int k = 0; k < kKinds; ++k) gone = gone || (standing_[k] && !standing[k]);
  standing_ = standing;
  if (gone && curve_redraw) curve_redraw();
  paint();
}

void Notices::paint() {
  int place = 0;
  for (int k = 0; k < kKinds; ++k) {
    if (!standing_[k]) continue;
    if (place == 0) {
      kit_._Background = 15;
      kit_.delight_mouse();
    }
    kit_.message_box(kCol, kTop + kPitch * place++, kWidthCols, kHeight, texts_[k][0], texts_[k][1]);
  }
  if (place > 0) kit_.light_mouse();
}

}  // namespace kvr
