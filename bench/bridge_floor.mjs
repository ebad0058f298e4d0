// The bridge's own cost of one call: the signed-in page of the real program sends N no-op host
// commands (`health_check`, an asynchronous command like the uploads: the UI thread hands it to
// the I/O thread and back) one after another, each waiting for its reply, as a drop's batch sends
// its files. Nothing else runs: no request, no event, no drawing. Each call goes out the way the
// page's bridge sends it ("events": a call event on the window; "posted": the older posted
// messages, for builds from before the call events).
// Usage: node bench/bridge_floor.mjs BINARY [calls] [events|posted] [runs]
//        (inside a network namespace of your own: the fake services' fixed ports)
import { test } from "node:test";

import { signInToFinanceiro, wholeProgramRun } from "../tests/e2e/harness.mjs";

const [callsArg, modeArg, runsArg] = process.argv.slice(3);
const CALLS = Math.max(1, Number(callsArg ?? "2000"));
const MODE = modeArg ?? "events";
const RUNS = Math.max(1, Number(runsArg ?? "3"));

const run = wholeProgramRun();

const SERIAL_CALLS = `
  const [n, mode, done] = arguments;
  const text = JSON.stringify({ kind: "command", name: "health_check", args: {} });
  const once = (id) =>
    new Promise((resolve, reject) => {
      if (mode === "events") {
        const onReply = (e) => {
          if (e.eventPhase !== Event.AT_TARGET || typeof e.detail !== "string" || !e.detail.startsWith(id + " ")) return;
          window.removeEventListener("brivanta:reply", onReply);
          JSON.parse(e.detail.slice(id.length + 1)).ok ? resolve() : reject(new Error(e.detail));
        };
        window.addEventListener("brivanta:reply", onReply);
        window.dispatchEvent(new CustomEvent("brivanta:invoke", { detail: id + " " + text }));
      } else {
        const onMessage = (e) => {
          if (e.source !== window || !e.data || e.data.__brivanta !== "reply" || e.data.id !== Number(id)) return;
          window.removeEventListener("message", onMessage);
          e.data.ok ? resolve() : reject(new Error(String(e.data.error)));
        };
        window.addEventListener("message", onMessage);
        window.postMessage({ __brivanta: "invoke", id: Number(id), kind: "command", name: "health_check", args: {} }, "*");
      }
    });
  (async () => {
    const trips = [];
    const start = performance.now();
    for (let i = 0; i < n; i += 1) {
      const t = performance.now();
      await once(String(800000000 + i));
      trips.push(performance.now() - t);
    }
    done({ total: performance.now() - start, trips });
  })().catch((e) => done({ error: String(e) }));`;

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

test(`${CALLS} serial no-op calls from the page (${MODE})`, { timeout: Infinity }, async () => {
  const app = await run.launch();
  const { session } = app;
  await signInToFinanceiro(session);
  // The calls take longer than the driver's default script time-out.
  const timeouts = await fetch(`${session.base}/session/${session.id}/timeouts`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ script: 600000 }),
  });
  if (!timeouts.ok) throw new Error(`timeouts: ${timeouts.status}`);
  const totals = [];
  for (let n = 1; n <= RUNS; n += 1) {
    const result = await session.executeAsync(SERIAL_CALLS, [CALLS, MODE]);
    if (result.error) throw new Error(result.error);
    totals.push(result.total);
    const sorted = [...result.trips].sort((a, b) => a - b);
    console.log(
      `run ${n}: ${CALLS} calls in ${result.total.toFixed(0)} ms, ${(result.total / CALLS).toFixed(2)} ms a call; ` +
        `round trip median ${median(sorted).toFixed(2)} ms, 90th percentile ${sorted[Math.floor(0.9 * sorted.length)].toFixed(2)} ms`,
    );
  }
  console.log(
    `${MODE}: median of ${RUNS} runs ${median(totals).toFixed(0)} ms for ${CALLS} calls, ` +
      `${(median(totals) / CALLS).toFixed(2)} ms a call (spread ${Math.min(...totals).toFixed(0)}–${Math.max(...totals).toFixed(0)} ms)`,
  );
  await session.invoke("command", "set_close_to_tray", { enabled: false });
  await session.invoke("shell", "window.close").catch(() => {});
  await app.exited();
});
