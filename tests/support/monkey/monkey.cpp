// SPDX-License-Identifier: MIT

#include "support/monkey/monkey.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "maintenance/program_check.h"
#include "operator/wininp.h"
#include "platform/file_cmos.h"
#include "platform/files.h"
#include "platform/pc_keys.h"
#include "settings/cmos_store.h"
#include "shared/gb2312.h"
#include "shared/truncate.h"
#include "sim/rng.h"
#include "support/monkey/monkey_world.h"
#include "support/monkey/screen_reader.h"
#include "support/run_kvr.h"
#include "ui/screenshot.h"

namespace kvr::monkey {
namespace {

namespace fs = std::filesystem;

// Thrown from the hooks: an invariant did not hold, or the run is over.
struct Broken {
  std::string what;
};
struct RunOver {
  // play_world counts this text in run_ends and also compares it: "end of the world" and "end of
  // the script" stop the world, while other ends lead to a new run in it.
  std::string why;
};

// The two values DELAYTIME may hold on a recognised screen: check_at_event expects the short one
// on service screens and the normal one elsewhere, and on_main_loop accepts only the normal one.
constexpr uint16_t kNormalTick = 100, kServiceTick = 10;
constexpr uint8_t kLampBits = 0x3F;
// Passes the watchdog leaves a way out to work before it tries again, and
// how many tries it makes.
constexpr int kEscapeGap = 60;
constexpr int kEscapeTries = 10;
// Passes "请稍候..." may stand in the time box outside a printer wait.
constexpr long kPleaseWaitPasses = 300;
// Passes a scroll position may stand out of its range after the depth was
// entered shallower.
constexpr long kScrollSettlePasses = 150;
// Passes a halted instrument is watched before the run ends.
constexpr int kHaltPasses = 5;

// A world's seed depends on nothing but the run's seed and the world's index, so one world can be
// replayed without playing those before it. The added 1 keeps the generator's start from being
// zero for seed 0 and world 0.
uint64_t world_seed(uint64_t seed, long world) {
  sim::Rng r(seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(world) + 1);
  r.next();
  return r.next();
}

// The monkey's own random stream.
class Dice {
 public:
  explicit Dice(uint64_t seed) : rng_(seed) {}
  double u() { return rng_.uniform(); }
  bool chance(double p) { return u() < p; }
  // The product is cut to a whole number before lo is added, so a negative lo is spread as evenly
  // as a positive one. between(0, 3) with u = 0.74 gives 2.96, cut to 2.
  int between(int lo, int hi) { return lo + static_cast<int>(u() * (hi - lo + 1)); }  // lo … hi
  template <class T, size_t N>
  const T& pick(const std::array<T, N>& a) {
    return a[static_cast<size_t>(between(0, static_cast<int>(N) - 1))];
  }
  uint64_t next() { return rng_.next(); }
  double uniform(double lo, double hi) { return rng_.uniform(lo, hi); }

 private:
  sim::Rng rng_;
};

// The draws are taken in a fixed order from one stream, so adding, removing or moving one changes
// the worlds that known seeds give.
WorldSetup setup_of(uint64_t seed) {
  Dice d(seed);
  WorldSetup s;
  s.rig_seed = d.next() | 1;
  s.password = d.chance(0.5) ? d.between(1, 999999) : 0;
  s.master_code = d.chance(0.8) ? std::optional<int32_t>(13579) : std::nullopt;
  s.upgrade_on_medium = d.chance(0.5);
  // Mostly in the middle of the hole; now and then just below the surface,
  // or a few metres above the instrument's 6000 m limit.
  const double r = d.u();
  // With r = 0.6 the hole starts at 30 m, with r = 0.7 at 5998 m. Only from 0.8 up is another
  // number drawn for the depth.
  s.start_depth_m = r < 0.5 ? 1500.0 : r < 0.65 ? 30.0 : r < 0.8 ? 5998.0 : d.uniform(100.0, 5900.0);
  return s;
}

// ---- where things are on the screen -----------------------------------

struct Box {
  int x, y, w, h;
};

// Multiplying before dividing keeps the rounding from adding up across the row: button 6 is at 24
// + 3552 / 7 = 531, where six steps of 84 would give 528. Button 8 is the second of the lower row,
// at 108, 410.
Box menu_button(int j) { return {24 + (j % 7) * 592 / 7, 370 + (j / 7) * 40, 84, 34}; }

// The value buttons of a settings screen.
std::vector<Box> screen_buttons(Base b) {
  std::vector<Box> v;
  switch (b) {
    case Base::kSystemParameters:
      // Columns of ten, filled downwards: button 12 is in column 1, row 2, at 216, 105, and the
      // last column holds eight.
      for (int i = 0; i < 28; ++i) v.push_back({88 + 128 * (i / 10), 45 + 30 * (i % 10), 60, 30});
      break;
    case Base::kCommonSettings:
      for (int i = 0; i < 5; ++i) v.push_back({88, 45 + 30 * i, 60, 30});
      break;
    case Base::kSensorRanges:
      // Rows of three, filled across: button 7 is in row 2, column 1, at 240, 130.
      for (int j = 0; j < 24; ++j) v.push_back({160 + 80 * (j % 3), 70 + 30 * (j / 3), 80, 30});
      break;
    case Base::kCalibration:
      for (int k = 0; k < 6; ++k) v.push_back({24 + 61 * k, 310, 60, 34});
      break;
    default:
      break;
  }
  return v;
}

int button_count(Base b) { return static_cast<int>(screen_buttons(b).size()); }

// "是" and "否" of the dialog on top.
std::array<Box, 2> answers(const Sight& s) {
  // The question box has fixed places for its answers. For the other windows they come from the
  // layout the instrument itself uses, which needs the right field width: 20 for the password
  // window, 15 for the rest.
  if (s.overlay == Overlay::kAsk) return {Box{101, 166, 48, 24}, Box{170, 166, 48, 24}};
  const InputWindowLayout l = InputWindowLayout::of(30, 200, s.overlay == Overlay::kPasswordWindow ? 20 : 15, true);
  return {Box{l.yes_x, l.button_y, l.button_w, 24}, Box{l.no_x, l.button_y, l.button_w, 24}};
}

// The names in these tables must be known to pc_key_for_name, because key() uses its result
// without testing it.
const std::array<const char*, 14> kCommandKeys = {"0", "1", "2", "3", "4", "5",         "6",
                                                  "7", "8", "9", ".", "-", "Backspace", "Enter"};
const std::array<const char*, 13> kNumberKeys = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "-", "+"};
const std::array<const char*, 6> kEditKeys = {"Backspace", "Del", "Home", "End", "Left", "Right"};
const std::array<const char*, 6> kAnswerKeys = {"y", "n", "Y", "N", "Enter", "Esc"};
const std::array<const char*, 7> kMoveKeys = {"Up", "Down", "Left", "Right", "Enter", "Space", "Tab"};
const std::array<const char*, 10> kScrollKeys = {"LShift+Up",   "LShift+Down", "LShift+PgUp", "LShift+PgDn",
                                                 "LShift+Home", "LShift+End",  "LShift+Left", "LShift+Right",
                                                 "RShift+Up",   "RShift+PgDn"};
const std::array<const char*, 30> kOtherKeys = {"Esc",    "Space",  "Tab", "Ins", "Del", "Home",    "End", "PgUp",
                                                "PgDn",   "F1",     "F2",  "F5",  "F10", "F11",     "F12", "Ctrl+q",
                                                "Ctrl+a", "Ctrl+z", "a",   "Q",   "z",   "=",       "/",   "Ctrl+h",
                                                "Ctrl+m", "Ctrl+[", "\\",  "[",   "'",   "LShift+5"};

// ---- the driver ------------------------------------------------------------

std::atomic<long> g_heartbeat{0};
// These three are written by the thread that plays and read by HangWatch from its own, hence
// atomic. The world is -1 until the first one begins.
std::atomic<long> g_world{-1};
std::atomic<long> g_event{0};

// Plays worlds by driving the instrument from hooks inside it. play_world makes the world and
// calls run_once for each start of the instrument; its passes call on_pass, which runs the checks,
// continues a held button or counts down the gap, and then calls event_time. That reads the
// screen, picks an event and applies it. on_main_loop and on_halted_pass check the main screen and
// the halt. A run or world ends early by an exception thrown from a hook, Broken or RunOver,
// through the instrument's own frames up to run_once or play_world.
class Monkey {
 public:
  // The options and the report are held by reference and must outlive the monkey. The dice get
  // their real seed in play_world.
  Monkey(const Options& o, Report& r) : opt_(o), report_(r), log_(o.log ? *o.log : std::cerr), dice_(1) {}

