// What the tests of `scripts/run` share: the script started as a terminal starts it (a process
// group of its own), its output kept, its end awaited; and what a local client finds of the
// program it started: the listening ports of its process, the drive's answer to OPTIONS, the IPC
// endpoint's file.
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");

// `scripts/run ARGS` in a session of its own, as a terminal's job is a process group of its own.
export function startScriptsRun(args, env) {
  const child = spawn("bash", [path.join(repo, "scripts", "run"), ...args], {
    cwd: repo,
    env,
    detached: true,
    stdio: ["ignore", "pipe", "pipe"],
  });
  const job = { child, output: "", end: null };
  child.stdout.on("data", (d) => (job.output += d));
  child.stderr.on("data", (d) => (job.output += d));
  child.once("exit", (code, signal) => (job.end = { code, signal }));
  return job;
}

// Sends `signal` to every process of the job, as a terminal does; quiet when it has ended.
export function signalJob(job, signal) {
  try {
    process.kill(-job.child.pid, signal);
  } catch {
    // ended meanwhile
  }
}

// The TCP ports on which process `pid` listens: its socket descriptors matched against the
// kernel's socket tables by inode.
export function listeningPorts(pid) {
  const inodes = new Set();
  let fds = [];
  try {
    fds = fs.readdirSync(`/proc/${pid}/fd`);
  } catch {
    return []; // ended meanwhile
  }
  for (const fd of fds) {
    try {
      const m = /^socket:\[(\d+)\]$/.exec(fs.readlinkSync(`/proc/${pid}/fd/${fd}`));
      if (m) inodes.add(m[1]);
    } catch {
      // closed meanwhile
    }
  }
  const ports = [];
  for (const table of ["/proc/net/tcp", "/proc/net/tcp6"]) {
    let lines = [];
    try {
      lines = fs.readFileSync(table, "utf8").trim().split("\n").slice(1);
    } catch {
      continue; // no IPv6 here
    }
    for (const line of lines) {
      const f = line.trim().split(/\s+/);
      // f[1] local address:port (hex), f[3] state (0A: listening), f[9] inode
      if (f[3] === "0A" && inodes.has(f[9])) ports.push(parseInt(f[1].split(":")[1], 16));
    }
  }
  return ports;
}

// What 127.0.0.1:`port` answers to one raw HTTP/1.1 request (its head and body as text); null
// when nothing answers within `timeoutMs`.
export function rawRequest(port, request, timeoutMs = 10000) {
  return new Promise((resolve) => {
    let data = "";
    const socket = net.connect(port, "127.0.0.1");
    const done = (value) => {
      clearTimeout(timer);
      socket.destroy();
      resolve(value);
    };
    const timer = setTimeout(() => done(null), timeoutMs);
    socket.on("connect", () => socket.write(request));
    socket.on("data", (d) => {
      data += d;
      const head = data.indexOf("\r\n\r\n");
      if (head < 0) return;
      const length = /\r\ncontent-length:\s*(\d+)/i.exec(data.slice(0, head));
      if (data.length >= head + 4 + (length ? Number(length[1]) : 0)) done(data);
    });
    socket.on("error", () => done(null));
    socket.on("end", () => done(data || null));
  });
}

// The drive's answer to `OPTIONS /Brivanta/` among the ports `pid` listens on (the IPC
// endpoint's left out): its head, or null while no port answers as the drive does.
export async function driveOptions(pid, ipcPort) {
  for (const port of listeningPorts(pid)) {
    if (port === ipcPort) continue;
    const answer = await rawRequest(port, "OPTIONS /Brivanta/ HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    if (answer && /^HTTP\/1\.1 200/.test(answer) && /\r\nDAV: 1, 2\r\n/i.test(answer)) return { port, answer };
  }
  return null;
}

// The IPC endpoint's file in the data folder `dataHome`: its port and token, once it is whole.
export function ipcFile(dataHome) {
  const file = path.join(dataHome, "Brivanta", "ipc.json");
  try {
    const record = JSON.parse(fs.readFileSync(file, "utf8"));
    if (!Number.isInteger(record.port) || typeof record.token !== "string" || record.token === "") return null;
    return { file, mode: fs.statSync(file).mode & 0o777, ...record };
  } catch {
    return null; // not written yet
  }
}
