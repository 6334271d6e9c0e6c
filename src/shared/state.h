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

// The glossary of the shared tables: every index of YYY, XXX and AD, every
// status bit of ZT and every entry of PY by name, with the label the
// instrument shows for it (its label table holds the same text), what it
// means and its unit. Code names an entry through these, never by number.

// Current values YYY, 17 floats, and their labels YT: index, label,
// meaning, unit. All start at 0.
namespace yyy {
constexpr int kHoleDepth = 0;     // 井深: hole depth, m (from JS)
constexpr int kLagDepth = 1;      // 迟到井深: lag depth, m (where the returns now at the surface came from)
constexpr int kBitPosition = 2;   // 钻头位置: bit position, m (from ZTWZ)
constexpr int kJointLength = 3;   // 单根长度: single joint pending, m; added to the bit when the pump goes on
constexpr int kDrillingTime = 4;  // 钻时: drilling time of the last completed 0.1 m step, min
constexpr int kGas = 5;           // 总烃浓度: total hydrocarbon of the active gas sensor, % (full-width ％)
constexpr int kHookHeight = 6;    // 大钩高度: hook height, m
constexpr int kAboveBottom = 7;   // 井底上空: height of the bit above bottom (hole depth − bit position), m
constexpr int kDate = 8;          // 日期: date; nothing computes or shows it
constexpr int kTimer = 9;         // 计时: timer, sec; nothing computes or shows it
constexpr int kGasPeak = 10;      // 总烃峰值: total-hydrocarbon peak of the last completed 0.1 m step, % (ASCII %)
constexpr int kStopTime = 11;     // 停钻时间: pump time without drilling in the current step, min; never shown
constexpr int kPreviousMetreTime = 12;  // 上米钻时: drilling time of the previous drilling-time interval, min
constexpr int kCurrentMetreTime = 13;   // 本米钻时: drilling time since the last interval boundary, min (from ZMZS)
constexpr int kHookLoad = 14;           // 钩载: hook load, kN
constexpr int kWeightOnBit = 15;        // 钻压: weight on bit, kN
constexpr int kReturnFlow = 16;         // 返出流量: return flow, % (full-width ％)
}  // namespace yyy

// Parameters XXX, 24 floats, and their labels XT: index, label, meaning,
// unit. All are 0 until "system.dat" is read.
namespace xxx {
constexpr int kDrumDiameter = 0;        // 滚筒直径: drum diameter, mm
constexpr int kDrumLength = 1;          // 滚筒长度: drum length, mm
constexpr int kLineDiameter = 2;        // 钢绳直径: wire-line diameter, mm
constexpr int kLinesStrung = 3;         // 钢绳股数: number of lines strung
constexpr int kEncoderResolution = 4;   // 分解度: encoder pulses per drum revolution
constexpr int kPumpOnUpper = 5;         // 泵开上限: return flow above which auto mode sets the pump on, %
constexpr int kPumpOnLower = 6;         // 泵开下限: return flow below which auto mode sets the pump off, %
constexpr int kWrapCount = 7;           // 当前圈数: wraps on the drum with the hook at its zero mark
constexpr int kDrawworksDirection = 8;  // 绞车转向: drawworks direction, −1 or 1
constexpr int kDrillingInterval = 9;    // 钻时间隔: drilling-time interval, m (as records: XXX9)
constexpr int kLagTime = 10;            // 迟到时间: lag time, min of pumping from the bit to the surface
constexpr int kCuttingsInterval = 11;   // 捞砂间隔: cuttings-sample interval, m
constexpr int kDateField = 12;          // "    日期": the date as the editor shows it, yymmdd
constexpr int kTimeField = 13;          // "    时间": the time as the editor shows it, hhmmss
constexpr int kHookLoadUpper = 14;      // 悬重上限: hook load above which auto mode sets hook loaded, kN
constexpr int kHookLoadLower = 15;      // 悬重下限: hook load below which auto mode clears hook loaded, kN
constexpr int kPrintInterval = 16;      // 打印间隔: print interval, m; edited and stored only
constexpr int kBitBounce = 17;          // 钻头跳动: bit-bounce tolerance off bottom still counted as drilling, m
constexpr int kAutoSwitch = 18;         // 自动开关: auto mode, non-zero on (status bit 0)
constexpr int kThermalSensor = 19;      // 启用热导: use the thermal-conductivity gas sensor, non-zero yes
constexpr int kFirstSpare = 20;         // 20–23: spare, empty labels, stored only
}  // namespace xxx

