// SPDX-License-Identifier: MIT

#include "platform/printer_port.h"

#include "platform/linux_parport.h"
#include "platform/linux_usblp.h"
#include "platform/spool_printer.h"

namespace kvr {

// Turns a printer specification into a backend and back into text, and holds a failing device to
// one diagnostic line until worked() is called. The prefixes in text() and parse_printer_device()
// must stay the same for a specification to survive the round trip.
void DeviceTrouble::failed(const std::string& why) {
  if (failing_) return;
  failing_ = true;
  diagnostics_ << "kvr: printer " << device_ << ": " << why << '\n';
  diagnostics_.flush();
}

std::string PrinterDevice::text() const {
  switch (kind) {
    case Kind::kFile:
      return "file:" + path;
    case Kind::kParport:
      return "parport:" + path;
    case Kind::kUsblp:
      return "usblp:" + path;
  }
  return path;
}

std::optional<PrinterDevice> parse_printer_device(std::string_view spec) {
  static const struct {
    std::string_view prefix;
    PrinterDevice::Kind kind;
  } kForms[] = {{"file:", PrinterDevice::Kind::kFile},
                {"parport:", PrinterDevice::Kind::kParport},
                {"usblp:", PrinterDevice::Kind::kUsblp}};
  for (const auto& form : kForms) {
    // A bare "file:" is skipped as having no path. A specification shorter than the prefix simply
    // compares unequal, because substr stops at its end.
    if (spec.substr(0, form.prefix.size()) != form.prefix || spec.size() == form.prefix.size()) continue;
    return PrinterDevice{form.kind, std::string(spec.substr(form.prefix.size()))};
  }
  return std::nullopt;
}

std::unique_ptr<PrinterPort> open_printer(const PrinterDevice& device, std::ostream& diagnostics) {
  switch (device.kind) {
    case PrinterDevice::Kind::kParport:
      return std::make_unique<LinuxParport>(device.path, diagnostics);
    case PrinterDevice::Kind::kUsblp:
      return std::make_unique<LinuxUsblp>(device.path, diagnostics);
    case PrinterDevice::Kind::kFile:
      // Leaves the switch so that the spool file is also the fallback, and the result is never
      // null.
      break;
  }
  return std::make_unique<SpoolPrinter>(device.path, diagnostics);
}

}  // namespace kvr
