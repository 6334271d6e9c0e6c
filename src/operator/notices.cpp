// SPDX-License-Identifier: MIT

#include "operator/notices.h"

#include "shared/gb2312.h"

namespace kvr {
namespace {

// Keeps the set of standing notices and stacks their boxes from the top place down. A new set
// replaces the old one whole, and every paint assigns the places afresh, so the boxes close up
// when a notice goes.
struct FixedText {
  const char* title;
  const char* prompt;
};

// In the order of Notices::Kind.
constexpr FixedText kTexts[Notices::kKinds] = {
    {"历史数据写盘失败", "数据暂存内存 将重试"},
    {"CMOS数据写盘失败", "数据暂存内存 将重试"},
    {"井深已达上限", "井深保持在6000米"},
    {"报警记录写盘失败", "数据暂存内存 将重试"},
};

}  // namespace

Notices::Notices(ui::Kit& kit) : kit_(kit) {
  for (int k = 0; k < kKinds; ++k) texts_[k] = {gb(kTexts[k].title), gb(kTexts[k].prompt)};
}

int Notices::count() const {
  int n = static_cast<int>(alarms_.size());
  for (bool on : standing_) n += on;
  return n;
}

void Notices::show(const Standing& standing, std::vector<Text> alarms) {
  // Counted before the new set is stored. If one notice goes as another comes, the count stays
  // equal and the new boxes cover the old places without a curve redraw.
  const int before = count();
  standing_ = standing;
  alarms_ = std::move(alarms);
  // A place left empty shows the curve again.
  if (count() < before && curve_redraw) curve_redraw();
  paint();
}

void Notices::paint() {
  int place = 0;
  const auto box = [&](const std::string& title, const std::string& prompt) {
    if (place == kPlaces) return;
    // The mouse is hidden only once a first box is certain, which matches the place > 0 test that
    // shows it again.
    if (place == 0) {
      kit_._Background = 15;
      kit_.delight_mouse();
    }
    kit_.message_box(kCol, kTop + kPitch * place++, kWidthCols, kHeight, title, prompt);
  };
  for (const Text& t : alarms_) box(t.title, t.prompt);
  for (int k = 0; k < kKinds; ++k)
    if (standing_[k]) box(texts_[k][0], texts_[k][1]);
  if (place > 0) kit_.light_mouse();
}

}  // namespace kvr
