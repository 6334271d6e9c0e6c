// SPDX-License-Identifier: MIT

// The PC keyboard as the BIOS reported it: set-1 scan codes and the
// character of each key on a US layout. Both the window backend and the
// automation scripts make their keystrokes here, so that a scripted key and
// a typed one reach the event poll identically.
#pragma once

#include <optional>
#include <string_view>

#include "platform/input.h"

namespace kvr {

// A printable ASCII character (' ' … '~') as typed.
std::optional<KeyStroke> pc_key_for_char(char c);

// A key name: Enter Esc Backspace Space Tab Up Down Left Right Home End
// PgUp PgDn Ins Del F1 … F12, or a single printable character; optionally
// prefixed LShift+, RShift+ or Ctrl+ (Ctrl+q gives character 17).
std::optional<KeyStroke> pc_key_for_name(std::string_view name);

}  // namespace kvr
