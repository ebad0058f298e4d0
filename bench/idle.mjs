// The idle benchmark (bench/idle builds and runs it): the real program (its test build, on the
// fake services) signed in with a library on screen and left alone, beside a reference of the
// same shape running at the same time: a bare WebKitGTK window with a hidden related view, both
// loading a minimal local page (brivanta_bench_reference PAGE --hidden-related). Each side runs
// in a D-Bus session of its own, whose bus daemons, accessibility bus and accessibility registry
// count with it: what the program's listening and looking cost them is its cost.
// Per run, over the same SECONDS of wall time: the CPU time of each side's processes (from the
// kernel's per-thread run times), its threads and its PSS; then the medians and the ratios.
// Usage: node bench/idle.mjs BINARY REFERENCE [runs] [seconds]
import { test } from "node:test";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { signInToFinanceiro, waitFor, wholeProgramRun } from "../tests/e2e/harness.mjs";
import { processesWith, stopChild } from "../tests/e2e/processes.mjs";

const [reference, runsArg, secondsArg] = process.argv.slice(3);
const RUNS = Math.max(1, Number(runsArg ?? "3"));
const SECONDS = Math.max(5, Number(secondsArg ?? "30"));
// Time for start-up work to end (the first listings, the page's first timers) before measuring;
// then both sides must be at rest together: each side's CPU over one SETTLE_WINDOW_MS at most
// SETTLE_SHARE % of one core (the web processes' first garbage collections, for one, come some
// seconds after the page's load), waiting at most SETTLE_CAP_MS more. The same rule for both.
const SETTLE_MS = 10000;
const SETTLE_WINDOW_MS = 5000;
const SETTLE_SHARE = 1;
const SETTLE_CAP_MS = 60000;

const run = wholeProgramRun();

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function read(file) {
  try {
    return fs.readFileSync(file, "utf8");
  } catch {
    return null; // ended meanwhile
  }
}

/** The process `pid` and every process below it. */
function tree(pid) {
  const children = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const stat = read(`/proc/${name}/stat`);
    if (stat === null) continue;
    const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(name));
  }
  const out = [];
  const queue = [pid];
  while (queue.length > 0) {
    const p = queue.shift();
    out.push(p);
    queue.push(...(children.get(p) ?? []));
  }
  return out;
}

/** A process's name (its command's file name). */
function nameOf(pid) {
  return (read(`/proc/${pid}/comm`) ?? "?").trim();
}

/** Nanoseconds the process's threads ran, by thread. */
function threadTimes(pid) {
  const times = new Map();
  let tasks = [];
  try {
    tasks = fs.readdirSync(`/proc/${pid}/task`);
  } catch {
    return times;
  }
  for (const tid of tasks) {
    const line = read(`/proc/${pid}/task/${tid}/schedstat`);
    if (line !== null) times.set(tid, Number(line.split(" ")[0]));
  }
  return times;
}

function pssKiB(pid, field = "Pss") {
  const text = read(`/proc/${pid}/smaps_rollup`) ?? "";
  return Number(new RegExp(`^${field}:\\s+(\\d+)`, "m").exec(text)?.[1] ?? 0);
}

/**
 * One side: the program's tree and the services of its D-Bus session (found by the entry of
 * their environment that marks the side), without the driver and the fake services.
 */
function sideProcesses(programPid, marker) {
  const program = tree(programPid);
  const services = processesWith(marker)
    .map((p) => p.pid)
    .filter((pid) => !program.includes(pid))
    .filter((pid) => /^(dbus-daemon|at-spi|gvfs|dconf|xdg-)/.test(nameOf(pid)));
  return { program, services };
}

/** CPU ns of each process in `pids` over the next `ms` (threads living through the span). */
function startCpu(pids) {
  return pids.map((pid) => ({ pid, before: threadTimes(pid) }));
}
function endCpu(started) {
  const out = new Map();
  const threads = [];
  for (const { pid, before } of started) {
    let ns = 0;
    for (const [tid, t] of threadTimes(pid)) {
      const spent = t - (before.get(tid) ?? 0);
      ns += spent;
      if (spent > 0) threads.push({ pid, tid, ns: spent });
    }
    out.set(pid, ns);
  }
  out.threads = threads;
  return out;
}

