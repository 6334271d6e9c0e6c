// SPDX-License-Identifier: MIT

#include "platform/sdl_display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/sdl_keymap.h"
#include "platform/sdl_library.h"

// Last: Xlib's macros (None, Status, Bool …) must meet no other header.
#include <SDL_syswm.h>
#include <X11/Xatom.h>

namespace kvr {
namespace {

constexpr int kMaxScale = 16;

int window_w(int scale) { return Screen::kWidth * scale + 2 * SdlDisplay::kBorder; }
int window_h(int scale) { return Screen::kHeight * scale + 2 * SdlDisplay::kBorder; }

// A KVR_SCALE value of 1..16; nothing for no value or any other.
std::optional<int> scale_override(const char* text) {
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end && *end == '\0' && v >= 1 && v <= kMaxScale) return static_cast<int>(v);
  return std::nullopt;
}

// True where a full-screen request is answered: any video driver but X11,
// whose compositor or shell does it, and X11 with a window manager that
// follows the desktop conventions (it names itself on the root window). An
// X server that runs nothing but the instrument has none.
bool window_manager_answers(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!sdl().SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  ::Display* x = info.info.x11.display;
  const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int rc =
      XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data);
  const bool present = rc == Success && type == XA_WINDOW && items == 1;
  if (data) XFree(data);
  return present;
}

uint32_t argb_of(const Rgb6& c) {
  return 0xFF000000u | uint32_t{expand6(c.r & 63)} << 16 | uint32_t{expand6(c.g & 63)} << 8 | expand6(c.b & 63);
}

// Writes the picture straight into the streaming texture's pixels, with no
// copy in between: colour(i) is the ARGB value of framebuffer pixel i.
template <typename Colour>
void fill_texture(SDL_Texture* texture, Colour colour) {
  void* pixels = nullptr;
  int pitch = 0;
  if (sdl().SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < Screen::kHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch);
    for (int x = 0; x < Screen::kWidth; ++x) row[x] = colour(static_cast<size_t>(y) * Screen::kWidth + x);
  }
  sdl().SDL_UnlockTexture(texture);
}

}  // namespace

PictureRect picture_rect(int window_w, int window_h) {
  constexpr int W = Screen::kWidth, H = Screen::kHeight;
  const int room_w = std::max(1, window_w - 2 * SdlDisplay::kBorder);
  const int room_h = std::max(1, window_h - 2 * SdlDisplay::kBorder);
  PictureRect r;
  const int k = std::min(room_w / W, room_h / H);
  if (k >= 1) {
    r.w = W * k;
    r.h = H * k;
  } else {
    // Not even the picture's own size fits: the largest 4:3 picture that does.
    r.whole = false;
    r.w = std::max(1, std::min(room_w, room_h * W / H));
    r.h = std::max(1, r.w * H / W);
  }
  r.x = (window_w - r.w) / 2;
  r.y = (window_h - r.h) / 2;
  return r;
}

WindowSize initial_window_size(int desktop_w, int desktop_h, const char* override_text) {
  const int s = choose_scale(desktop_w, desktop_h, override_text);
  WindowSize size{window_w(s), window_h(s)};
  if (!scale_override(override_text) && (size.w * 10 > desktop_w * 9 || size.h * 10 > desktop_h * 9)) {
    // A desktop smaller than the window at the picture's own size: the
    // largest 4:3 window within 90 % of it.
    size.w = std::max(64, std::min(desktop_w * 9 / 10, desktop_h * 9 / 10 * 4 / 3));
    size.h = size.w * 3 / 4;
  }
  return size;
}

int choose_scale(int desktop_w, int desktop_h, const char* override_text) {
  if (auto s = scale_override(override_text)) return *s;
  int s = 1;
  while (s < kMaxScale && window_w(s + 1) * 10 <= desktop_w * 9 && window_h(s + 1) * 10 <= desktop_h * 9) ++s;
  return s;
}

std::unique_ptr<SdlDisplay> SdlDisplay::create(std::string& error, bool fullscreen) {
  if (!open_sdl_library(error)) {
    error = "cannot open a window: " + error;
    return nullptr;
  }
  std::unique_ptr<SdlDisplay> d(new SdlDisplay());
  if (!d->open(error, fullscreen)) return nullptr;
  return d;
}

