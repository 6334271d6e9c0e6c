// SPDX-License-Identifier: MIT

// The automation script language: any text is either taken or refused with
// "NAME:LINE: reason" for the line at fault, one line free of control
// characters whatever the script holds; a script taken runs to its end
// with every command acting on stand-ins for the board, the printer and
// the files.
#include <cmath>

#include "app/script.h"
#include "fuzz_support.h"

using namespace kvr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ScriptCommand> commands;
  std::string error;
  if (!parse_script_text("fuzz.txt", text, commands, error)) {
    fuzz::require(error.rfind("fuzz.txt:", 0) == 0, "a refusal names the script");
    fuzz::require(fuzz::one_clean_line(error, false), "a refusal is one line free of control characters");
    return 0;
  }
  double last = 0.0;
  for (const auto& c : commands) {
    fuzz::require(std::isfinite(c.t) && c.t >= last, "times are finite and never go backwards");
    last = c.t;
  }

  InputQueue input;
  ScriptTargets targets;
  targets.input = &input;
  const auto fine = [](const auto&) { return std::string(); };
  targets.disk = fine;
  targets.program = fine;
  bool halted = false;
  targets.halted = [&] { return halted; };
  ScriptRunner runner("fuzz.txt", std::move(commands), targets);
  runner.run_prestart();
  // Ten steps up to the last time (one of them in a halted state, where
  // input and board commands change nothing), then a little further for
  // the releases of clicks.
  for (int step = 0; step <= 10; ++step) {
    halted = step == 5;
    runner.run_due(last * step / 10.0);
  }
  runner.run_due(last + 0.2);
  fuzz::require(input.mouse_x >= 0 && input.mouse_x < 640 && input.mouse_y >= 0 && input.mouse_y < 480,
                "the pointer stays on the screen");
  return 0;
}
