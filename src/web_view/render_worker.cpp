// SPDX-License-Identifier: MIT

#include "web_view/render_worker.h"

#include <exception>

namespace kvr::web {

// Runs jobs one at a time on its own thread and keeps the answers until they are collected. submit
// queues a job under its ticket, run takes the oldest and executes it with the mutex released, and
// take_finished hands over the answers that are ready. The thread starts during construction, so
// the members run uses must be initialised before thread_.
RenderWorker::RenderWorker() : thread_([this] { run(); }) {}

RenderWorker::~RenderWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool RenderWorker::submit(uint64_t ticket, Job job) {
  {
    std::lock_guard lock(mutex_);
    // The job being run counts towards the limit as well as those waiting.
    if (jobs_.size() + in_hand_ >= kMaxJobs) return false;
    jobs_.emplace_back(ticket, std::move(job));
  }
  wake_.notify_one();
  return true;
}

std::vector<std::pair<uint64_t, HttpResponse>> RenderWorker::take_finished() {
  std::vector<std::pair<uint64_t, HttpResponse>> out;
  std::unique_lock lock(mutex_, std::try_to_lock);
  // Never waits for the worker: what it is handing over comes next pass.
  if (lock.owns_lock()) out.swap(finished_);
  return out;
}

void RenderWorker::run() {
  for (;;) {
    std::pair<uint64_t, Job> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Stopping goes before waiting jobs, which are dropped; a job already running is finished
      // first, and the destructor waits for it.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      in_hand_ = 1;
    }
    HttpResponse response;
    // An exception leaving the thread function would terminate the program, so a std::exception
    // becomes a 500 answer under the same ticket.
    try {
      response = job.second();
    } catch (const std::exception& e) {
      response =
          HttpResponse{500, "text/plain; charset=utf-8", {}, std::string("cannot make the page: ") + e.what() + "\n"};
    }
    std::lock_guard lock(mutex_);
    in_hand_ = 0;
    finished_.emplace_back(job.first, std::move(response));
  }
}

}  // namespace kvr::web
