// SPDX-License-Identifier: MIT

#include "shared/state.h"

#include <algorithm>
#include <cstdio>

#include "shared/gb2312.h"
#include "shared/key_codes.h"

namespace kvr {

// Formats readings into fixed-width fields and fills the tables the instrument starts with. Width
// and decimals go from a label's digit strings through field_text into the printf format, and
// field_text_or_mark swaps text that outgrows its field for a mark. The State constructor fills
// its lists by position, so their order must match the index constants in the header.
int label_width(const Label& l) { return l.width.empty() ? 0 : l.width[0] - '0'; }
int label_decimals(const Label& l) { return l.decimals.empty() ? 0 : l.decimals[0] - '0'; }

std::string label_text(const Label& l, float v) { return field_text(label_width(l), label_decimals(l), v); }

std::string field_text(int width, int decimals, float v) {
  // Room for the longest finite float even at nine decimals: sign, 39 digits, point and decimals
  // make 50 characters.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, static_cast<double>(v));
  return buf;
}

std::string overflow_mark(int width, int decimals) {
  // A negative width counts as 0; cast unclamped, it would become a huge size.
  const size_t field = static_cast<size_t>(std::max(width, 0));
  std::string mark(field, '-');
  // The point needs decimals below the width; otherwise the unsigned index would wrap below 0.
  if (decimals > 0 && static_cast<size_t>(decimals) < field) mark[field - 1 - static_cast<size_t>(decimals)] = '.';
  return mark;
}

std::string field_text_or_mark(int width, int decimals, float v) {
  std::string text = field_text(width, decimals, v);
  // The printf width is only a minimum, so long values widen the text: at 7 and 2, 9999.99 fits
  // exactly, while 10000.00 takes 8 characters and gives the mark.
  if (text.size() <= static_cast<size_t>(std::max(width, 0))) return text;
  return overflow_mark(width, decimals);
}

namespace {

Label label(const char* name, const char* unit, const char* width, const char* dec) {
  return Label{gb(name), gb(unit), width, dec};
}

}  // namespace

State::State() {
  YT = {
      label("井深", "m", "7", "2"),       label("迟到井深", "m", "7", "2"),   label("钻头位置", "m", "7", "2"),
      label("单根长度", "m", "7", "2"),   label("钻时", "min", "7", "2"),     label("总烃浓度", "％", "7", "2"),
      label("大钩高度", "m", "7", "2"),   label("井底上空", "m", "7", "2"),   label("日期", "", "7", "2"),
      label("计时", "sec", "6", "2"),     label("总烃峰值", "%", "7", "2"),   label("停钻时间", "", "7", "2"),
      label("上米钻时", "min", "7", "2"), label("本米钻时", "min", "7", "2"), label("钩载", "kN", "7", "1"),
      label("钻压", "kN", "7", "1"),      label("返出流量", "％", "7", "1"),
  };

  XT = {
      label("滚筒直径", "mm", "6", "0"),
      label("滚筒长度", "mm", "6", "0"),
      label("钢绳直径", "mm", "6", "1"),
      label("钢绳股数", "", "6", "0"),
      label("分解度", "", "6", "0"),
      label("泵开上限", "％", "6", "2"),
      label("泵开下限", "％", "6", "2"),
      label("当前圈数", "", "6", "0"),
      label("绞车转向", "-1,1", "6", "0"),
      label("钻时间隔", "m", "6", "1"),
      label("迟到时间", "min", "6", "1"),
      label("捞砂间隔", "m", "6", "1"),
      label("    日期", "", "6", "0"),
      label("    时间", "", "6", "0"),
      label("悬重上限", "kN", "6", "0"),
      label("悬重下限", "kN", "6", "0"),
      label("打印间隔", "m", "6", "1"),
      label("钻头跳动", "m", "6", "2"),
      label("自动开关", "1开0关", "6", "0"),
      label("启用热导", "1，0", "6", "0"),
      label("", "", "0", "0"),
      label("", "", "0", "0"),
      label("", "", "0", "0"),
      label("", "", "0", "0"),
  };

  // Each row is upper, lower, zero offset: the first sensor starts with a range of 0 to 5 and an
  // offset of 0.26.
  AD = {{
      {5.0f, 0.0f, 0.26f},
      {100.0f, 0.0f, 1.2f},
      {100.0f, 0.0f, 1.2f},
      {4000.0f, 0.0f, 0.0f},
      {100.0f, 0.0f, 0.0f},
      {250.0f, 80.0f, 0.0f},
      {250.0f, 80.0f, 0.0f},
      {90.0f, 80.0f, 0.0f},
  }};
  LMT = {gb("催化型总烃传感器"), gb("热导型总烃传感器"), gb("外置式总烃传感器"), gb("钩载传感器"),
         gb("返出泥浆传感器"),   gb("总烃信号报警限"),   gb("钻压报警限"),       gb("返出泥浆报警限")};

  // Entry i names bit i of ZT, so the third label belongs to kPumpOn, 1 << 2.
  zj_state = {gb("自动"), gb("重载"), gb("开泵"), gb("打印"), gb("鸣音"), gb("钻进")};
  lamp_off = gb("○");
  lamp_on = gb("●");

  KEYSTR[0] = {gb("常用设置"),   gb("重载开关"), gb("泥泵开关"), gb("自动打印"), gb("鸣音开关"),
               gb("版本升级"),   gb("口令设置"), gb("软盘备份"), gb("清除数据"), gb("打印曲线"),
               gb("编码器标定"), gb("量程设置"), gb("系统参数"), gb("通道检查")};
  KEYSTR[1] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "-", gb(" 退格"), gb("确认")};
  using namespace command;
  // Runs parallel to both KEYSTR sets: button 10 shows the encoder calibration or "." and returns
  // '.' either way. Codes must stay below 256, as the braced list refuses to narrow a larger
  // constant.
  KP = {kCommonSettings,   kHookLoadSwitch, kPumpSwitch, kAutoPrinting, kBeeperSwitch,       kUpgrade,
        kPassword,         kFloppyBackup,   kClearData,  kPrintCurves,  kEncoderCalibration, kSensorRanges,
        kSystemParameters, kChannelCheck};

  using namespace yyy;
  tab = {kDrillingTime, kGasPeak, kReturnFlow, kLagDepth, kHookLoad, kWeightOnBit};
  // The two sets differ in slots 3, 6 and 7 only: height above bottom, gas and hook height give
  // way to hook load, return flow and weight on bit.
  dispord = {
      {{kHoleDepth, kLagDepth, kBitPosition, kAboveBottom, kPreviousMetreTime, kCurrentMetreTime, kGas, kHookHeight},
       {kHoleDepth, kLagDepth, kBitPosition, kHookLoad, kPreviousMetreTime, kCurrentMetreTime, kReturnFlow,
        kWeightOnBit}}};
  for (int i = 0; i < 15; ++i) lstYYY[i] = 1.0f;
  lstYYY[15] = 0.0f;
  lstYYY[16] = 0.0f;
}

}  // namespace kvr
