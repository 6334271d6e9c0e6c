// The kvr program: reads the options, brings up the platform backends (the
// embedded default or the rig PC's real devices), runs the instrument.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/options.h"
#include "app/rig_truth_dump.h"
#include "app/script.h"
#include "app/state_dump.h"
#include "app/web_view_setup.h"
#include "app/wits_setup.h"
#include "operator/instrument.h"
#include "platform/file_cmos.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "platform/linux_ports.h"
#include "platform/nvram_cmos.h"
#include "platform/printer_port.h"
#include "platform/scripted_printer.h"
#include "platform/system_clock.h"
#include "platform/virtual_clock.h"
#include "settings/installation_settings.h"
#include "shared/printable.h"
#include "sim/demo_history.h"
#include "sim/demo_setup.h"
#include "sim/emulated_pm515.h"
#include "sim/persistent_rig.h"
#include "sim/rig_model.h"
#include "sim/rig_state_file.h"
#include "ui/screenshot.h"

namespace {

int fail(const std::string& line, int status) {
  std::fprintf(stderr, "kvr: %s\n", line.c_str());
  return status;
}

std::string write_text(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  f.flush();
  return f ? "" : "cannot write " + path;
}

// Prepares the working directory as an instrument on the simulated rig:
// parameters and calibration for its drawworks, the history of the hole
// drilled so far, the CMOS positions and status of a rig drilling on
// bottom, and the rig's own state to go on from.
int write_demo_setup(const kvr::sim::RigConfig& config) {
  using namespace kvr;
  for (const char* f : {"system.dat", "JCBM.dat", "cmos.bin", "hsdata.dat", sim::RigStateFile::kFileName})
    if (std::filesystem::exists(f))
      return fail("the working directory already holds instrument files; use an empty one", 1);
  if (!sim::write_demo_setup(std::filesystem::current_path(), config) ||
      !sim::write_demo_history(std::filesystem::current_path(), config))
    return fail("cannot write the instrument's files here", 1);
  // The CMOS bytes are written whole, like the other small files, so that a
  // cut leaves either no "cmos.bin" or the complete one.
  sim::EmulatedPm515 board;
  const sim::RigModel rig(board, config);
  sim::RigStateFile rig_state(sim::RigStateFile::kFileName);
  if (!rig_state.save(rig, true)) return fail(rig_state.error(), 1);
  if (!replace_file_durably("cmos.bin", sim::demo_cmos_bytes(rig.instrument_start())))
    return fail("cannot write cmos.bin here", 1);
  std::puts("kvr: demo instrument files written (system.dat, JCBM.dat, cmos.bin, hsdata.dat, hsstop.dat, rigsim.dat)");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kvr;
  Options opt;
  std::string error;
  if (!parse_options(argc, argv, opt, error)) return fail(error, 2);
  if (opt.help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (opt.version) {
    std::puts("kvr " KVR_VERSION " (KVR-2.01)");
    return 0;
  }

  std::vector<ScriptCommand> commands;
  if (!opt.script.empty() && !parse_script_file(opt.script, commands, error)) return fail(error, 2);

  sim::RigConfig rig_config;
  rig_config.seed = opt.rig_seed;
  if (opt.write_demo_setup) return write_demo_setup(rig_config);

  // A power cut of the script is played out on every file the program
  // opens: its cut commands at T = 0 take effect before the first.
  ScriptTargets file_targets;
  file_targets.power_cut = [](uint64_t changes, uint64_t seed) {
    arm_power_cut(changes, seed);
    return std::string();
  };
  file_targets.change_log = [](const std::string& path) {
    return log_file_changes(path) ? std::string() : "cannot write the file change log " + printable(path);
  };
  {
    std::vector<ScriptCommand> before_files;
    std::erase_if(commands, [&](const ScriptCommand& c) {
      if (c.t != 0.0 || c.verb != "cut") return false;
      before_files.push_back(c);
      return true;
    });
    ScriptRunner(opt.script, std::move(before_files), file_targets).run_prestart();
  }

  std::unique_ptr<Clock> clock;
  if (opt.clock == "virtual") {
    clock = std::make_unique<VirtualClock>(opt.start ? *opt.start : SystemClock().now());
  } else {
    clock = std::make_unique<SystemClock>();
  }

  std::unique_ptr<Display> display = make_display(opt.display, error, opt.fullscreen);
  if (!display) return fail(error + "; use --display headless where no display exists", 1);

  std::unique_ptr<sim::EmulatedPm515> sim_board;
  std::unique_ptr<sim::PersistentRig> rig;
  std::unique_ptr<IoPorts> real_ports;
  IoPorts* ports = nullptr;
  if (opt.board == "sim") {
    sim_board = std::make_unique<sim::EmulatedPm515>();
    if (opt.rig == "drilling") {
      rig = std::make_unique<sim::PersistentRig>(*sim_board, rig_config, std::filesystem::current_path());
      if (!rig->start_note().empty()) std::fprintf(stderr, "kvr: %s\n", rig->start_note().c_str());
    }
    ports = sim_board.get();
  } else {
    real_ports = open_linux_ports(0x100, 12, &error);
    if (!real_ports) return fail(error, 1);
    ports = real_ports.get();
  }

  std::unique_ptr<CmosBytes> cmos_bytes;
  if (opt.cmos == "nvram") {
    cmos_bytes = NvramCmos::open("/dev/nvram", &error);
  } else {
    cmos_bytes = FileCmos::open("cmos.bin", &error);
  }
  if (!cmos_bytes) return fail(error, 1);

  if (!opt.settings.empty()) {
    // A named settings file that cannot be reached (a directory that may not
    // be searched, a name too long) is a bad option like a missing one.
    std::error_code unreachable;
    const bool there = std::filesystem::exists(opt.settings, unreachable);
    if (unreachable) return fail("settings file " + opt.settings + ": " + unreachable.message(), 2);
    if (!there) return fail("settings file " + opt.settings + " does not exist", 2);
  }
  const std::string settings_file = opt.settings.empty() ? kDefaultSettingsFile : opt.settings;
  InstallationSettings settings = load_installation_settings(settings_file, std::cerr);

  // The printer: the command line wins over the settings file.
  std::string printer_spec = opt.printer;
  if (printer_spec.empty()) {
    printer_spec = settings.value("printer").value_or(kDefaultPrinterDevice);
    if (!parse_printer_device(printer_spec)) {
      std::fprintf(stderr, "kvr: %s: printer '%s' is not file:PATH, parport:DEVICE or usblp:DEVICE; printing to %s\n",
                   (opt.settings.empty() ? kDefaultSettingsFile : opt.settings.c_str()),
                   printable(printer_spec).c_str(), kDefaultPrinterDevice);
      printer_spec = kDefaultPrinterDevice;
    }
  }
  std::unique_ptr<PrinterPort> printer_device = open_printer(*parse_printer_device(printer_spec), std::cerr);
  ScriptedPrinter printer(*printer_device);

  // The drives and the installed program: the command line, else the
  // settings file, else drive directories "a" and "c" in the working
  // directory and this program's own file.
  const auto setting = [&](const std::string& option, const char* key) -> std::optional<std::string> {
    if (!option.empty()) return option;
    return settings.value(key);
  };
  MaintenancePaths paths;
  paths.drive_a = setting(opt.drive_a, "drive_a").value_or("a");
  if (auto program = setting(opt.program, "program")) paths.program = *program;
  Instrument inst(
      Platform{*clock, *display, *ports, *cmos_bytes, std::filesystem::current_path(), settings.master_code, &printer},
      std::move(paths));

  ScriptTargets targets;
  targets.input = &inst.input;
  if (sim_board) {
    targets.adc = [&](int ch, int code) {
      if (code < 0)
        sim_board->release_adc(ch);
      else
        sim_board->hold_adc(ch, static_cast<uint16_t>(code));
      return std::string();
    };
    targets.pulses = [&](int counter, long n) {
      sim_board->inject_pulses(counter, n);
      return std::string();
    };
    targets.din = [&](int bit, int v) {
      sim_board->set_din(bit, v != 0);
      return std::string();
    };
  }
  targets.printer = [&](const std::string& state, long after_bytes) {
    printer.set(state == "ready"  ? ScriptedPrinter::Mode::kReady
                : state == "busy" ? ScriptedPrinter::Mode::kBusy
                                  : ScriptedPrinter::Mode::kAbsent,
                after_bytes);
    return std::string();
  };
  targets.floppy = [&](const std::string& state, long capacity_bytes) {
    const Drive::Medium medium = state == "out"         ? Drive::Medium::kOut
                                 : state == "protected" ? Drive::Medium::kProtected
                                                        : Drive::Medium::kIn;
    std::optional<uint64_t> capacity;
    if (capacity_bytes >= 0) capacity = static_cast<uint64_t>(capacity_bytes);
    inst.drive_a.set_medium(medium, capacity);
    return std::string();
  };
  targets.halted = [&] { return inst.halted(); };
  targets.screenshot = [&](const std::string& path) {
    std::string why;
    return ui::write_indexed_png(inst.screen, path, why) ? std::string() : why;
  };
  targets.dump = [&](const std::string& path) {
    return write_text(path, state_json(inst.st, inst.board.iovalue, inst.host.passes()));
  };
  targets.writes = [](const std::string& file, const std::string& fault) {
    set_disk_fault(file, fault == "fail"       ? DiskFault::kFail
                         : fault == "full"     ? DiskFault::kFull
                         : fault == "readonly" ? DiskFault::kReadOnly
                                               : DiskFault::kNone);
    return std::string();
  };
  // A power cut as the disk would take it; the rig, which outlives the
  // instrument's computer, saves its state first.
  on_power_cut([&] {
    if (rig) rig->save_now();
  });
  targets.power_cut = file_targets.power_cut;
  targets.change_log = file_targets.change_log;
  if (rig)
    targets.truth = [&](const std::string& path) { return write_text(path, rig_truth_json(rig->model().truth())); };
  targets.end = [&] {
    // A power cut: no shut-down, nothing more of the instrument written.
    // The rig it watches is not cut off: its state is kept.
    if (rig) rig->save_now();
    stop_tracking_durability();
    std::fflush(stdout);
    std::_Exit(0);
  };
  ScriptRunner runner(opt.script, std::move(commands), targets);

  if (opt.speed > 0.0) inst.host.set_speed(opt.speed);
  if (rig) inst.host.add_pass_hook([&] { rig->pass(clock->seconds_since_start(), inst.st.HHH); });
  if (sim_board) {
    // The emulated board's beeper output (bit 2) sounds through the
    // computer's speakers: a short tone each time it switches on.
    inst.host.add_pass_hook([&, was_on = false]() mutable {
      const bool on = (sim_board->output_word() >> 2) & 1;
      if (on && !was_on) display->tone(1000, 150);
      was_on = on;
    });
  }
  inst.host.add_pass_hook([&] { runner.run_due(clock->seconds_since_start()); });
  inst.host.add_pass_hook([&] {
    if (!display->quit_requested()) return;
    // Closing the window ends the program as the right mouse button does.
    inst.shut_down();
    if (rig) rig->save_now();
    std::exit(0);
  });

  // The WITS feed's link opens before start-up, so that a client can
  // connect while the history loads; packets go out once the instrument
  // runs.
  const WitsChoice wits_choice = choose_wits(opt, settings, settings_file, std::cerr);
  std::unique_ptr<FeedLink> wits_link = make_feed_link(wits_choice.target);
  std::unique_ptr<wits::Feed> wits_feed;
  if (wits_link) {
    wits_feed = std::make_unique<wits::Feed>(inst.st, *clock, *wits_link, wits_choice.target.describe(),
                                             wits_choice.interval_s, std::cerr);
    wits_feed->start();
  }

  std::unique_ptr<RunningWebView> web_view;
  if (auto status = start_web_view(opt, settings, settings_file, inst, web_view, std::cerr)) return *status;

  runner.run_prestart();
  if (auto status = inst.start()) return *status;
  if (wits_feed) attach_wits_feed(inst, *wits_feed);
  inst.run();
  inst.shut_down();
  if (rig) rig->save_now();
  return 0;
}
