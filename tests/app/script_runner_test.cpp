// SPDX-License-Identifier: MIT

// When the commands of a script run: the ones at T = 0 that set the world
// before start-up (the power cuts before the first file), the rest at the
// first pass whose time has come, and in the halted states only what looks
// at the instrument or acts on the disk.
#include <gtest/gtest.h>

#include "app/script.h"

namespace kvr {
namespace {

// A runner whose disk and program targets write the verb of each command
// they get into `log`.
struct RecordingRun {
  InputQueue input;
  bool halted = false;
  std::string log;

  ScriptRunner runner(const std::string& text) {
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_TRUE(parse_script_text("run.txt", text, commands, error)) << error;
    return ScriptRunner("run.txt", std::move(commands), targets());
  }

  ScriptTargets targets() {
    ScriptTargets t;
    t.input = &input;
    t.halted = [this] { return halted; };
    t.disk = [this](const script::DiskCommand& c) {
      log += std::visit(
          script::Overloaded{[](const script::Writes&) { return "writes "; }, [](const script::Cut&) { return "cut "; },
                             [](const script::CutLog&) { return "cut-log "; }},
          c);
      return std::string();
    };
    t.program = [this](const script::ProgramCommand& c) {
      log += std::visit(
          script::Overloaded{
              [](const script::Adc&) { return "adc "; }, [](const script::Pulses&) { return "pulses "; },
              [](const script::Din&) { return "din "; }, [](const script::Printer&) { return "printer "; },
              [](const script::Floppy&) { return "floppy "; }, [](const script::Screenshot&) { return "screenshot "; },
              [](const script::Dump&) { return "dump "; }, [](const script::Truth&) { return "truth "; },
              [](const script::RigGas&) { return "rig "; }, [](const script::RigKick&) { return "rig "; },
              [](const script::RigLosses&) { return "rig "; }, [](const script::RigWob&) { return "rig "; },
              [](const script::RigNormal&) { return "rig "; }, [](const script::End&) { return "end "; }},
          c);
      return std::string();
    };
    return t;
  }
};

TEST(ScriptRunner, AtTheStartOnlyWhatSetsTheWorldRunsAndNothingRunsTwice) {
  RecordingRun run;
  ScriptRunner runner = run.runner(
      "0 dump d.json\n0 adc 1 100\n0 key a\n0 printer busy\n0 floppy out\n0 writes * full\n0 pulses 0 5\n0 din 1 1\n"
      "1 adc 1 model\n");
  runner.run_prestart();
  EXPECT_EQ(run.log, "adc printer floppy writes pulses din ");
  EXPECT_TRUE(run.input.keys.empty());
  run.log.clear();
  runner.run_due(0.0);
  EXPECT_EQ(run.log, "dump ");
  EXPECT_EQ(run.input.keys.size(), 1u);
  run.log.clear();
  runner.run_due(0.99);
  EXPECT_EQ(run.log, "");
  runner.run_due(1.0);
  EXPECT_EQ(run.log, "adc ");
}

TEST(ScriptRunner, ThePowerCutsAtTheStartAreTakenOutToRunBeforeTheFirstFile) {
  std::vector<ScriptCommand> commands;
  std::string error;
  ASSERT_TRUE(parse_script_text("run.txt", "0 writes * fail\n0 cut log c.txt\n0 cut 5 1\n0 key a\n2 cut 3 3\n",
                                commands, error))
      << error;
  const std::vector<ScriptCommand> before_files = take_commands_before_files(commands);
  ASSERT_EQ(before_files.size(), 2u);
  EXPECT_EQ(before_files[0].line, 2);
  EXPECT_EQ(before_files[1].line, 3);
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].line, 1);
  EXPECT_EQ(commands[1].line, 4);
  EXPECT_EQ(commands[2].line, 5);
}

TEST(ScriptRunner, InTheHaltedStatesInputAndTheBoardChangeNothingWhileTheRestRuns) {
  RecordingRun run;
  ScriptRunner runner = run.runner(
      "1 click 10 20\n2 key a\n2 move 5 5\n2 adc 0 0\n2 pulses 1 1\n2 din 0 1\n2 printer absent\n2 floppy in\n"
      "2 screenshot s.png\n2 dump d.json\n2 truth t.json\n2 writes * ok\n2 cut log c.txt\n2 cut 9 9\n2 end\n");
  runner.run_due(1.0);
  EXPECT_EQ(run.input.buttons, kMouseLeft);
  run.halted = true;
  runner.run_due(2.0);
  EXPECT_EQ(run.log, "screenshot dump truth writes cut-log cut end ");
  EXPECT_TRUE(run.input.keys.empty());
  EXPECT_EQ(run.input.mouse_x, 10);
  // The click's release, due while halted, leaves the button as it was.
  EXPECT_EQ(run.input.buttons, kMouseLeft);
}

TEST(ScriptRunner, AClickIsReleasedATenthOfASecondLater) {
  RecordingRun run;
  ScriptRunner runner = run.runner("1 click 30 40 right\n");
  runner.run_due(1.0);
  EXPECT_EQ(run.input.mouse_x, 30);
  EXPECT_EQ(run.input.mouse_y, 40);
  EXPECT_EQ(run.input.buttons, kMouseRight);
  runner.run_due(1.05);
  EXPECT_EQ(run.input.buttons, kMouseRight);
  runner.run_due(1.1);
  EXPECT_EQ(run.input.buttons, 0);
}

}  // namespace
}  // namespace kvr