  // Plays one world until its budget of events is used (or the script and
  // its settling are over); a failure ends it with report.failure set.
  void play_world(long w, uint64_t seed, const WorldSetup& setup, long budget, const std::vector<Event>* script,
                  long settle_passes);

 private:
  std::string run_once();
  void on_pass();
  void on_main_loop();
  void on_halted_pass();
  void event_time();
  void check_sampling();
  void check_at_event(const Sight& s);
  void check_files();
  void note_clock();
  void env_timers();
  bool gesture_step();
  Event choose(const Sight& s);
  Event way_out(const Sight& s);
  Event random_input(const Sight& s);
  Event env_event();
  Event key(const std::string& name, int gap = -1);
  Event press_on(const Box& b, uint8_t buttons, int hold);
  Box target(const Sight& s);
  void smart(const Sight& s);
  void type(const std::string& text);
  void apply(Event e, const Sight& s);
  int draw_gap();
  bool printer_waiting() const;
  [[noreturn]] void broken(const std::string& what) { throw Broken{what}; }
  std::string story(const std::string& what) const;

  const Options& opt_;
  Report& report_;
  std::ostream& log_;
  Dice dice_;
  ScreenReader reader_;
  // The instrument works on parts of the world and on the CMOS, so it is declared after them and
  // must go first. The explicit resets keep the same order: instrument, CMOS, world.
  std::unique_ptr<World> world_;
  std::unique_ptr<FileCmos> cmos_;
  std::unique_ptr<Instrument> inst_;
  // The first 64 bytes of the test program itself, which check_files uses as the pattern of a
  // program for this machine. Empty when the file cannot be found or read.
  std::vector<uint8_t> own_head_;

  long world_index_ = 0;
  uint64_t world_seed_ = 0;
  long budget_ = 0;
  long world_events_ = 0;
  long world_runs_ = 0;
  // Borrowed from the caller for the length of play_world; null means random play.
  const std::vector<Event>* script_ = nullptr;
  size_t script_at_ = 0;
  long settle_left_ = 0;
  // Events lined up by smart() and type(), taken before new random ones. A new run clears them,
  // since they were meant for a screen that is gone.
  std::deque<Event> pending_;

