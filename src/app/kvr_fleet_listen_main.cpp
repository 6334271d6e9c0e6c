// SPDX-License-Identifier: MIT

// kvr-fleet-listen: subscribes to the Sparkplug B namespace of a broker and
// prints every message the rigs' edge nodes publish, decoded: births,
// deaths, data and the history device's records, with the gaps it sees;
// and can write the received history of one node as "hsdata.dat", so that
// an office can rebuild a rig's history and run kvr-export on it.
//
//   kvr-fleet-listen mqtt://HOST[:PORT]|mqtts://HOST[:PORT] [--group G]
//       [--history FILE [--node GROUP/NODE] [--well N]] [--client-id ID]
//       [--user NAME --password-file FILE] [--ca FILE] [--messages N] [--idle S]
//
// Ends after N messages (--messages), after S seconds without one (--idle)
// or on SIGINT/SIGTERM, with a summary of the records received: status 0.
// Status 1 when it cannot start (a history file it cannot make, a broker
// it cannot reach at all), 2 for bad usage.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "platform/linux_mqtt_link.h"
#include "shared/printable.h"
#include "sparkplug/broker_target.h"
#include "sparkplug/fleet_view.h"
#include "sparkplug/topic.h"

namespace {

std::atomic<bool> stop_asked{false};

constexpr const char* kUsage =
    "Usage: kvr-fleet-listen mqtt://HOST[:PORT]|mqtts://HOST[:PORT] [--group G]\n"
    "         [--history FILE [--node GROUP/NODE] [--well N]] [--client-id ID]\n"
    "         [--user NAME --password-file FILE] [--ca FILE] [--messages N] [--idle SECONDS]\n";

int usage(const std::string& why) {
  std::fprintf(stderr, "kvr-fleet-listen: %s\n%s", why.c_str(), kUsage);
  return 2;
}

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool positive_number(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && out > 0.0 && out < 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kvr;
  std::optional<sparkplug::BrokerTarget> broker;
  std::string group = "+";
  sparkplug::FleetView::HistoryOutput history;
  std::string client_id, user, password_file, ca_file;
  double want_messages = 0.0, idle_s = 0.0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::puts("Prints every Sparkplug B message of the rigs' edge nodes, decoded.");
      return 0;
    }
    const bool takes = arg == "--group" || arg == "--history" || arg == "--node" || arg == "--well" ||
                       arg == "--client-id" || arg == "--user" || arg == "--password-file" || arg == "--ca" ||
                       arg == "--messages" || arg == "--idle";
    if (takes) {
      if (i + 1 >= argc) return usage("option " + arg + " needs a value");
      const std::string value = argv[++i];
      double number = 0.0;
      if (arg == "--group") {
        if (!sparkplug::is_sparkplug_id(value)) return usage("invalid group '" + printable(value) + "'");
        group = value;
      } else if (arg == "--history") {
        history.file = value;
      } else if (arg == "--node") {
        history.node = value;
      } else if (arg == "--well") {
        if (!positive_number(value.c_str(), number) || number > 4294967295.0)
          return usage("--well needs a well number");
        history.well = static_cast<uint32_t>(number);
      } else if (arg == "--client-id") {
        client_id = value;
      } else if (arg == "--user") {
        user = value;
      } else if (arg == "--password-file") {
        password_file = value;
      } else if (arg == "--ca") {
        ca_file = value;
      } else if (arg == "--messages") {
        if (!positive_number(value.c_str(), want_messages)) return usage("--messages needs a positive number");
      } else if (!positive_number(value.c_str(), idle_s)) {
        return usage("--idle needs a positive number of seconds");
      }
    } else if (!broker) {
      std::string error;
      broker = sparkplug::parse_broker_target(arg, error);
      if (!broker || broker->off) return usage(broker ? "which broker? give mqtt://HOST[:PORT]" : error);
    } else {
      return usage("unexpected argument '" + printable(arg) + "'");
    }
  }
  if (!broker) return usage("which broker? give mqtt://HOST[:PORT]");

  MqttConnection connection;
  connection.host = broker->host;
  connection.port = broker->port;
  connection.tls = broker->tls;
  connection.ca_file = ca_file;
  connection.user = user;
  if (!password_file.empty()) {
    std::ifstream f(password_file);
    if (!f || !std::getline(f, connection.password)) {
      std::fprintf(stderr, "kvr-fleet-listen: cannot read the password from %s\n", printable(password_file).c_str());
      return 1;
    }
  }
  // A client id of its own makes the broker keep the subscription and
  // queue the records while the listener is away.
  connection.client_id = client_id;
  connection.clean_session = client_id.empty();
  connection.max_incoming_bytes = 1 << 20;

  sparkplug::FleetView view(std::cout);
  if (!history.file.empty()) {
    std::string error;
    if (!view.write_history(history, error)) {
      std::fprintf(stderr, "kvr-fleet-listen: %s\n", error.c_str());
      return 1;
    }
  }
  std::signal(SIGINT, [](int) { stop_asked = true; });
  std::signal(SIGTERM, [](int) { stop_asked = true; });

  auto link = make_mqtt_link();
  const std::string pattern = std::string(sparkplug::kNamespace) + "/" + group + "/#";
  std::string error;
  if (!link->connect(connection, error)) {
    std::fprintf(stderr, "kvr-fleet-listen: %s\n", error.c_str());
    return 1;
  }
  double last_message_s = wall_seconds();
  double retry_at_s = 0.0;
  bool connecting = true;
  bool failing = false;
  std::vector<MqttEvent> events;
  while (!stop_asked) {
    if (!connecting && wall_seconds() >= retry_at_s) {
      if (!link->connect(connection, error)) {
        std::fprintf(stderr, "kvr-fleet-listen: %s\n", error.c_str());
        return 1;
      }
      connecting = true;
    }
    events.clear();
    link->service(events);
    for (const MqttEvent& e : events) {
      if (e.kind == MqttEvent::Kind::kConnected) {
        link->subscribe(pattern, 1);
        std::fprintf(stderr, "kvr-fleet-listen: connected to %s, listening on %s\n", broker->describe().c_str(),
                     printable(pattern).c_str());
        failing = false;
      } else if (e.kind == MqttEvent::Kind::kClosed) {
        if (!failing)
          std::fprintf(stderr, "kvr-fleet-listen: %s: %s; trying again every 2 s\n", broker->describe().c_str(),
                       e.text.c_str());
        failing = true;
        connecting = false;
        retry_at_s = wall_seconds() + 2.0;
      } else if (e.kind == MqttEvent::Kind::kMessage) {
        view.message(e.topic, e.payload, e.payload_bytes);
        last_message_s = wall_seconds();
      }
    }
    std::cout.flush();
    if (want_messages > 0.0 && view.messages() >= want_messages) break;
    if (idle_s > 0.0 && wall_seconds() - last_message_s >= idle_s) break;
    if (events.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  view.summary();
  std::cout.flush();
  link->disconnect();
  return 0;
}
