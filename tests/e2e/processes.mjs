// Processes of a run, found by an entry of their environment, so that a process is found even
// after its parent has ended and it was handed to another parent; and the removal of a folder
// those processes may still write, only once they have ended.
import fs from "node:fs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Living processes (never this one) whose environment holds `entry` ("NAME=value"), with their
// command lines. A zombie has an empty environment and is not listed: it has ended.
export function processesWith(entry) {
  const found = [];
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name) || Number(name) === process.pid) continue;
    let environ;
    try {
      environ = fs.readFileSync(`/proc/${name}/environ`, "latin1");
    } catch {
      continue; // ended meanwhile, or not ours to read
    }
    if (!environ.split("\0").includes(entry)) continue;
    let command = "";
    try {
      command = fs.readFileSync(`/proc/${name}/cmdline`, "utf8").replaceAll("\0", " ").trim();
    } catch {
      // ended meanwhile
    }
    found.push({ pid: Number(name), command });
  }
  return found;
}

// Waits up to `timeoutMs` for every process with `entry` in its environment (and not in `except`)
// to end; answers those still running after the wait (empty when all ended).
export async function waitForProcessesToEnd(entry, timeoutMs, except = []) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const left = processesWith(entry).filter((p) => !except.includes(p.pid));
    if (left.length === 0 || Date.now() >= end) return left;
    await sleep(100);
  }
}

export function describeProcesses(list) {
  return list.map((p) => `${p.pid} ${p.command}`).join("; ");
}

// Removes a folder tree; a failure is reported on standard error, never thrown, so that a clean-up
// never fails a test run.
export function removeTree(folder) {
  try {
    fs.rmSync(folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  } catch (e) {
    console.error(`could not remove ${folder}: ${e.message}`);
  }
}

// Waits for a child process (from node:child_process) to end: a signal first, then after
// `timeoutMs` SIGKILL, which always ends it.
export async function stopChild(child, timeoutMs = 10000, signal = "SIGTERM") {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once("exit", resolve));
  child.kill(signal);
  const timer = setTimeout(() => child.kill("SIGKILL"), timeoutMs);
  await exited;
  clearTimeout(timer);
}