bool SdlDisplay::open(std::string& error, bool fullscreen) {
  // SIGINT and SIGTERM are the program's own stop requests, not SDL's.
  sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl().SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open a window: ") + sdl().SDL_GetError();
    return false;
  }
  // Without a display server SDL falls back to drivers that show nothing;
  // a window nobody can see is a failure unless those were asked for.
  const char* driver = sdl().SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                              std::strcmp(driver, "evdev") == 0);
  if (invisible && !(asked && *asked)) {
    error = "cannot open a window: no display server (set DISPLAY or WAYLAND_DISPLAY)";
    return false;
  }
  SDL_DisplayMode desktop{};
  int dw = 1920, dh = 1080;
  if (sdl().SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
    dw = desktop.w;
    dh = desktop.h;
  }
  // A 640×480 picture in 16 colours needs no graphics processor: SDL's
  // software renderer draws it straight into the window's own pixels. The
  // accelerated renderers, and the window surface SDL would otherwise back
  // with one, load the OpenGL stack (a software one on a machine without a
  // GPU: tens of megabytes and threads) for nothing.
  sdl().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const WindowSize size = initial_window_size(dw, dh, std::getenv("KVR_SCALE"));
  window_ = sdl().SDL_CreateWindow("KVR 钻井监测", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                                   SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  // Below a quarter of its size the picture could not be read at all.
  if (window_) sdl().SDL_SetWindowMinimumSize(window_, 160 + 2 * kBorder, 120 + 2 * kBorder);
  // SDL's Wayland driver keeps no window pixels of its own to draw into:
  // there the picture goes through the renderer the compositor's clients
  // use (OpenGL ES, in software where the machine has no GPU).
  const bool own_pixels = !(driver && std::strcmp(driver, "wayland") == 0);
  if (window_) renderer_ = sdl().SDL_CreateRenderer(window_, -1, own_pixels ? SDL_RENDERER_SOFTWARE : 0);
  if (renderer_)
    texture_ = sdl().SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, Screen::kWidth,
                                       Screen::kHeight);
  if (!texture_) {
    error = std::string("cannot open a window: ") + sdl().SDL_GetError();
    return false;
  }
  fill_texture(texture_, [](size_t) { return 0xFF000000u; });
  sdl().SDL_ShowCursor(SDL_DISABLE);
  lay_out();
  // Shown only once it has its renderer: a renderer that needs a window of
  // another kind makes SDL build the window anew, and on Wayland a window
  // already shown is then never mapped again.
  sdl().SDL_ShowWindow(window_);
  if (fullscreen) enter_fullscreen();
  show_window();
  return true;
}

void SdlDisplay::lay_out() {
  int w = 0, h = 0;
  sdl().SDL_GetWindowSize(window_, &w, &h);
  picture_ = picture_rect(w, h);
  // Whole factors stay sharp; a picture scaled down is smoothed so that
  // no row or column of the text simply disappears.
  sdl().SDL_SetTextureScaleMode(texture_, picture_.whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
}

void SdlDisplay::toggle_fullscreen() {
  if (fullscreen())
    leave_fullscreen();
  else
    enter_fullscreen();
  lay_out();
  show_window();
}

void SdlDisplay::enter_fullscreen() {
  sdl().SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
  sdl().SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
  if (window_manager_answers(window_)) {
    sdl().SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    full_ = Full::kByWindowManager;
    return;
  }
  // Nobody would make the window full screen: it covers the display itself.
  SDL_Rect display{};
  if (sdl().SDL_GetDisplayBounds(std::max(0, sdl().SDL_GetWindowDisplayIndex(window_)), &display) != 0) return;
  sdl().SDL_SetWindowBordered(window_, SDL_FALSE);
  sdl().SDL_SetWindowPosition(window_, display.x, display.y);
  sdl().SDL_SetWindowSize(window_, display.w, display.h);
  sdl().SDL_RaiseWindow(window_);
  full_ = Full::kCovering;
}

void SdlDisplay::leave_fullscreen() {
  if (full_ == Full::kByWindowManager) {
    sdl().SDL_SetWindowFullscreen(window_, 0);
  } else if (full_ == Full::kCovering) {
    sdl().SDL_SetWindowBordered(window_, SDL_TRUE);
    sdl().SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    sdl().SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  }
  full_ = Full::kNo;
}

SdlDisplay::~SdlDisplay() {
  if (audio_) sdl().SDL_CloseAudioDevice(audio_);
  if (texture_) sdl().SDL_DestroyTexture(texture_);
  if (renderer_) sdl().SDL_DestroyRenderer(renderer_);
  if (window_) sdl().SDL_DestroyWindow(window_);
  if (audio_tried_) sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
  sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
  sdl().SDL_Quit();
}

void SdlDisplay::show_window() {
  sdl().SDL_SetRenderDrawColor(renderer_, border_.r, border_.g, border_.b, 255);
  sdl().SDL_RenderClear(renderer_);
  const SDL_Rect picture{picture_.x, picture_.y, picture_.w, picture_.h};
  sdl().SDL_RenderCopy(renderer_, texture_, nullptr, &picture);
  sdl().SDL_RenderPresent(renderer_);
}

void SdlDisplay::present(Screen& screen) {
  uint32_t lut[16];
  for (int i = 0; i < 16; ++i) lut[i] = screen.blanked ? 0xFF000000u : argb_of(screen.palette[static_cast<size_t>(i)]);
  fill_texture(texture_, [&](size_t i) { return lut[screen.pixels[i] & 0x0F]; });
  const Rgb6& b = screen.palette[16];
  border_ = screen.blanked ? SDL_Color{0, 0, 0, 255}
                           : SDL_Color{expand6(b.r & 63), expand6(b.g & 63), expand6(b.b & 63), 255};
  sdl().SDL_ShowCursor(screen.pointer_visible ? SDL_ENABLE : SDL_DISABLE);
  show_window();
  screen.dirty = false;
  ++frames_;
}

void SdlDisplay::set_mouse(InputQueue& input, int window_x, int window_y) const {
  // Pointer positions on the border count as the nearest picture edge.
  const PictureRect& p = picture_;
  const int x = (window_x - p.x) * Screen::kWidth / std::max(1, p.w);
  const int y = (window_y - p.y) * Screen::kHeight / std::max(1, p.h);
  input.mouse_x = std::clamp(window_x < p.x ? 0 : x, 0, Screen::kWidth - 1);
  input.mouse_y = std::clamp(window_y < p.y ? 0 : y, 0, Screen::kHeight - 1);
}

void SdlDisplay::handle(const SDL_Event& e, InputQueue& input) {
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) lay_out();
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) show_window();
      break;
    case SDL_KEYDOWN:
      if (e.key.keysym.scancode == kFullscreenKey) {
        if (!e.key.repeat) toggle_fullscreen();
        break;
      }
      if (auto k = keystroke_from_sdl(e.key.keysym.scancode, e.key.keysym.mod)) input.push_key(*k);
      break;
    case SDL_MOUSEMOTION:
      set_mouse(input, e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      uint8_t bit = e.button.button == SDL_BUTTON_LEFT     ? kMouseLeft
                    : e.button.button == SDL_BUTTON_RIGHT  ? kMouseRight
                    : e.button.button == SDL_BUTTON_MIDDLE ? kMouseMiddle
                                                           : 0;
      set_mouse(input, e.button.x, e.button.y);
      if (e.type == SDL_MOUSEBUTTONUP)
        input.buttons = static_cast<uint8_t>(input.buttons & ~bit);
      else if (input.accepting)
        input.buttons = static_cast<uint8_t>(input.buttons | bit);
      break;
    }
    default:
      break;
  }
}

