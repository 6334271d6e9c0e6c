// SPDX-License-Identifier: MIT

#include "platform/linux_usblp.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvr {

// Gathers strobed bytes in a queue, writes them to the device without blocking, and reports a
// status made of the device's own answer and the queue's fill level. Bytes enter through take()
// and leave through drain(). A failure closes the descriptor but keeps the queue, so the next
// successful open() carries on with the same bytes. Status reads drive the recovery: they retry
// the opening and push out what a busy device refused earlier.
LinuxUsblp::LinuxUsblp(std::string path, std::ostream& diagnostics, DeviceIoctl ioctl,
                       std::chrono::milliseconds status_every)
    : path_(std::move(path)),
      trouble_("usblp:" + path_, diagnostics),
      ioctl_(std::move(ioctl)),
      status_every_(status_every) {
  if (!ioctl_) ioctl_ = [](int fd, unsigned long what, void* arg) { return ::ioctl(fd, what, arg); };
  // A FIFO standing in for the device may lose its reader: the write then
  // fails with EPIPE instead of ending the program.
  ::signal(SIGPIPE, SIG_IGN);
  open();
}

LinuxUsblp::~LinuxUsblp() {
  drain();
  close();
}

void LinuxUsblp::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // The cached status belongs to the descriptor just closed; a reopened device is asked afresh.
  status_.reset();
}

void LinuxUsblp::fail(const std::string& why) {
  close();
  trouble_.failed(why);
}

bool LinuxUsblp::open() {
  if (fd_ >= 0) return true;
  fd_ = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ >= 0) return true;
  trouble_.failed(std::strerror(errno));
  return false;
}

bool LinuxUsblp::drain() {
  while (fd_ >= 0 && !waiting_.empty()) {
    const ssize_t n = ::write(fd_, waiting_.data(), waiting_.size());
    if (n > 0) {
      waiting_.erase(waiting_.begin(), waiting_.begin() + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;  // the device is still busy
    // A write that takes nothing without an error counts as EIO, so the loop cannot spin on it.
    fail(std::string("write: ") + std::strerror(n < 0 ? errno : EIO));
    return false;
  }
  return fd_ >= 0;
}

std::optional<uint8_t> LinuxUsblp::device_status() {
  const auto now = std::chrono::steady_clock::now();
  if (status_ && now - status_at_ < status_every_) return status_;
  int status = 0;
  if (ioctl_(fd_, LPGETSTATUS, &status) == 0) {
    status_ = static_cast<uint8_t>(status);
  } else if (errno == ENOTTY || errno == EINVAL || errno == ENOSYS) {
    status_ = printer_status::kSelected | printer_status::kNoError;  // no status query: on line
  } else {
    fail(std::string("status: ") + std::strerror(errno));
    return std::nullopt;
  }
  status_at_ = now;
  return status_;
}

void LinuxUsblp::take(uint8_t byte) {
  waiting_.push_back(byte);
  job_ended_ = false;
  if (waiting_.size() >= kChunk && open()) drain();
}

uint8_t LinuxUsblp::read_status() {
  if (!open()) return printer_status::kNone;
  // A partial chunk stays gathered until the job has ended, which avoids many small writes.
  if ((job_ended_ || waiting_.size() >= kChunk) && !drain()) return printer_status::kNone;
  const std::optional<uint8_t> device = device_status();
  if (!device) return printer_status::kNone;
  // Cleared only here, after the status query: a device that opens but then fails each time would
  // otherwise repeat its diagnostic line.
  trouble_.worked();
  using namespace printer_status;
  const bool on_line = (*device & kSelected) && (*device & kNoError) && !(*device & kPaperOut);
  const bool room = waiting_.size() < kBacklog;
  // The device's own busy bit is masked out. An on-line device answering 0x18 reads as 0x98 while
  // there is room, and as 0x18 once 4096 bytes wait.
  return static_cast<uint8_t>((*device & (kPaperOut | kSelected | kNoError)) | (on_line && room ? kNotBusy : 0));
}

void LinuxUsblp::end_of_job() {
  job_ended_ = true;
  if (open()) drain();
}

}  // namespace kvr
