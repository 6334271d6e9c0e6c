// SPDX-License-Identifier: MIT

#include "app/options.h"

#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "platform/printer_port.h"
#include "shared/printable.h"

namespace kvr {

// Turns the command line into an Options record, or into one line of error text. parse_options
// lets parse_command_line split argv by the kOptions table, then walks the resulting name and
// value pairs, checking each value that has a fixed form and storing it in the caller's Options.
// Fields whose option is not given keep what they held, so the defaults in Options stand.
// parse_datetime and parse_on_off turn single words into values and answer nullopt for a bad one,
// leaving the wording of the error to their caller.
std::optional<DateTime> parse_datetime(const std::string& s) {
  // A conversion count of exactly 6 means that nothing follows the seconds: a further character
  // would be read into tail and make the count 7.
  int y, mo, d, h, mi, sec;
  char tail;
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &sec, &tail) != 6) return std::nullopt;
  // February has 29 here, so the day check lets the 29th through in any year and the leap-year
  // test below settles it.
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before the day because kDays[mo - 1] is read in the same condition;
  // short-circuiting keeps a month of 0 or 13 from indexing outside the table. The tests for
  // negative times are needed because %2d also reads a sign, as in "-1".
  if (y < 1980 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || h > 23 || mi > 59 || sec > 59 ||
      h < 0 || mi < 0 || sec < 0)
    return std::nullopt;
  // 2023-02-29 passes the table and is refused here, while 2000-02-29 is accepted through the
  // division by 400.
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo == 2 && d == 29 && !leap) return std::nullopt;
  return date_time(y, mo, d, h, mi, sec);
}

// The match is exact, so "ON" or an empty word gives nullopt, which is not the same as off. The
// alarms entry of the settings file goes through here too, so both places accept the same words.
std::optional<bool> parse_on_off(const std::string& word) {
  if (word == "on") return true;
  if (word == "off") return false;
  return std::nullopt;
}

// The defaults named in this text are written by hand and repeat the initial values in Options, so
// a change to one needs the same change in the other.
std::string usage_text() {
  return "Usage: kvr [OPTION]...\n"
         "KVR drilling monitor.\n\n"
         "  --display sdl|headless   presentation (default sdl)\n"
         "  --fullscreen             the window full screen (F11 switches)\n"
         "  --clock system|virtual   time source (default system)\n"
         "  --start YYYY-MM-DDTHH:MM:SS  start of the virtual clock (default: now)\n"
         "  --speed X                run the virtual clock X times the wall clock\n"
         "  --board sim|ports        emulated board (default) or the board's I/O ports\n"
         "  --rig none|drilling      what drives the emulated board (default drilling)\n"
         "  --seed N                 seed of the rig simulator (default 1)\n"
         "  --cmos file|nvram        CMOS bytes in cmos.bin (default) or /dev/nvram\n"
         "  --printer DEVICE         file:PATH, parport:DEVICE or usblp:DEVICE\n"
         "                           (default file:printer.prn, appended to)\n"
         "  --drive a=DIR, --drive c=DIR  directories standing in for drives a: and c:\n"
         "  --program PATH           installed program file replaced by an upgrade\n"
         "  --settings FILE          installation settings (default kvr.conf in the\n"
         "                           data directory)\n"
         "  --workdir DIR            the data directory (default: setting workdir, else\n"
         "                           the current directory)\n"
         "  --script FILE            run an automation script\n"
         "  --wits tcp:[ADDRESS:]PORT|serial:DEVICE[:BAUD]|off\n"
         "                           WITS level 0 feed (TCP on the loopback interface\n"
         "                           unless ADDRESS is named; serial 8N1, 9600 baud)\n"
         "  --wits-interval SECONDS  WITS record 01 interval (default 5)\n"
         "  --sparkplug mqtt://HOST[:PORT]|mqtts://HOST[:PORT]|off  Sparkplug B edge node\n"
         "  --http [ADDRESS:]PORT|off  read-only live view for a web browser (loopback\n"
         "                           unless ADDRESS is named; then http_token is needed)\n"
         "  --alarms on|off          alarms on the stored limits (default off)\n"
         "  --write-demo-setup       write the files of an instrument on the simulated rig\n"
         "                           into the (empty) working directory and exit\n"
         "  --help                   show this help and exit\n"
         "  --version                show the version and exit\n\n"
         "SIGTERM, SIGINT and SIGHUP stop it in order, as the right mouse button does.\n\n"
         "Exit status: 0 ended (the right mouse button, the window closed, SIGTERM,\n"
         "  SIGINT or SIGHUP, a script's end or power cut, --write-demo-setup done,\n"
         "  --help, --version);\n"
         "1 cannot start (the display, the board's ports, the CMOS bytes, the demo\n"
         "  set-up) or a script command failed; 2 bad usage (an option, the script file,\n"
         "  the settings file, the data directory); 3 no font file HZK16J; 4 no memory\n"
         "  for the history; 5 a clearing of the history cut short cannot be finished.\n";
}

namespace {

// Each name here needs its own branch in parse_options: the chain there ends without an else, so a
// name without a branch would be dropped silently. The two entries marked false are those whose
// branches ignore the value.
constexpr OptionSpec kOptions[] = {
    {"--display", true}, {"--fullscreen", false},   {"--clock", true},
    {"--start", true},   {"--speed", true},         {"--board", true},
    {"--rig", true},     {"--seed", true},          {"--cmos", true},
    {"--printer", true}, {"--drive", true},         {"--program", true},
    {"--script", true},  {"--settings", true},      {"--workdir", true},
    {"--wits", true},    {"--wits-interval", true}, {"--sparkplug", true},
    {"--http", true},    {"--alarms", true},        {"--write-demo-setup", false},
};

}  // namespace

