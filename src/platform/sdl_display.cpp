#include "platform/sdl_display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/sdl_keymap.h"

namespace kvr {
namespace {

constexpr int kMaxScale = 16;

int window_w(int scale) { return Screen::kWidth * scale + 2 * SdlDisplay::kBorder; }
int window_h(int scale) { return Screen::kHeight * scale + 2 * SdlDisplay::kBorder; }

uint32_t argb_of(const Rgb6& c) {
  return 0xFF000000u | uint32_t{expand6(c.r & 63)} << 16 | uint32_t{expand6(c.g & 63)} << 8 | expand6(c.b & 63);
}

// Writes the picture straight into the streaming texture's pixels, with no
// copy in between: colour(i) is the ARGB value of framebuffer pixel i.
template <typename Colour>
void fill_texture(SDL_Texture* texture, Colour colour) {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < Screen::kHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch);
    for (int x = 0; x < Screen::kWidth; ++x) row[x] = colour(static_cast<size_t>(y) * Screen::kWidth + x);
  }
  SDL_UnlockTexture(texture);
}

}  // namespace

int choose_scale(int desktop_w, int desktop_h, const char* override_text) {
  if (override_text && *override_text) {
    char* end = nullptr;
    long v = std::strtol(override_text, &end, 10);
    if (end && *end == '\0' && v >= 1 && v <= kMaxScale) return static_cast<int>(v);
  }
  int s = 1;
  while (s < kMaxScale && window_w(s + 1) * 10 <= desktop_w * 9 && window_h(s + 1) * 10 <= desktop_h * 9) ++s;
  return s;
}

std::unique_ptr<SdlDisplay> SdlDisplay::create(std::string& error) {
  std::unique_ptr<SdlDisplay> d(new SdlDisplay());
  if (!d->open(error)) return nullptr;
  return d;
}

bool SdlDisplay::open(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  // Without a display server SDL falls back to drivers that show nothing;
  // a window nobody can see is a failure unless those were asked for.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                              std::strcmp(driver, "evdev") == 0);
  if (invisible && !(asked && *asked)) {
    error = "cannot open a window: no display server (set DISPLAY or WAYLAND_DISPLAY)";
    return false;
  }
  SDL_DisplayMode desktop{};
  int dw = 1920, dh = 1080;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
    dw = desktop.w;
    dh = desktop.h;
  }
  scale_ = choose_scale(dw, dh, std::getenv("KVR_SCALE"));
  window_ = SDL_CreateWindow("KVR 钻井监测", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, window_w(scale_),
                             window_h(scale_), SDL_WINDOW_SHOWN);
  // A 640×480 picture in 16 colours needs no graphics processor: SDL's
  // software renderer draws it straight into the window's own pixels. The
  // accelerated renderers, and the window surface SDL would otherwise back
  // with one, load the OpenGL stack (a software one on a machine without a
  // GPU: tens of megabytes and threads) for nothing.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_)
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, Screen::kWidth,
                                 Screen::kHeight);
  if (!texture_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  fill_texture(texture_, [](size_t) { return 0xFF000000u; });
  SDL_ShowCursor(SDL_DISABLE);
  show_window();
  return true;
}

SdlDisplay::~SdlDisplay() {
  if (audio_) SDL_CloseAudioDevice(audio_);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (audio_tried_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

void SdlDisplay::show_window() {
  SDL_SetRenderDrawColor(renderer_, border_.r, border_.g, border_.b, 255);
  SDL_RenderClear(renderer_);
  SDL_Rect picture{kBorder, kBorder, Screen::kWidth * scale_, Screen::kHeight * scale_};
  SDL_RenderCopy(renderer_, texture_, nullptr, &picture);
  SDL_RenderPresent(renderer_);
}

void SdlDisplay::present(Screen& screen) {
  uint32_t lut[16];
  for (int i = 0; i < 16; ++i) lut[i] = screen.blanked ? 0xFF000000u : argb_of(screen.palette[static_cast<size_t>(i)]);
  fill_texture(texture_, [&](size_t i) { return lut[screen.pixels[i] & 0x0F]; });
  const Rgb6& b = screen.palette[16];
  border_ = screen.blanked ? SDL_Color{0, 0, 0, 255}
                           : SDL_Color{expand6(b.r & 63), expand6(b.g & 63), expand6(b.b & 63), 255};
  SDL_ShowCursor(screen.pointer_visible ? SDL_ENABLE : SDL_DISABLE);
  show_window();
  screen.dirty = false;
  ++frames_;
}

void SdlDisplay::set_mouse(InputQueue& input, int window_x, int window_y) const {
  // Pointer positions on the border count as the nearest picture edge.
  input.mouse_x = std::clamp((window_x - kBorder) / scale_, 0, Screen::kWidth - 1);
  input.mouse_y = std::clamp((window_y - kBorder) / scale_, 0, Screen::kHeight - 1);
}

void SdlDisplay::handle(const SDL_Event& e, InputQueue& input) {
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) show_window();
      break;
    case SDL_KEYDOWN:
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
  uint64_t now = SDL_GetTicks64();
  if (now - last_pump_ms_ < kPumpInterval_ms) {
    if (wait_ms > 0) SDL_Delay(static_cast<uint32_t>(wait_ms));
    return;
  }
  last_pump_ms_ = now;
  SDL_Event e;
  bool got = wait_ms > 0 ? SDL_WaitEventTimeout(&e, wait_ms) != 0 : SDL_PollEvent(&e) != 0;
  while (got) {
    handle(e, input);
    // A press stays down until the next look, so that a click whose
    // release is already queued (a tap on a touchpad) is still seen.
    if (e.type == SDL_MOUSEBUTTONDOWN) return;
    got = SDL_PollEvent(&e) != 0;
  }
}

bool SdlDisplay::open_audio() {
  if (audio_tried_) return audio_ != 0;
  audio_tried_ = true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = 22050;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!audio_) return false;
  audio_rate_ = have.freq;
  SDL_PauseAudioDevice(audio_, 0);
  return true;
}

void SdlDisplay::tone(int hz, int ms) {
  if (hz <= 0 || ms <= 0 || !open_audio()) return;
  // Never let tones pile up beyond a second of sound.
  if (SDL_GetQueuedAudioSize(audio_) > static_cast<uint32_t>(audio_rate_) * 2) return;
  int n = static_cast<int>(int64_t{audio_rate_} * std::min(ms, 10000) / 1000);
  std::vector<int16_t> samples(static_cast<size_t>(n));
  int half_period = std::max(audio_rate_ / (2 * hz), 1);
  for (int i = 0; i < n; ++i) samples[static_cast<size_t>(i)] = ((i / half_period) & 1) ? -4000 : 4000;
  SDL_QueueAudio(audio_, samples.data(), static_cast<uint32_t>(samples.size() * sizeof(int16_t)));
}

}  // namespace kvr
