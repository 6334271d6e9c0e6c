// SPDX-License-Identifier: MIT

#include "platform/linux_mqtt_link.h"

#include <arpa/inet.h>
#include <mosquitto.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <mutex>

namespace kvr {
namespace {

// Runs an MQTT client on libmosquitto with no network thread: connect prepares the client and
// starts a background name look-up, and repeated calls of service carry the link on through the
// connection attempt to the connected state. libmosquitto's callbacks run inside the calls made
// here and only queue events, change the state or note a failure. service hands the queued events
// over, then reports a failure as a closing event and tears the link down, so another attempt
// needs another connect. Time is read from the monotonic clock, so setting the system's clock does
// not disturb the timeouts.
double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Why OpenSSL's last call failed, in one phrase: the system's reason for a
// file it could not open, else OpenSSL's own ("no certificate or crl found").
// The error queue is emptied.
std::string tls_reason() {
  // One failure can leave several entries, oldest first. The first system error wins over whatever
  // was queued after it: ENOENT followed by a library error still reads "No such file or
  // directory".
  unsigned long last = 0, system = 0;
  for (unsigned long e; (e = ERR_get_error()) != 0;) {
    if (ERR_SYSTEM_ERROR(e) && system == 0) system = e;
    last = e;
  }
  if (system != 0) return std::strerror(static_cast<int>(ERR_GET_REASON(system)));
  const char* reason = last != 0 ? ERR_reason_error_string(last) : nullptr;
  return reason ? reason : "unknown reason";
}

// A look-up of a host name in the background (glibc's getaddrinfo_a), so
// that a name server that does not answer never holds a pass up.
class Lookup {
 public:
  explicit Lookup(const std::string& host) : host_(host) {
    hints_.ai_family = AF_UNSPEC;
    hints_.ai_socktype = SOCK_STREAM;
    // The request points into host_ and at hints_, and glibc writes to it from another thread, so
    // the object must keep its place in memory until the look-up ends. That is why it cannot be
    // copied.
    request_.ar_name = host_.c_str();
    request_.ar_request = &hints_;
    gaicb* list[1] = {&request_};
    // With GAI_NOWAIT the call returns at once. If the request could not even be queued,
    // start_error_ is set, and the look-up counts as done and failed.
    start_error_ = getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr);
  }
  ~Lookup() {
    if (request_.ar_result) freeaddrinfo(request_.ar_result);
  }
  Lookup(const Lookup&) = delete;
  Lookup& operator=(const Lookup&) = delete;

  bool done() const { return start_error_ != 0 || gai_error(const_cast<gaicb*>(&request_)) != EAI_INPROGRESS; }
  // Once done: the addresses found, as numbers; empty with `error` set when
  // none was.
  std::vector<std::string> addresses(std::string& error) const {
    const int status = start_error_ != 0 ? start_error_ : gai_error(const_cast<gaicb*>(&request_));
    std::vector<std::string> found;
    if (status != 0) {
      error = gai_strerror(status);
      return found;
    }
    for (const addrinfo* a = request_.ar_result; a; a = a->ai_next) {
      char text[NI_MAXHOST];
      // NI_NUMERICHOST only formats the address, without asking a name server. An address that
      // cannot be formatted is passed over.
      if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
        found.emplace_back(text);
    }
    if (found.empty()) error = "no address";
    return found;
  }
  // Stops a look-up still running; false when it could not be stopped and
  // the object must be kept until it is done.
  bool cancel() { return start_error_ != 0 || gai_cancel(&request_) != EAI_NOTCANCELED; }

