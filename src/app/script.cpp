#include "app/script.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/pc_keys.h"
#include "shared/printable.h"

namespace kvr {
namespace {

bool to_long(const std::string& s, long& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtol(s.c_str(), &end, 10);
  return *end == '\0';
}

// A finite number: a time of "inf" or "1e999" would never come, and the
// command would silently never run.
bool to_double(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return *end == '\0' && std::isfinite(v);
}

std::optional<uint8_t> button_bit(const std::string& name) {
  if (name == "left") return kMouseLeft;
  if (name == "right") return kMouseRight;
  if (name == "middle") return kMouseMiddle;
  return std::nullopt;
}

// Checks one command's arguments; empty string when they are good.
std::string check(const ScriptCommand& c) {
  const auto& a = c.args;
  long n = 0;
  auto in_range = [&](const std::string& s, long lo, long hi) { return to_long(s, n) && n >= lo && n <= hi; };
  auto xy = [&](size_t i) { return in_range(a[i], 0, 639) && in_range(a[i + 1], 0, 479); };
  const std::string& v = c.verb;
  if (v == "key") {
    if (a.size() != 1) return "key needs one key name";
    if (!pc_key_for_name(a[0])) return "unknown key '" + printable(a[0]) + "'";
  } else if (v == "type") {
    if (a.size() != 1 || a[0].empty()) return "type needs text";
    for (char ch : a[0])
      if (!pc_key_for_char(ch)) return "type cannot type '" + printable(std::string(1, ch)) + "'";
  } else if (v == "press" || v == "click") {
    if (a.size() != 2 && a.size() != 3) return v + " needs X Y [left|right|middle]";
    if (!xy(0)) return v + ": coordinates must be 0..639 and 0..479";
    if (a.size() == 3 && !button_bit(a[2])) return "unknown mouse button '" + printable(a[2]) + "'";
  } else if (v == "release") {
    if (a.size() > 1) return "release takes at most a button";
    if (a.size() == 1 && !button_bit(a[0])) return "unknown mouse button '" + printable(a[0]) + "'";
  } else if (v == "move") {
    if (a.size() != 2 || !xy(0)) return "move needs X Y within 0..639 and 0..479";
  } else if (v == "adc") {
    if (a.size() != 2 || !in_range(a[0], 0, 15)) return "adc needs a channel 0..15 and a code 0..4095 or 'model'";
    if (a[1] != "model" && !in_range(a[1], 0, 4095)) return "adc code must be 0..4095 or 'model'";
  } else if (v == "pulses") {
    if (a.size() != 2 || !in_range(a[0], 0, 2)) return "pulses needs a counter 0..2 and a count";
    if (!in_range(a[1], 1, 1000000000)) return "pulses count must be a positive whole number";
  } else if (v == "din") {
    if (a.size() != 2 || !in_range(a[0], 0, 15) || !in_range(a[1], 0, 1)) return "din needs a bit 0..15 and 0 or 1";
  } else if (v == "printer") {
    if (a.empty() || (a[0] != "ready" && a[0] != "busy" && a[0] != "absent") || a.size() > 2)
      return "printer needs ready, busy [BYTES] or absent";
    if (a.size() == 2 && (a[0] != "busy" || !in_range(a[1], 0, 1000000000)))
      return "printer busy takes the number of bytes the printer still takes first";
  } else if (v == "floppy") {
    if (a.size() == 2 && a[0] == "in") {
      if (!in_range(a[1], 0, 1000000000000L)) return "floppy in takes a capacity of 0 or more bytes";
    } else if (a.size() != 1 || (a[0] != "in" && a[0] != "out" && a[0] != "protected")) {
      return "floppy needs in [BYTES], out or protected";
    }
  } else if (v == "writes") {
    if (a.size() != 2 || a[0].find('/') != std::string::npos ||
        (a[1] != "fail" && a[1] != "full" && a[1] != "readonly" && a[1] != "ok"))
      return "writes needs a file name (no directory) or *, and fail, full, readonly or ok";
  } else if (v == "cut") {
    const long most = std::numeric_limits<long>::max();
    if (a.size() == 2 && a[0] == "log") return "";
    if (a.size() != 2 || !in_range(a[0], 0, most) || !in_range(a[1], 0, most))
      return "cut needs the number of file changes to go and a seed (whole numbers), or log FILE";
  } else if (v == "screenshot" || v == "dump" || v == "truth") {
    if (a.size() != 1) return v + " needs one file name";
  } else if (v == "end") {
    if (!a.empty()) return "end takes no arguments";
  } else {
    return "unknown command '" + printable(v) + "'";
  }
  return "";
}

bool is_prestart(const ScriptCommand& c) {
  return c.t == 0.0 && (c.verb == "adc" || c.verb == "pulses" || c.verb == "din" || c.verb == "printer" ||
                        c.verb == "floppy" || c.verb == "writes" || c.verb == "cut");
}

}  // namespace

bool parse_script_text(const std::string& name, const std::string& text, std::vector<ScriptCommand>& out,
                       std::string& error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string body = line;
    if (auto hash = body.find('#'); hash != std::string::npos) body.erase(hash);
    std::istringstream words(body);
    std::string t_text;
    if (!(words >> t_text)) continue;
    ScriptCommand c;
    c.line = number;
    auto where = [&] { return printable(name) + ":" + std::to_string(number) + ": "; };
    if (!to_double(t_text, c.t) || c.t < 0) {
      error = where() + "expected a time in seconds, found '" + printable(t_text) + "'";
      return false;
    }
    if (!(words >> c.verb)) {
      error = where() + "missing command after the time";
      return false;
    }
    if (c.verb == "type") {
      std::string rest;
      std::getline(words, rest);
      if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
      while (!rest.empty() && rest.back() == ' ') rest.pop_back();
      c.args.push_back(rest);
    } else {
      std::string w;
      while (words >> w) c.args.push_back(w);
    }
    if (std::string why = check(c); !why.empty()) {
      error = where() + why;
      return false;
    }
    if (!out.empty() && c.t < out.back().t) {
      error = where() + "time goes backwards";
      return false;
    }
    out.push_back(std::move(c));
  }
  return true;
}

