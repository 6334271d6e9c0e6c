// SPDX-License-Identifier: MIT

#include "support/monkey/screen_reader.h"

#include <algorithm>
#include <cstring>

#include "maintenance/supply_test.h"
#include "operator/main_menu.h"
#include "operator/panel.h"
#include "operator/wininp.h"
#include "platform/virtual_clock.h"
#include "shared/gb2312.h"

namespace kvr::monkey {
namespace {

// Recognises what the instrument shows by comparing its pixels with reference pictures. The
// constructor draws the frame titles, question boxes, password windows and fixed time-box texts on
// the reader's own screen and keeps copies, and look matches a live screen against the titles.
// main_screen_difference and time_box_shows_time draw their references when first needed and cache
// them. These drawings share the one screen in ref_, so each picture has to be copied out before
// the next is drawn.
constexpr uint8_t kTitleBar = 1;  // the kit's _TitleBk
constexpr uint16_t kEsc = 27;

// The title bars of the question box (column 10, y 100, 20 columns) and of
// the input windows (column 30, y 200; 20 columns for a password, 15 for an
// editor's value).
constexpr Rect kAskTitle{84, 104, 236, 126};
// The bars lie 4 pixels inside their windows, at 8 pixels a column: 30 × 8 + 4 = 244 on the left,
// (30 + 20) × 8 − 4 = 396 on the right, and (30 + 15) × 8 − 4 = 356 for the narrower editor.
constexpr Rect kPasswordTitle{244, 204, 396, 226};
constexpr Rect kEditorTitle{244, 204, 356, 226};
constexpr Rect kPanel{16, 14, 408, 360};
constexpr Rect kMenu{24, 370, 616, 444};
constexpr Rect kTimeBox{544, 14, 624, 44};
constexpr int kFigureW = 168, kFigureH = 48;
constexpr int kButtonW = 84, kButtonH = 34;  // of the main menu

// The eight figure boxes stand in two columns of four, numbered downwards: slot 5 is at x = 40 +
// 184 = 224, y = 66 + 72 = 138.
int slot_x(int slot) { return 40 + 184 * (slot / 4); }
int slot_y(int slot) { return 66 + 72 * (slot % 4); }

// Every question the instrument asks, by its title (UTF-8).
const char* const kAskTitles[] = {
    "不能打印!",      "催化传感器超上限", "不能设置重载!", "绞车转向错误", "该参数不能修改", "滚筒参数错误",
    "历史数据存软盘", "软盘备份完成",     "软盘错误",      "历史数据清除", "数据清除失败",   "数据清除完成",
    "版本升级",       "没找到升级文件",   "找到升级文件",  "升级完成",     "升级失败",
};
const char* const kPasswordTitles[] = {"请输入口令", "请输入原口令", "请设置新口令"};

// The top rows of a title bar, above its text, are the bar's colour alone.
bool title_bar_at(const Screen& s, Rect r) {
  for (int y = r.y0; y < r.y0 + 3; ++y) {
    const uint8_t* row = &s.pixels[static_cast<size_t>(y) * Screen::kWidth];
    if (std::count(row + r.x0, row + r.x1, kTitleBar) != r.x1 - r.x0) return false;
  }
  return true;
}

const char* base_name(Base b) {
  switch (b) {
    case Base::kMain:
      return "main";
    case Base::kChannelCheck:
      return "channel check";
    case Base::kSystemParameters:
      return "system parameters";
    case Base::kCommonSettings:
      return "common settings";
    case Base::kSensorRanges:
      return "sensor ranges";
    case Base::kCalibration:
      return "encoder calibration";
    case Base::kUnknown:
      break;
  }
  return "unknown screen";
}

}  // namespace

// A "?" stands for a dialog whose title bar was found but whose text matched no known title.
std::string Sight::name() const {
  std::string n = base_name(base);
  switch (overlay) {
    case Overlay::kAsk:
      return n + " + ask " + (title.empty() ? "?" : title);
    case Overlay::kPasswordWindow:
      return n + " + password window " + (title.empty() ? "?" : title);
    case Overlay::kInputWindow:
      return n + " + input window";
    case Overlay::kNone:
      break;
  }
  return n;
}

// The rows are packed without gaps, so pictures of the same rectangle compare byte for byte and
// their pixels can serve as map keys.
ScreenReader::Picture ScreenReader::capture(const Screen& screen, Rect at) {
  Picture p{at, {}};
  for (int y = at.y0; y < at.y1; ++y) {
    const auto row = screen.pixels.begin() + y * Screen::kWidth;
    p.pixels.insert(p.pixels.end(), row + at.x0, row + at.x1);
  }
  return p;
}

bool ScreenReader::shows(const Screen& screen, const Picture& p) {
  const size_t w = static_cast<size_t>(p.at.x1 - p.at.x0);
  for (int y = p.at.y0; y < p.at.y1; ++y)
    if (std::memcmp(&screen.pixels[static_cast<size_t>(y) * Screen::kWidth + p.at.x0],
                    &p.pixels[static_cast<size_t>(y - p.at.y0) * w], w) != 0)
      return false;
  return true;
}

ScreenReader::ScreenReader() {
  ui::Kit& kit = ref_.kit;
  kit._Background = 15;
  // The frame titles: the panel's and the channel check's at column 22,
  // the settings screens' at column 20, red on the white frame.
  const struct {
    Base base;
    int col;
    const char* title;
  } frames[] = {
      {Base::kMain, 22, "钻井参数显示"},
      {Base::kChannelCheck, 22, "模拟量检查"},
      {Base::kSystemParameters, 20, "系统参数设置"},
      {Base::kCommonSettings, 20, "常用参数设置"},
      {Base::kSensorRanges, 20, "传感器量程设置"},
      {Base::kCalibration, 20, "绞车传感器标定"},
  };
  for (const auto& f : frames) {
    const std::string t = gb(f.title);
    // The band is blanked before each title so that strokes of the one before do not get into the
    // capture.
    kit._Block(0, 14, 80, 30, 15);
    kit.outxys(f.col, 20, 4, t);
    frame_titles_.emplace_back(f.base, capture(ref_.screen, Rect{8 * f.col, 20, 8 * f.col + ui::Fonts::text_width(t),
                                                                 20 + ui::Fonts::kGlyphHeight}));
  }
  // Each question box and password window as it stands while it waits for
  // its first answer.
  Picture seen;
  for (const char* title : kAskTitles) {
    // The key hook is camera and operator in one: ask calls it while the box is up, it copies the
    // title bar and then answers Esc, so that ask returns.
    kit.geth = [&] {
      seen = capture(ref_.screen, kAskTitle);
      return kEsc;
    };
    kit.ask(10, 100, 20, 100, gb(title), "");
    ask_titles_[seen.pixels] = title;
  }
  // The supply test's titles come from its own table, so a band added there is known here as well.
  for (const SupplyBand& band : kSupplyBands) {
    kit.geth = [&] {
      seen = capture(ref_.screen, kAskTitle);
      return kEsc;
    };
    kit.ask(10, 100, 20, 100, gb(band.title), "");
    ask_titles_[seen.pixels] = band.title;
  }
  State st;
  MainMenu menu(st, kit);
  InputWindow window(kit, menu);
  for (const char* title : kPasswordTitles) {
    // Only the first call takes the picture, as the window stands before any key; a later call
    // while it closes must not overwrite it.
    bool first = true;
    kit.geth = [&] {
      if (first) seen = capture(ref_.screen, kPasswordTitle);
      first = false;
      return kEsc;
    };
    float v = 0.0f;
    window.wininp(30, 200, 20, 80, gb(title), &v, 6, 0, true);
    password_titles_[seen.pixels] = title;
  }
  // The hooks refer to locals of this constructor, so none may stay in the kit after it.
  kit.geth = nullptr;
  VirtualClock clock(date_time(2024, 3, 15, 9, 5, 7));
  Panel panel(st, kit, clock);
  for (int T = 1; T <= 2; ++T) {
    panel.disptime(T);
    time_box_texts_[static_cast<size_t>(T)] = capture(ref_.screen, kTimeBox);
  }
}

Sight ScreenReader::look(const Screen& screen) const {
  Sight s;
  // The frame titles lie at y = 20, above the dialogs, whose bars begin at y = 104 or lower, so
  // the base screen can be read under an open dialog. Without a match it stays kUnknown.
  for (const auto& [base, picture] : frame_titles_) {
    if (shows(screen, picture)) {
      s.base = base;
      break;
    }
  }
  // The order of these tests matters: the editor's bar covers the left part of the password
  // window's, so a password window would pass the editor test too and has to be tried first.
  if (title_bar_at(screen, kAskTitle)) {
    s.overlay = Overlay::kAsk;
    const auto it = ask_titles_.find(capture(screen, kAskTitle).pixels);
    if (it != ask_titles_.end()) s.title = it->second;
  } else if (title_bar_at(screen, kPasswordTitle)) {
    s.overlay = Overlay::kPasswordWindow;
    const auto it = password_titles_.find(capture(screen, kPasswordTitle).pixels);
    if (it != password_titles_.end()) s.title = it->second;
  } else if (title_bar_at(screen, kEditorTitle)) {
    s.overlay = Overlay::kInputWindow;
  }
  return s;
}

// Worked out on the first call and kept, since the layout is constant.
const std::vector<ScreenReader::Span>& ScreenReader::panel_spans() {
  if (!panel_spans_.empty()) return panel_spans_;
  std::vector<Span> all;
  for (int y = kPanel.y0; y < kPanel.y1; ++y) {
    // The row in spans between the figure boxes.
    std::vector<std::pair<int, int>> spans{{kPanel.x0, kPanel.x1}};
    for (int slot = 0; slot < 8; ++slot) {
      const int sx = slot_x(slot), sy = slot_y(slot);
      if (y < sy || y >= sy + kFigureH) continue;
      const int cut_to = sx + kFigureW;
      std::vector<std::pair<int, int>> kept;
      // Each box cuts its width out of the spans left so far. At y = 70, slot 0 turns 16–408 into
      // 16–40 and 208–408; slot 4 then leaves 16–40, 208–224 and 392–408.
      for (auto [a, b] : spans) {
        if (a < sx) kept.emplace_back(a, std::min(b, sx));
        if (b > cut_to) kept.emplace_back(std::max(a, cut_to), b);
      }
      spans = std::move(kept);
    }
    for (auto [a, b] : spans) all.push_back({y, a, b});
  }
  return panel_spans_ = std::move(all);
}

const std::vector<uint8_t>& ScreenReader::main_picture(uint8_t DS, int16_t current, uint8_t box_line_colour) {
  // One key for colour, parity of DS and highlighted button: colour 0, DS 1, button 3 give 65536 +
  // 3 = 65539. The cast to uint16_t keeps a negative `current` from running into another
  // combination's range.
  const int key = (box_line_colour * 2 + DS % 2) * 65536 + static_cast<uint16_t>(current);
  if (auto it = main_pictures_.find(key); it != main_pictures_.end()) return it->second;
  ui::Kit& kit = ref_.kit;
  State st;
  st.DS = DS % 2;
  st.YYY.fill(0.0f);
  kit._Background = 15;
  kit._BoxLineColor = box_line_colour;
  Panel panel(st, kit, ref_.clock);
  panel.parameters_init();
  MainMenu menu(st, kit);
  menu.mainmenu(0);
  // mainmenu(0) draws the menu in its own state, so the wanted highlight is set afterwards and the
  // buttons are drawn once more.
  menu.menu.current = current;
  kit._DrawButtonMenu(menu.menu);
  // The kit is shared with the other reference drawings, which must not inherit this colour.
  kit._BoxLineColor = 0;
  const auto& px = ref_.screen.pixels;
  return main_pictures_[key] = std::vector<uint8_t>(px.begin(), px.end());
}

std::string ScreenReader::main_screen_difference(Instrument& inst) {
  // The labels are compared as data, because the reference picture takes its own from a fresh
  // State and does not see the live one's.
  for (int j = 0; j < 14; ++j)
    if (inst.main_menu.menu.buttons[j].name != inst.st.KEYSTR[0][static_cast<size_t>(j)])
      return "main-menu button " + std::to_string(j) + " is not labelled with its command";
  const std::vector<uint8_t>& want = main_picture(inst.st.DS, inst.main_menu.menu.current, inst.kit._BoxLineColor);
  const uint8_t* have = inst.screen.pixels.data();
  const auto compare = [&](int y, int a, int b, const char* what) -> std::string {
    const size_t row = static_cast<size_t>(y) * Screen::kWidth;
    if (std::memcmp(have + row + a, want.data() + row + a, static_cast<size_t>(b - a)) == 0) return "";
    // This search needs no bound: memcmp has just found a difference between a and b.
    int x = a;
    while (have[row + x] == want[row + x]) ++x;
    return std::string(what) + " differs at (" + std::to_string(x) + ", " + std::to_string(y) + "): colour " +
           std::to_string(have[row + x]) + " where its drawing gives " + std::to_string(want[row + x]);
  };
  for (const Span& span : panel_spans())
    if (std::string d = compare(span.y, span.x0, span.x1, "the measurement panel"); !d.empty()) return d;
  // The fourteen buttons of the menu (the ground between them is the start
  // screen's).
  for (int y = kMenu.y0; y < kMenu.y1; ++y) {
    // The rows of buttons are 40 pixels apart and 34 high. y = 406 is 36 below the top and falls
    // in the gap; y = 415 is 5 pixels into the second row.
    const int row = y < kMenu.y0 + 40 ? 0 : 1;
    if (y - kMenu.y0 - 40 * row >= kButtonH) continue;
    for (int j = 7 * row; j < 7 * row + 7; ++j) {
      // Multiplying before dividing spreads the remainder of 592 / 7 over the row: button 1 starts
      // at 24 + 84 = 108, button 2 at 24 + 169 = 193, button 6 at 24 + 507 = 531.
      const int x = kMenu.x0 + (j % 7) * 592 / 7;
      if (std::string d = compare(y, x, x + kButtonW, "the main menu"); !d.empty()) return d;
    }
  }
  return "";
}

const ScreenReader::Picture& ScreenReader::time_box_of(const DateTime& at) {
  // The key is the whole second of the day, so checks within one second share a drawing.
  const int64_t second = huntime(at.time) / 100;
  if (auto it = time_boxes_.find(second); it != time_boxes_.end()) return it->second;
  // Clearing ends the life of pictures returned earlier, so a caller must not keep the reference
  // over another call.
  if (time_boxes_.size() > 16) time_boxes_.clear();
  VirtualClock clock(at);
  State st;
  ref_.kit._Background = 15;
  Panel(st, ref_.kit, clock).disptime(0);
  return time_boxes_[second] = capture(ref_.screen, kTimeBox);
}

bool ScreenReader::time_box_shows_time(const Screen& screen, const DateTime& at) {
  return shows(screen, time_box_of(at));
}

bool ScreenReader::time_box_shows(const Screen& screen, int T) {
  // T must be 1 or 2: the constructor leaves entry 0 empty, and a picture without rows would match
  // whatever is on the screen.
  return shows(screen, time_box_texts_[static_cast<size_t>(T)]);
}

}  // namespace kvr::monkey
