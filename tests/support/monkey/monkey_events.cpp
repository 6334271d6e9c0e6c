// SPDX-License-Identifier: MIT

// The monkey's events as lines of a monkey script, and back.
#include <sstream>
#include <stdexcept>

#include "platform/pc_keys.h"
#include "support/monkey/monkey.h"

namespace kvr::monkey {
namespace {

// Writes an Event as one line of a monkey script and reads such a line back. Event::text and
// Event::parse are the two halves of one format: a '+' with the gap, a verb, then the verb's
// arguments. A change to a branch of one therefore needs the same change in the other. parse
// answers nullopt for a line it refuses; parse_script strips comments and blank lines before
// calling it and turns a refusal into an exception that quotes the line.
std::string buttons_text(uint8_t b) {
  std::string t;
  for (const auto& [bit, name] : {std::pair{kMouseLeft, "left"}, {kMouseRight, "right"}, {kMouseMiddle, "middle"}})
    if (b & bit) t += (t.empty() ? "" : "+") + std::string(name);
  // An empty mask needs a word of its own: parse splits the line at blanks, and with nothing here
  // the hold count would be read as the buttons.
  return t.empty() ? "none" : t;
}

// The inverse of buttons_text. The bits are ORed, so order and repeats do not matter; "none" adds
// nothing, and one unknown word refuses the whole list.
std::optional<uint8_t> buttons_of(const std::string& t) {
  uint8_t b = 0;
  std::istringstream in(t);
  std::string part;
  while (std::getline(in, part, '+')) {
    if (part == "left")
      b |= kMouseLeft;
    else if (part == "right")
      b |= kMouseRight;
    else if (part == "middle")
      b |= kMouseMiddle;
    else if (part != "none")
      return std::nullopt;
  }
  return b;
}

}  // namespace

std::string Event::text() const {
  std::ostringstream o;
  o << '+' << gap << ' ';
  switch (kind) {
    case Kind::kKey:
      // A named key is written by its name alone, as parse looks the keystroke up again. The raw
      // form widens each byte to int, since a uint8_t would go out as a character.
      if (!name.empty())
        o << "key " << name;
      else
        o << "key raw " << int{key.scan} << ' ' << int{key.ch} << ' ' << int{key.flags};
      break;
    case Kind::kPress:
      o << "press " << x << ' ' << y << ' ' << buttons_text(buttons) << ' ' << hold;
      if (x2 >= 0) o << " to " << x2 << ' ' << y2;
      break;
    case Kind::kMove:
      o << "move " << x << ' ' << y;
      break;
    case Kind::kPrinter:
      o << "printer " << what;
      if (what == "busy") o << ' ' << number;
      if (hold > 0) o << " for " << hold;
      break;
    case Kind::kFloppy:
      o << "floppy " << what;
      if (what == "in" && number >= 0) o << ' ' << number;
      break;
    case Kind::kUpgradeFile:
      o << "upgrade " << what;
      break;
    case Kind::kAdc:
      o << "adc " << number << ' ';
      if (value < 0)
        o << "model";
      else
        o << value;
      if (hold > 0) o << " for " << hold;
      break;
    case Kind::kDin:
      o << "din " << number << ' ' << value;
      break;
    case Kind::kPulses:
      o << "pulses " << number << ' ' << value;
      break;
    case Kind::kCut:
      o << "cut";
      break;
  }
  return o.str();
}

std::optional<Event> Event::parse(const std::string& line) {
  std::istringstream in(line);
  std::string gap, verb;
  // A lone '+' is refused here because the number after it would be empty; stoi throws on text
  // that is no number or too large, which the catch below turns into nullopt.
  if (!(in >> gap >> verb) || gap.size() < 2 || gap[0] != '+') return std::nullopt;
  Event e;
  try {
    e.gap = std::stoi(gap.substr(1));
  } catch (...) {
    return std::nullopt;
  }
  // An optional "for N" at the end of the line.
  const auto lasting = [&in, &e] {
    std::string word;
    if (in >> word) {
      if (word != "for" || !(in >> e.hold)) return false;
    } else {
      // Event starts with hold = 1, so a line without "for" must set 0, the value for which text()
      // leaves the "for" out.
      e.hold = 0;
    }
    return true;
  };
  if (verb == "key") {
    e.kind = Kind::kKey;
    std::string name;
    if (!(in >> name)) return std::nullopt;
    if (name == "raw") {
      int scan = 0, ch = 0, flags = 0;
      if (!(in >> scan >> ch >> flags)) return std::nullopt;
      e.key = KeyStroke{static_cast<uint8_t>(scan), static_cast<uint8_t>(ch), static_cast<uint8_t>(flags)};
    } else {
      const auto k = pc_key_for_name(name);
      if (!k) return std::nullopt;
      e.name = name;
      e.key = *k;
    }
  } else if (verb == "press") {
    e.kind = Kind::kPress;
    std::string b;
    if (!(in >> e.x >> e.y >> b >> e.hold)) return std::nullopt;
    const auto bits = buttons_of(b);
    if (!bits) return std::nullopt;
    e.buttons = *bits;
    std::string to;
    // The drag is optional: when the line ends after the hold, reading the word fails and x2, y2
    // keep their −1. Any other word than "to", or a missing coordinate, refuses the line.
    if (in >> to && (to != "to" || !(in >> e.x2 >> e.y2))) return std::nullopt;
  } else if (verb == "move") {
    e.kind = Kind::kMove;
    if (!(in >> e.x >> e.y)) return std::nullopt;
  } else if (verb == "printer") {
    e.kind = Kind::kPrinter;
    if (!(in >> e.what)) return std::nullopt;
    // The byte count must be taken before lasting() runs, which would otherwise meet the number
    // where it expects "for". "+3 printer busy 200 for 40" gives gap 3, number 200, hold 40.
    if (e.what == "busy" && !(in >> e.number)) return std::nullopt;
    if ((e.what != "ready" && e.what != "busy" && e.what != "absent") || !lasting()) return std::nullopt;
  } else if (verb == "floppy") {
    e.kind = Kind::kFloppy;
    // Set before the optional capacity is read: with nothing after "in" the extraction stores
    // nothing, and −1 stays for no capacity.
    e.number = -1;
    if (!(in >> e.what)) return std::nullopt;
    if (e.what == "in") in >> e.number;
    if (e.what != "in" && e.what != "out" && e.what != "protected") return std::nullopt;
  } else if (verb == "upgrade") {
    e.kind = Kind::kUpgradeFile;
    if (!(in >> e.what) || (e.what != "program" && e.what != "text" && e.what != "cut" && e.what != "none"))
      return std::nullopt;
  } else if (verb == "adc") {
    e.kind = Kind::kAdc;
    std::string code;
    if (!(in >> e.number >> code)) return std::nullopt;
    try {
      e.value = code == "model" ? -1 : std::stol(code);
    } catch (...) {
      return std::nullopt;
    }
    if (!lasting()) return std::nullopt;
  } else if (verb == "din" || verb == "pulses") {
    e.kind = verb == "din" ? Kind::kDin : Kind::kPulses;
    if (!(in >> e.number >> e.value)) return std::nullopt;
  } else if (verb == "cut") {
    e.kind = Kind::kCut;
  } else {
    return std::nullopt;
  }
  return e;
}

std::vector<Event> parse_script(const std::string& text) {
  std::vector<Event> events;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    // The '\r' lets a script with CRLF line ends have blank lines too.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto e = Event::parse(line);
    if (!e) throw std::invalid_argument("not a monkey event: " + line);
    events.push_back(*e);
  }
  return events;
}

}  // namespace kvr::monkey
