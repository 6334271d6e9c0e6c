// SPDX-License-Identifier: MIT

// Debian's chromium, headless, driven by a test through the DevTools
// protocol over a pipe (--remote-debugging-pipe: JSON messages ended by a
// NUL byte on the browser's descriptors 3 and 4), with a profile of its
// own in a fresh directory. Nothing is downloaded: the system's browser
// with the background traffic it would make switched off.
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/run_kvr.h"

namespace kvr::test {

class Browser {
 public:
  static constexpr const char* kProgram = "/usr/bin/chromium";

  Browser();
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // Empty once the browser answers; otherwise what went wrong.
  const std::string& problem() const { return problem_; }

  // A new tab showing `url`, once its document has loaded: its session.
  std::string open(const std::string& url, int width = 1100, int height = 900);
  // The value of a JavaScript expression in the tab (promises awaited);
  // null with the exception's text in `problem()` when it throws.
  nlohmann::json evaluate(const std::string& session, const std::string& expression);
  // The tab as a PNG picture.
  std::vector<uint8_t> screenshot(const std::string& session);
  // A protocol command; its result (or null, with the error in problem()).
  nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                      const std::string& session = "");

 private:
  bool send(const nlohmann::json& message);
  nlohmann::json receive(int id, double timeout_s);

  TempDir profile_;
  pid_t pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  int next_id_ = 1;
  std::string pending_;
  std::string problem_;
};

}  // namespace kvr::test
