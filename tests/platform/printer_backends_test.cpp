// SPDX-License-Identifier: MIT

// The printer backends on stand-ins the kernel offers everywhere: the spool
// on plain files and a FIFO, the ppdev backend with a pseudo-terminal as
// its data path, the USB printer backend on a FIFO, and the failure
// messages where the device is missing or is no printer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <linux/ppdev.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "platform/linux_parport.h"
#include "platform/linux_usblp.h"
#include "platform/scripted_printer.h"
#include "platform/spool_printer.h"
#include "printing/reports.h"
#include "support/recording_printer.h"
#include "support/run_kvr.h"

namespace kvr::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Sends bytes the way the printing routines do, waiting while the printer
// is busy; `waits` counts the polls of a busy printer.
Bytes send(PrinterPort& port, const Bytes& data, const std::function<void()>& on_wait = {}) {
  Printer printer(port, PrinterHooks{on_wait, {}, {}});
  for (uint8_t b : data) printer.print(b);
  printer.end_of_job();
  return data;
}

Bytes counting(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return b;
}

// Everything a non-blocking descriptor has to give now.
Bytes read_all(int fd) {
  Bytes out;
  uint8_t buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

bool ready(PrinterPort& p) { return p.read_status() & printer_status::kNotBusy; }

TEST(SpoolPrinter, AppendsToWhatEarlierRunsPrinted) {
  TempDir dir;
  write_bytes(dir / "printer.prn", {'o', 'l', 'd'});
  std::ostringstream diag;
  {
    SpoolPrinter spool(dir / "printer.prn", diag);
    EXPECT_TRUE(ready(spool));
    send(spool, {0x1B, 0x31, 0x00, 0xA3, 0xAD});
    // Each byte is on file as it is sent.
    EXPECT_EQ(read_bytes(dir / "printer.prn").size(), 8u);
  }
  EXPECT_EQ(read_bytes(dir / "printer.prn"), (Bytes{'o', 'l', 'd', 0x1B, 0x31, 0x00, 0xA3, 0xAD}));
  EXPECT_EQ(diag.str(), "");
}

TEST(SpoolPrinter, FileThatCannotBeOpenedIsNotReadyUntilItCan) {
  TempDir dir;
  std::ostringstream diag;
  SpoolPrinter spool(dir / "spool" / "printer.prn", diag);
  EXPECT_FALSE(ready(spool));
  EXPECT_FALSE(ready(spool));
  const std::string path = (dir / "spool" / "printer.prn").string();
  EXPECT_EQ(diag.str(), "kvr: printer file:" + path + ": cannot open the file: No such file or directory\n");
  std::filesystem::create_directory(dir / "spool");
  EXPECT_TRUE(ready(spool));
  send(spool, {'x'});
  EXPECT_EQ(read_bytes(dir / "spool" / "printer.prn"), Bytes{'x'});
}

TEST(SpoolPrinter, RefusedBytesWaitAndGoFirstWhenTheFileTakesThemAgain) {
  // A FIFO of one page whose reader stops reading: the spool's writes are
  // refused until the reader drains it.
  TempDir dir;
  const auto fifo = dir / "printer.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_GE(::fcntl(reader, F_SETPIPE_SZ, 4096), 4096);
  std::ostringstream diag;
  SpoolPrinter spool(fifo, diag);
  const long capacity = ::fcntl(reader, F_GETPIPE_SZ);
  const Bytes data = counting(static_cast<size_t>(capacity) + 100);
  Bytes got;
  int waits = 0;
  send(spool, data, [&] {
    // The printer reads busy; the operator's side keeps going meanwhile.
    if (++waits == 3) {
      Bytes part = read_all(reader);
      got.insert(got.end(), part.begin(), part.end());
    }
  });
  Bytes rest = read_all(reader);
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, data);
  EXPECT_GE(waits, 3);
  EXPECT_NE(diag.str().find("cannot write: Resource temporarily unavailable"), std::string::npos) << diag.str();
  ::close(reader);
}

TEST(ScriptedPrinter, ReadyBusyAfterBytesAndAbsent) {
  RecordingPrinter device;
  ScriptedPrinter printer(device);
  EXPECT_EQ(printer.read_status(), printer_status::kReady);
  printer.set(ScriptedPrinter::Mode::kBusy, 2);
  EXPECT_TRUE(ready(printer));
  long waits = 0;
  Printer routines(printer, PrinterHooks{[&] {
                                           if (++waits == 5) printer.set(ScriptedPrinter::Mode::kReady);
                                         },
                                         {},
                                         {}});
  for (uint8_t b : {'a', 'b', 'c', 'd'}) routines.print(b);
  EXPECT_EQ(waits, 5);  // busy after the second byte, until set ready
  EXPECT_EQ(device.bytes, (Bytes{'a', 'b', 'c', 'd'}));
  printer.set(ScriptedPrinter::Mode::kBusy);
  EXPECT_EQ(printer.read_status(), printer_status::kSelected | printer_status::kNoError);
  printer.set(ScriptedPrinter::Mode::kAbsent);
  EXPECT_EQ(printer.read_status(), printer_status::kNone);
}

