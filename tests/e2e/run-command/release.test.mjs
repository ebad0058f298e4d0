// `scripts/run` as a user starts it in a terminal: the release build (real endpoints) on a display,
// with a home of its own. Once it is up, its drive answers a local client's OPTIONS as a WebDAV
// server, its IPC endpoint has written its file, and the terminal's Ctrl-C ends it with exit code
// 0 and nothing of it left running.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { PROGRAM_PROCESSES_END_MS, waitFor, wholeProgramRun } from "../harness.mjs";
import { describeProcesses, processesWith, waitForProcessesToEnd } from "../processes.mjs";
import { driveOptions, ipcFile, listeningPorts, repo, signalJob, startScriptsRun } from "./scripts_run.mjs";

// The release program reaches no fake service.
const run = wholeProgramRun({ fakeServices: false });
const release = path.join(repo, "build", "release", "brivanta");

test("scripts/run starts the release program, whose drive and IPC endpoint answer; Ctrl-C ends it with 0", async () => {
  // Marks the processes of this job, the program's WebKit processes among them.
  const entry = `BRIVANTA_RUN_COMMAND_TEST=${run.root}`;
  const [name, value] = entry.split("=");
  const job = startScriptsRun([], { ...run.env, [name]: value });
  try {
    // scripts/run sets up and builds first: quick when the release build is current, a whole
    // build of the page and the program when it is not. It ends first when the build fails.
    const program = await waitFor(
      "the release program",
      () => {
        if (job.end) return job.end;
        try {
          return fs.realpathSync(`/proc/${job.child.pid}/exe`) === release ? job.child.pid : null;
        } catch {
          return null;
        }
      },
      3600000,
    );
    assert.equal(typeof program, "number", `scripts/run ended first (${JSON.stringify(job.end)}):\n${job.output.slice(-4000)}`);

    const ipc = await waitFor("the IPC endpoint's file", () => ipcFile(run.env.XDG_DATA_HOME), 60000);
    assert.equal(ipc.mode, 0o600, "the IPC file holds a token: only its owner reads it");
    await waitFor("the IPC endpoint's port", () => listeningPorts(program).includes(ipc.port), 60000);
    const drive = await waitFor("the drive's answer", () => driveOptions(program, ipc.port), 60000);
    assert.match(drive.answer, /\r\nMS-Author-Via: DAV\r\n/i);

    // The page has loaded in the program's web process.
    await waitFor(
      "the program's web process",
      () => processesWith(entry).some((p) => p.command.includes("WebKitWebProcess")),
      120000,
    );

    signalJob(job, "SIGINT");
    await waitFor("the program to end", () => job.end, 120000);
    assert.deepEqual(job.end, { code: 0, signal: null }, job.output);
    const left = await waitForProcessesToEnd(entry, PROGRAM_PROCESSES_END_MS);
    assert.equal(describeProcesses(left), "", "processes of the program outlived it");
  } catch (e) {
    console.error(`scripts/run said:\n${job.output}`);
    throw e;
  } finally {
    if (!job.end) signalJob(job, "SIGHUP");
    await waitFor("scripts/run to end", () => job.end, 60000).catch(() => {});
  }
});
