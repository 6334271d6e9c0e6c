// SPDX-License-Identifier: MIT

// The disk's commands before the program's first file: the fault layer goes
// beneath the files only for a script that holds one, and only a power cut
// at T = 0 runs there.
#include "app/script_actions.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"

namespace kvr {
namespace {

std::vector<ScriptCommand> parsed(const std::string& text) {
  std::vector<ScriptCommand> commands;
  std::string error;
  EXPECT_TRUE(parse_script_text("run.txt", text, commands, error)) << error;
  return commands;
}

TEST(DiskCommands, TheFaultLayerIsPutBeneathTheFilesOnlyForAScriptThatHoldsOne) {
  FileSystem& real = file_system();
  std::vector<ScriptCommand> commands = parsed("0 key a\n0 floppy out\n1 dump d.json\n");
  arm_disk_commands("run.txt", commands);
  EXPECT_EQ(&file_system(), &real) << "the files go to the real backend alone";
  EXPECT_EQ(commands.size(), 3u);

  commands = parsed("0 writes * ok\n0 key a\n5 cut 3 3\n");
  arm_disk_commands("run.txt", commands);
  EXPECT_NE(&file_system(), &real);
  EXPECT_EQ(commands.size(), 3u) << "nothing of it runs before the first file";
}

}  // namespace
}  // namespace kvr
