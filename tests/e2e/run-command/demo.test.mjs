// `scripts/run --demo` as a user starts it in a terminal: the test build against the fake services,
// in a home of its own under build/demo/; its drive and IPC endpoint answer a local client; the
// terminal's Ctrl-C (SIGINT to the whole job: the script, the fake services, the program and
// WebKit's processes) ends it in order, and the home is removed once every process of the demo
// has ended.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { waitFor, wholeProgramRun } from "../harness.mjs";
import { describeProcesses, processesWith } from "../processes.mjs";
import { driveOptions, ipcFile, repo, signalJob, startScriptsRun } from "./scripts_run.mjs";

// True when every thread of the process holds SIGINT back for the program's own reading (signal 2:
// bit 1 of SigBlk); a thread that does not would take a terminal's Ctrl-C with its default action.
function parentOf(pid) {
  try {
    // The parent's pid is the second field after the command, which is in parentheses.
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
  } catch {
    return 0; // ended meanwhile
  }
}

function holdsSigint({ pid }) {
  let threads;
  try {
    threads = fs.readdirSync(`/proc/${pid}/task`).map((t) => fs.readFileSync(`/proc/${pid}/task/${t}/status`, "utf8"));
  } catch {
    return false; // ended meanwhile
  }
  return threads.every((status) => {
    const held = /^SigBlk:\s*([0-9a-f]+)$/m.exec(status);
    return held !== null && (BigInt(`0x${held[1]}`) & 2n) !== 0n;
  });
}

// The demo starts the fake services on their fixed ports itself.
const run = wholeProgramRun({ fakeServices: false });

test("the demo runs in a home of its own; the terminal's Ctrl-C ends it with its fake services and removes the home", async () => {
  const demoFolder = path.join(repo, "build", "demo");
  const earlier = new Set(fs.existsSync(demoFolder) ? fs.readdirSync(demoFolder) : []);
  const job = startScriptsRun(["--demo"], run.env);

  try {
    // scripts/run sets up and builds first: quick when the test build is current (as after
    // scripts/test's build), a whole build of the page and the program when it is not.
    // A script that ends before its home appears (a failed build, a taken port) ends the wait too.
    const name = await waitFor(
      "the demo's home",
      () => job.end ?? (fs.existsSync(demoFolder) && fs.readdirSync(demoFolder).find((n) => !earlier.has(n))),
      3600000,
    );
    assert.equal(typeof name, "string", `scripts/run --demo ended first (${JSON.stringify(job.end)}):\n${job.output.slice(-4000)}`);
    const home = path.join(demoFolder, name);
    const entry = `XDG_DATA_HOME=${home}/data`;
    // Up: the web process its two windows share and its network process have started; the
    // program and they hold Ctrl-C back, for the program alone to read.
    const webkit = (name) => processesWith(entry).filter((p) => p.command.includes(name));
    await waitFor(
      "the demo's pages",
      () => webkit("WebKitWebProcess").length >= 1 && webkit("WebKitNetworkProcess").length >= 1,
      120000,
    );
    // The program itself, not a child it forked a moment before that child runs another program
    // (its command line is still the program's then, its signal mask already the child's own).
    const programs = processesWith(entry).filter((p) => p.command.startsWith("./build/test/brivanta"));
    const program = programs.find((p) => !programs.some((other) => other.pid === parentOf(p.pid)));
    assert.ok(program, describeProcesses(processesWith(entry)));
    for (const p of [program, ...webkit("WebKit")]) assert.ok(holdsSigint(p), `a thread of ${p.command} does not hold SIGINT`);
    assert.match(job.output, /Brivanta demo against the fake services at http:\/\/localhost:17801/);
    assert.equal((await fetch("http://localhost:17801/__admin/info")).ok, true);
    // A local client finds the IPC endpoint's file and the drive among the program's ports.
    const ipc = await waitFor("the IPC endpoint's file", () => ipcFile(path.join(home, "data")), 60000);
    assert.equal(ipc.mode, 0o600);
    const drive = await waitFor("the drive's answer", () => driveOptions(program.pid, ipc.port), 60000);
    assert.match(drive.answer, /\r\nMS-Author-Via: DAV\r\n/i);

    // The terminal's Ctrl-C: SIGINT to every process of the job.
    signalJob(job, "SIGINT");
    await waitFor("the demo to end", () => job.end, 120000);
    assert.deepEqual(job.end, { code: 0, signal: null }, job.output);
    assert.equal(fs.existsSync(home), false, "the demo's home is left");
    assert.deepEqual(describeProcesses(processesWith(entry)), "");
    await assert.rejects(fetch("http://localhost:17801/__admin/info"), "the fake services still answer");
  } catch (e) {
    console.error(`scripts/run --demo said:\n${job.output}`);
    throw e;
  } finally {
    // A failed step: the whole demo ends, as a terminal's hang-up ends it.
    if (!job.end) signalJob(job, "SIGHUP");
    await waitFor("scripts/run --demo to end", () => job.end, 60000).catch(() => {});
  }
});
