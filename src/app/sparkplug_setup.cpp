// SPDX-License-Identifier: MIT

#include "app/sparkplug_setup.h"

#include "platform/host_name.h"
#include "platform/linux_mqtt_link.h"
#include "shared/printable.h"
#include "sparkplug/broker_target.h"
#include "wits/wits_target.h"

namespace kvr {
namespace {

bool is_loopback(const std::string& host) { return host == "localhost" || host.rfind("127.", 0) == 0 || host == "::1"; }

}  // namespace

std::optional<sparkplug::NodeSettings> choose_sparkplug(const Options& opt, const InstallationSettings& settings,
                                                        const std::string& settings_file, std::ostream& diagnostics) {
  const auto complain = [&](const std::string& why, const std::string& consequence) {
    diagnostics << "kvr: settings file " << settings_file << ": " << why << "; " << consequence << "\n";
  };
  sparkplug::NodeSettings s;
  // With the option given, the "sparkplug" setting is not even parsed, so a malformed one goes
  // unreported.
  if (opt.sparkplug) {
    s.broker = *opt.sparkplug;
  } else if (const auto text = settings.value("sparkplug")) {
    std::string why;
    const auto broker = sparkplug::parse_broker_target(*text, why);
    if (!broker) {
      complain("sparkplug: " + why, "running without the Sparkplug node");
      return std::nullopt;
    }
    s.broker = *broker;
  }
  // Tested before the other keys are read, so a node that is switched off brings no complaints
  // about them.
  if (s.broker.off) return std::nullopt;

  // A key that is absent takes the fallback silently; only one that is present and invalid is
  // reported. The fallback itself is not checked here, so each caller passes one that is a valid
  // id.
  const auto id = [&](SettingKey key, std::string fallback) {
    const auto text = settings.value(key);
    if (!text) return fallback;
    if (sparkplug::is_sparkplug_id(*text)) return *text;
    complain("invalid " + std::string(key.name()) + " '" + printable(*text) +
                 "' (1 to 64 bytes, no '/', '+', '#' or control characters)",
             "using '" + fallback + "'");
    return fallback;
  };
  s.group = id("sparkplug_group", "KVR");
  const std::string host = host_name();
  // A host name need not be a valid id: one of 70 bytes is over the limit of 64, and "kvr" takes
  // its place.
  s.node = id("sparkplug_node", sparkplug::is_sparkplug_id(host) ? host : "kvr");
  // A missing or refused interval leaves the default of NodeSettings in place. The message names
  // that default as text, so the two must change together.
  if (const auto text = settings.value("sparkplug_interval")) {
    if (const auto interval = wits::parse_interval(*text)) {
      s.interval_s = *interval;
    } else {
      complain("invalid sparkplug_interval '" + printable(*text) + "' (seconds, 0.1 to 3600)", "using 1 s");
    }
  }
  s.user = settings.value("sparkplug_user").value_or("");
  s.password = settings.value("sparkplug_password").value_or("");
  s.ca_file = settings.value("sparkplug_ca").value_or("");
  if (const auto text = settings.value("sparkplug_backfill")) {
    if (const auto on = parse_on_off(*text)) {
      s.backfill = *on;
    } else {
      complain("invalid sparkplug_backfill '" + printable(*text) + "' (on or off)", "backfilling");
    }
  }
  if (!s.password.empty() && s.user.empty())
    complain("sparkplug_password without sparkplug_user", "connecting without either");
  // A warning only: the settings are returned all the same. TLS or a loopback broker makes it
  // needless, since the password is then encrypted or stays on this machine.
  if (!s.user.empty() && !s.broker.tls && !is_loopback(s.broker.host))
    diagnostics << "kvr: the Sparkplug user name and password go to " << s.broker.describe()
                << " unencrypted; use mqtts:// to protect them\n";
  return s;
}

std::unique_ptr<SparkplugNode> attach_sparkplug_node(Instrument& inst, const sparkplug::NodeSettings& settings,
                                                     std::ostream& diagnostics) {
  auto fleet = std::make_unique<SparkplugNode>();
  fleet->link = make_mqtt_link();
  // The node takes the link by reference, so the link is made first. SparkplugNode declares it
  // first as well, which destroys the node before the link it uses.
  fleet->node = std::make_unique<sparkplug::EdgeNode>(inst.st, inst.alarms.get(), inst.platform.clock, inst.history,
                                                      *fleet->link, settings, inst.platform.workdir, diagnostics);
  // Refers to the node on the heap, not to the unique_ptr, so it stays good when `fleet` is
  // returned. The two hooks keep it, so the caller must hold the result for as long as they can be
  // called.
  sparkplug::EdgeNode& node = *fleet->node;
  node.start();
  inst.host.add_pass_hook([&node] { node.poll(); });
  inst.sampler.record_written.push_back([&node](uint16_t index) { node.record_written(index); });
  return fleet;
}

}  // namespace kvr
