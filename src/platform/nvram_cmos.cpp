// SPDX-License-Identifier: MIT

#include "platform/nvram_cmos.h"

#include <utility>

namespace kvr {

namespace {

// Moves single bytes between CMOS addresses and the nvram device, where address 14 is offset 0 and
// 127 is offset 113. The range check must come before offset_of(), whose subtraction would wrap
// below 14.
bool addressable(uint8_t address) { return address >= NvramCmos::kFirstAddress && address < NvramCmos::kAddresses; }

uint64_t offset_of(uint8_t address) { return address - NvramCmos::kFirstAddress; }

}  // namespace

std::unique_ptr<NvramCmos> NvramCmos::open(const std::string& device, std::string* error) {
  File file = File::open(device, File::Open::kUpdate);
  if (!file.is_open()) {
    if (error) *error = "cannot open " + device + ": " + file.error_text();
    return nullptr;
  }
  return std::unique_ptr<NvramCmos>(new NvramCmos(std::move(file), device));
}

uint8_t NvramCmos::read(uint8_t address) {
  if (!addressable(address)) return 0;
  uint8_t value = 0;
  return device_.read_at(offset_of(address), &value, 1) == 1 ? value : 0;
}

void NvramCmos::write(uint8_t address, uint8_t value) {
  if (!addressable(address)) return;
  // The first failure's text is kept until take_failure() hands it over and clears it; later ones
  // do not replace it.
  if (!device_.write_at(offset_of(address), &value, 1) && failure_.empty()) failure_ = device_.error_text();
}

std::string NvramCmos::take_failure() { return std::exchange(failure_, std::string()); }

}  // namespace kvr
