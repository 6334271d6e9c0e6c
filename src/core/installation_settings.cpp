/*
 * Loads the master code of an installation from a small text file of key = value lines. The file
 * is opened once, judged by its descriptor, read whole into memory and only then parsed line by
 * line. A missing file quietly gives default settings, while any other obstacle, from the
 * permissions to a malformed line, puts one line on the diagnostics stream and also gives
 * defaults. A refusal therefore never hands back settings taken from part of a file.
 */
#include "core/installation_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace kvr {
namespace {

// A settings file is a few lines; anything this large is not one.
constexpr off_t kMaxFileBytes = 64 * 1024;

// Closes the descriptor on every way out of the loader.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor number a second time, perhaps after it had been given
  // to another file.
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string_view trim(std::string_view s) {
  // The carriage return is here for files with CRLF line ends, since lines are split at the
  // newline alone.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Six decimal digits, not all zero.
std::optional<int32_t> parse_master_code(std::string_view v) {
  // Six digits keep the value at 999999 or below, so the sum cannot overflow. Leading zeros are
  // allowed: "001234" gives 1234.
  if (v.size() != 6) return std::nullopt;
  int32_t code = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    code = code * 10 + (c - '0');
  }
  if (code == 0) return std::nullopt;
  return code;
}

bool read_all(int fd, std::string& out) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
    // The size seen by fstat may be out of date by now, so a file that grows while it is read is
    // stopped here.
    if (out.size() > static_cast<size_t>(kMaxFileBytes)) return false;
  }
}

}  // namespace

InstallationSettings load_installation_settings(const std::filesystem::path& file, std::ostream& diagnostics) {
  const std::string name = file.string();
  const auto refuse = [&](const std::string& why) {
    diagnostics << "kvr: settings file " << name << ": " << why << "; running without a master code\n";
    return InstallationSettings{};
  };

  // The checks are made on the opened file itself, so that the file that is
  // read is the file whose permissions were looked at.
  FileDescriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT) return {};
    return refuse(std::string("cannot be opened (") + std::strerror(errno) + ")");
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return refuse(std::string("cannot be examined (") + std::strerror(errno) + ")");
  // O_NONBLOCK lets the open return even for a FIFO without a writer, which is then turned away
  // here before any read.
  if (!S_ISREG(info.st_mode)) return refuse("is not a regular file");
  if (info.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH))
    return refuse("may be read or written by group or others (fix: chmod 600 " + name + ")");
  if (info.st_size > kMaxFileBytes) return refuse("is too large to be a settings file");

  std::string text;
  if (!read_all(fd.get(), text)) return refuse("cannot be read");

  InstallationSettings settings;
  size_t start = 0;
  int line_no = 0;
  // With "a\n" the second pass starts at 2, the size, sees an empty line and moves start to 3,
  // which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++line_no;
    std::string_view line = trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      return refuse("line " + std::to_string(line_no) + " is not of the form key = value");
    // Unknown keys are passed over, but their lines must still contain an equals sign.
    if (trim(line.substr(0, eq)) != "master_code") continue;
    if (settings.master_code) return refuse("line " + std::to_string(line_no) + " sets master_code a second time");
    settings.master_code = parse_master_code(trim(line.substr(eq + 1)));
    if (!settings.master_code)
      return refuse("line " + std::to_string(line_no) + ": master_code must be six digits, not all zero");
  }
  return settings;
}

}  // namespace kvr
