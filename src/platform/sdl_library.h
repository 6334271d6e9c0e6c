// SPDX-License-Identifier: MIT

// The SDL2 functions the window calls, found in the system's SDL library
// when the first window opens instead of being linked into the program. A
// run without a window (--display headless, and the tools, which never
// open one) then maps neither SDL nor the display-server, input and sound
// libraries it brings (ALSA, PulseAudio, Wayland, the X extensions …):
// some forty shared objects a start would otherwise spend most of its time
// mapping. SDL2 keeps its binary interface for as long as its soname is
// libSDL2-2.0.so.0, so the program works with whichever SDL2 the system
// has, from the first version that has every function below (2.0.18).
#pragma once

#include <SDL.h>

#include <string>

// SDL_syswm.h declares it beside Xlib, whose macros stay out of here.
struct SDL_SysWMinfo;

namespace kvr {

// The library by its soname, and the oldest SDL2 that has every function
// of the table.
inline constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";
inline constexpr const char* kSdlOldestVersion = "2.0.18";

#define KVR_SDL_FUNCTIONS(F)   \
  F(SDL_CloseAudioDevice)      \
  F(SDL_CreateRenderer)        \
  F(SDL_CreateTexture)         \
  F(SDL_CreateWindow)          \
  F(SDL_Delay)                 \
  F(SDL_DestroyRenderer)       \
  F(SDL_DestroyTexture)        \
  F(SDL_DestroyWindow)         \
  F(SDL_GetCurrentVideoDriver) \
  F(SDL_GetDesktopDisplayMode) \
  F(SDL_GetDisplayBounds)      \
  F(SDL_GetError)              \
  F(SDL_GetTicks64)            \
  F(SDL_GetWindowDisplayIndex) \
  F(SDL_GetWindowPosition)     \
  F(SDL_GetWindowSize)         \
  F(SDL_InitSubSystem)         \
  F(SDL_LockAudioDevice)       \
  F(SDL_LockTexture)           \
  F(SDL_OpenAudioDevice)       \
  F(SDL_PauseAudioDevice)      \
  F(SDL_PollEvent)             \
  F(SDL_Quit)                  \
  F(SDL_QuitSubSystem)         \
  F(SDL_RaiseWindow)           \
  F(SDL_RenderClear)           \
  F(SDL_RenderCopy)            \
  F(SDL_RenderPresent)         \
  F(SDL_SetHint)               \
  F(SDL_SetRenderDrawColor)    \
  F(SDL_SetTextureScaleMode)   \
  F(SDL_SetWindowBordered)     \
  F(SDL_SetWindowFullscreen)   \
  F(SDL_SetWindowMinimumSize)  \
  F(SDL_SetWindowPosition)     \
  F(SDL_SetWindowSize)         \
  F(SDL_ShowCursor)            \
  F(SDL_ShowWindow)            \
  F(SDL_UnlockAudioDevice)     \
  F(SDL_UnlockTexture)         \
  F(SDL_WaitEventTimeout)

// Each member is the function of its name, with the type SDL.h gives it.
struct SdlLibrary {
#define KVR_SDL_POINTER(name) decltype(&::name) name = nullptr;
  KVR_SDL_FUNCTIONS(KVR_SDL_POINTER)
#undef KVR_SDL_POINTER
  SDL_bool (*SDL_GetWindowWMInfo)(SDL_Window*, SDL_SysWMinfo*) = nullptr;
};

// The library with every function found, opened at the first call. Null,
// with `error` filled, when the system has no SDL2 or one too old (the
// same answer at every later call).
const SdlLibrary* open_sdl_library(std::string& error);

// The library once open_sdl_library has succeeded.
const SdlLibrary& sdl();

}  // namespace kvr
