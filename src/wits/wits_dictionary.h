// The WITS data dictionary of the two records this instrument speaks:
// record 01 (general, time-based) and record 02 (drilling, depth-based),
// item by item, with the dictionary's names. The sender takes its item
// numbers from here and the receiving check tool its names, so the two
// can never disagree.
#pragma once

#include <cstdint>
#include <string_view>

namespace kvr::wits {

// A four-digit WITS code: record number × 100 + item number (0108 is
// record 01, item 08).
using ItemCode = uint16_t;

// Record 01 items the instrument sends.
inline constexpr ItemCode kDate01 = 105;
inline constexpr ItemCode kTime01 = 106;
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
inline constexpr ItemCode kDate02 = 205;
inline constexpr ItemCode kTime02 = 206;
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

}  // namespace kvr::wits
