// SPDX-License-Identifier: MIT

#include "settings/installation_settings.h"

#include <string>
#include <string_view>

#include "platform/account.h"
#include "platform/files.h"
#include "shared/printable.h"

namespace kvr {
namespace {

// A settings file is a few lines; anything this large is not one.
constexpr uint64_t kMaxFileBytes = 64 * 1024;

// The result is a view into the caller's text and must not outlive it. A carriage return counts as
// blank, so lines ending in CR LF parse like the others.
std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Six decimal digits, not all zero.
std::optional<int32_t> parse_master_code(std::string_view v) {
  // The length check also bounds the value at 999999, so the 32-bit arithmetic below cannot
  // overflow.
  if (v.size() != 6) return std::nullopt;
  int32_t code = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    code = code * 10 + (c - '0');
  }
  if (code == 0) return std::nullopt;
  return code;
}

}  // namespace

// Each refusal returns a fresh, empty InstallationSettings, so settings already taken from earlier
// lines are dropped along with the bad one.
InstallationSettings load_installation_settings(const std::filesystem::path& file_name, std::ostream& diagnostics) {
  const std::string name = file_name.string();
  const auto refuse = [&](const std::string& why) {
    diagnostics << "kvr: settings file " << name << ": " << why << "; running without its settings\n";
    return InstallationSettings{};
  };

  // The checks are made on the opened file itself, so that the file that is
  // read is the file whose permissions were looked at.
  File file = File::open(file_name, File::Open::kReadRegular);
  if (!file.is_open()) {
    if (file.missing()) return {};
    if (file.not_regular()) return refuse("is not a regular file");
    return refuse("cannot be opened (" + file.error_text() + ")");
  }
  const auto facts = file.facts();
  if (!facts) return refuse("cannot be examined (" + file.error_text() + ")");
  // Whoever owns the file can set the code that opens the password change.
  const uint32_t me = running_user_id();
  if (facts->owner != me && facts->owner != 0)
    return refuse("belongs to user id " + std::to_string(facts->owner) +
                  ", neither to the account running the program (user id " + std::to_string(me) +
                  ") nor to root (fix: chown it to that account)");
  // Octal 077 covers all group and other bits: mode 0640 leaves 040 and is refused, mode 0600
  // leaves 0 and passes.
  if (facts->permissions & 077)
    return refuse("may be read or written by group or others (fix: chmod 600 " + name + ")");
  // This comes before the allocation below, so the reported size cannot make the buffer larger
  // than kMaxFileBytes.
  if (facts->bytes > kMaxFileBytes) return refuse("is too large to be a settings file");

  std::string text(facts->bytes, '\0');
  text.resize(file.read_at(0, reinterpret_cast<uint8_t*>(text.data()), text.size()));
  // Fewer bytes than the reported size means a failed or partial read; parsing them could silently
  // lose the last settings.
  if (text.size() != facts->bytes) return refuse("cannot be read");

  InstallationSettings settings;
  size_t start = 0;
  int line_no = 0;
  // When the text ends in a newline, start equals the size for one last pass over an empty line,
  // which is skipped; start then becomes size + 1 and the loop ends. An empty file takes the same
  // path.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++line_no;
    std::string_view line = trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    // Only the first '=' splits the line, so a value may contain more of them: "a = b=c" gives key
    // "a" and value "b=c".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      return refuse("line " + std::to_string(line_no) + " is not of the form key = value");
    const std::string key(trim(line.substr(0, eq)));
    const std::string_view value = trim(line.substr(eq + 1));
    if (key == SettingKey("master_code").name()) {
      if (settings.master_code) return refuse("line " + std::to_string(line_no) + " sets master_code a second time");
      settings.master_code = parse_master_code(value);
      if (!settings.master_code)
        return refuse("line " + std::to_string(line_no) + ": master_code must be six digits, not all zero");
    } else if (!settings.values.emplace(key, value).second) {
      // emplace leaves the first value in place and reports false for a key already in the map.
      return refuse("line " + std::to_string(line_no) + " sets " + printable(key) + " a second time");
    }
  }
  return settings;
}

// A loaded master_code is not found here, because the loader keeps it in its own field and not in
// values.
std::optional<std::string> InstallationSettings::value(SettingKey key) const {
  auto it = values.find(key.name());
  if (it == values.end()) return std::nullopt;
  return it->second;
}

}  // namespace kvr
