// SPDX-License-Identifier: MIT

#include "app/script_actions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <variant>

#include "app/rig_truth_dump.h"
#include "app/state_dump.h"
#include "platform/file_faults.h"
#include "shared/printable.h"
#include "ui/screenshot.h"

namespace kvr {
namespace {

// Replaces what the file held. The flush comes before the test of the stream, because a short text
// may sit in the buffer until then and a full disk would go unnoticed.
std::string write_text(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  f.flush();
  return f ? "" : "cannot write " + path;
}

// The program's commands, one handler for each.
struct ProgramActions {
  // References only: a ProgramActions is made afresh for each command, and both objects have to
  // outlive the targets that make it.
  Instrument& inst;
  Backends& backends;

  // Shared by the rig commands: calls `condition` with the rig's model when the simulator runs,
  // else returns the reason, which ends the program through ScriptRunner::report.
  template <class Condition>
  std::string on_rig(Condition condition) const {
    if (!backends.rig) return "rig needs the rig simulator (--board sim --rig drilling)";
    condition(backends.rig->model());
    return "";
  }

  std::string operator()(const script::Adc& c) const {
    if (!backends.sim_board) return "adc needs the emulated board (--board sim)";
    // "adc 3 2048" holds channel 3 at code 2048. "adc 3 model" arrives without a code and lets go
    // of the channel again.
    if (c.code)
      backends.sim_board->hold_adc(c.channel, *c.code);
    else
      backends.sim_board->release_adc(c.channel);
    return "";
  }
  std::string operator()(const script::Pulses& c) const {
    if (!backends.sim_board) return "pulses needs the emulated board (--board sim)";
    backends.sim_board->inject_pulses(c.counter, c.count);
    return "";
  }
  std::string operator()(const script::Din& c) const {
    if (!backends.sim_board) return "din needs the emulated board (--board sim)";
    backends.sim_board->set_din(c.bit, c.on);
    return "";
  }
  // after_bytes is 0 unless the line was "printer busy BYTES"; the parser refuses a count with the
  // other modes.
  std::string operator()(const script::Printer& c) const {
    backends.printer->set(c.mode, c.after_bytes);
    return "";
  }
  // capacity_bytes is empty unless the line gave a size, so "floppy in" and "floppy in 0" reach
  // the drive as different requests.
  std::string operator()(const script::Floppy& c) const {
    inst.drive_a.set_medium(c.medium, c.capacity_bytes);
    return "";
  }
  std::string operator()(const script::Screenshot& c) const {
    std::string why;
    return ui::write_indexed_png(inst.screen, c.path, why) ? std::string() : why;
  }
  // Writes the state as it is in this pass. Commands before it in the script have already run, but
  // keys they queued need not have been handled yet.
  std::string operator()(const script::Dump& c) const {
    return write_text(c.path, state_json(inst.st, inst.board.iovalue, inst.host.passes(), inst.alarms.get()));
  }
  std::string operator()(const script::Truth& c) const {
    if (!backends.rig) return "truth needs the rig simulator (--board sim --rig drilling)";
    return write_text(c.path, rig_truth_json(backends.rig->model().truth()));
  }
  std::string operator()(const script::RigGas& c) const {
    return on_rig([&c](sim::RigModel& rig) { rig.gas_show(c.peak_pct, c.seconds); });
  }
  std::string operator()(const script::RigKick&) const {
    return on_rig([](sim::RigModel& rig) { rig.kick(); });
  }
  std::string operator()(const script::RigLosses&) const {
    return on_rig([](sim::RigModel& rig) { rig.losses(); });
  }
  std::string operator()(const script::RigWob& c) const {
    return on_rig([&c](sim::RigModel& rig) { rig.driller_wob(c.kN); });
  }
  std::string operator()(const script::RigNormal&) const {
    return on_rig([](sim::RigModel& rig) { rig.normal(); });
  }
  // Never returns, but is declared with std::string because std::visit needs the same return type
  // from every handler.
  [[noreturn]] std::string operator()(const script::End&) const {
    // A power cut: no shut-down, nothing more of the instrument written.
    // The rig it watches is not cut off: its state is kept.
    backends.save_rig();
    stop_tracking_durability();
    // _Exit need not flush the stdio buffers, so output still waiting there could be lost without
    // this.
    std::fflush(stdout);
    std::_Exit(0);
  }
};

// Needs neither instrument nor backends, so the same handler serves before the files are opened
// and during the run. Of its commands only the change log can report a failure.
std::string act_on_disk(const script::DiskCommand& command) {
  return std::visit(script::Overloaded{
                        [](const script::Writes& c) {
                          set_disk_fault(c.file, c.fault);
                          return std::string();
                        },
                        [](const script::Cut& c) {
                          arm_power_cut(c.changes, c.seed);
                          return std::string();
                        },
                        [](const script::CutLog& c) {
                          return log_file_changes(c.path) ? std::string()
                                                          : "cannot write the file change log " + printable(c.path);
                        },
                    },
                    command);
}

}  // namespace

// One disk command at any time in the script is enough to need the layer from the start, even a
// cut at T = 50.
void arm_disk_commands(const std::string& script, std::vector<ScriptCommand>& commands) {
  const auto on_disk = [](const ScriptCommand& c) { return std::holds_alternative<script::DiskCommand>(c.command); };
  if (std::none_of(commands.begin(), commands.end(), on_disk)) return;
  use_fault_layer();
  ScriptTargets targets;
  // Only the disk target is set, because cut is the only verb run before the files and both its
  // forms are disk commands. A verb of another family given AtZero::kBeforeFiles would need its
  // target here as well.
  targets.disk = act_on_disk;
  // The commands taken out are all at T = 0, so run_prestart runs every one. As they are gone from
  // `commands`, the main runner does not arm them a second time.
  ScriptRunner(script, take_commands_before_files(commands), std::move(targets)).run_prestart();
}

// The functions set up here, the power cut hook included, hold `inst` and `backends` by reference,
// so both have to live as long as a script command or a power cut can come.
ScriptTargets script_targets(Instrument& inst, Backends& backends) {
  on_power_cut([&backends] { backends.save_rig(); });
  ScriptTargets targets;
  targets.input = &inst.input;
  targets.halted = [&inst] { return inst.halted(); };
  targets.disk = act_on_disk;
  targets.program = [&inst, &backends](const script::ProgramCommand& command) {
    // The overload is chosen by the command's type; a new program command without a handler in
    // ProgramActions does not compile.
    return std::visit(ProgramActions{inst, backends}, command);
  };
  return targets;
}

}  // namespace kvr
