// SPDX-License-Identifier: MIT

// The real parts the fleet feed's tests talk to: Debian's mosquitto broker
// on a free loopback port (plain, or TLS with a password file, with the
// test's own certificate authority made by openssl), a subscriber that
// captures every message of the Sparkplug namespace (mosquitto_sub), and
// the payloads decoded by Python's protobuf from the specification's field
// numbers (spb_decode.py), a decoder the project did not write.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace kvr::test {

class MosquittoBroker {
 public:
  struct Setup {
    bool tls = false;         // a TLS listener; clients must give the user and password
    bool persistent = false;  // messages queued for absent clients outlive a restart
  };
  static constexpr const char* kUser = "rig";
  static constexpr const char* kPassword = "drill-floor-7";

  // Starts the broker with its files in `dir` (made if missing).
  MosquittoBroker(const std::filesystem::path& dir, Setup setup);
  ~MosquittoBroker();
  MosquittoBroker(const MosquittoBroker&) = delete;
  MosquittoBroker& operator=(const MosquittoBroker&) = delete;

  // An orderly stop (SIGTERM: a persistent broker saves its queues).
  void stop();
  // Starts it again on the same port.
  void start();
  bool running() const { return broker_ != nullptr; }
  pid_t pid() const;

  uint16_t port() const { return port_; }
  // "mqtt://127.0.0.1:PORT", or "mqtts://localhost:PORT" (the name the
  // certificate is made out to).
  std::string url() const;
  const std::filesystem::path& ca_file() const { return ca_; }
  // What a mosquitto client needs to reach it: -h, -p and for TLS the
  // authority and the credentials.
  std::vector<std::string> client_arguments() const;

 private:
  void make_certificates();
  void write_config() const;
  std::filesystem::path dir_;
  Setup setup_;
  uint16_t port_ = 0;
  std::filesystem::path config_, ca_;
  std::unique_ptr<ChildProcess> broker_;
};

// Every message of spBv1.0/# as mosquitto_sub prints it ("HEX TOPIC"), from
// the moment the subscription is known to be in place.
class Capture {
 public:
  // With a `session` id the broker keeps the subscription and queues what
  // comes while the subscriber is away (a broker restart, say).
  explicit Capture(const MosquittoBroker& broker, const std::filesystem::path& dir, const std::string& name = "sub",
                   const std::string& session = "");
  ~Capture();
  // Waits up to `timeout_s` of wall time for a message whose topic holds
  // `text`; true when one came.
  bool wait_for(const std::string& text, double timeout_s) const;
  // Stops the subscriber; the messages are then in the file.
  void stop();
  // The messages decoded, one JSON object each (spb_decode.py's form), in
  // the order received.
  std::vector<nlohmann::json> messages() const;

 private:
  std::filesystem::path dir_;
  std::string name_;
  std::unique_ptr<ChildProcess> sub_;
};

// The decoder's reading of captured lines ("HEX TOPIC").
std::vector<nlohmann::json> decode_captured(const std::string& lines, const std::filesystem::path& scratch);

// Publishes one message with mosquitto_pub (the payload from a file).
void publish(const MosquittoBroker& broker, const std::string& topic, const std::vector<uint8_t>& payload,
             const std::filesystem::path& scratch);

// A Sparkplug command payload made by the test's own encoder (Python's
// protobuf, the field numbers again): metrics given as
// [{"name":…, "boolean_value"|"int_value"|"string_value": …}, …].
std::vector<uint8_t> command_payload(const nlohmann::json& metrics, const std::filesystem::path& scratch);

}  // namespace kvr::test
