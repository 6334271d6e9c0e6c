// SPDX-License-Identifier: MIT

// The command line: the input is the arguments, each ended by a NUL byte.
// Any arguments are either taken or refused with a one-line reason free
// of control characters (whatever the arguments hold), and
// options taken hold only values the program can act on.
#include "app/options.h"
#include "fuzz_support.h"

using namespace kvr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words = {"kvr"};
  std::string word;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  Options opt;
  std::string error;
  if (!parse_options(static_cast<int>(words.size()), argv.data(), opt, error)) {
    fuzz::require(!error.empty() && fuzz::one_clean_line(error, false), "a refusal is one clean line");
    return 0;
  }
  fuzz::require(opt.display == "sdl" || opt.display == "headless", "a known display");
  fuzz::require(opt.clock == "system" || opt.clock == "virtual", "a known clock");
  fuzz::require(opt.board == "sim" || opt.board == "ports", "a known board");
  fuzz::require(opt.rig == "none" || opt.rig == "drilling", "a known rig");
  fuzz::require(opt.cmos == "file" || opt.cmos == "nvram", "a known CMOS");
  fuzz::require(opt.speed == 0.0 || (opt.speed > 0.0 && opt.speed <= 1e6 && opt.clock == "virtual"), "a usable speed");
  if (opt.start) {
    const DateTime& t = *opt.start;
    fuzz::require(t.date.year >= 1980 && t.date.year <= 2099 && t.date.month >= 1 && t.date.month <= 12 &&
                      t.date.day >= 1 && t.date.day <= 31 && t.time.hour >= 0 && t.time.hour <= 23 &&
                      t.time.minute >= 0 && t.time.minute <= 59 && t.time.second >= 0 && t.time.second <= 59,
                  "a start time within the clock's range");
  }
  return 0;
}
