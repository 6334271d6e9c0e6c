// SPDX-License-Identifier: MIT

#include "web_view/pages.h"

namespace kvr::web {
namespace {

// Holds the live page and the log page as string constants, styles and scripts included, and hands
// them out as views. Both scripts read the token from the page's own address and add it to the
// links and requests they make, since a link or an EventSource cannot set an Authorization header.
// The live page opens one event stream and fills its elements from each JSON message, while the
// log page fetches a new SVG for each range asked for. The element ids tie markup to script, and
// the JSON keys used in show must match those written by live_json.
constexpr std::string_view kLivePage = R"HTML(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>KVR 钻井参数 — live view</title>
<style>
  body { font-family: "WenQuanYi Micro Hei", "Noto Sans CJK SC", sans-serif; margin: 0; background: #1c2733; color: #e8edf2; }
  header { display: flex; justify-content: space-between; align-items: baseline; padding: 12px 20px; background: #0f1720; }
  header h1 { font-size: 20px; margin: 0; }
  #clock { font-size: 22px; font-variant-numeric: tabular-nums; }
  #state { font-size: 13px; color: #9fb0c0; margin-left: 12px; }
  main { padding: 16px 20px; max-width: 980px; }
  .figures { display: grid; grid-template-columns: repeat(2, minmax(260px, 1fr)); grid-template-rows: repeat(4, auto); grid-auto-flow: column; gap: 10px; }
  .figure { background: #fff; color: #111; border-radius: 6px; padding: 8px 14px; display: flex; align-items: baseline; }
  .figure .name { width: 6.5em; font-size: 17px; }
  .figure .value { flex: 1; text-align: right; font-size: 34px; font-weight: bold; font-family: "DejaVu Sans Mono", monospace; color: #c00000; white-space: pre; }
  .figure .unit { width: 3em; text-align: right; font-size: 15px; color: #444; }
  .lamps { display: flex; gap: 18px; margin: 16px 0; flex-wrap: wrap; }
  .lamp { font-size: 18px; }
  .lamp .dot { display: inline-block; width: 14px; height: 14px; border-radius: 50%; border: 2px solid #c8d2dc; margin-right: 6px; vertical-align: -1px; }
  .lamp.on .dot { background: #2ee06b; border-color: #2ee06b; }
  .alarms { background: #0f1720; border-radius: 6px; padding: 8px 14px; }
  .alarms li { color: #ff6060; }
  nav a { color: #9fd0ff; margin-right: 16px; }
</style>
</head>
<body>
<header><h1>KVR 钻井参数显示 <span id="state">connecting…</span></h1><div id="clock"><span id="date">----</span> <span id="time">--:--:--</span></div></header>
<main>
<div class="figures" id="figures"></div>
<div class="lamps" id="lamps"></div>
<div class="alarms"><b>报警 Alarms</b><ul id="alarms"></ul><span id="no-alarms">无 — none</span></div>
<p><nav><a id="to-log" href="/log">录井图 Whole-well log</a><a id="to-screen" href="/screen.png">屏幕 Screen</a><a id="to-las" href="/export.las">LAS</a><a id="to-csv" href="/export.csv">CSV</a></nav></p>
</main>
<script>
"use strict";
const token = new URLSearchParams(location.search).get("token");
const q = token ? "?token=" + encodeURIComponent(token) : "";
for (const id of ["to-log", "to-screen", "to-las", "to-csv"]) {
  const a = document.getElementById(id);
  a.href = a.getAttribute("href") + q;
}
const figures = document.getElementById("figures");
for (let i = 0; i < 8; ++i) {
  const d = document.createElement("div");
  d.className = "figure"; d.id = "figure-" + i;
  d.innerHTML = '<span class="name"></span><span class="value"></span><span class="unit"></span>';
  figures.appendChild(d);
}
const lamps = document.getElementById("lamps");
for (let i = 0; i < 6; ++i) {
  const d = document.createElement("span");
  d.className = "lamp off"; d.id = "lamp-" + i;
  d.innerHTML = '<span class="dot"></span><span class="name"></span>';
  lamps.appendChild(d);
}
function show(s) {
  s.figures.forEach((f, i) => {
    const d = document.getElementById("figure-" + i);
    d.querySelector(".name").textContent = f.name;
    d.querySelector(".value").textContent = f.text;
    d.querySelector(".unit").textContent = f.unit;
  });
  s.lamps.forEach((l, i) => {
    const d = document.getElementById("lamp-" + i);
    d.className = "lamp " + (l.on ? "on" : "off");
    d.querySelector(".name").textContent = l.name;
  });
  document.getElementById("date").textContent = s.date;
  document.getElementById("time").textContent = s.time;
  const list = document.getElementById("alarms");
  list.replaceChildren(...s.alarms.map(a => { const li = document.createElement("li"); li.textContent = a; return li; }));
  document.getElementById("no-alarms").hidden = s.alarms.length > 0;
}
const events = new EventSource("/events" + q);
events.onmessage = e => { document.getElementById("state").textContent = ""; show(JSON.parse(e.data)); };
events.onerror = () => { document.getElementById("state").textContent = "reconnecting…"; };
</script>
</body>
</html>
)HTML";

// The script's show turns its arguments, the chosen scale and the token into a query: 100 to 250
// at 1:500 asks for /log.svg?from=100&to=250&scale=500. Empty fields are left out, so submitting
// both blank asks for the same as the whole-well button. preventDefault matters because an
// ordinary form submission would reload the page and drop the token from its address. When the
// server refuses, its text becomes the message and the previous drawing stays. The answer goes in
// as markup, so it must be a complete SVG element. The page starts with the latest 100 m.
constexpr std::string_view kLogPage = R"HTML(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>KVR 录井图 — whole-well log</title>
<style>
  body { font-family: "WenQuanYi Micro Hei", "Noto Sans CJK SC", sans-serif; margin: 0; background: #e9edf1; }
  form { position: sticky; top: 0; background: #0f1720; color: #e8edf2; padding: 10px 20px; display: flex; gap: 14px; align-items: center; flex-wrap: wrap; }
  input { width: 6em; }
  a { color: #9fd0ff; }
  #log { padding: 12px 20px; }
  #log svg { background: #fff; box-shadow: 0 1px 4px #0004; }
  #message { color: #ffb0b0; }
</style>
</head>
<body>
<form id="range">
  <a id="to-live" href="/">← 实时 Live</a>
  <label>从 From <input id="from" type="number" min="0" max="6000" step="1"> m</label>
  <label>到 To <input id="to" type="number" min="0" max="6000" step="1"> m</label>
  <label>比例 Scale <select id="scale"><option value="200">1:200</option><option value="500" selected>1:500</option><option value="1000">1:1000</option></select></label>
  <button type="submit">显示 Show</button>
  <button type="button" id="latest">最新 100 m / latest 100 m</button>
  <button type="button" id="whole">全井 Whole well</button>
  <span id="message"></span>
</form>
<div id="log"></div>
<script>
"use strict";
const token = new URLSearchParams(location.search).get("token");
document.getElementById("to-live").href = "/" + (token ? "?token=" + encodeURIComponent(token) : "");
async function show(args) {
  const p = new URLSearchParams(args);
  p.set("scale", document.getElementById("scale").value);
  if (token) p.set("token", token);
  const message = document.getElementById("message");
  message.textContent = "…";
  const r = await fetch("/log.svg?" + p.toString());
  const text = await r.text();
  if (!r.ok) { message.textContent = text; return; }
  document.getElementById("log").innerHTML = text;
  message.textContent = "";
  document.body.dataset.rendered = String(Number(document.body.dataset.rendered || 0) + 1);
}
document.getElementById("range").onsubmit = e => {
  e.preventDefault();
  const args = {};
  const from = document.getElementById("from").value, to = document.getElementById("to").value;
  if (from !== "") args.from = from;
  if (to !== "") args.to = to;
  show(args);
};
document.getElementById("latest").onclick = () => show({ latest: "100" });
document.getElementById("whole").onclick = () => show({});
show({ latest: "100" });
</script>
</body>
</html>
)HTML";

}  // namespace

// The script creates eight figure and six lamp elements before the first message, and show finds
// them by index, so these counts must change together with the arrays in LiveState; an extra entry
// would find no element and stop the update. The grid fills by columns of four: figures 0 to 3 on
// the left, 4 to 7 on the right. Names, values and alarms are set through textContent, so markup
// characters in them appear as text. After a dropped connection EventSource reconnects by itself,
// and the next message clears the notice.
std::string_view live_page_html() { return kLivePage; }
// The view points at a literal with static storage, so it stays valid for the whole run and the
// caller has nothing to free. The text of either page must not contain the closing sequence of its
// raw string, a parenthesis followed by HTML and a quote. The data-rendered count on the body
// rises by one after each drawing put in place, and a refused request leaves it as it was.
std::string_view log_page_html() { return kLogPage; }

}  // namespace kvr::web
