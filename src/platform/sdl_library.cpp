// SPDX-License-Identifier: MIT

#include "platform/sdl_library.h"

#include <type_traits>

#include "platform/shared_library.h"

// Last: Xlib's macros (None, Status, Bool …) must meet no other header.
#include <SDL_syswm.h>

namespace kvr {
namespace {

static_assert(std::is_same_v<decltype(SdlLibrary::SDL_GetWindowWMInfo), decltype(&::SDL_GetWindowWMInfo)>);

struct Loaded {
  SdlLibrary library;
  bool tried = false, found = false;
  std::string error;
};

Loaded& loaded() {
  static Loaded l;
  return l;
}

// Fills every member from the library; false with `error` naming the first
// function it lacks.
bool find_functions(void* so, SdlLibrary& f, std::string& error) {
  std::string missing, reason;
  auto find = [&](auto& member, const char* name) {
    void* address = shared_library_symbol(so, name, reason);
    if (!address && missing.empty()) missing = name;
    member = reinterpret_cast<std::remove_reference_t<decltype(member)>>(address);
  };
#define KVR_SDL_FIND(name) find(f.name, #name);
  KVR_SDL_FUNCTIONS(KVR_SDL_FIND)
#undef KVR_SDL_FIND
  find(f.SDL_GetWindowWMInfo, "SDL_GetWindowWMInfo");
  if (missing.empty()) return true;
  error = std::string(kSdlLibrary) + " has no " + missing + " (SDL " + kSdlOldestVersion + " or later is needed)";
  return false;
}

}  // namespace

const SdlLibrary* open_sdl_library(std::string& error) {
  Loaded& l = loaded();
  if (!l.tried) {
    l.tried = true;
    void* so = open_shared_library(kSdlLibrary, l.error);
    l.found = so && find_functions(so, l.library, l.error);
  }
  if (!l.found) {
    error = l.error;
    return nullptr;
  }
  return &l.library;
}

const SdlLibrary& sdl() { return loaded().library; }

}  // namespace kvr
