// SPDX-License-Identifier: MIT

// The MQTT link on libmosquitto, with the host name looked up by glibc in
// the background and TLS through OpenSSL (the broker's certificate checked
// against the authority and the host name given).
#pragma once

#include <memory>

#include "platform/mqtt_link.h"

namespace kvr {

std::unique_ptr<MqttLink> make_mqtt_link();

}  // namespace kvr