  // What a run of the instrument keeps, fresh at each start.
  struct RunState {
    // Set once start() has returned. The checks of sampling, stored status, scroll range and time
    // box wait for it, because passes can already come during start-up.
    bool started = false;
    long run_events = 0;
    // Counted only on passes without a gesture, and set back both when an event is applied and
    // when a held button is released.
    long passes_since_event = 0;
    long events_since_main_loop = 0;
    // Starts at 1, so that the first pass of the main loop after a start is compared with the
    // expected screen.
    long events_since_check = 1;
    long dialog_reads = 0;
    int quiet_main_passes = 0;
    bool escaping = false;
    int escape_tries = 0;
    std::string escape_from;
    Sight last_sight;
    bool have_last_sight = false;
    // The times the clock box may rightly show, oldest first; note_clock keeps at most three.
    std::deque<DateTime> recent_seconds;
    // The pass number at which the condition was first seen, or -1 while it does not hold. The
    // same goes for the next field.
    long please_wait_since = -1;
    long newpos_out_since = -1;
    uint8_t last_t2 = 0;
    uint8_t last_ZT = 0;
    bool halt_seen = false;
    int halt_passes = 0;
    std::optional<int64_t> halt_lstlll;
    struct Gesture {
      bool active = false;
      Event e;
      long left = 0;
    } gesture;
  } run_;
  // Passes still to wait before the next event. It is not part of RunState, so a wait drawn before
  // a power cut goes on in the next run.
  long gap_left_ = 0;
  int next_gap_ = 0;  // the wait before the event to come, as its line in a script gives it
  std::string last_ask_;
  std::deque<std::string> recent_events_;
};

void Monkey::play_world(long w, uint64_t seed, const WorldSetup& setup, long budget, const std::vector<Event>* script,
                        long settle_passes) {
  world_index_ = w;
  world_seed_ = seed;
  g_world = w;
  // setup_of draws from the plain seed. The changed one gives the events a stream of their own, so
  // they do not repeat the numbers that made the world.
  dice_ = Dice(seed ^ 0x5DEECE66Dull);
  // The world lives through all runs of the loop below, so each start finds the files, medium and
  // printer as the previous run left them.
  world_ = std::make_unique<World>(setup);
  const auto own = running_program_file();
  own_head_ = own ? read_file_prefix(*own, 64).value_or(std::vector<uint8_t>{}) : std::vector<uint8_t>{};
  budget_ = budget;
  world_events_ = world_runs_ = 0;
  script_ = script;
  script_at_ = 0;
  settle_left_ = settle_passes;
  pending_.clear();
  gap_left_ = script_ && !script_->empty() ? (*script_)[0].gap : draw_gap();
  next_gap_ = static_cast<int>(gap_left_);
  ++report_.worlds;
  try {
    for (;;) {
      ++report_.runs;
      ++world_runs_;
      const std::string end = run_once();
      ++report_.run_ends[end];
      if (end == "end of the world" || end == "end of the script") break;
    }
  } catch (const Broken& b) {
    report_.failure = story(b.what);
    // run_once leaves by the exception without reaching its resets, so the instrument and its
    // screen are still there. It is null when cmos.bin could not be opened.
    if (inst_) {
      // What the screen showed, for the one who looks into it.
      const std::string png = "monkey-failure-" + std::to_string(opt_.seed) + "-" + std::to_string(w) + ".png";
      std::string why;
      if (ui::write_indexed_png(inst_->screen, png, why))
        report_.failure += "  the screen at that moment: " + (fs::current_path() / png).string() + "\n";
    }
  } catch (const std::exception& x) {
    // Broken and RunOver do not derive from std::exception, so what arrives here was thrown by
    // other code, and it too counts as a failure.
    report_.failure = story(std::string("an exception left the instrument: ") + x.what());
  }
  report_.printouts += world_->printer->jobs;
  inst_.reset();
  cmos_.reset();
  world_.reset();
}

std::string Monkey::run_once() {
  World& w = *world_;
  std::string error;
  cmos_ = FileCmos::open(w.dir() / "cmos.bin", &error);
  if (!cmos_) throw Broken{"cmos.bin cannot be opened: " + error};
  MaintenancePaths paths;
  paths.drive_a = "a";
  paths.program = "kvr.exe";
  inst_ = std::make_unique<Instrument>(
      Platform{w.clock, *w.display, w.board, *cmos_, w.dir(), w.setup.master_code, w.printer.get()}, paths);
  // The drive is new with each instrument, while the world remembers what the last floppy event
  // did to the medium.
  inst_->drive_a.set_medium(w.medium, w.capacity);
  inst_->host.add_pass_hook([this] { world_->rig.advance_to(world_->clock.seconds_since_start()); });
  inst_->host.add_pass_hook([this] { on_pass(); });
  inst_->main_loop_pass_begins = [this] { on_main_loop(); };
  // Dialogs and settings screens read their keys through the kit.
  inst_->kit.geth = [this, read = inst_->kit.geth] {
    // The count tells on_main_loop that a dialog or settings screen was open, so that what it
    // covered is compared again. The kit's own reader is kept in the lambda and still does the
    // reading.
    ++run_.dialog_reads;
    return read();
  };

  // Must come before start(), whose passes already run the hooks that use this state.
  run_ = {};
  pending_.clear();

  std::string end;
  try {
    if (const auto status = inst_->start()) broken("start-up ended with status " + std::to_string(*status));
    run_.started = true;
    // Taken from the state after start-up, so that switches restored from the CMOS are not counted
    // as switched by the monkey.
    run_.last_ZT = inst_->st.ZT;
    inst_->run();
    inst_->shut_down();
    end = "right button, shut down";
  } catch (const RunOver& over) {
    // A power cut comes this way and skips shut_down, as a real one would.
    end = over.why;
  }
  // Run after each ending, a power cut included, so a cut must leave whole files too. A Broken
  // thrown here leaves the instrument in place for the screenshot.
  check_files();
  inst_.reset();
  cmos_.reset();
  return end;
}

// ---- every pass ---------------------------------------------------------

void Monkey::on_pass() {
  ++report_.passes;
  ++world_->passes;
  // Relaxed order is enough, as HangWatch only looks whether the number changes and reads no other
  // data on the strength of it.
  g_heartbeat.fetch_add(1, std::memory_order_relaxed);
  env_timers();
  Instrument& in = *inst_;
  // A halted instrument neither samples nor keeps its clock, so it gets its own checks and none of
  // those below.
  if (in.halted()) return on_halted_pass();
  if (in.st.ZT & ~kLampBits) broken("the status byte ZT holds bits beyond the six lamps: " + std::to_string(in.st.ZT));
  // Clearing the history stops sampling for good before its last question
  // (the positions are cleared; the halt follows).
  if (run_.started && in.poll.sampler) check_sampling();
  note_clock();
  if (in.poll.t2 != run_.last_t2) {
    // The clock box was drawn again since.
    run_.last_t2 = in.poll.t2;
    run_.please_wait_since = -1;
  }
  // A held button uses up the pass: neither the gap nor the next event moves on until it is
  // released.
  if (gesture_step()) return;
  ++run_.passes_since_event;
  // A gap of 2 lets two passes go by and acts on the third; with 0 the event comes on the next
  // free pass.
  if (gap_left_ > 0) {
    --gap_left_;
    return;
  }
  event_time();
}

void Monkey::check_sampling() {
  // The clock moves a hundredth per pass, so a sampler that ran in the previous pass holds exactly
  // now - 1: at 500 it must say 499. A larger distance means a cycle was missed.
  const int64_t now = world_->clock.monotonic_hundredths();
  const auto& last = inst_->sampler.lstlll;
  if (!last || *last != now - 1)
    broken("no sampling cycle ran since the previous pass (the last one read the clock at " +
           (last ? std::to_string(*last) : std::string("none")) + ", this pass is " + std::to_string(now) + ")");
}

void Monkey::note_clock() {
  // The clock box was last drawn during the previous pass, at this pass's
  // time less a hundredth (the operator may have set the clock then).
  const DateTime now = world_->clock.now();
  for (const DateTime& t : {datetime_from_hundredths(hundredths_since_epoch(now) - 1), now}) {
    // A time is added only when its whole second differs from the newest one kept. At 9:05:08.00
    // the first candidate is 9:05:07.99 and the second 9:05:08.00, so both seconds are accepted.
    if (run_.recent_seconds.empty() || huntime(run_.recent_seconds.back().time) / 100 != huntime(t.time) / 100) {
      run_.recent_seconds.push_back(t);
      if (run_.recent_seconds.size() > 3) run_.recent_seconds.pop_front();
    }
  }
}

void Monkey::env_timers() {
  World& w = *world_;
  // -1 means that no return is planned. The channels below use 0 for the same thing, so their test
  // is for a number above 0.
  if (w.printer_back_at >= 0 && w.passes >= w.printer_back_at) {
    w.scripted->set(ScriptedPrinter::Mode::kReady);
    w.printer_ready = true;
    w.printer_back_at = -1;
    w.printer_ready_since = w.passes;
  }
  for (int ch = 0; ch < 16; ++ch) {
    long& at = w.adc_back_at[static_cast<size_t>(ch)];
    if (at > 0 && w.passes >= at) {
      w.board.release_adc(ch);
      at = 0;
    }
  }
}

bool Monkey::printer_waiting() const {
  // While the printer is not ready a report waits for it, with the clock
  // box standing; it runs again within a second of the printer's return.
  return !world_->printer_ready || world_->passes - world_->printer_ready_since < 200;
}

// Returns true while it has used the pass. The count goes down first, so a hold of 1 is released
// on the pass after the press.
bool Monkey::gesture_step() {
  if (!run_.gesture.active) return false;
  InputQueue& in = inst_->input;
  const Event& e = run_.gesture.e;
  --run_.gesture.left;
  if (e.x2 >= 0) {
    // Runs in equal steps and reaches 1 on the last pass. With hold 4, a drag from x 100 to 140
    // goes through 110, 120, 130 and 140, so the button is released exactly at the end point.
    const double t = 1.0 - static_cast<double>(run_.gesture.left) / std::max(e.hold, 1);
    in.mouse_x = static_cast<int>(std::lround(e.x + (e.x2 - e.x) * t));
    in.mouse_y = static_cast<int>(std::lround(e.y + (e.y2 - e.y) * t));
  }
  if (run_.gesture.left <= 0) {
    in.buttons = 0;
    run_.gesture.active = false;
    // The pause after a gesture is counted from the release, not from the press.
    run_.passes_since_event = 0;
  }
  return true;
}

// ---- the main loop and the halt ----------------------------------------

void Monkey::on_main_loop() {
  Instrument& in = *inst_;
  // Reaching the main loop is the proof that no screen is stuck, so the watchdog's count starts
  // again here.
  run_.events_since_main_loop = 0;
  if (run_.escaping) {
    // The way out worked: it is counted under the screen on which the watchdog stepped in, and
    // normal play goes on.
    ++report_.escapes[run_.escape_from];
    run_.escaping = false;
  }
  if (in.st.DELAYTIME != kNormalTick)
    broken("the main loop runs with DELAYTIME " + std::to_string(in.st.DELAYTIME) + " (a service screen's tick)");
  // Only the bits that differ are set: from 000101 to 000110 the result is 000011, which counts
  // two lamps, one switched on and one off.
  const uint8_t changed = static_cast<uint8_t>(in.st.ZT ^ run_.last_ZT);
  for (int bit = 0; bit < 6; ++bit)
    if (changed & (1 << bit)) ++report_.lamp_switches[utf8_from_gb(in.st.zj_state[static_cast<size_t>(bit)])];
  run_.last_ZT = in.st.ZT;
  // The screen is compared after every pass that had an event or opened a
  // dialog, and now and then after plain ticks.
  if (run_.events_since_check == 0 && run_.dialog_reads == 0 && ++run_.quiet_main_passes < 32) return;
  // All three start again with each comparison, so a quiet main loop is compared on every 32nd
  // pass.
  run_.events_since_check = run_.dialog_reads = run_.quiet_main_passes = 0;
  const std::string difference = reader_.main_screen_difference(in);
  if (!difference.empty()) broken("left behind on the main screen when the main loop runs: " + difference);
  ++report_.main_loop_checks;
}

void Monkey::on_halted_pass() {
  Instrument& in = *inst_;
  // The first halted pass notes the sampler's last reading. The fifth compares it, which shows
  // whether sampling went on in between.
  if (!run_.halt_seen) {
    run_.halt_seen = true;
    run_.halt_passes = 0;
    run_.halt_lstlll = in.sampler.lstlll;
  }
  if (++run_.halt_passes < kHaltPasses) return;
  if (!reader_.time_box_shows(in.screen, 2)) broken("the halted instrument does not ask for a restart (请重开机)");
  if (in.sampler.lstlll != run_.halt_lstlll) broken("the halted instrument still samples");
  // An Enter is offered on purpose: the queue must refuse it, so it has to be both closed and
  // empty afterwards.
  in.input.push_key(KeyStroke{0x1C, 13, 0});
  if (in.input.accepting || !in.input.keys.empty()) broken("the halted instrument takes keys");
  // The last question seen tells which operation halted the instrument; another title is put into
  // the text as it stands, so that it shows up in the summary.
  throw RunOver{last_ask_ == "数据清除完成" ? "halt after clearing"
                : last_ask_ == "升级完成"   ? "halt after an upgrade"
                : last_ask_ == "升级失败"   ? "halt after a failed upgrade"
                                            : "halt (" + last_ask_ + ")"};
}

// ---- every event ------------------------------------------------------

void Monkey::event_time() {
  Instrument& in = *inst_;
  const Sight s = reader_.look(in.screen);
  // The checks come before the event is chosen, so a failure belongs to the events already in the
  // story.
  check_at_event(s);
  if (s.overlay == Overlay::kAsk) last_ask_ = s.title;
  // A screen counts as entered when the sight differs from the one at the previous event, so
  // staying on it counts once.
  const bool new_sight = !run_.have_last_sight || !(s == run_.last_sight);
  if (new_sight) ++report_.entered[s.name()];
  run_.last_sight = s;
  run_.have_last_sight = true;

  if (script_) {
    if (script_at_ >= script_->size()) {
      // After the last line the checks go on for settle_passes more calls without any event; the
      // call after those ends the run.
      if (settle_left_-- > 0) return;
      throw RunOver{"end of the script"};
    }
  } else if (world_events_ >= budget_) {
    throw RunOver{"end of the world"};
  }

  // The watchdog steps in when this many input events have passed without the main loop coming
  // round. Changes of printer, medium and board do not count.
  if (!run_.escaping && run_.events_since_main_loop >= opt_.watchdog_events) {
    run_.escaping = true;
    run_.escape_tries = 0;
    run_.escape_from = s.name();
  }
  // Offered once per new sight and only with nothing lined up, so that typed text is not mixed
  // with another answer. A script gets no additions.
  if (new_sight && !run_.escaping && !script_ && pending_.empty()) smart(s);
  Event e = run_.escaping ? way_out(s) : choose(s);
  apply(std::move(e), s);
}

void Monkey::check_at_event(const Sight& s) {
  Instrument& in = *inst_;
  const State& st = in.st;
  if (s.base != Base::kUnknown) {
    const uint16_t tick = s.service_screen() ? kServiceTick : kNormalTick;
    if (st.DELAYTIME != tick)
      broken("DELAYTIME is " + std::to_string(st.DELAYTIME) + " on the screen " + s.name() + " (" +
             std::to_string(tick) + " expected)");
  }
  if (run_.started) {
    // The stored status: the mark, the four switches, nothing else (a start
    // would take anything else as damaged and drop the switches).
    const uint8_t stored = in.cmos.load_byte(cmos_map::kStatus);
    // The mask picks the two top bits and the bits kAuto and kDrilling. Of these only bit 7 may be
    // set, which gives 0x80; the remaining bits are the switches and may have any value.
    if ((stored & (0xC0 | zt::kAuto | zt::kDrilling)) != 0x80)
      broken("the status byte kept for the CMOS is " + std::to_string(stored) + ", no valid status");
  }
  if (st.HNewpos > 5) broken("HNewpos " + std::to_string(st.HNewpos) + " is beyond the last curve (5)");
  if (run_.started) {
    // The vertical scroll box's range, as the event poll forms it. A hole
    // depth entered shallower leaves Newpos beyond it until the next pass
    // of the event poll that reaches the scroll boxes (a tick's pass or a
    // held button's do not): only a position that stays out of range counts.
    const auto metres10 = static_cast<uint16_t>(10 * static_cast<uint16_t>(trunc32(st.YYY[yyy::kHoleDepth])));
    // In tenths of a metre less the 242 that are shown: 1500.7 m gives 15000 - 242 = 14758, and 30
    // m gives 58. A hole of 24 m or less has the range 1.
    const int range = metres10 > 242 ? static_cast<uint16_t>(metres10 - 242) : 1;
    if (st.Newpos <= range) {
      run_.newpos_out_since = -1;
    } else if (run_.newpos_out_since < 0) {
      run_.newpos_out_since = world_->passes;
    } else if (world_->passes - run_.newpos_out_since > kScrollSettlePasses && run_.passes_since_event >= 2) {
      broken("Newpos " + std::to_string(st.Newpos) + " has stood beyond the scroll range " + std::to_string(range) +
             " of a hole depth of " + std::to_string(st.YYY[yyy::kHoleDepth]) + " m for " +
             std::to_string(world_->passes - run_.newpos_out_since) + " passes");
    }
  }
  check_files();
  // A waiting report holds up the clock box, so the time spent waiting must not count towards the
  // limit.
  if (printer_waiting()) run_.please_wait_since = -1;
  if (run_.started && !printer_waiting()) {
    if (reader_.time_box_shows(in.screen, 1)) {
      if (run_.please_wait_since < 0) run_.please_wait_since = world_->passes;
      if (world_->passes - run_.please_wait_since > kPleaseWaitPasses)
        broken("the time box has said 请稍候... for " + std::to_string(world_->passes - run_.please_wait_since) +
               " passes");
    } else {
      run_.please_wait_since = -1;
      bool shown = false;
      // Any of the kept seconds will do, since the box may have been drawn just before the second
      // changed.
      for (const DateTime& t : run_.recent_seconds) shown = shown || reader_.time_box_shows_time(in.screen, t);
      if (!shown) {
        std::string seen;
        for (const DateTime& t : run_.recent_seconds)
          seen += " " + std::to_string(t.time.hour) + ":" + std::to_string(t.time.minute) + ":" +
                  std::to_string(t.time.second);
        broken("the time box does not show the time of the last two seconds (" + seen + " )");
      }
    }
  }
}

void Monkey::check_files() {
  const fs::path dir = world_->dir();
  struct Expect {
    const char* name;
    std::initializer_list<uintmax_t> sizes;
    bool required;
  };
  // The sizes are exact, as these files are rewritten whole or in place. 1440000 is 60000 records
  // of 24 bytes. A file not marked as required may be absent, but when present it must have its
  // size.
  const Expect expected[] = {
      {"hsdata.dat", {1440000, 1440024}, true},
      {"hsstop.dat", {240000, 240004}, true},
      {"hslog.dat", {4096}, false},
      {"system.dat", {192}, true},
      {"JCBM.dat", {144}, true},
      {"cmos.bin", {128}, true},
      {"clock.dat", {8}, false},
      {"xzload.dat", {4}, false},
  };
  std::error_code ec;
  for (const Expect& e : expected) {
    const uintmax_t size = fs::file_size(dir / e.name, ec);
    if (ec) {
      if (e.required) broken(std::string(e.name) + " is missing: " + ec.message());
      // The code is used again by the calls that follow, so an allowed absence is wiped from it.
      ec.clear();
    } else if (std::find(e.sizes.begin(), e.sizes.end(), size) == e.sizes.end()) {
      broken(std::string(e.name) + " is " + std::to_string(size) + " bytes, not of its fixed size");
    }
    // A file is replaced by way of a ".new" beside it, so one that is still there at an event or
    // at the end of a run means a replacement was not finished or tidied up.
    if (fs::exists(dir / (std::string(e.name) + ".new"), ec)) broken(std::string(e.name) + ".new is left over");
  }
  const uintmax_t backup = fs::file_size(world_->medium_dir() / "hsdata.dat", ec);
  // The backup may be missing, which sets ec. One that exists must end on a record boundary even
  // if the medium filled up: 240 bytes pass, 250 do not.
  if (!ec && backup % 24 != 0)
    broken("the backup a:hsdata.dat is " + std::to_string(backup) + " bytes, no whole records");
  ec.clear();
  const std::vector<uint8_t> program = test::read_bytes(dir / "kvr.exe");
  if (!runs_on_this_machine(program, program.size(), own_head_)) broken("the installed program is no whole program");
  if (fs::exists(dir / "kvr.exe.new", ec)) broken("kvr.exe.new is left over");
}

// ---- choosing events --------------------------------------------------

int Monkey::draw_gap() {
  // Mostly quick, as a hand on keys and mouse is; now and then a pause of
  // ticks, and seldom one of many seconds.
  const double r = dice_.u();
  // In passes of a hundredth of a second: r = 0.5 gives 2 to 6 and r = 0.97 gives 31 to 150. One
  // gap in 200 is longer, up to 15 seconds.
  if (r < 0.40) return dice_.between(0, 1);
  if (r < 0.75) return dice_.between(2, 6);
  if (r < 0.94) return dice_.between(7, 30);
  if (r < 0.995) return dice_.between(31, 150);
  return dice_.between(151, 1500);
}

Event Monkey::key(const std::string& name, int gap) {
  Event e;
  e.kind = Event::Kind::kKey;
  e.name = name;
  // The name must be a known one, because the result is used without a test.
  e.key = *pc_key_for_name(name);
  e.gap = gap;
  return e;
}

Event Monkey::press_on(const Box& b, uint8_t buttons, int hold) {
  Event e;
  e.kind = Event::Kind::kPress;
  // Any pixel of the box can be hit, its edges included: a button at 88 and 60 wide gives 88 to
  // 147. The clamp keeps a box at the border on the screen.
  e.x = std::clamp(b.x + dice_.between(0, std::max(b.w - 1, 0)), 0, Screen::kWidth - 1);
  e.y = std::clamp(b.y + dice_.between(0, std::max(b.h - 1, 0)), 0, Screen::kHeight - 1);
  e.buttons = buttons;
  e.hold = hold;
  return e;
}

Event Monkey::choose(const Sight& s) {
  // A script has the first say, then events lined up earlier. Only then are there chance changes
  // of the surroundings, the power cut at the end of a run's share, and random input.
  if (script_) return (*script_)[script_at_++];
  if (!pending_.empty()) {
    Event e = pending_.front();
    pending_.pop_front();
    return e;
  }
  if (dice_.chance(1.0 / 100)) return env_event();
  if (run_.run_events >= opt_.events_per_run) {
    Event cut;
    cut.kind = Event::Kind::kCut;
    return cut;
  }
  return random_input(s);
}

Event Monkey::way_out(const Sight& s) {
  // The eleventh call fails: ten tries, each with its gap of kEscapeGap passes, have not brought
  // the main loop back.
  if (++run_.escape_tries > kEscapeTries)
    broken("the screen " + run_.escape_from + " was not left: after " + std::to_string(kEscapeTries) +
           " documented ways out the main loop has not come back (now " + s.name() + ")");
  Event e;
  // The printer comes first, since a report that waits for it holds everything up. After it an
  // open dialog is closed, and only then can a menu code reach the screen below.
  if (!world_->printer_ready) {
    e.kind = Event::Kind::kPrinter;
    e.what = "ready";
  } else if (s.overlay != Overlay::kNone) {
    e = key("Esc");
  } else {
    // A main-menu code leaves every settings and service screen; its
    // command is not run.
    e = key("4");
  }
  e.gap = kEscapeGap;
  return e;
}

Box Monkey::target(const Sight& s) {
  const auto any = [this] { return Box{dice_.between(0, 639), dice_.between(0, 479), 1, 1}; };
  const auto command = [this] {
    // Clearing and the upgrade end the run; they come up less often.
    int j = dice_.between(0, 13);
    // Drawing again lowers the chance of these two buttons together from 2 in 14 to 2 in 35, about
    // 6 in 100.
    if ((j == 5 || j == 8) && dice_.chance(0.7)) j = dice_.between(0, 13);
    return menu_button(j);
  };
  const double r = dice_.u();
  if (s.overlay != Overlay::kNone) {
    if (r < 0.35) return answers(s)[static_cast<size_t>(dice_.between(0, 1))];
    if (r < 0.75) return command();  // the keypad, or a stray click on the menu
    return any();
  }
  switch (s.base) {
    case Base::kMain:
      if (r < 0.5) return command();
      if (r < 0.65) return Box{608, 92, 16, 268};   // the depth scroll bar
      if (r < 0.75) return Box{408, 344, 200, 16};  // the curve choice
      return any();
    case Base::kChannelCheck:
      return r < 0.5 ? command() : any();
    default: {
      const std::vector<Box> buttons = screen_buttons(s.base);
      // A screen without value buttons falls through to the next line, so it gets a menu button
      // for any r below 0.75.
      if (r < 0.5 && !buttons.empty())
        return buttons[static_cast<size_t>(dice_.between(0, static_cast<int>(buttons.size()) - 1))];
      if (r < 0.75) return command();
      return any();
    }
  }
}

Event Monkey::random_input(const Sight& s) {
  // The shares are 56 in 100 keys, 24 clicks, 6 long presses, 5 drags, and the remaining 9 split
  // evenly between plain moves and presses with other buttons.
  const double r = dice_.u();
  if (r < 0.56) {
    // A key, chosen for what is on the screen.
    const double k = dice_.u();
    // A raw keystroke of random codes, which need not belong to any key. It has no name.
    if (k < 0.01) {
      Event e;
      e.kind = Event::Kind::kKey;
      e.key = KeyStroke{static_cast<uint8_t>(dice_.between(0, 255)), static_cast<uint8_t>(dice_.between(0, 255)),
                        static_cast<uint8_t>(dice_.between(0, 7))};
      return e;
    }
    if (s.overlay == Overlay::kAsk) return key(k < 0.5 ? dice_.pick(kAnswerKeys) : dice_.pick(kOtherKeys));
    if (s.overlay != Overlay::kNone) {
      if (k < 0.45) return key(dice_.pick(kNumberKeys));
      if (k < 0.65) return key(k < 0.55 ? "Enter" : "Esc");
      if (k < 0.75) return key(dice_.pick(kEditKeys));
      if (k < 0.82) return key(dice_.pick(kAnswerKeys));
      if (k < 0.88) return key(dice_.pick(kMoveKeys));
      return key(dice_.pick(kOtherKeys));
    }
    switch (s.base) {
      case Base::kMain:
        if (k < 0.45) {
          std::string c = dice_.pick(kCommandKeys);
          if ((c == "5" || c == "8") && dice_.chance(0.7)) c = dice_.pick(kCommandKeys);
          return key(c);
        }
        if (k < 0.55) return key(dice_.pick(kMoveKeys));
        if (k < 0.72) return key(dice_.pick(kScrollKeys));
        return key(dice_.pick(kOtherKeys));
      case Base::kChannelCheck:
        return key(k < 0.3 ? dice_.pick(kCommandKeys) : dice_.pick(kOtherKeys));
      default:
        if (k < 0.45) {
          const int n = std::max(button_count(s.base), 1);
          // The letter follows the button's index. With 28 buttons the last two go past Z to "["
          // and "\", which are key names as well. The minimum of 1 gives "A" on a screen without
          // buttons.
          return key(std::string(1, static_cast<char>('A' + dice_.between(0, n - 1))));
        }
        if (k < 0.7) return key(dice_.pick(kMoveKeys));
        if (k < 0.8) return key(dice_.pick(kCommandKeys));
        if (k < 0.85) return key(dice_.pick(kScrollKeys));
        return key(dice_.pick(kOtherKeys));
    }
  }
  if (r < 0.80) return press_on(target(s), kMouseLeft, dice_.between(1, 12));                              // a click
  if (r < 0.86) return press_on(target(s), kMouseLeft, dice_.between(20, dice_.chance(0.9) ? 120 : 600));  // held
  if (r < 0.91) {
    // A drag: from a target (often a scroll bar) to anywhere near or far.
    Event e = press_on(dice_.chance(0.5) ? Box{608, 92, 16, 268} : target(s), kMouseLeft, dice_.between(5, 100));
    // The end point must stay at 0 or above, because gesture_step takes a negative x2 as a press
    // without a drag.
    e.x2 = std::clamp(e.x + dice_.between(-200, 200), 0, 639);
    e.y2 = std::clamp(e.y + dice_.between(-300, 300), 0, 479);
    return e;
  }
  if (r < 0.955) {
    Event e;
    e.kind = Event::Kind::kMove;
    e.x = dice_.between(0, 639);
    e.y = dice_.between(0, 479);
    return e;
  }
  const double b = dice_.u();
  // The right button ends the program at the main screen: seldom.
  if (b < 0.03) return press_on(target(s), kMouseRight, dice_.between(1, 12));
  if (b < 0.55) return press_on(target(s), kMouseMiddle, dice_.between(1, 30));
  if (b < 0.7) return press_on(target(s), kMouseLeft | kMouseRight, dice_.between(1, 30));
  return press_on(target(s), kMouseLeft | kMouseMiddle, dice_.between(1, 30));
}

Event Monkey::env_event() {
  Event e;
  const double r = dice_.u();
  if (r < 0.3) {
    e.kind = Event::Kind::kPrinter;
    const double m = dice_.u();
    e.what = m < 0.4 ? "busy" : m < 0.7 ? "absent" : "ready";
    e.number = dice_.chance(0.5) ? 0 : dice_.between(1, 3000);
    // The number of passes after which env_timers makes the printer ready again. A printer set to
    // ready needs no return.
    e.hold = e.what == "ready" ? 0 : dice_.between(20, 3000);
  } else if (r < 0.5) {
    e.kind = Event::Kind::kFloppy;
    const double m = dice_.u();
    e.what = m < 0.5 ? "in" : m < 0.7 ? "out" : "protected";
    // The room on the medium when 0 or more; -1 leaves it without a set limit.
    e.number = e.what == "in" && dice_.chance(0.4) ? dice_.between(0, 400000) : -1;
  } else if (r < 0.65) {
    e.kind = Event::Kind::kUpgradeFile;
    const double m = dice_.u();
    e.what = m < 0.4 ? "program" : m < 0.6 ? "text" : m < 0.8 ? "cut" : "none";
  } else if (r < 0.9) {
    // The hook load, the gas sensors, the flow or a supply monitor held at
    // an extreme or a random code for a while.
    static constexpr std::array<int, 8> kChannels = {0, 1, 2, 3, 5, 6, 7, 9};
    e.kind = Event::Kind::kAdc;
    e.number = dice_.pick(kChannels);
    const double c = dice_.u();
    // 0 and 4095 are the ends of the range hold_adc is given; -1 hands the channel back to the rig
    // at once and so needs no hold.
    e.value = c < 0.3 ? 0 : c < 0.5 ? 4095 : c < 0.6 ? -1 : dice_.between(0, 4095);
    e.hold = e.value < 0 ? 0 : dice_.between(50, 5000);
  } else if (r < 0.95) {
    e.kind = Event::Kind::kDin;
    e.number = dice_.between(0, 15);
    e.value = dice_.between(0, 1);
  } else {
    e.kind = Event::Kind::kPulses;
    e.number = dice_.between(0, 1);
    e.value = dice_.chance(0.8) ? dice_.between(1, 200) : dice_.between(1, 30000);
  }
  return e;
}

// Each character is looked up as a key name of its own, so the text may hold only characters that
// name a key. An empty text lines up nothing.
void Monkey::type(const std::string& text) {
  for (char c : text) {
    std::string name(1, c);
    pending_.push_back(key(name, dice_.between(0, 3)));
  }
}

void Monkey::smart(const Sight& s) {
  // Where random keys seldom get through, the monkey now and then types
  // what an operator would: the password, a value for the field open.
  if (s.overlay == Overlay::kAsk &&
      (s.title == "找到升级文件" || s.title == "版本升级" || s.title == "历史数据存软盘")) {
    // The medium changes while the operator is asked: taken out, write
    // protected, nearly full, or the upgrade file on it replaced.
    if (!dice_.chance(0.25)) return;
    Event e;
    if (s.title == "找到升级文件" || (s.title == "版本升级" && dice_.chance(0.5))) {
      e.kind = Event::Kind::kUpgradeFile;
      const double m = dice_.u();
      e.what = m < 0.4 ? "cut" : m < 0.7 ? "text" : m < 0.85 ? "none" : "program";
    } else {
      e.kind = Event::Kind::kFloppy;
      const double m = dice_.u();
      e.what = m < 0.3 ? "out" : m < 0.55 ? "protected" : "in";
      e.number = e.what == "in" && dice_.chance(0.6) ? dice_.between(0, 200000) : -1;
    }
    e.gap = dice_.between(0, 10);
    pending_.push_back(e);
  } else if (s.overlay == Overlay::kPasswordWindow) {
    const int32_t stored = inst_->cmos.loadcmos(cmos_map::kPassword);
    // Without a master code 0 stands in, so the lookup has a value in either kind of world.
    const int32_t master = world_->setup.master_code.value_or(0);
    std::optional<int32_t> typed;
    if (s.title == "请输入口令" && dice_.chance(0.55)) typed = stored;
    if (s.title == "请输入原口令" && dice_.chance(0.5)) typed = dice_.chance(0.7) ? stored : master;
    if (s.title == "请设置新口令" && dice_.chance(0.5)) typed = dice_.chance(0.4) ? 0 : dice_.between(1, 999999);
    // A title not listed above, or dice that said no, leaves the window to random keys.
    if (!typed) return;
    type(std::to_string(*typed));
    pending_.push_back(key("Enter", dice_.between(0, 5)));
    pending_.push_back(key("Enter", dice_.between(0, 20)));
  } else if (s.overlay == Overlay::kInputWindow && dice_.chance(0.35)) {
    const double r = dice_.u();
    std::string v;
    // A quarter of the values are small whole numbers. The rest add fractions, negatives, large
    // numbers, no digits at all, and a lone sign or point, to try the field's own checks.
    if (r < 0.25)
      v = std::to_string(dice_.between(0, 20));
    else if (r < 0.4)
      v = std::to_string(dice_.between(0, 100)) + "." + std::to_string(dice_.between(0, 99));
    else if (r < 0.5)
      v = "-" + std::to_string(dice_.between(0, 100));
    else if (r < 0.6)
      v = dice_.chance(0.5) ? "1" : "-1";
    else if (r < 0.7)
      v = std::to_string(dice_.between(100000, 999999));
    else if (r < 0.75)
      v = "1000001";
    else if (r < 0.8)
      v = "";
    else if (r < 0.85)
      v = dice_.chance(0.5) ? "-" : ".";
    else
      v = std::to_string(dice_.between(0, 5000));
    type(v);
    pending_.push_back(key("Enter", dice_.between(0, 5)));
    // One time in five the value is typed and then dropped with Esc, so leaving a filled field is
    // tried as well.
    pending_.push_back(key(dice_.chance(0.8) ? "Enter" : "Esc", dice_.between(0, 20)));
  }
}

// ---- applying them ------------------------------------------------------

void Monkey::apply(Event e, const Sight& s) {
  Instrument& in = *inst_;
  World& w = *world_;
  // The event is stamped with the wait that really came before it, not the one it was made with,
  // so the printed line can be replayed as a script with the same timing.
  e.gap = next_gap_;
  const std::string line = e.text();
  if (opt_.trace) log_ << line << "    # " << s.name() << '\n';
  recent_events_.push_back(line + "    # " + s.name());
  if (recent_events_.size() > 40) recent_events_.pop_front();
  // Only input counts towards the budget, the length of a run and the watchdog; changes of
  // printer, medium and board are counted apart.
  if (e.input()) {
    ++report_.events;
    ++report_.events_on[s.name()];
    ++world_events_;
    ++run_.run_events;
    ++run_.events_since_main_loop;
    ++run_.events_since_check;
    g_event = report_.events;
  } else {
    ++report_.env_events;
  }
  run_.passes_since_event = 0;
  switch (e.kind) {
    case Event::Kind::kKey:
      in.input.push_key(e.key);
      break;
    case Event::Kind::kPress:
      in.input.mouse_x = e.x;
      in.input.mouse_y = e.y;
      in.input.buttons = e.buttons;
      // The press is made now and gesture_step does the rest. At least one pass is needed, or the
      // button would not be seen held.
      run_.gesture = {true, e, std::max(e.hold, 1)};
      break;
    case Event::Kind::kMove:
      in.input.mouse_x = e.x;
      in.input.mouse_y = e.y;
      break;
    case Event::Kind::kPrinter:
      w.scripted->set(e.what == "ready"  ? ScriptedPrinter::Mode::kReady
                      : e.what == "busy" ? ScriptedPrinter::Mode::kBusy
                                         : ScriptedPrinter::Mode::kAbsent,
                      e.number);
      w.printer_ready = e.what == "ready";
      if (w.printer_ready) w.printer_ready_since = w.passes;
      // A hold of 0 plans no return, so the printer stays in this state until another event
      // changes it.
      w.printer_back_at = e.hold > 0 ? w.passes + e.hold : -1;
      break;
    case Event::Kind::kFloppy:
      // Kept in the world as well as set in the drive, so that the next start of the instrument
      // finds the same medium.
      w.medium = e.what == "in"    ? Drive::Medium::kIn
                 : e.what == "out" ? Drive::Medium::kOut
                                   : Drive::Medium::kProtected;
      w.capacity = e.number >= 0 ? std::optional<uint64_t>(static_cast<uint64_t>(e.number)) : std::nullopt;
      in.drive_a.set_medium(w.medium, w.capacity);
      break;
    case Event::Kind::kUpgradeFile: {
      const fs::path file = w.medium_dir() / "kvr.exe";
      std::error_code ec;
      // Removing a file that is not there is no error, so "none" may come twice in a row.
      if (e.what == "none")
        fs::remove(file, ec);
      else
        test::write_bytes(file, e.what == "program" ? small_program(static_cast<uint8_t>(3 + w.passes % 200))
                                : e.what == "cut"   ? small_program(2, true)
                                                    : std::vector<uint8_t>{'n', 'o', ' ', 'p', 'r', 'o', 'g', '\n'});
      break;
    }
    case Event::Kind::kAdc:
      // A script may name any channel; one out of range is passed over, as the number is also an
      // index into adc_back_at.
      if (e.number < 0 || e.number > 15) break;
      if (e.value < 0) {
        w.board.release_adc(static_cast<int>(e.number));
        w.adc_back_at[static_cast<size_t>(e.number)] = 0;
      } else {
        w.board.hold_adc(static_cast<int>(e.number), static_cast<uint16_t>(std::clamp<long>(e.value, 0, 4095)));
        // 0 means no planned release: the channel stays held until an event with a negative value.
        w.adc_back_at[static_cast<size_t>(e.number)] = e.hold > 0 ? w.passes + e.hold : 0;
      }
      break;
    case Event::Kind::kDin:
      w.board.set_din(static_cast<int>(e.number), e.value != 0);
      break;
    case Event::Kind::kPulses:
      w.board.inject_pulses(static_cast<int>(e.number), e.value);
      break;
    case Event::Kind::kCut:
      break;
  }
  // The wait before the next event.
  if (run_.escaping)
    gap_left_ = kEscapeGap;
  else if (script_)
    gap_left_ = script_at_ < script_->size() ? (*script_)[script_at_].gap : 0;
  else if (!pending_.empty())
    gap_left_ = pending_.front().gap;
  else
    gap_left_ = draw_gap();
  // Remembered apart from the countdown, which will be at 0 by the time apply() stamps the next
  // event.
  next_gap_ = static_cast<int>(gap_left_);
  // Thrown last, after the event is logged and the next wait is set, so the run that follows goes
  // on from there.
  if (e.kind == Event::Kind::kCut) throw RunOver{"power cut"};
}

// Must be called before play_world resets the world, or the pass number would read 0. The event
// lines can be used as a script, the screen name following each after "#".
std::string Monkey::story(const std::string& what) const {
  std::ostringstream o;
  o << "monkey: FAILED: " << what << "\n"
    << "  seed " << opt_.seed << ", world " << world_index_ << " (world seed " << world_seed_ << "), run "
    << world_runs_ << " of the world, event " << world_events_ << " of the world (" << report_.events
    << " in all), pass " << (world_ ? world_->passes : 0) << "\n"
    << "  on the screen: " << (run_.have_last_sight ? run_.last_sight.name() : std::string("(none yet)")) << "\n"
    << "  the last events (a monkey script, each with the screen it went to):\n";
  for (const std::string& e : recent_events_) o << "    " << e << "\n";
  o << "  replay this world with every event traced: scripts/monkey.sh 0 " << opt_.seed << " " << world_index_ << "\n";
  return o.str();
}

// Ends the process when no pass comes for a minute of wall time: a hang
// that no pass hook can see (a loop that never waits).
class HangWatch {
 public:
  // The thread is started in the body, when the mutex, condition and flag it uses have all been
  // made.
  explicit HangWatch(const Options& o) : seed_(o.seed) {
    thread_ = std::thread([this] { watch(); });
  }
  ~HangWatch() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set under the lock, so the watcher either sees it before it waits or is woken by the
      // notice; otherwise the join could be held up until the next second.
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    long last = g_heartbeat.load();
    int quiet_s = 0;
    // wait_for returns false after each quiet second and true once done_ is set, so the body runs
    // about once a second and the loop ends promptly.
    while (!wake_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; })) {
      const long now = g_heartbeat.load();
      // One changed heartbeat sets the count back to 0, so only 60 looks in a row without a pass
      // count as a hang.
      quiet_s = now == last ? quiet_s + 1 : 0;
      last = now;
      if (quiet_s >= kLimit_s) {
        std::fprintf(stderr,
                     "monkey: FAILED: no pass for %d s of wall time (a hang that never waits), seed %llu, world %ld, "
                     "after event %ld in all\n  replay: scripts/monkey.sh 0 %llu %ld\n",
                     kLimit_s, static_cast<unsigned long long>(seed_), g_world.load(), g_event.load(),
                     static_cast<unsigned long long>(seed_), g_world.load());
        // The playing thread is stuck in a loop that runs no hook, so no exception can be raised
        // in it; ending the process is the only way left.
        std::abort();
      }
    }
  }
  static constexpr int kLimit_s = 60;
  uint64_t seed_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

