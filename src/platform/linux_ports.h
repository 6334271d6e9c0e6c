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

// The one-line failure message (also used by the factory).
std::string port_access_error(uint16_t base, uint16_t count, int error_number);

}  // namespace kvr
