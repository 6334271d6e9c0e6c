// SPDX-License-Identifier: MIT

// The installation settings file "kvr.conf" (mode 600, owned by the
// running account): any text is either taken or refused with one line
// naming the file, free of control characters whatever the file holds;
// and the master code never shows in that line: the same file with every
// digit of its master_code values changed (a zero kept a zero, so that the
// code stays as valid or invalid as it was) gives the same message, word
// for word.
#include <sstream>

#include "fuzz_support.h"
#include "settings/installation_settings.h"

using namespace kvr;

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The text with the digits after '=' on every master_code line replaced.
std::string other_codes(std::string text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = std::min(text.find('\n', start), text.size());
    const size_t eq = text.find('=', start);
    if (eq < end) {
      size_t a = start, b = eq;
      while (a < b && blank(text[a])) ++a;
      while (b > a && blank(text[b - 1])) --b;
      if (text.compare(a, b - a, "master_code") == 0)
        for (size_t i = eq + 1; i < end; ++i)
          if (text[i] >= '1' && text[i] <= '9') text[i] = static_cast<char>(text[i] == '9' ? '1' : text[i] + 1);
    }
    start = end + 1;
  }
  return text;
}

std::string diagnostics_for(const fuzz::Scratch& scratch, const std::string& text, InstallationSettings& out) {
  scratch.put("kvr.conf", fuzz::Bytes(text.begin(), text.end()));
  std::filesystem::permissions(scratch / "kvr.conf",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::ostringstream diagnostics;
  out = load_installation_settings(scratch / "kvr.conf", diagnostics);
  return diagnostics.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  scratch.clear();
  const std::string text(reinterpret_cast<const char*>(data), size);

  InstallationSettings settings;
  const std::string message = diagnostics_for(scratch, text, settings);
  if (message.empty()) {
    if (settings.master_code)
      fuzz::require(*settings.master_code > 0 && *settings.master_code <= 999999, "a master code is six digits");
  } else {
    fuzz::require(!settings.master_code && settings.values.empty(), "a refused file gives no settings");
    fuzz::require(fuzz::one_clean_line(message, true), "a refusal is one line free of control characters");
    fuzz::require(message.find((scratch / "kvr.conf").string()) != std::string::npos, "a refusal names the file");
  }
  InstallationSettings other;
  fuzz::require(diagnostics_for(scratch, other_codes(text), other) == message,
                "the message never shows the master code");
  fuzz::require(other.master_code.has_value() == settings.master_code.has_value(),
                "digits changed keep a code as valid as it was");
  return 0;
}