bool parse_script_file(const std::string& path, std::vector<ScriptCommand>& out, std::string& error) {
  // A script is text someone wrote; a file beyond this size is not one (a
  // device such as /dev/zero never ends).
  constexpr size_t kMaxScriptBytes = 16u << 20;
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = path + ": cannot open the script";
    return false;
  }
  std::string text;
  char chunk[1 << 16];
  while (f.read(chunk, sizeof chunk) || f.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(f.gcount()));
    if (text.size() > kMaxScriptBytes) {
      error = path + ": too large for a script (over 16 MiB)";
      return false;
    }
  }
  if (f.bad()) {
    error = path + ": cannot read the script";
    return false;
  }
  return parse_script_text(path, text, out, error);
}

ScriptRunner::ScriptRunner(std::string name, std::vector<ScriptCommand> commands, ScriptTargets targets)
    : name_(std::move(name)),
      commands_(std::move(commands)),
      done_(commands_.size(), false),
      targets_(std::move(targets)) {}

void ScriptRunner::fail(const ScriptCommand& c, const std::string& why) {
  std::fprintf(stderr, "kvr: %s:%d: %s\n", name_.c_str(), c.line, why.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

void ScriptRunner::run_prestart() {
  for (size_t i = 0; i < commands_.size() && commands_[i].t == 0.0; ++i) {
    if (is_prestart(commands_[i])) {
      execute(commands_[i], 0.0);
      done_[i] = true;
    }
  }
}

void ScriptRunner::run_due(double now_s) {
  for (size_t i = 0; i < releases_.size();) {
    if (releases_[i].t <= now_s + 1e-9) {
      if (!targets_.halted || !targets_.halted()) targets_.input->buttons &= static_cast<uint8_t>(~releases_[i].button);
      releases_.erase(releases_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  while (next_ < commands_.size() && commands_[next_].t <= now_s + 1e-9) {
    size_t i = next_++;
    if (!done_[i]) execute(commands_[i], now_s);
    done_[i] = true;
  }
}

void ScriptRunner::execute(const ScriptCommand& c, double now_s) {
  const auto& a = c.args;
  const bool halted = targets_.halted && targets_.halted();
  auto report = [&](const std::string& why) {
    if (!why.empty()) fail(c, why);
  };
  if (c.verb == "screenshot") return report(targets_.screenshot(a[0]));
  if (c.verb == "dump") return report(targets_.dump(a[0]));
  if (c.verb == "truth") {
    if (!targets_.truth) return report("truth needs the rig simulator (--board sim --rig drilling)");
    return report(targets_.truth(a[0]));
  }
  if (c.verb == "end") return targets_.end();
  if (c.verb == "writes") {
    if (!targets_.writes) return report("this build cannot refuse writes");
    return report(targets_.writes(a[0], a[1]));
  }
  if (c.verb == "cut") {
    if (a[0] == "log") {
      if (!targets_.change_log) return report("this build cannot log file changes");
      return report(targets_.change_log(a[1]));
    }
    if (!targets_.power_cut) return report("this build cannot cut the power");
    return report(
        targets_.power_cut(std::strtoull(a[0].c_str(), nullptr, 10), std::strtoull(a[1].c_str(), nullptr, 10)));
  }
  if (halted) return;
  // The commands below need the input (a runner of the file commands alone,
  // before the program opens its files, has none).
  InputQueue& in = *targets_.input;
  if (c.verb == "key") return in.push_key(*pc_key_for_name(a[0]));
  if (c.verb == "type") {
    for (char ch : a[0]) in.push_key(*pc_key_for_char(ch));
    return;
  }
  if (c.verb == "move" || c.verb == "press" || c.verb == "click") {
    in.mouse_x = std::atoi(a[0].c_str());
    in.mouse_y = std::atoi(a[1].c_str());
    if (c.verb == "move") return;
    uint8_t bit = a.size() == 3 ? *button_bit(a[2]) : uint8_t{kMouseLeft};
    in.buttons |= bit;
    if (c.verb == "click") releases_.push_back({now_s + 0.1, bit});
    return;
  }
  if (c.verb == "release") {
    in.buttons &= static_cast<uint8_t>(~(a.empty() ? uint8_t{kMouseLeft} : *button_bit(a[0])));
    return;
  }
  if (c.verb == "adc") {
    if (!targets_.adc) return report("adc needs the emulated board (--board sim)");
    return report(targets_.adc(std::atoi(a[0].c_str()), a[1] == "model" ? -1 : std::atoi(a[1].c_str())));
  }
  if (c.verb == "pulses") {
    if (!targets_.pulses) return report("pulses needs the emulated board (--board sim)");
    return report(targets_.pulses(std::atoi(a[0].c_str()), std::atol(a[1].c_str())));
  }
  if (c.verb == "din") {
    if (!targets_.din) return report("din needs the emulated board (--board sim)");
    return report(targets_.din(std::atoi(a[0].c_str()), std::atoi(a[1].c_str())));
  }
  if (c.verb == "printer") {
    if (!targets_.printer) return report("this build has no printer emulation");
    return report(targets_.printer(a[0], a.size() == 2 ? std::atol(a[1].c_str()) : 0));
  }
  if (c.verb == "floppy") {
    if (!targets_.floppy) return report("this program has no removable medium to emulate");
    return report(targets_.floppy(a[0], a.size() == 2 ? std::atol(a[1].c_str()) : -1));
  }
}

}  // namespace kvr