// A parallel port the kernel does not have, behind the ppdev requests: the
// byte latched by PPWDATA goes out on the pseudo-terminal when the strobe
// ends; PPRSTATUS answers `status`.
struct FakePpdev {
  std::vector<unsigned long> requests;
  std::vector<uint8_t> control;
  uint8_t data = 0;
  uint8_t status = printer_status::kReady;
  bool strobe = false;
  int fail_claim = 0;          // errno for PPCLAIM, 0: it succeeds
  long fail_status_read = -1;  // the PPRSTATUS call (counted from 0) that fails once with EIO
  long status_reads = 0;

  int operator()(int fd, unsigned long what, void* arg) {
    requests.push_back(what);
    if (what == PPCLAIM && fail_claim) {
      errno = fail_claim;
      return -1;
    }
    if (what == PPWDATA) data = *static_cast<uint8_t*>(arg);
    if (what == PPRSTATUS) {
      if (status_reads++ == fail_status_read) {
        errno = EIO;
        return -1;
      }
      *static_cast<uint8_t*>(arg) = status;
    }
    if (what == PPWCONTROL) {
      const uint8_t lines = *static_cast<uint8_t*>(arg);
      control.push_back(lines);
      const bool now = lines & 1;
      if (strobe && !now && ::write(fd, &data, 1) != 1) return -1;
      strobe = now;
    }
    return 0;
  }
};

struct Pty {
  Pty() {
    EXPECT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
  }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
  int master = -1, slave = -1;
  char name[128] = {};
};

TEST(LinuxParport, BytesAndStrobesGoOutAsTheRoutinesWriteThem) {
  Pty pty;
  FakePpdev fake;
  std::ostringstream diag;
  const Bytes report = [] {
    State st;
    st.PRT = 1;
    RecordingPrinter recorded;
    Printer p(recorded, {});
    prtdata(p, st);
    return recorded.bytes;
  }();
  {
    LinuxParport port(pty.name, diag, std::ref(fake));
    ASSERT_GE(fake.requests.size(), 2u);
    EXPECT_EQ(fake.requests[0], static_cast<unsigned long>(PPEXCL));  // claimed for this program alone
    EXPECT_EQ(fake.requests[1], static_cast<unsigned long>(PPCLAIM));
    fake.control.clear();
    // Busy for a while in the middle of the report, and one failed status
    // read: the port is opened and claimed again and nothing is lost.
    int waits = 0;
    fake.fail_status_read = 30;
    send(port, report, [&] {
      if (waits++ == 0) fake.status = printer_status::kSelected | printer_status::kNoError;
      if (waits == 10) fake.status = printer_status::kReady;
    });
    EXPECT_EQ(waits, 10);
  }
  EXPECT_EQ(read_all(pty.master), report);
  // 0x0D then 0x0C for every byte (and the lines at rest after the claim
  // that followed the failure).
  size_t strobes = 0;
  for (size_t i = 0; i + 1 < fake.control.size(); ++i)
    if (fake.control[i] == 0x0D && fake.control[i + 1] == 0x0C) ++strobes;
  EXPECT_EQ(strobes, report.size());
  EXPECT_EQ(fake.requests.back(), static_cast<unsigned long>(PPRELEASE));
  EXPECT_EQ(diag.str(), std::string("kvr: printer parport:") + pty.name + ": status: Input/output error\n");
}

TEST(LinuxParport, MissingDeviceNoParallelPortAndAClaimRefusedAreNotReady) {
  std::ostringstream diag;
  LinuxParport missing("/dev/parport-kvr-none", diag);
  EXPECT_EQ(missing.read_status(), printer_status::kNone);
  EXPECT_EQ(diag.str(), "kvr: printer parport:/dev/parport-kvr-none: No such file or directory\n");

  Pty pty;
  diag.str("");
  LinuxParport terminal(pty.name, diag);  // the kernel's own ioctl on a terminal
  EXPECT_EQ(terminal.read_status(), printer_status::kNone);
  EXPECT_EQ(diag.str(), std::string("kvr: printer parport:") + pty.name +
                            ": not a ppdev parallel port: Inappropriate ioctl for device\n");

  FakePpdev fake;
  fake.fail_claim = ENXIO;
  diag.str("");
  LinuxParport held(pty.name, diag, std::ref(fake));
  EXPECT_EQ(held.read_status(), printer_status::kNone);
  EXPECT_NE(diag.str().find("cannot claim the port: No such device or address (another driver, such as lp, holds it)"),
            std::string::npos)
      << diag.str();
}

