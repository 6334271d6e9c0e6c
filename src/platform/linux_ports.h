// SPDX-License-Identifier: MIT

// Real I/O port access for a rig PC with the PM515 in an ISA (or PC/104)
// slot: ioperm() for the board's twelve ports, then inb/outb/inw/outw.
// Only x86 has I/O port instructions; elsewhere the factory always fails.
// Port permission needs root or the CAP_SYS_RAWIO capability; nothing else
// in the program does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/io_ports.h"

namespace kvr {

// Opens ports base … base+count−1. On failure returns null and sets
// *error to one line naming the ports, the system's reason and what is
// needed to get access.
std::unique_ptr<IoPorts> open_linux_ports(uint16_t base, uint16_t count, std::string* error);

// The settling pause of a conversion on the real board: 10 ns per round of
// the settling count, so the driver's 1000 give 10 µs, several times what
// the multiplexer and input amplifier of a 12-bit board need to come within
// half a step of the converter, with room for the source resistance of
// long sensor cables. It is a busy wait on the monotonic clock: the
// system's sleeps cannot end this soon (their slack alone is about 50 µs).
// Nothing waits for a count of 0 or below.
void settle_board(int32_t delaytimes);
inline constexpr int64_t kSettleNsPerRound = 10;

// The one-line failure message (also used by the factory).
std::string port_access_error(uint16_t base, uint16_t count, int error_number);

}  // namespace kvr
