// The window presenter: the screen scaled by a whole number in an SDL2
// window with the border colour around it, keyboard and mouse turned into
// the BIOS keystrokes and driver state of InputQueue, and tones as a
// square wave on the sound device.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"

namespace kvr {

class SdlDisplay : public Display {
 public:
  // Null, with `error` filled, when no window can be opened (no display
  // server, say).
  static std::unique_ptr<SdlDisplay> create(std::string& error);
  ~SdlDisplay() override;
  SdlDisplay(const SdlDisplay&) = delete;
  SdlDisplay& operator=(const SdlDisplay&) = delete;

  void present(Screen& screen) override;
  void poll_input(InputQueue& input, int wait_ms) override;
  // Queues the tone and returns at once; silent when no sound device opens.
  void tone(int hz, int ms) override;
  long frames_presented() const override { return frames_; }
  bool quit_requested() const override { return quit_; }

  // Window pixels per framebuffer pixel.
  int scale() const { return scale_; }

  // Window pixels of border on each side of the picture, whatever the scale
  // (a border that grew with the scale would cost a whole scale step on a
  // 1080-line desktop).
  static constexpr int kBorder = 6;

 private:
  SdlDisplay() = default;
  bool open(std::string& error);
  void handle(const SDL_Event& e, InputQueue& input);
  void set_mouse(InputQueue& input, int window_x, int window_y) const;
  void show_window();
  bool open_audio();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_AudioDeviceID audio_ = 0;
  bool audio_tried_ = false;
  int audio_rate_ = 0;
  int scale_ = 1;
  SDL_Color border_{0, 0, 0, 255};
  long frames_ = 0;
  bool quit_ = false;
  static constexpr uint64_t kPumpInterval_ms = 4;
  uint64_t last_pump_ms_ = 0;
};

// The largest whole scale at which the window (picture and border) fits in
// 90 % of a desktop of desktop_w × desktop_h, at least 1. A KVR_SCALE value
// (1..16) given as `override_text` wins.
int choose_scale(int desktop_w, int desktop_h, const char* override_text);

}  // namespace kvr