// Values are stored as the loop goes, so after a false return `out` may already hold some of the
// options. When an option is repeated, the later value in line.options replaces the earlier one.
bool parse_options(int argc, char** argv, Options& out, std::string& error) {
  // Compares the whole word with the allowed ones and leaves dst untouched when none matches.
  auto choice = [&](std::string_view opt, const std::string& v, std::initializer_list<const char*> allowed,
                    std::string& dst) {
    for (const char* a : allowed)
      if (v == a) {
        dst = v;
        return true;
      }
    error = "invalid value '" + printable(v) + "' for " + std::string(opt);
    return false;
  };
  CommandLine line;
  if (!parse_command_line("kvr", argc, argv, kOptions, line, error)) return false;
  out.help = line.help;
  out.version = line.version;
  // Returning here means that a stray argument or a bad value beside --help or --version is not
  // reported by the checks below.
  if (out.help || out.version) return true;
  if (!line.operands.empty()) {
    error = "unexpected argument '" + printable(line.operands.front()) + "' (see kvr --help)";
    return false;
  }
  for (const CommandLine::Option& given : line.options) {
    const std::string_view opt = given.name;
    const std::string& value = given.value;
    if (opt == "--fullscreen") {
      out.fullscreen = true;
    } else if (opt == "--write-demo-setup") {
      out.write_demo_setup = true;
    } else if (opt == "--display") {
      if (!choice(opt, value, {"sdl", "headless"}, out.display)) return false;
    } else if (opt == "--clock") {
      if (!choice(opt, value, {"system", "virtual"}, out.clock)) return false;
    } else if (opt == "--board") {
      if (!choice(opt, value, {"sim", "ports"}, out.board)) return false;
    } else if (opt == "--rig") {
      if (!choice(opt, value, {"none", "drilling"}, out.rig)) return false;
    } else if (opt == "--cmos") {
      if (!choice(opt, value, {"file", "nvram"}, out.cmos)) return false;
    } else if (opt == "--start") {
      out.start = parse_datetime(value);
      if (!out.start) {
        error = "invalid --start '" + printable(value) + "' (expected YYYY-MM-DDTHH:MM:SS, years 1980-2099)";
        return false;
      }
    } else if (opt == "--speed") {
      char* end = nullptr;
      out.speed = std::strtod(value.c_str(), &end);
      // Refuses text without a number, text after the number ("2x" stops at the x), NaN through
      // the negated comparison, and infinity through the upper limit. Zero is refused because a
      // speed of 0 in Options stands for an option not given.
      if (end == value.c_str() || *end != '\0' || !(out.speed > 0.0) || out.speed > 1e6) {
        error = "invalid --speed '" + printable(value) + "' (a positive number)";
        return false;
      }
    } else if (opt == "--seed") {
      char* end = nullptr;
      unsigned long s = std::strtoul(value.c_str(), &end, 10);
      // Where unsigned long has 64 bits, 4294967296 would become 0 in the cast below; the limit
      // refuses it first.
      if (end == value.c_str() || *end != '\0' || s > 0xFFFFFFFFul) {
        error = "invalid --seed '" + printable(value) + "'";
        return false;
      }
      out.rig_seed = static_cast<unsigned>(s);
    } else if (opt == "--drive") {
      // The length test comes first so that value[1] exists, and it demands at least one character
      // of directory: "a=" is refused, "a=d" sets drive_a to "d".
      if (value.size() < 3 || value[1] != '=' || (value[0] != 'a' && value[0] != 'c')) {
        error = "invalid --drive '" + printable(value) + "' (expected a=DIR or c=DIR)";
        return false;
      }
      (value[0] == 'a' ? out.drive_a : out.drive_c) = value.substr(2);
    } else if (opt == "--printer") {
      // Only the text is kept. choose_printer parses it again and dereferences the result
      // unchecked, relying on this test.
      if (!parse_printer_device(value)) {
        error = "invalid --printer '" + printable(value) + "' (expected file:PATH, parport:DEVICE or usblp:DEVICE)";
        return false;
      }
      out.printer = value;
    } else if (opt == "--program") {
      out.program = value;
    } else if (opt == "--script") {
      out.script = value;
    } else if (opt == "--settings") {
      out.settings = value;
    } else if (opt == "--workdir") {
      // An empty workdir means "not given" to read_program_settings, so an empty value would be
      // lost without notice.
      if (value.empty()) {
        error = "--workdir needs a directory";
        return false;
      }
      out.workdir = value;
    } else if (opt == "--wits") {
      // The parser receives `error` itself, so a failure returns without adding a message here.
      out.wits = wits::parse_target(value, error);
      if (!out.wits) return false;
    } else if (opt == "--sparkplug") {
      out.sparkplug = sparkplug::parse_broker_target(value, error);
      if (!out.sparkplug) return false;
    } else if (opt == "--http") {
      out.http = value;
    } else if (opt == "--alarms") {
      // An optional holding false differs from an empty one: --alarms off overrides the settings
      // file, while leaving the option out lets the file decide.
      out.alarms = parse_on_off(value);
      if (!out.alarms) {
        error = "invalid value '" + printable(value) + "' for --alarms (on or off)";
        return false;
      }
    } else if (opt == "--wits-interval") {
      out.wits_interval_s = wits::parse_interval(value);
      if (!out.wits_interval_s) {
        error = "invalid --wits-interval '" + printable(value) + "' (seconds, 0.1 to 3600)";
        return false;
      }
    }
  }
  // Checked after the loop because options may come in either order: "--speed 10 --clock virtual"
  // is valid although the clock is still "system" when the speed is read.
  if (out.speed > 0.0 && out.clock != "virtual") {
    error = "--speed needs --clock virtual";
    return false;
  }
  return true;
}

}  // namespace kvr
