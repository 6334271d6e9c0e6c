// SPDX-License-Identifier: MIT

// The layering check on trees of its own: a tiny house with two floors, a
// mirror folder, a suite and a script, which it passes, and the same house
// with one thing wrong, for which it names that one offence on a line of
// its own and fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/run_kvr.h"

namespace kvr::test {
namespace {

// Builds small source trees in temporary folders, runs the layering check on each as a separate
// program and compares its exit status and output with the expected text. sound_house() gives a
// tree as a map from path to contents, and check() writes such a map to disk and runs the program
// on its root. One test takes the tree unchanged; the other lays each case's changes over a new
// copy of it. The folder and unit names in kArchitecture must agree with the paths in
// sound_house(), or the unchanged tree would no longer pass and every case would report more than
// its own lines.
const std::string kLicence = "// SPDX-License-Identifier: MIT\n";

// The rows are input to the check, not mere description: the crc32 case below fails because the
// row of `src/shared/` names only `state`. A unit added to the sound house needs its name here
// too.
const std::string kArchitecture = R"(# Architecture

## Floors

| floor | folder | what it holds |
|---|---|---|
| 2 | `tests/` | one test program per folder |
| 1 | `src/platform/` | `clock` (`system_clock`), the Linux backends (`linux_<name>.cpp`) |
| 0 | `src/shared/` | `state` |

## Test folders

| suite | what it tests |
|---|---|
| `tests/e2e/` | the program from outside |

## Headers kept to the platform

| headers | only in |
|---|---|
| `unistd.h` | `src/platform/linux_*` |
)";

using Files = std::map<std::string, std::string>;  // path in the tree -> contents

// A house the check passes: every file in its floor's row and its place,
// each with its licence line.
Files sound_house() {
  // Two entries show the edges of the licence rule: data.json passes without a licence line, and
  // the script has its line second, after the #! line that must come first.
  return {
      {"docs/ARCHITECTURE.md", kArchitecture},
      {"src/shared/state.h", kLicence + "#pragma once\n"},
      {"src/shared/state.cpp", kLicence + "#include \"shared/state.h\"\n"},
      {"src/platform/clock.h", kLicence + "#pragma once\n#include \"shared/state.h\"\n"},
      {"src/platform/system_clock.cpp", kLicence + "#include \"platform/clock.h\"\n"},
      {"src/platform/linux_clock.cpp", kLicence + "#include <unistd.h>\n#include \"platform/clock.h\"\n"},
      {"tests/platform/clock_test.cpp", kLicence + "#include \"platform/clock.h\"\n#include \"support/rig.h\"\n"},
      {"tests/platform/clock_e2e_test.cpp", kLicence + "#include \"support/platform/run.h\"\n"},
      {"tests/e2e/spine_test.cpp", kLicence + "#include \"support/rig.h\"\n"},
      {"tests/e2e/data.json", "{}\n"},
      {"tests/support/rig.h", kLicence + "#pragma once\n#include \"shared/state.h\"\n"},
      {"tests/support/rig.cpp", kLicence + "#include \"support/rig.h\"\n"},
      {"tests/support/platform/run.h", kLicence + "#pragma once\n"},
      {"scripts/test.sh", "#!/bin/sh\n# SPDX-License-Identifier: MIT\n\necho test\n"},
  };
}

// Each call gets a new temporary folder, so no file of one case can be seen by the next. The
// folder has to last until the program has ended, which it does because dir is destroyed only
// after the result is made.
RunResult check(const Files& files) {
  TempDir dir;
  for (const auto& [path, text] : files) {
    // An ofstream makes no folders, so they come first; a folder that is already there is no
    // error.
    std::filesystem::create_directories((dir / path).parent_path());
    // The stream is a temporary that ends with this statement, so the text is flushed and the file
    // closed before the program reads it.
    std::ofstream(dir / path) << text;
  }
  return run_program(dir.path(), KVR_CHECK_LAYERS, {dir.path().string()}, 30);
}

// This is the ground for the cases below: only because the unchanged tree gives status 0 and no
// output can an offence there be put down to the case's own changes.
TEST(CheckLayers, ASoundHousePasses) {
  const RunResult r = check(sound_house());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(CheckLayers, EachOffenceIsNamedOnALineOfItsOwn) {
  struct Case {
    std::string what;
    Files changes;  // added to the sound house, or put in place of its file
    std::vector<std::string> lines;
  };
  // The number of lines need not match the number of files changed: crc32.h and crc32.cpp are one
  // unit and give one line, while the single file src/support/rig.h gives two, one for the file
  // and one for its folder. Where a case has several lines, they stand in the order the program
  // prints them.
  const std::vector<Case> cases = {
      {"a test in a folder named like no folder of src/ and no suite",
       {{"tests/widgets/gadget_test.cpp", kLicence}},
       {"tests/widgets/gadget_test.cpp: tests/widgets/ is named after no folder of src/ and is no suite of the "
        "test folders' table"}},
      {"a unit's test in the mirror of another folder",
       {{"tests/shared/clock_test.cpp", kLicence}},
       {"tests/shared/clock_test.cpp: the test of src/platform/clock belongs in tests/platform/"}},
      {"a unit's test in a suite",
       {{"tests/e2e/state_test.cpp", kLicence}},
       {"tests/e2e/state_test.cpp: the test of src/shared/state belongs in tests/shared/"}},
      {"a test lying directly in tests/",
       {{"tests/loose_test.cpp", kLicence}},
       {"tests/loose_test.cpp: lies in no test folder; a test program is built from each folder of tests/"}},
      {"a test below a test folder",
       {{"tests/e2e/deep/spine_test.cpp", kLicence}},
       {"tests/e2e/deep/spine_test.cpp: lies below a test folder, where no test program is built from it"}},
      {"a fixture in a test folder",
       {{"tests/platform/clock_rig.h", kLicence}},
       {"tests/platform/clock_rig.h: a test folder holds only tests (NAME_test.cpp); what tests share belongs "
        "under tests/support/"}},
      {"a test in tests/support/",
       {{"tests/support/rig_test.cpp", kLicence}},
       {"tests/support/rig_test.cpp: tests/support/ holds no tests"}},
      {"the support of a test program that is not there",
       {{"tests/support/window/x_server.h", kLicence}, {"tests/support/window/x_server.cpp", kLicence}},
       {"tests/support/window/: the support of no test program (tests/window/ holds no tests)"}},
      {"a folder of src/ named support",
       {{"src/support/rig.h", kLicence}},
       {"src/support/rig.h: lies in no folder of the floors table",
        "src/support/: no folder of src/ may be named support, the name that marks test code in an include"}},
      {"a source named nowhere in its floor's row",
       {{"src/shared/crc32.h", kLicence}, {"src/shared/crc32.cpp", kLicence}},
       {"src/shared/crc32: named nowhere in the row of src/shared/ (floor 0) in the floors table"}},
      {"a source without its licence line",
       {{"src/shared/state.cpp", "#include \"shared/state.h\"\n"}},
       {"src/shared/state.cpp:1: lacks the licence line \"// SPDX-License-Identifier: MIT\""}},
      {"a licence line that is not the first line",
       {{"tests/support/rig.h", "#pragma once\n" + kLicence}},
       {"tests/support/rig.h:1: lacks the licence line \"// SPDX-License-Identifier: MIT\""}},
      {"a script without its licence line",
       {{"scripts/run.sh", "#!/bin/sh\necho run\n"}},
       {"scripts/run.sh:2: lacks the licence line \"# SPDX-License-Identifier: MIT\" after its #! line"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new copy for each case, so that the changes do not add up from one case to the next.
    Files files = sound_house();
    for (const auto& [path, text] : c.changes) files[path] = text;
    const RunResult r = check(files);
    EXPECT_EQ(r.status, 1) << r.err;
    std::string expected;
    for (const auto& line : c.lines) expected += line + "\n";
    // The closing line counts the offences: the case of src/support/ has two lines and so expects
    // "2 offence(s) against the floors in docs/ARCHITECTURE.md".
    expected += std::to_string(c.lines.size()) + " offence(s) against the floors in docs/ARCHITECTURE.md\n";
    // The whole output is compared, so an offence too many, one missing or another order fails the
    // case. The checks are EXPECT, so the remaining cases still run.
    EXPECT_EQ(r.out, expected);
  }
}

}  // namespace
}  // namespace kvr::test
