// SPDX-License-Identifier: MIT

// Who may read the web view: on the loopback interface anyone on the PC;
// on any other address only a request carrying the installation's token
// (the header "Authorization: Bearer TOKEN", or the query argument
// token=TOKEN for what a browser opens by a link), compared in a time that
// does not depend on how much of it matches.
#pragma once

#include <string>
#include <string_view>

#include "platform/http_server.h"

namespace kvr::web {

// A numeric loopback address (127.0.0.0/8, ::1) or "localhost".
bool is_loopback(std::string_view address);

// True when a and b are the same bytes; the time taken depends only on
// their lengths.
bool same_secret(std::string_view a, std::string_view b);

// True when the request may be answered: no token is set, or the request
// carries it.
bool may_read(const HttpRequest& request, const std::string& token);

}  // namespace kvr::web