/** The busiest threads among `pids`: where the side's time went. */
function busiestThreads(cpu, pids, ms) {
  return cpu.threads
    .filter((t) => pids.includes(t.pid))
    .sort((a, b) => b.ns - a.ns)
    .slice(0, 6)
    .map((t) => {
      const name = (read(`/proc/${t.pid}/task/${t.tid}/comm`) ?? "?").trim();
      return `${nameOf(t.pid)}/${name} ${((100 * t.ns) / 1e6 / ms).toFixed(3)}%`;
    })
    .join(", ");
}

/** Waits until every side is at rest (see SETTLE_SHARE) or the cap: the time waited and whether they were. */
async function settle(sidesOf) {
  await sleep(SETTLE_MS);
  const t0 = performance.now();
  for (;;) {
    const sides = sidesOf();
    const pids = (side) => [...side.program, ...side.services];
    const started = startCpu(Object.values(sides).flatMap(pids));
    const w0 = performance.now();
    await sleep(SETTLE_WINDOW_MS);
    const cpu = endCpu(started);
    const ms = performance.now() - w0;
    const share = (side) => (100 * pids(side).reduce((a, pid) => a + (cpu.get(pid) ?? 0), 0)) / 1e6 / ms;
    const waited = performance.now() - t0;
    const rested = Object.values(sides).every((side) => share(side) <= SETTLE_SHARE);
    if (rested || waited >= SETTLE_CAP_MS) return { ms: SETTLE_MS + waited, rested };
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

const PAGE = `<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><title>reference</title></head>
<body><div id="root">alive</div><script>
window.webkit.messageHandlers.bench.postMessage("health_check");
</script></body></html>
`;

/** The first line `stream` gives. */
function firstLine(stream) {
  return new Promise((resolve, reject) => {
    let text = "";
    stream.on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(text.slice(0, text.indexOf("\n")));
    });
    stream.once("end", () => reject(new Error("no line")));
  });
}

