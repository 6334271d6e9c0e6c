// SPDX-License-Identifier: MIT

// SDL key presses as the PC BIOS keyboard service delivered them: a set-1
// scan code, the character (US layout; 0 for extended keys such as the
// arrows, Home, End, PgUp/PgDn, Ins, Del and F1–F12; 1..26 for Ctrl with a
// letter) and the shift/ctrl flags held.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "platform/input.h"

namespace kvr {

// Nothing for keys the BIOS buffer never receives (modifiers on their own,
// keys the PC keyboard did not have).
std::optional<KeyStroke> keystroke_from_sdl(SDL_Scancode sc, uint16_t mod);

}  // namespace kvr
