// SPDX-License-Identifier: MIT

// The framebuffer as an 8-bit indexed PNG (colour type 3) whose PLTE holds
// the 16 colours of the current palette. The pointer is never in it: it is
// not part of the pixels.
#pragma once

#include <string>

#include "platform/screen.h"

namespace kvr::ui {

// False with `error` filled when the file cannot be written.
bool write_indexed_png(const Screen& screen, const std::string& path, std::string& error);

}  // namespace kvr::ui
