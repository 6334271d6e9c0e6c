// SPDX-License-Identifier: MIT

#include "platform/display.h"

#include "platform/headless_display.h"
#include "platform/sdl_display.h"

namespace kvr {

// Picks the backend by exact, case-sensitive name; fullscreen matters to SDL alone. An unknown
// name yields null, with that name quoted in error.
std::unique_ptr<Display> make_display(const std::string& kind, std::string& error, bool fullscreen) {
  if (kind == "headless") return std::make_unique<HeadlessDisplay>();
  if (kind == "sdl") return SdlDisplay::create(error, fullscreen);
  error = "unknown display '" + kind + "' (sdl or headless)";
  return nullptr;
}

}  // namespace kvr
