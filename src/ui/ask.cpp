// SPDX-License-Identifier: MIT

// The question box: a title, a prompt and the answers "是" and "否"; and
// the message box it is drawn as.
#include <vector>

#include "shared/gb2312.h"
#include "ui/kit.h"
#include "ui/raster.h"

namespace kvr::ui {
namespace {

constexpr int kTitleBarHeight = 22;
constexpr int kAnswerWidth = 48;
constexpr int kAnswerHeight = 24;

bool inside(const ButtonType& b, int ox, int oy, int x, int y) {
  return x >= ox + b.x && x < ox + b.x + b.w && y >= oy + b.y && y < oy + b.y + b.h;
}

// A prompt that fits the box is one line, as wide as it is. A longer one is
// set on lines within the box's frame, so that nothing is drawn outside the
// area the box saves and restores: each line ends at the last run of blanks
// that fits (the blanks are dropped), or else at the last character that
// fits.
std::vector<std::string_view> prompt_lines(std::string_view prompt, int box_width, const Fonts& fonts) {
  if (Fonts::text_width(prompt) <= box_width) return {prompt};
  const int room = box_width - 8;
  std::vector<std::string_view> lines;
  while (!prompt.empty()) {
    size_t end = 0, blank_start = std::string_view::npos, blank_end = 0;
    for (size_t i = 0; i < prompt.size();) {
      const size_t next = i + fonts.glyph_at(prompt, i).bytes;
      if (Fonts::text_width(prompt.substr(0, next)) > room) break;
      if (prompt[i] == ' ') {
        if (blank_end != i) blank_start = i;
        blank_end = next;
      }
      end = i = next;
    }
    if (end == prompt.size()) {
      lines.push_back(prompt);
      break;
    }
    if (end == 0) end = fonts.glyph_at(prompt, 0).bytes;  // a glyph wider than the box
    size_t resume = end;
    if (blank_start != std::string_view::npos && blank_start > 0) {
      end = blank_start;
      resume = blank_end;
    }
    lines.push_back(prompt.substr(0, end));
    prompt.remove_prefix(resume);
    while (!prompt.empty() && prompt.front() == ' ') prompt.remove_prefix(1);
  }
  return lines;
}

}  // namespace

void Kit::message_box(int col, int y, int width_cols, int h, std::string_view title, std::string_view prompt) {
  const int x = col * 8, w = width_cols * 8;
  _Box(x, y, w, h);
  fill_rect(screen_, x + 4, y + 4, w - 8, kTitleBarHeight, _TitleBk);
  draw_text(x + (w - Fonts::text_width(title)) / 2, y + 4 + (kTitleBarHeight - Fonts::kGlyphHeight) / 2, _TitleColor,
            -1, title, 1, 1);
  const std::vector<std::string_view> lines = prompt_lines(prompt, w, fonts_);
  // Two lines start a little higher, to keep clear of the answers.
  int line_y = y + 4 + kTitleBarHeight + (lines.size() > 1 ? 4 : 8);
  for (std::string_view line : lines) {
    draw_text(x + (w - Fonts::text_width(line)) / 2, line_y, _TextColor, -1, line, 1, 1);
    line_y += Fonts::kGlyphHeight;
  }
}

int Kit::ask(int col, int y, int width_cols, int h, std::string_view title, std::string_view prompt) {
  if (!geth) return 0;
  int x = col * 8, w = width_cols * 8;
  auto saved = getblock(col, y, width_cols, h);

  ButtonType yes, no;
  for (ButtonType* b : {&yes, &no}) {
    b->w = kAnswerWidth;
    b->h = kAnswerHeight;
    b->butncolor = b->pushcolor = _BarColor;
    b->high = 2;
  }
  int gap = (w - 2 * kAnswerWidth) / 3;
  yes.x = static_cast<int16_t>(gap);
  no.x = static_cast<int16_t>(2 * gap + kAnswerWidth);
  yes.y = no.y = static_cast<int16_t>(h - kAnswerHeight - 10);
  yes.name = gb("是");
  no.name = gb("否");

  delight_mouse();
  message_box(col, y, width_cols, h, title, prompt);
  _DrawButton(yes, x, y, false);
  _DrawButton(no, x, y, false);
  light_mouse();

  int answer = -1;
  while (answer < 0) {
    uint16_t k = geth();
    if (k == code::kEnter || k == 'Y' || k == 'y') {
      answer = 1;
    } else if (k == code::kEsc || k == 'N' || k == 'n') {
      answer = 0;
    } else if (k == code::kMouseLeft) {
      const ButtonType* hit = inside(yes, x, y, _MouseCol, _MouseRow)  ? &yes
                              : inside(no, x, y, _MouseCol, _MouseRow) ? &no
                                                                       : nullptr;
      if (hit) {
        _DrawButton(*hit, x, y, true);
        till_mouse_pop(k);
        answer = hit == &yes ? 1 : 0;
      }
    }
  }

  delight_mouse();
  putblock(col, y, width_cols, h, std::move(saved));
  light_mouse();
  return answer;
}

}  // namespace kvr::ui
