// SPDX-License-Identifier: MIT

// The printer port of the PC as the printing routines see it: the data
// latch (port 0x378), the status byte (0x379; bit 7 is 1 when the printer
// is not busy) and the control lines (0x37A; the strobe is bit 0, active
// when 1). A printer takes the latched byte when the strobe goes from
// active to inactive.
//
// Backends: a spool file that keeps every byte as it is sent, a parallel
// port through the kernel's ppdev driver, and a USB printer-class device.
// The automation interface wraps whichever is in use to hold it busy or
// absent. A device that cannot be opened or that fails reads as a printer
// that is not ready, says so in one line on the diagnostics stream, and is
// tried again at every later status read; no call waits for the device.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace kvr {

namespace printer_status {
constexpr uint8_t kNotBusy = 0x80;
constexpr uint8_t kPaperOut = 0x20;
constexpr uint8_t kSelected = 0x10;
constexpr uint8_t kNoError = 0x08;
// A printer that is on line and waiting for data.
constexpr uint8_t kReady = kNotBusy | kSelected | kNoError;
// Nothing answers: no device, or one that failed.
constexpr uint8_t kNone = 0x00;
}  // namespace printer_status

namespace printer_control {
constexpr uint8_t kStrobe = 0x01;
}  // namespace printer_control

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  virtual void write_data(uint8_t byte) = 0;
  virtual uint8_t read_status() = 0;
  virtual void write_control(uint8_t lines) = 0;
  // The end of a report or a dump: what was sent is pushed out and, where
  // the backend keeps it, made durable.
  virtual void end_of_job() {}
};

// Tells the strobe's end (active to inactive) in a run of control writes.
class StrobeEdge {
 public:
  bool ends(uint8_t lines) {
    const bool active = lines & printer_control::kStrobe;
    const bool ended = active_ && !active;
    active_ = active;
    return ended;
  }

 private:
  bool active_ = false;
};

// What the byte-stream backends share: the data latch and the strobe. Each
// strobe hands the latched byte to take().
class StrobedPrinter : public PrinterPort {
 public:
  void write_data(uint8_t byte) override { latch_ = byte; }
  void write_control(uint8_t lines) override {
    if (strobe_.ends(lines)) take(latch_);
  }

 protected:
  virtual void take(uint8_t byte) = 0;

 private:
  uint8_t latch_ = 0;
  StrobeEdge strobe_;
};

// One line on the diagnostics stream when a device starts failing, none
// while it goes on failing, and one again after it has worked in between.
class DeviceTrouble {
 public:
  DeviceTrouble(std::string device, std::ostream& diagnostics)
      : device_(std::move(device)), diagnostics_(diagnostics) {}
  void failed(const std::string& why);
  void worked() { failing_ = false; }
  bool failing() const { return failing_; }
  const std::string& device() const { return device_; }

 private:
  std::string device_;
  std::ostream& diagnostics_;
  bool failing_ = false;
};

// The printer named on the command line or in the settings file:
// "file:PATH", "parport:DEVICE" or "usblp:DEVICE".
struct PrinterDevice {
  enum class Kind { kFile, kParport, kUsblp };
  Kind kind = Kind::kFile;
  std::string path;
  std::string text() const;
};

inline constexpr const char* kDefaultPrinterDevice = "file:printer.prn";

// nullopt for anything but the three forms with a non-empty path.
std::optional<PrinterDevice> parse_printer_device(std::string_view spec);

// The backend of a device. It always gives a port: one that cannot be
// opened now reads as not ready (see above).
std::unique_ptr<PrinterPort> open_printer(const PrinterDevice& device, std::ostream& diagnostics);

}  // namespace kvr