struct Fifo {
  Fifo() {
    path = dir / "lp0";
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
  }
  void open_reader() {
    reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(reader, 0);
  }
  ~Fifo() {
    if (reader >= 0) ::close(reader);
  }
  TempDir dir;
  std::filesystem::path path;
  int reader = -1;
};

TEST(LinuxUsblp, BytesReachTheDeviceAndABacklogReadsBusy) {
  Fifo fifo;
  fifo.open_reader();
  ASSERT_GE(::fcntl(fifo.reader, F_SETPIPE_SZ, 4096), 4096);
  const size_t capacity = static_cast<size_t>(::fcntl(fifo.reader, F_GETPIPE_SZ));
  std::ostringstream diag;
  LinuxUsblp lp(fifo.path.string(), diag);
  EXPECT_TRUE(ready(lp));  // a FIFO has no status query: on line

  // More than the FIFO and the backlog hold, with nobody reading: the
  // printer turns busy, and reading lets it go on.
  const Bytes data = counting(capacity + LinuxUsblp::kBacklog + 1000);
  Bytes got;
  int waits = 0;
  send(lp, data, [&] {
    ++waits;
    Bytes part = read_all(fifo.reader);
    got.insert(got.end(), part.begin(), part.end());
  });
  // The rest goes out at the next status reads (the main loop reads the
  // status on every pass).
  for (int pass = 0; pass < 10 && got.size() < data.size(); ++pass) {
    Bytes part = read_all(fifo.reader);
    got.insert(got.end(), part.begin(), part.end());
    lp.read_status();
  }
  EXPECT_GT(waits, 0);
  EXPECT_EQ(got, data);
  EXPECT_EQ(diag.str(), "");
}

TEST(LinuxUsblp, NoDeviceAndALostDeviceAreNotReady) {
  Fifo fifo;
  std::ostringstream diag;
  LinuxUsblp lp(fifo.path.string(), diag);  // no reader: the device is not there
  EXPECT_EQ(lp.read_status(), printer_status::kNone);
  EXPECT_EQ(diag.str(), "kvr: printer usblp:" + fifo.path.string() + ": No such device or address\n");

  fifo.open_reader();
  EXPECT_TRUE(ready(lp));
  ::close(fifo.reader);  // unplugged mid-report
  fifo.reader = -1;
  diag.str("");
  for (uint8_t b : counting(LinuxUsblp::kChunk)) {
    lp.write_data(b);
    lp.write_control(0x0D);
    lp.write_control(0x0C);
  }
  EXPECT_EQ(lp.read_status(), printer_status::kNone);
  EXPECT_EQ(diag.str(), "kvr: printer usblp:" + fifo.path.string() + ": write: Broken pipe\n");
  // Plugged in again: the bytes that waited go out first.
  fifo.open_reader();
  EXPECT_TRUE(ready(lp));
  lp.end_of_job();
  EXPECT_EQ(read_all(fifo.reader), counting(LinuxUsblp::kChunk));
}

TEST(LinuxUsblp, DeviceStatusQueryDecidesOnLine) {
  Fifo fifo;
  fifo.open_reader();
  int device_status = LP_PSELECD | LP_PERRORP;
  auto fake = [&](int, unsigned long what, void* arg) {
    if (what != LPGETSTATUS) {
      errno = ENOTTY;
      return -1;
    }
    *static_cast<int*>(arg) = device_status;
    return 0;
  };
  std::ostringstream diag;
  LinuxUsblp lp(fifo.path.string(), diag, fake, std::chrono::milliseconds(0));
  EXPECT_EQ(lp.read_status(), printer_status::kReady);
  device_status = LP_PSELECD | LP_PERRORP | LP_POUTPA;  // out of paper
  EXPECT_EQ(lp.read_status(), printer_status::kSelected | printer_status::kNoError | printer_status::kPaperOut);
  device_status = LP_PERRORP;  // off line
  EXPECT_FALSE(ready(lp));
  device_status = LP_PSELECD;  // error
  EXPECT_FALSE(ready(lp));
  device_status = LP_PSELECD | LP_PERRORP;
  EXPECT_TRUE(ready(lp));
}

}  // namespace
}  // namespace kvr::test
