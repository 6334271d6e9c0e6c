// SPDX-License-Identifier: MIT

#include <dlfcn.h>

#include "platform/shared_library.h"

namespace kvr {
namespace {

std::string loader_error() {
  const char* reason = ::dlerror();
  return reason ? reason : "unknown reason";
}

}  // namespace

void* open_shared_library(const std::string& name, std::string& error) {
  // Every symbol bound at once: a library that lacks one fails here, not in
  // the middle of a run. Its symbols stay its own (a later library is never
  // bound to them by accident).
  void* library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) error = loader_error();
  return library;
}

void* shared_library_symbol(void* library, const std::string& symbol, std::string& error) {
  ::dlerror();
  void* address = ::dlsym(library, symbol.c_str());
  if (!address) error = loader_error();
  return address;
}

}  // namespace kvr