Report run_monkey(const Options& o) {
  Report report;
  const auto start = std::chrono::steady_clock::now();
  std::ostream& log = o.log ? *o.log : std::cerr;
  HangWatch watch(o);
  Monkey monkey(o, report);
  if (o.only_world >= 0) {
    // One world alone: each is seeded on its own, so it plays as it did.
    const uint64_t seed = world_seed(o.seed, o.only_world);
    // The world gets the full share of events, even if it was the last one of a run and was cut
    // short there by the total.
    monkey.play_world(o.only_world, seed, setup_of(seed), o.events_per_world, nullptr, 0);
  }
  for (long w = 0; o.only_world < 0 && report.events < o.events && report.failure.empty(); ++w) {
    const uint64_t seed = world_seed(o.seed, w);
    // The last world gets only what is left of the total: with 1200 left and 5000 per world it
    // plays 1200.
    monkey.play_world(w, seed, setup_of(seed), std::min(o.events_per_world, o.events - report.events), nullptr, 0);
    if ((w + 1) % 25 == 0)
      log << "monkey: " << report.events << " events, " << report.runs << " runs, "
          << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s\n";
  }
  report.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!report.failure.empty()) log << report.failure;
  return report;
}

Report play_script(const std::vector<Event>& script, const WorldSetup& setup, long settle_passes, std::ostream* log) {
  // The defaults apply to everything else, the watchdog included, so a script that stays away from
  // the main loop too long is taken over by the ways out.
  Options o;
  o.log = log;
  o.trace = true;
  Report report;
  const auto start = std::chrono::steady_clock::now();
  Monkey monkey(o, report);
  // The budget is not consulted while there is a script, and the seed 0 has no bearing on which
  // events are played.
  monkey.play_world(0, 0, setup, static_cast<long>(script.size()), &script, settle_passes);
  report.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return report;
}

