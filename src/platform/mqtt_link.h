// SPDX-License-Identifier: MIT

// The way out of the fleet feed: one connection to an MQTT broker (MQTT
// 3.1.1, plain TCP or TLS). Nothing here ever waits: the host name is
// looked up in the background, the connection and the TLS handshake go on
// from call to call of service(), and a message is queued with what can be
// written at once, so that a broker that is slow, silent or gone never
// slows the sampling down. The edge node drives it from the poll pass; the
// listening tool from a loop of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kvr {

struct MqttWill {
  std::string topic;
  std::vector<uint8_t> payload;
  int qos = 1;
  bool retain = false;
};

// What a connection is made with.
struct MqttConnection {
  std::string host;  // a name or a numeric address
  uint16_t port = 1883;
  bool tls = false;
  // The certificate authority the broker's certificate must chain to (a
  // PEM file); empty: the system's own. The broker's certificate must also
  // name `host`: there is no way to connect unchecked.
  std::string ca_file;
  std::string user;  // empty: no user name and no password
  std::string password;
  std::string client_id;
  // False: the broker keeps the subscriptions and queues QoS 1 messages
  // for this client id while it is away (a listener that must miss nothing).
  bool clean_session = true;
  int keepalive_s = 30;
  std::optional<MqttWill> will;
  // An incoming message longer than this is dropped unread by the caller:
  // it is reported with its size and no payload.
  size_t max_incoming_bytes = 64 * 1024;
  // Seconds of wall time from the start of a connection to the broker's
  // acceptance; beyond them the attempt fails.
  double connect_timeout_s = 10.0;
};

// What happened on the link since the previous service().
struct MqttEvent {
  enum class Kind {
    kConnected,     // the broker accepted the connection
    kClosed,        // the attempt failed or the connection was lost; `text` says why
    kAcknowledged,  // the broker acknowledged QoS 1 message `message_id`
    kMessage,       // a message arrived on a subscribed topic
  };
  Kind kind = Kind::kClosed;
  std::string text;  // kClosed: why
  int message_id = 0;
  std::string topic;
  std::vector<uint8_t> payload;
  size_t payload_bytes = 0;  // the size as sent (the payload is empty beyond max_incoming_bytes)
};

class MqttLink {
 public:
  virtual ~MqttLink() = default;

  // Begins a connection, closing any earlier one at once. Never waits.
  // False, with one line in `error`, when it cannot even begin (the TLS
  // authority file cannot be read, say); otherwise the outcome comes as
  // kConnected or kClosed from service().
  virtual bool connect(const MqttConnection& connection, std::string& error) = 0;
  // The link's pending work without waiting: the look-up, the connection,
  // the handshake, bytes written and read, the keepalive. Appends what
  // happened to `events`.
  virtual void service(std::vector<MqttEvent>& events) = 0;
  // Queues one message and writes what can be written at once. The message
  // id (above 0; acknowledged later for QoS 1), or 0 when it could not be
  // queued (no connection).
  virtual int publish(const std::string& topic, std::span<const uint8_t> payload, int qos, bool retain) = 0;
  virtual bool subscribe(const std::string& pattern, int qos) = 0;
  // True while bytes queued earlier still wait for the network: a caller
  // holds back what can wait, so that nothing piles up behind a slow link.
  virtual bool busy() const = 0;
  // Says goodbye to the broker (which then publishes no will) and closes,
  // writing for at most a tenth of a second: the end of a program.
  virtual void disconnect() = 0;
};

}  // namespace kvr
