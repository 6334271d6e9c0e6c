// SPDX-License-Identifier: MIT

#include "app/wits_setup.h"

#include "platform/linux_serial_feed.h"
#include "platform/linux_tcp_feed.h"
#include "shared/printable.h"

namespace kvr {

// Each key is judged by itself: a refused one is reported and leaves its default in `choice`, and
// the keys after it are still read. The result can therefore be used whatever the settings file
// holds.
WitsChoice choose_wits(const Options& opt, const InstallationSettings& settings, const std::string& settings_file,
                       std::ostream& diagnostics) {
  WitsChoice choice;
  const auto complain = [&](const std::string& why, const char* consequence) {
    diagnostics << "kvr: settings file " << settings_file << ": " << why << "; " << consequence << "\n";
  };
  if (opt.wits) {
    choice.target = *opt.wits;
  } else if (const auto text = settings.value("wits")) {
    std::string why;
    if (auto target = wits::parse_target(*text, why)) {
      choice.target = *target;
    } else {
      complain("wits: " + why, "running without the WITS feed");
    }
  }
  if (opt.wits_interval_s) {
    choice.interval_s = *opt.wits_interval_s;
  } else if (const auto text = settings.value("wits_interval")) {
    // The default interval is already in `choice`. The message gives it as the text "5 s", which
    // must follow wits::kDefaultInterval_s if that changes.
    if (auto interval = wits::parse_interval(*text)) {
      choice.interval_s = *interval;
    } else {
      complain("invalid wits_interval '" + printable(*text) + "' (seconds, 0.1 to 3600)", "using 5 s");
    }
  }
  if (const auto text = settings.value("wits_well")) {
    if (wits::fits_well_identifier(*text)) {
      choice.well.well = *text;
    } else {
      complain("invalid wits_well '" + printable(*text) + "' (1 to " + std::to_string(wits::kWellIdentifierLength) +
                   " printable ASCII characters)",
               "sending no well identifier");
    }
  }
  if (const auto text = settings.value("wits_sidetrack")) {
    choice.well.sidetrack = wits::parse_sidetrack(*text);
    // Asks whether there is a number, not whether it is nonzero: "0" is accepted as a sidetrack,
    // and a refused text leaves the member empty.
    if (!choice.well.sidetrack)
      complain("invalid wits_sidetrack '" + printable(*text) + "' (a whole number, 0 to 32767)",
               "sending no sidetrack number");
  }
  return choice;
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a new kind is added.
std::unique_ptr<FeedLink> make_feed_link(const wits::Target& target) {
  switch (target.kind) {
    case wits::Target::Kind::kTcp:
      return make_tcp_feed(target.address, target.port);
    case wits::Target::Kind::kSerial:
      return make_serial_feed(target.device, target.baud);
    case wits::Target::Kind::kOff:
      break;
  }
  return nullptr;
}

// The three callables keep references to `feed` and `inst`, so both must outlive the last pass and
// the last sampling cycle. What is known is looked up at each call, not fixed when the feed is
// attached.
void attach_wits_feed(Instrument& inst, wits::Feed& feed) {
  feed.knowledge = [&inst] { return wits::Knowledge{inst.sampler.XZ_known, inst.lag.known}; };
  inst.host.add_pass_hook([&feed] { feed.poll(); });
  inst.sampler.record_written.push_back([&inst, &feed](uint16_t index) {
    // The read-back leaves the store's error number as the cycle left it.
    const int16_t error_no = inst.history._ErrorNo;
    // Starts at zero, so a field that a read does not fill goes out as 0 and not as a stray value.
    // Index k is both the column read from the store and the place in the array.
    std::array<float, 6> fields{};
    for (size_t k = 0; k < fields.size(); ++k) inst.history.loaddata(static_cast<int>(k), index, &fields[k]);
    inst.history._ErrorNo = error_no;
    feed.record_written(index, fields);
  });
}

}  // namespace kvr
