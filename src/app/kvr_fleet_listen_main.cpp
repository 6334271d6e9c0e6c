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
// Status 1 when it cannot start (a password or history file it cannot
// use, a broker it cannot reach at all), 2 for bad usage.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "app/command_line.h"
#include "app/tool_files.h"
#include "platform/linux_mqtt_link.h"
#include "shared/printable.h"
#include "sparkplug/broker_target.h"
#include "sparkplug/fleet_view.h"
#include "sparkplug/topic.h"

namespace {

// Connects to an MQTT broker and passes each message to a FleetView, which prints to standard
// output, while connection news and errors go to stderr. main() turns the command line into a
// connection and a history request, opens the history, sets the signal handlers and connects. One
// loop then services the link and acts on its events: it subscribes when connected, sets a retry
// time when closed and hands messages over. A signal, the message count or the idle time ends the
// loop, and the summary follows. The handlers share only this flag with the loop.
std::atomic<bool> stop_asked{false};

constexpr const char kUsage[] =
    "Usage: kvr-fleet-listen mqtt://HOST[:PORT]|mqtts://HOST[:PORT] [--group G]\n"
    "         [--history FILE [--node GROUP/NODE] [--well N]] [--client-id ID]\n"
    "         [--user NAME --password-file FILE] [--ca FILE] [--messages N] [--idle SECONDS]\n"
    "Prints every Sparkplug B message of the rigs' edge nodes, decoded, on standard\n"
    "output, with the gaps it sees, and a summary per node and well at the end.\n\n"
    "  mqtt://HOST[:PORT]    the broker, over TCP (port 1883 unless given)\n"
    "  mqtts://HOST[:PORT]   the broker, over TLS (port 8883 unless given)\n"
    "  --group G             the Sparkplug group to listen to (default: every group)\n"
    "  --history FILE        write the received history records of one node and\n"
    "                        well into FILE, in the layout of hsdata.dat\n"
    "  --node GROUP/NODE     the node of --history (default: the first with records)\n"
    "  --well N              the well of --history (default: that node's first)\n"
    "  --client-id ID        a session the broker keeps while the listener is away\n"
    "  --user NAME           the broker's user name\n"
    "  --password-file FILE  the broker's password, the first line of FILE\n"
    "  --ca FILE             the authority of the broker's TLS certificate\n"
    "                        (default: the system's)\n"
    "  --messages N          stop after N messages\n"
    "  --idle SECONDS        stop after SECONDS without a message\n"
    "  --help                show this help and exit\n"
    "  --version             show the version and exit\n\n"
    "SIGINT and SIGTERM stop it too, with the summary.\n\n"
    "Exit status: 0 stopped (N messages, SECONDS idle, SIGINT or SIGTERM);\n"
    "1 cannot start (the password file, the history file, the broker);\n"
    "2 bad usage.\n";

// The option chain in main() treats whatever is left over as --idle, so an option added here needs
// its own branch before that last one.
constexpr kvr::OptionSpec kOptions[] = {
    {"--group", true}, {"--history", true},       {"--node", true}, {"--well", true},     {"--client-id", true},
    {"--user", true},  {"--password-file", true}, {"--ca", true},   {"--messages", true}, {"--idle", true},
};

// A password file is one line; anything this large is not one.
constexpr size_t kMaxPasswordFileBytes = 4096;

int usage(const std::string& why) {
  std::fprintf(stderr, "kvr-fleet-listen: %s\n", why.c_str());
  return kvr::kExitUsage;
}

// Reads the steady clock, so setting the system time disturbs neither the idle limit nor the
// retry. The value means something only as the difference between two calls.
double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The whole text must be the number: "30" and "2.5" pass, while "", "30s" and "0" do not. The
// comparisons also refuse NaN and infinity, which strtod accepts.
bool positive_number(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && out > 0.0 && out < 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kvr;
  std::optional<sparkplug::BrokerTarget> broker;
  // "+" is the MQTT wildcard for one topic level, so without --group every group matches.
  std::string group = "+";
  sparkplug::FleetView::HistoryOutput history;
  std::string client_id, user, password_file, ca_file;
  // Zero means no limit; positive_number() refuses a zero from the user, so the two cannot be
  // confused.
  double want_messages = 0.0, idle_s = 0.0;
  CommandLine line;
  std::string error;
  if (!parse_command_line("kvr-fleet-listen", argc, argv, kOptions, line, error)) return usage(error);
  if (auto status = answer_help_or_version(line.help, line.version, "kvr-fleet-listen", kUsage)) return *status;
  const std::string see_help = " (see kvr-fleet-listen --help)";
  for (const CommandLine::Option& given : line.options) {
    const std::string_view arg = given.name;
    const std::string& value = given.value;
    double number = 0.0;
    if (arg == "--group") {
      if (!sparkplug::is_sparkplug_id(value)) return usage("invalid group '" + printable(value) + "'" + see_help);
      group = value;
    } else if (arg == "--history") {
      history.file = value;
    } else if (arg == "--node") {
      history.node = value;
    } else if (arg == "--well") {
      // The range is tested before the cast, because converting a double that does not fit in
      // uint32_t is undefined.
      if (!positive_number(value.c_str(), number) || number > 4294967295.0)
        return usage("--well needs a well number" + see_help);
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
      if (!positive_number(value.c_str(), want_messages)) return usage("--messages needs a positive number" + see_help);
    } else if (!positive_number(value.c_str(), idle_s)) {
      return usage("--idle needs a positive number of seconds" + see_help);
    }
  }
  if (line.operands.empty()) return usage("which broker? give mqtt://HOST[:PORT]" + see_help);
  if (line.operands.size() > 1) return usage("unexpected argument '" + printable(line.operands[1]) + "'" + see_help);
  broker = sparkplug::parse_broker_target(line.operands.front(), error);
  if (!broker) return usage(error + see_help);
  // A target can parse and still say that no broker is wanted; a listener has nothing to do then,
  // so it is answered like a missing address.
  if (broker->off) return usage("which broker? give mqtt://HOST[:PORT]" + see_help);

  MqttConnection connection;
  connection.host = broker->host;
  connection.port = broker->port;
  connection.tls = broker->tls;
  connection.ca_file = ca_file;
  connection.user = user;
  if (!password_file.empty()) {
    const auto file = read_input_file(password_file, kMaxPasswordFileBytes, error);
    // A file over the limit is refused as a whole, so that a cut-off password is never sent.
    if (!file || file->cut) {
      std::fprintf(stderr, "kvr-fleet-listen: cannot read the password from %s: %s\n", printable(password_file).c_str(),
                   file ? "larger than a password file" : error.c_str());
      return kExitFailed;
    }
    const std::string text(file->bytes.begin(), file->bytes.end());
    // Without a newline find() returns npos and substr() takes the whole text, so the line end is
    // optional.
    connection.password = text.substr(0, text.find('\n'));
  }
  // A client id of its own makes the broker keep the subscription and
  // queue the records while the listener is away.
  connection.client_id = client_id;
  connection.clean_session = client_id.empty();
  connection.max_incoming_bytes = 1 << 20;

  sparkplug::FleetView view(std::cout);
  if (!history.file.empty()) {
    // Done before connecting, so that an unusable history file ends the run before the broker
    // hands over any queued records.
    if (!view.write_history(history, error)) {
      std::fprintf(stderr, "kvr-fleet-listen: %s\n", error.c_str());
      return kExitFailed;
    }
  }
  // The handlers only set the atomic flag. The loop tests it once a pass, so the summary is
  // printed by normal code and not inside a signal handler.
  std::signal(SIGINT, [](int) { stop_asked = true; });
  std::signal(SIGTERM, [](int) { stop_asked = true; });

  auto link = make_mqtt_link();
  const std::string pattern = std::string(sparkplug::kNamespace) + "/" + group + "/#";
  if (!link->connect(connection, error)) {
    std::fprintf(stderr, "kvr-fleet-listen: %s\n", error.c_str());
    return kExitFailed;
  }
  // Idle time counts from here and not from the first connection, so --idle also ends a run that
  // never gets through to the broker.
  double last_message_s = wall_seconds();
  double retry_at_s = 0.0;
  // Stays true while an attempt is under way and while the connection stands; only a kClosed event
  // clears it and lets the retry above the event loop run.
  bool connecting = true;
  bool failing = false;
  std::vector<MqttEvent> events;
  while (!stop_asked) {
    if (!connecting && wall_seconds() >= retry_at_s) {
      if (!link->connect(connection, error)) {
        std::fprintf(stderr, "kvr-fleet-listen: %s\n", error.c_str());
        return kExitFailed;
      }
      connecting = true;
    }
    events.clear();
    link->service(events);
    for (const MqttEvent& e : events) {
      if (e.kind == MqttEvent::Kind::kConnected) {
        // Repeated on each connection, since a broker forgets the subscriptions of a clean
        // session. QoS 1 is delivery at least once, so a message may come twice.
        link->subscribe(pattern, 1);
        std::fprintf(stderr, "kvr-fleet-listen: connected to %s, listening on %s\n", broker->describe().c_str(),
                     printable(pattern).c_str());
        failing = false;
      } else if (e.kind == MqttEvent::Kind::kClosed) {
        // Only the first failure in a row is told; a successful connection clears the flag, so the
        // next loss is reported again.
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
    // Tested after the whole batch, so the count can pass N: with --messages 10, nine messages so
    // far and a batch of three, it stops at 12.
    if (want_messages > 0.0 && view.messages() >= want_messages) break;
    if (idle_s > 0.0 && wall_seconds() - last_message_s >= idle_s) break;
    // Sleeps only when nothing came in: a backlog is drained without pauses, and a quiet link does
    // not keep the processor busy.
    if (events.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  view.summary();
  std::cout.flush();
  link->disconnect();
  return kExitDone;
}