void SdlDisplay::poll_input(InputQueue& input, int wait_ms) {
  // Asking SDL for events costs as much as the whole idle pass of the
  // instrument; a few milliseconds between looks is quicker than any hand.
  uint64_t now = sdl().SDL_GetTicks64();
  if (now - last_pump_ms_ < kPumpInterval_ms) {
    if (wait_ms > 0) sdl().SDL_Delay(static_cast<uint32_t>(wait_ms));
    return;
  }
  last_pump_ms_ = now;
  SDL_Event e;
  bool got = wait_ms > 0 ? sdl().SDL_WaitEventTimeout(&e, wait_ms) != 0 : sdl().SDL_PollEvent(&e) != 0;
  while (got) {
    handle(e, input);
    // A press stays down until the next look, so that a click whose
    // release is already queued (a tap on a touchpad) is still seen.
    if (e.type == SDL_MOUSEBUTTONDOWN) return;
    got = sdl().SDL_PollEvent(&e) != 0;
  }
}

bool SdlDisplay::open_audio() {
  if (audio_tried_) return audio_ != 0;
  audio_tried_ = true;
  if (sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = 22050;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = &SdlDisplay::fill;
  want.userdata = &sound_;
  // No changes allowed: SDL converts to what the device takes.
  audio_ = sdl().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!audio_) return false;
  sound_.rate = want.freq;
  sdl().SDL_PauseAudioDevice(audio_, 0);
  return true;
}

void SdlDisplay::fill(void* sound, Uint8* stream, int len) {
  Sound& s = *static_cast<Sound*>(sound);
  int16_t* out = reinterpret_cast<int16_t*>(stream);
  const int n = len / static_cast<int>(sizeof(int16_t));
  for (int i = 0; i < n; ++i) {
    int hz = s.held_hz;
    if (s.timed_left > 0) {
      --s.timed_left;
      if (hz == 0) hz = s.timed_hz;
    }
    if (hz == 0) {
      out[i] = 0;
      s.phase = 0;
      continue;
    }
    const int64_t half_period = std::max(s.rate / (2 * hz), 1);
    out[i] = ((s.phase++ / half_period) & 1) ? -4000 : 4000;
  }
}

void SdlDisplay::tone(int hz, int ms) {
  if (hz <= 0 || ms <= 0 || !open_audio()) return;
  sdl().SDL_LockAudioDevice(audio_);
  sound_.timed_hz = hz;
  sound_.timed_left = int64_t{sound_.rate} * std::min(ms, 10000) / 1000;
  sdl().SDL_UnlockAudioDevice(audio_);
}

void SdlDisplay::beeper(bool on) {
  if (on == beeper_on_) return;
  beeper_on_ = on;
  if (!open_audio()) return;
  sdl().SDL_LockAudioDevice(audio_);
  sound_.held_hz = on ? kBeeperHz : 0;
  sdl().SDL_UnlockAudioDevice(audio_);
}

}  // namespace kvr
