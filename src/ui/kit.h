// SPDX-License-Identifier: MIT

// The windowed graphics kit the instrument is drawn with: an indexed
// 640×480 screen, 8-pixel text columns, 16×16 GB2312 glyphs and 8×16
// ASCII glyphs, button menus, the question box, scroll boxes, screen
// blocks, and the line editor for numbers. Operation names are the kit's
// own. A `col` argument counts 8-pixel text columns; every other position
// is in pixels; colours are palette indices 0..15.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "shared/key_codes.h"
#include "ui/fonts.h"

namespace kvr::ui {

// A saved screen area (getblock / putblock).
struct Block {
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<uint8_t> pixels;
};

struct ButtonType {
  int16_t x = 0, y = 0;  // offset from the menu origin
  int16_t w = 0, h = 0;
  // Colour words, from the low nibble up: text, face, light edge, dark edge.
  uint16_t butncolor = 0;
  uint16_t pushcolor = 0;
  uint16_t fonttimes = 0x0101;    // high byte vertical, low byte horizontal
  std::string name;               // GB2312 label
  uint16_t key = 0;               // returned when the button is chosen
  uint16_t pressed = 0;           // keyboard code that chooses it
  int16_t high = 0;               // edge thickness; non-zero also draws a frame line
  int16_t lock = 0;               // 1: cannot be chosen
  std::function<uint16_t()> fun;  // optional handler whose result replaces key
};

// An entry of the kit's trigger table: a key code, or a mouse code inside a
// screen rectangle (bounds included), that the key reader hands to a
// handler instead of returning it.
struct Trigger {
  uint16_t press_key = 0;
  uint16_t mouse_affair = 0;
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  std::function<uint16_t(uint16_t)> trigger;
};

struct ButtonMenu {
  int16_t col = 0;   // left edge in text columns
  int16_t line = 0;  // top edge in pixels
  int16_t width = 0;
  int16_t high = 0;
  int16_t arrow_ctrl = 0;
  int16_t fixed = 1;
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  uint16_t quit_key1 = 0, quit_key2 = 0;
  uint16_t press_key1 = 0, press_key2 = 0;
  uint16_t forward1 = 0, forward2 = 0;
  uint16_t backward1 = 0, backward2 = 0;
  ButtonType* buttons = nullptr;
  int16_t button_count = 0;
  int16_t pop_up = 0;
  int16_t current = 0;
  int16_t saveimage = 0;
  std::unique_ptr<Block> block;
  std::function<void()> disp_fun;
  // The key of a button just chosen by a click. The caller hands that key
  // straight back on its next call; it is then returned as it is rather
  // than read again as a keyboard code (13 is both Enter and a button key).
  bool click_pending = false;
  uint16_t clicked_key = 0;
};

// Sets up a menu of `count` buttons in the box at column col, pixel row
// line, width × high, as every menu of the instrument is: arrow keys on,
// fixed, quit keys Esc and the right button, press keys Enter and space,
// down/right forward, up/left back, current button 0, nothing saved under
// it and nothing drawn beside it.
void arrange_menu(ButtonMenu& menu, int16_t col, int16_t line, int16_t width, int16_t high, ButtonType* buttons,
                  int16_t count);

// How the line editor's typing ended.
enum class EditEnd { kEnter, kEscape, kMouse, kNavigation };

class Kit {
 public:
  Kit(Screen& screen, InputQueue& input, Host& host);

  // ---- kit globals (the kit's own names) ----
  uint8_t _TextColor = 0;
  uint8_t _Background = 7;
  uint8_t _EditColor = 1;
  uint8_t _EditBk = 15;
  uint8_t _TitleColor = 15;
  uint8_t _TitleBk = 1;
  uint8_t _BoxLineColor = 0;    // the frame line of _Box and of value windows
  uint16_t _BarColor = 0x8F70;  // colour word of dialog buttons
  int _Xtimes = 1;
  int _Ytimes = 1;
  int _MouseCol = 0;  // pointer position in pixels, updated by get_mouse_status
  int _MouseRow = 0;

  // The key reader of the kit's own dialogs (ask, getxyf): the instrument's
  // event poll. Set once by the program before any dialog is used.
  std::function<uint16_t()> geth;
  // One step of a wait that reads no key (a held button or a dragged thumb
  // until it is let go): the program points it at its event poll's pass
  // without input, so that sampling and the clock go on. Unset: a bare
  // host pass.
  std::function<void()> wait_pass;

  // Called by the key reader on every pass with _GethParameter; unset here.
  std::function<void(void*)> _GethFunction;
  void* _GethParameter = nullptr;
  // The trigger table the key reader consults; this instrument registers none.
  static constexpr int kMaxTriggers = 20;
  std::array<Trigger, kMaxTriggers> _Trigger{};
  int _TriggerCount = 0;

  // ---- environment ----
  // Loads the 16×16 GB2312 font file. False when it cannot be read whole,
  // with the reason in `why`.
  bool load_HZK(const std::string& path, std::string* why = nullptr);
  // The first whole font of the files found (Fonts::load_first_hzk16).
  bool load_first_HZK(const std::vector<std::filesystem::path>& found) { return fonts_.load_first_hzk16(found); }
  void free_HZK();
  const Fonts& fonts() const { return fonts_; }
  void close_display();
  void open_display();
  // Sets palette index 0..16 (16 = border) from 6-bit components.
  void set_color(int index, uint8_t r, uint8_t g, uint8_t b);
  // Standard VGA 16-colour palette, black border.
  void default_palette();

