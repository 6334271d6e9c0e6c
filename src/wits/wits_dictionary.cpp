#include "wits/wits_dictionary.h"

#include <array>
#include <utility>

namespace kvr::wits {
namespace {

// Item names of records 01 and 02 as the Wellsite Information Transfer
// Specification (WITS, the IADC's rig-site data exchange format) lists them
// in its pre-defined records "General Time-Based" and "Drilling - Depth
// Based"; taken from the public WITS dictionary of
// github.com/mwdstd/mwdstdwits (src/wits-dictionary.ts). The spare items
// this instrument fills carry its own names after the dictionary's.
constexpr std::array<std::pair<ItemCode, std::string_view>, 81> kNames = {{
    {101, "Well Identifier"},
    {102, "Sidetrack/Hole Sect No."},
    {103, "Record Identifier"},
    {104, "Sequence Identifier"},
    {105, "Date"},
    {106, "Time"},
    {107, "Activity Code"},
    {108, "Depth Bit (meas)"},
    {109, "Depth Bit (vert)"},
    {110, "Depth Hole (meas)"},
    {111, "Depth Hole (vert)"},
    {112, "Block Position"},
    {113, "Rate of Penetration (avg)"},
    {114, "Hookload (avg)"},
    {115, "Hookload (max)"},
    {116, "Weight-on-Bit (surf,avg)"},
    {117, "Weight-on-Bit (surf,max)"},
    {118, "Rotary Torque (surf,avg)"},
    {119, "Rotary Torque (surf,max)"},
    {120, "Rotary Speed (surf,avg)"},
    {121, "Standpipe Pressure (avg)"},
    {122, "Casing (Choke) Pressure"},
    {123, "Pump Stroke Rate #1"},
    {124, "Pump Stroke Rate #2"},
    {125, "Pump Stroke Rate #3"},
    {126, "Tank Volume (active)"},
    {127, "Tank Volume Change (act)"},
    {128, "Mud Flow Out %"},
    {129, "Mud Flow Out (avg)"},
    {130, "Mud Flow In (avg)"},
    {131, "Mud Density Out (avg)"},
    {132, "Mud Density In (avg)"},
    {133, "Mud Temperature Out (avg)"},
    {134, "Mud Temperature In (avg)"},
    {135, "Mud Conductivity Out (avg)"},
    {136, "Mud Conductivity In (avg)"},
    {137, "Pump Stroke Count (cum)"},
    {138, "Lag Strokes"},
    {139, "Depth Returns (meas)"},
    {140, "Gas (avg)"},
    {141, "< SPARE 1 >"},
    {142, "< SPARE 2 >"},
    {143, "< SPARE 3 >"},
    {144, "< SPARE 4 >"},
    {145, "< SPARE 5 >"},
    {201, "Well Identifier"},
    {202, "Sidetrack/Hole Sect No."},
    {203, "Record Identifier"},
    {204, "Sequence Identifier"},
    {205, "Date"},
    {206, "Time"},
    {207, "Activity Code"},
    {208, "Depth Hole (meas)"},
    {209, "Depth Hole (vert)"},
    {210, "Rate of Penetration (avg)"},
    {211, "Weight-on-Bit (surf,avg)"},
    {212, "Hookload (avg)"},
    {213, "Standpipe Pressure (avg)"},
    {214, "Rotary Torque (surf,avg)"},
    {215, "Rotary Speed (surf,avg)"},
    {216, "Bit Revolutions (cum)"},
    {217, "Mud Density In (avg)"},
    {218, "ECD at Total Depth"},
    {219, "Mud Flow In (avg)"},
    {220, "Mud Flow Out (avg)"},
    {221, "Mud Flow Out %"},
    {222, "Tank Volume (active)"},
    {223, "Cost/Distance (inst)"},
    {224, "Cost/Distance (cum)"},
    {225, "Bit Drilled Time"},
    {226, "Bit Drilled Distance"},
    {227, "Corr. Drilling Exponent"},
    {228, "< SPARE 1 > drilling time of the 0.1 m"},
    {229, "< SPARE 2 > gas peak of the 0.1 m"},
    {230, "< SPARE 3 > lag (returns) depth"},
    {231, "< SPARE 4 >"},
    {232, "< SPARE 5 >"},
    {233, "< SPARE 6 >"},
    {234, "< SPARE 7 >"},
    {235, "< SPARE 8 >"},
    {236, "< SPARE 9 >"},
}};

}  // namespace

std::string_view item_name(ItemCode code) {
  for (const auto& [c, name] : kNames)
    if (c == code) return name;
  return {};
}

}  // namespace kvr::wits
