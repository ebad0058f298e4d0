// `scripts/run --demo` as a user starts it in a terminal: the test build against the fake services,
// in a home of its own under build/demo/; the program's Ctrl-C ends it and the fake services, and
// the home is removed once every process of the demo has ended.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { waitFor, wholeProgramRun } from "./harness.mjs";
import { describeProcesses, processesWith } from "./processes.mjs";

// True when the process has a handler of its own for SIGINT (signal 2: bit 1 of SigCgt).
function catchesSigint({ pid, command }) {
  if (!command.startsWith("./build/test/brivanta")) return false;
  const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
  const caught = /^SigCgt:\s*([0-9a-f]+)$/m.exec(status);
  return caught !== null && (BigInt(`0x${caught[1]}`) & 2n) !== 0n;
}

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
// The demo starts the fake services on their fixed ports itself.
const run = wholeProgramRun({ fakeServices: false });

test("the demo runs in a home of its own; the program's Ctrl-C ends it with its fake services and removes the home", async () => {
  const demoFolder = path.join(repo, "build", "demo");
  const earlier = new Set(fs.existsSync(demoFolder) ? fs.readdirSync(demoFolder) : []);
  // A session of its own, as a terminal's job is a process group of its own.
  const script = spawn("bash", [path.join(repo, "scripts", "run"), "--demo"], {
    cwd: repo,
    env: run.env,
    detached: true,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  script.stdout.on("data", (d) => (output += d));
  script.stderr.on("data", (d) => (output += d));
  let end = null;
  script.once("exit", (code, signal) => (end = { code, signal }));

  try {
    // scripts/run sets up and builds first: quick when the test build is current (as after
    // scripts/test's build), a whole build of the page and the program when it is not.
    const name = await waitFor(
      "the demo's home",
      () => fs.existsSync(demoFolder) && fs.readdirSync(demoFolder).find((n) => !earlier.has(n)),
      3600000,
    );
    const home = path.join(demoFolder, name);
    const entry = `XDG_DATA_HOME=${home}/data`;
    // Up: the web processes of its two windows and its network process have started, and the
    // program handles Ctrl-C itself.
    const started = (name) => processesWith(entry).filter((p) => p.command.includes(name)).length;
    await waitFor("the demo's pages", () => started("WebKitWebProcess") >= 2 && started("WebKitNetworkProcess") >= 1, 120000);
    const program = await waitFor("the demo's program to watch for Ctrl-C", () => processesWith(entry).find(catchesSigint), 120000);
    assert.match(output, /Brivanta demo against the fake services at http:\/\/localhost:17801/);
    assert.equal((await fetch("http://localhost:17801/__admin/info")).ok, true);

    // The program's Ctrl-C. (A terminal's Ctrl-C reaches WebKit's processes as well, which can end
    // the program before its own handler does; that is not what this test is about.)
    process.kill(program.pid, "SIGINT");
    await waitFor("the demo to end", () => end, 120000);
    assert.deepEqual(end, { code: 0, signal: null }, output);
    assert.equal(fs.existsSync(home), false, "the demo's home is left");
    assert.deepEqual(describeProcesses(processesWith(entry)), "");
    await assert.rejects(fetch("http://localhost:17801/__admin/info"), "the fake services still answer");
  } catch (e) {
    console.error(`scripts/run --demo said:\n${output}`);
    throw e;
  } finally {
    if (!end) {
      // A failed step: the whole demo ends, as a terminal's hang-up ends it.
      try {
        process.kill(-script.pid, "SIGHUP");
      } catch {
        // ended meanwhile
      }
    }
  }
});
