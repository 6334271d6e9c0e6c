// SPDX-License-Identifier: MIT

// The two pages a browser opens: the live page ("/") and the log page
// ("/log"). Each is one self-contained HTML document whose script asks the
// server for the data (the live state as server-sent events, the log as
// SVG), carrying the token it was opened with, if any.
#pragma once

#include <string_view>

namespace kvr::web {

std::string_view live_page_html();
std::string_view log_page_html();

}  // namespace kvr::web
