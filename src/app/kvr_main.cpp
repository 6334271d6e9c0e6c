// SPDX-License-Identifier: MIT

// The kvr program: reads the options, brings up the platform backends (the
// embedded default or the rig PC's real devices), runs the instrument.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/backends.h"
#include "app/demo_workdir.h"
#include "app/feeds.h"
#include "app/options.h"
#include "app/pass_hooks.h"
#include "app/program_settings.h"
#include "app/script.h"
#include "app/script_actions.h"
#include "operator/instrument.h"
#include "platform/stop_request.h"
#include "sim/rig_model.h"

namespace {

int fail(const std::string& line, int status) {
  std::fprintf(stderr, "kvr: %s\n", line.c_str());
  return status;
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

  // The settings are read where the program was started; everything else
  // lies in the data directory.
  std::optional<ProgramSettings> settings = read_program_settings(opt, std::cerr, error);
  if (!settings) return fail(error, 2);
  if (!enter_data_directory(*settings, error)) return fail(error, 2);

  sim::RigConfig rig_config;
  rig_config.seed = opt.rig_seed;
  if (opt.write_demo_setup) {
    error = prepare_demo_workdir(rig_config);
    return error.empty() ? 0 : fail(error, 1);
  }

  // The script's disk faults and power cuts are played out on every file
  // the program opens: its cut commands at T = 0 take effect before the first.
  arm_disk_commands(opt.script, commands);

  watch_stop_signals();
  Backends backends;
  if (!open_backends(opt, rig_config, backends, error)) return fail(error, 1);
  open_printer_backend(settings->printer, backends);
  Instrument inst(backends.platform(settings->values.master_code), settings->paths);
  if (settings->alarms) inst.watch_alarms();

  ScriptRunner runner(opt.script, std::move(commands), script_targets(inst, backends));
  if (opt.speed > 0.0) inst.host.set_speed(opt.speed);
  Feeds feeds(opt, *settings, inst, *backends.clock);
  add_pass_hooks(inst, backends, runner, feeds);
  if (auto status = feeds.open_web_view(opt, *settings, inst)) return *status;

  runner.run_prestart();
  if (auto status = inst.start()) return *status;
  feeds.attach(inst);
  inst.run();
  end_run(inst, backends, feeds);
  return 0;
}
