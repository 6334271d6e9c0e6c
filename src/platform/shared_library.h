// SPDX-License-Identifier: MIT

// A shared library of the system opened while the program runs, for a
// backend that only some runs use (the window's SDL): a run that never asks
// for it maps none of it, nor anything it brings. An opened library stays
// loaded until the program ends, so what it started (a sound thread, say)
// never outlives its code.
#pragma once

#include <string>

namespace kvr {

// Opens the library by its file name, found as the dynamic loader finds the
// program's own libraries (a soname such as "libz.so.1"); opening it again
// gives the same library. Null, with the loader's reason in `error`, when it
// cannot be opened.
void* open_shared_library(const std::string& name, std::string& error);

// The address of `symbol` in an opened library; null, with the loader's
// reason in `error`, when the library has none by that name.
void* shared_library_symbol(void* library, const std::string& symbol, std::string& error);

}  // namespace kvr
