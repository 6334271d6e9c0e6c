// SPDX-License-Identifier: MIT

// The WITS data dictionary of the two records this instrument speaks:
// record 01 (general, time-based) and record 02 (drilling, depth-based),
// item by item, with the dictionary's types and names. The sender takes its
// item numbers and the way each value is written from here and the
// receiving check tool its names, so the two can never disagree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kvr::wits {

// A four-digit WITS code: record number × 100 + item number (0108 is
// record 01, item 08).
using ItemCode = uint16_t;

// How the dictionary types an item's value.
enum class ItemType : char {
  kText = 'A',   // text of printable characters, at most the item's length
  kShort = 'S',  // a whole number of 16 bits (-32768 to 32767)
  kLong = 'L',   // a whole number of 32 bits
  kFloat = 'F',  // a number with a fraction
};

// The length the dictionary gives its one text item of records 01 and 02,
// the well identifier.
inline constexpr size_t kWellIdentifierLength = 16;

// Whether `text` can be sent as the well identifier: 1 to 16 printable
// ASCII characters (spaces inside, none at either end, where a receiver
// would lose them).
bool fits_well_identifier(std::string_view text);

// Record 01 items the instrument sends.
inline constexpr ItemCode kWellId01 = 101;     // Well Identifier
inline constexpr ItemCode kSidetrack01 = 102;  // Sidetrack/Hole Sect No.
inline constexpr ItemCode kRecordId01 = 103;   // Record Identifier
inline constexpr ItemCode kSequence01 = 104;   // Sequence Identifier
inline constexpr ItemCode kDate01 = 105;
inline constexpr ItemCode kTime01 = 106;
inline constexpr ItemCode kActivity01 = 107;         // Activity Code
inline constexpr ItemCode kBitDepth01 = 108;         // Depth Bit (meas)
inline constexpr ItemCode kHoleDepth01 = 110;        // Depth Hole (meas)
inline constexpr ItemCode kBlockPosition01 = 112;    // Block Position
inline constexpr ItemCode kPenetrationRate01 = 113;  // Rate of Penetration (avg)
inline constexpr ItemCode kHookload01 = 114;         // Hookload (avg)
inline constexpr ItemCode kWeightOnBit01 = 116;      // Weight-on-Bit (surf,avg)
inline constexpr ItemCode kFlowOutPercent01 = 128;   // Mud Flow Out %
inline constexpr ItemCode kReturnsDepth01 = 139;     // Depth Returns (meas)
inline constexpr ItemCode kGas01 = 140;              // Gas (avg)

// Record 02 items the instrument sends. The dictionary's record 02 has no
// items for the step's drilling time, its gas peak or the lag depth; WITS
// leaves its spare items to such values, and the installer's README names
// what each spare carries.
inline constexpr ItemCode kWellId02 = 201;
inline constexpr ItemCode kSidetrack02 = 202;
inline constexpr ItemCode kRecordId02 = 203;
inline constexpr ItemCode kSequence02 = 204;
inline constexpr ItemCode kDate02 = 205;
inline constexpr ItemCode kTime02 = 206;
inline constexpr ItemCode kActivity02 = 207;
inline constexpr ItemCode kHoleDepth02 = 208;        // Depth Hole (meas)
inline constexpr ItemCode kPenetrationRate02 = 210;  // Rate of Penetration (avg)
inline constexpr ItemCode kWeightOnBit02 = 211;      // Weight-on-Bit (surf,avg)
inline constexpr ItemCode kHookload02 = 212;         // Hookload (avg)
inline constexpr ItemCode kFlowOutPercent02 = 221;   // Mud Flow Out %
inline constexpr ItemCode kDrillingTime02 = 228;     // < SPARE 1 >
inline constexpr ItemCode kGasPeak02 = 229;          // < SPARE 2 >
inline constexpr ItemCode kReturnsDepth02 = 230;     // < SPARE 3 >

// The dictionary's name of an item of record 01 or 02, or of what this
// instrument sends in a spare item; empty for any other code.
std::string_view item_name(ItemCode code);

// The dictionary's type of an item of record 01 or 02; nullopt for any
// other code.
std::optional<ItemType> item_type(ItemCode code);

}  // namespace kvr::wits
