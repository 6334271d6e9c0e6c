// SPDX-License-Identifier: MIT

#include <signal.h>

#include <initializer_list>

#include "platform/stop_request.h"

namespace kvr {
namespace {

volatile sig_atomic_t requested_by = 0;

void take_stop_signal(int signal_number) {
  if (requested_by != 0) {
    // The second request: whatever the first one is still doing, the
    // signal now does what it does to a program that does not watch it.
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    return;
  }
  requested_by = signal_number;
}

}  // namespace

void watch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = take_stop_signal;
  sigemptyset(&action.sa_mask);
  // Reads and writes in progress go on: the request is taken between them.
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
}

const char* stop_requested() {
  switch (requested_by) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return nullptr;
  }
}

}  // namespace kvr