std::string Report::summary() const {
  std::ostringstream o;
  // A pass is a hundredth of a second of the rig's time, so 360000 passes make one hour.
  o << "monkey: " << events << " input events and " << env_events << " changes of the printer, medium and board in "
    << worlds << " worlds, " << runs << " runs, " << passes << " passes (" << passes / 100.0 / 3600.0
    << " h of the rig's time), " << wall_s << " s of wall time\n";
  o << "  runs ended by:\n";
  for (const auto& [k, v] : run_ends) o << "    " << v << "  " << k << "\n";
  o << "  screens (times they came up, events they got):\n";
  for (const auto& [k, v] : entered) {
    // A screen can come up without getting an input event, for instance when the run ends there;
    // it is then listed with 0.
    const auto it = events_on.find(k);
    o << "    " << v << "  " << (it == events_on.end() ? 0 : it->second) << "  " << k << "\n";
  }
  o << "  status lamps switched:";
  for (const auto& [k, v] : lamp_switches) o << " " << k << " " << v;
  o << "\n  main-loop passes checked " << main_loop_checks << ", printouts " << printouts << "\n";
  o << "  watchdog ways out:";
  if (escapes.empty()) o << " none";
  o << "\n";
  for (const auto& [k, v] : escapes) o << "    " << v << "  " << k << "\n";
  if (!failure.empty()) o << failure;
  return o.str();
}

}  // namespace kvr::monkey
