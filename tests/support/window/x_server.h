// SPDX-License-Identifier: MIT

// An X server of the tests' own (Xvfb) and the programs they start on it
// in the background.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/window/x_screen.h"

namespace kvr::test {

// A program started in the background, killed when the object goes.
class Child {
 public:
  // Runs argv in dir with standard input and output on /dev/null, and
  // standard error too unless keep_fd is given (a descriptor it inherits,
  // such as the pipe of Xvfb's -displayfd).
  Child(const std::filesystem::path& dir, const std::vector<std::string>& argv, int keep_fd = -1);
  // Asked to end (an X server then clears its socket and lock file), and
  // killed if it has not within two seconds.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit status once it has ended within timeout_s; nothing otherwise.
  std::optional<int> wait(double timeout_s);
  bool running();

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

// Xvfb on a display number of its own choosing (-displayfd), so that tests
// running side by side never meet on one display. DISPLAY names it for
// the programs the test starts.
class XServer {
 public:
  XServer(int width, int height);
  // Why there is no server; empty when it runs.
  const std::string& failure() const { return why_; }
  ScreenPicture capture() { return screen_->capture(); }

 private:
  std::unique_ptr<Child> server_;
  std::string display_, why_;
  std::unique_ptr<XScreen> screen_;
};

// Under the sanitizers the instrument's own leaks are looked for in every
// other test; on a real X display the system's libraries (D-Bus, the
// dynamic loader) leave allocations behind at exit that are not the
// program's: the programs started from now on do not report leaks.
void ignore_system_library_leaks();

}  // namespace kvr::test