/** The reference, in a D-Bus session of its own; resolves with its process and its side's marker. */
async function startReference() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "brivanta-idle-reference-"));
  for (const d of ["data", "config", "cache", "run"]) fs.mkdirSync(path.join(home, d), { mode: 0o700 });
  fs.writeFileSync(path.join(home, "page.html"), PAGE);
  const marker = `HOME=${home}`;
  const env = {
    ...run.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CONFIG_HOME: path.join(home, "config"),
    XDG_CACHE_HOME: path.join(home, "cache"),
    XDG_RUNTIME_DIR: path.join(home, "run"),
  };
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    env,
    stdio: ["ignore", "pipe", "ignore"],
  });
  env.DBUS_SESSION_BUS_ADDRESS = await firstLine(bus.stdout);
  bus.stdout.resume();
  const proc = spawn(path.resolve(reference), [path.join(home, "page.html"), "--hidden-related"], {
    env,
    stdio: ["ignore", "ignore", "pipe"],
  });
  let err = "";
  proc.stderr.on("data", (d) => (err += d));
  await waitFor("the reference's pages", () => (err.match(/first-command/g) ?? []).length >= 2, 60000);
  return {
    pid: proc.pid,
    marker,
    stop: async () => {
      await stopChild(proc);
      await stopChild(bus);
      // The services the bus started (the accessibility bus and registry, gvfs) outlive it.
      for (const p of processesWith(marker)) {
        try {
          process.kill(p.pid, "SIGTERM");
        } catch {
          // ended meanwhile
        }
      }
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

function describeSide(label, cpu, side, threads, pss, ms) {
  const share = (ns) => (100 * ns) / 1e6 / ms;
  const programNs = side.program.reduce((a, pid) => a + (cpu.get(pid) ?? 0), 0);
  const servicesNs = side.services.reduce((a, pid) => a + (cpu.get(pid) ?? 0), 0);
  const parts = [...side.program, ...side.services]
    .map((pid) => {
      const mib = (kib) => (kib / 1024).toFixed(1);
      const memory = side.program.includes(pid)
        ? ` ${mib(pssKiB(pid))} MiB (${mib(pssKiB(pid, "Pss_Anon"))} anonymous)`
        : "";
      return `${nameOf(pid)} ${share(cpu.get(pid) ?? 0).toFixed(3)}%${memory}`;
    })
    .join(", ");
  console.log(
    `  ${label}: ${share(programNs + servicesNs).toFixed(3)}% of one core (program ${share(programNs).toFixed(3)}%, ` +
      `its D-Bus session ${share(servicesNs).toFixed(3)}%), ${threads} threads, PSS ${(pss / 1024).toFixed(1)} MiB\n    ${parts}\n` +
      `    busiest threads: ${busiestThreads(cpu, [...side.program, ...side.services], ms)}`,
  );
  return share(programNs + servicesNs);
}

test(`idle: signed in with a library on screen, beside a bare WebKitGTK window`, { timeout: Infinity }, async () => {
  if (reference === undefined) throw new Error("usage: node bench/idle.mjs BINARY REFERENCE [runs] [seconds]");
  const app = await run.launch();
  const { session } = app;
  await signInToFinanceiro(session);
  await waitFor("the library's rows", () =>
    session.execute(`return document.querySelectorAll(".library-browser li[data-entry-id]").length > 0;`),
  );
  const programPid = processesWith(`BRIVANTA_E2E_LAUNCH=${path.join(run.root, "exit-1")}`).find((p) =>
    p.command.startsWith(run.binary),
  )?.pid;
  if (programPid === undefined) throw new Error("the program's process was not found");
  const marker = `HOME=${run.root}`;
  const ref = await startReference();

  const figures = { program: { cpu: [], threads: [], pss: [] }, reference: { cpu: [], threads: [], pss: [] } };
  try {
    for (let n = 1; n <= RUNS; n += 1) {
      const sidesNow = () => ({
        program: sideProcesses(programPid, marker),
        reference: sideProcesses(ref.pid, ref.marker),
      });
      const settled = await settle(sidesNow);
      const sides = sidesNow();
      const all = [...Object.values(sides).flatMap((s) => [...s.program, ...s.services])];
      const load = os.loadavg()[0];
      const started = startCpu(all);
      const t0 = performance.now();
      await sleep(SECONDS * 1000);
      const cpu = endCpu(started);
      const ms = performance.now() - t0;
      console.log(`run ${n}: ${SECONDS} s idle (after ${(settled.ms / 1000).toFixed(0)} s, ${settled.rested ? "both sides at rest" : "not both at rest by then"}), machine load ${load.toFixed(2)} → ${os.loadavg()[0].toFixed(2)}`);
      for (const [label, side] of Object.entries(sides)) {
        // Threads and memory of the processes that make the side's window (its bus counted for CPU).
        const threads = side.program.reduce((a, pid) => a + threadTimes(pid).size, 0);
        const pss = side.program.reduce((a, pid) => a + pssKiB(pid), 0);
        figures[label].cpu.push(describeSide(label, cpu, side, threads, pss, ms));
        figures[label].threads.push(threads);
        figures[label].pss.push(pss);
      }
      const ratio = (key) => (figures.program[key].at(-1) / figures.reference[key].at(-1)).toFixed(2);
      console.log(`  ratios: CPU ${ratio("cpu")} (goal <= 2), threads ${ratio("threads")}, PSS ${ratio("pss")} (goals <= 1.3)`);
    }
  } finally {
    await ref.stop();
  }

  const m = (label, key) => median(figures[label][key]);
  const ratio = (key) => (m("program", key) / m("reference", key)).toFixed(2);
  console.log(
    [
      `idle, ${RUNS} run(s) of ${SECONDS} s, medians (program / reference):`,
      `  CPU with the D-Bus session: ${m("program", "cpu").toFixed(3)}% / ${m("reference", "cpu").toFixed(3)}% of one core, ratio ${ratio("cpu")} (goal <= 2)`,
      `  threads: ${m("program", "threads")} / ${m("reference", "threads")}, ratio ${ratio("threads")} (goal <= 1.3)`,
      `  PSS: ${(m("program", "pss") / 1024).toFixed(1)} / ${(m("reference", "pss") / 1024).toFixed(1)} MiB, ratio ${ratio("pss")} (goal <= 1.3)`,
    ].join("\n"),
  );

  await session.invoke("command", "set_close_to_tray", { enabled: false });
  await session.invoke("shell", "window.close").catch(() => {});
  await app.exited();
});
