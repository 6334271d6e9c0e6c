// SPDX-License-Identifier: MIT

// The Sparkplug edge node of the kvr program: what the options and the
// settings file ask for, and the node's wiring into the running
// instrument.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/options.h"
#include "operator/instrument.h"
#include "platform/mqtt_link.h"
#include "settings/installation_settings.h"
#include "sparkplug/edge_node.h"

namespace kvr {

// The broker from --sparkplug, else the setting "sparkplug"; the rest from
// the settings file ("sparkplug_group", "sparkplug_node",
// "sparkplug_interval", "sparkplug_user", "sparkplug_password",
// "sparkplug_ca", "sparkplug_backfill"). nullopt: no edge node. A
// malformed setting is reported in one line naming `settings_file` on
// `diagnostics`; the instrument then runs without the node (a bad broker)
// or with the default (any other key).
std::optional<sparkplug::NodeSettings> choose_sparkplug(const Options& opt, const InstallationSettings& settings,
                                                        const std::string& settings_file, std::ostream& diagnostics);

// The edge node and its link, for as long as the program runs.
struct SparkplugNode {
  std::unique_ptr<MqttLink> link;
  std::unique_ptr<sparkplug::EdgeNode> node;
  void stop() { node->stop(); }
};

// Once the instrument runs: the node reads its cursor and connects, is
// polled from every pass, and is told of each new record by the sampling
// cycle (after the feeds attached before it).
std::unique_ptr<SparkplugNode> attach_sparkplug_node(Instrument& inst, const sparkplug::NodeSettings& settings,
                                                     std::ostream& diagnostics);

}  // namespace kvr
