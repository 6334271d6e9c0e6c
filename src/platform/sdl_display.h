// SPDX-License-Identifier: MIT

// The window presenter: the screen in an SDL2 window with the border
// colour around it, keyboard and mouse turned into the BIOS keystrokes and
// driver state of InputQueue, and tones and the beeper as a square wave on
// the sound device.
//
// The window can be resized and switched to full screen and back with F11
// (a key the instrument never uses; it does not reach the instrument). Full
// screen is asked of the window manager; where there is none (an X server
// that runs nothing but the instrument, as on a rig PC set up as a kiosk)
// the window itself covers the display without a frame. The picture keeps
// its 4:3 shape: scaled by the largest whole factor that fits, centred in
// the border colour, or scaled down to fit where not even the picture's
// own size fits (a desktop smaller than the window).
//
// SDL itself is found when the first window opens (platform/sdl_library.h),
// so that a run without one maps none of it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"

namespace kvr {

// Where the picture goes in a window (or screen) of window_w × window_h
// pixels.
struct PictureRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool whole = true;  // scaled by a whole factor (pixels stay sharp)
};
PictureRect picture_rect(int window_w, int window_h);

class SdlDisplay : public Display {
 public:
  // Null, with `error` filled, when no window can be opened (no display
  // server, say). `fullscreen` opens it full screen.
  static std::unique_ptr<SdlDisplay> create(std::string& error, bool fullscreen = false);
  ~SdlDisplay() override;
  SdlDisplay(const SdlDisplay&) = delete;
  SdlDisplay& operator=(const SdlDisplay&) = delete;

  void present(Screen& screen) override;
  void poll_input(InputQueue& input, int wait_ms) override;
  // Starts the tone and returns at once (a new one takes the place of one
  // still sounding); silent when no sound device opens.
  void tone(int hz, int ms) override;
  // A 1000 Hz tone for as long as the beeper is on (to within one buffer of
  // the device, some 23 ms); it sounds over a tone.
  void beeper(bool on) override;
  static constexpr int kBeeperHz = 1000;
  long frames_presented() const override { return frames_; }
  bool quit_requested() const override { return quit_; }

  // Window pixels per framebuffer pixel (the whole factor; 1 when the
  // picture is scaled down).
  int scale() const { return picture_.whole ? picture_.w / Screen::kWidth : 1; }
  const PictureRect& picture() const { return picture_; }
  bool fullscreen() const { return full_ != Full::kNo; }
  void toggle_fullscreen();

  // Window pixels of border at least on each side of the picture, whatever
  // the scale (a border that grew with the scale would cost a whole scale
  // step on a 1080-line desktop).
  static constexpr int kBorder = 6;
  // The key that switches between the window and the full screen.
  static constexpr SDL_Scancode kFullscreenKey = SDL_SCANCODE_F11;

 private:
  SdlDisplay() = default;
  bool open(std::string& error, bool fullscreen);
  void lay_out();
  void enter_fullscreen();
  void leave_fullscreen();
  void handle(const SDL_Event& e, InputQueue& input);
  void set_mouse(InputQueue& input, int window_x, int window_y) const;
  void show_window();
  bool open_audio();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  // What the sound device plays: SDL's audio callback makes the samples in
  // the device's own thread from what the program last asked for, which it
  // changes with the device locked.
  struct Sound {
    int rate = 0;
    int held_hz = 0;         // the beeper's tone while it is on, else 0
    int timed_hz = 0;        // a tone of a given length
    int64_t timed_left = 0;  // samples of it still to play
    int64_t phase = 0;       // samples since the wave began
  };
  static void fill(void* sound, Uint8* stream, int len);

  SDL_AudioDeviceID audio_ = 0;
  bool audio_tried_ = false;
  Sound sound_;
  bool beeper_on_ = false;
  PictureRect picture_;
  SDL_Color border_{0, 0, 0, 255};
  long frames_ = 0;
  bool quit_ = false;
  static constexpr uint64_t kPumpInterval_ms = 4;
  uint64_t last_pump_ms_ = 0;

  // Full screen: made so by the window manager, or the window covering the
  // display itself where there is none.
  enum class Full { kNo, kByWindowManager, kCovering };
  Full full_ = Full::kNo;
  SDL_Rect windowed_{};  // the window's place before it went full screen
};

// The largest whole scale at which the window (picture and border) fits in
// 90 % of a desktop of desktop_w × desktop_h, at least 1. A KVR_SCALE value
// (1..16) given as `override_text` wins.
int choose_scale(int desktop_w, int desktop_h, const char* override_text);

struct WindowSize {
  int w = 0, h = 0;
};
// The size the window opens at: the picture at choose_scale with its
// border, or, on a desktop where even that does not fit in 90 % of it, the
// largest 4:3 window that does.
WindowSize initial_window_size(int desktop_w, int desktop_h, const char* override_text);

}  // namespace kvr
