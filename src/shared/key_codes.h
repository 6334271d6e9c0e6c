// SPDX-License-Identifier: MIT

// The instrument's key and command codes: what the event poll makes of a
// keystroke or a mouse press (geth's codes), and the codes of the main
// menu's buttons, which the command dispatch acts on. One table for every
// reader: the event poll encodes by it, the kit's dialogs, menus, editors
// and scroll boxes read by it, and the main menu and the dispatch name
// their codes from it.
#pragma once

#include <cstdint>

namespace kvr {

namespace code {

// Set-1 scan codes of the keys whose codes are spelled out below; the
// keypad block runs from Home to PgDn.
namespace scan {
constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F, kDown = 0x50,
                  kPgDn = 0x51, kDelete = 0x53;
constexpr uint8_t kKeypadFirst = kHome, kKeypadLast = kPgDn;
constexpr uint8_t kF9 = 0x43;
}  // namespace scan

// How a keystroke becomes a code, tested in this order: a keypad-block key
// with Right Shift held is kRightShiftBase + scan, with Left Shift
// kLeftShiftBase + scan; a character 1 … 26 with Ctrl held is kCtrlBase +
// character; an extended key (character 0) is kExtendedBase + scan; any
// other character is its own code (a GB2312 pair: the second byte × 256 +
// the first).
constexpr uint16_t kExtendedBase = 0x100;
constexpr uint16_t kRightShiftBase = 0x180;
constexpr uint16_t kLeftShiftBase = 0x200;
constexpr uint16_t kCtrlBase = 0x280;

// Nothing happened in this tick.
constexpr uint16_t kNone = 0;

// Characters.
constexpr uint16_t kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27, kSpace = 32;

// Extended keys: 327 … 339.
constexpr uint16_t kHome = kExtendedBase + scan::kHome, kUp = kExtendedBase + scan::kUp,
                   kPgUp = kExtendedBase + scan::kPgUp, kLeft = kExtendedBase + scan::kLeft,
                   kRight = kExtendedBase + scan::kRight, kEnd = kExtendedBase + scan::kEnd,
                   kDown = kExtendedBase + scan::kDown, kPgDn = kExtendedBase + scan::kPgDn,
                   kDelete = kExtendedBase + scan::kDelete;

// The keypad block with Left Shift held: 583 … 593, the curve window's
// scroll keys.
constexpr uint16_t kLeftShiftHome = kLeftShiftBase + scan::kHome, kLeftShiftUp = kLeftShiftBase + scan::kUp,
                   kLeftShiftPgUp = kLeftShiftBase + scan::kPgUp, kLeftShiftLeft = kLeftShiftBase + scan::kLeft,
                   kLeftShiftRight = kLeftShiftBase + scan::kRight, kLeftShiftEnd = kLeftShiftBase + scan::kEnd,
                   kLeftShiftDown = kLeftShiftBase + scan::kDown, kLeftShiftPgDn = kLeftShiftBase + scan::kPgDn;

// F9 (an extended key, 323), which no screen uses: the operator
// acknowledges the alarms with it, in every screen, while they are on.
constexpr uint16_t kAcknowledgeAlarms = kExtendedBase + scan::kF9;

// Ctrl+Q (character 17): 657, the main menu's second closing key.
constexpr uint16_t kCtrlQ = kCtrlBase + ('Q' - '@');

// The mouse, while no key waits and the pointer shows: kMouseBase + the
// buttons held (bit 0 left, bit 1 right, bit 2 middle).
constexpr uint16_t kMouseBase = 400;
constexpr uint16_t kMouseLeft = kMouseBase + 1, kMouseRight = kMouseBase + 2, kMouseBoth = kMouseBase + 3,
                   kMouseMiddle = kMouseBase + 4;
constexpr uint16_t kMouseFirst = kMouseLeft, kMouseLast = kMouseMiddle;

}  // namespace code

// The codes of the 14 main-menu buttons (State::KP), the same whether the
// buttons show the commands or the numeric keypad's digits: a button's
// command is reached by clicking it or by typing its code.
namespace command {
constexpr uint16_t kCommonSettings = '0';                 // 常用设置 (and the display-set switch)
constexpr uint16_t kHookLoadSwitch = '1';                 // 重载开关
constexpr uint16_t kPumpSwitch = '2';                     // 泥泵开关
constexpr uint16_t kAutoPrinting = '3';                   // 自动打印
constexpr uint16_t kBeeperSwitch = '4';                   // 鸣音开关
constexpr uint16_t kUpgrade = '5';                        // 版本升级
constexpr uint16_t kPassword = '6';                       // 口令设置
constexpr uint16_t kFloppyBackup = '7';                   // 软盘备份
constexpr uint16_t kClearData = '8';                      // 清除数据
constexpr uint16_t kPrintCurves = '9';                    // 打印曲线
constexpr uint16_t kEncoderCalibration = '.';             // 编码器标定
constexpr uint16_t kSensorRanges = '-';                   // 量程设置
constexpr uint16_t kSystemParameters = code::kBackspace;  // 系统参数
constexpr uint16_t kChannelCheck = code::kEnter;          // 通道检查
}  // namespace command

}  // namespace kvr