 private:
  std::string host_;
  addrinfo hints_{};
  gaicb request_{};
  int start_error_ = 0;
};

bool is_numeric_address(const std::string& host) {
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

class MosquittoLink final : public MqttLink {
 public:
  MosquittoLink() {
    static std::once_flag once;
    // The library's set-up is global to the process, so it runs once however many links are made.
    std::call_once(once, [] { mosquitto_lib_init(); });
  }
  ~MosquittoLink() override {
    close_now();
    // A look-up that could not be stopped still writes into its request:
    // it is left to the end of the program.
    for (auto& l : abandoned_) static_cast<void>(l.release());
  }

  // Drops any earlier link, then prepares the client without touching the network. True means only
  // that the look-up has begun; later failures arrive as a kClosed event from service.
  bool connect(const MqttConnection& c, std::string& error) override {
    close_now();
    connection_ = c;
    if (c.tls && !make_tls_context(error)) return false;
    // A null id makes libmosquitto invent one, which it accepts only with a clean session;
    // otherwise no client is made. The last argument comes back to the callbacks as `self`.
    mosq_ = mosquitto_new(c.client_id.empty() ? nullptr : c.client_id.c_str(), c.clean_session, this);
    if (!mosq_) {
      error = "cannot make an MQTT client";
      free_tls_context();
      return false;
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
    if (tls_) {
      mosquitto_void_option(mosq_, MOSQ_OPT_SSL_CTX, tls_);
      // Keeps libmosquitto from applying its own TLS defaults to the context prepared in
      // make_tls_context.
      mosquitto_int_option(mosq_, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
    }
    if (!c.user.empty()) mosquitto_username_pw_set(mosq_, c.user.c_str(), c.password.c_str());
    if (c.will)
      mosquitto_will_set(mosq_, c.will->topic.c_str(), static_cast<int>(c.will->payload.size()), c.will->payload.data(),
                         c.will->qos, c.will->retain);
    mosquitto_connect_callback_set(
        mosq_, [](mosquitto*, void* self, int rc) { static_cast<MosquittoLink*>(self)->on_connect(rc); });
    mosquitto_disconnect_callback_set(
        mosq_, [](mosquitto*, void* self, int rc) { static_cast<MosquittoLink*>(self)->on_disconnect(rc); });
    mosquitto_publish_callback_set(mosq_, [](mosquitto*, void* self, int mid) {
      static_cast<MosquittoLink*>(self)->pending_.push_back({MqttEvent::Kind::kAcknowledged, {}, mid, {}, {}, 0});
    });
    mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
      static_cast<MosquittoLink*>(self)->on_message(*m);
    });
    // Only error texts are kept; describe adds the latest one to the reason for a failure.
    mosquitto_log_callback_set(mosq_, [](mosquitto*, void* self, int level, const char* text) {
      if (level == MOSQ_LOG_ERR && text) static_cast<MosquittoLink*>(self)->last_error_log_ = text;
    });
    lookup_ = std::make_unique<Lookup>(c.host);
    state_ = State::kResolving;
    started_at_s_ = wall_seconds();
    return true;
  }

  // One pass: moves the connection on by a step, notes at most one failure, then delivers events.
  // The first failure noted is the one reported, since each later check runs or writes only while
  // failure_ is empty.
  void service(std::vector<MqttEvent>& events) override {
    abandoned_.remove_if([](const std::unique_ptr<Lookup>& l) { return l->done(); });
    if (state_ == State::kResolving) begin_connection();
    if (state_ == State::kConnecting || state_ == State::kConnected) {
      last_error_log_.clear();
      // Cleared so that an error number found after the loop comes from this pass and not from an
      // older call.
      errno = 0;
      // A timeout of 0 makes the loop look at the socket without waiting. The callbacks run in
      // here and may change state_ and failure_.
      const int rc = mosquitto_loop(mosq_, 0, 1);
      const int os_error = errno;
      if (rc != MOSQ_ERR_SUCCESS && state_ != State::kIdle && failure_.empty()) failure_ = describe(rc, os_error);
    }
    if (state_ == State::kConnecting && failure_.empty()) {
      // A connection refused or reset: libmosquitto notices it on plain
      // TCP, but not while a TLS handshake waits on the socket.
      pollfd p{mosquitto_socket(mosq_), POLLOUT, 0};
      if (p.fd >= 0 && poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR))) {
        // Asking for SO_ERROR yields the socket's pending error, such as ECONNREFUSED; 0 means
        // that the system gives no particular reason.
        int socket_error = 0;
        socklen_t len = sizeof socket_error;
        getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &socket_error, &len);
        failure_ = socket_error != 0 ? std::strerror(socket_error) : "the connection was refused or reset";
      }
    }
    // The clock started in connect, so the time spent on the look-up counts towards the same
    // limit.
    if (state_ == State::kConnecting && failure_.empty() &&
        wall_seconds() - started_at_s_ > connection_.connect_timeout_s)
      failure_ =
          "no answer from the broker within " + std::to_string(static_cast<int>(connection_.connect_timeout_s)) + " s";
    // Events go out ahead of the closing one, so messages received just before a failure still
    // reach the caller.
    for (auto& e : pending_) events.push_back(std::move(e));
    pending_.clear();
    if (!failure_.empty()) {
      events.push_back({MqttEvent::Kind::kClosed, failure_, 0, {}, {}, 0});
      // Must follow the event above, because it clears failure_.
      close_now();
    }
  }

  // Returns the message's id, which a later kAcknowledged event carries, or 0 when the message was
  // not accepted.
  int publish(const std::string& topic, std::span<const uint8_t> payload, int qos, bool retain) override {
    if (state_ != State::kConnected) return 0;
    int mid = 0;
    const int rc =
        mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS) {
      // A message too large for the broker fails alone and leaves the link up. Any other error is
      // noted here and closes the link at the next service.
      if (failure_.empty() && rc != MOSQ_ERR_OVERSIZE_PACKET) failure_ = describe(rc, errno);
      return 0;
    }
    return mid;
  }

  bool subscribe(const std::string& pattern, int qos) override {
    // True means that the request was accepted for sending; the broker's answer to it is not
    // followed.
    return state_ == State::kConnected && mosquitto_subscribe(mosq_, nullptr, pattern.c_str(), qos) == MOSQ_ERR_SUCCESS;
  }

  // The state is tested first, since without a connection mosq_ may be null.
  bool busy() const override { return state_ != State::kConnected || mosquitto_want_write(mosq_); }

  void disconnect() override {
    if (state_ == State::kConnected) {
      mosquitto_disconnect(mosq_);
      // Gives the DISCONNECT packet up to about 0.1 s to leave. A broker that loses a client
      // without it publishes the client's will.
      const double until_s = wall_seconds() + 0.1;
      while (mosquitto_want_write(mosq_) && wall_seconds() < until_s)
        if (mosquitto_loop_write(mosq_, 1) != MOSQ_ERR_SUCCESS) break;
    }
    close_now();
  }

 private:
  // connect leads to kResolving, begin_connection to kConnecting and on_connect to kConnected;
  // close_now returns to kIdle from any of them.
  enum class State { kIdle, kResolving, kConnecting, kConnected };

  bool make_tls_context(std::string& error) {
    tls_ = SSL_CTX_new(TLS_client_method());
    if (!tls_) {
      error = "cannot make a TLS context";
      return false;
    }
    SSL_CTX_set_min_proto_version(tls_, TLS1_2_VERSION);
    const bool authority = connection_.ca_file.empty()
                               ? SSL_CTX_set_default_verify_paths(tls_) == 1
                               : SSL_CTX_load_verify_locations(tls_, connection_.ca_file.c_str(), nullptr) == 1;
    if (!authority) {
      error = (connection_.ca_file.empty() ? "cannot load the system's certificate authorities"
                                           : "cannot read the certificate authority " + connection_.ca_file) +
              ": " + tls_reason();
      free_tls_context();
      return false;
    }
    // The broker must prove it is the one named, whichever address the
    // look-up gave: the check is on the name, not on what libmosquitto is
    // handed.
    SSL_CTX_set_verify(tls_, SSL_VERIFY_PEER, nullptr);
    // The parameters still belong to the context and are not freed here.
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(tls_);
    // A wildcard must fill a whole label: "*.example.com" can match, "mq*.example.com" cannot.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // A certificate lists IP addresses apart from host names, so a host given as a number needs
    // the other check.
    const bool named = is_numeric_address(connection_.host)
                           ? X509_VERIFY_PARAM_set1_ip_asc(param, connection_.host.c_str()) == 1
                           : X509_VERIFY_PARAM_set1_host(param, connection_.host.c_str(), 0) == 1;
    if (!named) {
      error = "cannot check a certificate for " + connection_.host;
      free_tls_context();
      return false;
    }
    return true;
  }

  void free_tls_context() {
    if (tls_) SSL_CTX_free(tls_);
    tls_ = nullptr;
  }

  // Called on each pass while resolving. It returns at once until the look-up is done, then starts
  // the connection; a failure leaves the state as it is for service to close.
  void begin_connection() {
    if (!lookup_->done()) {
      if (wall_seconds() - started_at_s_ > connection_.connect_timeout_s)
        failure_ = "cannot look up " + connection_.host + " within " +
                   std::to_string(static_cast<int>(connection_.connect_timeout_s)) + " s";
      return;
    }
    std::string why;
    const auto addresses = lookup_->addresses(why);
    lookup_.reset();
    if (addresses.empty()) {
      failure_ = "cannot look up " + connection_.host + ": " + why;
      return;
    }
    // Each attempt takes the next address, so that a name with an address
    // nobody listens on (an IPv6 one, say) still reaches the others.
    const std::string& address = addresses[next_address_++ % addresses.size()];
    errno = 0;
    // The address is already numeric, so libmosquitto has no name to look up, which could block.
    const int rc = mosquitto_connect_async(mosq_, address.c_str(), connection_.port, connection_.keepalive_s);
    if (rc != MOSQ_ERR_SUCCESS) {
      failure_ = describe(rc, errno);
      return;
    }
    state_ = State::kConnecting;
  }

  void on_connect(int rc) {
    if (rc == 0) {
      state_ = State::kConnected;
      pending_.push_back({MqttEvent::Kind::kConnected, {}, 0, {}, {}, 0});
    } else if (failure_.empty()) {
      failure_ = std::string("the broker refused the connection: ") + mosquitto_connack_string(rc);
    }
  }

  void on_disconnect(int rc) {
    if (failure_.empty()) failure_ = rc == 0 ? "the broker closed the connection" : describe(rc, errno);
  }

  // A payload over the limit is left out, but the event still gives its true size: with a limit of
  // 1000, a message of 1500 bytes arrives with an empty payload and size 1500.
  void on_message(const mosquitto_message& m) {
    MqttEvent e{MqttEvent::Kind::kMessage, {}, 0, m.topic ? m.topic : "", {}, static_cast<size_t>(m.payloadlen)};
    if (m.payloadlen > 0 && static_cast<size_t>(m.payloadlen) <= connection_.max_incoming_bytes) {
      const auto* p = static_cast<const uint8_t*>(m.payload);
      e.payload.assign(p, p + m.payloadlen);
    }
    pending_.push_back(std::move(e));
  }

  std::string describe(int rc, int os_error) const {
    std::string why;
    if (rc == MOSQ_ERR_ERRNO && os_error != 0) {
      why = std::strerror(os_error);
    } else if (rc == MOSQ_ERR_CONN_LOST) {
      why = "the connection was lost";
    } else {
      why = mosquitto_strerror(rc);
    }
    if (!last_error_log_.empty()) why += " (" + last_error_log_ + ")";
    return why;
  }

  // Can be called in any state, also twice. The client goes before the TLS context it was given. A
  // look-up that cannot be cancelled moves to abandoned_, because glibc may still write to it.
  // Undelivered events are dropped.
  void close_now() {
    if (mosq_) mosquitto_destroy(mosq_);
    mosq_ = nullptr;
    free_tls_context();
    if (lookup_ && !lookup_->cancel()) abandoned_.push_back(std::move(lookup_));
    lookup_.reset();
    state_ = State::kIdle;
    failure_.clear();
    pending_.clear();
  }

  MqttConnection connection_;
  mosquitto* mosq_ = nullptr;
  SSL_CTX* tls_ = nullptr;
  std::unique_ptr<Lookup> lookup_;
  // Freed by service once they are done.
  std::list<std::unique_ptr<Lookup>> abandoned_;
  State state_ = State::kIdle;
  double started_at_s_ = 0.0;
  // Not reset by close_now, so the rotation goes on across attempts: with two addresses, the
  // values 0, 1, 2 pick the first, the second and the first again.
  size_t next_address_ = 0;
  std::vector<MqttEvent> pending_;
  std::string failure_;
  std::string last_error_log_;
};

}  // namespace

std::unique_ptr<MqttLink> make_mqtt_link() { return std::make_unique<MosquittoLink>(); }

}  // namespace kvr
