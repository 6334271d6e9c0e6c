// SPDX-License-Identifier: MIT

#include "platform/linux_serial_feed.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvr {
namespace {

// Sends packets over a serial line through a bounded queue that is emptied as far as the line
// allows. send queues a whole packet and writes at once what it can; service must be called
// repeatedly to write the rest, and it is there that a broken line is reported and closed. After
// that, or before the first open, packets are silently dropped. 9600 baud has no case of its own
// here and comes from the default.
speed_t speed_of(int baud) {
  switch (baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B9600;
  }
}

class SerialFeed : public FeedLink {
 public:
  SerialFeed(std::string device, int baud, size_t queue_bytes)
      : device_(std::move(device)), baud_(baud), queue_bytes_(queue_bytes) {}
  ~SerialFeed() override { close(); }

  bool open(std::string& error) override {
    close();
    // O_NONBLOCK keeps both the open and the writes from waiting, and O_NOCTTY keeps the line from
    // becoming the program's controlling terminal.
    const int fd = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error = "cannot open " + device_ + ": " + std::strerror(errno);
      return false;
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
      error = device_ + " is not a serial line: " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | CREAD);
    // CLOCAL ignores the modem lines, so a cable without carrier detect still works.
    tio.c_cflag |= CS8 | CLOCAL;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    ::cfsetispeed(&tio, speed_of(baud_));
    ::cfsetospeed(&tio, speed_of(baud_));
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
      error = "cannot set " + device_ + " to " + std::to_string(baud_) + " baud 8N1: " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    // Set only once the line is fully configured, so a failed open leaves the feed closed.
    fd_ = fd;
    return true;
  }

  bool is_open() const override { return fd_ >= 0; }

  void send(std::string_view packet) override {
    if (fd_ < 0) return;
    // Filling the queue exactly is allowed: with a bound of 8192 and 8000 bytes waiting, 192 more
    // fit and 193 do not.
    if (queue_.size() + packet.size() > queue_bytes_) {
      if (trouble)
        trouble(LinkTrouble::kPacketLeftOut, device_ + " does not take the packets fast enough: packet left out");
      return;
    }
    queue_.append(packet);
    // An error is not lost here: the bytes stay queued, and service meets it when it writes them
    // again.
    write_some();
  }

  bool service(std::string& error) override {
    if (fd_ < 0) return true;
    if (!write_some()) {
      error = "cannot write to " + device_ + ": " + std::strerror(write_errno_);
      close();
      return false;
    }
    return true;
  }

  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Dropped so that a line opened again does not start in the middle of an old packet.
    queue_.clear();
  }

 private:
  // Writes what the line takes now. False on an error of the line.
  bool write_some() {
    while (!queue_.empty()) {
      const ssize_t n = ::write(fd_, queue_.data(), queue_.size());
      if (n > 0) {
        // The line may take only part of the queue; the rest keeps its order.
        queue_.erase(0, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return true;
      } else {
        // A write of 0 bytes sets no errno, so it is treated as an I/O error rather than tried
        // forever.
        write_errno_ = n < 0 ? errno : EIO;
        return false;
      }
    }
    return true;
  }

  std::string device_;
  int baud_;
  size_t queue_bytes_;
  int fd_ = -1;
  std::string queue_;
  int write_errno_ = 0;
};

}  // namespace

std::unique_ptr<FeedLink> make_serial_feed(std::string device, int baud, size_t queue_bytes) {
  return std::make_unique<SerialFeed>(std::move(device), baud, queue_bytes);
}

}  // namespace kvr
