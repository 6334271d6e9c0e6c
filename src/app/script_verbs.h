// SPDX-License-Identifier: MIT

// The commands of an automation script, parsed once: one struct for each
// thing a line can do, in three families by what carries it out, and the
// table of verbs (script_verbs.cpp) that turns a line's words into one of
// them. The check of a line and its run both use the struct; nothing reads
// the words again.
//
// A new verb is a struct in its family below, a row of the table with its
// parser, and its handler: the runner's for an input command, the kvr
// program's (script_actions.cpp) for the others, where the compiler asks
// for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/drive.h"
#include "platform/file_faults.h"
#include "platform/input.h"
#include "platform/scripted_printer.h"

namespace kvr::script {

// Into the input queue, as the window's own keys and mouse would come;
// the script runner carries them out itself. Coordinates are framebuffer
// pixels; a button is one of the MouseButtons bits.
struct Key {
  KeyStroke key;
};
struct Type {
  std::vector<KeyStroke> keys;  // one for each character of the text
};
struct Move {
  int x = 0;
  int y = 0;
};
struct Press {
  int x = 0;
  int y = 0;
  uint8_t button = kMouseLeft;
};
struct Click {  // a press, released 0.1 s later
  int x = 0;
  int y = 0;
  uint8_t button = kMouseLeft;
};
struct Release {
  uint8_t button = kMouseLeft;
};
using InputCommand = std::variant<Key, Type, Move, Press, Click, Release>;

// On the disk beneath every file the program opens. They need nothing of
// the program, so that a power cut at T = 0 is armed before its first file.
struct Writes {
  std::string file;  // a bare file name, or "*": every file
  DiskFault fault = DiskFault::kNone;
};
struct Cut {
  uint64_t changes = 0;  // the power goes at this change of a file from now
  uint64_t seed = 0;     // what of the changes not yet durable survives
};
struct CutLog {
  std::string path;  // every change of a file from now on, one line each
};
using DiskCommand = std::variant<Writes, Cut, CutLog>;

// On the program that runs the script: its board, printer, medium, screen,
// state, the rig simulator, and its end.
struct Adc {
  int channel = 0;
  std::optional<uint16_t> code;  // nullopt: back to the rig model
};
struct Pulses {
  int counter = 0;
  long count = 0;
};
struct Din {
  int bit = 0;
  bool on = false;
};
struct Printer {
  ScriptedPrinter::Mode mode = ScriptedPrinter::Mode::kReady;
  long after_bytes = 0;  // busy: the bytes the printer still takes first
};
struct Floppy {
  Drive::Medium medium = Drive::Medium::kIn;
  std::optional<uint64_t> capacity_bytes;  // nullopt: no limit
};
struct Screenshot {
  std::string path;
};
struct Dump {
  std::string path;
};
struct Truth {
  std::string path;
};
// The rig simulator's conditions for the alarms ("rig gas PERCENT SECONDS",
// "rig kick", "rig losses", "rig wob KN", "rig normal").
struct RigGas {
  double peak_pct = 0.0;
  double seconds = 0.0;
};
struct RigKick {};
struct RigLosses {};
struct RigWob {
  double kN = 0.0;
};
struct RigNormal {};
struct End {};
using ProgramCommand = std::variant<Adc, Pulses, Din, Printer, Floppy, Screenshot, Dump, Truth, RigGas, RigKick,
                                    RigLosses, RigWob, RigNormal, End>;

using Command = std::variant<InputCommand, DiskCommand, ProgramCommand>;

// When a command at T = 0 runs: in file order with the others, before
// start-up (it sets the world start-up sees), or before the program opens
// its first file.
enum class AtZero { kInOrder, kBeforeStartUp, kBeforeFiles };

// A row of the verbs table.
struct Verb {
  std::string_view name;
  bool rest_of_line;  // one argument, the rest of the line (else the words)
  AtZero at_zero;
  bool in_halt;  // runs in the halted states, where input and the board change nothing
  // Fills `out` from the arguments; empty on success, else the reason the
  // line is refused.
  std::string (*parse)(std::string_view verb, const std::vector<std::string>& args, Command& out);
};

// The row of `name`; null for a word that is no verb.
const Verb* find_verb(std::string_view name);

// The handlers of one family of commands, one callable for each struct.
template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace kvr::script