// Sensor ranges and alarm limits AD, 8 rows of 3 floats, row names LMT. A
// sensor row's columns are the range's upper and lower values, in the
// reading's unit, and a zero offset added to the scaled reading; an alarm
// row's are its upper and lower limits and a value nothing reads. The alarms
// (acquisition/alarm_rules.h) judge against the alarm rows when they are
// switched on; otherwise the rows are stored and shown only.
namespace ad {
constexpr int kCatalyticGas = 0;      // 催化型总烃传感器: catalytic total-hydrocarbon sensor, %
constexpr int kThermalGas = 1;        // 热导型总烃传感器: thermal-conductivity total-hydrocarbon sensor, %
constexpr int kExternalGas = 2;       // 外置式总烃传感器: external total-hydrocarbon sensor, %; stored only
constexpr int kHookLoadSensor = 3;    // 钩载传感器: hook-load sensor, kN
constexpr int kReturnMudSensor = 4;   // 返出泥浆传感器: return-mud (flow) sensor, %
constexpr int kGasAlarm = 5;          // 总烃信号报警限: total-hydrocarbon alarm limits, %: the gas alarm
constexpr int kWeightOnBitAlarm = 6;  // 钻压报警限: weight-on-bit alarm limits, kN: the wob alarm (upper only)
constexpr int kReturnMudAlarm = 7;    // 返出泥浆报警限: return-mud alarm limits, %: the kick and losses alarms
// Columns.
constexpr int kUpper = 0;  // range upper value, or upper limit
constexpr int kLower = 1;  // range lower value, or lower limit
constexpr int kZero = 2;   // zero offset of a sensor row
}  // namespace ad

// The status byte ZT: bits 0–5 are the six lamps (their labels zj_state),
// bits 6 and 7 carry no meaning.
namespace zt {
constexpr uint8_t kAuto = 1 << 0;        // 自动: auto mode, follows XXX[xxx::kAutoSwitch]
constexpr uint8_t kHookLoaded = 1 << 1;  // 重载: the string hangs on the hook
constexpr uint8_t kPumpOn = 1 << 2;      // 开泵: mud pump on
constexpr uint8_t kPrinting = 1 << 3;    // 打印: automatic printing on
constexpr uint8_t kBeeper = 1 << 4;      // 鸣音: beeper switched on
constexpr uint8_t kDrilling = 1 << 5;    // 钻进: drilling (the sampling cycle alone decides it)
}  // namespace zt

// The drilling report's snapshot PY, 7 floats, taken at an interval
// boundary while automatic printing is on.
namespace py {
constexpr int kJointLength = 0;      // YYY[yyy::kJointLength], m
constexpr int kHookHeight = 1;       // YYY[yyy::kHookHeight], m
constexpr int kIntervalGasPeak = 2;  // total-hydrocarbon peak of the interval, %
constexpr int kLagDepth = 3;         // YYY[yyy::kLagDepth], m
constexpr int kIntervalTime = 4;     // YYY[yyy::kPreviousMetreTime]: the interval's drilling time, min
constexpr int kHoleDepth = 5;        // YYY[yyy::kHoleDepth], m
constexpr int kIntervalRecords = 6;  // the interval in 0.1 m records (XXX9, or 10 when that is 0)
}  // namespace py

struct State {
  State();

  // Current values (indices: yyy::) and their labels.
  std::array<float, 17> YYY{};
  std::array<Label, 17> YT;

  // Parameters (indices: xxx::) and their labels; "system.dat" keeps them.
  std::array<float, 24> XXX{};
  std::array<Label, 24> XT;

  // Sensor ranges and alarm limits (rows and columns: ad::) and the rows'
  // names; "system.dat" keeps them after XXX.
  std::array<std::array<float, 3>, 8> AD{};
  std::array<std::string, 8> LMT;

