// SPDX-License-Identifier: MIT

// The web view's slow work off the poll pass: one thread of its own draws
// the log, encodes the screen's picture and writes the exports, from
// copies taken in the pass and from the history file read as kvr-export
// reads it (read-only, again until two readings agree), so that no page
// asked for ever holds up a sampling cycle. It touches nothing of the
// instrument. A bounded number of jobs wait; more are refused.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/http_server.h"

namespace kvr::web {

class RenderWorker {
 public:
  using Job = std::function<HttpResponse()>;
  static constexpr size_t kMaxJobs = 4;  // waiting or in hand

  RenderWorker();
  ~RenderWorker();
  RenderWorker(const RenderWorker&) = delete;
  RenderWorker& operator=(const RenderWorker&) = delete;

  // False when kMaxJobs are waiting already.
  bool submit(uint64_t ticket, Job job);
  // The answers finished since the last call, without waiting.
  std::vector<std::pair<uint64_t, HttpResponse>> take_finished();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<uint64_t, Job>> jobs_;
  std::vector<std::pair<uint64_t, HttpResponse>> finished_;
  size_t in_hand_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kvr::web
