// The front panel's page: shows the state the server pushes (one event a
// second at most) and sends the controls as POSTs carrying the token. What
// it shows of the instrument is always what the server read back.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const token = document.querySelector('meta[name="rk7153-token"]').content;
  const SVG = "http://www.w3.org/2000/svg";

  let state = null;
  let span = 600000; // ms of history the plot shows
  let points = []; // [time, value, unit]
  let marks = [];
  let filled = false; // the forms take the instrument's values once

  // Voltages in V, currents in mA, temperatures as they are.
  const scale = { uV: [1e-6, "V"], mV: [1e-3, "V"], V: [1, "V"], uA: [1e-3, "mA"],
    mA: [1, "mA"], degC: [1, "degC"], degF: [1, "degF"], K: [1, "K"] };
  const base = (value, unit) => {
    const s = scale[unit] || [1, unit];
    return [value * s[0], s[1]];
  };

  function text(id, value) {
    const el = $(id);
    if (el) el.textContent = value;
  }

  function quantity(q) {
    return q && typeof q.value === "number" ? `${q.value} ${q.unit}` : "\u2014";
  }

  // --- what the instrument holds -------------------------------------------

  function render() {
    const s = state;
    const link = $("link");
    const up = s.link.up;
    link.className = "link " + (up ? "up" : "down");
    let where = s.link.name + (up ? ", link up" : ", link down");
    if (s.fault) where += ": " + s.fault;
    text("link-text", where);
    text("identity", s.identity || "identification not read yet");
    text("s-model", s.link.model);
    const held = s.output && typeof s.output.value === "number";
    text("out-value", held ? s.output.value.toFixed(6) : "\u2014");
    text("out-unit", held ? s.output.unit : "");
    const set = s.settings || {};
    text("s-mode", set.mode || "\u2014");
    text("s-range", set.range || "\u2014");
    text("s-sense", set.sense || "\u2014");
    text("s-vlimit", set.limit ? quantity(set.limit.voltage) : "\u2014");
    text("s-climit", set.limit ? quantity(set.limit.current) : "\u2014");
    text("s-delta", set.delta ? ["voltage", "current", "temperature"]
      .map((k) => quantity(set.delta[k])).join(", ") : "\u2014");
    text("s-divider", set.divider ? `${set.divider.state}, factor ${set.divider.factor}` : "\u2014");
    renderProgress(set);
    renderLights("lights", s.status && s.status.lights, (l) => `${l.code} ${l.text}`);
    renderLights("events", s.status && s.status.standard_event, (l) => l.name);
    renderErrors(s.errors || []);
    if (!filled && set.limit && set.sweep) fill(set);
  }

  function renderProgress(set) {
    const box = $("progress-box");
    let done = null, label = "";
    if (set.mode === "sweep" && set.sweep && state.output) {
      const a = base(set.sweep.start.value, set.sweep.start.unit);
      const b = base(set.sweep.stop.value, set.sweep.stop.unit);
      const v = base(state.output.value, state.output.unit);
      if (a[1] === v[1] && b[1] === v[1] && a[0] !== b[0]) {
        done = Math.min(1, Math.max(0, (v[0] - a[0]) / (b[0] - a[0])));
        label = `sweep at ${state.output.value} ${state.output.unit}, from ` +
          `${quantity(set.sweep.start)} to ${quantity(set.sweep.stop)}`;
      }
    } else if (set.mode === "list" && state.progress && state.progress.points) {
      const p = state.progress;
      done = p.selected / p.points;
      label = `list point ${p.selected} of ${p.points}`;
    }
    box.hidden = done === null;
    if (done !== null) {
      $("progress").value = done;
      text("progress-text", label);
    }
  }

  function renderLights(id, lights, name) {
    const list = $(id);
    if (!lights) return;
    list.replaceChildren(...lights.map((l) => {
      const li = document.createElement("li");
      li.className = l.on ? "on" : "off";
      li.textContent = name(l) + (l.on ? " (set)" : "");
      return li;
    }));
  }

  function renderErrors(errors) {
    const list = $("errors");
    if (!errors.length) {
      const li = document.createElement("li");
      li.className = "none";
      li.textContent = "no entry read yet";
      list.replaceChildren(li);
      return;
    }
    list.replaceChildren(...errors.slice().reverse().map((e) => {
      const li = document.createElement("li");
      const time = document.createElement("time");
      time.dateTime = new Date(e.time).toISOString();
      time.textContent = new Date(e.time).toLocaleTimeString();
      li.append(time, ` ${e.number} ${e.text}`);
      return li;
    }));
  }

  // The forms start from what the instrument holds.
  function fill(set) {
    filled = true;
    const put = (id, v) => { const el = $(id); if (el && v !== undefined) el.value = v; };
    put("range", set.range);
    put("sense", set.sense);
    put("mode", set.mode);
    put("vlimit", set.limit.voltage.value);
    put("climit", set.limit.current.value);
    put("sw-start", set.sweep.start.value);
    put("sw-stop", set.sweep.stop.value);
    put("sw-step", set.sweep.step.value);
    put("sw-unit", set.sweep.start.unit);
    put("sw-dwell", set.sweep.dwell);
    put("sw-count", set.sweep.count);
    put("sw-wave", set.sweep.waveform);
    if (state.output) put("unit", state.output.unit);
  }

  // --- the plot -------------------------------------------------------------

  function draw() {
    const svg = $("plot");
    const W = 520, H = 250, L = 64, R = 10, T = 12, B = 28;
    const now = Date.now();
    const t0 = now - span;
    const shown = points.filter((p) => p[0] >= t0);
    const unit = shown.length ? base(0, shown[shown.length - 1][2])[1] : "";
    const same = shown.filter((p) => base(0, p[2])[1] === unit).map((p) => [p[0], base(p[1], p[2])[0]]);
    const asked = marks.filter((m) => m[0] >= t0 && base(0, m[2])[1] === unit)
      .map((m) => [m[0], base(m[1], m[2])[0]]);
    let lo = Math.min(...same.map((p) => p[1]), ...asked.map((m) => m[1]));
    let hi = Math.max(...same.map((p) => p[1]), ...asked.map((m) => m[1]));
    if (!isFinite(lo)) { lo = 0; hi = 1; }
    if (hi - lo < 1e-9) { lo -= 0.5; hi += 0.5; }
    const pad = (hi - lo) * 0.08;
    lo -= pad; hi += pad;
    const x = (t) => L + (t - t0) / span * (W - L - R);
    const y = (v) => T + (hi - v) / (hi - lo) * (H - T - B);
    const el = (name, attrs, content) => {
      const e = document.createElementNS(SVG, name);
      for (const k in attrs) e.setAttribute(k, attrs[k]);
      if (content !== undefined) e.textContent = content;
      return e;
    };
    const parts = [el("rect", { x: L, y: T, width: W - L - R, height: H - T - B, class: "frame" })];
    for (let i = 0; i <= 4; i++) {
      const v = lo + (hi - lo) * i / 4;
      parts.push(el("line", { x1: L, x2: W - R, y1: y(v), y2: y(v), class: "grid" }));
      parts.push(el("text", { x: L - 6, y: y(v) + 4, class: "tick", "text-anchor": "end" },
        `${Number(v.toPrecision(4))} ${unit}`));
    }
    for (let m = 0; m <= 10; m += 2) {
      const t = t0 + m * 60000;
      parts.push(el("text", { x: x(t), y: H - 8, class: "tick", "text-anchor": "middle" },
        m === 10 ? "now" : `-${10 - m} min`));
    }
    if (same.length) {
      parts.push(el("polyline", { class: "trace",
        points: same.map((p) => `${x(p[0]).toFixed(1)},${y(p[1]).toFixed(1)}`).join(" ") }));
    }
    for (const m of asked) {
      const cx = x(m[0]), cy = y(m[1]);
      const mk = el("path", { class: "mark", d: `M${cx},${cy - 6} L${cx + 5},${cy} L${cx},${cy + 6} L${cx - 5},${cy} Z` });
      mk.append(el("title", {}, `asked ${m[1]} ${unit} at ${new Date(m[0]).toLocaleTimeString()}`));
      parts.push(mk);
    }
    svg.replaceChildren(...parts);
    svg.dataset.points = String(same.length);
    svg.dataset.marks = String(asked.length);
  }

  // --- the event stream -------------------------------------------------------

  function listen() {
    const events = new EventSource("/events");
    events.addEventListener("history", (e) => {
      const h = JSON.parse(e.data);
      span = h.span;
      points = h.points;
      marks = h.marks;
      draw();
    });
    events.addEventListener("state", (e) => {
      state = JSON.parse(e.data);
      const p = state.point;
      if (p && (!points.length || points[points.length - 1][0] !== p[0])) points.push(p);
      if (state.marks) marks = state.marks;
      const t0 = Date.now() - span;
      while (points.length && points[0][0] < t0) points.shift();
      render();
      draw();
    });
    events.onerror = () => {
      $("link").className = "link down";
      // Closed for good: refused (a server started again has a new token).
      text("link-text", events.readyState === EventSource.CLOSED
        ? "the server refused this page: open the address from its log again"
        : "no connection to the server; trying again");
    };
  }

  // --- the controls -----------------------------------------------------------

  function banner(message) {
    const b = $("banner");
    b.textContent = message;
    b.hidden = !message;
  }

  let busy = false;

  // Sends one change; resolves to its result, or null when it failed (the banner says why).
  async function change(name, body, what) {
    if (busy) return null;
    busy = true;
    document.body.classList.add("busy");
    text("note", `${what}\u2026`);
    try {
      const r = await fetch("/api/" + name, {
        method: "POST",
        credentials: "same-origin",
        headers: { "Content-Type": "application/json", "X-RK7153-Token": token },
        body: JSON.stringify(body),
      });
      let j;
      try {
        j = await r.json();
      } catch (e) {
        j = { ok: false, message: `the server answered ${r.status}` };
      }
      if (j.ok) {
        banner("");
        text("note", `${what}: done`);
        return j.result;
      }
      const why = j.number !== undefined
        ? `refused by the calibrator: ${j.number} ${j.text}` : j.message;
      banner(`${what}: ${why}`);
      text("note", "");
      return null;
    } catch (e) {
      banner(`${what}: no answer from the server`);
      text("note", "");
      return null;
    } finally {
      busy = false;
      document.body.classList.remove("busy");
    }
  }

  // Asks in the page's own dialog; resolves to true for Confirm.
  function confirmed(message) {
    const dialog = $("confirm");
    text("confirm-text", message);
    return new Promise((resolve) => {
      const done = (answer) => {
        $("confirm-yes").onclick = $("confirm-no").onclick = null;
        dialog.onclose = null;
        if (dialog.open) dialog.close();
        resolve(answer);
      };
      $("confirm-yes").onclick = () => done(true);
      $("confirm-no").onclick = () => done(false);
      dialog.onclose = () => done(false);
      dialog.showModal();
      $("confirm-yes").focus();
    });
  }

  function on(id, event, handler) {
    const el = $(id);
    if (el) el.addEventListener(event, (e) => { e.preventDefault(); handler(); });
  }

  function controls() {
    if (!$("controls")) return; // read-only: the server left them out
    on("f-output", "submit", async () => {
      const value = $("value").value.trim();
      const unit = $("unit").value;
      const held = state && state.output;
      const limit = Number($("threshold").value);
      const reasons = [];
      if (held && held.unit !== unit) reasons.push(`the unit changes from ${held.unit} to ${unit}`);
      const v = base(Number(value), unit);
      if (isFinite(limit) && Math.abs(v[0]) > limit && (v[1] === "V" || v[1] === "mA")) {
        reasons.push(`${value} ${unit} is above ${limit} ${v[1]}`);
      }
      if (reasons.length &&
          !(await confirmed(`Set the output to ${value} ${unit}? ${reasons.join("; ")}.`))) {
        text("note", "Set output: not confirmed, nothing sent");
        return;
      }
      await change("output", { value, unit }, "Set output");
    });
    on("zero", "click", () => change("zero", {}, "Zero output"));
    on("f-range", "submit", () => change("range", { range: $("range").value }, "Set range"));
    on("set-sense", "click", () => change("sense", { sense: $("sense").value }, "Set sense"));
    on("f-limit", "submit", () => change("limit",
      { voltage: $("vlimit").value.trim(), current: $("climit").value.trim() }, "Set limits"));
    on("f-mode", "submit", () => change("mode", { mode: $("mode").value }, "Set mode"));
    const ramp = () => ($("mode").value === "list" ? "list" : "sweep");
    on("run-start", "click", () => change("run", { ramp: ramp(), action: "start" }, "Start run"));
    on("run-stop", "click", () => change("run", { ramp: ramp(), action: "stop" }, "Stop run"));
    on("f-sweep", "submit", () => change("sweep", {
      start: $("sw-start").value.trim(), stop: $("sw-stop").value.trim(),
      step: $("sw-step").value.trim(), unit: $("sw-unit").value,
      dwell: $("sw-dwell").value.trim(), count: $("sw-count").value.trim(),
      wave: $("sw-wave").value }, "Set sweep"));
    on("f-list", "submit", async () => {
      const file = $("list-file").files[0];
      if (!file) return;
      const csv = await file.text();
      await change("list", { csv, file: file.name, count: $("list-count").value.trim(),
        wave: $("list-wave").value }, "Upload list");
    });
    on("f-memory", "submit", () => change("store", { memory: $("memory").value.trim() },
      "Store output"));
    on("recall", "click", async () => {
      const r = await change("recall", { memory: $("memory").value.trim() }, "Recall");
      if (r && r.values) {
        text("recalled", `memory ${r.memory}: ` + r.values.map(quantity).join(", "));
        $("value").value = r.values[0].value;
        $("unit").value = r.values[0].unit;
      }
    });
    on("clear-errors", "click", () => change("errors", {}, "Read the error queue"));
    on("f-raw", "submit", async () => {
      const r = await change("raw", { line: $("raw").value }, "SCPI line");
      if (r) $("raw-answer").value = r.answer !== undefined ? r.answer : "sent";
    });
  }

  controls();
  draw();
  listen();
})();
