// SPDX-License-Identifier: MIT

// What a run loads, run as a user runs it: kvr without a window and each
// tool load neither SDL nor a sound library (ALSA, PulseAudio), and SDL
// comes only with the window, when it opens. The dynamic loader itself
// tells what it loads over the whole run (LD_DEBUG=files), the libraries
// needed at the start and those opened while the program runs alike.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "support/run_kvr.h"
#include "support/tool_fixture.h"

namespace kvr::test {
namespace {

struct WatchedRun {
  RunResult run;
  std::set<std::string> loaded;  // file names of the shared objects loaded
};

// Runs `program` in `dir` under the environment `env` ("NAME=VALUE"), with
// the dynamic loader's account of the files it loads written beside it as
// "<name>.PID".
WatchedRun run_watching_the_loader(const TempDir& dir, const std::string& name, const std::string& program,
                                   const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  std::vector<std::string> words = {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + (dir / name).string()};
  words.insert(words.end(), env.begin(), env.end());
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  WatchedRun w;
  w.run = run_program(dir.path(), "/usr/bin/env", words, 60);
  // Its lines read "PID: file=libz.so.1 [0];  needed by …" or
  // "…; dynamically loaded by …".
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().rfind(name + ".", 0) != 0) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find("file=");
      if (at == std::string::npos) continue;
      const std::string file = line.substr(at + 5, line.find_first_of(" ;", at) - at - 5);
      w.loaded.insert(std::filesystem::path(file).filename().string());
    }
  }
  return w;
}

// The loaded files whose names begin with one of the window's libraries.
std::vector<std::string> window_libraries(const std::set<std::string>& loaded) {
  std::vector<std::string> found;
  for (const std::string& name : loaded)
    for (const char* window_library : {"libSDL2", "libasound", "libpulse"})
      if (name.rfind(window_library, 0) == 0) found.push_back(name);
  return found;
}

std::string listed(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += " " + n;
  return text;
}

TEST(LoadedLibraries, NoRunWithoutAWindowLoadsSdlOrASoundLibrary) {
  struct Case {
    std::string name, program;
    std::vector<std::string> args;
    int status;
  };
  TempDir dir;
  write_bytes(dir / "printer.prn", one_page_stream());
  write_bytes(dir / kHistoryFileName, written_history(30));
  const std::vector<Case> cases = {
      // Drilling for two seconds with a screenshot, a tone and the beeper
      // asked of the display as the instrument asks them.
      {"kvr", KVR_BINARY, kvr_arguments(dir.path(), "0 screenshot first.png\n2 end\n", {"--rig", "drilling"}), 0},
      {"kvr-prn", program_path("kvr-prn"), {"printer.prn", "-o", "pages.pdf"}, 0},
      {"kvr-export", program_path("kvr-export"), {"--depth", "2", "-o", "well.las"}, 0},
      // The listeners as far as their first attempt to reach the feed.
      {"kvr-wits-listen", program_path("kvr-wits-listen"), {"127.0.0.1:1"}, 1},
      {"kvr-fleet-listen", program_path("kvr-fleet-listen"), {"mqtt://127.0.0.1:1", "--idle", "0.5"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WatchedRun w = run_watching_the_loader(dir, c.name, c.program, c.args);
    EXPECT_EQ(w.run.status, c.status) << w.run.err;
    ASSERT_TRUE(w.loaded.count("libc.so.6")) << "the loader's account is read:" << listed(w.loaded);
    EXPECT_EQ(window_libraries(w.loaded), std::vector<std::string>{}) << listed(w.loaded);
  }
}

TEST(LoadedLibraries, TheWindowLoadsSdlWhenItOpens) {
  TempDir dir;
  const WatchedRun w =
      run_watching_the_loader(dir, "kvr", KVR_BINARY, kvr_arguments(dir.path(), "0 end\n", {"--display", "sdl"}),
                              {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
  EXPECT_EQ(w.run.status, 0) << w.run.err;
  EXPECT_TRUE(w.loaded.count("libSDL2-2.0.so.0")) << listed(w.loaded);
}

}  // namespace
}  // namespace kvr::test