  // ---- drawing ----
  void _Block(int col, int y, int width_cols, int h, int colour);
  // 32-bit pattern over every 8×8 cell: bits 31..24 select the rows and
  // bits 23..16 the columns (most significant bit = row or column 0) whose
  // crossings take `colour`; other pixels keep what is there. 0xFFFF0000 is
  // solid, 0x95950000 the dot frame of the start screen.
  void _Bar(int x, int y, int w, int h, int colour, uint32_t pattern);
  // Framed panel filled with _Background.
  void _Box(int x, int y, int w, int h);
  // Sunken edge: light on the bottom/right, dark on the top/left.
  void _Hole(int x, int y, int w, int h, int light, int dark, int thickness);
  void draw_line(int x1, int y1, int x2, int y2, int colour);
  void draw_rectangle(int x1, int y1, int x2, int y2, int colour);
  void _PutPixel(int x, int y, int colour);
  int _GetPixel(int x, int y) const;

  // ---- text (GB2312 with ASCII mixed) ----
  // outxys: at a text column, glyph strokes only. putxys: on an explicit ground.
  void outxys(int col, int y, int colour, std::string_view s);
  void putxys(int col, int y, int colour, int bk, std::string_view s);
  // As above, magnified by _Xtimes × _Ytimes.
  void outxystr(int col, int y, int colour, std::string_view s);
  void putxystr(int col, int y, int colour, int bk, std::string_view s);
  // At a pixel position, transparent (only glyph pixels are set).
  void drawxys(int x, int y, int colour, std::string_view s);
  // The small font: 6-pixel pitch, transparent.
  void drawxytiny(int x, int y, int colour, std::string_view s);
  // 24×48 figures: digits, '.', '-', blank ('.' 12 wide); other characters
  // are drawn blank.
  void drawxybig(int x, int y, int colour, int bk, std::string_view s);

  // ---- dialogs and menus ----
  // Question box with "是" and "否"; waits through geth, restores the screen.
  // 1 for Enter, 'Y', 'y' or "是"; 0 for Esc, 'N', 'n' or "否".
  int ask(int col, int y, int width_cols, int h, std::string_view title, std::string_view prompt);
  // The box ask draws, without its answers: the framed box in _Background,
  // the title bar (_TitleBk) with the title centred in _TitleColor, and the
  // prompt centred below it in _TextColor. Draws only; waits for nothing.
  void message_box(int col, int y, int width_cols, int h, std::string_view title, std::string_view prompt);
  uint16_t button_menu(ButtonMenu& menu, uint16_t key);
  void _DrawButtonMenu(ButtonMenu& menu);
  void _DrawButton(const ButtonType& b, int origin_x, int origin_y, bool pushed);

  // ---- input ----
  // Puts a code back; the next key read (the event poll) returns it first.
  void ungeth(uint16_t code);
  // code::kMouseBase + button bits while the pointer is shown and a button is
  // down, else 0.
  uint16_t get_mouse_status();
  // Waits (through wait_pass) until every mouse button is released.
  void till_mouse_pop(uint16_t code);
  void delight_mouse();  // hide the pointer (nests)
  void light_mouse();    // show it again
  bool mouse_shown() const { return mouse_hidden_ == 0; }
  // Line editor for a number at text column col, pixel row y. Writes the
  // typed value into *value; refuses values outside lo..hi with a 900 Hz
  // 100 ms tone and starts again blank. A secret field shows one '*' per
  // character typed instead of the text, also once the number is accepted.
  EditEnd getxyf(int col, int y, float* value, int width, int dec, float lo, float hi, bool secret = false);

  // ---- screen blocks ----
  std::unique_ptr<Block> getblock(int col, int y, int width_cols, int h);
  void putblock(int col, int y, int width_cols, int h, std::unique_ptr<Block> block);

  // ---- scroll boxes ----
  // A 16-pixel bar of `len` pixels; keeps pos in 0..range. Moved by the
  // mouse and by Left-Shift with Up/Down, PgUp/PgDn, Home/End (vertical) or
  // Left/Right (horizontal). oldpos −1 draws the whole bar first.
  void scroll_v_box(int x, int y, int len, int pagesize, uint16_t key, int range, uint16_t& pos, int16_t& oldpos);
  void scroll_h_box(int x, int y, int len, int pagesize, uint16_t key, int range, uint16_t& pos, int16_t& oldpos);

  Screen& screen() { return screen_; }
  Host& host() { return host_; }

 private:
  // Text at a pixel position; bk < 0 draws only the glyph pixels.
  void draw_text(int x, int y, int colour, int bk, std::string_view s, int xtimes, int ytimes);
  // A button in an explicit colour word (the highlighted current button
  // is drawn in its push colour without being pushed).
  void draw_button_in(const ButtonType& b, int origin_x, int origin_y, uint16_t colours, bool pushed);
  void draw_menu_button(ButtonMenu& menu, int index, bool pushed);
  uint16_t choose(ButtonType& b);
  void scroll_box(bool vertical, int x, int y, int len, int pagesize, uint16_t key, int range, uint16_t& pos,
                  int16_t& oldpos);
  void set_pointer_visible();
  // One step of the kit's own waits: wait_pass, or a host pass without it.
  void wait_step();

  Screen& screen_;
  InputQueue& input_;
  Host& host_;
  Fonts fonts_;
  int mouse_hidden_ = 1;
};

}  // namespace kvr::ui