  // Status byte (bits: zt::) and the six lamps' labels and glyphs.
  uint8_t ZT = 0;
  std::array<std::string, 6> zj_state;
  std::string lamp_off;  // "○"
  std::string lamp_on;   // "●"

  // Main-menu labels (set 0 commands, set 1 keypad) and the code each of
  // the 14 buttons returns (KP[j] for button j).
  std::array<std::array<std::string, 14>, 2> KEYSTR;
  std::array<uint8_t, 14> KP{};

  // tab: history record field k holds YYY[tab[k]] (drilling time, gas
  // peak, return flow, lag depth, hook load, weight on bit).
  // dispord: the YYY index each slot of the measurement panel shows, in
  // display set DS (slots 0–3 the left column top down, 4–7 the right).
  // lstYYY: the value last drawn in each panel slot.
  std::array<uint8_t, 6> tab{};
  std::array<std::array<uint8_t, 8>, 2> dispord{};
  std::array<float, 17> lstYYY{};

  // Positions in counts of 0.00001 m and hook counts (the CMOS store keeps
  // HHH, ZTWZ and JS; settings/cmos_store.h has the map).
  int32_t JS = 0;      // hole depth, 0.00001 m
  int32_t ZTWZ = 0;    // bit position, 0.00001 m
  int32_t ZWGG = 0;    // bit position plus hook height, 0.00001 m (see acquisition/depth.h)
  int32_t HHH = 0;     // hook counter, encoder counts
  int32_t LSTHHH = 0;  // hook counter at the last bit-position update, counts
  // Drawworks calibration "JCBM.dat": the hook counter with the hook at i
  // metres, i = 0 … 35, counts.
  std::array<int32_t, 36> JCBM{};

  // Other shared scalars.
  uint16_t DELAYTIME =
      100;  // event-poll tick, hundredths of a second (10 while the channel check or the calibration is open)
  uint16_t baseaddr = 0x100;  // I/O base address of the PM515 board
  uint8_t CDXG = 1;           // lag time changed: the lag pointer is placed afresh at the next record
  uint8_t DS = 0;             // display set of the measurement panel, 0 or 1 (row of dispord)
  uint16_t QTZT = 0;          // active gas sensor: 0 catalytic (ad::kCatalyticGas), 1 thermal (ad::kThermalGas)
  uint16_t XXX9 = 0;          // drilling-time interval in 0.1 m records, from XXX[xxx::kDrillingInterval]
  uint8_t PRT = 0;            // a drilling report waits to be printed
  std::array<float, 7> PY{};  // the report's snapshot (indices: py::)
  DateRecord Pd{};            // date of the snapshot
  TimeRecord Pt{};            // time of the snapshot
  int8_t BEEP = 0;            // beeper countdown: it sounds while odd and zt::kBeeper is set
  uint8_t ERROR = 0;          // a disk (drive a:) device error occurred
  // Drilling time (minutes) since the last 0.1 m step (KZJS, becomes
  // YYY[yyy::kDrillingTime]) and since the last interval boundary (ZMZS,
  // shown as YYY[yyy::kCurrentMetreTime]): summed in double precision, so
  // that hours of small passes keep every hundredth; records and the panel
  // take them as single.
  double KZJS = 0.0;
  double ZMZS = 0.0;
  // Lag tracking (acquisition/lag_depth.h): pump time already spent inside
  // the record lstcd, min, and the record whose returns arrive now.
  float cdTM = 0.0f;
  uint16_t lstcd = 0;
  float PS = 0.0f;  // the number typed into a password dialog
  // Curve window: first history record shown and the vertical thumb's
  // offset in pixels (−1: the bar is drawn whole first); the history field
  // plotted (0 … 5) and the horizontal thumb's offset; the positions the
  // curves were last drawn for.
  uint16_t Newpos = 1;
  int16_t Oldpos = -1;
  uint16_t HNewpos = 0;
  int16_t HOldpos = -1;
  uint16_t lstNewpos = 0;
  uint16_t HlstNewpos = 0;
  // The palette file "grelwin.plt" as read: 17 entries of 6-bit red,
  // green, blue.
  std::array<uint8_t, 51> _Palette{};
};

}  // namespace kvr
