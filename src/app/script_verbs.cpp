// SPDX-License-Identifier: MIT

#include "app/script_verbs.h"

#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <utility>

#include "platform/pc_keys.h"
#include "shared/printable.h"

namespace kvr::script {
namespace {

using Args = std::vector<std::string>;

// A whole number from lo to hi, the whole word read (a leading sign allowed,
// as strtol takes it).
std::optional<long> whole(const std::string& s, long lo, long hi) {
  // strtol leaves end at the terminator for an empty string, which would then pass as 0.
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  // "12x" fails on the x. A number too large for long comes back as the largest long and so fails
  // against any smaller hi; parse_cut, whose hi is that largest value, relies on it passing.
  if (*end != '\0' || v < lo || v > hi) return std::nullopt;
  return v;
}

// A finite decimal number from lo to hi, the whole word read.
std::optional<double> decimal(const std::string& s, double lo, double hi) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // Written as a negated "inside the range" so that NaN is refused too: every comparison with NaN
  // is false, and v < lo || v > hi would let it in.
  if (*end != '\0' || !(v >= lo && v <= hi)) return std::nullopt;
  return v;
}

// The value a word names among `words`.
template <class Value>
std::optional<Value> named(const std::string& word, std::initializer_list<std::pair<std::string_view, Value>> words) {
  // The match is exact, so upper and lower case differ. A word that is not listed gives nullopt,
  // which the callers turn into their own message.
  for (const auto& [name, value] : words)
    if (word == name) return value;
  return std::nullopt;
}

// The result is a bit for InputQueue::buttons, where several buttons can be held at once.
std::optional<uint8_t> button_bit(const std::string& name) {
  return named<uint8_t>(name, {{"left", kMouseLeft}, {"right", kMouseRight}, {"middle", kMouseMiddle}});
}

std::optional<ScriptedPrinter::Mode> printer_mode(const std::string& word) {
  using Mode = ScriptedPrinter::Mode;
  return named<Mode>(word, {{"ready", Mode::kReady}, {"busy", Mode::kBusy}, {"absent", Mode::kAbsent}});
}

// Takes the bare word only; parse_floppy handles "in" with a capacity before it comes here.
std::optional<Drive::Medium> medium(const std::string& word) {
  using Medium = Drive::Medium;
  return named<Medium>(word, {{"in", Medium::kIn}, {"out", Medium::kOut}, {"protected", Medium::kProtected}});
}

// "ok" is a fault value like the others, kNone, so it travels through the same Writes command.
std::optional<DiskFault> disk_fault(const std::string& word) {
  return named<DiskFault>(word, {{"fail", DiskFault::kFail},
                                 {"full", DiskFault::kFull},
                                 {"readonly", DiskFault::kReadOnly},
                                 {"ok", DiskFault::kNone}});
}

// The word comes from the script, so it goes through printable() before it is put in a message.
std::string unknown_button(const std::string& name) { return "unknown mouse button '" + printable(name) + "'"; }

// args[0], args[1] as a point of the screen.
bool point(const Args& a, int& x, int& y) {
  // Reads both words without a check, so callers test the count first. The screen is 640 by 480,
  // hence the largest values 639 and 479. x and y are set only when both words are good.
  const auto px = whole(a[0], 0, 639);
  const auto py = whole(a[1], 0, 479);
  if (!px || !py) return false;
  x = static_cast<int>(*px);
  y = static_cast<int>(*py);
  return true;
}

// Like the other parsers of the table, returns an empty string on success or the reason, and sets
// `out` only on success. parse_script_text puts the file and line before the reason.
std::string parse_key(std::string_view, const Args& a, Command& out) {
  if (a.size() != 1) return "key needs one key name";
  const auto key = pc_key_for_name(a[0]);
  if (!key) return "unknown key '" + printable(a[0]) + "'";
  out = Key{*key};
  return "";
}

// a[0] is there even without text, since arguments() gives exactly one argument for a verb that
// takes the rest of the line.
std::string parse_type(std::string_view, const Args& a, Command& out) {
  if (a[0].empty()) return "type needs text";
  Type type;
  for (char ch : a[0]) {
    const auto key = pc_key_for_char(ch);
    // One character without a key refuses the whole line while the script is read, so a text is
    // never typed in part.
    if (!key) return "type cannot type '" + printable(std::string(1, ch)) + "'";
    type.keys.push_back(*key);
  }
  out = std::move(type);
  return "";
}

std::string parse_move(std::string_view, const Args& a, Command& out) {
  Move move;
  // The count is tested first; point() would otherwise read words that are not there.
  if (a.size() != 2 || !point(a, move.x, move.y)) return "move needs X Y within 0..639 and 0..479";
  out = move;
  return "";
}

// "press X Y [BUTTON]" and "click X Y [BUTTON]", the left button unless one
// is named.
template <class PressOrClick>
std::string parse_button_at(std::string_view verb, const Args& a, Command& out) {
  PressOrClick c;
  // Press and click share this parser, so the message takes its verb from the table row.
  if (a.size() != 2 && a.size() != 3) return std::string(verb) + " needs X Y [left|right|middle]";
  if (!point(a, c.x, c.y)) return std::string(verb) + ": coordinates must be 0..639 and 0..479";
  if (a.size() == 3) {
    const auto bit = button_bit(a[2]);
    if (!bit) return unknown_button(a[2]);
    c.button = *bit;
  }
  out = c;
  return "";
}

// Takes no coordinates: a release leaves the mouse where it is. Without a word the button is the
// default of Release.
std::string parse_release(std::string_view, const Args& a, Command& out) {
  Release release;
  if (a.size() > 1) return "release takes at most a button";
  if (a.size() == 1) {
    const auto bit = button_bit(a[0]);
    if (!bit) return unknown_button(a[0]);
    release.button = *bit;
  }
  out = release;
  return "";
}

std::string parse_adc(std::string_view, const Args& a, Command& out) {
  // With a wrong count the channel stays empty and a[0] is not read, so one test below covers a
  // wrong count and a bad channel.
  const auto channel = a.size() == 2 ? whole(a[0], 0, 15) : std::nullopt;
  if (!channel) return "adc needs a channel 0..15 and a code 0..4095 or 'model'";
  Adc adc{static_cast<int>(*channel), std::nullopt};
  // The word "model" leaves the code empty, which gives the channel back to the board's model when
  // the command runs.
  if (a[1] != "model") {
    const auto code = whole(a[1], 0, 4095);
    if (!code) return "adc code must be 0..4095 or 'model'";
    // The range check above keeps the code within 0..4095, so the cast loses nothing.
    adc.code = static_cast<uint16_t>(*code);
  }
  out = adc;
  return "";
}

std::string parse_pulses(std::string_view, const Args& a, Command& out) {
  const auto counter = a.size() == 2 ? whole(a[0], 0, 2) : std::nullopt;
  if (!counter) return "pulses needs a counter 0..2 and a count";
  // At least one pulse; the upper limit of 1000000000 also fits a long of 32 bits.
  const auto count = whole(a[1], 1, 1000000000);
  if (!count) return "pulses count must be a positive whole number";
  out = Pulses{static_cast<int>(*counter), *count};
  return "";
}

std::string parse_din(std::string_view, const Args& a, Command& out) {
  const auto bit = a.size() == 2 ? whole(a[0], 0, 15) : std::nullopt;
  // Only 0 and 1 are taken, so "din 4 2" is refused and not read as on.
  const auto value = a.size() == 2 ? whole(a[1], 0, 1) : std::nullopt;
  if (!bit || !value) return "din needs a bit 0..15 and 0 or 1";
  out = Din{static_cast<int>(*bit), *value != 0};
  return "";
}

std::string parse_printer(std::string_view, const Args& a, Command& out) {
  const auto mode = a.empty() ? std::nullopt : printer_mode(a[0]);
  if (!mode || a.size() > 2) return "printer needs ready, busy [BYTES] or absent";
  Printer printer{*mode, 0};
  if (a.size() == 2) {
    const auto after_bytes = whole(a[1], 0, 1000000000);
    // A byte count goes with busy only: "printer busy 100" gives busy after 100 bytes and "printer
    // busy" gives 0, while "printer ready 100" is refused.
    if (*mode != ScriptedPrinter::Mode::kBusy || !after_bytes)
      return "printer busy takes the number of bytes the printer still takes first";
    printer.after_bytes = *after_bytes;
  }
  out = printer;
  return "";
}

std::string parse_floppy(std::string_view, const Args& a, Command& out) {
  // The form with a capacity comes first because the test below takes a single word. "floppy in 0"
  // ends here with a capacity of 0; "floppy in" goes on and leaves the capacity empty.
  if (a.size() == 2 && a[0] == "in") {
    const auto capacity = whole(a[1], 0, 1000000000000L);
    if (!capacity) return "floppy in takes a capacity of 0 or more bytes";
    out = Floppy{Drive::Medium::kIn, static_cast<uint64_t>(*capacity)};
    return "";
  }
  const auto state = a.size() == 1 ? medium(a[0]) : std::nullopt;
  if (!state) return "floppy needs in [BYTES], out or protected";
  out = Floppy{*state, std::nullopt};
  return "";
}

std::string parse_writes(std::string_view, const Args& a, Command& out) {
  // A fault is found only when there are two words, so the test of a[0] after it never reads a
  // missing one.
  const auto fault = a.size() == 2 ? disk_fault(a[1]) : std::nullopt;
  if (!fault || a[0].find('/') != std::string::npos)
    return "writes needs a file name (no directory) or *, and fail, full, readonly or ok";
  // The name is passed on as written, with "*" as a name like any other here; its meaning is left
  // to set_disk_fault.
  out = Writes{a[0], *fault};
  return "";
}

std::string parse_cut(std::string_view, const Args& a, Command& out) {
  // Tested before the numbers, as "log" is not one and would be refused below.
  if (a.size() == 2 && a[0] == "log") {
    out = CutLog{a[1]};
    return "";
  }
  const long most = std::numeric_limits<long>::max();
  // The lower limit of 0 matters for the conversion that follows: strtoull takes "-1" without
  // complaint and turns it into its largest value. With a long of 64 bits, "9223372036854775808"
  // passes here as the largest long, and strtoull then reads it exactly.
  if (a.size() != 2 || !whole(a[0], 0, most) || !whole(a[1], 0, most))
    return "cut needs the number of file changes to go and a seed (whole numbers), or log FILE";
  // Taken as unsigned numbers: a word beyond the range of long passes the
  // check above as its largest value and counts as written.
  out = Cut{std::strtoull(a[0].c_str(), nullptr, 10), std::strtoull(a[1].c_str(), nullptr, 10)};
  return "";
}

// "screenshot FILE", "dump FILE", "truth FILE".
template <class FileCommand>
std::string parse_file(std::string_view verb, const Args& a, Command& out) {
  // Only the count is checked here. The file is opened when the command runs, so a path that
  // cannot be written ends the program then, not while the script is read.
  if (a.size() != 1) return std::string(verb) + " needs one file name";
  out = FileCommand{a[0]};
  return "";
}

std::string parse_rig(std::string_view, const Args& a, Command& out) {
  // An empty form matches none of the words below, so "rig" alone ends at the last message.
  const std::string form = a.empty() ? "" : a[0];
  if (form == "gas") {
    // Both values stay empty unless there are exactly three words, so a missing number and one out
    // of range give the same message.
    const auto peak = a.size() == 3 ? decimal(a[1], 0.0, 100.0) : std::nullopt;
    // The lower limit of 0.01 keeps the length above zero.
    const auto seconds = a.size() == 3 ? decimal(a[2], 0.01, 86400.0) : std::nullopt;
    if (!peak || !seconds) return "rig gas needs a peak of 0..100 % and its length in seconds (0.01..86400)";
    out = RigGas{*peak, *seconds};
    return "";
  }
  if (form == "wob") {
    const auto kN = a.size() == 2 ? decimal(a[1], 0.0, 10000.0) : std::nullopt;
    if (!kN) return "rig wob needs a weight on bit of 0..10000 kN";
    out = RigWob{*kN};
    return "";
  }
  // The forms without a number need to stand alone: "rig kick 5" has two words and is refused. The
  // three values have different types, so the lookup is made on Command, which can hold each of
  // them.
  const auto bare = a.size() == 1
                        ? named<Command>(form, {{"kick", RigKick{}}, {"losses", RigLosses{}}, {"normal", RigNormal{}}})
                        : std::nullopt;
  if (!bare) return "rig needs gas PERCENT SECONDS, kick, losses, wob KN or normal";
  out = *bare;
  return "";
}

std::string parse_end(std::string_view, const Args& a, Command& out) {
  // Refuses extra words, so a mistyped line is reported while the script is read and does not end
  // the run.
  if (!a.empty()) return "end takes no arguments";
  out = End{};
  return "";
}

// Names for the two bool columns of the table below, so that a row can be read without counting
// its fields.
constexpr bool kRest = true;  // the argument is the rest of the line
constexpr bool kWords = false;
// The verbs with kRunsHalted set up disk faults, write files or end the program; those with
// kNotHalted act on input, board, printer, medium or rig and are dropped by ScriptRunner::execute
// in a halted state.
constexpr bool kRunsHalted = true;
constexpr bool kNotHalted = false;

// clang-format off
constexpr Verb kVerbs[] = {
    // name        argument  at T = 0                    in the halted states
    {"key",        kWords,   AtZero::kInOrder,           kNotHalted,  parse_key},
    {"type",       kRest,    AtZero::kInOrder,           kNotHalted,  parse_type},
    {"move",       kWords,   AtZero::kInOrder,           kNotHalted,  parse_move},
    {"press",      kWords,   AtZero::kInOrder,           kNotHalted,  parse_button_at<Press>},
    {"click",      kWords,   AtZero::kInOrder,           kNotHalted,  parse_button_at<Click>},
    {"release",    kWords,   AtZero::kInOrder,           kNotHalted,  parse_release},
    {"adc",        kWords,   AtZero::kBeforeStartUp,     kNotHalted,  parse_adc},
    {"pulses",     kWords,   AtZero::kBeforeStartUp,     kNotHalted,  parse_pulses},
    {"din",        kWords,   AtZero::kBeforeStartUp,     kNotHalted,  parse_din},
    {"printer",    kWords,   AtZero::kBeforeStartUp,     kNotHalted,  parse_printer},
    {"floppy",     kWords,   AtZero::kBeforeStartUp,     kNotHalted,  parse_floppy},
    {"writes",     kWords,   AtZero::kBeforeStartUp,     kRunsHalted, parse_writes},
    {"cut",        kWords,   AtZero::kBeforeFiles,       kRunsHalted, parse_cut},
    {"screenshot", kWords,   AtZero::kInOrder,           kRunsHalted, parse_file<Screenshot>},
    {"dump",       kWords,   AtZero::kInOrder,           kRunsHalted, parse_file<Dump>},
    {"truth",      kWords,   AtZero::kInOrder,           kRunsHalted, parse_file<Truth>},
    {"rig",        kWords,   AtZero::kInOrder,           kNotHalted,  parse_rig},
    {"end",        kWords,   AtZero::kInOrder,           kRunsHalted, parse_end},
};
// clang-format on

}  // namespace

// The pointer leads into kVerbs, which lives as long as the program, so a ScriptCommand can keep
// it. Null for a name that matches no row exactly.
const Verb* find_verb(std::string_view name) {
  for (const Verb& verb : kVerbs)
    if (verb.name == name) return &verb;
  return nullptr;
}

}  // namespace kvr::script
