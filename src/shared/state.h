// SPDX-License-Identifier: MIT

// The instrument's shared tables and scalars: one instance, handed by
// reference to every subsystem. Member names are the system's own names for
// its tables, so that every routine reads as the instrument's logic does.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "shared/datetime.h"

namespace kvr {

// Four strings per value: name, unit, field width, decimals (GB2312).
// Width and decimals are one-digit strings; readers take the first
// character minus '0' (see label_width / label_decimals).
struct Label {
  std::string name;
  std::string unit;
  std::string width;
  std::string decimals;
};

int label_width(const Label& l);
int label_decimals(const Label& l);
// A value as its label shows it: "%*.*f" with the label's width and decimals.
std::string label_text(const Label& l, float v);
// "%*.*f" of v, width characters at least, with `decimals` decimals.
std::string field_text(int width, int decimals, float v);
// What a field shows for a value too long for it, the overflow mark: a dash
// in every one of its `width` places but the decimal point's ("----.--" for
// 7 with 2 decimals). It tells of a reading out of range without digits
// that could pass for one, and covers the very cells a value covers.
std::string overflow_mark(int width, int decimals);
// field_text, or the overflow mark when the text is longer than the field.
std::string field_text_or_mark(int width, int decimals, float v);

struct State {
  State();

  // Current values and their labels.
  std::array<float, 17> YYY{};
  std::array<Label, 17> YT;

  // Parameters and their labels.
  std::array<float, 24> XXX{};
  std::array<Label, 24> XT;

  // Sensor ranges and alarm limits: upper, lower, zero (third column).
  std::array<std::array<float, 3>, 8> AD{};
  std::array<std::string, 8> LMT;

  // Status byte: bit 0 auto, 1 hook loaded, 2 pump on, 3 printing,
  // 4 beeper, 5 drilling.
  uint8_t ZT = 0;
  std::array<std::string, 6> zj_state;
  std::string lamp_off;  // "○"
  std::string lamp_on;   // "●"

  // Main-menu labels (set 0 commands, set 1 keypad) and key codes.
  std::array<std::array<std::string, 14>, 2> KEYSTR;
  std::array<uint8_t, 14> KP{};

  // Record map and panel map.
  std::array<uint8_t, 6> tab{};
  std::array<std::array<uint8_t, 8>, 2> dispord{};
  std::array<float, 17> lstYYY{};

  // Positions (0.00001 m) and hook counts.
  int32_t JS = 0;
  int32_t ZTWZ = 0;
  int32_t ZWGG = 0;
  int32_t HHH = 0;
  int32_t LSTHHH = 0;
  std::array<int32_t, 36> JCBM{};

  // Other shared scalars.
  uint16_t DELAYTIME = 100;
  uint16_t baseaddr = 0x100;
  uint8_t CDXG = 1;
  uint8_t DS = 0;
  uint16_t QTZT = 0;
  uint16_t XXX9 = 0;
  uint8_t PRT = 0;
  std::array<float, 7> PY{};
  DateRecord Pd{};
  TimeRecord Pt{};
  int8_t BEEP = 0;
  uint8_t ERROR = 0;
  // Drilling time (minutes) since the last 0.1 m step and since the last
  // interval boundary: summed in double precision, so that hours of small
  // passes keep every hundredth; records and the panel take them as single.
  double KZJS = 0.0;
  double ZMZS = 0.0;
  float cdTM = 0.0f;
  uint16_t lstcd = 0;
  float PS = 0.0f;
  uint16_t Newpos = 1;
  int16_t Oldpos = -1;
  uint16_t HNewpos = 0;
  int16_t HOldpos = -1;
  uint16_t lstNewpos = 0;
  uint16_t HlstNewpos = 0;
  std::array<uint8_t, 51> _Palette{};
};

}  // namespace kvr
